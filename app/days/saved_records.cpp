// One piece for the saved-records list: the read of the list (from the mirrors, or by the walk through the
// tables), its filters and the grid that shows only the rows in view share the form's state of the current
// read, which a cut would have to publish.
#include "app/days/saved_records.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <memory>

#include "app/client_index.h"
#include "app/data_module.h"
#include "app/days/input_dialog.h"
#include "app/days/month_calendar.h"
#include "app/meal_record.h"
#include "app/table_stamp.h"
#include "base/date_texts.h"
#include "services/form_print.h"
#include "services/table_helpers.h"
#include "services/yes_or_no3.h"
#include "base/help.h"
#include "base/ini_controls.h"
#include "base/input_fields.h"
#include "base/kana.h"
#include "base/mouse_pointer.h"
#include "base/text_split.h"
#include "controls/s_grid_ex.h"
#include "controls/win_place.h"
#include "db/components/table_component.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/format.h"
#include "platform/rtl/numbers.h"
#include "platform/rtl/strings.h"
#include "platform/vcl/application.h"
#include "platform/vcl/com_ctrls.h"
#include "platform/vcl/ext_ctrls_misc.h"
#include "platform/vcl/label.h"
#include "platform/vcl/panel.h"
#include "platform/vcl/status_bar.h"
#include "platform/vcl/std_ctrls.h"
#include "platform/vcl/timer.h"

AnsiString SanshouLabel;

Integer TRy_SanshouF::StepReadAbove = 5000;
double TRy_SanshouF::StepMilliseconds = 15;

namespace {

constexpr Integer kSavedDayFieldCount = 12;
// The fields after the label: the five groups, their sum and the energy, numbers without commas.
constexpr Integer kSavedDayTailFields = 7;
constexpr Integer kMinDataRows = 20;
constexpr TColor kOkSelectColor = static_cast<TColor>(12648322);
constexpr TColor kDeleteSelectColor = static_cast<TColor>(4227327);
// Tabs 1 to 10 are the kana rows; more lines than this under one of them bring up the row's buttons.
constexpr Integer kKanaButtonsAbove = 6;
// The grid holds the texts of the rows in view and of this many rows below them, so that a taller window
// shows whole rows before the grid tells of its new size.
constexpr Integer kRowsBeyondView = 60;

const char* const kSanshouTitles[kSavedDayFieldCount] = {"Ｎｏ", "名前", "code", "実施日", "料理ラベル", "主食",
                                                         "副菜", "主菜", "乳製", "果物", "計Sv", "Kcal"};
const Integer kSanshouWidths[kSavedDayFieldCount] = {40, 120, 86, 80, 100, 44, 44, 44, 44, 44, 50, 50};

// The client's name as the master lines hold it.
AnsiString ClientNameOf(const AnsiString& Code, const TKnjCodeLookup& Lookup) {
  const Integer b = Lookup.IndexOf(Code);
  return b >= 0 && b < static_cast<Integer>(KnjBlocks.size()) ? KnjBlocks[b].Kojin.Name : AnsiString();
}

// The client's reading; false when the client is not in the client list.
bool ClientReadingOf(const AnsiString& Code, AnsiString& Reading, const TKnjCodeLookup& Lookup) {
  const Integer b = Lookup.IndexOf(Code);
  if (b < 0 || b >= static_cast<Integer>(KnjBlocks.size())) return false;
  Reading = KnjBlocks[b].Kojin.Yomi;
  return true;
}

// Fields 3 to 11 of a line from what follows its name: "," Code "," Sday "," LabelStr, then the five
// groups, their sum and Kcal, numbers without commas. A label holding "," stays whole.
void SplitLineTail(const AnsiString& Tail, const AnsiString& Code, TSavedDayFields& Fields) {
  size_t end = Tail.size();
  for (Integer k = kSavedDayFieldCount - 1; k >= kSavedDayFieldCount - kSavedDayTailFields; --k) {
    const size_t comma = end == 0 ? AnsiString::npos : Tail.rfind(',', end - 1);
    const size_t from = comma == AnsiString::npos ? 0 : comma + 1;
    Fields[k] = Tail.substr(from, end - from);
    end = comma == AnsiString::npos ? 0 : comma;
  }
  const AnsiString head = "," + Code + ",";
  if (Tail.compare(0, head.size(), head) != 0 || end < head.size()) return;
  const AnsiString middle = Tail.substr(head.size(), end - head.size());
  const size_t comma = middle.find(',');
  Fields[3] = middle.substr(0, comma);
  Fields[4] = comma == AnsiString::npos ? AnsiString() : middle.substr(comma + 1);
}

// Field 4 alone, as SplitLineTail gives it.
AnsiString LabelOfLineTail(const AnsiString& Tail, const AnsiString& Code) {
  size_t end = Tail.size();
  for (Integer k = 0; k < kSavedDayTailFields; ++k) {
    const size_t comma = end == 0 ? AnsiString::npos : Tail.rfind(',', end - 1);
    if (comma == AnsiString::npos) return AnsiString();
    end = comma;
  }
  const AnsiString head = "," + Code + ",";
  if (Tail.compare(0, head.size(), head) != 0 || end < head.size()) return AnsiString();
  const size_t comma = Tail.find(',', head.size());
  return comma == AnsiString::npos || comma >= end ? AnsiString() : Tail.substr(comma + 1, end - comma - 1);
}

}  // namespace

TSavedDayFields SavedDayFields(Integer i) { return SavedDayFields(i, TKnjCodeLookup()); }

TSavedDayFields SavedDayFields(Integer i, const TKnjCodeLookup& Lookup) {
  TSavedDayFields fields(kSavedDayFieldCount);
  if (i < 0 || i >= SavedDayLines.Count()) return fields;
  const AnsiString& line = SavedDayLines[i];
  const AnsiString id = i < SavedDayIds.Count() ? SavedDayIds[i] : AnsiString();
  const AnsiString code = i < SavedDayCodes.Count() ? SavedDayCodes[i] : AnsiString();
  // The numbers at the end hold no comma: cut them off from the back.
  size_t end = line.size();
  for (Integer k = kSavedDayFieldCount - 1; k >= kSavedDayFieldCount - kSavedDayTailFields; --k) {
    const size_t comma = end == 0 ? AnsiString::npos : line.rfind(',', end - 1);
    const size_t from = comma == AnsiString::npos ? 0 : comma + 1;
    fields[k] = line.substr(from, end - from);
    end = comma == AnsiString::npos ? 0 : comma;
  }
  // The front: the Id, the name and the code are known, the day holds no comma, the label is the rest.
  fields[0] = id;
  fields[2] = code;
  const AnsiString name = ClientNameOf(code, Lookup);
  const AnsiString head = id + "," + name + "," + code + ",";
  AnsiString middle = line.substr(0, end);
  if (middle.compare(0, head.size(), head) == 0) {
    fields[1] = name;
    middle = middle.substr(head.size());
  } else {
    // A name the client list no longer gives: the code's field after the name ends it.
    const AnsiString mark = "," + code + ",";
    const size_t at = middle.find(mark, id.size() + 1);
    if (at == AnsiString::npos) return fields;
    fields[1] = middle.substr(id.size() + 1, at - id.size() - 1);
    middle = middle.substr(at + mark.size());
  }
  const size_t comma = middle.find(',');
  fields[3] = middle.substr(0, comma);
  fields[4] = comma == AnsiString::npos ? AnsiString() : middle.substr(comma + 1);
  return fields;
}

TRy_SanshouF::TRy_SanshouF(TComponent* AOwner) : TForm(AOwner) {
  BeginLoading();
  SetName("Ry_SanshouF");
  SetCaption("デ－タ参照");
  SetClientWidth(860);
  SetClientHeight(700);
  Font()->SetName("ＭＳ Ｐゴシック");
  Font()->SetHeight(-12);

  Panel1 = new TPanel(this);
  Panel1->SetName("Panel1");
  Panel1->SetParent(this);
  Panel1->SetAlign(alTop);
  Panel1->SetHeight(96);
  Panel1->SetCaption("");

  TabC1 = new TTabControl(this);
  TabC1->SetName("TabC1");
  TabC1->SetParent(Panel1);
  TabC1->SetBounds(4, 4, 520, 26);
  TStringList tabs;
  tabs.SetCommaText("全,あ,か,さ,た,な,は,ま,や,ら,わ,1,A");
  TabC1->SetTabs(&tabs);
  TabC1->SetTabIndex(0);
  TabC1->OnChange = [this](TObject* s) { TabC1Change(s); };

  Panel4 = new TPanel(this);
  Panel4->SetName("Panel4");
  Panel4->SetParent(Panel1);
  Panel4->SetBounds(528, 4, 160, 26);
  Panel4->SetCaption("");
  Panel4->SetVisible(false);
  TSpeedButton** kana[5] = {&Sbtn0, &Sbtn1, &Sbtn2, &Sbtn3, &Sbtn4};
  for (Integer i = 0; i < 5; ++i) {
    auto* b = new TSpeedButton(this);
    b->SetName("Sbtn" + IntToStr(i));
    b->SetParent(Panel4);
    b->SetBounds(2 + i * 31, 1, 30, 24);
    b->SetCaption("");
    b->OnClick = [this](TObject* s) { Sbtn0Click(s); };
    *kana[i] = b;
  }

  Label1 = new TLabel(this);
  Label1->SetName("Label1");
  Label1->SetParent(Panel1);
  Label1->SetBounds(4, 40, 80, 16);
  Label1->SetCaption(" 　料理ラベル");
  InpCbx = new TComboBox(this);
  InpCbx->SetName("InpCbx");
  InpCbx->SetParent(Panel1);
  InpCbx->SetBounds(88, 36, 150, 22);
  InpCbx->SetImeMode(imHira);
  TStringList labels;
  labels.SetCommaText("一般食,減塩食,腎食,糖尿食,介護食");
  InpCbx->SetItems(&labels);
  InpCbx->OnSelect = [this](TObject* s) { InpCbxSelect(s); };
  InpCbx->OnKeyDown = [this](TObject* s, Word& k, TShiftState sh) { InpCbxKeyDown(s, k, sh); };
  InpCbxClearBtn = new TSpeedButton(this);
  InpCbxClearBtn->SetName("InpCbxClearBtn");
  InpCbxClearBtn->SetParent(Panel1);
  InpCbxClearBtn->SetBounds(240, 36, 22, 22);
  InpCbxClearBtn->SetCaption("×");
  InpCbxClearBtn->OnClick = [this](TObject* s) { InpCbxClearBtnClick(s); };

  BtnCalender_Call = new TSpeedButton(this);
  BtnCalender_Call->SetName("BtnCalender_Call");
  BtnCalender_Call->SetParent(Panel1);
  BtnCalender_Call->SetBounds(280, 36, 70, 22);
  BtnCalender_Call->SetCaption("実施日");
  BtnCalender_Call->SetHint("表示の条件の作成日を追加します。");
  BtnCalender_Call->SetShowHint(true);
  BtnCalender_Call->SetTag(2);
  BtnCalender_Call->OnClick = [this](TObject* s) { BtnCalender_CallClick(s); };

  CalPnL = new TPanel(this);
  CalPnL->SetName("CalPnL");
  CalPnL->SetParent(Panel1);
  CalPnL->SetBounds(356, 34, 220, 26);
  CalPnL->SetCaption("");
  DayHText = new TLabel(this);
  DayHText->SetName("DayHText");
  DayHText->SetParent(CalPnL);
  DayHText->SetBounds(4, 5, 180, 16);
  DayHText->SetCaption("");
  CalCancelBtn = new TSpeedButton(this);
  CalCancelBtn->SetName("CalCancelBtn");
  CalCancelBtn->SetParent(CalPnL);
  CalCancelBtn->SetBounds(192, 2, 24, 22);
  CalCancelBtn->SetCaption("×");
  CalCancelBtn->SetHint("取り消します。");
  CalCancelBtn->SetShowHint(true);
  CalCancelBtn->SetTag(3);
  CalCancelBtn->OnClick = [this](TObject* s) { BtnCalender_CallClick(s); };

  RadioGroup1 = new TRadioGroup(this);
  RadioGroup1->SetName("RadioGroup1");
  RadioGroup1->SetCaption("期間");
  RadioGroup1->SetParent(Panel1);
  RadioGroup1->SetBounds(584, 30, 210, 34);
  RadioGroup1->SetColumns(3);
  TStringList periods;
  periods.SetCommaText("1月,1週間,昨日～");
  RadioGroup1->SetItems(&periods);
  RadioGroup1->OnClick = [this](TObject* s) { RadioGroup1Click(s); };

  Ms_CheckBox = new TCheckBox(this);
  Ms_CheckBox->SetName("Ms_CheckBox");
  Ms_CheckBox->SetParent(Panel1);
  Ms_CheckBox->SetBounds(4, 70, 40, 18);
  Ms_CheckBox->SetCaption("mS");
  Ms_CheckBox->SetHint("マルチセレクト・スイッチ");
  Ms_CheckBox->SetShowHint(true);
  Ms_CheckBox->OnClick = [this](TObject* s) { Ms_CheckBoxClick(s); };
  Label_MaxDp = new TLabel(this);
  Label_MaxDp->SetName("Label_MaxDp");
  Label_MaxDp->SetParent(Panel1);
  Label_MaxDp->SetBounds(60, 72, 160, 16);
  Label_MaxDp->SetCaption("");

  auto button = [this](const char* Name, Integer Left, const char* Caption, const char* Hint) {
    auto* b = new TSpeedButton(this);
    b->SetName(Name);
    b->SetParent(Panel1);
    b->SetBounds(Left, 66, 64, 26);
    b->SetCaption(Caption);
    b->SetHint(Hint);
    b->SetShowHint(*Hint != 0);
    return b;
  };
  Btn_DataDel = button("Btn_DataDel", 440, "削除", "選択されているデ－タを削除します。");
  Btn_DataDel->OnClick = [this](TObject* s) { Btn_DataDelClick(s); };
  Btn_DataDel->OnMouseEnter = [this](TObject* s) { Btn_DataDelMouseEnter(s); };
  Btn_DataDel->OnMouseLeave = [this](TObject* s) { Btn_OkMouseLeave(s); };
  Btn_Help = button("Btn_Help", 520, "Help", "");
  Btn_Help->OnClick = [this](TObject* s) { Btn_HelpClick(s); };
  Btn_ScCopy = button("Btn_ScCopy", 588, "印刷", "画面のイメ-ジを印刷します。");
  Btn_ScCopy->OnClick = [this](TObject* s) { Btn_ScCopyClick(s); };
  Btn_About = button("Btn_About", 656, "中止", "");
  Btn_About->OnClick = [this](TObject* s) { Btn_AboutClick(s); };
  Btn_RetOk = button("Btn_RetOk", 724, "OK", "");
  Btn_RetOk->OnClick = [this](TObject* s) { Btn_RetOkClick(s); };
  Btn_RetOk->OnMouseEnter = [this](TObject* s) { Btn_OkMouseEnter(s); };
  Btn_RetOk->OnMouseLeave = [this](TObject* s) { Btn_OkMouseLeave(s); };

  StatusBar1 = new TStatusBar(this);
  StatusBar1->SetName("StatusBar1");
  StatusBar1->SetParent(this);

  Sg2 = new TSGridEx(this);
  Sg2->SetName("Sg2");
  Sg2->SetParent(this);
  Sg2->SetAlign(alClient);
  Sg2->SetColCount(kSavedDayFieldCount);
  Sg2->SetFixedCols(0);
  Sg2->SetRowCount(kMinDataRows + 1);
  Sg2->SetFixedRows(1);
  Sg2->SetDefaultRowHeight(26);
  Sg2->SetInputMode(0);
  Sg2->SetOptions(Sg2->Options() | goColSizing | goRowSelect);
  for (Integer c = 0; c < kSavedDayFieldCount; ++c) {
    Sg2->SetCells(c, 0, kSanshouTitles[c]);
    Sg2->SetColWidths(c, kSanshouWidths[c]);
  }
  Sg2->OnDblClick = [this](TObject* s) { Sg2DblClick(s); };
  Sg2->OnTopLeftChanged = [this](TObject*) { ShowRowsInView(false); };
  Sg2->OnResize = [this](TObject*) { ShowRowsInView(false); };

  WinPlace1 = new TWinPlace(this);
  WinPlace1->SetName("WinPlace1");

  StepTimer = new TTimer(this);
  StepTimer->SetName("StepTimer");
  StepTimer->SetEnabled(false);
  StepTimer->SetInterval(1);
  StepTimer->OnTimer = [this](TObject* s) { StepTimerTimer(s); };

  OnCreate = [this](TObject* s) { FormCreate(s); };
  OnActivate = [this](TObject* s) { FormActivate(s); };
  OnDestroy = [this](TObject* s) { FormDestroy(s); };
  EndLoading();
  DoCreate();
}

TRy_SanshouF::~TRy_SanshouF() { DoDestroy(); }

void TRy_SanshouF::FormCreate(TObject*) {
  FRead.clear();
  FShown.clear();
  WinPlace1->RestorePlacement();
  LoadSGridExColWidths(Name(), Sg2);
  CalPnL->SetVisible(false);
  FSelColor = Sg2->CellSelectColor();
  FromDay = 0;
  ToDay = Date();
}

void TRy_SanshouF::FormActivate(TObject*) {
  // Once per opening: coming back from the range dialog or a message keeps the list and the edited labels.
  if (FActivated) return;
  FActivated = true;
  ReadRecords();
  SelId = -1;
  SelCode.clear();
  SetCommaTextKeepBlanks(InpCbx->Items(), SaveTaitStr);
  InpCbx->SetText("");
  Panel4->SetVisible(false);
}

void TRy_SanshouF::FormDestroy(TObject*) {
  if (FDestroyed) return;
  FDestroyed = true;
  StopFirstRows();
  // A read in steps that the screen began holds a table open: it does not outlast the screen.
  if (SavedDays().Reading()) SavedDays().Forget();
  FShown.clear();
  FRead.clear();
  WinPlace1->SavePlacement();
  SaveSGridExColWidths(Name(), Sg2);
}

void TRy_SanshouF::ReadRecords() {
  // The remembered period applies while its panel shows it.
  if (CalPnL->Visible()) {
    SsavMas_Read("", SanshouLabel, ToDay, FromDay);
  } else {
    SsavMas_Read("", SanshouLabel, 0, 0);
  }
}

void TRy_SanshouF::SsavMas_Read(const AnsiString& Code, const AnsiString& Label, TDateTime To, TDateTime From) {
  const TReadTime pick(this);
  StopFirstRows();
  FClients.clear();
  FRead.clear();
  if (!Code.empty() || !ReadFromMirrors(Label, To, From, true)) {
    SavedDayList(Code, Label, To, From);
    ReadFromMasterLines();
  }
  Ssav_GridDataSet();
}

bool TRy_SanshouF::ReadFromMirrors(const AnsiString& Label, TDateTime To, TDateTime From, bool AllowFirstRows) {
  // The lines SavedDayList gives from the same mirrors, in the same order: the client table's order, each
  // client's days in the order of their Id; a filter on either table leaves the walk to list.
  TROVADATable* knj = D_M1->Knj_Tb;
  TROVADATable* ssav = D_M1->K_SsavTb;
  if (knj->Filtered() || ssav->Filtered()) return false;
  TClientCodes& clients = ClientCodes();
  TSavedDays& days = SavedDays();
  if (!clients.Refresh(knj)) return false;
  if (AllowFirstRows && !days.UpToDate(ssav) && ReadFirstRows(Label, To, From)) return true;
  if (!days.Refresh(ssav)) return false;
  SavedDayLines.Clear();
  SavedDayCodes.Clear();
  SavedDayIds.Clear();
  const TKnjCodeLookup lookup;
  for (const auto& [clientId, kcode] : clients.ById) {
    const auto found = days.ByCode.find(kcode);
    if (found == days.ByCode.end()) continue;
    Integer client = -1;
    for (const TSavedDayEntry& day : found->second) {
      if (From != 0 && (day.Day < From || day.Day > To)) continue;
      if (!Label.empty() && day.Label != Label) continue;
      if (client < 0) {
        client = static_cast<Integer>(FClients.size());
        FClients.push_back({kcode, ClientNameOf(kcode, lookup)});
      }
      FRead.push_back({client, day.Id, day.Tail, false});
    }
  }
  return true;
}

bool TRy_SanshouF::ReadFirstRows(const AnsiString& Label, TDateTime To, TDateTime From) {
  TROVADATable* ssav = D_M1->K_SsavTb;
  // A table the mirror cannot follow is listed by the walk, and a small one is read at once.
  if (!CurrentTableStamp(ssav->Cursor()).Known) return false;
  auto pager = std::make_unique<TClientDaysReader>(ssav);
  if (pager->TableCount() <= StepReadAbove) return false;
  FPager = std::move(pager);
  FPagerLabel = Label;
  FPagerTo = To;
  FPagerFrom = From;
  // Until every client's days are known the list is taken to hold every record of the table not ruled out.
  FExamined = 0;
  FTakenCount = FPager->TableCount();
  FClientOrder.clear();
  FClientOrder.reserve(ClientCodes().ById.size());
  for (const auto& [clientId, kcode] : ClientCodes().ById) FClientOrder.push_back(kcode);
  FNextClient = 0;
  ReadMoreClients(static_cast<size_t>(std::max<Integer>(0, Sg2->VisibleRowCount()) + kRowsBeyondView + 1));
  // A list that was read whole this way has its own count; the mirror is read on all the same.
  if (FNextClient >= FClientOrder.size()) FPager.reset();
  StepTimer->SetEnabled(true);
  return true;
}

bool TRy_SanshouF::FitsLabelAndPeriod(const TSavedDayEntry& Day) const {
  if (FPagerFrom != 0 && (Day.Day < FPagerFrom || Day.Day > FPagerTo)) return false;
  return FPagerLabel.empty() || Day.Label == FPagerLabel;
}

void TRy_SanshouF::ReadMoreClients(size_t Lines) {
  // Within the time of the step or the person's step under way, else of one step.
  const TReadTime alone(this);
  const TReadClock::time_point until = FReadUntil;
  const TKnjCodeLookup lookup;
  // At least one client a call, so that the reading always goes on.
  for (bool first = true; FRead.size() < Lines && FNextClient < FClientOrder.size(); first = false) {
    if (!first && TReadClock::now() >= until) break;
    const AnsiString code = FClientOrder[FNextClient++];
    std::vector<TSavedDayEntry> days = FPager->DaysOf(code);
    FExamined += static_cast<Integer>(days.size());
    Integer client = -1;
    for (TSavedDayEntry& day : days) {
      if (!FitsLabelAndPeriod(day)) continue;
      if (client < 0) {
        client = static_cast<Integer>(FClients.size());
        FClients.push_back({code, ClientNameOf(code, lookup)});
      }
      FShown.push_back(static_cast<Integer>(FRead.size()));
      FRead.push_back({client, day.Id, std::move(day.Tail), false});
    }
  }
  FTakenCount = static_cast<Integer>(FRead.size()) + std::max<Integer>(0, FPager->TableCount() - FExamined);
}

void TRy_SanshouF::StepTimerTimer(TObject*) {
  // Off while the step runs: a step that fails leaves no timer to fail again at once.
  StepTimer->SetEnabled(false);
  const TReadTime step(this);
  if (FPager != nullptr) {
    // Rows in view that a label or a period left unread are read first.
    const Integer to = std::min<Integer>(Sg2->RowCount() - 1, std::max<Integer>(1, Sg2->TopRow()) +
                                                                  std::max<Integer>(0, Sg2->VisibleRowCount()));
    if (static_cast<size_t>(to) > FShown.size() && FNextClient < FClientOrder.size()) {
      ReadMoreClients(static_cast<size_t>(to));
      if (FNextClient >= FClientOrder.size()) FPager.reset();
      Ssav_GridDataDisp();
      StepTimer->SetEnabled(true);
      return;
    }
  }
  TSavedDays& days = SavedDays();
  const auto start = TReadClock::now();
  if (days.ReadStep(D_M1->K_SsavTb, ReadBudget())) {
    // The making of the whole list goes on in what is left of the step.
    const double spent = std::chrono::duration<double, std::milli>(TReadClock::now() - start).count();
    if (FPager != nullptr && !AssembleOn(ReadBudget() - spent)) StepTimer->SetEnabled(true);
    return;
  }
  // A table that cannot be stamped leaves the rest to the step that needs it.
  if (days.Reading()) StepTimer->SetEnabled(true);
}

bool TRy_SanshouF::AssembleOn(double BudgetMs) {
  TClientCodes& clients = ClientCodes();
  TSavedDays& days = SavedDays();
  TROVADATable* knj = D_M1->Knj_Tb;
  TROVADATable* ssav = D_M1->K_SsavTb;
  // The list is made from mirrors that hold the tables as they are (a filtered table is listed by the walk);
  // a day mirror behind its table is read again by the next steps, and a mirror that changed since the
  // making began makes it begin again.
  if (knj->Filtered() || ssav->Filtered() || !clients.Refresh(knj)) {
    ReadWhole();
    return true;
  }
  if (!days.UpToDate(ssav)) {
    FAssembly = TAssembly();
    return false;
  }
  if (FAssembly.Started &&
      (FAssembly.ClientChanges != clients.Changes() || FAssembly.DayChanges != days.Changes())) {
    FAssembly = TAssembly();
  }
  const auto start = std::chrono::steady_clock::now();
  auto spent = [&start] {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  };
  if (!FAssembly.Started) {
    FAssembly.Started = true;
    FAssembly.NextClientId = std::numeric_limits<Integer>::min();
    FAssembly.ClientChanges = clients.Changes();
    FAssembly.DayChanges = days.Changes();
  }
  const TKnjCodeLookup lookup;
  auto it = FAssembly.Made ? clients.ById.end() : clients.ById.lower_bound(FAssembly.NextClientId);
  // The clock is looked at now and then: a client takes microseconds.
  for (Integer n = 1; it != clients.ById.end(); ++it, ++n) {
    if (n > 1 && (BudgetMs <= 0 || n % 16 == 0) && spent() >= BudgetMs) {
      FAssembly.NextClientId = it->first;
      return false;
    }
    const AnsiString& kcode = it->second;
    const auto found = days.ByCode.find(kcode);
    if (found == days.ByCode.end()) continue;
    Integer client = -1;
    for (const TSavedDayEntry& day : found->second) {
      if (!FitsLabelAndPeriod(day)) continue;
      if (client < 0) {
        client = static_cast<Integer>(FAssembly.Clients.size());
        FAssembly.Clients.push_back({kcode, ClientNameOf(kcode, lookup)});
      }
      FAssembly.Read.push_back({client, day.Id, day.Tail, false});
    }
  }
  // Made: the whole list takes the place of its first rows (in the next step when this one is half gone); the
  // rows stay where they are.
  if (!FAssembly.Made && spent() > BudgetMs / 2) {
    FAssembly.Made = true;
    return false;
  }
  TAssembly made = std::move(FAssembly);
  FAssembly = TAssembly();
  StopFirstRows();
  FClients = std::move(made.Clients);
  FRead = std::move(made.Read);
  Ssav_GridDataSet();
  return true;
}

double TRy_SanshouF::ReadBudget() { return std::max(0.0, StepMilliseconds); }

TRy_SanshouF::TReadTime::TReadTime(TRy_SanshouF* Form) : FForm(Form), FOuter(Form->FReadUntil) {
  if (FOuter == TReadClock::time_point()) {
    FForm->FReadUntil = TReadClock::now() + std::chrono::duration_cast<TReadClock::duration>(
                                                std::chrono::duration<double, std::milli>(ReadBudget()));
  }
}

TRy_SanshouF::TReadTime::~TReadTime() { FForm->FReadUntil = FOuter; }

void TRy_SanshouF::ReadWhole() {
  const AnsiString label = FPagerLabel;
  const TDateTime to = FPagerTo;
  const TDateTime from = FPagerFrom;
  StopFirstRows();
  FClients.clear();
  FRead.clear();
  if (!ReadFromMirrors(label, to, from, false)) {
    SavedDayList("", label, to, from);
    ReadFromMasterLines();
  }
  Ssav_GridDataSet();
}

void TRy_SanshouF::StopFirstRows() {
  StepTimer->SetEnabled(false);
  FPager.reset();
  FPagerLabel.clear();
  FPagerTo = 0;
  FPagerFrom = 0;
  FClientOrder.clear();
  FNextClient = 0;
  FExamined = 0;
  FTakenCount = 0;
  FAssembly = TAssembly();
}

void TRy_SanshouF::ReadFromMasterLines() {
  const TKnjCodeLookup lookup;
  FRead.reserve(static_cast<size_t>(SavedDayLines.Count()));
  for (Integer i = 0; i < SavedDayLines.Count(); ++i) {
    const TSavedDayFields fields = SavedDayFields(i, lookup);
    if (FClients.empty() || FClients.back().Code != fields[2] || FClients.back().Name != fields[1]) {
      FClients.push_back({fields[2], fields[1]});
    }
    AnsiString tail;
    for (Integer k = 2; k < kSavedDayFieldCount; ++k) tail.append(1, ',').append(fields[k]);
    FRead.push_back({static_cast<Integer>(FClients.size()) - 1, fields[0], tail, false});
  }
}

TSavedDayFields TRy_SanshouF::LineFields(const TReadLine& Line) const {
  TSavedDayFields fields(kSavedDayFieldCount);
  const TListClient& client = FClients[static_cast<size_t>(Line.Client)];
  fields[0] = Line.Id;
  fields[1] = client.Name;
  fields[2] = client.Code;
  SplitLineTail(Line.Tail, client.Code, fields);
  return fields;
}

Integer TRy_SanshouF::ShownCount() const {
  const Integer shown = static_cast<Integer>(FShown.size());
  return FPager != nullptr ? std::max(FTakenCount, shown) : shown;
}

TSavedDayFields TRy_SanshouF::ShownLine(Integer I) const {
  if (I < 0 || static_cast<size_t>(I) >= FShown.size()) return TSavedDayFields(kSavedDayFieldCount);
  return LineFields(FRead[static_cast<size_t>(FShown[static_cast<size_t>(I)])]);
}

void TRy_SanshouF::Ssav_GridDataSet() {
  FShown.clear();
  FShown.reserve(FRead.size());
  for (size_t i = 0; i < FRead.size(); ++i) {
    if (!FRead[i].Gone) FShown.push_back(static_cast<Integer>(i));
  }
  Ssav_GridDataDisp();
}

void TRy_SanshouF::Ssav_GridDataDisp() {
  Sg2->SetRowCount(std::max(kMinDataRows, ShownCount()) + 1);
  ShowRowsInView(true);
  MaxDisp();
}

void TRy_SanshouF::ShowRowsInView(bool LinesChanged) {
  const Integer rows = Sg2->RowCount();
  const Integer from = std::max<Integer>(1, Sg2->TopRow());
  const Integer to =
      std::min<Integer>(rows - 1, from + std::max<Integer>(0, Sg2->VisibleRowCount()) + kRowsBeyondView);
  if (FPager != nullptr && static_cast<size_t>(to) > FShown.size()) {
    // Rows below the lines read: the clients between are read, or for a jump over more lines than a whole
    // read is put off for, the whole list.
    if (static_cast<size_t>(from) > FShown.size() + static_cast<size_t>(StepReadAbove)) {
      ReadWhole();
      return;
    }
    ReadMoreClients(static_cast<size_t>(to));
    if (FNextClient >= FClientOrder.size()) {
      // Every client's days are read: the list is whole, with its own count (the mirror's read goes on).
      FPager.reset();
      Ssav_GridDataDisp();
      return;
    }
  }
  const Integer lines = static_cast<Integer>(FShown.size());
  const TSavedDayFields empty(kSavedDayFieldCount);
  for (Integer r = FFilledFrom; r <= FFilledTo && r < rows; ++r) {
    if (r >= from && r <= to) continue;
    for (Integer c = 0; c < kSavedDayFieldCount; ++c) Sg2->SetCells(c, r, AnsiString());
  }
  for (Integer r = from; r <= to; ++r) {
    if (!LinesChanged && r >= FFilledFrom && r <= FFilledTo) continue;
    const TSavedDayFields fields = r - 1 < lines ? ShownLine(r - 1) : empty;
    for (Integer c = 0; c < kSavedDayFieldCount; ++c) Sg2->SetCells(c, r, fields[static_cast<size_t>(c)]);
  }
  FFilledFrom = from;
  FFilledTo = to;
}

void TRy_SanshouF::MaxDisp() {
  Label_MaxDp->SetCaption(
      Format(" %d人 %d件 ", {KnjList.Count(), ShownCount()}));
}

void TRy_SanshouF::RadioGroup1Click(TObject*) {
  static const Integer kBack[3] = {31, 7, 1};
  const Integer i = RadioGroup1->ItemIndex();
  if (i < 0 || i > 2) return;
  ToDay = Date();
  FromDay = ToDay - kBack[i];
  DaySet();
}

void TRy_SanshouF::DaySet() {
  CalPnL->SetVisible(true);
  DayHText->SetCaption(FormatDateRange(2, FromDay, ToDay));
  ReadRecords();
}

void TRy_SanshouF::BtnCalender_CallClick(TObject* Sender) {
  const auto* button = dynamic_cast<const TComponent*>(Sender);
  if (!button) return;
  RadioGroup1->SetItemIndex(-1);
  if (button->Tag() == 2) {
    // Without a period yet the calendar opens on today.
    TDateTime from = FromDay != 0 ? FromDay : Date();
    TDateTime to = ToDay;
    if (MonthCalendar_Call(from, to)) {
      FromDay = from;
      ToDay = to;
      DaySet();
    } else {
      CalPnL->SetVisible(false);
      ReadRecords();
    }
    return;
  }
  if (button->Tag() == 3) {
    CalPnL->SetVisible(false);
    ReadRecords();
  }
}

void TRy_SanshouF::InpCbxSelect(TObject*) {
  SanshouLabel = Trim(InpCbx->Text());
  InpCbxNewSelect();
}

void TRy_SanshouF::InpCbxClearBtnClick(TObject*) {
  InpCbx->SetText("");
  SanshouLabel.clear();
  InpCbxNewSelect();
}

void TRy_SanshouF::InpCbxNewSelect() { ReadRecords(); }

void TRy_SanshouF::InpCbxKeyDown(TObject*, Word& Key, TShiftState Shift) {
  if (HistoryKeyDown(InpCbx, Key, Shift)) Key = 0;
}

void TRy_SanshouF::TabC1Change(TObject*) {
  const Integer tab = TabC1->TabIndex();
  if (tab < 0) return;
  MListSelectGet(InputFilterChars(TabC1->Tabs()->Strings(tab)));
  const bool kanaRow = tab >= 1 && tab <= 10;
  if (kanaRow && ShownCount() > kKanaButtonsAbove) {
    const AnsiString row = KanaRows[tab - 1];
    TSpeedButton* buttons[5] = {Sbtn0, Sbtn1, Sbtn2, Sbtn3, Sbtn4};
    for (Integer i = 0; i < 5; ++i) buttons[i]->SetCaption(row.substr(i, 1));
    Panel4->SetVisible(true);
    MoveMouseToControl(Sbtn0, 3, 1);
  } else {
    Panel4->SetVisible(false);
  }
}

void TRy_SanshouF::Sbtn0Click(TObject* Sender) {
  if (auto* button = dynamic_cast<TSpeedButton*>(Sender)) MListSelectGet(button->Caption());
}

void TRy_SanshouF::MListSelectGet(const AnsiString& Filter) {
  // The readings filter every line.
  if (FPager != nullptr) ReadWhole();
  const AnsiString label = Trim(InpCbx->Text());
  FShown.clear();
  const TKnjCodeLookup lookup;
  // The lines of a client stand together: its reading is looked up once for them.
  Integer readClient = -1;
  bool passes = true;
  for (size_t i = 0; i < FRead.size(); ++i) {
    const TReadLine& line = FRead[i];
    if (line.Gone) continue;
    if (!label.empty() &&
        LabelOfLineTail(line.Tail, FClients[static_cast<size_t>(line.Client)].Code) != label) {
      continue;
    }
    if (line.Client != readClient) {
      readClient = line.Client;
      const AnsiString& code = FClients[static_cast<size_t>(line.Client)].Code;
      AnsiString reading;
      passes = Filter == "全" || !ClientReadingOf(code, reading, lookup) || MatchesInputFilter(Filter, reading);
    }
    if (passes) FShown.push_back(static_cast<Integer>(i));
  }
  Ssav_GridDataDisp();
}

void TRy_SanshouF::Ms_CheckBoxClick(TObject*) { Sg2->SetInputMode(Ms_CheckBox->Checked() ? 1 : 0); }

bool TRy_SanshouF::SelectedRowHoldsLine() const {
  const Integer r = Sg2->Row();
  return r >= 1 && r - 1 < ShownCount();
}

void TRy_SanshouF::Btn_OkMouseEnter(TObject*) {
  if (!SelectedRowHoldsLine()) return;
  Ms_CheckBox->SetChecked(false);
  Sg2->SetCellSelectColor(kOkSelectColor);
}

void TRy_SanshouF::Btn_DataDelMouseEnter(TObject*) {
  if (SelectedRowHoldsLine()) Sg2->SetCellSelectColor(kDeleteSelectColor);
}

void TRy_SanshouF::Btn_OkMouseLeave(TObject*) { Sg2->SetCellSelectColor(FSelColor); }

void TRy_SanshouF::Btn_RetOkClick(TObject*) {
  // A row below the lines read is one of the whole list.
  if (FPager != nullptr && Sg2->Row() >= 1 && static_cast<size_t>(Sg2->Row() - 1) >= FShown.size()) ReadWhole();
  if (!SelectedRowHoldsLine()) return;
  const TSavedDayFields fields = ShownLine(Sg2->Row() - 1);
  SelId = StrToIntDef(fields[0], -1);
  SelCode = fields[2];
  SetModalResult(mrOk);
}

void TRy_SanshouF::Btn_AboutClick(TObject*) { SetModalResult(mrAbort); }

void TRy_SanshouF::Btn_HelpClick(TObject*) { ShowHelpContext(0, "36"); }

void TRy_SanshouF::Btn_ScCopyClick(TObject*) { PrintFormImage(this, poLandscape); }

void TRy_SanshouF::Sg2DblClick(TObject*) {
  MoveMouseToControl(SelectedRowHoldsLine() ? Btn_RetOk : Btn_About, 3, 1);
}

void TRy_SanshouF::Btn_DataDelClick(TObject*) {
  if (!AskOkNoHeader("削除確認", ",,選択されているデ－タを削除します,,よろしいですか？", 11, "")) return;
  // The rows go by their place in the whole list.
  if (FPager != nullptr) ReadWhole();
  const TGridRect sel = Sg2->Selection();
  for (Integer r = sel.Bottom; r >= sel.Top; --r) {
    const Integer line = r - 1;
    if (line < 0 || line >= ShownCount()) continue;
    const TSavedDayFields fields = ShownLine(line);
    const Integer number = StrToIntDef(fields[0], 0);
    if (number <= 0) continue;
    if (!DeleteCascade3(D_M1->Knj_Tb, D_M1->K_SsavTb, D_M1->K_SsavSubTb, number, "Kcode", fields[2], "Id",
                        "K_SsavId")) {
      continue;
    }
    // Gone from the shown lines and from the lines read, from which a reading filter takes them again.
    FRead[static_cast<size_t>(FShown[static_cast<size_t>(line)])].Gone = true;
    FShown.erase(FShown.begin() + line);
  }
  Ssav_GridDataDisp();
}

bool Sanshou_Call(AnsiString& Code, Integer& Id) {
  KnjListUpdate(0);
  std::unique_ptr<TRy_SanshouF> form(new TRy_SanshouF(Application));
  if (form->ShowModal() != mrOk) return false;
  Code = form->SelCode;
  Id = form->SelId;
  return true;
}
