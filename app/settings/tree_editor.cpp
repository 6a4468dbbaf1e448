#include "app/settings/tree_editor.h"

bool PtreevItemSet_Call(TTreeNodes* /*Nodes*/, const AnsiString& /*Caption*/) { return false; }
