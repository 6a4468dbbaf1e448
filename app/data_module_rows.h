// The record arrays' road to and from the data module's tables, and the helpers the module's sources
// (data_module.cpp and the record families beside it) share. Only those sources include it.
#pragma once

#include <algorithm>
#include <exception>

#include "app/data_module.h"
#include "base/ages.h"
#include "services/table_helpers.h"
#include "db/components/table_component.h"
#include "platform/data/field.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "platform/rtl/numbers.h"
#include "platform/rtl/strings.h"

namespace data_module_rows {

template <size_t N>
void ClearArray(AnsiString (&Row)[N]) {
  for (AnsiString& text : Row) text.clear();
}

// Row's elements 1 to the last field into Table's current record or a new one, posted; false when there is
// no current record to write into. Autoincrement fields are never written.
inline bool WriteFields(TROVADADataSet* Table, const AnsiString* Row, Integer High, bool Append) {
  const Integer count = Table->FieldCount();
  if (count - 1 > High) throw ERangeError(Format("フィールド %d は配列の範囲外です", {High + 1}));
  if (Append) {
    Table->Append();
  } else {
    if (Table->IsEmpty()) return false;
    if (!IsEditMode(Table->State())) Table->Edit();
  }
  for (Integer i = 1; i < count; ++i) {
    TField* field = Table->Fields()->Fields(i);
    if (field->DataType() == ftAutoInc) continue;
    if (Row[i].empty()) {
      field->Clear();
    } else {
      field->SetAsString(Row[i]);
    }
  }
  Table->Post();
  return true;
}

inline Integer CurrentId(TROVADADataSet* Table) { return Table->Fields()->Fields(0)->AsInteger(); }

// Makes the client of Code the current client record unless it is, so that the per-client tables show its
// records.
inline void MakeKnjCurrent(const AnsiString& Code) {
  TROVADATable* clients = D_M1->Knj_Tb;
  if (clients->IsEmpty() || Trim(clients->FieldByName("Kcode")->AsString()) != Code) {
    KnjLocate("Kcode", Variant(Code));
  }
}

// A record array to or from the table's current record; the record's Id.
template <size_t N>
Integer TransferRow(TROVADATable* Table, AnsiString (&Row)[N], bool Write) {
  if (Write) {
    WriteFields(Table, Row, N - 1, false);
  } else {
    GetRowStrings(Row, N - 1, Table);
  }
  return CurrentId(Table);
}

// A record array into a new record, whose Id it then holds.
template <size_t N>
Integer AppendRow(TROVADATable* Table, AnsiString (&Row)[N]) {
  WriteFields(Table, Row, N - 1, true);
  const Integer id = CurrentId(Table);
  Row[0] = IntToStr(id);
  return id;
}

// While it lives, the table's controls are disabled; at its end the record that was current is current
// again when it still exists.
class TKeepPosition {
 public:
  explicit TKeepPosition(TROVADATable* Table, bool DisableControls = true) : FTable(Table), FDisabled(DisableControls) {
    if (FDisabled) FTable->DisableControls();
    if (!FTable->IsEmpty()) FMark = FTable->GetBookmark();
  }
  // While an error of the work unwinds, that error is the one reported; else a failure to move back is.
  ~TKeepPosition() noexcept(false) {
    struct TEnable {
      TKeepPosition* K;
      ~TEnable() {
        if (K->FDisabled) K->FTable->EnableControls();
      }
    } enable{this};
    const bool unwinding = std::uncaught_exceptions() > 0;
    try {
      if (!FMark.empty() && FTable->BookmarkValid(FMark)) FTable->GotoBookmark(FMark);
    } catch (...) {
      if (!unwinding) throw;
    }
  }
  TKeepPosition(const TKeepPosition&) = delete;
  TKeepPosition& operator=(const TKeepPosition&) = delete;

 private:
  TROVADATable* FTable;
  bool FDisabled;
  TBookmark FMark;
};

// The client's age in whole years today from the birthday field: -1 without a birthday, else 0 to 127.
inline Integer ClientAge(TField* Bday) {
  if (Bday->IsNull()) return -1;
  try {
    return std::min(AgeYearsToday(Bday->AsDateTime()), 127);
  } catch (const ERangeError&) {
    return 127;
  }
}

}  // namespace data_module_rows
