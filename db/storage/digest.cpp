#include "db/storage/digest.h"
