#include "platform/vcl/image_list.h"
