// TRy_SanshouF, the saved-records list: every saved day record of every client, filtered by period, dish
// label and the first kana of the client's reading; the user picks one record or deletes records. The list
// is read from the program's mirrors of the client and day tables (app/client_index.h) where they can follow
// the tables, else by the walk through the tables; the grid holds the texts of the rows in view only, so that
// a list of a quarter of a million days shows as fast as one of twenty. While the day table's mirror is not
// read yet, an opening of the list (or a label or a period chosen) reads only the first clients' days through
// the day table's index, the rows in view and those below them, and the mirror is read in steps while the
// program waits for the person (given up if the list closes first), the whole list then made from it in
// steps too; a step of the person's that needs the whole list (a far scroll, a kana filter, a deletion, OK on
// a row not read yet) reads the rest at once. Main thread only.
#pragma once

#include <chrono>
#include <memory>
#include <vector>

#include "platform/vcl/buttons.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/std_lists.h"

class TCheckBox;
class TClientDaysReader;
struct TSavedDayEntry;
class TKnjCodeLookup;
class TLabel;
class TPanel;
class TRadioGroup;
class TSGridEx;
class TStatusBar;
class TTabControl;
class TTimer;
class TWinPlace;

// One saved day record as the list shows it: Id, name, code, day, label, the five group values, their sum
// and the energy, each field whole.
using TSavedDayFields = std::vector<AnsiString>;

// The master line i of SavedDayLines split into its twelve fields, the Id and the code taken from the
// parallel lists, so that a name or a label holding "," stays whole.
TSavedDayFields SavedDayFields(Integer i);
// The same with the client list's codes looked up through Lookup (one made for many lines).
TSavedDayFields SavedDayFields(Integer i, const TKnjCodeLookup& Lookup);

class TRy_SanshouF : public TForm {
 public:
  explicit TRy_SanshouF(TComponent* AOwner);
  ~TRy_SanshouF() override;
  AnsiString ClassName() const override { return "TRy_SanshouF"; }

  TPanel* Panel1;
  TTabControl* TabC1;
  TPanel* Panel4;
  TSpeedButton* Sbtn0;
  TSpeedButton* Sbtn1;
  TSpeedButton* Sbtn2;
  TSpeedButton* Sbtn3;
  TSpeedButton* Sbtn4;
  TLabel* Label1;
  TComboBox* InpCbx;
  TSpeedButton* InpCbxClearBtn;
  TSpeedButton* BtnCalender_Call;
  TPanel* CalPnL;
  TLabel* DayHText;
  TSpeedButton* CalCancelBtn;
  TRadioGroup* RadioGroup1;
  TCheckBox* Ms_CheckBox;
  TLabel* Label_MaxDp;
  TSGridEx* Sg2;
  TSpeedButton* Btn_DataDel;
  TSpeedButton* Btn_Help;
  TSpeedButton* Btn_ScCopy;
  TSpeedButton* Btn_About;
  TSpeedButton* Btn_RetOk;
  TStatusBar* StatusBar1;
  TWinPlace* WinPlace1;
  // Reads the day table's mirror on in steps while the first rows show (see the top of this file).
  TTimer* StepTimer;

  // The lines shown, one per grid row from row 1: their number, and line I's twelve fields
  // (REQUIRES: 0 <= I < ShownCount()). While the rest is read in steps the number is that of the lines found
  // and of the day records not looked at yet (for the whole list, the day table's record count), and a line
  // not read yet has empty fields; the rows in view hold theirs once read (at once, or in the next steps when
  // a label or a period leaves few lines among many records).
  Integer ShownCount() const;
  TSavedDayFields ShownLine(Integer I) const;
  // Whether the list shows the first rows only while the rest is read in steps.
  bool ShowsFirstRowsOnly() const { return FPager != nullptr; }
  // The number of day records from which an opening of the list reads its first rows only.
  static Integer StepReadAbove;
  // How long one step of the reading, or the reading of the first rows at a person's step, may keep the
  // program from the person (0: as little as can go on).
  static double StepMilliseconds;
  // The period: FromDay 0 is none.
  TDateTime FromDay = 0;
  TDateTime ToDay = 0;
  // The record chosen with OK: Id -1 and an empty code until then.
  Integer SelId = -1;
  AnsiString SelCode;

  void FormCreate(TObject* Sender);
  void FormActivate(TObject* Sender);
  void FormDestroy(TObject* Sender);
  void SsavMas_Read(const AnsiString& Code, const AnsiString& Label, TDateTime To, TDateTime From);
  void Ssav_GridDataSet();
  void Ssav_GridDataDisp();
  void MaxDisp();
  void RadioGroup1Click(TObject* Sender);
  void DaySet();
  void BtnCalender_CallClick(TObject* Sender);
  void InpCbxSelect(TObject* Sender);
  void InpCbxClearBtnClick(TObject* Sender);
  void InpCbxNewSelect();
  void InpCbxKeyDown(TObject* Sender, Word& Key, TShiftState Shift);
  void TabC1Change(TObject* Sender);
  void Sbtn0Click(TObject* Sender);
  void MListSelectGet(const AnsiString& Filter);
  void Ms_CheckBoxClick(TObject* Sender);
  void Btn_OkMouseEnter(TObject* Sender);
  void Btn_DataDelMouseEnter(TObject* Sender);
  void Btn_OkMouseLeave(TObject* Sender);
  void Btn_RetOkClick(TObject* Sender);
  void Btn_AboutClick(TObject* Sender);
  void Btn_HelpClick(TObject* Sender);
  void Btn_ScCopyClick(TObject* Sender);
  void Sg2DblClick(TObject* Sender);
  void Btn_DataDelClick(TObject* Sender);

 private:
  // A client of the list, as its lines name it.
  struct TListClient {
    AnsiString Code;
    AnsiString Name;
  };
  // A saved day as it was read: its client, its Id and the rest of its line after the name (",Kcode,Sday,
  // LabelStr", the five groups, their sum and Kcal). Gone once the record was deleted from the list.
  struct TReadLine {
    Integer Client = 0;
    AnsiString Id;
    AnsiString Tail;
    bool Gone = false;
  };
  // The read lines from the mirrors of the two tables; false, with nothing read, when they cannot give them.
  // AllowFirstRows: the whole list may be read as its first rows, the rest in steps.
  bool ReadFromMirrors(const AnsiString& Label, TDateTime To, TDateTime From, bool AllowFirstRows);
  // The first rows of the list under that label and period through the day table's index, and the steps
  // started; false, with nothing read, when the table is small enough to read at once.
  bool ReadFirstRows(const AnsiString& Label, TDateTime To, TDateTime From);
  // Reads further clients' days until Lines lines are read (or every client's), for no longer than the step
  // or the person's step under way allows (one step's time outside them); the taken count follows.
  void ReadMoreClients(size_t Lines);
  // Whether the day fits the label and the period of the first rows.
  bool FitsLabelAndPeriod(const TSavedDayEntry& Day) const;
  static double ReadBudget();
  using TReadClock = std::chrono::steady_clock;
  // The time a step or a person's step gives the reading of clients' days, for as long as it lives (the
  // outermost one counts).
  class TReadTime {
   public:
    explicit TReadTime(TRy_SanshouF* Form);
    ~TReadTime();
    TReadTime(const TReadTime&) = delete;
    TReadTime& operator=(const TReadTime&) = delete;

   private:
    TRy_SanshouF* FForm;
    TReadClock::time_point FOuter;
  };
  TReadClock::time_point FReadUntil{};
  // One step: of the mirror's read, else of the whole list made from the mirrors; the whole list shown once
  // it is made. Rows in view that are not read yet are read on first.
  void StepTimerTimer(TObject* Sender);
  // Makes the whole list from the mirrors for about BudgetMs milliseconds; true once it is made and shown.
  bool AssembleOn(double BudgetMs);
  // The whole list instead of its first rows: the rest of the mirror read at once. The rows stay where they
  // are.
  void ReadWhole();
  // Ends the first-rows state and its steps (the mirror keeps what it read).
  void StopFirstRows();
  // The read lines from the master lists that SavedDayList filled.
  void ReadFromMasterLines();
  TSavedDayFields LineFields(const TReadLine& Line) const;
  // The grid's cells of the rows in view (and a margin beyond them) written, those of the rows written
  // before and out of view now emptied; LinesChanged: the rows written before are written again.
  void ShowRowsInView(bool LinesChanged);
  // Whether the grid's selected row holds a shown line.
  bool SelectedRowHoldsLine() const;
  // SsavMas_Read with the label filter, and with the period while its panel shows.
  void ReadRecords();
  std::vector<TListClient> FClients;
  std::vector<TReadLine> FRead;
  // The shown lines: positions in FRead.
  std::vector<Integer> FShown;
  // The grid rows whose cells hold texts: FFilledFrom to FFilledTo (none while FFilledTo < FFilledFrom).
  Integer FFilledFrom = 1;
  Integer FFilledTo = 0;
  // The first-rows state: the reader of the clients' days, the label and the period, the clients in the
  // list's order, the next one to read, the day records looked at and the number of lines the list is taken
  // to have.
  std::unique_ptr<TClientDaysReader> FPager;
  AnsiString FPagerLabel;
  TDateTime FPagerTo = 0;
  TDateTime FPagerFrom = 0;
  std::vector<AnsiString> FClientOrder;
  size_t FNextClient = 0;
  Integer FExamined = 0;
  Integer FTakenCount = 0;
  // The whole list made from the mirrors in steps: what is made, the client (by Id) it goes on from, whether
  // it is whole, and the mirrors' change counts it began at.
  struct TAssembly {
    std::vector<TListClient> Clients;
    std::vector<TReadLine> Read;
    Integer NextClientId = 0;
    bool Started = false;
    bool Made = false;
    Integer ClientChanges = 0;
    Integer DayChanges = 0;
  };
  TAssembly FAssembly;
  TColor FSelColor = clHighlight;
  bool FActivated = false;
  bool FDestroyed = false;
};

// The label filter of the list; it lasts for the run.
extern AnsiString SanshouLabel;

// The list over every client's saved days: true when a record was chosen with OK, Code and Id then holding
// its client code and Id; false leaves both as they were.
bool Sanshou_Call(AnsiString& Code, Integer& Id);
