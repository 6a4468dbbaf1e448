#include "platform/vcl/panel.h"
