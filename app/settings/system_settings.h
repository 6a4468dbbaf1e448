// TRy_SysMasF, the system settings: the guidance base text, the dish and client classification trees, the
// serving and code tables, the nutrient shown as the ninth target and the width photos are shrunk to.
// Main thread only.
#pragma once

#include "platform/rtl/sys_types.h"

// The index of the width photos are shrunk to among 900, 700, 500, 400, 300 and 200 (3 = 400). The main menu
// reads it from and writes it to its settings ("JpgYokoSizIdx"); the settings form changes it at once when
// an item is chosen. The chosen nutrient is Sys_SelEiyou (app/meal_record_rows.h), kept the same way.
extern Integer JpgYokoSizIdx;

// Creates the settings form, shows it modally and releases it.
void SysMas_Call();
