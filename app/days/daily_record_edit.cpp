// The daily record's commands on the day: the dish searches, set meals, multipliers, copy and paste, undo,
// push and pop, the meal marks and hover marks, the meal photos, the guidance page, the chart panel and the
// other screens it opens. The rules are the day editor's; this file moves them to the controls.
#include <algorithm>
#include <memory>

#include "app/clients/dish_cache.h"
#include "app/clients/dish_select.h"
#include "app/clients/goal_wizard.h"
#include "app/clients/goal_help.h"
#include "app/clients/personal_frame.h"
#include "app/clients/photo_frame.h"
#include "app/clients/survey_sheet.h"
#include "app/data_module.h"
#include "app/days/daily_record.h"
#include "app/days/evaluation.h"
#include "app/days/input_dialog.h"
#include "app/days/saved_records.h"
#include "app/meal_record_eval.h"
#include "base/folders.h"
#include "services/form_print.h"
#include "services/help_dfn.h"
#include "services/table_helpers.h"
#include "services/yes_or_no3.h"
#include "base/mouse_pointer.h"
#include "controls/ct_grid.h"
#include "controls/grid_draw.h"
#include "controls/pbas_jpg.h"
#include "controls/pl_button.h"
#include "controls/shine_speed_button.h"
#include "controls/smart_grid.h"
#include "controls/zm_image.h"
#include "db/components/table_component.h"
#include "platform/chart/chart.h"
#include "platform/chart/series.h"
#include "platform/jvcl/gif_animator.h"
#include "platform/jvcl/jv_rich_edit.h"
#include "platform/rtl/files.h"
#include "platform/rtl/numbers.h"
#include "platform/rtl/strings.h"
#include "platform/vcl/bitmap.h"
#include "platform/vcl/buttons.h"
#include "platform/vcl/canvas.h"
#include "platform/vcl/ext_ctrls_misc.h"
#include "platform/vcl/label.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/panel.h"
#include "platform/vcl/picture.h"
#include "platform/vcl/spin.h"
#include "platform/vcl/status_bar.h"
#include "platform/vcl/std_ctrls.h"
#include "platform/vcl/std_edit.h"

// Turns clicks on the daily record's grids, buttons and menus into changes of the day. A handler
// typically reads the current row or selection, hands the change to Editor and then calls
// ShowEditor, which repaints grids, bars and buttons from the editor's state. The dish searches
// meet in RyouriSerect, and the meal marks in Mark. Editor.CurrentMeal links the meal frames, the
// photo viewer and the pointer jumps, so it is set before those steps run. While SidouSW is on,
// edits set FSidouEdited before ShowEditor, and Sidou_End uses that flag to decide whether to ask
// about keeping them.
AnsiString TeishokuStr;

namespace {

// The guidance page lasts across openings of the window.
bool SidouSW = false;

constexpr TColor kSidouOnColor = 8454016;
constexpr TColor kSidouOffColor = 15532001;
constexpr TColor kSidouCellColor = 16777192;

}  // namespace

bool TRy_CkDayF::SidouOn() { return SidouSW; }

// ---- Showing the day ----

void TRy_CkDayF::ShowEditor() {
  // Callers change the editor first and call this afterwards: nothing here alters the day, it
  // copies the editor's present state to the controls.
  Editor.ShowIn(SGrid1, SGrid2);
  for (Integer g = 1; g <= kKomaGroups; ++g) {
    const TKomaBar& bar = Editor.Bar(g);
    TCtGrid* grid = CtGrid[g - 1];
    // A group without a goal has no bar to draw.
    grid->SetVisible(bar.Width > 0);
    if (bar.Width <= 0) continue;
    grid->SetDefaultColWidth(bar.ColWidth);
    // The filled part of a bar is shown as the grid's fixed columns, the rest as its ordinary
    // ones.
    grid->SetFixedCols(bar.Filled);
    grid->SetWidth(bar.Width);
  }
  // During guidance, undo stays off until an edit is made there, even when the editor already
  // holds an undo copy. This is why handlers must set FSidouEdited before they call ShowEditor.
  BtnAndou->SetEnabled(Editor.UndoEnabled() && !(SidouSW && !FSidouEdited));
  // The menu entry copies the button's state, so it has to follow the line above.
  N2->SetEnabled(BtnAndou->Enabled());
  BtnPop->SetEnabled(Editor.PopEnabled());
  SaveBtn->SetVisible(Editor.Dirty());
  SGrid1->Invalidate();
  SGrid2->Invalidate();
}

void TRy_CkDayF::Image_set(const AnsiString& Picture, Integer Row) {
  if (Row < 1 || Row > kShokujiDishRows) return;
  // The name comes from the dish master: only a plain file name inside the picture folder is opened.
  if (!Picture.empty() && IsPlainFileName(Picture)) {
    LoadPictureFile(RowImg[Row], BDataFolder + "\\" + Picture, true);
  } else {
    // An empty or refused name clears the picture, so a row never goes on showing the dish it held
    // before.
    RowImg[Row]->Picture()->Assign(nullptr);
  }
  // Tested after the picture has been loaded or cleared: the row's label shows just where there is
  // no image to cover it.
  RowLab[Row]->SetVisible(RowImg[Row]->Picture()->Graphic() == nullptr ||
                          RowImg[Row]->Picture()->Graphic()->Empty());
}

void TRy_CkDayF::ShowRowPictures(Integer First, Integer Last) {
  // The range is clamped to the dish rows, so 0 to 25 becomes 1 to 20; a range whose first row
  // lies after its last does nothing.
  for (Integer row = std::max(First, 1); row <= std::min(Last, kShokujiDishRows); ++row) {
    Image_set(ShokujiWork[row].Gazou, row);
  }
}

void TRy_CkDayF::GzLabOn(Integer Row) {
  TLabel* lab = RowLab[Row];
  // Rows 5, 6, 11, 12, 17 and 18 take the smaller label size. GzLabOff uses the same test, so the
  // two must be changed together.
  const bool small = Row % 6 == 0 || Row % 6 == 5;
  lab->Font()->SetColor(clRed);
  lab->Font()->SetStyle(fsBold);
  lab->Font()->SetSize(small ? 8 : 9);
  lab->SetEnabled(true);
  // The highlighted label is shown even over a picture; GzLabOff hides it again if the row has
  // one.
  lab->SetVisible(true);
}

void TRy_CkDayF::GzLabOff(Integer Row) {
  TLabel* lab = RowLab[Row];
  const bool small = Row % 6 == 0 || Row % 6 == 5;
  lab->Font()->SetColor(clBlack);
  lab->Font()->SetStyle(fsBold);
  lab->Font()->SetSize(small ? 6 : 7);
  lab->SetEnabled(false);
  lab->SetVisible(RowImg[Row]->Picture()->Graphic() == nullptr || RowImg[Row]->Picture()->Graphic()->Empty());
}

// ---- The pointer ----

void TRy_CkDayF::AsYuu_MouseSetCall(Integer Kind) {
  const Integer meal = Editor.CurrentMeal;
  // CurrentMeal can be outside 1 to 4 when no meal has been chosen; the pointer then stays where
  // it is.
  if (meal < 1 || meal > 4) return;
  TGzDispFm* f = GzDispFm[meal - 1];
  // The casts give the three control types one common type, which the conditional expression
  // needs. Kinds other than 1 and 2 go to the mark button.
  TControl* target = Kind == 1 ? static_cast<TControl*>(f->plBtn1)
                     : Kind == 2 ? static_cast<TControl*>(f->Img[0])
                                 : static_cast<TControl*>(f->AycalBtn);
  MoveMouseToControl(target, 0, 3);
}

void TRy_CkDayF::AsYuu_MouseRe() { AsYuu_MouseSetCall(EntryControlKind(TeishokuSetCk->Checked())); }

// ---- Dish searches ----

Integer TRy_CkDayF::RyouriSerect(const AnsiString& ClassText) {
  // The row is read once before the search opens, so the chosen dish goes to the row the search
  // was started for.
  const Integer row = SGrid1->Row();
  const Integer answer = LSelKon_Call(ClassText, ShokujiWork[row].Rcode, true);
  if (answer == 1) {
    const bool setMeal = Editor.PlaceDish(row, ChosenRyouri);
    // After a single dish the cursor steps down, ready for the next entry: row 7 leads to row 8,
    // while the last row stays put. After a set meal the cursor is not moved.
    if (!setMeal && row < kShokujiDishRows) SGrid1->SetRow(row + 1);
    if (SidouSW) FSidouEdited = true;
  } else if (answer == 4) {
    const TGridRect sel = SGrid1->Selection();
    // The undo copy has to be taken before the rows are cleared, or undo would bring back the
    // emptied rows.
    Editor.ToSelr_BkDataSet();
    Editor.ClearRows(sel.Top, sel.Bottom);
    if (SidouSW) FSidouEdited = true;
  }
  // Runs for each answer, so the controls are also refreshed after a cancelled search.
  ShowEditor();
  return answer;
}

Integer TRy_CkDayF::SGrid1Sel(const AnsiString& ClassText) {
  const Integer row = SGrid1->Row();
  if (SGrid1->Col() != 0 || row < 1 || row > kShokujiDishRows) return 0;
  SaveMousePos(FMousePos);
  const Integer answer = RyouriSerect(ClassText);
  // After a chosen dish the pointer is left for the caller to place, as the set-meal button does
  // by moving it to the next meal.
  if (answer != 1) RestoreMousePos(FMousePos);
  return answer;
}

void TRy_CkDayF::GzImgClick(TObject* Sender) {
  const Integer row = static_cast<TComponent*>(Sender)->Tag();
  if (row < 1 || row > kShokujiDishRows) return;
  // The row's label is marked while the dish search is open and put back after it, whatever the
  // answer.
  GzLabOn(row);
  SaveMousePos(FMousePos);
  SGrid1->SetCol(0);
  SGrid1->SetRow(row);
  // Goes straight to RyouriSerect, since the row is already checked and column 0 just set; the
  // pointer was saved here for the same reason.
  const Integer answer = RyouriSerect(RowSearchClass(row));
  GzLabOff(row);
  if (answer == 1) {
    MoveMouseToControl(RowImg[NextPictureRow(row)], 0, 3);
  } else {
    RestoreMousePos(FMousePos);
  }
}

void TRy_CkDayF::SGrid1DblClick(TObject*) { SGrid1Sel("-"); }

void TRy_CkDayF::N6Click(TObject*) {
  SGrid1->SetCol(0);
  SGrid1Sel("定食");
}

void TRy_CkDayF::GzDispFm0plBtn1Click(TObject* Sender) {
  const Integer meal = static_cast<TComponent*>(Sender)->Tag();
  if (meal < 1 || meal > 4) return;
  Editor.CurrentMeal = meal;
  SelectShokujiRows(SGrid1, meal);
  // The meal's whole block is remembered before the cursor moves to its first row, because the
  // search works from the current cell while "Clear" has to empty the full meal.
  const TGridRect remembered = SGrid1->Selection();
  SGrid1->SetCol(0);
  SGrid1->SetRow(remembered.Top);
  const Integer answer = SGrid1Sel(SetMealSearchClass(meal));
  SGrid1->SetCol(0);
  if (answer == 1) {
    // NextSetMealMeal answers with a meal number counted from 1, hence the subtraction for the
    // array index.
    MoveMouseToControl(GzDispFm[NextSetMealMeal(meal) - 1]->plBtn1, 0, 3);
  } else if (answer == 4) {
    SGrid1->SetSelection(remembered);
    // RyouriSerect has cleared just the selection it found; this extends the clearing to all rows
    // of the meal.
    Editor.ClearRows(remembered.Top, remembered.Bottom);
    ShowEditor();
  }
}

void TRy_CkDayF::N5Click(TObject*) {
  const Integer meal = MealPeriodOfRow(SGrid1->Row());
  // The totals grid keeps meal 1 in row 2, so a meal's row is its number plus one.
  SGrid2->SetRow(meal + 1);
  Mark(meal);
  AnsiString name;
  // Title and message reach the input dialog through these shared variables, so they must be set
  // before the call.
  YesInpTitle = "定食新規登録";
  YesInpMessage = "新しい,登 録 名 を  ,   入力します,";
  if (YesInp_Call(TeishokuStr, name, 11, false, true, 1, "NO", "OK")) {
    if (!SetMealNameAllowed(name)) {
      NoticeBox("定食新規登録", ",,この名前は登録できません。,,", 11, "確認", "");
    } else {
      AnsiString picture = SetMealPictureName(BDataFolder, name);
      // Without a picture chosen the name is emptied, and the set meal is registered without one.
      if (!ZmImgFm->ZmImg_DirCall(kZmChoose, BDataFolder, picture)) picture.clear();
      Integer first = 0, last = 0;
      ShokujiRowRange(meal, first, last);
      TeiShokuAppend(D_M1->Table(stRdata), ShokujiWork[SGrid1->Row()].Rcode, name, picture,
                     SetMealCodesText(ShokujiWork, meal));
    }
  }
  MoveMouseToControl(RecalcBtn, 0, 3);
}

// ---- Editing ----

void TRy_CkDayF::RyouHenkanBtnItemClick(TObject*, Integer ItemIndex) {
  if (ItemIndex < 0 || ItemIndex > kMultiplierHigh) return;
  const TGridRect sel = SGrid1->Selection();
  // The item's index is itself the multiplier and is applied to all selected rows; an index
  // outside the range was dropped above.
  Editor.SetMultiplier(sel.Top, sel.Bottom, ItemIndex);
  if (SidouSW) FSidouEdited = true;
  ShowEditor();
}

void TRy_CkDayF::BtnCopyClick(TObject*) {
  const TGridRect sel = SGrid1->Selection();
  // Copying leaves the day unchanged, so neither the guidance flag nor the display needs an
  // update.
  Editor.Copy(sel.Top, sel.Bottom);
}

void TRy_CkDayF::BtnClearClick(TObject*) {
  const TGridRect sel = SGrid1->Selection();
  Editor.Cut(sel.Top, sel.Bottom);
  if (SidouSW) FSidouEdited = true;
  ShowEditor();
}

void TRy_CkDayF::BtnPutClick(TObject*) {
  // Just the starting row is given; how many rows are filled depends on what the editor holds from
  // the last copy or cut.
  Editor.Paste(SGrid1->Row());
  if (SidouSW) FSidouEdited = true;
  ShowEditor();
}

void TRy_CkDayF::BtnClearAllClick(TObject*) {
  if (!AskOkNo("全てクリア－確認", ",,入力された全ての料理デ－タ削除します。,,よろしいですか。", 11)) return;
  Editor.ClearAll();
  if (SidouSW) FSidouEdited = true;
  // ShowEditor does not touch the photo buttons, so they are refreshed here. The fourth meal's
  // button comes after the flag in the argument list.
  GzDispSetPhotoGlyphs(GzDispFm[0]->SBtn1, GzDispFm[1]->SBtn1, GzDispFm[2]->SBtn1, true, GzDispFm[3]->SBtn1);
  ShowEditor();
}

void TRy_CkDayF::BtnAndouClick(TObject*) {
  // Checks the button's state rather than the editor's, so the guidance rule applied in ShowEditor
  // holds here too.
  if (!BtnAndou->Enabled()) return;
  Editor.Undo();
  ShowEditor();
}

void TRy_CkDayF::BtnPushClick(TObject*) {
  Editor.Push();
  // The refresh is needed because a push can change whether pop is enabled.
  ShowEditor();
}

void TRy_CkDayF::BtnPopClick(TObject*) {
  if (!Editor.PopEnabled()) return;
  Editor.Pop();
  ShowEditor();
}

// ---- Marks ----

void TRy_CkDayF::Mark(Integer Meal) {
  // Selects the meal's rows in the dish grid, then has the editor mark the meal; the draw handlers
  // pick up the marks when ShowEditor invalidates the grids.
  SelectShokujiRows(SGrid1, Meal);
  Editor.MarkMeal(Meal);
  ShowEditor();
}

void TRy_CkDayF::AycalBtnClick(TObject* Sender) {
  const Integer meal = static_cast<TComponent*>(Sender)->Tag();
  if (meal < 1 || meal > 4) return;
  ZmImgFm->SetVisible(false);
  // Remembered so that RecalcBtnClick, where the pointer goes next, can send it back to this
  // meal's mark button.
  Editor.CurrentMeal = meal;
  SGrid2->SetRow(meal + 1);
  Mark(meal);
  MoveMouseToControl(RecalcBtn, 0, 3);
}

void TRy_CkDayF::SGrid2Click(TObject*) {
  const Integer meal = MealOfTotalsRow(SGrid2->Row());
  Mark(meal);
  if (meal > 0) MoveMouseToControl(RecalcBtn, 0, 3);
}

void TRy_CkDayF::RecalcBtnClick(TObject*) {
  Mark(0);
  AsYuu_MouseSetCall(3);
}

void TRy_CkDayF::Sb1MouseEnter(TObject* Sender) {
  // The button's tag is the food group to highlight; 0, set on leaving, means none.
  Editor.SetHoveredGroup(static_cast<TComponent*>(Sender)->Tag());
  ShowEditor();
}

void TRy_CkDayF::Sb1MouseLeave(TObject*) {
  Editor.SetHoveredGroup(0);
  ShowEditor();
}

namespace {

// Red bold text one point larger than the form's font, in every state of the cell.
void SGridMarkSet(TDrawOptions* Options, const TFont* FormFont) {
  for (TFont* font : {Options->doFont, Options->doFocusedFont, Options->doSelectedFont}) {
    font->SetColor(clRed);
    font->SetStyle(fsBold);
    // The size is derived from the form's font and not from the cell's own, so repeated painting
    // cannot make the text grow.
    font->SetSize(FormFont->Size() + 1);
  }
}

}  // namespace

void TRy_CkDayF::SGrid1DrawDefCell(TObject*, Integer DCol, Integer DRow, const TRect&, TGridDrawState, bool&,
                                   TDrawOptions* DrawOptions) {
  // The guidance tint changes the brush and the mark changes the fonts, so a cell can show both;
  // the heading row keeps its colour.
  if (SidouSW && DRow > 0) DrawOptions->doBrush->SetColor(kSidouCellColor);
  if (Editor.Cell1Marked(DCol, DRow)) SGridMarkSet(DrawOptions, Font());
}

void TRy_CkDayF::SGrid2DrawDefCell(TObject*, Integer DCol, Integer DRow, const TRect&, TGridDrawState, bool&,
                                   TDrawOptions* DrawOptions) {
  if (Editor.Cell2Marked(DCol, DRow)) SGridMarkSet(DrawOptions, Font());
}

// ---- Meal photos ----

void TRy_CkDayF::GzDp_SBtnClick(TObject* Sender) {
  const Integer meal = static_cast<TComponent*>(Sender)->Tag();
  if (meal < 1 || meal > 4) return;
  SaveMousePos(FMousePos);
  // Must be set before the viewer opens: ZmImgFmZmFgEdChange takes the meal from CurrentMeal when
  // the viewer reports a change.
  Editor.CurrentMeal = meal;
  if (!ZmImgFm->ZmImg_Call(kZmViewOrChoose, MealPhotoPath(meal, CurKojin.Id, DayKey.Date))) {
    RestoreMousePos(FMousePos);
  }
}

void TRy_CkDayF::ZmImgFmZmFgEdChange(TObject*) {
  const AnsiString flag = ZmImgFm->ZmFgEd->Text();
  const Integer meal = Editor.CurrentMeal;
  // The viewer reports through the text of this edit: "@" records the meal's photo and "*" removes
  // it. Other text is ignored, so it does not make the day dirty.
  if ((flag != "@" && flag != "*") || meal < 1 || meal > 4) return;
  if (flag == "@") {
    // The file name is kept without its folder; the full path is built again from meal, client and
    // date.
    MealPhotos[meal - 1] = ExtractFileName(MealPhotoPath(meal, CurKojin.Id, DayKey.Date));
  } else {
    MealPhotos[meal - 1].clear();
    AsYuu_MouseSetCall(2);
  }
  GzDispSetPhotoGlyphs(GzDispFm[0]->SBtn1, GzDispFm[1]->SBtn1, GzDispFm[2]->SBtn1, true, GzDispFm[3]->SBtn1);
  // Set before ShowEditor, which shows the save button according to this flag.
  Editor.SetDirty(true);
  ShowEditor();
}

void TRy_CkDayF::ZmImgFmZm_CloseBtnClick(TObject* Sender) {
  ZmImgFm->Zm_BtnClick(Sender);
  RestoreMousePos(FMousePos);
}

// ---- The guidance page ----

void TRy_CkDayF::Cyapuchar() {
  // Painted from the window's own controls, so whatever covers the window on the screen is not taken.
  const std::unique_ptr<TBitmap> form(GetFormImage());
  TPoint local{0, 0};
  // Adds up the offsets of the panel and its parents until the form is reached: a panel at 10
  // inside a parent at 700 starts at 710 in the form's image.
  for (const TControl* c = PnL_Right; c != nullptr && c != this; c = c->Parent()) {
    local.X += c->Left();
    local.Y += c->Top();
  }
  const Integer w = PnL_Right->Width();
  // The copy ends at the lower edge of KomaImg, so what lies below it in the panel is left out.
  const Integer h = KomaImg->Top() + KomaImg->Height();
  KomaBitmap->SetSize(w, h);
  KomaBitmap->Canvas()->CopyRect(TRect{0, 0, w, h}, form->Canvas(), TRect{local.X, local.Y, local.X + w, local.Y + h});
  KomaImgBak->Picture()->Assign(KomaBitmap.get());
}

void TRy_CkDayF::Sidou_Start() {
  // Captured first, while the window still shows the day as it stood before guidance.
  Cyapuchar();
  SidouSW = true;
  FSidouEdited = false;
  StatusBar1->Panels()->Items(1)->SetText("<　指導ボタンを再度押すまで登録終了できません。＞");
  P_Sidou_Btn->SetColor(kSidouOnColor);
  SubPnL->SetHeight(260);
  SubPnL->SetVisible(true);
  KomaImgBak->SetVisible(false);
  OpenCloseBtn->SetVisible(true);
  plButton2->SetVisible(false);
  FmCloseBtn->SetVisible(false);
  // The editor switches before the refresh, so the grids and buttons are drawn from its guidance
  // state.
  Editor.GuidanceOn();
  ShowEditor();
}

void TRy_CkDayF::Sidou_Reset() {
  // Resets the flags and controls but leaves the editor alone; Sidou_End therefore reads
  // FSidouEdited and calls GuidanceOff before coming here.
  SidouSW = false;
  FSidouEdited = false;
  StatusBar1->Panels()->Items(1)->SetText("");
  P_Sidou_Btn->SetColor(kSidouOffColor);
  SubPnL->SetVisible(false);
  OpenCloseBtn->SetVisible(false);
  plButton2->SetVisible(true);
  FmCloseBtn->SetVisible(true);
}

void TRy_CkDayF::Sidou_End() {
  bool keep = true;
  // The question appears just when something was edited and can still be undone; otherwise the day
  // is kept as it stands.
  if (FSidouEdited && Editor.UndoEnabled()) keep = AskOkNoAlert("上書きチェック", ",,編集内容で,上書きしますか　？,", 10, "");
  Editor.GuidanceOff(keep);
  Sidou_Reset();
  // Needed after the reset, because the cell tint and the undo button depend on SidouSW.
  ShowEditor();
}

void TRy_CkDayF::P_Sidou_BtnClick(TObject*) {
  if (SidouSW) {
    Sidou_End();
  } else {
    Sidou_Start();
  }
}

void TRy_CkDayF::OpenCloseBtnClick(TObject*) { SubPnL->SetVisible(!SubPnL->Visible()); }

// ---- The chart panel ----

void TRy_CkDayF::ZoomSet() {
  Memo1->Font()->SetSize(SpinEdit1->Value());
  // The same setting drives both texts: 12 gives the memo size 12 and the rich edit zoom 120.
  MCmtRed->SetZoom(SpinEdit1->Value() * 10);
}

void TRy_CkDayF::SpinEdit1Change(TObject*) { ZoomSet(); }

void TRy_CkDayF::ChartBtnClick(TObject*) {
  // Comes before the scores are worked out, so unsaved changes are offered for saving first.
  Sjinp_SaveCheck();
  Ck_PnL->SetVisible(true);
  Ck_PnL->BringToFront();
  // Scores, classes and advice build on one another, so these calls must stay in this order.
  DayEvaluationOf(Editor.TotalsCells());
  // The advice is chosen by the classes of these scores, not by those an earlier evaluation left.
  EvalClasses();
  MealAdviceShow(MCmtRed);
  ZoomSet();
  Series1->Clear();
  Series2->Clear();
  const char* const meals[3] = {"朝", "昼", "夜"};
  for (Integer k = 1; k <= 10; ++k) {
    AnsiString label;
    if (k <= 5) {
      // Ten points take their labels from three places: 1 to 5 from headings 1 to 5 of the totals
      // grid, 6 to 8 from the meal names, and 9 and 10 from headings 6 and 7.
      label = SGrid2->Cells(k, 0);
    } else if (k <= 8) {
      label = meals[k - 6];
    } else {
      label = SGrid2->Cells(k - 3, 0);
    }
    Series1->Add(DayScores[k - 1], label);
    // The line marks the target: 10 at every point.
    Series2->Add(10, label);
  }
  const AnsiString gif = EvalAnimationPath();
  if (FileExists(gif)) {
    try {
      FGif->LoadFromFile(gif);
    } catch (const Exception&) {
      // A file that cannot be read gives an empty image instead of a partly loaded one, and the
      // panel opens without animation.
      FGif = std::make_unique<TGIFImage>();
    }
  } else {
    FGif = std::make_unique<TGIFImage>();
  }
  // FGif may have been replaced above, which frees the earlier image, so the animator must be
  // given the present one.
  GifAnim->SetImage(FGif.get());
  GifAnim->SetAnimate(!FGif->Empty());
  // An empty image has no first frame to select.
  if (!FGif->Empty()) GifAnim->SetFrameIndex(0);
  SjLab->SetCaption(CurHyouka.Text);
  MoveMouseToControl(Ck_PnLRetBtn, 0, 3);
}

void TRy_CkDayF::Ck_PnLRetBtnClick(TObject*) { Ck_PnL->SetVisible(false); }

void TRy_CkDayF::GifDpBtnClick(TObject*) { GifAnim->SetAnimate(!GifAnim->Animate()); }

void TRy_CkDayF::Btn_HpDfn_Call(TObject* Sender) {
  // The cast is unchecked, so this handler may be attached to speed buttons only.
  auto* button = static_cast<TSpeedButton*>(Sender);
  const Integer tag = button->Tag();
  if (tag >= 1 && tag <= 5) {
    // For tags 1 to 5 the button's caption is the help topic, so changing a caption also changes
    // which help is looked up.
    ShowDfnHelp(button->Caption(), 2);
  } else if (tag == 11) {
    ShowDfnHelp("バランスチェック", 2);
  }
}

// ---- Printing ----

void TRy_CkDayF::ScCopyBtnClick(TObject*) {
  MCmtRed->SetVisible(false);
  // For printing, the plain memo takes the place of the rich edit, with the same text and bounds;
  // the two are swapped back afterwards.
  Memo1->SetText(MCmtRed->Text());
  Memo1->SetBounds(MCmtRed->Left(), MCmtRed->Top(), MCmtRed->Width(), MCmtRed->Height());
  Memo1->SetVisible(true);
  PrintFormImage(this, poLandscape);
  Memo1->SetVisible(false);
  MCmtRed->SetVisible(true);
}

// ---- Other screens ----

void TRy_CkDayF::HyoukaBtnClick(TObject*) {
  Sjinp_SaveCheck();
  ZmImgFm->SetVisible(false);
  // Renews KomaImgBak, which is handed to the evaluation screen in the next line.
  Cyapuchar();
  Kiroku2_Call(2, DayKey.Kcode, KomaImgBak, SGrid2, DayKey.Date);
}

void TRy_CkDayF::P_Sanshou_BtnClick(TObject*) {
  AnsiString code;
  Integer id = 0;
  if (!Sanshou_Call(code, id)) return;
  // The undo copy is taken before the chosen day is loaded, so the day edited until now can be
  // brought back.
  Editor.ToSelr_BkDataSet();
  if (LoadDayById(code, id)) Editor.FromSelr_BkDataSet(ShokujiRows);
  // The load may have used another client's code; this returns to the client whose day is being
  // edited, whether or not the load succeeded.
  KnjLocateByKcode(DayKey.Kcode);
  ShowEditor();
}

void TRy_CkDayF::SeetPrnBtnClick(TObject*) {
  // The survey sheet prints the shared client profile; the current client record stays as loaded (the frame
  // gives no body date, and the day is saved with that record's body).
  kjf->Frame2Knj(MokKojin);
  List0_Call();
}

void TRy_CkDayF::RSansouBtnClick(TObject*) { MokuhyouSubPage_Call(6, 0, 4); }
