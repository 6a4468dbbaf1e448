// TYesInpF, the input dialog: a borderless question box with round corners, a message, a combo box whose
// drop-down list is a history kept by the caller, and OK / NO buttons; and the routines that open it. The
// history editing it shares with the saved-records list. Main thread only.
#pragma once

#include "platform/vcl/buttons.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/std_lists.h"

class TplButton;
class TJvPanel;
class TJvGradient;
class TPanel;
class TWinPlace;

class TYesInpF : public TForm {
 public:
  explicit TYesInpF(TComponent* AOwner);
  ~TYesInpF() override;
  AnsiString ClassName() const override { return "TYesInpF"; }

  TJvGradient* JvGradient1;
  TplButton* TaitolTx;
  TSpeedButton* SizEbleBtn;
  TJvPanel* JvPanel1;
  TPanel* InpPnL;
  TComboBox* InpCbx;
  TSpeedButton* ClearBtn;
  TPanel* BtnPnL;
  TButton* NOBtn;
  TButton* OkBtn;
  TWinPlace* WinPlace1;

  // Set while the buttons are to be centred on each resize.
  bool ResizeFlg = false;
  // 1 puts the pointer on OK at activation, 0 on NO.
  Integer FocusFlg = 1;
  // Opens the combo box's list at activation.
  bool OpenList = false;
  // The number of buttons the centring counts.
  Integer BtnCount = 2;

  void FormCreate(TObject* Sender);
  void FormActivate(TObject* Sender);
  void FormCanResize(TObject* Sender, Integer& NewWidth, Integer& NewHeight, bool& Resize);
  void TaitolTxDblClick(TObject* Sender);
  void TaitolTxMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, Integer X, Integer Y);
  void InpCbxSelect(TObject* Sender);
  void OkBtnClick(TObject* Sender);
  void ClearBtnClick(TObject* Sender);
  void InpCbxKeyDown(TObject* Sender, Word& Key, TShiftState Shift);
  // The centring FormCanResize applies, for a form of the given width.
  void CentreButtons(Integer FormWidth);
};

// The title and the comma-text message of the next YesInp_Call; an empty title hides the title bar.
extern AnsiString YesInpTitle;
extern AnsiString YesInpMessage;

// The comma list of the labels offered for labelled saves of a day; the main menu reads and writes it as
// its setting "SaveTaitStr".
extern AnsiString SaveTaitStr;

// The dialog over History (comma text) and Text. True when OK was chosen and the text is not empty; then
// History holds the combo box's items as comma text and Text its text. Otherwise both stay as they were.
// TwoButtons shows NO; FocusOk 1 puts the pointer on OK, 0 on NO (one button always takes OK).
bool YesInp_Call(AnsiString& History, AnsiString& Text, Integer FontSize, bool OpenList, bool TwoButtons,
                 Integer FocusOk, const AnsiString& NoCaption, const AnsiString& OkCaption);
// "登録チェック": is the day to be saved under the label?
bool YesInpSaveLabel_Call(AnsiString& History, AnsiString& Text, Integer FontSize);
// A new name under the given title.
bool YesInpNewName_Call(AnsiString& History, AnsiString& Text, const AnsiString& Title);

// History editing of a combo box: Enter puts the trimmed text (when not empty) first among the items, once;
// Shift+Delete with the list dropped down removes the highlighted item. True when the key was used.
bool HistoryKeyDown(TCustomComboBox* Combo, Word Key, TShiftState Shift);
// The trimmed text first among the items, an equal item removed; nothing for an empty text.
void HistoryAdd(TStrings* Items, const AnsiString& Text);
