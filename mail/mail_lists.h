// The mail program's list editing by grid selection: the rows a string grid has selected name a range of
// list items (row 1 is item 0) that are emptied, pushed down by empty items, deleted, copied into the
// program's list clipboard or overwritten by pasting it. Indexes outside the list are skipped. Main thread
// only (the list clipboard is one program-wide list).
#pragma once

#include "platform/rtl/string_list.h"
#include "platform/vcl/grids.h"

// What CopyListRange filled, for PasteListRange.
extern TStringList ListClipboardInMail;

// Items First..Last become empty texts.
void ClearListRange(TStrings* List, Integer First, Integer Last);
// Count empty items go in before item At (At = Count appends).
void InsertEmptyListItems(TStrings* List, Integer At, Integer Count);
// Items First..Last are deleted.
void DeleteListRange(TStrings* List, Integer First, Integer Last);
// Clipboard := items First..Last.
void CopyListRange(TStrings* List, Integer First, Integer Last, TStrings* Clipboard);
// The clipboard's items go in before item At, in their order.
void PasteListRange(TStrings* List, Integer At, const TStrings* Clipboard);

// The grid's selected rows, ordered, less one, as the range of Operation: 2 ClearListRange, 3
// InsertEmptyListItems (as many as the range has rows), 4 DeleteListRange, 5 CopyListRange into
// ListClipboardInMail, 6 PasteListRange of it. Always false.
bool EditListByGridSelection(Integer Operation, TStrings* List, const TCustomGrid* Grid);
