#include "app/settings/system_settings.h"

Integer JpgYokoSizIdx = 3;

void SysMas_Call() {}
