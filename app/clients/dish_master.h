// The dish master window "料理マスタ－" TRy_RMasF: a grid of the dish table Rdata under a class filter, a
// record pane that edits the current dish field by field, the dish's picture in a zoom frame, copies of a
// dish under new codes, the search through the dish selection and the two dish collections. The window
// works on the data module D_M1 and its dish array CookFields; the main menu creates it, shows it modally
// and frees it. Main thread only.
#pragma once

#include "platform/data/dataset.h"
#include "platform/rtl/sys_types.h"
#include "platform/vcl/db_ctrls.h"
#include "platform/vcl/forms.h"

class TCheckBox;
class TCompoString;
class TDBEdit;
class TDBGrid;
class TEdit;
class TLabel;
class TMenuItem;
class TPanel;
class TPopupMenu;
class TShineSpeedButton;
class TSpeedButton;
class TSpinEdit;
class TWinPlace;
class TZmImageFm;

// The picture path the zoom frame's commands act on: the full path of the dish picture shown, or the path
// prepared for a new picture. It is the frame's own current path.
extern AnsiString& ZmPicturePath;

// The filter count label's text before the first count.
inline constexpr const char* kDishCountNone = " 0000/0000";

// The class box text as the class filter applies it: every dish whose Bunrui contains it; "" removes the
// filter. Returns the label text " filtered/all".
AnsiString DishClassFilter(const AnsiString& ClassText);

// The path a new picture of a dish is stored at: the reading (else the name) with ".jpg" in the picture
// folder; "" when that is no bare file name or both are empty.
AnsiString NewDishPicturePath(const AnsiString& Reading, const AnsiString& Name);

class TRy_RMasF : public TForm {
 public:
  explicit TRy_RMasF(TComponent* AOwner);
  ~TRy_RMasF() override;
  AnsiString ClassName() const override { return "TRy_RMasF"; }

  // The tool row over the grid.
  TPanel* ToolPanel;
  TSpeedButton* SearchBtn;
  TSpeedButton* BunruiBoxSetBtn;
  TSpeedButton* BunruiBoxClearBtn;
  TEdit* BunruiBox;
  TLabel* MaxLb;
  TSpeedButton* PrintBtn1;
  TSpeedButton* PrintBtn2;
  TSpinEdit* SpTblStart;
  TSpinEdit* SpTblEnd;
  TDBGrid* DBGrid1;
  TPopupMenu* PopupMenu1;
  TMenuItem* SN_0;
  TMenuItem* SN_1;
  TMenuItem* SN_2;
  TDBNavigator* DBNavigator1;
  TCheckBox* CopyCheckBox;
  // The record pane.
  TPanel* RecordPanel;
  TSpeedButton* SaveBtn;
  TDBEdit* DBE_Id;
  // Edits[n] is EditN, field position n of Rdata (1 to 22); Edits[0] is unused.
  TEdit* Edits[23] = {};
  TShineSpeedButton* ShineSpeedButton1;
  TDBNavigator* DBNavigator3;
  TZmImageFm* ZmImgFm;
  TWinPlace* WinPlace1;
  TCompoString* CompoString1;

  void FormCreate(TObject* Sender);
  void FormActivate(TObject* Sender);
  void FormDestroy(TObject* Sender);
  void FormCloseQuery(TObject* Sender, bool& CanClose);
  void FormKeyDown(TObject* Sender, Word& Key, TShiftState Shift);
  void FormKeyPress(TObject* Sender, char& Key);
  // The class box's text as the dish table's filter, counted into MaxLb.
  void Ryou_BunruiDpCall();
  // The dish table's filtered and whole counts into MaxLb; the current dish stays current.
  void ShowDishCount();
  void BunruiBoxSetBtnClick(TObject* Sender);
  void BunruiBoxClearBtnClick(TObject* Sender);
  void BunruiBoxChange(TObject* Sender);
  void SearchBtnClick(TObject* Sender);
  void PrintBtn1Click(TObject* Sender);
  void PrintBtn2Click(TObject* Sender);
  void SN_Click(TObject* Sender);
  void ShineSpeedButton1Click(TObject* Sender);
  void CopyCheckBoxClick(TObject* Sender);
  void DBE_IdChange(TObject* Sender);
  void EditChange(TObject* Sender);
  void EditEnter(TObject* Sender);
  void EditExit(TObject* Sender);
  void Edit21Change(TObject* Sender);
  void Edit22Click(TObject* Sender);
  void CompoString1CompositionStr(TObject* Sender, const AnsiString& Value);
  void SaveBtnClick(TObject* Sender);
  void ZmChangeBtnClick(TObject* Sender);
  void ZmFgEdChange(TObject* Sender);

  // The current dish into CookFields and the pane.
  void Cook2Edit();
  // The pane into CookFields and the dish it was read from, posted; false, with a message and nothing
  // written, when that dish is no longer in the table.
  bool Edit2Cook();
  // "display done": the pane shows the current dish and edits of it count.
  bool DisplayDone() const { return FDisplayDone; }

 private:
  void ShowPicture(const AnsiString& Name);
  // Gazou of the current dish set to Name and posted, and Edit21 showing it.
  void StorePictureName(const AnsiString& Name);
  void CopyDish(Integer Kind);
  void PrintDishes(bool Detail);

  // The dish table's own handlers, which the window's count follows while it is open.
  TDataSetNotifyEvent FTableAfterPost;
  TDataSetNotifyEvent FTableAfterDelete;
  bool FDisplayDone = false;
  bool FSettingClass = false;
  TShiftState FLastShift = 0;
};

// Creates the window, shows it modally and frees it.
void RMas_Call();
