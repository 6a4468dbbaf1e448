#include "app/settings/system_settings.h"

void SysMas_Call() {}
