// A client's days over the data module's tables: the key of a day record, loading a day with its dish lines
// into the day meal matrix (the servings recomputed from the dish master), saving it with one dish line per
// used row, the targets in force for a day, the stored scores of a day, the client block, the weight diary
// and the list of saved days. The routines move the module's tables as each one says and keep their results
// in the globals of this unit and of the matrix. Main thread only.
#pragma once

#include "app/meal_record_eval.h"
#include "app/meal_record_rows.h"
#include "services/shared_records.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/sys_types.h"

class TDataSet;

class TROVADATable;

// The key of a day record.
struct TSsavKeyKoz {
  Integer Kind = 0;
  AnsiString Kcode;     // 10
  TDateTime Sday = 0;
  AnsiString LabelStr;  // 20
  Integer KaradaId = 0;  // the K_Karada and K_Msav records in force
  Integer MsavId = 0;
};

void ClearSsavKey(TSsavKeyKoz& Key);
// The key of the current client (CurKojin) for Day, with CurKaradaId and CurMsavId.
TSsavKeyKoz SetSsavKey(Integer Kind, const AnsiString& Label, TDateTime Day);
// The same with the client code and body Id of KaradaFields and the target Id of MsavFields.
TSsavKeyKoz SetSsavKeyFromArrays(Integer Kind, const AnsiString& Label, TDateTime Day);

// The day screen's key: client code, date and a switch.
struct TDayKey {
  AnsiString Kcode;
  TDateTime Date = 0;
  bool Switch = false;
};
void ClearDayKey(TDayKey& Key);

// Moves K_Ssav to the client's record of Day (the client becomes the current Kdata record, so that the
// per-client tables follow it); Hyouka receives the record's evaluation value.
bool LocateDay(const AnsiString& Code, TDateTime Day, Integer& Hyouka);
bool LocateDay(const AnsiString& Code, TDateTime Day);

// MokuhyouFromMsavRow and MokuhyouToMsavRow over MsavFields.
AnsiString MokuhyouFromMsav();
void MokuhyouToMsavFields();
// The targets of the current client for Day: the target record of the day's record, else (and always with
// UseCurTargets) the client's last target record; Kcode empty when the client has none. CurMsavId names the
// record read.
TMsavMokuhyou LoadDayTargets(TDateTime Day);

// The day of Key into ShokujiRows (ShokujiWork emptied): one row per stored dish line of rows 1-20 (a line
// without a row goes to ShokujiSpare), the servings taken from the dish master; MealPhotos from the record.
// A day without a record leaves both matrices and the photo names empty.
void LoadDay(const TSsavKeyKoz& Key);
// The day record Id of the client into ShokujiRows; false when the client has no such record.
bool LoadDayById(const AnsiString& Code, Integer Id);
// Writes the day of ShokujiRows (totals in row 21), the scores of DayScores and Value as the day record of
// Key, rewriting the record that the day has (with new dish lines only) or appending one.
void SaveDay(const TSsavKeyKoz& Key, Integer Value);

// The stored evaluation of the day as text (CurHyouka set from it); "" (CurHyouka cleared) without a record.
AnsiString DayEvaluationText(const AnsiString& Code, TDateTime Day);
// The stored scores of a day: 0 the evaluation value, 1-5 the groups against the target record in force,
// 6-8 the meals, 9 the group sum against the targets' high bounds, 10 the energy. True when both the day
// and its target record were found.
bool StoredDayScores(const AnsiString& Code, TDateTime Day, Integer Scores[11]);

// The client block of the code from Kdata and the client's last body record; a fresh block when the client is
// not found. An age outside 0-127 is held at the nearer bound; without a stored age an empty birthday gives -1.
TKokyakuKoz LoadKokyakuBlock(const AnsiString& Code);

// The day (date text, or its day number) followed by the weight diary's five values of that day.
AnsiString WeightLine(const AnsiString& Code, bool DateAsText, TDateTime Day);
// The comma text "day,rising,bed,Y1,Y2,Y3" as the client's weight diary record of Day (rewritten or added).
void WeightSave(const AnsiString& Code, const AnsiString& Text, TDateTime Day);

// The saved days of one client (or of all when Code is empty) between FromDay and ToDay (no limit when
// FromDay is 0) and of Label (any when empty): one line each of Id, name, code, day, label, the five group
// values, their sum and the energy; the codes and Ids in the other lists.
extern TStringList SavedDayLines;
extern TStringList SavedDayCodes;
extern TStringList SavedDayIds;
void SavedDayList(const AnsiString& Code, const AnsiString& Label, TDateTime ToDay, TDateTime FromDay);

// Reads every dish of Table (unfiltered) into the dish cache and its code list and marks it loaded.
void LoadDishCache(TROVADATable* Table);
// The dish of the current record of a dish table: its texts cut to their lengths and the texts of its value
// fields and picture (Shushoku ... P, Gazou), each followed by ",".
TSelRyouri0 DishOfRecord(TDataSet* Table);
