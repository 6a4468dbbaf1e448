#include "app/days/month_calendar.h"

#include <map>
#include <memory>

#include "app/days/survey_day.h"
#include "base/date_texts.h"
#include "base/month_calendar.h"
#include "controls/pl_button.h"
#include "controls/s_grid2.h"
#include "controls/win_place.h"
#include "platform/jvcl/items_panel.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/numbers.h"
#include "platform/rtl/string_list.h"
#include "platform/vcl/application.h"
#include "platform/vcl/date_pickers.h"
#include "platform/vcl/label.h"
#include "platform/vcl/panel.h"
#include "platform/vcl/status_bar.h"

const char* const kCalList3MonthNames[12] = {"JANUARY", "FEBURARY", "MARCH",     "APRIL",   "MAY",      "JUNE",
                                             "JULY",    "AUGUST",   "SEPTEMBER", "OCTOBER", "NOBEMBER", "DECEMMBER"};

namespace {

// The picker shows only on a frame wider than this.
constexpr Integer kPickerMinFrameWidth = 450;

std::map<AnsiString, TCalList3ChangeHandler>& CalList3Hosts() {
  static std::map<AnsiString, TCalList3ChangeHandler> hosts;
  return hosts;
}

TSpeedButton* MonthButton(TCalList3Fm* Frame, TWinControl* Parent, const char* Name, Integer Tag, Integer Left,
                          const char* Caption, const char* Hint) {
  auto* b = new TSpeedButton(Frame);
  b->SetName(Name);
  b->SetParent(Parent);
  b->SetBounds(Left, 2, 26, 22);
  b->SetFlat(true);
  b->SetTag(Tag);
  b->SetCaption(Caption);
  b->SetHint(Hint);
  b->SetShowHint(true);
  b->OnClick = [Frame](TObject* s) { Frame->CallendarClic(s); };
  return b;
}

TLabel* HeaderLabel(TCalList3Fm* Frame, TWinControl* Parent, const char* Name, Integer Left, Integer Width) {
  auto* l = new TLabel(Frame);
  l->SetName(Name);
  l->SetParent(Parent);
  l->SetBounds(Left, 4, Width, 18);
  l->SetCaption("");
  l->Font()->SetStyle(fsBold);
  return l;
}

}  // namespace

void RegisterCalList3Host(const AnsiString& ParentName, TCalList3ChangeHandler Handler) {
  CalList3Hosts()[ParentName] = Handler;
}

TCalList3Fm::TCalList3Fm(TComponent* AOwner) : TFrame(AOwner) {
  SetName("CalFm");
  SetBounds(0, 0, 790, 520);

  plButton2 = new TPanel(this);
  plButton2->SetName("plButton2");
  plButton2->SetParent(this);
  plButton2->SetAlign(alTop);
  plButton2->SetHeight(26);
  plButton2->SetCaption("");
  SpeedButton1 = MonthButton(this, plButton2, "SpeedButton1", 1, 4, "<<", "前年");
  SpeedButton2 = MonthButton(this, plButton2, "SpeedButton2", 2, 30, "<", "前月");
  LbYera = HeaderLabel(this, plButton2, "LbYera", 62, 40);
  LbMonth = HeaderLabel(this, plButton2, "LbMonth", 104, 24);
  LbMonth1 = HeaderLabel(this, plButton2, "LbMonth1", 132, 100);
  SpeedButton4 = MonthButton(this, plButton2, "SpeedButton4", 3, 236, ">", "次月");
  SpeedButton3 = MonthButton(this, plButton2, "SpeedButton3", 4, 262, ">>", "次年");

  DateTimePicker1 = new TDateTimePicker(this);
  DateTimePicker1->SetName("DateTimePicker1");
  DateTimePicker1->SetParent(plButton2);
  DateTimePicker1->SetBounds(300, 2, 110, 22);
  DateTimePicker1->SetFormat(" yy/MM/dd");
  DateTimePicker1->SetEnabled(false);

  DateEd = new TEdit(this);
  DateEd->SetName("DateEd");
  DateEd->SetParent(plButton2);
  DateEd->SetBounds(420, 2, 80, 22);
  DateEd->SetVisible(false);
  DateEd->OnChange = [this](TObject* s) { DateEdChange(s); };

  WeekPaL = new TJvItemsPanel(this);
  WeekPaL->SetName("WeekPaL");
  WeekPaL->SetParent(this);
  WeekPaL->SetAlign(alLeft);
  WeekPaL->SetWidth(24);
  TStringList weeks;
  weeks.SetCommaText("1,2,3,4,5,6");
  WeekPaL->SetItems(&weeks);

  Sg1 = new TSGrid2(this);
  Sg1->SetName("Sg1");
  Sg1->SetParent(this);
  Sg1->SetAlign(alClient);
  Sg1->SetColCount(7);
  Sg1->SetRowCount(7);
  Sg1->SetFixedCols(0);
  Sg1->SetFixedRows(1);
  Sg1->SetStartOfWeek(0);
  Sg1->SetCalendarFg(true);
  Sg1->SetAutoResize(true);
  Sg1->OnClick = [this](TObject* s) { Sg1Click(s); };
}

void TCalList3Fm::FrameCreate(Integer StartOfWeek, Integer WeekW, TDateTime Date) {
  DateTimePicker1->SetVisible(Width() > kPickerMinFrameWidth);
  Sg1->SetStartOfWeek(StartOfWeek);
  Sg1->SetCalenWeekW(WeekW);
  FrameDate = Date;
  ChangrCallendar(0);
}

void TCalList3Fm::CallendarClic(TObject* Sender) {
  if (const auto* button = dynamic_cast<const TComponent*>(Sender)) ChangrCallendar(button->Tag());
}

void TCalList3Fm::ChangrCallendar(Integer Kind) {
  Word y = 0, m = 0, d = 0;
  DecodeDate(FrameDate, y, m, d);
  Integer year = y, month = m;
  switch (Kind) {
    case 1: --year; break;
    case 2: --month; break;
    case 3: ++month; break;
    case 4: ++year; break;
    default: break;
  }
  if (month > 12) {
    month = 1;
    ++year;
  } else if (month < 1) {
    month = 12;
    --year;
  }
  const Integer day = ClampDayToMonth(year, month, d);
  const TDateTime date = EncodeDate(static_cast<Word>(year), static_cast<Word>(month), static_cast<Word>(day));
  LbYera->SetCaption(IntToStr(year));
  LbMonth->SetCaption(IntToStr(month));
  LbMonth1->SetCaption(kCalList3MonthNames[month - 1]);
  FrameDate = date;
  CalendarStart = CalendarStartDate(date);
  Sg1->SetCalendarDate(date);
  DateTimePicker1->SetDate(date);
  DateEd->SetText(FormatDateByLayout(2, date));
  plButton2->SetHeight(Sg1->RowHeights(0));
  // The bar's buttons and date box take the bar's height, so none stands past its edge.
  for (int i = 0; i < plButton2->ControlCount(); ++i) {
    TControl* c = plButton2->Controls(i);
    c->SetBounds(c->Left(), 0, c->Width(), plButton2->ClientHeight());
  }
  TStringList weeks;
  for (Integer i = 1; i < Sg1->RowCount(); ++i) weeks.Add(IntToStr(i));
  WeekPaL->SetItems(&weeks);
  WeekPaL->Invalidate();
}

void TCalList3Fm::Sg1Click(TObject*) {
  if (Sg1->Row() < 1) return;
  FrameDate = WeekStartDate(Sg1->Col(), Sg1->Row());
  DateTimePicker1->SetDate(FrameDate);
}

void TCalList3Fm::DateEdChange(TObject* Sender) {
  TWinControl* host = Parent();
  if (host == nullptr) return;
  if (host->Name() == "Ry_DaySelF") {
    if (auto* daySel = dynamic_cast<TRy_DaySelF*>(host)) daySel->CalList3Change(Sender);
    return;
  }
  const auto found = CalList3Hosts().find(host->Name());
  if (found != CalList3Hosts().end() && found->second) found->second(host, Sender);
}

TRy_MonthCalendarF::TRy_MonthCalendarF(TComponent* AOwner) : TForm(AOwner) {
  BeginLoading();
  SetName("Ry_MonthCalendarF");
  SetCaption("設定日の指定");
  SetBorderStyle(bsToolWindow);
  SetClientWidth(240);
  SetClientHeight(230);
  Font()->SetName("ＭＳ Ｐゴシック");
  Font()->SetHeight(-12);

  TaitolTx = new TplButton(this);
  TaitolTx->SetName("TaitolTx");
  TaitolTx->SetParent(this);
  TaitolTx->SetAlign(alTop);
  TaitolTx->SetHeight(30);
  TaitolTx->SetHasFocus(false);
  TaitolTx->CaptionA()->SetCaption("設定日の指定");
  TaitolTx->CaptionA()->SetAlignment(TplBtnAlignment::taLeft);
  TaitolTx->CaptionA()->SetLeft(8);

  Btn_About = new TSpeedButton(this);
  Btn_About->SetName("Btn_About");
  Btn_About->SetParent(TaitolTx);
  Btn_About->SetBounds(120, 3, 54, 24);
  Btn_About->SetCaption("中止");
  Btn_About->OnClick = [this](TObject* s) { Btn_AboutClick(s); };

  Btn_RetOk = new TSpeedButton(this);
  Btn_RetOk->SetName("Btn_RetOk");
  Btn_RetOk->SetParent(TaitolTx);
  Btn_RetOk->SetBounds(178, 3, 54, 24);
  Btn_RetOk->SetCaption("Set");
  Btn_RetOk->OnClick = [this](TObject* s) { Btn_RetOkClick(s); };

  StatusBar1 = new TStatusBar(this);
  StatusBar1->SetName("StatusBar1");
  StatusBar1->SetParent(this);

  MonthCalendar1 = new TMonthCalendar(this);
  MonthCalendar1->SetName("MonthCalendar1");
  MonthCalendar1->SetParent(this);
  MonthCalendar1->SetAlign(alClient);
  MonthCalendar1->SetMultiSelect(true);
  MonthCalendar1->SetMaxSelectRange(120);

  WinPlace1 = new TWinPlace(this);
  WinPlace1->SetName("WinPlace1");

  OnCreate = [this](TObject* s) { FormCreate(s); };
  OnDestroy = [this](TObject* s) { FormDestroy(s); };
  EndLoading();
  DoCreate();
}

TRy_MonthCalendarF::~TRy_MonthCalendarF() { DoDestroy(); }

void TRy_MonthCalendarF::FormCreate(TObject*) { WinPlace1->RestorePlacement(); }

void TRy_MonthCalendarF::FormDestroy(TObject*) { WinPlace1->SavePlacement(); }

void TRy_MonthCalendarF::Btn_RetOkClick(TObject*) { SetModalResult(mrOk); }

void TRy_MonthCalendarF::Btn_AboutClick(TObject*) { SetModalResult(mrAbort); }

bool MonthCalendar_Call(TDateTime& Date, TDateTime& EndDate) {
  std::unique_ptr<TRy_MonthCalendarF> form(new TRy_MonthCalendarF(Application));
  form->MonthCalendar1->SetDate(Date);
  form->MonthCalendar1->SetEndDate(Date);
  if (form->ShowModal() != mrOk) return false;
  Date = form->MonthCalendar1->Date();
  EndDate = form->MonthCalendar1->EndDate();
  return true;
}
