#include "platform/os/html_help.h"
