/*
 * Moves a client's recorded day between the database tables and the shared arrays in memory, and
 * builds the client block, weight lines, saved-day lists and dish cache from the same tables. Most
 * day routines go through LocateDay, which first makes the client current, because the day table
 * follows the client table, and then leaves the day table on the record so that the caller can
 * read more of its fields. Results land largely in shared globals such as ShokujiRows, MsavFields
 * and CurHyouka, so a later call replaces what an earlier one left. The cursors are shared too:
 * unless a routine puts a table back, it stays where the last lookup moved it.
 */
#include "app/meal_record.h"

#include <algorithm>

#include "app/body_metrics.h"
#include "app/client_index.h"
#include "app/data_module.h"
#include "services/table_helpers.h"
#include "base/input_fields.h"
#include "base/ranges.h"
#include "base/text_split.h"
#include "base/text_utils.h"
#include "db/components/table_component.h"
#include "platform/data/field.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/numbers.h"
#include "platform/rtl/strings.h"
#include "platform/rtl/variant.h"

// The three lists run in parallel: the same index in each means the same saved day. SavedDayList
// clears and fills them together, so a change to one must be made to all three.
TStringList SavedDayLines;
TStringList SavedDayCodes;
TStringList SavedDayIds;

namespace {

// Needs the data module to exist already, since D_M1 is used without a test.
TROVADATable* Table(TSchemaTableId Id) { return D_M1->Table(Id); }

double FieldFloat(TSchemaTableId Id, const char* Name) { return Table(Id)->FieldByName(Name)->AsFloat(); }

// Makes the client the current Kdata record unless it already is, so that the per-client tables, which
// follow Kdata, show that client's records.
void MakeClientCurrent(const AnsiString& Code) {
  TROVADATable* knj = Table(stKdata);
  // The empty test comes first because an empty table has no record whose code could be compared.
  // The result of KnjLocate is dropped, so callers learn only from their own next lookup whether
  // the client was there.
  if (knj->IsEmpty() || knj->FieldByName("Kcode")->AsString() != Code) KnjLocate("Kcode", Code);
}

// A date text of a record, 0 when it is empty.
TDateTime DateOfText(const AnsiString& Text) { return Text.empty() ? 0 : StrToDate(Text); }

// A stored whole number of an 8-bit record field; ERangeError outside -128..127.
ShortInt ShortIntOf(const AnsiString& Text) {
  const Integer n = StrToIntLoose(Text);
  if (n < -128 || n > 127) throw ERangeError(rtl_msg::SRangeError);
  return static_cast<ShortInt>(n);
}

void ClearSsavFields() {
  for (AnsiString& s : SsavFields) s.clear();
}

Integer RoundToInt(double Value) {
  // Written as a negated range test so that NaN, for which both comparisons are false, also ends
  // in ERangeError. The two limits themselves are refused as well: exactly 2147483647 throws.
  if (!(Value > INT32_MIN && Value < INT32_MAX)) throw ERangeError(rtl_msg::SRangeError);
  return static_cast<Integer>(Round(Value));
}

}  // namespace

void ClearSsavKey(TSsavKeyKoz& Key) { Key = TSsavKeyKoz(); }

// Takes only the kind, label and day from the caller; the client code and both ids come from the
// current globals, which must already belong to the client meant.
TSsavKeyKoz SetSsavKey(Integer Kind, const AnsiString& Label, TDateTime Day) {
  TSsavKeyKoz key;
  key.Kind = Kind;
  key.Kcode = ShortText(CurKojin.Kcode, 10);
  key.Sday = Day;
  key.LabelStr = ShortText(Label, 20);
  key.KaradaId = CurKaradaId;
  key.MsavId = CurMsavId;
  return key;
}

// Builds the ordinary key first and then replaces the client code and the two ids with those in
// the record arrays. KaradaFields and MsavFields must therefore have been read before the call.
TSsavKeyKoz SetSsavKeyFromArrays(Integer Kind, const AnsiString& Label, TDateTime Day) {
  TSsavKeyKoz key = SetSsavKey(Kind, Label, Day);
  key.Kcode = ShortText(KaradaFields[1], 10);
  key.KaradaId = StrToIntLoose(KaradaFields[0]);
  key.MsavId = StrToIntLoose(MsavFields[0]);
  return key;
}

void ClearDayKey(TDayKey& Key) {
  Key.Kcode.clear();
  Key.Date = 0;
}

bool LocateDay(const AnsiString& Code, TDateTime Day, Integer& Hyouka) {
  // Zeroed before anything can fail, so a caller that ignores the result still gets 0 for an
  // unrecorded day.
  Hyouka = 0;
  if (Code.empty()) return false;
  MakeClientCurrent(Code);
  TROVADATable* ssav = Table(stSsav);
  // Client code and day together find the record. On success the day table stays on it, and
  // callers rely on that to read Id, Msav_Id and the other fields without a second lookup.
  if (!ssav->Locate("Kcode;Sday", VarArrayOf({Variant(Code), Variant::FromDate(Day)}), {})) return false;
  Hyouka = ssav->FieldByName("Hyouka")->AsInteger();
  return true;
}

bool LocateDay(const AnsiString& Code, TDateTime Day) {
  Integer hyouka = 0;
  return LocateDay(Code, Day, hyouka);
}

AnsiString MokuhyouFromMsav() { return MokuhyouFromMsavRow(MsavFields); }
void MokuhyouToMsavFields() { MokuhyouToMsavRow(MsavFields); }

TMsavMokuhyou LoadDayTargets(TDateTime Day) {
  TMsavMokuhyou result;
  bool read = false;
  // A recorded day shows the targets it was recorded with. Right after the goal wizard saved new targets
  // it shows the targets in force instead: the ones the wizard saved, which are the client's last record
  // (CurMsavId held them when the wizard saved, but another screen may have read other targets since).
  if (LocateDay(CurKojin.Kcode, Day) && !UseCurTargets) {
    // An id of 0, or one whose target record is not found, leaves read false, so the day falls
    // back to the client's last targets below.
    const Integer id = Table(stSsav)->FieldByName("Msav_Id")->AsInteger();
    if (id > 0 && LocateVar(Table(stMsav), "Id", id)) {
      MsavTransfer(false);
      read = true;
    }
  }
  // The fallback for an unrecorded day, for one without a usable target record, and for
  // UseCurTargets. The client is made current first because the targets are read from a table that
  // follows it.
  if (!read) {
    MakeClientCurrent(CurKojin.Kcode);
    read = !CurKojin.Kcode.empty() && MsavRecordToArray();
  }
  // When neither way found targets the default result goes back, with no client code in it, and
  // MsavFields is not interpreted.
  if (read) {
    result.Kcode = ShortText(CurKojin.Kcode, 10);
    result.TargetWeight = static_cast<Single>(StrToFloatLoose(MsavFields[3]));
    result.Hsday = DateOfText(MsavFields[2]);
    result.Text = MokuhyouFromMsav();
  }
  return result;
}

// Everything is emptied before the lookup, so an unrecorded day shows blank rows and photos
// instead of those of the day loaded before.
void LoadDay(const TSsavKeyKoz& Key) {
  ClearRowNotes();
  InitMatrix(ShokujiWork);
  ShokujiRows = ShokujiWork;
  InitRow(ShokujiSpare);
  for (AnsiString& p : MealPhotos) p.clear();
  if (!LocateDay(Key.Kcode, Key.Sday)) return;
  TROVADATable* ssav = Table(stSsav);
  TStringList lines;
  FilteredRowsToList(Table(stSsavSub), "K_SsavId", ssav->FieldByName("Id")->AsInteger(), &lines);
  for (Integer i = 0; i < lines.Count(); ++i) {
    const TShokujiRow row = RowFromLine(lines[i]);
    // Each line goes to the slot its own row number names, so the order of the stored lines does
    // not matter and a repeated number keeps the last one. Row 0 is the spare row; a number above
    // kShokujiDishRows is dropped, which keeps the index within the dish rows.
    if (row.RowNo == 0) {
      ShokujiSpare = row;
    } else if (row.RowNo >= 1 && row.RowNo <= kShokujiDishRows) {
      ShokujiRows[row.RowNo] = row;
    }
  }
  static const char* const kPhotoFields[4] = {"imgA", "imgH", "imgY", "imgK"};
  for (Integer m = 0; m < 4; ++m) MealPhotos[m] = ssav->FieldByName(kPhotoFields[m])->AsString();
}

namespace {

// LoadDayById's way through the module's linked tables: the client found through the codes in memory, the
// day among the client's days (the day table follows the client), its lines those of the line table (which
// follows the day). False, nothing read, when that way does not answer (a table filtered, not linked as the
// module links them, or not following; the client's codes not to be had); else Found tells whether the client
// has that day.
bool LoadDayByIdThroughLinks(const AnsiString& Code, Integer Id, bool& Found) {
  Found = false;
  TROVADATable* knj = Table(stKdata);
  TROVADATable* ssav = Table(stSsav);
  TROVADATable* sub = Table(stSsavSub);
  for (TROVADATable* t : {knj, ssav, sub}) {
    // A closed, filtered or edited table cannot be trusted to answer for the whole database, and
    // with controls disabled the linked tables do not follow their master. Nothing has been moved
    // yet, so the caller can still take the filter way.
    if (!t->Active() || t->Filtered() || t->State() != dsBrowse || t->ControlsDisabled()) return false;
  }
  if (ssav->MasterSource() != D_M1->Knj_Ds || sub->MasterSource() != D_M1->K_SsavDs) return false;
  bool client = false;
  if (!KnjSeekKnownCode(Code, client)) return false;
  // An unknown client or a day that is not this client's is a real answer: true is returned with
  // Found false, and LoadDayById does not search again with filters.
  if (!client || !ssav->Locate("Id", Variant(Id), TLocateOptions())) return true;
  TField* day = sub->FieldByName("K_SsavId");
  for (sub->First(); !sub->Eof(); sub->Next()) {
    // Lines of another day are passed over even though the line table should follow the day, so a
    // foreign line cannot enter the rows.
    if (day->AsInteger() != Id) continue;
    AnsiString line;
    // Joins the fields in table order with a comma after each, the last included, to give
    // RowFromLine a text line to read.
    for (Integer i = 0; i < sub->FieldCount(); ++i) line += sub->Fields()->Fields(i)->AsString() + ",";
    const TShokujiRow row = RowFromLine(line);
    if (row.RowNo >= 1 && row.RowNo <= kShokujiDishRows) ShokujiRows[row.RowNo] = row;
  }
  Found = true;
  return true;
}

}  // namespace

// Tries the linked tables first and filters the tables only when that way gives no answer. Unlike
// LoadDay it fills just the dish rows: row 0 is ignored, and ShokujiSpare and MealPhotos keep what
// they held.
bool LoadDayById(const AnsiString& Code, Integer Id) {
  ClearRowNotes();
  InitMatrix(ShokujiRows);
  if (Code.empty()) return false;
  bool through = false;
  if (LoadDayByIdThroughLinks(Code, Id, through)) return through;
  InitMatrix(ShokujiRows);
  TROVADATable* knj = Table(stKdata);
  TROVADATable* ssav = Table(stSsav);
  bool found = false;
  try {
    // The client table is narrowed first and put on its record, so that the day table follows that
    // client before it is narrowed to the id. A day of another client is then not found.
    ApplyFilter(knj, BuildFilterText(1, "Kcode", Code, false, Code));
    knj->First();
    ApplyFilter(ssav, BuildFilterText(1, "Id", IntToStr(Id), true, IntToStr(Id)));
    found = !knj->IsEmpty() && LocateVar(ssav, "Id", Id);
    if (found) {
      TStringList lines;
      FilteredRowsToList(Table(stSsavSub), "K_SsavId", Id, &lines);
      for (Integer i = 0; i < lines.Count(); ++i) {
        const TShokujiRow row = RowFromLine(lines[i]);
        if (row.RowNo >= 1 && row.RowNo <= kShokujiDishRows) ShokujiRows[row.RowNo] = row;
      }
    }
  } catch (...) {
    // Both filters come off before the error goes on, because the tables are shared and a filter
    // left behind would hide records from the other routines here.
    ClearFilter(ssav);
    ClearFilter(knj);
    throw;
  }
  ClearFilter(ssav);
  ClearFilter(knj);
  // Reopening gives up the record position, so a caller that wants more of the day's fields has to
  // locate the day again.
  ssav->Close();
  ssav->Open();
  return found;
}

void SaveDay(const TSsavKeyKoz& Key, Integer Value) {
  // Besides choosing between rewrite and new record, this puts the day table on the record that
  // the transfer and the id below are read from.
  const bool exists = LocateDay(Key.Kcode, Key.Sday);
  // The record's own texts are the base of a rewrite, and a new record starts from empty ones, so that
  // nothing of another day that the array held last reaches this one.
  if (exists) {
    SsavTransfer(false);
  } else {
    ClearSsavFields();
  }
  // The totals row and DayScores are stored as they stand; nothing is added up here, so both must
  // be up to date before the call.
  const TShokujiRow& totals = ShokujiRows[kShokujiTotalRow];
  SsavFields[1] = Key.Kcode;
  SsavFields[2] = DateToStr(Key.Sday);
  SsavFields[3] = Key.LabelStr;
  // Both ids come from the current globals, not from KaradaId and MsavId in the key.
  SsavFields[4] = IntToStr(CurKaradaId);
  SsavFields[5] = IntToStr(CurMsavId);
  // The fixed-width texts go into number fields, so their leading blanks are dropped.
  for (Integer i = 1; i <= 5; ++i) SsavFields[5 + i] = Trim(FloatToFixedText(5, 1, totals.Val[i]));
  // Elements 11, 12, 16 and 20 are not set in this routine: a rewrite keeps the record's own texts
  // there, and a new record leaves them empty.
  SsavFields[13] = FloatToPlainText(totals.Val[7]);
  SsavFields[14] = FloatToPlainText(totals.Val[8]);
  SsavFields[15] = FloatToPlainText(totals.Val[9]);
  SsavFields[17] = IntToStr(DayScores[5]);
  SsavFields[18] = IntToStr(DayScores[6]);
  SsavFields[19] = IntToStr(DayScores[7]);
  SsavFields[21] = IntToStr(Value);
  for (Integer m = 0; m < 4; ++m) SsavFields[22 + m] = MealPhotos[m];
  Integer id = 0;
  if (exists) {
    id = Table(stSsav)->FieldByName("Id")->AsInteger();
    // The old lines are deleted and the present rows appended afterwards, so a dish taken off the
    // day does not survive a rewrite. The day record is written in between because the lines need
    // its id.
    DeleteWhere(Table(stSsavSub), "K_SsavId", IntToStr(id), true);
    id = SsavWrite(false);
  } else {
    id = SsavWrite(true);
  }
  SsavSubAppendRows(id);
}

AnsiString DayEvaluationText(const AnsiString& Code, TDateTime Day) {
  Integer hyouka = 0;
  if (!LocateDay(Code, Day, hyouka)) {
    // CurHyouka is reset as well, so an unrecorded day does not leave the evaluation of the day
    // asked for before.
    CurHyouka = TShokujiHyouka();
    return "";
  }
  CurHyouka = MakeHyouka(hyouka);
  return CurHyouka.Text;
}

bool StoredDayScores(const AnsiString& Code, TDateTime Day, Integer Scores[11]) {
  // Element 0 gets the stored evaluation, 1 to 5 the food groups, 6 to 8 gA, gH and gY, 9 the
  // ratio of the group sums and 10 that of the energy. All start at 0.
  std::fill(Scores, Scores + 11, 0);
  Integer hyouka = 0;
  if (!LocateDay(Code, Day, hyouka)) return false;
  static const char* const kGroups[5] = {"Shushoku", "Fukusai", "Shusai", "Milk", "Fruit"};
  Scores[0] = hyouka;
  double values[5];
  double sum = 0;
  for (Integer i = 0; i < 5; ++i) {
    values[i] = FieldFloat(stSsav, kGroups[i]);
    sum += values[i];
  }
  Scores[6] = RoundToInt(FieldFloat(stSsav, "gA"));
  Scores[7] = RoundToInt(FieldFloat(stSsav, "gH"));
  Scores[8] = RoundToInt(FieldFloat(stSsav, "gY"));
  const double energy = FieldFloat(stSsav, "Kcal");
  const Integer msavId = Table(stSsav)->FieldByName("Msav_Id")->AsInteger();
  // Without a target record there is nothing to score against. False then comes with elements 0
  // and 6 to 8 already filled, so it does not mean that all scores are 0. On success the target
  // table stays on the record that the loop reads.
  if (msavId <= 0 || !LocateVar(Table(stMsav), "Id", msavId)) return false;
  double highSum = 0;
  for (Integer i = 0; i < 5; ++i) {
    double high = 0;
    Scores[1 + i] = RoundToInt(PackedRangeScore(high, false, FieldFloat(stMsav, kGroups[i]), values[i]));
    // PackedRangeScore also hands back high for the group, and these add up to the base of element
    // 9. With highs of 7, 6, 5, 2 and 2 and day values totalling 11, RatioScore gets 11 and 22.
    highSum += high;
  }
  Scores[9] = RatioScore(sum, highSum);
  Scores[10] = RatioScore(energy, FieldFloat(stMsav, "Kcal"));
  return true;
}

TKokyakuKoz LoadKokyakuBlock(const AnsiString& Code) {
  TKokyakuKoz block;
  InitTensouKozBody(block);
  // An empty or unknown code returns the block just as InitTensouKozBody left it; Tag is set to 0
  // only for a client that was found.
  if (Code.empty() || !KnjLocateByKcode(Code)) return block;
  TKojinKoz& k = block.Kojin;
  block.Tag = 0;
  k.Id = StrToIntLoose(KnjFields[0]);
  k.Kcode = ShortText(KnjFields[1], 10);
  k.Name = ShortText(KnjFields[2], 30);
  k.Yomi = ShortText(KnjFields[3], 14);
  k.SexState = ShortIntOf(KnjFields[4]);
  AnsiString sexText;
  SexStateName(k.SexState, sexText);
  k.SexText = ShortText(sexText, 10);
  k.BirthDay = KnjFields[5].empty() ? 0 : static_cast<Integer>(Round(StrToDate(KnjFields[5])));
  if (!KnjFields[6].empty()) {
    // Clamped so that the value fits the 8-bit field, and the cast drops the fraction: 35.9 gives
    // 35, 200 gives 127 and -3 gives 0. Without a stored age the result is 0 when a birthday is
    // known and -1 when it is not.
    k.Age = static_cast<ShortInt>(std::clamp(StrToFloatLoose(KnjFields[6]), 0.0, 127.0));
  } else {
    k.Age = KnjFields[5].empty() ? -1 : 0;
  }
  k.RegDate = DateOfText(KnjFields[7]);
  block.Chikucood = ShortText(KnjFields[15], 14);
  block.SanshouF = TextIsTrue(KnjFields[24]);
  block.Br0 = ShortText(KnjFields[16], 80);
  block.Br1 = ShortText(KnjFields[17], 80);
  block.Br2 = ShortText(KnjFields[18], 80);
  block.Br3 = ShortText(KnjFields[19], 80);
  block.ICode = ShortText(KnjFields[28], 5);
  block.Yubin = ShortText(KnjFields[12], 40);
  block.MeilId = ShortText(KnjFields[29], 20);
  // Without such a record the height, weight and related fields keep their initial values.
  // StdWeight is not read from the record but worked out from the height.
  if (KaradaRecordToArray()) {
    k.BodyDate = DateOfText(KaradaFields[2]);
    k.Activity = ShortIntOf(KaradaFields[3]);
    AnsiString activityText;
    ActivityLevelName(k.Activity, activityText);
    k.ActivityText = ShortText(activityText, 13);
    k.Height = static_cast<Single>(StrToFloatLoose(KaradaFields[4]));
    k.Weight = static_cast<Single>(StrToFloatLoose(KaradaFields[5]));
    k.Waist = static_cast<Single>(StrToFloatLoose(KaradaFields[6]));
    k.BMI = static_cast<Single>(StrToFloatLoose(KaradaFields[7]));
    k.TargetWeight = static_cast<Single>(StrToFloatLoose(KaradaFields[8]));
    k.StdWeight = CalcStdWeight(k.Height);
  }
  return block;
}

AnsiString WeightLine(const AnsiString& Code, bool DateAsText, TDateTime Day) {
  // Trunc drops the time of day: 45000.75 starts the line with "45000". With no weight record the
  // line holds this first item alone, otherwise fields 3 to 7 follow it.
  AnsiString line = DateAsText ? DateToStr(Day) : IntToStr(static_cast<Integer>(Trunc(Day)));
  if (Code.empty()) return line;
  MakeClientCurrent(Code);
  if (LocateKcodeHkday(2, Code, Day)) {
    TROVADATable* t = Table(stTaijyuu);
    for (Integer i = 3; i <= 7; ++i) line += "," + t->Fields()->Fields(i)->AsString();
  }
  return line;
}

void WeightSave(const AnsiString& Code, const AnsiString& Text, TDateTime Day) {
  const std::vector<AnsiString> f = SplitFields(',', Text);
  // A text with too few items gives empty texts for the missing ones instead of reading past the
  // end.
  auto field = [&f](size_t i) { return i < f.size() ? f[i] : AnsiString(); };
  MakeClientCurrent(Code);
  TROVADATable* t = Table(stTaijyuu);
  if (LocateKcodeHkday(2, Code, Day)) {
    t->Edit();
  } else {
    t->Append();
    t->FieldByName("Kcode")->SetAsString(Code);
    // The record is found again by its day, so it takes the day it is saved for.
    t->FieldByName("Hkday")->SetAsString(DateToStr(Day));
  }
  // Text has the layout WeightLine builds: item 0 is the date and is not used, items 1 to 5 go to
  // fields 3 to 7. The day saved for comes from the Day argument alone.
  for (Integer i = 3; i <= 7; ++i) t->Fields()->Fields(i)->SetAsString(field(i - 2));
  t->Post();
}

namespace {

// SavedDayList over every client from the mirrors of the two tables (app/client_index.h): the lines the walk
// through the client table and each client's day records gives, in its order, without reading a table that
// has not changed since. False, with nothing listed, when a mirror cannot follow its table, or when a filter
// on the module's tables would leave records out of the walk: the walk then lists.
bool SavedDayListFromMirrors(const AnsiString& Label, TDateTime ToDay, TDateTime FromDay) {
  TROVADATable* knj = Table(stKdata);
  TROVADATable* ssav = Table(stSsav);
  if (knj->Filtered() || ssav->Filtered()) return false;
  TClientCodes& clients = ClientCodes();
  TSavedDays& days = SavedDays();
  // Both mirrors are brought up to date before the first line is added, so a failure leaves the
  // lists empty for the walk to fill.
  if (!clients.Refresh(knj) || !days.Refresh(ssav)) return false;
  const TKnjCodeLookup lookup;
  for (const auto& [clientId, kcode] : clients.ById) {
    const auto found = days.ByCode.find(kcode);
    if (found == days.ByCode.end()) continue;
    const Integer b = lookup.IndexOf(kcode);
    const AnsiString name =
        b >= 0 && b < static_cast<Integer>(KnjBlocks.size()) ? KnjBlocks[b].Kojin.Name : AnsiString();
    for (const TSavedDayEntry& day : found->second) {
      // A FromDay of 0 turns off both limits, whatever ToDay holds. Otherwise both ends count:
      // 45000 to 45006 lists seven whole days.
      if (FromDay != 0 && (day.Day < FromDay || day.Day > ToDay)) continue;
      if (!Label.empty() && day.Label != Label) continue;
      AnsiString line;
      line.reserve(day.Id.size() + 1 + name.size() + day.Tail.size());
      // No comma is added between name and Tail, so Tail has to begin with one. The line must
      // match the one visitClient builds, since callers cannot tell which way made it.
      line.append(day.Id).append(1, ',').append(name).append(day.Tail);
      SavedDayLines.Add(line);
      SavedDayCodes.Add(kcode);
      SavedDayIds.Add(day.Id);
    }
  }
  return true;
}

}  // namespace

void SavedDayList(const AnsiString& Code, const AnsiString& Label, TDateTime ToDay, TDateTime FromDay) {
  SavedDayLines.Clear();
  SavedDayCodes.Clear();
  SavedDayIds.Clear();
  // Only a list over all clients can come from the mirrors; a single client is always read from
  // the tables.
  if (Code.empty() && SavedDayListFromMirrors(Label, ToDay, FromDay)) return;
  TROVADATable* knj = Table(stKdata);
  TROVADATable* ssav = Table(stSsav);
  static const char* const kGroups[5] = {"Shushoku", "Fukusai", "Shusai", "Milk", "Fruit"};
  auto visitClient = [&]() {
    const AnsiString kcode = knj->FieldByName("Kcode")->AsString();
    const Integer b = KnjCodeList.IndexOf(kcode);
    // A code missing from the list, or an index past the blocks in memory, gives an empty name,
    // and the day is still listed.
    const AnsiString name =
        b >= 0 && b < static_cast<Integer>(KnjBlocks.size()) ? KnjBlocks[b].Kojin.Name : AnsiString();
    for (ssav->First(); !ssav->Eof(); ssav->Next()) {
      const TDateTime day = ssav->FieldByName("Sday")->AsDateTime();
      if (FromDay != 0 && (day < FromDay || day > ToDay)) continue;
      const AnsiString label = ssav->FieldByName("LabelStr")->AsString();
      if (!Label.empty() && label != Label) continue;
      const AnsiString id = ssav->FieldByName("Id")->AsString();
      AnsiString line = id + "," + name + "," + kcode + "," + ssav->FieldByName("Sday")->AsString() + "," + label;
      double sum = 0;
      for (const char* g : kGroups) {
        line += "," + ssav->FieldByName(g)->AsString();
        sum += ssav->FieldByName(g)->AsFloat();
      }
      // The sum is a fixed-width text, so group values of 5, 6, 4, 2 and 2 add " 19.0" with its
      // leading blank, followed by the energy.
      line += "," + FloatToFixedText(5, 1, sum) + "," + ssav->FieldByName("Kcal")->AsString();
      SavedDayLines.Add(line);
      SavedDayCodes.Add(kcode);
      SavedDayIds.Add(id);
    }
  };
  // Controls stay enabled: the day records follow the client record only while they are.
  const TBookmark mark = knj->IsEmpty() ? TBookmark() : knj->GetBookmark();
  // Runs on the normal end and on an error, so the client table returns to the record it was on.
  // The mark is empty when the table had no records.
  auto restore = [&] {
    if (!mark.empty() && knj->BookmarkValid(mark)) knj->GotoBookmark(mark);
  };
  try {
    if (!Code.empty()) {
      if (KnjLocate("Kcode", Code)) visitClient();
    } else {
      for (knj->First(); !knj->Eof(); knj->Next()) visitClient();
    }
  } catch (...) {
    restore();
    throw;
  }
  restore();
}

TSelRyouri0 DishOfRecord(TDataSet* Table) {
  TSelRyouri0 dish;
  dish.Id = Table->FieldByName("Id")->AsInteger();
  dish.Rcode = ShortText(Table->FieldByName("Rcode")->AsString(), 10);
  dish.Rname = ShortText(Table->FieldByName("Rname")->AsString(), 40);
  dish.Rkana = ShortText(Table->FieldByName("Rkana")->AsString(), 20);
  dish.Bunrui = ShortText(Table->FieldByName("Bunrui")->AsString(), 40);
  // Seventeen fields, each followed by a comma, so Values ends with one.
  for (Integer i = 5; i <= 21; ++i) dish.Values += Table->Fields()->Fields(i)->AsString() + ",";
  return dish;
}

void LoadDishCache(TROVADATable* Table) {
  SelRyouriCache.clear();
  SelRyouriCodes.Clear();
  const bool filtered = Table->Filtered();
  // The filter is switched off so that the cache holds every dish, and its former state is put
  // back at the end, after the record position.
  Table->SetFiltered(false);
  const TBookmark mark = Table->IsEmpty() ? TBookmark() : Table->GetBookmark();
  for (Table->First(); !Table->Eof(); Table->Next()) {
    const TSelRyouri0 dish = DishOfRecord(Table);
    // Both lists grow together, so an index found in SelRyouriCodes is also the dish's index in
    // SelRyouriCache.
    SelRyouriCache.push_back(dish);
    SelRyouriCodes.Add(dish.Rcode);
  }
  if (!mark.empty() && Table->BookmarkValid(mark)) Table->GotoBookmark(mark);
  Table->SetFiltered(filtered);
  // Set last, so an error during the walk does not mark a half-filled cache as loaded.
  CookCacheLoaded = true;
}
