// TPSeleKokyakuF, the window "検索・選択" where a registered client is found by reading and chosen: the names
// of the clients of the current code kind in a grid narrowed by the kana tabs and the kana sub-buttons, the
// client under the cursor in five read-only edits and on the list page of the clients that follow it, and
// the deletion of a client with all of that client's records. Main thread only.
#pragma once

#include <vector>

#include "controls/cute_splitter.h"
#include "controls/s_grid_ex.h"
#include "controls/shine_speed_button.h"
#include "controls/smart_grid.h"
#include "controls/tab_control_ex.h"
#include "platform/vcl/buttons.h"
#include "platform/vcl/db_ctrls.h"
#include "platform/vcl/db_grids.h"
#include "platform/vcl/ext_ctrls_misc.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/panel.h"
#include "platform/vcl/status_bar.h"
#include "platform/vcl/std_ctrls.h"

class TWinPlace;

// The code kind whose clients the window lists (0: all; else the number of a code's first two characters).
extern Integer KnjCodeKind;

class TPSeleKokyakuF : public TForm {
 public:
  explicit TPSeleKokyakuF(TComponent* AOwner);
  ~TPSeleKokyakuF() override;
  AnsiString ClassName() const override { return "TPSeleKokyakuF"; }

  TPanel* plButton1;
  TLabeledEdit* E_Name;
  TLabeledEdit* E_Yomi;
  TLabeledEdit* E_Sex;
  TLabeledEdit* E_Chiku;
  TLabeledEdit* E_Cood;
  TPanel* plButton2;
  TBitBtn* BtnIKanjya_New;
  TBitBtn* BtnIKanjya_Prn;
  TSpeedButton* ScCopyBtn;
  TSpeedButton* HelpBtn;
  TBitBtn* RetAboutBtn;
  TBitBtn* RetOkBtn;
  TBitBtn* BtnIKanjya_Del;
  TCheckBox* DBaseDpCkBox;
  TTabControlEx* TabC1;
  TSmartGrid* Sg2;
  TPanel* SwPnL;
  TShineSpeedButton* Sbtn[5];
  TCuteSplitter* CuteSplitter0;
  TPageControlEx* PageControl1;
  TTabSheet* TabSheet1;
  TSGridEx* Sg3;
  // The data pages: body records and weight diary, saved targets, day records and their dishes, medical
  // history, each grid with its navigator over the data module's detail sources.
  TTabSheet* TabSheet2;
  TTabSheet* TabSheet3;
  TTabSheet* TabSheet4;
  TTabSheet* TabSheet5;
  TDBGrid* DBGrid1;
  TDBGrid* DBGrid2;
  TDBGrid* DBGrid3;
  TDBGrid* DBGrid4;
  TDBGrid* DBGrid5;
  TDBGrid* DBGrid6;
  TDBNavigator* DBNavigator1;
  TDBNavigator* DBNavigator2;
  TDBNavigator* DBNavigator3;
  TDBNavigator* DBNavigator4;
  TDBNavigator* DBNavigator5;
  TDBNavigator* DBNavigator6;
  TStatusBar* StatusBar1;
  TWinPlace* WinPlace1;

  // The chosen code: empty at the start and after "中止".
  AnsiString Result;
  // The number of clients at the last rebuild.
  Integer KnjCount = 0;

  void FormCreate(TObject* Sender);
  void FormActivate(TObject* Sender);
  void FormDestroy(TObject* Sender);
  void FormCanResize(TObject* Sender, Integer& NewWidth, Integer& NewHeight, bool& Resize);
  void DBaseDpCkBoxClick(TObject* Sender);
  void DBaseDispOnOff();
  void KnjTbl_DispStart();
  void BunruiTvSelect();
  void TabC1Change(TObject* Sender);
  void SbtnClick(TObject* Sender);
  void MListSelectGet(const AnsiString& Filter);
  Integer Sg2iDXGet(Integer ACol, Integer ARow) const;
  void Sg2Click(TObject* Sender);
  void Sg2SelectCell(TObject* Sender, Integer ACol, Integer ARow, bool& CanSelect);
  void Sg2DblClick(TObject* Sender);
  void Sg3DblClick(TObject* Sender);
  void Sg2KnjCodeDisp();
  void Sg2KnjDataDisp(Integer ACol, Integer ARow);
  void SgDataSet(Integer Index);
  void kokyakuEd_Call_Call(Integer Kind);
  void RetOkBtnClick(TObject* Sender);
  void RetAboutBtnClick(TObject* Sender);
  void RetOkBtnMouseEnter(TObject* Sender);
  void RetOkBtnMouseLeave(TObject* Sender);
  void HelpBtnClick(TObject* Sender);
  void ScCopyBtnClick(TObject* Sender);
  void BtnIKanjya_DelClick(TObject* Sender);

  // The display list: "reading,name,position" of each client that passes the filter, sorted.
  const TStringList& DisplayList() const;

 private:
  // The KnjList line of display line Index; "" outside the list.
  AnsiString KnjLineOfDisplay(Integer Index) const;
  void SizeNameCells();

  // The height of the tab area kept in the settings.
  Integer FTabC1Height = 10;
  std::vector<TDBGrid*> DataGrids() const;
};

// Opens the window modally on the clients of KnjCodeKind and returns the chosen code in Code (empty when the
// selection was cancelled), with the OK sound after OK and the other sound otherwise.
void SeleKokyaku_Call(AnsiString& Code);
