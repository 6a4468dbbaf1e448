#include "app/data_module.h"

#include <cmath>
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

// ---- Clients ----

AnsiString NextKnjCode(Integer Kind, Integer Year, Integer Month) {
  TROVADATable* table = D_M1->Knj_Tb;
  constexpr Integer kWidth = 4;
  // The table has no index on the code: the mirror answers what a scan of the whole table would.
  TClientCodes& codes = ClientCodes();
  if (table->Filtered() || IsEditMode(table->State()) || !codes.Refresh(table)) {
    return NextFreeCode(table, "Kcode", Kind, Year, Month, kWidth);
  }
  const AnsiString prefix = FreeCodePrefix(Kind, Year, Month);
  return NextFreeCodeAfter(prefix, codes.LargestWithPrefix(prefix), kWidth,
                           [&codes](const AnsiString& code) { return codes.Contains(code); });
}

AnsiString KnjAppendNew(Integer Kind) {
  TROVADATable* table = D_M1->Knj_Tb;
  table->Cancel();
  Integer year = 0, month = 0;
  DateCodeYearMonth(year, month);
  const AnsiString code = NextKnjCode(Kind, year, month);
  NewKcode = code;
  table->Append();
  return code;
}

void KnjArrayToRecord() {
  PutRowStrings(KnjFields, kKnjFieldsHigh, D_M1->Knj_Tb);
  KnjChanged = true;
}

void KnjArrayToRecordDated(TDateTime BirthDay, TDateTime RegDate) {
  TROVADATable* table = D_M1->Knj_Tb;
  constexpr Integer kBdayField = 5;
  constexpr Integer kTdayField = 7;
  if (!IsEditMode(table->State())) table->Edit();
  for (Integer i = 1; i < table->FieldCount() && i <= kKnjFieldsHigh; ++i) {
    TField* field = table->Fields()->Fields(i);
    if (i == kBdayField || i == kTdayField) {
      const TDateTime day = i == kBdayField ? BirthDay : RegDate;
      if (day > 0) {
        field->SetAsDateTime(day);
      } else {
        field->Clear();
      }
    } else if (KnjFields[i].empty()) {
      field->Clear();
    } else {
      field->SetAsString(KnjFields[i]);
    }
  }
  KnjChanged = true;
  table->Post();
}

void KnjRecordToArray() { GetRowStrings(KnjFields, kKnjFieldsHigh, D_M1->Knj_Tb); }

bool KnjLocate(const AnsiString& Fields, const Variant& Values) {
  return D_M1->Knj_Tb->Locate(Fields, Values, TLocateOptions());
}

bool KnjSeekKnownCode(const AnsiString& Kcode, bool& Found) {
  Found = false;
  TROVADATable* table = D_M1->Knj_Tb;
  if (Kcode.empty() || Kcode.find('\0') != AnsiString::npos) return false;
  if (!table->Active() || table->Filtered() || table->State() != dsBrowse || !table->IndexName().empty() ||
      !table->IndexFieldNames().empty() || table->MasterSource() != nullptr) {
    return false;
  }
  TField* field = table->FindField("Kcode");
  if (field == nullptr || static_cast<Integer>(Kcode.size()) > field->Size()) return false;
  TClientCodes& codes = ClientCodes();
  if (!codes.Refresh(table)) return false;
  // The smallest Id of the code is the record a search of the code in the table's own order (by Id) comes to
  // first, and a code the memory does not hold is in no record.
  Integer id = 0;
  if (!codes.FirstIdOf(Kcode, id)) return true;
  if (!table->Locate("Id", Variant(id), TLocateOptions()) || field->AsString() != Kcode) return false;
  Found = true;
  return true;
}

bool KnjLocateByKcode(const AnsiString& Kcode) {
  bool found = false;
  if (!KnjSeekKnownCode(Kcode, found)) found = KnjLocate("Kcode", Variant(Kcode));
  if (!found) return false;
  KnjRecordToArray();
  return true;
}

// ---- Body records ----

void KaradaTransfer(bool Write) { CurKaradaId = TransferRow(D_M1->K_karadaTb, KaradaFields, Write); }

void KaradaAppend() { AppendRow(D_M1->K_karadaTb, KaradaFields); }

bool KaradaRecordToArray() {
  if (!LastRowStrings(KaradaFields, kKaradaFieldsHigh, D_M1->K_karadaTb)) return false;
  CurKaradaId = CurrentId(D_M1->K_karadaTb);
  return true;
}

void KaradaSave(const TKojinKoz& K) {
  const bool exists = LocateKcodeHkday(1, K.Kcode, K.BodyDate);
  // A new record takes nothing over from the record the array held before.
  if (!exists) ClearArray(KaradaFields);
  KaradaFields[1] = K.Kcode;
  KaradaFields[2] = DateToStr(K.BodyDate);
  KaradaFields[3] = IntToStr(K.Activity);
  KaradaFields[4] = FloatToFixedText(5, 1, K.Height);
  KaradaFields[5] = FloatToFixedText(5, 1, K.Weight);
  KaradaFields[6] = FloatToFixedText(5, 1, K.Waist);
  KaradaFields[7] = FloatToFixedText(5, 1, K.BMI);
  KaradaFields[8] = FloatToFixedText(5, 1, K.TargetWeight);
  if (exists) {
    KaradaTransfer(true);
    KaradaFields[0] = IntToStr(CurKaradaId);
  } else {
    KaradaAppend();
  }
  CurKaradaId = CurrentId(D_M1->K_karadaTb);
}

bool KaradaLink(const TKojinKoz& K) {
  TROVADATable* bodies = D_M1->K_karadaTb;
  if (K.Kcode.empty()) return false;
  MakeKnjCurrent(K.Kcode);
  if (LocateKcodeHkday(1, K.Kcode, K.BodyDate)) {
    KaradaTransfer(false);
    return true;
  }
  if (bodies->IsEmpty()) return false;
  return KaradaRecordToArray();
}

// ---- Target records ----

void MsavTransfer(bool Write) { CurMsavId = TransferRow(D_M1->K_MsavTb, MsavFields, Write); }

void MsavAppend() { AppendRow(D_M1->K_MsavTb, MsavFields); }

bool MsavRecordToArray() {
  if (!LastRowStrings(MsavFields, kMsavFieldsHigh, D_M1->K_MsavTb)) return false;
  CurMsavId = CurrentId(D_M1->K_MsavTb);
  CurKojin.Kcode = ShortText(MsavFields[1], 10);
  return true;
}

namespace {

// Whether a day record of the current client names the target record Id.
bool DayUsesTargets(Integer MsavId) {
  TROVADATable* days = D_M1->K_SsavTb;
  TKeepPosition keep(days);
  TField* msav = days->FieldByName("Msav_Id");
  for (days->First(); !days->Eof(); days->Next()) {
    if (msav->AsInteger() == MsavId) return true;
  }
  return false;
}

// Whether two target arrays hold the same targets in the elements MsavSave writes: the target weight, the
// five groups, energy, salt and the chosen nutrient.
bool SameTargets(const AnsiString* A, const AnsiString* B) {
  const Integer nutrient = 13 + std::clamp<Integer>(Sys_SelEiyou, 0, 6);
  for (Integer e : {3, 4, 5, 6, 7, 8, 11, 12, nutrient}) {
    if (std::fabs(StrToFloatLoose(Trim(A[e])) - StrToFloatLoose(Trim(B[e]))) > 1e-9) return false;
  }
  return true;
}

// The target record Id of the current client into Row; false when the client has none of that Id.
bool ReadTargets(Integer Id, AnsiString (&Row)[kMsavFieldsHigh + 1]) {
  TROVADATable* targets = D_M1->K_MsavTb;
  if (Id <= 0 || !targets->Locate("Id", Variant(Id), TLocateOptions())) return false;
  GetRowStrings(Row, kMsavFieldsHigh, targets);
  return true;
}

}  // namespace

bool MsavReadById(Integer Id) {
  AnsiString row[kMsavFieldsHigh + 1];
  if (!ReadTargets(Id, row)) return false;
  std::copy(std::begin(row), std::end(row), std::begin(MsavFields));
  CurMsavId = Id;
  return true;
}

void MsavSave(const AnsiString& Code, TDateTime Day) {
  TROVADATable* targets = D_M1->K_MsavTb;
  MakeKnjCurrent(Code);
  // The record whose targets the caller shows (MsavFields), when it is one of this client's, and the
  // client's last record, the targets in force.
  AnsiString shown[kMsavFieldsHigh + 1];
  Integer shownId = 0;
  if (!(Trim(MsavFields[1]) == Code && TryStrToInt(Trim(MsavFields[0]), shownId) && ReadTargets(shownId, shown))) {
    shownId = 0;
  }
  AnsiString last[kMsavFieldsHigh + 1];
  const bool hasLast = LastRowStrings(last, kMsavFieldsHigh, targets);
  const Integer lastId = hasLast ? CurrentId(targets) : 0;
  const TDateTime lastDay = hasLast && !targets->FieldByName("Hsday")->IsNull()
                                ? targets->FieldByName("Hsday")->AsDateTime()
                                : 0;
  // What the targets set goes over the record shown (else the last one): the elements they do not set (9,
  // 10 and the nutrients besides the chosen one) keep what the client's targets hold.
  AnsiString row[kMsavFieldsHigh + 1];
  if (shownId > 0) {
    std::copy(std::begin(shown), std::end(shown), std::begin(row));
  } else if (hasLast) {
    std::copy(std::begin(last), std::end(last), std::begin(row));
  }
  row[1] = Code;
  row[2] = DateToStr(Day);
  row[3] = FloatToFixedText(5, 1, KTarget);
  MokuhyouToMsavRow(row);
  // Targets already stored are not written again: a day goes with the record it is shown with, so that a
  // day's save never makes older targets the client's last ones nor rewrites another date's record.
  // New targets become the client's last record: the last one is rewritten only when it is of the same day
  // and no day record was scored against it (saving twice on one day keeps one record); otherwise they get
  // a record of their own, and every day recorded keeps the targets it was recorded with.
  Integer id = 0;
  if (shownId > 0 && SameTargets(row, shown)) {
    id = shownId;
  } else if (hasLast && SameTargets(row, last)) {
    id = lastId;
  } else if (hasLast && lastDay == Day && !DayUsesTargets(lastId)) {
    row[0] = IntToStr(lastId);
    std::copy(std::begin(row), std::end(row), std::begin(MsavFields));
    targets->Locate("Id", Variant(lastId), TLocateOptions());
    MsavTransfer(true);
    id = lastId;
  } else {
    row[0].clear();
    std::copy(std::begin(row), std::end(row), std::begin(MsavFields));
    MsavAppend();
    id = CurrentId(targets);
  }
  MsavReadById(id);
}

bool LocateKcodeHkday(Integer Kind, const AnsiString& Code, TDateTime Day) {
  TROVADATable* table = nullptr;
  switch (Kind) {
    case 1: table = D_M1->K_karadaTb; break;
    case 2: table = D_M1->K_Taijyuu_Tb; break;
    case 4: table = D_M1->K_Byour2_Tb; break;
    default: return false;
  }
  return table->Locate("Kcode;Hkday", VarArrayOf({Code, Variant(Day)}), TLocateOptions());
}

// ---- The client list ----

void KnjListBuild(TStrings* List, Integer Kind, std::vector<TKokyakuKoz>* Blocks, TStrings* Codes) {
  TROVADATable* table = D_M1->Knj_Tb;
  List->Clear();
  if (Blocks) Blocks->clear();
  if (Codes) Codes->Clear();
  // The walk reads every client record: the mirror of the client codes takes them on the way, so that the
  // saved-records list and a new code need not read the table once more.
  TClientCodes& mirror = ClientCodes();
  mirror.BeginWalk(table);
  try {
    TKeepPosition keep(table);
    // The fields looked up once for the walk.
    TField* codeField = table->FieldByName("Kcode");
    TField* sexField = table->FieldByName("Sex");
    TField* birthdayField = table->FieldByName("Bday");
    TField* ageField = table->FieldByName("Tosi");
    TField* nameField = table->FieldByName("Name");
    TField* yomiField = table->FieldByName("Yomi");
    TField* districtField = table->FieldByName("Chikucood");
    TField* idField = table->FieldByName("Id");
    TField* const noteFields[4] = {table->FieldByName("Br0"), table->FieldByName("Br1"), table->FieldByName("Br2"),
                                   table->FieldByName("Br3")};
    for (table->First(); !table->Eof(); table->Next()) {
      mirror.PutWalked(table);
      const AnsiString kcode = codeField->AsString();
      if (Kind != 0 && StrToIntLoose(Copy(kcode, 1, 2)) != Kind) continue;
      AnsiString sexText;
      if (!sexField->IsNull()) SexStateName(sexField->AsInteger(), sexText);
      // Without a birthday the age stored with the client stands; an age nobody knows shows empty.
      Integer age = ClientAge(birthdayField);
      if (age < 0 && !ageField->IsNull()) age = std::clamp(ageField->AsInteger(), 0, 127);
      const AnsiString ageText = age < 0 ? AnsiString() : IntToStr(age);
      const AnsiString name = nameField->AsString();
      const AnsiString yomi = yomiField->AsString();
      const AnsiString district = districtField->AsString();
      const Integer id = idField->AsInteger();
      AnsiString line = name + "," + IntToStr(id) + "," + kcode + "," + yomi + "," + sexText + "," + ageText +
                        "," + district;
      for (TField* note : noteFields) line += ",\"" + note->AsString() + "\"";
      if (Blocks) {
        TKokyakuKoz block;
        block.Tag = static_cast<Integer>(Blocks->size());
        block.Kojin.Id = id;
        block.Kojin.Kcode = ShortText(kcode, 10);
        block.Kojin.Name = ShortText(name, 30);
        block.Kojin.Yomi = ShortText(yomi, 14);
        block.Kojin.SexText = ShortText(sexText, 10);
        block.Kojin.Age = static_cast<ShortInt>(age);
        block.Chikucood = ShortText(district, 14);
        Blocks->push_back(std::move(block));
      }
      if (Codes) Codes->Add(kcode);
      List->Add(line);
    }
  } catch (...) {
    mirror.EndWalk(table, false);
    throw;
  }
  mirror.EndWalk(table, true);
  if (Blocks) Blocks->emplace_back();
}

void KnjListUpdate(Integer Kind) {
  if (!KnjChanged) return;
  KnjListBuild(&KnjList, Kind, &KnjBlocks, &KnjCodeList);
  KnjChanged = false;
}

bool DeleteKnjAll(const AnsiString& Field, const AnsiString& Value) {
  TD_M1* m = D_M1;
  if (Value.empty() || !LocateValue(m->Knj_Tb, Field, Value)) return false;
  const AnsiString code = m->Knj_Tb->FieldByName("Kcode")->AsString();
  DeleteWhere(m->K_karadaTb, "Kcode", code, false);
  DeleteWhere(m->K_MsavTb, "Kcode", code, false);
  DeleteCascade2(m->K_SsavTb, m->K_SsavSubTb, "Kcode", code, "K_SsavId");
  DeleteWhere(m->K_Taijyuu_Tb, "Kcode", code, false);
  DeleteWhere(m->K_Byour2_Tb, "KCode", code, false);
  if (LocateValue(m->Knj_Tb, "Kcode", code)) DeleteAndFlush(m->Knj_Tb);
  KnjChanged = true;
  return true;
}
