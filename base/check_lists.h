// The checked items of a check list as comma text and back, as the client screens keep them in a text
// field of the record. Main thread, as the controls.
#pragma once

#include "platform/rtl/sys_types.h"

class TCheckListBox;

// The checked items in order, each followed by "," ("" when none is checked or the list is missing).
AnsiString CheckedItemsText(const TCheckListBox* list);
// Unchecks every item, then checks, for each field of the comma text, the first item whose text equals it
// exactly (case counts); an empty field checks nothing. Nothing for a missing list.
void CheckItemsFromText(TCheckListBox* list, const AnsiString& commaText);
// Unchecks every item; nothing for a missing list.
void UncheckAll(TCheckListBox* list);
