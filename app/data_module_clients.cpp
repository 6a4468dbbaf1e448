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

bool KnjLocateByKcode(const AnsiString& Kcode) {
  if (!KnjLocate("Kcode", Variant(Kcode))) return false;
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

// Whether a day record other than the one with the Id Except names the target record Id.
bool OtherDayUsesTargets(Integer MsavId, Integer Except) {
  TROVADATable* days = D_M1->K_SsavTb;
  TKeepPosition keep(days);
  TField* id = days->FieldByName("Id");
  TField* msav = days->FieldByName("Msav_Id");
  for (days->First(); !days->Eof(); days->Next()) {
    if (id->AsInteger() != Except && msav->AsInteger() == MsavId) return true;
  }
  return false;
}

// The Id of Code's newest target record of Day, 0 when there is none.
Integer TargetsOfDay(const AnsiString& Code, TDateTime Day) {
  TROVADATable* targets = D_M1->K_MsavTb;
  TKeepPosition keep(targets);
  TField* kcode = targets->FieldByName("Kcode");
  TField* hsday = targets->FieldByName("Hsday");
  Integer found = 0;
  for (targets->First(); !targets->Eof(); targets->Next()) {
    if (!hsday->IsNull() && hsday->AsDateTime() == Day && Trim(kcode->AsString()) == Code) {
      found = CurrentId(targets);
    }
  }
  return found;
}

}  // namespace

void MsavSave(const AnsiString& Code, TDateTime Day) {
  TROVADATable* days = D_M1->K_SsavTb;
  TROVADATable* targets = D_M1->K_MsavTb;
  const bool dayExists = days->Locate("Kcode;Sday", VarArrayOf({Code, Variant(Day)}), TLocateOptions());
  const Integer dayId = dayExists ? CurrentId(days) : 0;
  // A record is rewritten only when no other day shows it: first the one in force for that day, else the
  // client's record of that date (saving twice on one day keeps one record); a record another day also shows
  // stays as it is, and the new targets get a record of their own.
  auto rewritable = [&](Integer Id) {
    return Id > 0 && !OtherDayUsesTargets(Id, dayId) && targets->Locate("Id", Variant(Id), TLocateOptions());
  };
  Integer targetId = 0;
  bool rewrite = dayExists && TryStrToInt(MsavFields[0], targetId) && rewritable(targetId);
  if (!rewrite) {
    targetId = TargetsOfDay(Code, Day);
    rewrite = rewritable(targetId);
  }
  // What the screens set is written below; the rest (elements 9 and 10, the nutrients besides the chosen
  // one) stays as the client's targets in the array hold it; with another client's array, as the rewritten
  // record holds it, and a new record starts empty.
  if (Trim(MsavFields[1]) != Code) {
    if (rewrite) {
      MsavTransfer(false);
    } else {
      ClearArray(MsavFields);
    }
  }
  MsavFields[0] = rewrite ? IntToStr(targetId) : AnsiString();
  MsavFields[1] = Code;
  MsavFields[2] = DateToStr(Day);
  MsavFields[3] = FloatToFixedText(5, 1, KTarget);
  MokuhyouToMsavRow(MsavFields);
  if (rewrite) {
    MsavTransfer(true);
  } else {
    MsavAppend();
  }
  CurMsavId = CurrentId(targets);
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
    for (table->First(); !table->Eof(); table->Next()) {
      mirror.PutWalked(table);
      const AnsiString kcode = table->FieldByName("Kcode")->AsString();
      if (Kind != 0 && StrToIntLoose(Copy(kcode, 1, 2)) != Kind) continue;
      AnsiString sexText;
      if (!table->FieldByName("Sex")->IsNull()) SexStateName(table->FieldByName("Sex")->AsInteger(), sexText);
      // Without a birthday the age stored with the client stands; an age nobody knows shows empty.
      Integer age = ClientAge(table->FieldByName("Bday"));
      TField* stored = table->FieldByName("Tosi");
      if (age < 0 && !stored->IsNull()) age = std::clamp(stored->AsInteger(), 0, 127);
      const AnsiString ageText = age < 0 ? AnsiString() : IntToStr(age);
      const AnsiString name = table->FieldByName("Name")->AsString();
      const AnsiString yomi = table->FieldByName("Yomi")->AsString();
      const AnsiString district = table->FieldByName("Chikucood")->AsString();
      const Integer id = table->FieldByName("Id")->AsInteger();
      AnsiString line =
          name + "," + IntToStr(id) + "," + kcode + "," + yomi + "," + sexText + "," + ageText + "," + district;
      for (const char* field : {"Br0", "Br1", "Br2", "Br3"}) {
        line += ",\"" + table->FieldByName(field)->AsString() + "\"";
      }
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
