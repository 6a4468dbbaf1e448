#include "platform/vcl/application.h"
