// The routines every record screen uses on a table component of the data module: finding and checking the
// database folder, the next free code of a code field, locating, filtering and counting, deleting a record
// with its dependants, copying a record, moving a whole record between a table and an array of texts, and the
// file names of meal photos. The routines change the table's filter and position as each one says; none keeps
// state of its own beyond DbTableFile and DbSuffix. Main thread only.
#pragma once

#include <functional>


#include "platform/rtl/sys_types.h"
#include "platform/rtl/variant.h"

class TCustomGrid;
class TROVADADataSet;
class TStrings;

// ---- Database folder ----

// The file that marks a folder as a database folder, and the folder name (with its leading "\") tried
// below the program's folder.
extern AnsiString DbTableFile;
extern AnsiString DbSuffix;

// The folder browser: the chosen folder when it exists, else "".
AnsiString SelectDbFolder();
// The folder exists and holds DbTableFile.
bool IsDbFolder(const AnsiString& Folder);
// Folder itself when IsDbFolder, else AskDbFolder.
AnsiString CheckDbFolder(const AnsiString& Folder);
// Asks until a valid folder is chosen ("続行") or the user gives up ("中止", or no choice), which gives "".
AnsiString AskDbFolder(const AnsiString& Folder);
// The comma text AskDbFolder shows for Folder; the folder stands whole in its own line.
AnsiString DbFolderQuestion(const AnsiString& Folder);
// The database folder from the settings ("AppDBASEDir" of Section), else DataFolder\dbi\DBKon, else the
// browser, checked by CheckDbFolder. Sets DbSuffix and DbTableFile first.
AnsiString ResolveDbFolder(const AnsiString& Section, const AnsiString& Suffix, const AnsiString& TableFile);

// ---- Codes ----

// Kind, year and month as two digits each, then the next number of Width digits after the largest code of
// that prefix, counted on while a record already holds the code. Raises ERangeError when the number no longer
// fits Width digits.
AnsiString NextFreeCode(TROVADADataSet* Table, const AnsiString& Field, Integer Kind, Integer Year, Integer Month,
                        Integer Width);
// NextFreeCode with today's two-digit year and month.
AnsiString NextDateCode(TROVADADataSet* Table, const AnsiString& Field, Integer Kind, Integer Width);
// The six-character prefix of NextFreeCode: kind, year and month as two digits each.
AnsiString FreeCodePrefix(Integer Kind, Integer Year, Integer Month);
// Today's two-digit year (the year less 1900, less 100 from 2000 on) and month.
void DateCodeYearMonth(Integer& Year, Integer& Month);
// NextFreeCode's count from the largest code Last of the prefix ("" for none), with Taken saying whether a
// record already holds a code.
AnsiString NextFreeCodeAfter(const AnsiString& Prefix, const AnsiString& Last, Integer Width,
                             const std::function<bool(const AnsiString& Code)>& Taken);
// The code after the largest one that shares the current record's prefix: kind 0 (and any kind not below) the
// next suffix letter, kind 2 "19" and three digits, kind 8 the last three digits counted up, kind 9 the
// four-character class and three digits.
AnsiString NextCodeFromField(TROVADADataSet* Table, const AnsiString& Field, Integer Kind);
// The largest text of Field among the records it starts with Prefix (or that Filter selects), compared as wide
// texts; "" when there is none. The filter is cleared afterwards and, with KeepPosition, the record that was
// current is current again.
AnsiString FieldMaxWithPrefix(TROVADADataSet* Table, const AnsiString& Field, const AnsiString& Prefix,
                              bool KeepPosition = true);
AnsiString FieldMaxFiltered(TROVADADataSet* Table, const AnsiString& Field, const AnsiString& Filter,
                            bool KeepPosition = true);

// ---- Locate, filter, count ----

bool LocateVar(TROVADADataSet* Table, const AnsiString& KeyFields, const Variant& Value);
// From the first record, controls disabled meanwhile.
bool LocateValue(TROVADADataSet* Table, const AnsiString& Field, const AnsiString& Text);
// Sets the filter, switches filtering on and returns the record count.
Integer ApplyFilter(TROVADADataSet* Table, const AnsiString& FilterText);
void ClearFilter(TROVADADataSet* Table);
// Kind 0 a range Value..Value2, kind 1 Field equal to Value (as a number when Numeric), kind 2 Field containing
// Value; "" when Value or Value2 is empty, or for another kind. Text values are quoted as QuotedStr does; a
// numeric value that is no number raises EConvertError.
AnsiString BuildFilterText(Integer Kind, const AnsiString& Field, const AnsiString& Value, bool Numeric,
                           const AnsiString& Value2);
// Counts without and with the filter (filtering is on afterwards): " filtered/unfiltered", four digits each.
AnsiString FilterCountText(TROVADADataSet* Table, Integer& Unfiltered, Integer& Filtered);
// One line per record whose Field equals Number, every field's text followed by ","; the filter is cleared
// and the table reopened afterwards. Returns the number of those records.
Integer FilteredRowsToList(TROVADADataSet* Table, const AnsiString& Field, Integer Number, TStrings* List);

// ---- Deletion ----

// Deletes the first record whose Field equals Number; numbers of 0 or less change nothing.
void DeleteById(TROVADADataSet* Table, const AnsiString& Field, Integer Number);
// Deletes every record whose Field equals Value (each record's field is compared before it goes) and reopens
// the table; an empty Value deletes nothing. Returns the number deleted.
Integer DeleteWhere(TROVADADataSet* Table, const AnsiString& Field, const AnsiString& Value, bool Numeric);
// A is narrowed to FieldA = ValueA and B to FieldB = N; when B holds that record, every record of C whose
// FieldC equals N goes, then B's record. A's record stays current when it still exists; the filters of C, B
// and A are cleared. True when B held the record.
bool DeleteCascade3(TROVADADataSet* A, TROVADADataSet* B, TROVADADataSet* C, Integer N, const AnsiString& FieldA,
                    const AnsiString& ValueA, const AnsiString& FieldB, const AnsiString& FieldC);
// Deletes every parent record whose Field equals Value together with the child records whose ChildField
// equals the parent's Id; an empty Value deletes nothing. Returns the number of parent records deleted.
Integer DeleteCascade2(TROVADADataSet* Parent, TROVADADataSet* Child, const AnsiString& Field,
                       const AnsiString& Value, const AnsiString& ChildField);
// Deletes the current record, then writes the table's buffers when it is still open.
void DeleteAndFlush(TROVADADataSet* Table);

// ---- Records and texts ----

// Mode 1 (2) inserts (appends) an empty record after moving on; mode 3 (4) copies the current record so.
void DuplicateRecord(TROVADADataSet* Table, Integer Mode);
// The current record's values into a record inserted (mode 0 or 1) or appended (mode 2) after moving on, all
// but autoincrement fields; the new record is left for the caller to post.
void DuplicateRecordArray(TROVADADataSet* Table, Integer Mode);
// Empties every field but autoincrement ones, in edit mode.
void ClearAllFields(TROVADADataSet* Table);

// Arrays of texts Row[0..High] of one record: element i is field i, element 0 the record's Id. A field number
// above High raises ERangeError.
// REQUIRES: Row holds High + 1 texts.
void GetRowStrings(AnsiString* Row, Integer High, TROVADADataSet* Table);
// The last record's texts; false when the table is empty.
bool LastRowStrings(AnsiString* Row, Integer High, TROVADADataSet* Table);
// Writes Row into a new record (element 0 empty or "0"; the record being inserted, when there is one) or into
// the record with that Id, and posts it. An Id
// that no record has changes nothing and answers false.
bool PutRowStrings(const AnsiString* Row, Integer High, TROVADADataSet* Table);

// The trimmed text followed by the date as yymmdd.
AnsiString NameWithDate(const AnsiString& Text, TDateTime Date);
// Four digits of Number followed by the date as yymmdd.
AnsiString PhotoBaseName(Integer Number, TDateTime Date);
// DataScrJpgFolder\<PhotoBaseName><meal>.jpg; raises EConvertError for a name that would leave the folder.
AnsiString MealPhotoPath(Integer Meal, Integer Number, TDateTime Date);
// True when Name holds no "\", "/" or ":" character and no "..", so that it names a file inside a folder.
bool IsPlainFileName(const AnsiString& Name);

// The grid rows of a meal period: 1 breakfast 1-6, 2 lunch 7-12, 3 dinner 13-18, 4 snacks 19-20, else 0, 0.
void ShokujiRowRange(Integer Period, Integer& First, Integer& Last);
// Selects the period's rows, keeping the selected columns.
void SelectShokujiRows(TCustomGrid* Grid, Integer Period);
