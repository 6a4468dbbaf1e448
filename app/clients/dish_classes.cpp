#include "app/clients/dish_classes.h"

AnsiString LBunrui4_Call(const AnsiString&, const AnsiString& ClassText) { return ClassText; }
bool PFEdit_Call(TStrings*) { return false; }
