// TYesSelF, the choice menu: a small borderless window with round corners that offers a list of choices
// under a title and returns the index of the one chosen, and the routines that open it. Main thread only.
#pragma once

#include "controls/pl_button.h"
#include "platform/jvcl/items_panel.h"
#include "platform/vcl/buttons.h"
#include "platform/vcl/forms.h"

class TWinPlace;

class TYesSelF : public TForm {
 public:
  explicit TYesSelF(TComponent* AOwner);
  ~TYesSelF() override;
  AnsiString ClassName() const override { return "TYesSelF"; }

  TplButton* TaitolTx;
  TJvItemsPanel* SeLMenue;
  TSpeedButton* RetBtn;
  TSpeedButton* HelpBtn;
  TWinPlace* WinPlace1;

  // The chosen (or preselected) index, the help number, and whether the window shows a border.
  Integer SelIndex = 0;
  Integer HelpNo = 0;
  bool BorderOn = false;

  void FormCreate(TObject* Sender);
  void FormActivate(TObject* Sender);
  void FormResize(TObject* Sender);
  void SeLMenueItemClick(TObject* Sender, Integer ItemIndex);
  void RetBtnClick(TObject* Sender);
  void HelpBtnClick(TObject* Sender);
  void TaitolTxMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, Integer X, Integer Y);
  void TaitolTxDblClick(TObject* Sender);
};

// The menu with the title, the items of the comma list, their font size, the help number (the help button
// shows only above 0) and the preselected index: the 0-based index of the item clicked, -1 when the window
// was left otherwise. The pointer goes back where it was.
Integer YesSel_Call(const AnsiString& Title, const AnsiString& Items, Integer FontSize, Integer HelpNo,
                    Integer Preselected);
// The menu with ",継続,メニュ－へ戻る" added to the items when Continue is set, else ",メニュ－へ戻る", at
// font size 14 with the first item preselected.
Integer YesSelMenu_Call(const AnsiString& Title, const AnsiString& Items, bool Continue, Integer HelpNo);

// The client choice: the menu "利用者の選択" of a new or a registered client; a registered one is chosen in
// the client selection, its code stored in SelKnjCode. 1 new client, 2 a registered client chosen, 9
// "継続" (or no client chosen while Continue is offered), 4 back to the menu, 0 the menu closed. Every
// result but 9 clears NewMokuhyouFlg.
Integer SeleKokyakuChoice_Call(bool Continue);

// The code of the client chosen last by the client choice.
extern AnsiString SelKnjCode;
// Set while a new client's goals are being set up.
extern bool NewMokuhyouFlg;
