// TRy_List0F, the meal survey sheet "食事調査表": a blank form printed for a client to write down what was
// eaten, with the client's name, the survey date, the target servings as empty spinning-top bars sized to
// the goals, and the meals as a table or as trays. Its print conditions, memo and font size persist only
// through its save button. List0_Call creates, shows and frees it. Also the target text the balance
// settings hand to the sheet, and the bar rules the sheet applies. Main thread only.
#pragma once

#include <array>

#include "platform/rtl/sys_types.h"
#include "platform/vcl/forms.h"

class TCheckBox;
class TCtGrid;
class TJvRollOut;
class TKnjFM;
class TMemo;
class TPanel;
class TSpeedButton;
class TSpinEdit;
class TStatusBar;
class TStringGrid;
class TWinPlace;
class TplDateEdit;

// The chosen target row as comma text: energy, then the ranges of 主食, 副菜, 主菜, 乳製品 and 果物
// ("1400,4～5,5～6,3～4,"), then further columns. Set by the balance settings.
extern AnsiString MokStrText;

// ---- Rules of the sheet ----

constexpr Integer kSurveyBars = 5;
constexpr Integer kSurveyBarColumns = 20;

// The target text the sheet shows: MokStrText, or the current client's target row (MokuhyouRowText) when
// MokStrText is empty.
AnsiString SurveyTargetText();
// The texts at positions 0 to 5 of a target text split at commas (energy, then the five groups); missing
// positions are empty.
std::array<AnsiString, kSurveyBars + 1> SurveyRangeTexts(const AnsiString& TargetText);
// The goal of a bar: the high end of its range when High, else the low end (0 for an empty text).
Integer SurveyBarGoal(const AnsiString& RangeText, bool High);
// The column width with which Goal columns and their lines fill a bar of StartWidth; false (and Width
// unchanged) when there is no goal to size for or the columns would have no width.
bool SurveyBarColumnWidth(Integer StartWidth, Integer LineWidth, Integer Goal, Integer& Width);

// The drawing of a meal tray beside the survey table: "朝食" and its dish places. No behaviour.
class TTrayFm : public TFrame {
 public:
  explicit TTrayFm(TComponent* AOwner);
  AnsiString ClassName() const override { return "TTrayFm"; }
};

class TRy_List0F : public TForm {
 public:
  explicit TRy_List0F(TComponent* AOwner);
  ~TRy_List0F() override;
  AnsiString ClassName() const override { return "TRy_List0F"; }

  // The header: print conditions and buttons.
  TPanel* HedPnl0;
  TCheckBox* CkBox1;
  TCheckBox* CkBox2;
  TCheckBox* CkBox3;
  TCheckBox* CkBox4;
  TCheckBox* CkBox5;
  TSpeedButton* MinMaxBtn;
  TSpeedButton* PrintBtn;
  TSpeedButton* PsaveBtn;
  TSpeedButton* JClearBtn;
  TSpeedButton* BalanceBtn;
  TSpeedButton* HelpKondate;
  TSpeedButton* HelpBtn;
  TSpeedButton* NOBtn;
  TSpinEdit* SpinEdit1;
  // The client, the date and the targets.
  TKnjFM* Kjf;
  TplDateEdit* NowDay;
  TStringGrid* Ms_Grd2;
  // KomaBtn[i] and CtGrid[i] are KomaBtn1... and CtGrid1..., bar i + 1.
  std::array<TSpeedButton*, kSurveyBars> KomaBtn{};
  std::array<TCtGrid*, kSurveyBars> CtGrid{};
  // The table and the trays.
  TPanel* SgDispPnL;
  std::array<TSpeedButton*, kSurveyBars> SgHedBtn{};
  TStringGrid* Sg;
  TSpeedButton* Sg_CallExelBtn;
  TSpeedButton* Sg_ClearBtn;
  TPanel* OBonPnL;
  TPanel* ComHedPnL;
  TPanel* Panel1;
  TTrayFm* TrayFm0;
  TTrayFm* TrayFm2;
  // The memos.
  TJvRollOut* Memo0RollOut;
  TMemo* Memo0;
  TSpeedButton* Memo0ClearBtn;
  TJvRollOut* Memo1RollOut;
  TMemo* Memo1;
  TSpeedButton* Memo1ClearBtn;
  TStatusBar* StatusBar1;
  TWinPlace* WinPlace1;

  // The high/low switch: the bars take the high end of each range when set.
  bool MinMaxSW = true;
  // Per bar: the goal columns and the width noted at activation.
  std::array<Integer, kSurveyBars> BarGoal{};
  std::array<Integer, kSurveyBars> BarStartWidth{};
  // The range texts of the target text, positions 0 to 5.
  std::array<AnsiString, kSurveyBars + 1> RangeTexts;

  void FormCreate(TObject* Sender);
  void FormActivate(TObject* Sender);
  void FormResize(TObject* Sender);
  void JyoukenDispSet();
  void MinMaxDisp();
  void FormInit_CtGd();
  void KomaData_MokHyou_Set();
  void Init_KomaData();
  void Init_Sg();
  void Grid2_Init();
  void MinMaxBtnClick(TObject* Sender);
  void PrintBtnClick(TObject* Sender);
  void PsaveBtnClick(TObject* Sender);
  void JClearBtnClick(TObject* Sender);
  void Sg_ClearBtnClick(TObject* Sender);
  void SgDblClick(TObject* Sender);
  void SgKeyDown(TObject* Sender, Word& Key, TShiftState Shift);
  void SgSelectCell(TObject* Sender, Integer ACol, Integer ARow, bool& CanSelect);
  void SpinEdit1Change(TObject* Sender);

  // The grid's edit mode (a double click toggles it).
  bool SgEditMode() const { return FSgEditMode; }

 private:
  // The tray panel over the whole area of the table.
  void PlaceTrays();

  bool FSgEditMode = false;
};

// Shows the sheet modally; true when it closed with OK (no control of the sheet gives OK).
bool List0_Call();
