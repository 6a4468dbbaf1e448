#include "app/clients/class_tree.h"

#include "platform/vcl/tree_view.h"

Byte TreeNodeMarks[kTreeMarkCount] = {};

void TreeOpenAll(TCustomTreeView*) {}
void TreeCloseAll(TCustomTreeView*) {}
void TreeMarkNames(TCustomTreeView*, const AnsiString&) {}
AnsiString TreeMarkedText(TCustomTreeView*) { return AnsiString(); }
void TreeGroupImages(TCustomTreeView*, Integer) {}
void TreeOutlineLines(TCustomTreeView*, TStrings*, Integer, bool) {}
void PrintTreeOutline(TCustomTreeView*, const AnsiString&, Integer, Integer) {}
