/*
 * Edits a string list by ranges of indexes and turns a grid's selected rows into such a range.
 * Clearing, deleting and copying skip indexes outside the list one by one, while inserting and
 * pasting do nothing at all when their position is outside 0 to Count.
 */
#include "mail/mail_lists.h"

#include "mail/mail_strings.h"

TStringList ListClipboardInMail;

namespace {

bool IsItem(const TStrings* List, Integer Index) { return Index >= 0 && Index < List->Count(); }

}  // namespace

void ClearListRange(TStrings* List, Integer First, Integer Last) {
  for (Integer i = First; i <= Last; ++i) {
    if (IsItem(List, i)) List->Put(i, "");
  }
}

void InsertEmptyListItems(TStrings* List, Integer At, Integer Count) {
  if (At < 0 || At > List->Count()) return;
  for (Integer i = 0; i < Count; ++i) List->Insert(At, "");
}

void DeleteListRange(TStrings* List, Integer First, Integer Last) {
  // Runs from the end so that the indexes still to come stay valid: going forward over items 1 and
  // 2 of a,b,c,d,e would delete b and then d.
  for (Integer i = Last; i >= First; --i) {
    if (IsItem(List, i)) List->Delete(i);
  }
}

void CopyListRange(TStrings* List, Integer First, Integer Last, TStrings* Clipboard) {
  Clipboard->Clear();
  for (Integer i = First; i <= Last; ++i) {
    if (IsItem(List, i)) Clipboard->Add(List->Strings(i));
  }
}

void PasteListRange(TStrings* List, Integer At, const TStrings* Clipboard) {
  if (At < 0 || At > List->Count()) return;
  // The position moves on with i; inserting each item at At would reverse their order.
  for (Integer i = 0; i < Clipboard->Count(); ++i) List->Insert(At + i, Clipboard->Strings(i));
}

bool EditListByGridSelection(Integer Operation, TStrings* List, const TCustomGrid* Grid) {
  const TGridRect selection = Grid->Selection();
  Integer first = selection.Top;
  Integer last = selection.Bottom;
  // A selection dragged upwards can have its top row below its bottom row: rows 3 and 2 become 2
  // and 3, then items 1 and 2.
  OrderValues(first, last);
  --first;
  --last;
  switch (Operation) {
    case 2: ClearListRange(List, first, last); break;
    case 3: InsertEmptyListItems(List, first, last - first + 1); break;
    case 4: DeleteListRange(List, first, last); break;
    case 5: CopyListRange(List, first, last, &ListClipboardInMail); break;
    case 6: PasteListRange(List, first, &ListClipboardInMail); break;
    default: break;
  }
  return false;
}
