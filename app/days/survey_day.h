// TRy_DaySelF, the survey-day calendar: a month calendar of one client in which each day with a saved
// record shows that day's evaluation; the user picks the survey day. Main thread only.
#pragma once

#include "platform/vcl/buttons.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/std_edit.h"

class TCalList3Fm;
class TLabel;
class TPanel;
class TSplitter;
class TStatusBar;
class TWinPlace;
class TplButton;

class TRy_DaySelF : public TForm {
 public:
  explicit TRy_DaySelF(TComponent* AOwner);
  ~TRy_DaySelF() override;
  AnsiString ClassName() const override { return "TRy_DaySelF"; }

  TPanel* plButton2;
  TEdit* E_NAme;
  TLabel* Label1;
  TEdit* E_Code;
  TSpeedButton* HelpBtn;
  TSpeedButton* ScCopyBtn;
  TSpeedButton* RetAboutBtn;
  TSpeedButton* RetOkBtn;
  TCalList3Fm* CalFm;
  TSplitter* Splitter1;
  TplButton* MesBtn;
  TStatusBar* StatusBar1;
  TWinPlace* WinPlace1;

  // In: the caller's date; out: the date chosen.
  TDateTime SelDate = 0;

  void FormCreate(TObject* Sender);
  void FormActivate(TObject* Sender);
  void FormDestroy(TObject* Sender);
  void RetOkBtnClick(TObject* Sender);
  void RetAboutBtnClick(TObject* Sender);
  void RetOkBtnMouseEnter(TObject* Sender);
  void RetOkBtnMouseLeave(TObject* Sender);
  void SG1DblClick(TObject* Sender);
  void ScCopyBtnClick(TObject* Sender);
  void HelpBtnClick(TObject* Sender);
  void CalList3Change(TObject* Sender);
  void ChangCallendar_Call();
  void Grid_DataSet(Integer CellNo);

 private:
  bool FDestroyed = false;
};

// The calendar for the client (name and code) with the message on its bottom bar, opened on Date: the date
// chosen with OK; Date itself when the bottom bar closed it; 0 when it ended another way.
TDateTime DaySel_Call(const AnsiString& Name, const AnsiString& Code, const AnsiString& Message, TDateTime Date);
