// TRy_SysMasF, the system settings: the guidance base text, the dish and client classification trees, the
// serving and code tables, the nutrient shown as the ninth target and the width photos are shrunk to. The
// form reads the text and the trees from the "btext" folder when it is made and writes them back when it is
// closed with "登録" or "戻る" ("閉じる" drops the changes; closed by its frame after a change to the text or
// a tree, it asks which); a tree whose file could not be read whole is never written over it, and a tree
// whose file was missing makes the file only once it was built in the tree editor. The grids edit their
// tables through the data module D_M1. Main thread only.
#pragma once

#include "app/settings/tree_file.h"
#include "platform/rtl/sys_types.h"
#include "platform/vcl/forms.h"

class TDBGrid;
class TDBNavigator;
class TLabel;
class TMemo;
class TPageControl;
class TRadioGroup;
class TSpeedButton;
class TStatusBar;
class TStrings;
class TTabSheet;
class TTrView;
class TplButton;

// The index of the width photos are shrunk to among 900, 700, 500, 400, 300 and 200 (3 = 400). The main menu
// reads it from and writes it to its settings ("JpgYokoSizIdx"); the settings form changes it at once when
// an item is chosen. The chosen nutrient is Sys_SelEiyou (app/meal_record_rows.h), kept the same way.
extern Integer JpgYokoSizIdx;

// The files the form edits, in the "btext" folder.
extern const char* const kGuidanceBaseFile;  // "栄養指導基本.txt"
extern const char* const kDishTreeFile;      // "料理分類.tvt"
extern const char* const kClientTreeFile;    // "利用者分類.tvt"

// The guidance base text's groups as LoadGroupedListFile reads them, reloaded whenever the settings form
// reads or writes the text.
TStrings* GuidanceBaseGroups();

class TRy_SysMasF : public TForm {
 public:
  // Builds the controls and runs FormCreate (CodeMemoLoad).
  explicit TRy_SysMasF(TComponent* AOwner);
  ~TRy_SysMasF() override;
  AnsiString ClassName() const override { return "TRy_SysMasF"; }

  TSpeedButton* OKBtn;
  TSpeedButton* NOBtn;
  TSpeedButton* AboutBtn;
  TSpeedButton* ScCopyBtn;
  TStatusBar* StatusBar1;
  TPageControl* PageControl1;
  TTabSheet* TabSheet1;
  TMemo* Memo1;
  TTabSheet* TabSheet2;
  TTrView* KonTv;
  TTrView* KanjBTv;
  TSpeedButton* KonEdTvBtn;
  TSpeedButton* KnjEdTvBtn;
  TTabSheet* TabSheet4;
  TDBNavigator* SavNavigator;
  TDBGrid* SavGrid;
  TTabSheet* TabSheet6;
  TRadioGroup* SelEiyou_RBtn;
  TTabSheet* TabSheet5;
  TDBNavigator* CoodNavigator;
  TDBGrid* CoodGrid;
  TTabSheet* TabSheet3;
  TRadioGroup* JpgYokoSzBox;
  TplButton* JpgYokoLbBtn;

  void FormCreate(TObject* Sender);
  void FormActivate(TObject* Sender);
  void CodeMemoLoad();
  void CodeMemoSave();
  void OKBtnClick(TObject* Sender);
  void AboutBtnClick(TObject* Sender);
  // Closed by the frame (not by one of the form's buttons) after the text or a tree was changed: asks
  // whether to store them, and stores them as "登録" does when told so.
  void FormCloseQuery(TObject* Sender, bool& CanClose);
  void ScCopyBtnClick(TObject* Sender);
  void KonEdTvBtnClick(TObject* Sender);
  void KnjEdTvBtnClick(TObject* Sender);
  void SelEiyou_RBtnClick(TObject* Sender);
  void JpgYokoSzBoxClick(TObject* Sender);

  // How each tree's file was read.
  const TTreeLoad& DishTreeLoad() const { return FDishLoad; }
  const TTreeLoad& ClientTreeLoad() const { return FClientLoad; }

 private:
  TTabSheet* NewPage(const char* Name, const char* Caption);
  TTrView* NewClassTree(const char* Name, Integer Left);
  void LoadTree(TTrView* Tree, const char* File, TTreeLoad& Load);
  void SaveTree(TTrView* Tree, const char* File, const TTreeLoad& Load);
  void EditTree(TTrView* Tree, const char* Caption, TTreeLoad& Load);

  TTreeLoad FDishLoad;
  TTreeLoad FClientLoad;
  // The guidance text as read; whether a tree came back changed from the tree editor; whether one of the
  // form's own buttons is closing it.
  AnsiString FLoadedText;
  bool FTreeEdited = false;
  bool FClosingByButton = false;
};

// Creates the settings form, shows it modally and releases it.
void SysMas_Call();
