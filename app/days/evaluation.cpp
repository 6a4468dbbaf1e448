#include "app/days/evaluation.h"

void Kiroku2_Call(Integer, const AnsiString&, TImage*, TStringGrid*, TDateTime) {}
