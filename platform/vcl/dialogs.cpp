#include "platform/vcl/dialogs.h"
