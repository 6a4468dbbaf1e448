// The main program's installers of the seams through which the lower folders call up into it: the body
// values' reset (services/shared_records.h), the starter rows of a new folder (app/data_module.h), the remote
// channels (db/remote/remote_session.h), the dish cache's loader (app/meal_record_rows.h), and the openers of
// the daily and the monthly record (app/clients/daily_record_opener.h, app/days/daily_record.h). TavelinMain
// installs them at start-up; a test that runs the program's screens together installs them with the same
// call. Main thread only.
#pragma once

void InstallTavelinSeams();
