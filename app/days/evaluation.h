// TRy_Kiroku2F, the evaluation and guidance screen "食事指導": one client's recorded day with the client's
// header and body comment, the dishes with their pictures and meal photos, the meal totals and targets, the
// spinning top captured on the daily record screen, the day's chart and animation, one guidance memo per food
// group and the general guidance of the day. It only reads; the day is loaded into a matrix of the screen's own,
// so the caller's day matrix stays as it was. Kiroku2_Call creates, shows and frees it. Main thread only.
#pragma once

#include <array>
#include <memory>

#include "app/meal_record_rows.h"
#include "platform/rtl/sys_types.h"
#include "platform/vcl/forms.h"

class TAreaSeries;
class TChart;
class TEdit;
class TGIFImage;
class TGzDispFm;
class TImage;
class TImageList;
class TJvGIFAnimator;
class TJvGradientHeaderPanel;
class TJvRichEdit;
class TJvRollOut;
class TLabel;
class TLineSeries;
class TMemo;
class TPanel;
class TSGridEx;
class TSmartGrid;
class TSpeedButton;
class TSpinEdit;
class TStatusBar;
class TStringGrid;
class TTKaradaComFm;
class TWinPlace;
class TZmImageFm;
class TplButton;

constexpr Integer kEvalGroups = 5;  // 主食, 副菜, 主菜, 牛乳・乳製品, 果物

// ---- Rules of the guidance ----

// The class of a group's day score (10 on target): 0 up to 8 (too little), 1 from 9 to 11, 2 from 12.
Integer GroupScoreClass(Integer Score);
// "1" for a client whose sex/state code is above 0 (女, the pregnancy stages, 授乳期), "0" otherwise.
AnsiString GuidanceSexDigit(Integer SexState);
// The section of Tavelin.Dfn that guides group Group (0-4: "Ck", "Cf", "Cs", "Cm", "Cr") for the sex/state
// and the group's day score: code, sex digit and class in two digits, as "Ck102".
AnsiString GroupMessageKey(Integer Group, Integer SexState, Integer Score);

class TRy_Kiroku2F : public TForm {
 public:
  explicit TRy_Kiroku2F(TComponent* AOwner);
  ~TRy_Kiroku2F() override;
  AnsiString ClassName() const override { return "TRy_Kiroku2F"; }

  // The header.
  TPanel* plButton2;
  TEdit* E_Id;
  TEdit* E_Code;
  TEdit* E_Tday;
  TEdit* E_Hsday0;
  TEdit* E_Name;
  TEdit* E_Tosi;
  TEdit* EtSex;
  TEdit* E_Fukui;
  TSpeedButton* FmCloseBtn;
  TSpeedButton* BtnPrint;
  TSpeedButton* HelpBtn;
  TSpinEdit* SpinEdit1;
  TStatusBar* MainSBar;

  // The day: the meal frames, the dishes, the totals, the spinning top and the photo frame.
  TPanel* KirokuPaL;
  TPanel* Gp_MainPL;
  std::array<TGzDispFm*, 4> GzDispFm{};
  TSGridEx* SGrid1;
  TSmartGrid* SGrid2;
  TImage* KomaImg;
  TPanel* RyouriPl;
  TZmImageFm* ZmImgFm;

  // The guidance: the group buttons and memos, the animation, the chart, the advice and the body comment.
  TPanel* Panel9;
  std::array<TplButton*, kEvalGroups> plB{};
  std::array<TSpeedButton*, kEvalGroups> SBtn{};
  std::array<TMemo*, kEvalGroups> Mem{};
  TJvGradientHeaderPanel* JvGradientHeaderPanel2;
  TJvGIFAnimator* GifAnim;
  TLabel* SjLab;
  TSpeedButton* GifDpBtn;
  TSpeedButton* BnsHpBtn;
  TJvRollOut* JvRollOut1;
  TChart* Chart1;
  TAreaSeries* Series1;
  TLineSeries* Series2;
  TJvRichEdit* MCmtRed;
  TMemo* Memo1;
  TJvRollOut* JvRollOut0;
  TTKaradaComFm* TKComFm;
  TWinPlace* WinPlace3;
  TImageList* ImageList1;

  void FormCreate(TObject* Sender);
  void FormActivate(TObject* Sender);
  void FormDestroy(TObject* Sender);
  void FormCanResize(TObject* Sender, Integer& NewWidth, Integer& NewHeight, bool& Resize);
  void FmCloseBtnClick(TObject* Sender);
  void BtnPrintClick(TObject* Sender);
  void HelpBtnClick(TObject* Sender);
  void SpinEdit1Change(TObject* Sender);
  void GifDpBtnClick(TObject* Sender);
  void Btn_HpDfn_Call(TObject* Sender);
  void GzDispSBtnClick(TObject* Sender);

  // The header from the current client, the frames, the body comment, the day, the chart and the memos.
  void FormActivateInit();
  void RKoz2Frame();
  void Disp_1();
  // The day record of the form's client and date into the screen's own matrix; true when there is one.
  bool Shokuji_DataGet(TDateTime Day);
  void Shokuji_AsayuDisp(bool Found);
  void Shokuji_Calculat();
  void Sindan_2SindanArray();
  void Sindan_Chart_DispCall();
  void Sindan_MsegDisp();
  void Tavelin_DispCall();
  void ZoomSet(Integer Value);

  const AnsiString& Kcode() const { return FKcode; }
  void SetKcode(const AnsiString& Value) { FKcode = Value; }
  TDateTime Day() const { return FDay; }
  void SetDay(TDateTime Value) { FDay = Value; }
  Integer Mode() const { return FMode; }
  void SetMode(Integer Value) { FMode = Value; }
  // The day as the screen loaded it (rows 1-20, totals in row 21) and its meal photo names.
  const TShokujiRows& Rows() const { return FRows; }
  const std::array<AnsiString, 4>& Photos() const { return FPhotos; }
  TGIFImage* Gif() const { return FGif.get(); }
  // The memo keys shown last, group by group.
  const std::array<AnsiString, kEvalGroups>& MessageKeys() const { return FKeys; }
  // The picture of a dish row (1-20) among the meal frames.
  TImage* RowImage(Integer Row) const;

 private:
  void Init_RedArray();
  AnsiString IniSection() const;

  AnsiString FKcode;
  TDateTime FDay = 0;
  Integer FMode = 0;
  TShokujiRows FRows;
  std::array<AnsiString, 4> FPhotos;
  std::array<AnsiString, kEvalGroups> FKeys;
  std::unique_ptr<TGIFImage> FGif;
  bool FCollected = false;
  TPoint FPhotoPoint{};
};

// Shows the evaluation screen modally for the client Code and the day Date (0: today). KomaImage is the
// spinning top to show (its picture is copied), Totals the meal-totals grid whose cells (totals, unit row and
// targets) are copied into the screen's. Mode is kept and changes nothing on the screen.
void Kiroku2_Call(Integer Mode, const AnsiString& Code, TImage* KomaImage, TStringGrid* Totals, TDateTime Date);
