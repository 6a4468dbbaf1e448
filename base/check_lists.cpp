#include "base/check_lists.h"

#include "platform/rtl/string_list.h"
#include "platform/vcl/check_lst.h"

AnsiString CheckedItemsText(const TCheckListBox* list) {
  AnsiString text;
  if (list == nullptr) return text;
  const TStrings* items = list->Items();
  for (Integer i = 0; i < items->Count(); ++i) {
    if (list->Checked(i)) text += items->Strings(i) + ",";
  }
  return text;
}

void CheckItemsFromText(TCheckListBox* list, const AnsiString& commaText) {
  if (list == nullptr) return;
  UncheckAll(list);
  const TStrings* items = list->Items();
  // "," is never a byte of a double-byte character, so a plain search finds only real separators; the
  // fields are not limited in number as the shared token array is.
  size_t start = 0;
  while (start <= commaText.size()) {
    size_t end = commaText.find(',', start);
    if (end == AnsiString::npos) end = commaText.size();
    const AnsiString field = commaText.substr(start, end - start);
    start = end + 1;
    // The final "," of a stored text leaves an empty field; it names no item.
    if (field.empty()) continue;
    for (Integer i = 0; i < items->Count(); ++i) {
      if (items->Strings(i) == field) {
        list->SetChecked(i, true);
        break;
      }
    }
  }
}

void UncheckAll(TCheckListBox* list) {
  if (list == nullptr) return;
  for (Integer i = 0; i < list->Items()->Count(); ++i) list->SetChecked(i, false);
}
