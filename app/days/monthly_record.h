// TRy_CkMonthF, the monthly record "食事・体重の記録表": one client's month as a calendar with each recorded
// day's evaluation, a page with the chosen day's dishes and the meal scores of three weeks, a page with the
// body weights of three weeks and the week grid in which they are entered, and "送信", which hands one week to
// the mail program as a request for guidance. The rules it applies are in monthly_record_model.h. Made for each
// opening by CkMonth_Call and released afterwards. Main thread only.
#pragma once

#include <array>

#include "app/days/monthly_record_model.h"
#include "app/meal_record_rows.h"
#include "platform/rtl/sys_types.h"
#include "platform/vcl/forms.h"

class TApplicationEvents;
class TAreaSeries;
class TBarSeries;
class TCalList3Fm;
class TChart;
class TEdit;
class TGzDispFm;
class TImage;
class TJvRollOut;
class TLineSeries;
class TMemo;
class TPageControl;
class TPanel;
class TPointSeries;
class TSGridEx;
class TSpeedButton;
class TStatusBar;
class TTabControl;
class TTabSheet;
class TWinPlace;
class TZmImageFm;

class TRy_CkMonthF : public TForm {
 public:
  explicit TRy_CkMonthF(TComponent* AOwner);
  ~TRy_CkMonthF() override;
  AnsiString ClassName() const override { return "TRy_CkMonthF"; }

  // The header.
  TPanel* plButton2;
  TEdit* E_Id;
  TEdit* E_Code;
  TEdit* E_Tday;
  TEdit* s_Sday;
  TEdit* E_Name;
  TEdit* E_Tosi;
  TEdit* EtSex;
  TSpeedButton* BtnSearch;
  TSpeedButton* SidouIraiBtn;
  TSpeedButton* ScCopyBtn;
  TSpeedButton* HelpBtn;
  TSpeedButton* FmCloseBtn;
  TStatusBar* MainSBar;

  // The calendar.
  TPanel* KirokuPaL;
  TCalList3Fm* CalFm;
  TPanel* ComentPnL;

  // The pages.
  TPageControl* KirokuPageCon;
  TTabSheet* TabSheet1;  // "食事調査"
  TTabSheet* TabSheet2;  // "体重記録"
  TPanel* Gp_MainPL;
  std::array<TGzDispFm*, 4> GzDispFm{};
  TSpeedButton* GpBtn0;
  TSGridEx* SGrid1;
  TChart* Chart2;
  TPointSeries* PointSeries1;
  TJvRollOut* JvRollOut1;
  TSpeedButton* BnsHpBtn;
  TChart* Chart3;
  TAreaSeries* AreaSeries1;
  TLineSeries* LineSeries1;
  TChart* Chart1;
  TAreaSeries* Series7;
  TAreaSeries* Series6;
  TPointSeries* Series1;
  TBarSeries* Series2;
  TPointSeries* Series3;
  TPointSeries* Series4;
  TTabControl* SgwTb;
  TSGridEx* Sg_Wait;
  TJvRollOut* TaijyuInpPnL;
  TPanel* TjInpPnL;
  TSpeedButton* SaveOK_Btn;
  TSpeedButton* SaveCancel_Btn;
  TMemo* Memo1;
  TZmImageFm* ZmImgFm;
  TApplicationEvents* ApplicationEvents1;
  TWinPlace* WinPlace1;

  // ---- State ----
  AnsiString Kcode;
  Integer Mode = 0;
  bool Active = true;
  // The days the screen shows: the previous and the shown month's grids.
  TMonthWindow Window;
  // The day shown on the dish page (rows 1-20, totals in row 21) and its meal photos.
  TShokujiRows Rows;
  std::array<AnsiString, 4> Photos;

  // ---- Handlers ----
  void FormCreate(TObject* Sender);
  void FormActivate(TObject* Sender);
  void FormDestroy(TObject* Sender);
  void FormCanResize(TObject* Sender, Integer& NewWidth, Integer& NewHeight, bool& Resize);
  void ApplicationEvents1Idle(TObject* Sender, bool& Done);
  void CalFmSg1Click(TObject* Sender);
  void CalFmSg1DblClick(TObject* Sender);
  void CalFmSg1MouseEnter(TObject* Sender);
  void CalFmSg1MouseLeave(TObject* Sender);
  void CalFmWeekPaLItemClick(TObject* Sender, Integer ItemIndex);
  void CalFmDateEdChange(TObject* Sender);
  void CalList3Change(TObject* Sender);
  void KirokuPageConChange(TObject* Sender);
  void SgwTbChange(TObject* Sender);
  void SgwTbExit(TObject* Sender);
  void Sg_WaitEnter(TObject* Sender);
  void Sg_WaitExit(TObject* Sender);
  void SaveOK_BtnClick(TObject* Sender);
  void SaveOK_BtnMouseEnter(TObject* Sender);
  void SaveCancel_BtnClick(TObject* Sender);
  void SaveCancel_BtnMouseEnter(TObject* Sender);
  void SaveCancel_BtnMouseLeave(TObject* Sender);
  void BtnSearchClick(TObject* Sender);
  void SidouIraiBtnClick(TObject* Sender);
  void ScCopyBtnClick(TObject* Sender);
  void HelpBtnClick(TObject* Sender);
  void FmCloseBtnClick(TObject* Sender);
  void BnsHpBtnClick(TObject* Sender);
  void GzDispSBtnClick(TObject* Sender);
  void ZmImgFmZm_CloseBtnClick(TObject* Sender);
  void Chart1AfterDraw(TObject* Sender);
  void Chart2AfterDraw(TObject* Sender);

  // ---- Steps ----
  // Asks for a client; false (and the screen ends) when none was chosen or it could not be loaded.
  bool RiyoushaSelect_Call();
  void FormActivateInit();
  void RKoz2Frame();
  void ChangCallendar_Call();
  void KirokuPage_Disp();
  void Shokuji_Chart_DispCall();
  void Taijyuu_Chart_DispCall();
  void Taijyu_List2Sg_Wait();
  // Checks and saves the week grid; false with a message when a cell holds no number.
  bool Taijyu_Sg_Wait2List();
  void TaijyuuInpCall();
  void TaijyuuInpOut();
  void Shokuji_DataGet();
  // The calendar's current week row (1-6) and the window day of its current cell.
  Integer CurrentWeekRow() const;
  TDateTime CalendarDate() const;
  // The picture of a dish row (1-20) among the meal frames.
  TImage* RowImage(Integer Row) const;

 private:
  void GridNote(Integer Index);
  // The band from 8 to 12 on the chart's right axis.
  void ChartAfterDraw(TChart* Chart);
  AnsiString IniSection() const;
  bool FDestroyed = false;
  bool FInited = false;
  TPoint FPhotoPoint{};
};

// Opens the monthly record of the client Code in Mode (1 main menu, 2 daily record) on Date (0: today).
// Returns the screen's date when the window answered 1, else 0 (callers ignore it).
TDateTime CkMonth_Call(const AnsiString& Code, Integer Mode, TDateTime Date);

// The screen's date kept for the whole run: the calendar date when the screen was last left through "戻る"
// (or by a double click in mode 2); today before the first opening. The main menu passes it back to
// CkMonth_Call.
TDateTime CkMonthScreenDate();
