#include "db/storage/cipher.h"
