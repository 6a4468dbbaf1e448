// The client master window "利用者マスタ－": edits the client table Kdata record by record (name, reading,
// sex or life stage, birthday and age, registration date, contact and address texts, and the four history
// texts chosen from check lists), with a navigator that appends, posts, cancels and deletes clients, and
// grids of the client's saved targets, body records and weight diary that follow the current client. A
// body section and a memo are shown for notes but never stored. The window works on the data module D_M1
// and its client array KnjFields. Main thread only.
#pragma once

#include "platform/rtl/sys_types.h"
#include "platform/vcl/db_ctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/std_lists.h"

class TCheckListBox;
class TCompoString;
class TWinPlace;
class TComboBox;
class TDBEdit;
class TDBGrid;
class TEdit;
class TLabel;
class TMemo;
class TPageControl;
class TPanel;
class TSpeedButton;
class TplDateEdit;

// The sex list of the window: an empty item, then the sex or life stages 0-5 as the Sex field holds them.
// Item i is stage i - 1; no stage (or one out of range) is item 0.
Integer SexStateOfListIndex(Integer Index);
Integer SexListIndexOfState(Integer State);

class TRy_MasKnjF : public TForm {
 public:
  explicit TRy_MasKnjF(TComponent* AOwner);
  ~TRy_MasKnjF() override;
  AnsiString ClassName() const override { return "TRy_MasKnjF"; }

  TPanel* TopPanel;
  TDBEdit* DBE_Id;
  TDBEdit* DBE_Kcode;
  TDBNavigator* DBNavigator3;
  TSpeedButton* SaveBtn;
  TPanel* LeftPanel;
  TSpeedButton* BunruiBoxSetBtn;
  TLabel* MaxLb;
  TSpeedButton* SearchBtn;
  TSpeedButton* PrintBtn;
  TSpeedButton* ScCopyBtn;
  TDBGrid* DBGrid1;
  TDBNavigator* DBNavigator1;
  // The client's saved targets, body records and weight diary, each with its navigator.
  TDBGrid* DBGrid2;
  TDBGrid* DBGrid3;
  TDBGrid* DBGrid4;
  TDBNavigator* DBNavigator2;
  TDBNavigator* DBNavigator4;
  TDBNavigator* DBNavigator5;
  TWinPlace* WinPlace1;
  TCompoString* CompoString1;

  TEdit* E_Name;
  TEdit* E_Yomi;
  TComboBox* E_Sex;
  TplDateEdit* E_Seinen;
  TEdit* E_Tosi;
  TplDateEdit* E_Tday;
  TEdit* E_Tel1;
  TEdit* E_Tel2;
  TEdit* E_Fax;
  TEdit* E_Madd;
  TEdit* E_Yubin;
  TComboBox* E_Chikucood;
  TEdit* E_Jyusho1;
  TEdit* E_Jyusho2;
  TEdit* E_Br[4];
  TPageControl* PageControl1;
  TCheckListBox* BRCkGp[4];
  TSpeedButton* CkGpClr[4];
  TMemo* E_Mem0;
  // The body section: shown for notes, neither loaded from nor stored into the table.
  TComboBox* E_Kyoud;
  TEdit* E_Sinchou;
  TEdit* E_Taijyu;
  TEdit* E_Fukui;
  TEdit* E_BMI;
  TEdit* E_MTaijyu;

  void FormCreate(TObject* Sender);
  void FormActivate(TObject* Sender);
  void FormDestroy(TObject* Sender);
  void FormKeyPress(TObject* Sender, char& Key);
  void FormKeyDown(TObject* Sender, Word& Key, TShiftState Shift);
  void SearchBtnClick(TObject* Sender);
  void ScCopyBtnClick(TObject* Sender);
  void CompoString1CompositionStr(TObject* Sender, const AnsiString& Value);
  void E_Enter(TObject* Sender);
  void E_Exit(TObject* Sender);
  void E_Change(TObject* Sender);
  void DBE_IdChange(TObject* Sender);
  void DBNavigatorBeforeAction(TObject* Sender, TNavigateBtn Button);
  // A record being edited or added keeps the window open while it could not be stored.
  void FormCloseQuery(TObject* Sender, bool& CanClose);
  void DBNavigator1Click(TObject* Sender, TNavigateBtn Button);
  void BunruiBoxSetBtnClick(TObject* Sender);
  void CkGpClrClick(TObject* Sender);
  void BRCkGp_ClickCheck(TObject* Sender);

  // Shows the client table's current record when it has an Id, without putting the table into edit.
  void Knj_DspChange();
  // The current record into KnjFields and the edits.
  void KnjTbl2Inp();
  // The edits into KnjFields and the current record, posted; the dates are stored as dates.
  void Inp2KnjTbl();
  // The age text from the birthday.
  void BdaySet();
  // The client table into edit while edit tracking is on and it is not editing or inserting already.
  void KnjEditModON();
  // Whether the edits cannot be stored: an empty name, or a birthday that is no date. The refusal has been
  // shown and its input has the focus.
  bool KnjInpRefused();

 private:
  TEdit* NewEdit(TWinControl* Parent, const char* Name, Integer Left, Integer Top, Integer Width);
  template <size_t N>
  TComboBox* NewList(TWinControl* Parent, const char* Name, Integer Left, Integer Top, Integer Width,
                     TComboBoxStyle Style, const char* const (&Items)[N]);
  void BRCkGpChange(Integer Index);
  void FocusName();

  bool FTracking = false;
  bool FPlaced = false;
  TShiftState FLastShift = 0;
};

// Creates the window, shows it modally and releases it.
void MasKnj_Call();
