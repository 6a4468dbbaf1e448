#include "app/days/input_dialog.h"

AnsiString YesInpTitle;
AnsiString YesInpMessage;
AnsiString SaveTaitStr = "一般食,減塩食,腎食,糖尿食,介護食";

bool YesInp_Call(AnsiString&, AnsiString&, Integer, bool, bool, Integer, const AnsiString&, const AnsiString&) {
  return false;
}
bool YesInpSaveLabel_Call(AnsiString&, AnsiString&, Integer) { return false; }
bool YesInpNewName_Call(AnsiString&, AnsiString&, const AnsiString&) { return false; }
