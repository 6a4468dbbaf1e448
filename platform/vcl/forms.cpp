#include "platform/vcl/forms.h"
