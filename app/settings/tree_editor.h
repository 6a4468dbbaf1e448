// TPtreevItemSetF, the editor of a classification tree. It works on a copy of the nodes it is given and hands
// the edited tree back only when it is closed with "登録". Main thread only.
#pragma once

#include "platform/rtl/sys_types.h"

class TTreeNodes;

// Opens the editor on a copy of Nodes under Caption. True when it closed with "登録": Nodes then hold the
// edited tree; any other close leaves them as they were.
bool PtreevItemSet_Call(TTreeNodes* Nodes, const AnsiString& Caption);
