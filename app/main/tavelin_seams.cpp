/*
 * Registers the program's own loaders, fillers and record openers with the lower folders in one
 * call, so the screens' calls through those seams have a target.
 */
#include "app/main/tavelin_seams.h"

#include "app/body_metrics.h"
#include "app/clients/dish_cache.h"
#include "app/data_module.h"
#include "app/days/daily_record.h"
#include "app/days/monthly_record.h"
#include "app/starter_fill.h"
#include "db/remote/remote_session.h"

void InstallTavelinSeams() {
  InstallBodyMetrics();
  SetStarterDataFill(FillStarterTable);
  InstallRemoteChannels();
  InstallCookCacheLoader();
  InstallDailyRecordOpener();
  SetCkMonthOpener([](const AnsiString& Code, Integer Mode, TDateTime Day) { CkMonth_Call(Code, Mode, Day); });
}
