#include "app/days/saved_records.h"

AnsiString SanshouLabel;

bool Sanshou_Call(AnsiString&, Integer&) { return false; }
