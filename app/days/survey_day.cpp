/*
 * Builds the modal calendar in code and turns the way it is closed into a date. DaySel_Call fills
 * in the client, message and start date before ShowModal, and activation then opens the calendar
 * on SelDate. The day notes are looked up by the code in E_Code, so that read-only box is input
 * for them as well as display. SelDate changes only when the OK button copies the picker's date
 * into it; the bottom bar also ends with mrOk but leaves the caller's date.
 */
#include "app/days/survey_day.h"

#include <memory>

#include "app/data_module.h"
#include "app/days/month_calendar.h"
#include "app/meal_record.h"
#include "services/form_print.h"
#include "base/grid_helpers.h"
#include "base/help.h"
#include "base/ini_settings.h"
#include "base/month_calendar.h"
#include "base/mouse_pointer.h"
#include "controls/pl_button.h"
#include "controls/s_grid2.h"
#include "controls/win_place.h"
#include "platform/rtl/format.h"
#include "platform/vcl/application.h"
#include "platform/vcl/date_pickers.h"
#include "platform/vcl/label.h"
#include "platform/vcl/panel.h"
#include "platform/vcl/splitter.h"
#include "platform/vcl/status_bar.h"

namespace {

// The bottom bar's height when the settings hold none (or one that would hide the bar).
constexpr Integer kMesBtnHeight = 46;
// Picker colours while the pointer is over the OK button and after it has left, which tie the
// button to the date it would return.
constexpr TColor kPickerOverOk = static_cast<TColor>(11192063);
constexpr TColor kPickerNormal = static_cast<TColor>(14671839);

// Needs plButton2 to exist already, because it becomes the parent; the form owns the button and
// frees it.
TSpeedButton* HeaderButton(TRy_DaySelF* Form, const char* Name, Integer Left, Integer Width, const char* Caption,
                           const char* Hint) {
  auto* b = new TSpeedButton(Form);
  b->SetName(Name);
  b->SetParent(Form->plButton2);
  b->SetBounds(Left, 3, Width, 26);
  b->SetCaption(Caption);
  b->SetHint(Hint);
  b->SetShowHint(true);
  return b;
}

}  // namespace

// Handlers are attached before DoCreate at the end, since that call fires OnCreate and FormCreate
// needs WinPlace1 and MesBtn in place.
TRy_DaySelF::TRy_DaySelF(TComponent* AOwner) : TForm(AOwner) {
  BeginLoading();
  SetName("Ry_DaySelF");
  SetCaption("調査日の指定");
  SetClientWidth(800);
  SetClientHeight(640);
  Font()->SetName("ＭＳ Ｐゴシック");
  Font()->SetHeight(-12);

  plButton2 = new TPanel(this);
  plButton2->SetName("plButton2");
  plButton2->SetParent(this);
  plButton2->SetAlign(alTop);
  plButton2->SetHeight(32);
  plButton2->SetCaption("");

  E_NAme = new TEdit(this);
  E_NAme->SetName("E_NAme");
  E_NAme->SetParent(plButton2);
  E_NAme->SetBounds(8, 5, 160, 22);
  E_NAme->SetReadOnly(true);
  E_NAme->SetText("");
  Label1 = new TLabel(this);
  Label1->SetName("Label1");
  Label1->SetParent(plButton2);
  Label1->SetBounds(172, 9, 16, 16);
  Label1->SetCaption("様");
  E_Code = new TEdit(this);
  E_Code->SetName("E_Code");
  E_Code->SetParent(plButton2);
  E_Code->SetBounds(196, 5, 100, 22);
  E_Code->SetReadOnly(true);
  E_Code->SetText("");

  HelpBtn = HeaderButton(this, "HelpBtn", 560, 30, "?", "Help");
  HelpBtn->OnClick = [this](TObject* s) { HelpBtnClick(s); };
  ScCopyBtn = HeaderButton(this, "ScCopyBtn", 594, 30, "印", "画面ｺﾋﾟ-");
  ScCopyBtn->OnClick = [this](TObject* s) { ScCopyBtnClick(s); };
  RetAboutBtn = HeaderButton(this, "RetAboutBtn", 640, 70, "中止", "");
  RetAboutBtn->OnClick = [this](TObject* s) { RetAboutBtnClick(s); };
  RetOkBtn = HeaderButton(this, "RetOkBtn", 716, 70, "OK", "");
  RetOkBtn->OnClick = [this](TObject* s) { RetOkBtnClick(s); };
  RetOkBtn->OnMouseEnter = [this](TObject* s) { RetOkBtnMouseEnter(s); };
  RetOkBtn->OnMouseLeave = [this](TObject* s) { RetOkBtnMouseLeave(s); };

  StatusBar1 = new TStatusBar(this);
  StatusBar1->SetName("StatusBar1");
  StatusBar1->SetParent(this);

  MesBtn = new TplButton(this);
  MesBtn->SetName("MesBtn");
  MesBtn->SetParent(this);
  MesBtn->SetAlign(alBottom);
  MesBtn->SetHeight(kMesBtnHeight);
  MesBtn->CaptionA()->SetCaption("調査日を指定します。");
  MesBtn->CaptionB()->SetCaption("　ダブルｸﾘｯｸ");
  // The bar closes the form through its own modal result and bypasses RetOkBtnClick, so a day
  // picked in the grid is not copied to SelDate.
  MesBtn->SetModalResult(mrOk);

  Splitter1 = new TSplitter(this);
  Splitter1->SetName("Splitter1");
  Splitter1->SetParent(this);
  Splitter1->SetAlign(alBottom);
  Splitter1->SetHeight(4);

  CalFm = new TCalList3Fm(this);
  CalFm->SetParent(this);
  CalFm->SetAlign(alClient);
  CalFm->Sg1->SetDefaultColWidth(109);
  CalFm->Sg1->SetDefaultRowHeight(75);
  // Row 0 is the heading. Its height is set after the default because setting a VCL grid's default
  // row height resets the individual heights.
  CalFm->Sg1->SetRowHeights(0, 24);
  CalFm->Sg1->OnDblClick = [this](TObject* s) { SG1DblClick(s); };

  WinPlace1 = new TWinPlace(this);
  WinPlace1->SetName("WinPlace1");

  OnCreate = [this](TObject* s) { FormCreate(s); };
  OnActivate = [this](TObject* s) { FormActivate(s); };
  OnDestroy = [this](TObject* s) { FormDestroy(s); };
  EndLoading();
  DoCreate();
}

// Fires OnDestroy here, while the child controls still exist, as FormDestroy reads the bar's
// height and saves the window placement.
TRy_DaySelF::~TRy_DaySelF() { DoDestroy(); }

// A stored bar height of 80 is used as it is; 0, -1 or no entry gives 46. The form's Name is the
// settings section, so renaming the form would lose the saved height.
void TRy_DaySelF::FormCreate(TObject*) {
  WinPlace1->RestorePlacement();
  const Integer height = IniReadInt(Name(), "MesBtn", kMesBtnHeight);
  MesBtn->SetHeight(height > 0 ? height : kMesBtnHeight);
}

// The calendar is built first because a date's column and row depend on the month shown; the
// pointer is then put on that cell.
void TRy_DaySelF::FormActivate(TObject*) {
  CalFm->FrameCreate(0, 7, SelDate);
  Integer col = 0, row = 0;
  WeekIndexOfDate(col, row, SelDate);
  MoveMouseToCell(CalFm->Sg1, col, row, 1);
}

// The flag makes a second call do nothing, so the settings are written once per form.
void TRy_DaySelF::FormDestroy(TObject*) {
  if (FDestroyed) return;
  FDestroyed = true;
  WinPlace1->SavePlacement();
  IniWriteInt(Name(), "MesBtn", MesBtn->Height());
}

void TRy_DaySelF::RetOkBtnClick(TObject*) {
  SelDate = CalFm->DateTimePicker1->Date();
  SetModalResult(mrOk);
}

void TRy_DaySelF::RetAboutBtnClick(TObject*) { SetModalResult(mrAbort); }

void TRy_DaySelF::RetOkBtnMouseEnter(TObject*) { CalFm->DateTimePicker1->SetColor(kPickerOverOk); }

void TRy_DaySelF::RetOkBtnMouseLeave(TObject*) { CalFm->DateTimePicker1->SetColor(kPickerNormal); }

// A double click does not close the form; it only brings the pointer to OK, which must still be
// pressed.
void TRy_DaySelF::SG1DblClick(TObject*) { MoveMouseToControl(RetOkBtn, 3, 3); }

void TRy_DaySelF::ScCopyBtnClick(TObject*) { PrintFormImage(this, poLandscape); }

void TRy_DaySelF::HelpBtnClick(TObject*) { ShowHelpContext(0, "70"); }

void TRy_DaySelF::CalList3Change(TObject*) { ChangCallendar_Call(); }

// Clears the old contents before refilling, so nothing from the previous month stays. The heading
// row is left out of the count: seven rows give 6 * 7 = 42 days, numbered 0 to 41.
void TRy_DaySelF::ChangCallendar_Call() {
  ClearGridCells(CalFm->Sg1);
  CalFm->Sg1->ClearCellLists();
  const Integer cells = (CalFm->Sg1->RowCount() - 1) * 7;
  for (Integer n = 0; n < cells; ++n) Grid_DataSet(n);
  CalFm->Sg1->Repaint();
}

// CellNo counts days from CalendarStart, while the note's index comes from the grid's column and
// row. With a start of 26 April, cell 17 is 13 May and its note begins "17,,"; a day without an
// evaluation has nothing after the commas.
void TRy_DaySelF::Grid_DataSet(Integer CellNo) {
  const TDateTime day = CalendarStart + CellNo;
  Integer col = 0, row = 0;
  WeekIndexOfDate(col, row, day);
  const Integer entry = row * 7 + col;
  TStringList* notes = CalFm->Sg1->CellNotes();
  // A day whose position has no slot in the note list is skipped.
  if (entry < 0 || entry >= notes->Count()) return;
  notes->Put(entry, Format("%d,,%s", {CellNo, DayEvaluationText(E_Code->Text(), day)}));
}

// The client is located and the code set before ShowModal, so both are ready when the notes are
// built. The result is read from the form before the unique_ptr frees it.
TDateTime DaySel_Call(const AnsiString& Name, const AnsiString& Code, const AnsiString& Message, TDateTime Date) {
  std::unique_ptr<TRy_DaySelF> form(new TRy_DaySelF(Application));
  KnjLocate("Kcode", Code);
  form->E_NAme->SetText(Name);
  form->E_Code->SetText(Code);
  form->SelDate = Date;
  form->MesBtn->CaptionA()->SetCaption(Message);
  const bool ok = form->ShowModal() == mrOk;
  return ok ? form->SelDate : 0;
}
