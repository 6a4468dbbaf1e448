#include "platform/vcl/label.h"
