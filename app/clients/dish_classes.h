// The class words of a dish: the class chooser TLBunrui4F, which offers the word groups of "献立分類.txt"
// as check lists (one TPckListBoxFm each) and hands back the checked words as a comma list, with its
// reference list "分類参照.txt" of ready-made class texts, edited in the text editor. The rules the chooser
// applies are plain routines below the forms. Main thread only.
#pragma once

#include <functional>
#include <vector>

#include "platform/rtl/sys_types.h"
#include "platform/vcl/buttons.h"
#include "platform/vcl/check_lst.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/label.h"
#include "platform/vcl/panel.h"
#include "platform/vcl/std_edit.h"
#include "platform/vcl/std_lists.h"

class TStrings;
class TWinPlace;

// ---- Rules -----------------------------------------------------------------------------------------------
// At most this many lines of the word-group file become groups.
inline constexpr Integer kMaxWordGroups = 16;

struct TWordGroup {
  AnsiString Name;
  std::vector<AnsiString> Words;
};

// A line of the word-group file: the trimmed text before the first "=" names the group, the text after it,
// every "%" removed, holds the words at "," (blanks around them dropped, empty ones skipped). A line
// without "=" is both name and word list.
TWordGroup ParseWordGroupLine(const AnsiString& Line);
// The file's first kMaxWordGroups lines, those that make groups; none for a missing file.
std::vector<AnsiString> LoadWordGroupLines(const AnsiString& FileName);
// The group name right-aligned in 8 characters (a longer one as it is).
AnsiString GroupButtonCaption(const AnsiString& Name);
// The check list's columns for a group of WordCount words: 5 up to 5 words, 10 for 6 to 9, else one a word.
Integer GroupColumns(Integer WordCount);
// "," + word for each checked word, in list order.
AnsiString GroupSelectionText(const TStrings* Words, const std::function<bool(Integer)>& Checked);
// The selection texts joined in group order, the first character dropped: a comma list.
AnsiString JoinGroupSelections(const std::vector<AnsiString>& Selections);
// The words of a class text, at ",".
std::vector<AnsiString> ClassTextWords(const AnsiString& ClassText);

// ---- The word-group frame ----------------------------------------------------------------------------------
class TPckListBoxFm : public TFrame {
 public:
  explicit TPckListBoxFm(TComponent* AOwner);
  AnsiString ClassName() const override { return "TPckListBoxFm"; }

  TSpeedButton* SpBtn1;
  TCheckListBox* CkLBox;

  // For each checked word, in list order, "," + the word.
  AnsiString SelText;

  // The name of the group line on the clear button, its words in the check list.
  void FmInit(const AnsiString& GroupLine);
  // Empties the selection and unchecks every word.
  void SpBtn1Click(TObject* Sender);
  // The selection rebuilt from the check marks.
  void CkLBox_ClickCheck(TObject* Sender);
  void CkLBox_Change(TObject* Sender);
  // Checks the words found among Words (the others unchecked) and rebuilds the selection.
  void CheckWords(const std::vector<AnsiString>& Words);
};

// ---- The class chooser -------------------------------------------------------------------------------------
class TLBunrui4F : public TForm {
 public:
  explicit TLBunrui4F(TComponent* AOwner);
  ~TLBunrui4F() override;
  AnsiString ClassName() const override { return "TLBunrui4F"; }

  TPanel* plButton1;
  TSpeedButton* ClearBtn;
  TSpeedButton* TextClearBtn;
  TSpeedButton* RetOkBtn;
  TSpeedButton* RetAboutBtn;
  TSpeedButton* HelpBtn;
  TSpeedButton* ScCopyBtn;
  TSpeedButton* SpeedButton1;
  TEdit* Edit1;
  TPanel* plButton2;
  TLabel* Label1;
  TComboBox* KonCmpbox;
  TSpeedButton* KonCmpboxPlsBtn;
  TSpeedButton* KonCmpboxEdBtn;
  TSpeedButton* IndexEdBtn;
  TPckListBoxFm* TPckListBoxFm1;
  TPanel* MPanel;
  TWinPlace* WinPlace1;

  // The group frames in group order.
  const std::vector<TPckListBoxFm*>& Groups() const { return FGroups; }
  // The reference file, known from the first activation on.
  const AnsiString& RefFileName() const { return FRefFileName; }

  void FormActivate(TObject* Sender);
  void FormDestroy(TObject* Sender);
  // The groups of the word-group file in Folder.
  void PCkGpAllSet(const AnsiString& Folder);
  void HeightSet();
  // As wide as the widest group needs for each of its words to show whole (never narrower than now).
  void WidthSet();
  // Clears every group, then checks the words of the class text wherever they stand.
  void Str2Checkd(const AnsiString& ClassText);
  void CheckAllClear();
  void CB_Check(TObject* Sender);
  void CB_Clear(TObject* Sender);
  // Edit1 from the groups' selections.
  void CB_TextSet();
  void ClearBtnClick(TObject* Sender);
  void TextClearBtnClick(TObject* Sender);
  void KonCmpboxSelect(TObject* Sender);
  void KonCmpboxPlsBtnClick(TObject* Sender);
  void KonCmpboxEdBtnClick(TObject* Sender);

 private:
  TPckListBoxFm* GroupOf(TObject* Sender) const;

  std::vector<TPckListBoxFm*> FGroups;
  AnsiString FRefFileName;
  bool FActivated = false;
};

// The chooser for the dish's class text, its caption " 料理名= " + the dish name: the checked words joined
// by "," when closed with OK, else ClassText unchanged.
AnsiString LBunrui4_Call(const AnsiString& DishName, const AnsiString& ClassText);
// The text editor over the lines: true, with the edited lines copied back, when closed with OK.
bool PFEdit_Call(TStrings* Lines);
