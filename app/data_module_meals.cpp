/*
 * Finds, filters and adds dishes in Cook_Tb, and stores a day's meals as one K_SsavTb record plus
 * its dish lines in K_SsavSubTb. The global record arrays and ShokujiRows carry the values, so
 * they must be filled before a write and are overwritten by a read. Transfers act on the table's
 * current record, which has to be located first. For a new day SsavWrite runs before
 * SsavSubAppendRows, because the lines need the Id it returns.
 */
#include "app/data_module.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "app/body_metrics.h"
#include "app/client_index.h"
#include "app/data_module_rows.h"
#include "app/meal_record_eval.h"
#include "app/meal_record_rows.h"
#include "app/starter_fill.h"
#include "base/ages.h"
#include "services/table_helpers.h"
#include "services/yes_or_no3.h"
#include "base/ini_settings.h"
#include "base/input_fields.h"
#include "base/screen_services.h"
#include "base/text_split.h"
#include "base/text_utils.h"
#include "db/components/database_component.h"
#include "db/components/session_component.h"
#include "db/components/table_component.h"
#include "platform/data/data_source.h"
#include "platform/data/db_errors.h"
#include "platform/data/field.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/files.h"
#include "platform/rtl/format.h"
#include "platform/rtl/numbers.h"
#include "platform/rtl/strings.h"
#include "platform/vcl/dialogs.h"

using namespace data_module_rows;

// ---- Dishes ----

bool CookLocate(const AnsiString& Fields, const Variant& Values) {
  return D_M1->Cook_Tb->Locate(Fields, Values, TLocateOptions());
}

// An empty value lifts the filter, so every dish shows again. FilterLiteral doubles quotes: O'Neil
// in Rname becomes Rname LIKE '%O''Neil%'.
void CookFilterLike(const AnsiString& Field, const AnsiString& Value) {
  if (Value.empty()) {
    ClearFilter(D_M1->Cook_Tb);
    return;
  }
  // "=" with a "*" matches only a prefix; LIKE with "%" on both sides finds the value anywhere in the field.
  ApplyFilter(D_M1->Cook_Tb, Field + " LIKE " + FilterLiteral("%" + Value + "%"));
}

void AppendSetMealRecord(TROVADADataSet* Dishes, const AnsiString& Code, const AnsiString& Name,
                         const AnsiString& Picture, const AnsiString& Codes) {
  Dishes->Append();
  Dishes->FieldByName("Rcode")->SetAsString(Code);
  Dishes->FieldByName("Rname")->SetAsString(Name);
  Dishes->FieldByName("Rkana")->Clear();
  Dishes->FieldByName("Gazou")->SetAsString(Picture);
  Dishes->FieldByName("Bunrui")->SetAsString("定食");
  static const char* const kMemberFields[] = {"gr", "Prot", "Fat", "Carbo", "K", "P"};
  const std::vector<AnsiString> pieces = SplitFields(',', Codes);
  // The nutrient fields hold member dish codes here. " 11001 ,x" stores 11001 and 0, fields
  // without a piece are not set, and pieces after the sixth are dropped.
  for (size_t i = 0; i < pieces.size() && i < 6; ++i) {
    Dishes->FieldByName(kMemberFields[i])->SetAsInteger(StrToIntDef(Trim(pieces[i]), 0));
  }
  Dishes->Post();
}

void CookAppendTeishoku(const AnsiString& Name, const AnsiString& Picture, const AnsiString& Codes) {
  TROVADATable* table = D_M1->Cook_Tb;
  AnsiString code;
  {
    // The inner block ends before the append, so the position is restored first. A class already
    // at number 999 throws here, before any record is begun.
    TKeepPosition keep(table, false);
    code = NextCodeFromField(table, "Rcode", 9);
  }
  AppendSetMealRecord(table, code, Name, Picture, Codes);
}

void CookDuplicateWithNewCode(Integer Kind) {
  TROVADATable* table = D_M1->Cook_Tb;
  AnsiString code;
  {
    // The copy below is taken from the current record, so the search for a code must first return
    // to it.
    TKeepPosition keep(table, false);
    code = NextCodeFromField(table, "Rcode", Kind);
  }
  DuplicateRecordArray(table, Kind);
  table->FieldByName("Rcode")->SetAsString(code);
  table->Post();
}

bool CookArrayToRecord() { return PutRowStrings(CookFields, kCookFieldsHigh, D_M1->Cook_Tb); }
void CookRecordToArray() { GetRowStrings(CookFields, kCookFieldsHigh, D_M1->Cook_Tb); }

// ---- Day records and dish lines ----

void SsavTransfer(bool Write) { TransferRow(D_M1->K_SsavTb, SsavFields, Write); }

// Returns the day record's Id either way; an append also puts it into SsavFields[0].
Integer SsavWrite(bool Append) {
  return Append ? AppendRow(D_M1->K_SsavTb, SsavFields) : TransferRow(D_M1->K_SsavTb, SsavFields, true);
}

void SsavSubTransfer(bool Write) { TransferRow(D_M1->K_SsavSubTb, SsavSubFields, Write); }

// Only appends, so a second call for the same day adds its lines again. Gno keeps the grid row:
// used rows 1, 7 and 20 give Gno 1, 7 and 20, without renumbering.
void SsavSubAppendRows(Integer SsavId) {
  TROVADATable* lines = D_M1->K_SsavSubTb;
  for (Integer row = 1; row <= kShokujiDishRows; ++row) {
    const TShokujiRow& r = ShokujiRows[row];
    if (r.DishNo <= 0) continue;
    lines->Append();
    lines->FieldByName("K_SsavId")->SetAsInteger(SsavId);
    lines->FieldByName("dn1")->SetAsInteger(r.DishNo);
    lines->FieldByName("dn2")->SetAsInteger(r.MultIdx);
    lines->FieldByName("Gno")->SetAsInteger(row);
    lines->FieldByName("Rcood")->SetAsString(r.Rcode);
    lines->FieldByName("Z1")->Clear();
    lines->FieldByName("Z2")->Clear();
    lines->Post();
  }
}
