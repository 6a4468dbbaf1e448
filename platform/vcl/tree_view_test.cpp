#include "platform/vcl/tree_view.h"
