// For the goal wizard's tests: the wizard's run-long memory as a run of the program starts with it, no action
// under way, nothing unsaved, no client chosen and none saved. A saved client is remembered for the rest of the
// run (the reopened wizard continues with it without asking), so a fixture forgets it at its end too: the
// next test's wizard, opened from another screen, asks for a client again.
#pragma once

#include "app/clients/goal_wizard.h"
#include "app/clients/yes_select.h"
#include "services/shared_records.h"

inline void ForgetWizardRun() {
  MokSavedCode.clear();
  SelKnjCode.clear();
  InitTensouKozBody(CurKokyaku);
  MokMode = 0;
  MokDirty = false;
}
