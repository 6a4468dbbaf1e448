#include "platform/vcl/picture.h"
