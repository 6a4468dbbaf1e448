#include "platform/rtl/japanese_era.h"
