// TRy_CkWeekF, the weekly sheet: one client's survey period on one screen, a column per day and a row per
// meal with the dishes, their pictures or the meal photo, the weight diary and the day's mark, a column of
// the period's averages, the client's body data and the comment and reply memos. The frame TWkChkFm holds
// the grid, the header and the comment panels. Mode 1 reads the current client's days from the database,
// mode 2 a received week package; the sheet writes nothing to the database. Main thread only.
#pragma once

#include <array>
#include <functional>
#include <memory>

#include "app/week/week_data.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/sys_types.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/grids.h"

class TCheckBox;
class TDrawOptions;
class TEdit;
class TImageList;
class TJvCaptionPanel;
class TLabel;
class TMemo;
class TPanel;
class TPanelCheckGroup;
class TPicture;
class TSmartGrid;
class TSpeedButton;
class TStatusBar;
class TWinPlace;
class TZmImageFm;

// The modal result the reply button closes the sheet with.
constexpr Integer kWeekReplyResult = 10;

// Where the editions of the sheet differ: the week's reading options, the list the reply memo goes to
// (ReplyLines of base/screen_services.h when none; it holds the reply memo's lines after the sheet closed
// with the reply result), the picture folder of mode 1 (ScrJpgFolder when empty) and the picture frame.
struct TWeekSheetOptions {
  TWeekOptions Data = TavelinWeekOptions();
  TStringList* ReplyTarget = nullptr;
  AnsiString DatabasePictureFolder;
  // Each opening empties the reply target; else only the reply button replaces its lines.
  bool ClearReplyOnOpen = true;
  // The registry key of the window placement; the placements' shared key as it stands when empty.
  AnsiString PlacementKey;
  // Makes the sheet's picture frame ZmFm, owned by the form; a plain TZmImageFm when empty.
  std::function<TZmImageFm*(TComponent* Owner)> MakePictureFrame;
  // Where the reply is read: the question whether to reply, asked when the sheet is closed by its frame
  // (not by "戻る") with the reply memo changed since the sheet was laid out; true replies as the reply
  // button does. Unset, such a close asks nothing.
  std::function<bool()> AskReplyOnClosing;
};

// The frame of the weekly sheet: the grid SG1, the header with the body data, the tool panel, the comment
// panel with the reply memo and the three floating comment panels.
class TWkChkFm : public TFrame {
 public:
  explicit TWkChkFm(TComponent* AOwner);
  ~TWkChkFm() override;
  AnsiString ClassName() const override { return "TWkChkFm"; }

  // ---- Controls ----
  TPanel* plButton1;
  TLabel* LbCode;
  TEdit* E_Code;
  TLabel* LbName;
  TEdit* E_Name;
  TEdit* E_Tosi;
  TLabel* LbTosi;
  TEdit* EtSex;
  TEdit* ChousaDayED;
  TSpeedButton* BtnPls;
  TSpeedButton* BtnAndou;
  TPanel* ToolPnL;
  TSpeedButton* HelpBtn;
  TSpeedButton* ScCopyBtn;
  TSpeedButton* CloseBtn;
  TSpeedButton* PrnBtn2;
  TPanel* SidouPnL;
  TSpeedButton* SpeedButton1;
  TPanelCheckGroup* PanelCheckGroup1;

  TPanel* BodyPanel;
  TEdit* E_Sinchou;
  TEdit* E_BMI;
  TEdit* E_Fukui;
  TEdit* EtKyoud;
  TEdit* E_MTaijyu;
  TEdit* E_Hkday;

  TSmartGrid* SG1;

  TPanel* RchEdtPanel;
  TSpeedButton* MFontBtn;
  TSpeedButton* Undo1;
  TSpeedButton* HensinBtn;
  TMemo* Memo1;

  std::array<TJvCaptionPanel*, 3> ComePL{};  // ComePL0 献立, ComePL1 からだ, ComePL2 他
  std::array<TMemo*, 3> Mem{};               // Mem0 .. Mem2
  TStatusBar* StatusBar1;

  // ---- State ----
  // The number of days shown (7 when the transfer record holds 0 or less).
  Integer DayCount = 7;
  // With the layout flag set a resize recomputes the screen layout; else it is refused.
  bool LayoutFlag = true;
  // The print layout is on: cell texts use the whole cell.
  bool PrintLayout = false;
  // The column widths as last laid out, columns 0..8 (a collapsed column keeps width 1 here).
  std::array<Integer, 9> ColWidthList{};

  // ---- Methods ----
  void WkChkDispInit();
  void WkChkDispClose();
  void KNameSet();
  void FrameCanResize(TObject* Sender, Integer& NewWidth, Integer& NewHeight, bool& Resize);
  void WeekDispPrnModOn();
  void WeekDispPrnModOff();
  void WeekDispSetCol(Integer W);
  void WeekDispSetCol2();
  void WeekDispSetRow(Integer A);
  void RchEdtPanel_DispOn();
  void RchEdtPanel_DispOff();
  bool CommentPanelOpen() const;
  void BtnPlsClick(TObject* Sender);
  void BtnAndouClick(TObject* Sender);
  void SG1MouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, Integer X, Integer Y);
  void MFontBtnClick(TObject* Sender);
  void Undo1Click(TObject* Sender);
  void Memo1Change(TObject* Sender);
  void CaptionPnL_DimInit();
  void CaptionPnL_AcTiveInit();
  void CaptionPnLBtnClick(TObject* Sender, Integer Button);
  void PanelCheckGroup1Click(TObject* Sender);
  void SpeedButton1Click(TObject* Sender);

  // Whether a frame of the sheet is active (shared by all instances).
  static bool ActiveFlag();

 private:
  void Build();
};

// The weekly sheet form; mode 1 database, 2 package.
class TRy_CkWeekF : public TForm {
 public:
  explicit TRy_CkWeekF(TComponent* AOwner, const TWeekSheetOptions& SheetOptions = TWeekSheetOptions());
  ~TRy_CkWeekF() override;
  AnsiString ClassName() const override { return "TRy_CkWeekF"; }

  // ---- Controls ----
  TWkChkFm* WkCkFm;
  TZmImageFm* ZmFm;
  TImageList* ImageList1;
  TWinPlace* WinPlace1;

  // ---- Form state ----
  // The mode (1 database, 2 package), the package, the picture folder, the days, lists, photo names,
  // marks, sums and cell texts.
  TWeekData Week;
  TWeekSheetOptions Options;

  // An opening: the next activation lays the sheet out and fills it.
  TModalResult ShowModal() override;

  // ---- Handlers ----
  void FormCreate(TObject* Sender);
  void FormActivate(TObject* Sender);
  void FormCloseQuery(TObject* Sender, bool& CanClose);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void FormDestroy(TObject* Sender);
  void TWkChkFm1CloseBtnClick(TObject* Sender);
  void WkCkFmHelpBtnClick(TObject* Sender);
  void WkCkFmScCopyBtnClick(TObject* Sender);
  void WkCkFmPrnBtn2Click(TObject* Sender);
  void WkCkFmHensinBtnClick(TObject* Sender);
  void WkCkFmSG1MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, Integer X, Integer Y);
  void SG1DrawDefCell(TObject* Sender, Integer DCol, Integer DRow, const TRect& DRect, TGridDrawState DState,
                      bool& DefaultDraw, TDrawOptions* DrawOptions);
  void ZmFmZm_CloseBtnClick(TObject* Sender);

  // ---- Steps ----
  void SG1_DispDayCall();
  void WkCkFmSG1_Clear();
  void CkWeekDimInit();
  // Reads the package header into CurTensou and the greeting into Memo1; false when the package could not
  // be read (a message has told the user).
  bool Sidou_DataSet(const AnsiString& Path);

 private:
  // The picture file into the work picture; false when it is missing or does not load.
  bool LoadWorkPicture(const AnsiString& Path);
  void ShowWeekCells();

  std::unique_ptr<TPicture> FWorkPicture;
  TPoint FZoomMousePos;
  bool FActivationPending = false;
  // The reply memo as the sheet was laid out; whether "戻る" is closing the sheet.
  AnsiString FMemoShown;
  bool FClosingByButton = false;
};

// Opens the weekly sheet: an empty path shows the days of CurTensou from the database (mode 1), a package
// path the received week (mode 2). Returns the form's modal result, kWeekReplyResult after the reply.
Integer CkWeek_Call(const AnsiString& PackagePath);
Integer CkWeek_Call(const AnsiString& PackagePath, const TWeekSheetOptions& Options);
// Fills CurTensou from the current client for seven days from Day, then CkWeek_Call with no package.
Integer CkWeekOfDay_Call(TDateTime Day);
