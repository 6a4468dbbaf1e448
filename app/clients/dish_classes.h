// The class words of a dish: the class chooser TLBunrui4F, which offers the word groups of "献立分類.txt"
// as check lists (one TPckListBoxFm each) and hands back the checked words as a comma list, with its
// reference list "分類参照.txt" of ready-made class texts, edited in the text editor. Main thread only.
#pragma once

#include "platform/rtl/sys_types.h"

class TStrings;

// The chooser for the dish's class text, its caption " 料理名= " + the dish name: the checked words joined
// by "," when closed with OK, else ClassText unchanged.
AnsiString LBunrui4_Call(const AnsiString& DishName, const AnsiString& ClassText);
// The text editor over the lines: true, with the edited lines copied back, when closed with OK.
bool PFEdit_Call(TStrings* Lines);
