#include "app/clients/dish_select.h"

TLSelKonF* LSelKonF = nullptr;

Integer LSelKon_Call(const AnsiString&, const AnsiString&, bool) { return 2; }
