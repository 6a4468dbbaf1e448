#include "platform/vcl/jpeg_image.h"
