// TRy_CkDayF, the daily record "食事記録": one client's survey day as twenty dish rows with the meal and day
// totals against the targets, the spinning top of the balance guide as five bars, the meal frames with the
// row pictures and the meal photos, the chart of the day's scores with its advice text, and the labelled save.
// The program makes the window once and keeps it for the whole run; every opening goes through CkDay_Call.
// The day matrix it edits is ShokujiWork. Main thread only.
#pragma once

#include <array>
#include <functional>
#include <memory>

#include "app/days/day_editor.h"
#include "app/meal_record.h"
#include "app/meal_record_rows.h"
#include "services/shared_records.h"
#include "platform/rtl/sys_types.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/grids.h"

class TApplicationEvents;
class TAreaSeries;
class TBitmap;
class TChart;
class TCheckBox;
class TCtGrid;
class TDrawOptions;
class TDateTimePicker;
class TGIFImage;
class TGzDispFm;
class TImage;
class TJvGIFAnimator;
class TJvItemsPanel;
class TJvRichEdit;
class TJvRollOut;
class TKnjFM;
class TLabel;
class TLineSeries;
class TMemo;
class TMenuItem;
class TPanel;
class TPopupMenu;
class TShineSpeedButton;
class TSmartGrid;
class TSpeedButton;
class TSpinEdit;
class TStatusBar;
class TWinPlace;
class TZmImageFm;
class TplButton;

// The five food groups' bar colours: 主食, 副菜, 主菜, 乳製品, 果物.
extern const TColor kKomaColors[5];
// The design widths of the columns of the five bars.
extern const Integer kKomaColWidths[5];

// The monthly record's opener (client code, mode, day); the program installs it, and without one the button
// does nothing.
using TCkMonthOpener = std::function<void(const AnsiString& Code, Integer Mode, TDateTime Day)>;
void SetCkMonthOpener(TCkMonthOpener Opener);

class TRy_CkDayF : public TForm {
 public:
  explicit TRy_CkDayF(TComponent* AOwner);
  ~TRy_CkDayF() override;
  AnsiString ClassName() const override { return "TRy_CkDayF"; }

  // An opening: the next activation decides the day and loads it; windows it opens never start it again.
  TModalResult ShowModal() override;

  // ---- Controls ----
  TPanel* plButton1;
  TSpeedButton* SjInp_DayHBtn;
  TDateTimePicker* SjInp_DatePic;
  TSpeedButton* MinMaxBtn;
  TSpeedButton* SoundBtn;
  TSpeedButton* HelpBtn;
  TSpeedButton* ScCopyBtn;
  TSpeedButton* FmCloseBtn;
  TSpeedButton* P_Sanshou_Btn;
  TSpeedButton* P_Sidou_Btn;
  TSpeedButton* OpenCloseBtn;
  TSpeedButton* SeetPrnBtn;
  TSpeedButton* ChartBtn;
  TSpeedButton* RSansouBtn;
  TSpeedButton* SaveBtn;
  TCheckBox* TeishokuSetCk;
  TKnjFM* kjf;

  TPanel* Gp_MainPL;
  std::array<TGzDispFm*, 4> GzDispFm{};  // GzDispFm0 .. GzDispFm3
  TSpeedButton* GpBtn0;

  TPanel* PnL_Center;
  TSmartGrid* SGrid1;
  TSmartGrid* SGrid2;
  TPanel* PnL_Edit;
  TSpeedButton* BtnAndou;
  TSpeedButton* BtnCopy;
  TSpeedButton* BtnClear;
  TSpeedButton* BtnPut;
  TSpeedButton* BtnClearAll;
  TSpeedButton* RecalcBtn;
  TJvItemsPanel* RyouHenkanBtn;

  TPanel* PnL_Right;
  TPanel* SubPnL;
  TImage* KomaImgBak;
  TPanel* KomaImg;
  // KomaBtn1 主食, KomaBtn3 副菜, KomaBtn2 主菜, KomaBtn5 乳製, KomaBtn6 果物, in group order (tags 1-5).
  std::array<TSpeedButton*, 5> KomaBtn{};
  std::array<TCtGrid*, 5> CtGrid{};  // CtGrid1 .. CtGrid5
  TSpeedButton* BnsHpBtn;
  TJvRollOut* JvRollOut1;

  TPanel* plButton2;
  TSpeedButton* RetBtn1;
  TSpeedButton* HyoukaBtn;
  TSpeedButton* NextBtn1;

  TPanel* Ck_PnL;
  TSpeedButton* Ck_PnLRetBtn;
  TChart* Chart1;
  TAreaSeries* Series1;
  TLineSeries* Series2;
  TJvGIFAnimator* GifAnim;
  TSpeedButton* GifDpBtn;
  TLabel* SjLab;
  TSpinEdit* SpinEdit1;
  TJvRichEdit* MCmtRed;
  TMemo* Memo1;

  TZmImageFm* ZmImgFm;
  TStatusBar* StatusBar1;
  TPopupMenu* PopupMenu1;
  TMenuItem* MbCut;
  TMenuItem* MbCopy;
  TMenuItem* MbPut;
  TMenuItem* N2;
  TMenuItem* MBALLClear;
  TMenuItem* BtnPush;
  TMenuItem* BtnPop;
  TMenuItem* N5;
  TMenuItem* N6;
  TApplicationEvents* ApplicationEvents1;
  TWinPlace* WinPlace1;

  // The row pictures and labels of rows 1 to 20 (index 1-20; 0 unused).
  std::array<TImage*, kShokujiDishRows + 1> RowImg{};
  std::array<TLabel*, kShokujiDishRows + 1> RowLab{};

  // ---- State kept between openings ----
  Integer Mode = 0;
  TDayKey DayKey;
  AnsiString PrevKcode;
  TDateTime PrevDay = 0;
  // The undo, guidance and push copies, the totals, bars, marks and the dirty flag.
  TDayEditor Editor;
  bool Active = false;
  TSsavKeyKoz SsavKey;
  TMsavMokuhyou CurTargets;
  // The target record CurTargets was read from: the day is saved with it.
  Integer CurTargetsId = 0;
  // The spinning top as it was captured last, for the evaluation screen.
  std::unique_ptr<TBitmap> KomaBitmap;

  // ---- Handlers ----
  void FormCreate(TObject* Sender);
  void FormActivate(TObject* Sender);
  void FormDestroy(TObject* Sender);
  void FormCloseQuery(TObject* Sender, bool& CanClose);
  void ApplicationEvents1Idle(TObject* Sender, bool& Done);
  void FmCloseBtnClick(TObject* Sender);
  void SaveBtnClick(TObject* Sender);
  void HelpBtnClick(TObject* Sender);
  void ScCopyBtnClick(TObject* Sender);
  void SoundBtnClick(TObject* Sender);
  void MinMaxBtnClick(TObject* Sender);
  void SjInp_DayHBtnClick(TObject* Sender);
  void SjInp_DatePicChange(TObject* Sender);
  void RSansouBtnClick(TObject* Sender);
  void SeetPrnBtnClick(TObject* Sender);
  void Btn_HpDfn_Call(TObject* Sender);
  void ChartBtnClick(TObject* Sender);
  void Ck_PnLRetBtnClick(TObject* Sender);
  void GifDpBtnClick(TObject* Sender);
  void SpinEdit1Change(TObject* Sender);
  void P_Sidou_BtnClick(TObject* Sender);
  void OpenCloseBtnClick(TObject* Sender);
  void HyoukaBtnClick(TObject* Sender);
  void NextBtn1Click(TObject* Sender);
  void P_Sanshou_BtnClick(TObject* Sender);
  void FormCanResize(TObject* Sender, Integer& NewWidth, Integer& NewHeight, bool& Resize);
  void GzImgClick(TObject* Sender);
  void SGrid1DblClick(TObject* Sender);
  void GzDispFm0plBtn1Click(TObject* Sender);
  void GzDp_SBtnClick(TObject* Sender);
  void AycalBtnClick(TObject* Sender);
  void RecalcBtnClick(TObject* Sender);
  void RyouHenkanBtnItemClick(TObject* Sender, Integer ItemIndex);
  void SGrid2Click(TObject* Sender);
  void SGrid1DrawDefCell(TObject* Sender, Integer DCol, Integer DRow, const TRect& DRect, TGridDrawState DState,
                         bool& DefaultDraw, TDrawOptions* DrawOptions);
  void SGrid2DrawDefCell(TObject* Sender, Integer DCol, Integer DRow, const TRect& DRect, TGridDrawState DState,
                         bool& DefaultDraw, TDrawOptions* DrawOptions);
  void Sb1MouseEnter(TObject* Sender);
  void Sb1MouseLeave(TObject* Sender);
  void BtnAndouClick(TObject* Sender);
  void BtnCopyClick(TObject* Sender);
  void BtnClearClick(TObject* Sender);
  void BtnPutClick(TObject* Sender);
  void BtnClearAllClick(TObject* Sender);
  void BtnPushClick(TObject* Sender);
  void BtnPopClick(TObject* Sender);
  void N5Click(TObject* Sender);
  void N6Click(TObject* Sender);
  void ZmImgFmZm_CloseBtnClick(TObject* Sender);
  void ZmImgFmZmFgEdChange(TObject* Sender);

  // ---- Steps ----
  // Reads the client of the day key into the client block; false when there is none by that code.
  bool Riyousha_DataGet();
  // The survey day: today, one picked in the calendar, or 0 when the survey is called off.
  TDateTime Sjinp2DaySel();
  // Targets and day of Day; true when the day has a record.
  bool NewKnjGet_MokAndShokuji(TDateTime Day);
  void MokuhyouSet(const AnsiString& GoalText);
  void MinMaxDisp();
  // Saves when there are unsaved changes; false when the user answered "NO".
  bool Sjinp_SaveCheck();
  // Asks for the label and saves; false when the user answered "NO".
  bool Sjinp_Save();
  // The spinning top as the bar grids paint it now, for the evaluation screen.
  void Cyapuchar();
  void Sidou_Start();
  void Sidou_End();
  static bool SidouOn();
  // The dish search of the current row with a class preset: the dish selection's answer (1 chosen, 4
  // "Clear", else nothing), or 0 when the current cell is not a dish name.
  Integer SGrid1Sel(const AnsiString& ClassText);
  Integer RyouriSerect(const AnsiString& ClassText);
  // Marks meal Meal (0 none) in the dish grid and the bars.
  void Mark(Integer Meal);
  // The pointer onto the current meal's entry control: 1 its set-meal button, 2 its first picture, 3 its
  // mark button.
  void AsYuu_MouseSetCall(Integer Kind);
  void AsYuu_MouseRe();
  // The editor's texts, bars, buttons and the save button as the day now stands.
  void ShowEditor();
  void ShowRowPictures(Integer First, Integer Last);
  void Image_set(const AnsiString& Picture, Integer Row);
  void GzLabOn(Integer Row);
  void GzLabOff(Integer Row);

 private:
  // The width of the five bars' grid lines, and the height of the panels under the record's grids.
  static constexpr Integer kBarLineWidth = 2;
  static constexpr Integer kSubPanelHeight = 260;
  TMenuItem* NewItem(TMenuItem* Parent, const char* Name, const char* Caption, TNotifyEvent OnClick);
  void BuildTop();
  void BuildMeals();
  void BuildGrids();
  void BuildRight();
  void BuildChartPanel();
  void BuildMenu();
  void FormInit_Gazou();
  void FormInit_CtGd();
  void CloseWhenInactive();
  void ApplyTargets();
  void Sidou_Reset();
  void ZoomSet();

  std::unique_ptr<TGIFImage> FGif;
  TActivationOnce FOnce;
  // Set once the way out has run the save check, so closing does not ask twice.
  bool FLeaving = false;
  // An edit was made since the guidance page was switched on.
  bool FSidouEdited = false;
  TPoint FMousePos;
};

// The window the program made at start-up (made on first use when there is none).
extern TRy_CkDayF* Ry_CkDayF;
// The set-meal names offered when a set meal is registered, as a comma list; the main menu keeps it in its
// settings ("TeishokuStr").
extern AnsiString TeishokuStr;
// Opens the daily record of the client (asked when Code is empty) in Mode (1 menu, 2 goal wizard, 3 monthly
// record) for Day (0: yesterday); returns the previous survey day when the window answered 1, else 0.
TDateTime CkDay_Call(const AnsiString& Code, Integer Mode, TDateTime Day);
// Installs CkDay_Call as the client screens' way to the daily record.
void InstallDailyRecordOpener();
