#include "platform/rtl/streams.h"
