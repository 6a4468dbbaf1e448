// TTekiryouSet2Fm, the target servings table placed on the goal wizard and the balance settings: marks the
// client's class in the guide's chart, selects the energy row of the nine-row table, builds the candidate
// target row of a chosen row (with the additions of pregnancy and lactation, salt and potassium), asks before
// it replaces a target row already there, and checks the target row as it is typed. It keeps no data of its
// own; the host reads the target row from row 2 of Ms_Grd2. Main thread only.
#pragma once

#include <array>

#include "services/shared_records.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/grids.h"

class TArrowLIne;
class TDrawOptions;
class TJvPanel;
class TMemo;
class TPageControl;
class TPanel;
class TSmartGrid;
class TStaticText;
class TTabSheet;
class TplButton;

class TTekiryouSet2Fm : public TFrame {
 public:
  explicit TTekiryouSet2Fm(TComponent* AOwner);
  AnsiString ClassName() const override { return "TTekiryouSet2Fm"; }

  // Left: the chart of age classes on the pages 男性 and 女性, the energy groups.
  TPageControl* PageControl1;
  TTabSheet* ManPnL;
  TTabSheet* WManPnL;
  std::array<TplButton*, 8> plTosiB{};      // 1-7
  std::array<TArrowLIne*, 11> ArrowLIne{};  // 1-10
  std::array<TplButton*, 4> SnSe1B{};       // 1-3
  TplButton* plButton5;
  TplButton* plButton6;
  TplButton* plButton7;
  TMemo* TrsPnLBaby;
  // Right: the header buttons and the table.
  TPanel* JvItemsPanel2;
  std::array<TplButton*, 6> RplB{};  // RplB0-RplB4, RPlb5
  TSmartGrid* Ms_Grd1;
  // Right bottom: the comment and the target row.
  TPageControl* SentakuPg;
  TTabSheet* ComPage;
  TTabSheet* MokPage;
  TMemo* MesText;
  TplButton* Com_BabyPl;
  TplButton* RSansouBtn;
  TSmartGrid* Ms_Grd2;
  TJvPanel* MsjBtn2;
  TPanel* MChangeCkBtn;
  TStaticText* StaticText1;
  TplButton* NOBtn;
  TplButton* OKBtn;

  // Set while the target row is typed, cleared when it is complete.
  Integer Grd2InpFlg = 0;
  // The selection colour of the table: browsing, or ready for a choice.
  TColor Grd1SelectColor() const { return FGrd1SelectColor; }
  // The comma text built from the chosen table row.
  const AnsiString& CandidateText() const { return FCandidate; }
  // The two captions of the message panel.
  AnsiString MsjCaption[2];
  // The copy of the client the table was shown for.
  const TKojinKoz& Client() const { return FClient; }

  void FrameInit();
  // The goal wizard's entry: the client block from the target-table profile (MokuhyouProfile), the body
  // metrics from the working client record, the row by the previous target row's energy, or by the energy
  // at the target weight without one (at the standard weight in pregnancy and lactation), and the previous
  // target row shown.
  void Tek_DispMain_Call(const TKojinKoz& MokKojin, const AnsiString& PrevMokStr);
  // Marks the client's class and selects the energy row; kind 0-4 chooses the message.
  void Tek_DispMain(const TKojinKoz& Client, Integer Kind, Integer Energy);
  // Empty: clears the target row; else writes its eight values into row 2 of Ms_Grd2 and shows 目標量.
  void Tek_DispMokStr(const AnsiString& MokStr);
  void Disp_Clear();
  void Disp_Init();
  void Ms_Grd1_InpStart();
  bool Ms_Grd2_InpCheck();
  void Ms_Grd2KeyDown(TObject* Sender, Word& Key, TShiftState Shift);
  // The target row as comma text, each value followed by ",".
  AnsiString TargetRowText() const;

  // Each column in its group colour, the selected row in the table's selection colour.
  void Ms_Grd1DrawDefCell(TObject* Sender, Integer DCol, Integer DRow, const TRect& DRect, TGridDrawState DState,
                          bool& DefaultDraw, TDrawOptions* DrawOptions);
  // A resize to the size seen last changes nothing; else the columns and rows follow the table's size.
  void FrameCanResize(TObject* Sender, Integer& NewWidth, Integer& NewHeight, bool& Resize);
  void PnL1_sizeSet();
  // The header buttons show the guide's page of their group.
  void RplB0Click(TObject* Sender);
  void Ms_Grd1Click(TObject* Sender);
  void Ms_Grd1DblClick(TObject* Sender);
  void Ms_Grd1KeyDown(TObject* Sender, Word& Key, TShiftState Shift);
  void Ms_Grd2KeyPress(TObject* Sender, char& Key);
  void Ms_Grd2SelectCell(TObject* Sender, Integer ACol, Integer ARow, bool& CanSelect);
  void NOBtnClick(TObject* Sender);
  void OKBtnClick(TObject* Sender);
  void MChangeCkBtnKeyPress(TObject* Sender, char& Key);

  void SentakuMsj1(Integer Kind, Integer Row);
  void SentakuMsj2(Integer N);
  void MsGrd1_Clear();
  void MsGrd2_Clear();
  void Set_Grid2();
  void Ms_Grd1DataSet();
  void Grd1TwoGrd1_Check();
  void Ms_Grd2Show(bool Take);

 private:
  void PageControSet();
  void SetGrd1SelectColor(TColor Color);
  TplButton* NewButton(TWinControl* Parent, const AnsiString& Name, const AnsiString& Caption, Integer Left,
                       Integer Top, Integer Width, Integer Height);

  TKojinKoz FClient;
  Integer FRowCount = 9;
  TColor FGrd1SelectColor = 0xDEFFBD;
  AnsiString FCandidate;
  TPoint FLastSize{0, 0};
};
