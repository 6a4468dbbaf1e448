// TRy_SysMasF, the system settings: the guidance base text, the dish and client classification trees, the
// serving and code tables, the nutrient shown as the ninth target and the width photos are shrunk to.
// Main thread only.
#pragma once

// Creates the settings form, shows it modally and releases it.
void SysMas_Call();
