// The two small windows beside the goal wizard: the goal help window TRy_MokuhyouSubF, one page of reference
// material (activity levels to pick from, body measurement, the metabolic syndrome, the target table, and
// example dishes per energy level read from "料理単位.txt"), and the greeting window TRy_KjinJpF, one section
// of a definition file with a start button. Their openers create, show and free them. Main thread only.
#pragma once

#include <array>

#include "platform/rtl/string_list.h"
#include "platform/rtl/sys_types.h"
#include "platform/vcl/forms.h"

class TComboGrid;
class TJvGradient;
class TJvItemsPanel;
class TJvRichEdit;
class TLabel;
class TPageControl;
class TPanel;
class TSpeedButton;
class TSpinEdit;
class TTabControl;
class TTabSheet;
class TWinPlace;
class TplButton;

// What the callers hand to the goal help window: the item count of the activity page and its preselected
// item, or the example tab of the dish page.
extern Integer MokSubCount;
extern Integer MokSubIdx;

// A speed button of the wizard's windows, owned by Owner, on Parent at its place and size, with its caption.
TSpeedButton* NewSpeedButton(TComponent* Owner, TWinControl* Parent, const char* Name, const char* Caption,
                             Integer Left, Integer Top, Integer Width, Integer Height = 24);

// ---- The example dishes ----

constexpr Integer kDishExampleGroups = 5;  // 主食, 副菜, 主菜, 乳製品, 果物
constexpr Integer kDishExampleRows = 6;
constexpr Integer kDishExampleCols = 3;
constexpr Integer kDishExampleTabs = 7;    // "1600a" to "2800a"
using TDishExampleRow = std::array<AnsiString, kDishExampleCols>;
using TDishExamples = std::array<std::array<TDishExampleRow, kDishExampleRows>, kDishExampleGroups>;

// The cells of the five groups from the lines of "料理単位.txt": line 0 is a heading, then each group has six
// lines of three comma fields followed by one line that closes it. Lines or fields the text lacks stay empty.
TDishExamples DishExamplesOfLines(const TStrings& Lines);

// The example tab for a row of the target table: row r (1400 + 200 r kcal) opens the tab of the same energy,
// r - 1; 1400 and 3000 kcal, which have no tab of their own, open the nearest one.
Integer ExampleTabOfTargetRow(Integer Row);

// ---- The goal help window ----

class TRy_MokuhyouSubF : public TForm {
 public:
  explicit TRy_MokuhyouSubF(TComponent* AOwner);
  ~TRy_MokuhyouSubF() override;
  AnsiString ClassName() const override { return "TRy_MokuhyouSubF"; }

  TplButton* plButton1;
  TLabel* DpLaberu;
  TSpinEdit* SpinEdit1;
  TSpeedButton* SizEbleBtn;
  TSpeedButton* ScCopyBtn;
  TSpeedButton* FmCloseBtn;
  TSpeedButton* HelpBtn;
  TPageControl* SPgControl;
  std::array<TTabSheet*, 5> Pages{};
  // Page 0.
  TJvItemsPanel* KyoudoPL;
  std::array<TPanel*, 3> KyoudoTxt{};
  TplButton* plButton5;
  // Pages 1 and 2.
  TJvRichEdit* Red2;
  TJvRichEdit* Red3;
  TJvRichEdit* Red4;
  TJvRichEdit* Red5;
  // Page 3.
  TPanel* MokSetPnL;
  // Page 4, "料理例".
  TTabControl* TabControl1;
  TJvRichEdit* Red6;
  TPanel* RplPnL;
  std::array<TplButton*, kDishExampleGroups + 1> RplB{};   // 1-5
  std::array<TComboGrid*, kDishExampleGroups + 1> Cg{};    // 1-5
  TWinPlace* WinPlace1;

  // The page asked for (0-3, 6 the dish examples), the result (the activity picked, -1 none), the
  // definition file the pages read, and whether the window shows its sizeable border.
  Integer Page = 0;
  Integer Result = -1;
  AnsiString DfnFileName;
  bool BorderOn = false;

  void FormCreate(TObject* Sender);
  void FormDestroy(TObject* Sender);
  void FormActivate(TObject* Sender);
  void FormCanResize(TObject* Sender, Integer& NewWidth, Integer& NewHeight, bool& Resize);
  void RsanpleInit();
  void RplBtnResizie();
  void KyoudoPLItemClick(TObject* Sender, Integer ItemIndex);
  void FmCloseBtnClick(TObject* Sender);
  void ScCopyBtnClick(TObject* Sender);
  void TransPanel1DblClick(TObject* Sender);
  void plButton1MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, Integer X, Integer Y);
  void MSegLoadFromFile_SinTai();
  void MSegLoadFromFile_Metabo();
  void MSegLoadFromFile_Rrei();
  void TabControl1Change(TObject* Sender);
  void ZoomSet(Integer Value);
  void SpinEdit1Change(TObject* Sender);

 private:
  TJvRichEdit* NewRich(TWinControl* Parent, const char* Name, const char* Title);
  void LoadSection(TJvRichEdit* Edit);
};

// Shows the goal help window on Page (0 activity levels, 1 body measurement, 2 metabolic syndrome, 3 the
// target table, 6 the dish examples) and returns the activity picked on page 0, else -1. The pointer goes
// back where it was.
Integer MokuhyouSub_Call(Integer Page);
// The same with the activity page's item count and preselected item (or the dish page's tab) handed over
// in MokSubCount and MokSubIdx first, as the personal-data frame's reference buttons open it.
Integer MokuhyouSubPage_Call(Integer Page, Integer Count, Integer Index);

// ---- The greeting window ----

class TRy_KjinJpF : public TForm {
 public:
  explicit TRy_KjinJpF(TComponent* AOwner);
  ~TRy_KjinJpF() override;
  AnsiString ClassName() const override { return "TRy_KjinJpF"; }

  TJvGradient* JvGradient1;
  TplButton* plButton1;
  TSpeedButton* ScCopyBtn;
  TSpeedButton* FmCloseBtn;
  TJvRichEdit* Redit;
  TPanel* SUbBtn;
  TSpeedButton* NextBtn;
  TSpeedButton* AbortBtn;
  TWinPlace* WinPlace1;

  // 1 started, 3 not.
  Integer Result = 3;

  void FormCreate(TObject* Sender);
  void FormActivate(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void NextBtnClick(TObject* Sender);
  void FmCloseBtnClick(TObject* Sender);
  void ScCopyBtnClick(TObject* Sender);
};

// Shows Section of the definition file FileName (in the text folder) under Caption, on Colour, with the
// abort button when AbortFlag is set; true when "スタ－ト" was pressed. The note flag is kept for the
// callers and changes nothing.
bool KjinJp_Call(const AnsiString& FileName, const AnsiString& Section, const AnsiString& Caption, bool NoteFlag,
                 bool AbortFlag, TColor Colour);
