// TLSelKonF, the dish selection: one dish of the dish master chosen through the class tree, the letter tabs
// and a part of the name, from a table, a name list or a picture grid, and handed back in ChosenRyouri.
// Created once and kept until the program ends. Main thread only.
#pragma once

#include "app/clients/dish_select_rules.h"
#include "platform/rtl/sys_types.h"
#include "platform/vcl/forms.h"

class TComboBox;
class TImage;
class TImageList;
class TLabel;
class TListView;
class TPageControlEx;
class TPanel;
class TRadioGroup;
class TShineSpeedButton;
class TSmartGrid;
class TSpeedButton;
class TStatusBar;
class TTabControlEx;
class TTabSheet;
class TTrView;
class TWinPlace;
class TplButton;
class TDrawOptions;

// Whether the class tree has been read in this run; the system settings clear it after they save the tree
// files, so the next showing reads them again.
extern bool LSelKonTreeLoaded;

class TLSelKonF : public TForm {
 public:
  explicit TLSelKonF(TComponent* AOwner);
  ~TLSelKonF() override;
  AnsiString ClassName() const override { return "TLSelKonF"; }

  // The title row.
  TPanel* TopPn;
  TplButton* SeTaitPB;
  TLabel* MaxLb;
  TSpeedButton* BtnScCopy;
  TSpeedButton* HelpBtn;
  TShineSpeedButton* BtnOK;
  TShineSpeedButton* BtnNO;
  TShineSpeedButton* BtnRetry;
  TRadioGroup* LselKonSW_Btn;
  // The class pane.
  TPanel* LeftPn;
  TSpeedButton* TreeOpenBtn;
  TSpeedButton* TreeCloseBtn;
  TSpeedButton* TreeClearBtn;
  TComboBox* CBoxBunrui;
  TTrView* KonTv;
  TImageList* ImageList11;
  // The dishes.
  TTabControlEx* TabControlEx1;
  TPageControlEx* PageEx;
  TTabSheet* PageTable;
  TTabSheet* PageNames;
  TTabSheet* PagePictures;
  TListView* Lv2;
  TListView* Lv3;
  TImageList* ImgKonMoj;
  TSmartGrid* SG1;
  TPanel* BottomPn;
  TComboBox* RNameCBox;
  TSpeedButton* ClearMojNameBtn;
  TPanel* RgOverPn;
  TComboBox* RgOverCbox;
  TStatusBar* StatusBar1;
  TWinPlace* WinPlace1;

  // Presets the class box and the dish code to preselect, searches, and refills the group sets from the
  // tree's marks.
  void KonShuBetuSearchSet(const AnsiString& ClassText, const AnsiString& Code);
  // Sets the title shown at the next activation.
  void SetTitleText(const AnsiString& Text) { FTitleText = Text; }
  // The search over the selected tab, the name box, the class box and the preset code; nothing happens when
  // none of them nor the page changed since the last one.
  void KMojSearch();
  // Forgets the last search, so that the next one runs (the dish cache was read again).
  void ForgetLastSearch() { FLastKey = "123"; FLastPage = -1; }
  // Chooses the row of the shown hits (a negative row clears the choice).
  void SelectView(Integer Row);

  // What the window shows and holds.
  Integer SelectMode() const;
  Integer RememberedRow() const { return FRememberedRow; }
  Integer ChosenCacheIndex() const { return FChosenIndex; }
  const TDishGroupSets& GroupSets() const { return FGroupSets; }
  // The number of searches that filled the views.
  Integer FillCount() const { return FFillCount; }

  void FormActivate(TObject* Sender);
  void FormDestroy(TObject* Sender);
  void KboxChange();
  void KonTvClick(TObject* Sender);
  void KonTvDblClick(TObject* Sender);
  void KonTvSE1();
  void KonTvMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, Integer X, Integer Y);
  void MojIndxClear(Integer Kind);
  void CBoxBunruiSelect(TObject* Sender);
  void RgOverCboxSelect(TObject* Sender);
  void ListMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, Integer X, Integer Y);
  void ListClick(TObject* Sender);
  void ListDblClick(TObject* Sender);
  void SG1Click(TObject* Sender);
  void SG1DblClick(TObject* Sender);
  void SG1DrawDefCell(TObject* Sender, Integer Col, Integer Row, const TRect& Rect, unsigned State,
                      bool& DefaultDraw);
  void PageExChanging(TObject* Sender, bool& AllowChange);
  void PageExChange(TObject* Sender);
  // The chosen dish taken (modal result 1); with none chosen the window stays open and says so.
  void BtnOKClick(TObject* Sender);
  void BtnOKMouseEnter(TObject* Sender);
  void FormCanResize(TObject* Sender, Integer& NewWidth, Integer& NewHeight, bool& Resize);

 private:
  void EnsureTree();
  void MDispInit();
  void RgOverPanel_DispSet();
  void KMojSearch0(Integer From, Integer To);
  void SelMark(Integer Row);
  void MaxLbDisp();
  void TViewSelectToTvck20();
  AnsiString TabText() const;

  AnsiString FPresetCode;
  AnsiString FTitleText;
  AnsiString FLastKey = "123";
  Integer FLastPage = -1;
  Integer FRememberedRow = -1;
  Integer FShownFrom = 0;
  Integer FChosenIndex = -1;
  Integer FFillCount = 0;
  bool FPressHit = false;
  bool FActivated = false;
  TDishGroupSets FGroupSets;
  TImage* FCellPicture;
};

// The one dish selection of the program (created by LSelKon_Call when the program has not created it).
extern TLSelKonF* LSelKonF;

// Opens the dish selection on a class text ("-" for an empty class; an empty text keeps the class, the preset
// code and the search of the last opening), a dish code to preselect and the hint flag (a hint in the status
// bar to choose a similar dish). The modal result: 1 "OK" (the dish is in ChosenRyouri), 3 "NO", 4 "Clear",
// 2 when the window was closed otherwise.
Integer LSelKon_Call(const AnsiString& ClassText, const AnsiString& Code, bool Hint);
