/*
 * Finds the database folder and gives the screens their common table operations: new codes,
 * filters, deletions, row copies and photo names. ResolveDbFolder stores the table file and suffix
 * that the later folder checks and questions use, so it must run before them. The table routines
 * work on the caller's data set and use its one filter, which ApplyFilter replaces and ClearFilter
 * empties; a filter the caller had set is not restored. Several also move the cursor or reopen the
 * table, so callers cannot count on their old position unless a routine keeps it.
 */
#include "services/table_helpers.h"

#include <string>
#include <utility>
#include <vector>

#include "base/date_texts.h"
#include "base/file_dialogs.h"
#include "base/folders.h"
#include "services/yes_or_no3.h"
#include "base/ini_settings.h"
#include "base/text_split.h"
#include "base/text_utils.h"
#include "db/components/dataset.h"
#include "platform/data/field.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/files.h"
#include "platform/rtl/float_conv.h"
#include "platform/rtl/format.h"
#include "platform/rtl/mbcs.h"
#include "platform/rtl/numbers.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/strings.h"
#include "platform/rtl/text_codec.h"
#include "platform/vcl/common_dialogs.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/grids.h"

// The file that must lie in a folder for IsDbFolder to accept it.
AnsiString DbTableFile;
// Appended to ProgramFolder as the starting point of the folder dialog.
AnsiString DbSuffix;

namespace {

// Runs Body with the table's controls disabled, enabling them again however Body ends.
template <class F>
auto WithControlsDisabled(TROVADADataSet* Table, F Body) -> decltype(Body()) {
  Table->DisableControls();
  // The destructor runs after Body has produced its result, or while its exception passes through,
  // so each disable gets its matching enable.
  struct TEnable {
    TROVADADataSet* T;
    ~TEnable() { T->EnableControls(); }
  } enable{Table};
  return Body();
}

void GotoIfValid(TROVADADataSet* Table, const TBookmark& Mark) {
  // An empty mark means that no position was taken, and a mark may point to a record deleted
  // since; in both cases the table stays where it is.
  if (!Mark.empty() && Table->BookmarkValid(Mark)) Table->GotoBookmark(Mark);
}

// Whether the field holds Value: as numbers when Numeric, else as the same text.
bool FieldEquals(TField* Field, const AnsiString& Value, bool Numeric) {
  if (!Numeric) return Field->AsString() == Value;
  double expected = 0, actual = 0;
  // A null field or a text that is no number equals nothing in numeric mode, not even 0; "07" and
  // "7" are equal there but differ as text.
  return TryStrToFloat(Trim(Value), expected) && !Field->IsNull() && TryStrToFloat(Field->AsString(), actual) &&
         actual == expected;
}

void ReopenTable(TROVADADataSet* Table) {
  Table->Close();
  Table->Open();
}

AnsiString ZeroPadded(Integer N, Integer Width) {
  AnsiString digits = IntToStr(N);
  // 7 in width 3 becomes "007". A longer number is not cut, and NextFreeCodeAfter relies on this
  // to notice that the digits have run out.
  if (static_cast<Integer>(digits.size()) < Width) digits.insert(0, Width - digits.size(), '0');
  return digits;
}

bool IsAutoInc(const TField* Field) { return Field->DataType() == ftAutoInc; }

}  // namespace

// ---- Database folder ----

AnsiString SelectDbFolder() { return SelectFolderDialog("DB ﾃﾞﾚｸﾄﾘ-の指定", "", ""); }

bool IsDbFolder(const AnsiString& Folder) {
  return !Folder.empty() && DirectoryExists(Folder) && FileExists(IncludeTrailingPathDelimiter(Folder) + DbTableFile);
}

// Works in turn with AskDbFolder: an unsuitable folder leads to the question, and the folder
// chosen there is checked here again. This ends with a valid folder, or with an empty text when
// the user gives up.
AnsiString CheckDbFolder(const AnsiString& Folder) { return IsDbFolder(Folder) ? Folder : AskDbFolder(Folder); }

AnsiString DbFolderQuestion(const AnsiString& Folder) {
  // The lines are joined here rather than by breaking the finished text at its dots, so that a folder
  // holding a "." stays one line.
  return ",接続先パソコンの,電源が切れているか," + Folder + " は存在しません。,再指定して下さい";
}

AnsiString AskDbFolder(const AnsiString& Folder) {
  if (!AskContinueStop("ﾃﾞ-ﾀﾍﾞ-ｽﾌｫﾙﾀﾞ-のﾊﾟｽ指定", DbFolderQuestion(Folder), 11)) return "";
  AnsiString chosen = ProgramFolder + DbSuffix;
  if (!SelectDirectory("ﾃﾞﾚｸﾄﾘ-の指定", "", chosen) || chosen.empty()) return "";
  return CheckDbFolder(chosen);
}

AnsiString ResolveDbFolder(const AnsiString& Section, const AnsiString& Suffix, const AnsiString& TableFile) {
  // Must come first, since DataFolder is used below and ProgramFolder in the question.
  EnsureProgramFolders();
  DbSuffix = Suffix;
  DbTableFile = TableFile;
  AnsiString folder = IniReadStr(Section, "AppDBASEDir", "");
  // A stored folder that exists but lacks the table file does not fall back to the default; it
  // goes on to CheckDbFolder, which asks the user.
  if (folder.empty() || !DirectoryExists(folder)) {
    folder = Format("%s\\dbi\\DBKon", {DataFolder});
    if (!DirectoryExists(folder)) folder = SelectDbFolder();
  }
  return CheckDbFolder(folder);
}

// ---- Codes ----

AnsiString FieldMaxFiltered(TROVADADataSet* Table, const AnsiString& Field, const AnsiString& Filter,
                            bool KeepPosition) {
  // Scans the filtered records and keeps the greatest text; with no record the result is empty.
  // The comparison is by text, so "9" beats "10", and numbers compare rightly only when padded to
  // one width.
  return WithControlsDisabled(Table, [&] {
    TBookmark mark;
    // Taken before the filter is set, while the caller's record is still current.
    if (KeepPosition && !Table->IsEmpty()) mark = Table->GetBookmark();
    AnsiString best;
    std::string bestWide;
    try {
      ApplyFilter(Table, Filter);
      TField* field = Table->FieldByName(Field);
      for (Table->First(); !Table->Eof(); Table->Next()) {
        const AnsiString text = field->AsString();
        // UTF-8 orders as the code points do, which for these texts is the order of their UTF-16 units.
        std::string wide = Cp932ToUtf8(text);
        if (best.empty() || wide > bestWide) {
          best = text;
          bestWide = std::move(wide);
        }
      }
    } catch (...) {
      ClearFilter(Table);
      GotoIfValid(Table, mark);
      throw;
    }
    // The filter goes before the return to the mark, because the marked record may not match it.
    ClearFilter(Table);
    GotoIfValid(Table, mark);
    return best;
  });
}

AnsiString FieldMaxWithPrefix(TROVADADataSet* Table, const AnsiString& Field, const AnsiString& Prefix,
                              bool KeepPosition) {
  // The star makes the filter a prefix match: field Rcode and prefix 010906 give
  // [Rcode]='010906*'.
  return FieldMaxFiltered(Table, Field, Format("[%s]=%s", {Field, QuotedStr(Prefix + "*")}), KeepPosition);
}

AnsiString FreeCodePrefix(Integer Kind, Integer Year, Integer Month) {
  // Two digits each, so kind 1, year 9 and month 6 give "010906". NextFreeCodeAfter counts on
  // these six characters.
  return Format("%.2d%.2d%.2d", {Kind, Year, Month});
}

AnsiString NextFreeCodeAfter(const AnsiString& Prefix, const AnsiString& Last, Integer Width,
                             const std::function<bool(const AnsiString& Code)>& Taken) {
  // The number starts at the seventh character, behind the prefix: after "010906012" with width 3
  // the search begins at 13. Without a last code, or with digits that do not convert, it begins at
  // 1.
  Integer n = Last.empty() ? 1 : StrToIntDef(Copy(Last, 7, Width), 0) + 1;
  for (;;) {
    const AnsiString digits = ZeroPadded(n, Width);
    // After 999 in width 3 comes the four-digit "1000", which is refused here; this also ends the
    // search when each remaining number is taken.
    if (static_cast<Integer>(digits.size()) > Width) {
      throw ERangeError(Format("%s の番号は %d 桁を超えます", {Prefix, Width}));
    }
    const AnsiString code = Prefix + digits;
    if (!Taken(code)) return code;
    ++n;
  }
}

AnsiString NextFreeCode(TROVADADataSet* Table, const AnsiString& Field, Integer Kind, Integer Year, Integer Month,
                        Integer Width) {
  const AnsiString prefix = FreeCodePrefix(Kind, Year, Month);
  return NextFreeCodeAfter(prefix, FieldMaxWithPrefix(Table, Field, prefix), Width, [&](const AnsiString& code) {
    // Lookup gives null when no record holds the code, so anything else means it is taken.
    return !VarIsNull(Table->Lookup(Field, code, Field));
  });
}

void DateCodeYearMonth(Integer& Year, Integer& Month) {
  Word year = 0, month = 0, day = 0;
  DecodeDate(TodayDate(), year, month, day);
  // 2009 gives 109 and then 9; 1999 gives 99 and stays so.
  Year = year - 1900;
  if (Year >= 100) Year -= 100;
  Month = month;
}

AnsiString NextDateCode(TROVADADataSet* Table, const AnsiString& Field, Integer Kind, Integer Width) {
  Integer year = 0, month = 0;
  DateCodeYearMonth(year, month);
  return NextFreeCode(Table, Field, Kind, year, month, Width);
}

AnsiString NextCodeFromField(TROVADADataSet* Table, const AnsiString& Field, Integer Kind) {
  // Read first, because the scan for the largest code moves the table off this record.
  const AnsiString current = Table->FieldByName(Field)->AsString();
  AnsiString prefix;
  switch (Kind) {
    case 0:
    case 1:
    case 8:
    case 9: prefix = Copy(current, 1, 4); break;
    // This kind does not depend on the current record; its codes share a fixed start.
    case 2: prefix = "19"; break;
    default: break;
  }
  const AnsiString last =
      FieldMaxFiltered(Table, Field, Format("[%s]=%s", {Field, QuotedStr(prefix + "*")}));
  // Three digits after a fixed part: a number past 999 would make a longer code that sorts below the
  // largest one, so every later code would be that same one (the table does not refuse a repeated code).
  auto numbered = [&](const AnsiString& Head, Integer From) {
    for (Integer n = From;; ++n) {
      if (n > 999) throw ERangeError(Format("%s の番号は %d 桁を超えます", {Head, 3}));
      const AnsiString code = Format("%s%.3d", {Head, n});
      if (VarIsNull(Table->Lookup(Field, code, Field))) return code;
    }
  };
  switch (Kind) {
    // The head is two characters here: "19007" splits into "19" and 7, so the search starts at
    // "19008".
    case 2: return numbered(Copy(last, 1, 2), StrToIntDef(Copy(last, 3, 3), 0) + 1);
    case 8: return NextNumberSuffix(last, 3);
    // The head is four characters here: "A001005" splits into "A001" and 5, so the search starts
    // at "A001006".
    case 9: return numbered(Copy(last, 1, 4), StrToIntDef(Copy(last, 5, 3), 0) + 1);
    default: return NextSuffixLetter(last, "a");
  }
}

// ---- Locate, filter, count ----

bool LocateVar(TROVADADataSet* Table, const AnsiString& KeyFields, const Variant& Value) {
  // Without options the match is neither partial nor blind to case.
  return Table->Locate(KeyFields, Value, TLocateOptions());
}

bool LocateValue(TROVADADataSet* Table, const AnsiString& Field, const AnsiString& Text) {
  return WithControlsDisabled(Table, [&] {
    // The caller's position is given up before the search, so a miss does not leave the table on
    // the record it came from.
    Table->First();
    return Table->Locate(Field, Text, TLocateOptions());
  });
}

Integer ApplyFilter(TROVADADataSet* Table, const AnsiString& FilterText) {
  // The text is set before filtering is switched on, so the table is never filtered by the
  // previous text at this step.
  Table->SetFilterText(FilterText);
  Table->SetFiltered(true);
  return Table->RecordCount();
}

void ClearFilter(TROVADADataSet* Table) {
  Table->SetFilterText("");
  Table->SetFiltered(false);
}

AnsiString BuildFilterText(Integer Kind, const AnsiString& Field, const AnsiString& Value, bool Numeric,
                           const AnsiString& Value2) {
  // An empty result means no filter at all, so callers must not take it for one that matches
  // nothing. Kinds that use a single value still need Value2 filled, which is why callers pass the
  // same value twice.
  if (Value.empty() || Value2.empty()) return "";
  switch (Kind) {
    case 0:
      // Both ends belong to the range, and the values are compared as quoted texts.
      return Format("( ([%s]>=%s) and ([%s]<=%s) ) ", {Field, QuotedStr(Value), Field, QuotedStr(Value2)});
    case 1:
      if (Numeric) {
        // A number goes into the filter as it stands, so it must be nothing but a number.
        double number = 0;
        // The conversion allows blanks around a number; comparing with the trimmed text refuses
        // those too.
        if (!TryStrToFloat(Value, number) || Trim(Value) != Value) {
          throw EConvertError(Format("'%s' は数値ではありません", {Value}));
        }
        return Format("%s=%s", {Field, Value});
      }
      return Format("%s=%s", {Field, QuotedStr(Value)});
    // Stars on both sides find the value anywhere in the field.
    case 2: return Format(" (%s=%s) ", {Field, QuotedStr("*" + Value + "*")});
    default: return "";
  }
}

AnsiString FilterCountText(TROVADADataSet* Table, Integer& Unfiltered, Integer& Filtered) {
  // Expects the filter text to be set already and leaves filtering switched on. 12 matches among
  // 340 records give " 0012/0340".
  Table->SetFiltered(false);
  Unfiltered = Table->RecordCount();
  Table->SetFiltered(true);
  Filtered = Table->RecordCount();
  return Format(" %.4d/%.4d", {Filtered, Unfiltered});
}

Integer FilteredRowsToList(TROVADADataSet* Table, const AnsiString& Field, Integer Number, TStrings* List) {
  List->Clear();
  const AnsiString number = IntToStr(Number);
  const Integer count = ApplyFilter(Table, BuildFilterText(1, Field, number, true, number));
  for (Table->First(); !Table->Eof(); Table->Next()) {
    AnsiString line;
    // Each field is followed by a comma, the last one included, so a line ends with one. Commas
    // inside a field are not marked.
    for (Integer i = 0; i < Table->FieldCount(); ++i) line += Table->Fields()->Fields(i)->AsString() + ",";
    List->Add(line);
  }
  ClearFilter(Table);
  // The list and count are complete by now; reopening gives up the position the loop ended on.
  ReopenTable(Table);
  return count;
}

// ---- Deletion ----

void DeleteById(TROVADADataSet* Table, const AnsiString& Field, Integer Number) {
  // Zero and negative numbers stand for no record and are ignored, as is a number that is not
  // found.
  if (Number <= 0) return;
  if (Table->Locate(Field, IntToStr(Number), TLocateOptions())) Table->Delete();
}

Integer DeleteWhere(TROVADADataSet* Table, const AnsiString& Field, const AnsiString& Value, bool Numeric) {
  // An empty value would give an empty filter, which selects every record.
  if (Value.empty()) return 0;
  if (!Table->Active()) Table->Open();
  Integer deleted = 0;
  try {
    ApplyFilter(Table, BuildFilterText(1, Field, Value, Numeric, Value));
    TField* field = Table->FieldByName(Field);
    Table->First();
    while (!Table->Eof()) {
      // The filter treats a star as a wildcard, so a value such as "A*" would also select "A1";
      // the exact comparison keeps such records.
      if (FieldEquals(field, Value, Numeric)) {
        // Delete makes the following record current, so Next is called only for a record that is
        // kept; calling it here as well would skip one.
        Table->Delete();
        ++deleted;
      } else {
        Table->Next();
      }
    }
  } catch (...) {
    // The filter must not outlive a failure, or the caller would go on seeing part of the table.
    ClearFilter(Table);
    throw;
  }
  ClearFilter(Table);
  ReopenTable(Table);
  return deleted;
}

bool DeleteCascade3(TROVADADataSet* A, TROVADADataSet* B, TROVADADataSet* C, Integer N, const AnsiString& FieldA,
                    const AnsiString& ValueA, const AnsiString& FieldB, const AnsiString& FieldC) {
  TBookmark mark;
  if (!A->IsEmpty()) mark = A->GetBookmark();
  const AnsiString number = IntToStr(N);
  bool found = false;
  try {
    ApplyFilter(A, BuildFilterText(1, FieldA, ValueA, false, ValueA));
    ApplyFilter(B, BuildFilterText(1, FieldB, number, true, number));
    B->First();
    // Checked again by value before anything is deleted; without a matching record in B, table C
    // is left untouched.
    found = !B->IsEmpty() && FieldEquals(B->FieldByName(FieldB), number, true);
    if (found) {
      // The dependent records go before the record in B, so a failure here leaves B's record in
      // place and the deletion can be repeated.
      DeleteWhere(C, FieldC, number, true);
      B->Delete();
    }
    // A loses no record; it is only put back on the record it stood on, if that one is still
    // valid.
    GotoIfValid(A, mark);
  } catch (...) {
    ClearFilter(C);
    ClearFilter(B);
    ClearFilter(A);
    throw;
  }
  ClearFilter(C);
  ClearFilter(B);
  ClearFilter(A);
  return found;
}

Integer DeleteCascade2(TROVADADataSet* Parent, TROVADADataSet* Child, const AnsiString& Field,
                       const AnsiString& Value, const AnsiString& ChildField) {
  if (Value.empty()) return 0;
  Integer deleted = 0;
  try {
    ApplyFilter(Parent, BuildFilterText(1, Field, Value, false, Value));
    TField* field = Parent->FieldByName(Field);
    Parent->First();
    while (!Parent->Eof()) {
      if (!FieldEquals(field, Value, false)) {
        Parent->Next();
        continue;
      }
      // The Id must be read while the parent record still exists. Child has to be a different data
      // set from Parent, because DeleteWhere clears the filter of the table it works on and
      // reopens it.
      DeleteWhere(Child, ChildField, Parent->FieldByName("Id")->AsString(), true);
      Parent->Delete();
      // Counts the parent records alone, not the child records deleted with them.
      ++deleted;
    }
  } catch (...) {
    ClearFilter(Parent);
    throw;
  }
  ClearFilter(Parent);
  ReopenTable(Parent);
  return deleted;
}

void DeleteAndFlush(TROVADADataSet* Table) {
  Table->Delete();
  // Flushed at once, so the deletion does not wait in the buffers until the table is closed.
  if (Table->Active()) Table->FlushBuffers();
}

// ---- Records and texts ----

void DuplicateRecord(TROVADADataSet* Table, Integer Mode) {
  switch (Mode) {
    case 1:
      // Insert places the new record before the current one, so stepping on first puts it right
      // behind the starting record. Modes 1 and 2 open an empty record; modes 3 and 4 copy the
      // values too.
      Table->Next();
      Table->Insert();
      break;
    case 2:
      Table->Next();
      Table->Append();
      break;
    case 3: DuplicateRecordArray(Table, 1); break;
    case 4: DuplicateRecordArray(Table, 2); break;
    default: break;
  }
}

void DuplicateRecordArray(TROVADADataSet* Table, Integer Mode) {
  const Integer count = Table->FieldCount();
  std::vector<Variant> values;
  values.reserve(count);
  // Read before the table moves, as the fields always show the current record.
  for (Integer i = 0; i < count; ++i) values.push_back(Table->Fields()->Fields(i)->Value());
  Table->Next();
  if (Mode == 2) {
    Table->Append();
  } else {
    Table->Insert();
  }
  for (Integer i = 0; i < count; ++i) {
    TField* field = Table->Fields()->Fields(i);
    // An auto-increment field is left out so that the table gives the new record its own number.
    // The record stays unposted, and the caller decides whether to post or cancel.
    if (!IsAutoInc(field)) field->SetValue(values[i]);
  }
}

void ClearAllFields(TROVADADataSet* Table) {
  // A record already being edited or inserted is used as it is. The cleared fields are not posted
  // here.
  if (!IsEditMode(Table->State())) Table->Edit();
  for (Integer i = 0; i < Table->FieldCount(); ++i) {
    TField* field = Table->Fields()->Fields(i);
    if (!IsAutoInc(field)) field->Clear();
  }
}

void GetRowStrings(AnsiString* Row, Integer High, TROVADADataSet* Table) {
  for (Integer i = 0; i < Table->FieldCount(); ++i) {
    // High is the last valid index of Row. Elements before it are already filled when this raises,
    // and elements beyond the field count keep their old texts.
    if (i > High) throw ERangeError(Format("フィールド %d は配列の範囲外です", {i}));
    Row[i] = Table->Fields()->Fields(i)->AsString();
  }
}

bool LastRowStrings(AnsiString* Row, Integer High, TROVADADataSet* Table) {
  WithControlsDisabled(Table, [&] { Table->Last(); });
  // An empty table leaves Row as it was, so callers must look at the result before using it.
  if (Table->IsEmpty()) return false;
  GetRowStrings(Row, High, Table);
  return true;
}

bool PutRowStrings(const AnsiString* Row, Integer High, TROVADADataSet* Table) {
  if (!Table->Active()) Table->Open();
  const Integer count = Table->FieldCount();
  // Tested before the record is touched, so a row that is too short changes nothing.
  if (count - 1 > High) throw ERangeError(Format("フィールド %d は配列の範囲外です", {High + 1}));
  // The first element is the Id; empty or "0" asks for a new record, and another text must name an
  // existing one.
  if (Row[0].empty() || Row[0] == "0") {
    // A record being inserted takes the row; inserting again would post it first as it stands.
    if (Table->State() != dsInsert) Table->Insert();
  } else {
    // Writing into whatever record is current when the Id is missing would overwrite another record.
    Integer id = 0;
    if (!TryStrToInt(Row[0], id) || !Table->Locate("Id", id, TLocateOptions())) return false;
  }
  // Needed for the located record; after an insert the table is already in an edit mode.
  if (!IsEditMode(Table->State())) Table->Edit();
  // Starts behind the Id, which is never written from the row.
  for (Integer i = 1; i < count; ++i) {
    TField* field = Table->Fields()->Fields(i);
    if (IsAutoInc(field)) continue;
    if (Row[i].empty()) {
      // An empty text is stored as null, not handed to the field for conversion.
      field->Clear();
    } else {
      field->SetAsString(Row[i]);
    }
  }
  Table->Post();
  return true;
}

// The code "A1234" and 1 June 2009 give "A1234090601"; blanks around the text are dropped.
AnsiString NameWithDate(const AnsiString& Text, TDateTime Date) { return Trim(Text) + FormatDateByCode(5, Date); }

AnsiString PhotoBaseName(Integer Number, TDateTime Date) {
  // Number 12 on 1 June 2009 gives "0012090601".
  return Format("%.4d", {Number}) + FormatDateByCode(5, Date);
}

bool IsPlainFileName(const AnsiString& Name) {
  for (size_t i = 0; i < Name.size(); i += CharLengthAt(Name, i)) {
    const char c = Name[i];
    // In the Japanese code page the second byte of a character can equal a backslash, so the test
    // applies to single-byte characters and the loop advances by whole characters.
    if (CharLengthAt(Name, i) == 1 && (c == '\\' || c == '/' || c == ':')) return false;
  }
  return Name.find("..") == AnsiString::npos;
}

AnsiString MealPhotoPath(Integer Meal, Integer Number, TDateTime Date) {
  // Meal 2 of number 12 on 1 June 2009 gives "00120906012.jpg"; the meal digit follows the date
  // directly.
  const AnsiString name = Format("%s%d%s", {PhotoBaseName(Number, Date), Meal, ".jpg"});
  if (!IsPlainFileName(name)) throw EConvertError(Format("'%s' はファイル名に使えません", {name}));
  return DataScrJpgFolder + "\\" + name;
}

void ShokujiRowRange(Integer Period, Integer& First, Integer& Last) {
  switch (Period) {
    case 1: First = 1, Last = 6; break;
    case 2: First = 7, Last = 12; break;
    case 3: First = 13, Last = 18; break;
    case 4: First = 19, Last = 20; break;
    // An unknown period gives row 0 for both ends, not an empty range.
    default: First = 0, Last = 0; break;
  }
}

void SelectShokujiRows(TCustomGrid* Grid, Integer Period) {
  // Starts from the present selection so that its columns are kept and just the rows change.
  TGridRect rect = Grid->Selection();
  ShokujiRowRange(Period, rect.Top, rect.Bottom);
  Grid->SetSelection(rect);
}
