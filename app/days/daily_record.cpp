// The daily record's window: its settings, the opener and the course of an opening (activation, loading the
// targets and the day, saving, the ways out). Its controls are built in daily_record_layout.cpp, the editing
// commands are in daily_record_edit.cpp.
#include "app/days/daily_record.h"

#include <algorithm>
#include <utility>

#include "app/body_metrics.h"
#include "app/clients/client_select.h"
#include "app/clients/daily_record_opener.h"
#include "app/clients/personal_frame.h"
#include "app/clients/photo_frame.h"
#include "app/clients/yes_select.h"
#include "app/data_module.h"
#include "app/days/input_dialog.h"
#include "app/days/survey_day.h"
#include "app/meal_record_eval.h"
#include "services/yes_or_no3.h"
#include "base/grid_helpers.h"
#include "base/help_by_name.h"
#include "base/ini_controls.h"
#include "base/ini_settings.h"
#include "base/mouse_pointer.h"
#include "base/shipped_glyphs.h"
#include "base/sounds.h"
#include "controls/ct_grid.h"
#include "controls/pl_button.h"
#include "controls/shine_speed_button.h"
#include "controls/smart_grid.h"
#include "controls/win_place.h"
#include "controls/zm_image.h"
#include "platform/chart/chart.h"
#include "platform/chart/series.h"
#include "platform/jvcl/gif_animator.h"
#include "platform/jvcl/items_panel.h"
#include "platform/jvcl/jv_rich_edit.h"
#include "platform/jvcl/roll_out.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/numbers.h"
#include "platform/rtl/seams.h"
#include "platform/rtl/strings.h"
#include "platform/vcl/application.h"
#include "platform/vcl/bitmap.h"
#include "platform/vcl/buttons.h"
#include "platform/vcl/canvas.h"
#include "platform/vcl/date_pickers.h"
#include "platform/vcl/ext_ctrls_misc.h"
#include "platform/vcl/label.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/panel.h"
#include "platform/vcl/picture.h"
#include "platform/vcl/spin.h"
#include "platform/vcl/status_bar.h"
#include "platform/vcl/std_ctrls.h"
#include "platform/vcl/std_edit.h"

const TColor kKomaColors[5] = {4227327, clLime, clRed, clYellow, 16222947};
const Integer kKomaColWidths[5] = {28, 28, 28, 22, 22};

TRy_CkDayF* Ry_CkDayF = nullptr;

namespace {

const char* const kSection = "Ry_CkDayF";

TCkMonthOpener& CkMonthOpener() {
  static TCkMonthOpener opener;
  return opener;
}

// The nine unit texts of the meal-totals grid's row 1.
const char* const kUnitRow = "単位,(SV),(SV),(SV),(SV),(SV),(SV),Kcal,gr,mg";

}  // namespace

void SetCkMonthOpener(TCkMonthOpener Opener) { CkMonthOpener() = std::move(Opener); }

// ---- Settings ----

void TRy_CkDayF::FormCreate(TObject*) {
  WinPlace1->RestorePlacement();
  ClearDayKey(DayKey);
  PrevKcode.clear();
  PrevDay = 0;
  Mode = 0;
  PnL_Right->SetWidth(IniReadInt(kSection, "PnL_RightW", PnL_Right->Width()));
  Gp_MainPL->SetWidth(IniReadInt(kSection, "Gp_MainPL", Gp_MainPL->Width()));
  JvRollOut1->SetHeight(IniReadInt(kSection, "JvRollOut1", 100));
  DayKey.Switch = IniReadBool(kSection, "MinMaxSW", true);
  TeishokuSetCk->SetChecked(IniReadBool(kSection, "TeishokuSetCk", true));
  LoadGridColWidths(kSection, "SGrid1", SGrid1);
  LoadGridColWidths(kSection, "SGrid2", SGrid2);
  if (!IniReadStr(kSection, "Ck_PnL", "").empty()) IniReadControlBounds(kSection, "Ck_PnL", Ck_PnL);
  SpinEdit1->SetValue(IniReadInt(kSection, "SpinEdit", 10));
  SGrid2->Rows(1)->SetCommaText(kUnitRow);
  FormInit_Gazou();
  FormInit_CtGd();
  ClearRowNotes();
  InitMatrix(ShokujiWork);
  BtnPop->SetEnabled(false);
  ZmImgFm->ZmIni_Read(kSection, false);
  FGif = std::make_unique<TGIFImage>();
  ShowEditor();
}

void TRy_CkDayF::FormDestroy(TObject*) {
  SaveGridColWidths(kSection, "SGrid1", SGrid1);
  SaveGridColWidths(kSection, "SGrid2", SGrid2);
  WinPlace1->SavePlacement();
  IniWriteBool(kSection, "MinMaxSW", DayKey.Switch);
  IniWriteBool(kSection, "TeishokuSetCk", TeishokuSetCk->Checked());
  IniWriteInt(kSection, "PnL_RightW", PnL_Right->Width());
  IniWriteInt(kSection, "Gp_MainPL", Gp_MainPL->Width());
  IniWriteInt(kSection, "JvRollOut1", JvRollOut1->Height());
  ZmImgFm->ZmIni_Write(kSection);
  IniWriteCaptionPanelBounds(kSection, "Ck_PnL", Ck_PnL);
  IniWriteInt(kSection, "SpinEdit", SpinEdit1->Value());
  FGif.reset();
}

void TRy_CkDayF::FormInit_Gazou() {
  for (Integer m = 1; m <= 4; ++m) GzDispFm[m - 1]->DispInit(m, true, false, true, false);
  for (Integer row = 1; row <= 18; ++row) {
    TGzDispFm* f = GzDispFm[(row - 1) / 6];
    RowImg[row] = f->Img[(row - 1) % 6];
    RowLab[row] = f->Lab[(row - 1) % 6];
  }
  RowImg[19] = GzDispFm[3]->Img[0];
  RowLab[19] = GzDispFm[3]->Lab[0];
  RowImg[20] = GzDispFm[3]->Img[1];
  RowLab[20] = GzDispFm[3]->Lab[1];
  for (Integer row = 1; row <= kShokujiDishRows; ++row) {
    RowImg[row]->SetTag(row);
    RowLab[row]->SetTag(row);
    RowImg[row]->OnClick = [this](TObject* s) { GzImgClick(s); };
  }
  GzDispFm[2]->Lab[4]->OnClick = [this](TObject* s) { GzImgClick(s); };
}

void TRy_CkDayF::FormInit_CtGd() {
  Integer widths[kKomaGroups];
  for (Integer g = 0; g < kKomaGroups; ++g) {
    for (Integer c = 0; c < kKomaColumns; ++c) CtGrid[g]->SetCells(c, 0, IntToStr(c + 1));
    CtGrid[g]->SetTag(g + 1);
    widths[g] = CtGrid[g]->Width();
  }
  Editor.SetBarDesign(widths, kBarLineWidth);
}

void TRy_CkDayF::FormCanResize(TObject*, Integer&, Integer&, bool&) {
  const Integer rows1 = SGrid1->RowCount();
  const Integer h = (SGrid1->Height() - 2 * rows1) / rows1;
  if (h <= 8) return;
  SGrid1->SetDefaultRowHeight(h);
  SGrid1->SetRowHeights(20, h - 4);
  // The rule's height, though never lower than the caption needs inside the button's bevel: the meal
  // frames below start further down.
  TCanvas measure;
  measure.SetFont(GpBtn0->Font());
  const Integer bevels = GpBtn0->Height() - GpBtn0->CaptionRoom().Height();
  GpBtn0->SetHeight(std::max<Integer>(h - 8, measure.TextHeight(GpBtn0->Caption()) + bevels));
  for (Integer i = 0; i < 3; ++i) GzDispFm[i]->SetHeight(6 * h + 8);
  const Integer rows2 = SGrid2->RowCount();
  SGrid2->SetDefaultRowHeight((SGrid2->Height() - 2 * rows2) / rows2);
}

// ---- An opening ----

TModalResult TRy_CkDayF::ShowModal() {
  FOnce.Shown();
  FLeaving = false;
  return TForm::ShowModal();
}

void TRy_CkDayF::MinMaxDisp() {
  MinMaxBtn->SetCaption(DayKey.Switch ? "高" : "低");
  MinMaxBtn->SetDown(DayKey.Switch);
}

void TRy_CkDayF::MinMaxBtnClick(TObject*) {
  DayKey.Switch = !DayKey.Switch;
  MinMaxDisp();
  Editor.Init_KomaData(DayKey.Switch);
  ShowEditor();
}

void TRy_CkDayF::FormActivate(TObject*) {
  // Closing the dish selection or a dialog activates the window again; only a new showing starts over.
  if (!FOnce.Take()) return;
  Editor.CurrentMeal = 0;
  MinMaxDisp();
  ShowSoundSwitch(SoundBtn);
  const AnsiString nutrient = NutrientNames[Sys_SelEiyou >= 0 && Sys_SelEiyou <= kNutrientNamesHigh ? Sys_SelEiyou : 0];
  Editor.SetNutrientTitle(nutrient);
  SGrid1->SetCells(9, 0, nutrient);
  SGrid2->SetCells(9, 0, nutrient);
  // A guidance page left on by an earlier opening holds another day's copy: it ends without offering it.
  if (SidouOn()) Sidou_Reset();
  OpenCloseBtn->SetVisible(false);
  P_Sidou_Btn->SetVisible(true);
  Active = true;
  const TActivationPlan plan = PlanActivation(Mode, DayKey.Kcode, DayKey.Date, PrevKcode, PrevDay);
  // No undo or guidance copy of an earlier opening (another client's day) is offered back.
  Editor.Activated(plan.ResetFlags);
  if (plan.Run) {
    if (plan.LoadClient && !Riyousha_DataGet()) return CloseWhenInactive();
    if (plan.AskDay) {
      const TDateTime day = Sjinp2DaySel();
      if (day == 0) return CloseWhenInactive();
      DayKey.Date = day;
      PrevDay = day;
    } else {
      DayKey.Date = plan.Day;
    }
    NewKnjGet_MokAndShokuji(DayKey.Date);
    if (MokuhyouText.empty()) {
      NoticeBox("目標量設定不備", ",,食事目標量が,,設定されていません。,,適量の設定を済ませ,,再度実行して下さい。,,", 11,
                "確認", "");
      return CloseWhenInactive();
    }
    P_Sanshou_Btn->SetEnabled(true);
    SjInp_DayHBtn->SetEnabled(plan.DayButtonEnabled);
    SjInp_DatePic->SetEnabled(plan.DatePickerEnabled);
    if (!plan.NextEnabled) NextBtn1->SetEnabled(false);
  }
  Editor.CurrentMeal = 1;
  AsYuu_MouseRe();
  ZmImgFm->SetVisible(false);
  SubPnL->SetVisible(false);
  SubPnL->SetHeight(kSubPanelHeight);
  ShowEditor();
}

void TRy_CkDayF::CloseWhenInactive() {
  Active = false;
  SetModalResult(mrAbort);
}

void TRy_CkDayF::ApplicationEvents1Idle(TObject*, bool&) {
  if (!Active && Visible() && ModalResult() == mrNone) SetModalResult(mrAbort);
}

bool TRy_CkDayF::Riyousha_DataGet() {
  CurKokyaku = LoadKokyakuBlock(DayKey.Kcode);
  return !CurKojin.Name.empty();
}

TDateTime TRy_CkDayF::Sjinp2DaySel() {
  const Integer item = YesSel_Call("調査日指定", "今日の食事を調査します。,調査日を指定します。,食事調査を中止します。", 14,
                                   0, 0);
  return SurveyDayOfChoice(item, Date(), [this]() {
    return DaySel_Call(CurKojin.Name, CurKojin.Kcode, "食事調査日の設定", DayKey.Date);
  });
}

void TRy_CkDayF::ApplyTargets() {
  Editor.Init_KomaData(DayKey.Switch);
  Editor.MokuhyouSet(MokuhyouText);
  SGrid2->SetRow(kTotalsGoalRow);
  Mark(1);
}

bool TRy_CkDayF::NewKnjGet_MokAndShokuji(TDateTime Day) {
  DayKey.Date = Day;
  // Targets left from an earlier client must not stand in for a client who has none.
  ClearMokuhyou();
  const TMsavMokuhyou targets = LoadDayTargets(Day);
  if (targets.Kcode.empty()) return false;
  CurTargets = targets;
  CurTargetsId = CurMsavId;
  if (!MokuhyouText.empty()) ApplyTargets();
  kjf->Knj2Frame(CurKojin);
  SjInp_DatePic->SetDateTime(Day);
  SsavKey = SetSsavKey(0, "", Day);
  const bool found = LocateDay(DayKey.Kcode, Day);
  if (found) {
    LoadDay(SsavKey);
    if (!UseCurTargets && !MokuhyouText.empty()) ApplyTargets();
    Editor.FromSelr_BkDataSet(ShokujiRows);
  } else {
    Editor.ClearRows(1, kShokujiDishRows);
    for (AnsiString& photo : MealPhotos) photo.clear();
  }
  CurKojin.TargetWeight = targets.TargetWeight;
  GzDispSetPhotoGlyphs(GzDispFm[0]->SBtn1, GzDispFm[1]->SBtn1, GzDispFm[2]->SBtn1, true, GzDispFm[3]->SBtn1);
  ShowEditor();
  return found;
}

// ---- Saving and the ways out ----

bool TRy_CkDayF::Sjinp_Save() {
  AnsiString label;
  YesInpTitle = "登録チェック";
  YesInpMessage = ",設 定 内 容を  ,   登録しますか　？  ,";
  if (!YesInp_Call(SaveTaitStr, label, 11, false, true, 1, "NO", "OK")) return false;
  const Integer value = DayEvaluationOf(Editor.TotalsCells());
  // The screen shows the client's body but cannot change it: the day goes with the body record in force,
  // which a day's save never rewrites (it may be of another date, and the client record here carries the
  // target weight of the day's targets). Only a client without any body record gets one.
  if (!KaradaLink(CurKojin)) KaradaSave(CurKojin);
  // The day goes with the targets it is shown with, read again from their record: another screen opened
  // from here may have read other targets since.
  KTarget = CurTargets.TargetWeight;
  if (CurTargetsId > 0 && MsavReadById(CurTargetsId)) MokuhyouFromMsav();
  MsavSave(DayKey.Kcode, DayKey.Date);
  SsavKey = SetSsavKey(0, label, DayKey.Date);
  ShokujiRows = ShokujiWork;
  SaveDay(SsavKey, value);
  Editor.SetDirty(false);
  SaveBtn->SetVisible(false);
  return true;
}

bool TRy_CkDayF::Sjinp_SaveCheck() { return !Editor.Dirty() || Sjinp_Save(); }

void TRy_CkDayF::SaveBtnClick(TObject*) {
  Sjinp_Save();
  MoveMouseToControl(FmCloseBtn, 0, 3);
}

void TRy_CkDayF::FmCloseBtnClick(TObject*) {
  Sjinp_SaveCheck();
  FLeaving = true;
  SetModalResult(mrCancel);
}

void TRy_CkDayF::FormCloseQuery(TObject*, bool&) {
  // The close box leaves as "戻る" does: unsaved rows are offered for saving first.
  if (!FLeaving && Active) Sjinp_SaveCheck();
  FLeaving = true;
}

void TRy_CkDayF::HelpBtnClick(TObject*) { ShowHelpByName(0, "24"); }

void TRy_CkDayF::SoundBtnClick(TObject*) { ToggleSoundSwitch(SoundBtn); }

void TRy_CkDayF::SjInp_DatePicChange(TObject*) { DayKey.Date = SjInp_DatePic->DateTime(); }

void TRy_CkDayF::SjInp_DayHBtnClick(TObject*) {
  Sjinp_SaveCheck();
  const TDateTime day = DaySel_Call(CurKojin.Name, CurKojin.Kcode, "食事調査日の設定", DayKey.Date);
  if (day == 0) return;
  NewKnjGet_MokAndShokuji(day);
  PrevDay = day;
  Editor.SetDirty(false);
  ShowEditor();
}

void TRy_CkDayF::NextBtn1Click(TObject* Sender) {
  if (Mode == 3) return FmCloseBtnClick(Sender);
  Sjinp_SaveCheck();
  if (CkMonthOpener()) {
    CkMonthOpener()(DayKey.Kcode, 2, DayKey.Date);
  } else {
    NoteSeamNotInstalled("CkMonthOpener");
  }
}

// ---- The opener ----

TDateTime CkDay_Call(const AnsiString& Code, Integer Mode, TDateTime Day) {
  AnsiString code = Code;
  if (code.empty()) {
    SeleKokyaku_Call(code);
    if (code.empty()) return 0;
  }
  if (Day == 0) Day = Date() - 1;
  // An opening from the menu is past the goal wizard's work: the targets it saved last are the ones every
  // new day reads anyway, and a recorded day shows the targets it was recorded with again.
  if (Mode == 1) UseCurTargets = false;
  if (Ry_CkDayF == nullptr) {
    Ry_CkDayF = new TRy_CkDayF(Application);
    Ry_CkDayF->DoCreate();
  }
  TRy_CkDayF* f = Ry_CkDayF;
  f->Mode = Mode;
  const bool minMax = f->DayKey.Switch;
  ClearDayKey(f->DayKey);
  f->DayKey.Kcode = ShortText(code, 10);
  f->DayKey.Date = Day;
  f->DayKey.Switch = minMax;
  const TModalResult result = f->ShowModal();
  f->Mode = 0;
  f->NextBtn1->SetEnabled(true);
  f->PrevKcode = f->DayKey.Kcode;
  return result == 1 ? f->PrevDay : 0;
}

void InstallDailyRecordOpener() { SetDailyRecordOpener(CkDay_Call); }
