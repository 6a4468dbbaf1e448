#include "platform/vcl/clipboard.h"
