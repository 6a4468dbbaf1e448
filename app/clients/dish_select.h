// TLSelKonF, the dish selection: one dish of the dish master chosen through the class tree, the letter tabs
// and a part of the name, from a table, a name list or a picture grid, and handed back in ChosenRyouri.
// Created once and kept until the program ends. Main thread only.
#pragma once

#include "platform/rtl/sys_types.h"

class TLSelKonF;
// The one dish selection of the program (created by LSelKon_Call when the program has not created it).
extern TLSelKonF* LSelKonF;

// Opens the dish selection on a class text ("-" for an empty class; an empty text keeps the class, the preset
// code and the search of the last opening), a dish code to preselect and the hint flag (a hint in the status
// bar to choose a similar dish). The modal result: 1 "OK" (the dish is in ChosenRyouri), 3 "NO", 4 "Clear",
// 2 when the window was closed otherwise.
Integer LSelKon_Call(const AnsiString& ClassText, const AnsiString& Code, bool Hint);
