// The date editor's parts: making them, laying them out by the style, their colours, keys and focus, and
// the painting of the drop-down items and of the labels. Reading and showing the value is in
// pl_date_edit_value.cpp.
#include "controls/pl_date_edit.h"

#include <algorithm>
#include <cstdlib>

#include "base/ages.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/japanese_era.h"
#include "platform/vcl/canvas.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/std_edit.h"
#include "platform/vcl/std_lists.h"

namespace {

// The drop-down lists at most this many eras after "西暦".
constexpr size_t kMaxEras = 7;
// The system's border height; the line is the text height and eight of these.
constexpr Integer kBorderHeight = 1;
// A field starts this far before the right edge of the label in front of it.
constexpr Integer kFieldOverlap = 3;

constexpr TColor kLabelColor = 0xE4E4E4;

const char* const kDefaultLabels[6] = {"年", "月", "日", "時", "分", "秒"};

// Relies on the order of the enum: the six styles with a date come first and desYear is the last
// of them, so a new style with a date has to be declared before it.
bool ShowsDate(TplDateEditStyle Style) { return Style <= desYear; }

// How many of year, month, day (date) or hour, minute, second (time) the style shows.
int DateParts(TplDateEditStyle Style) {
  switch (Style) {
    case desYearMonthDayHMS:
    case desYearMonthDayHM:
    case desYearMonthDayH:
    case desYearMonthDay: return 3;
    case desYearMonth: return 2;
    case desYear: return 1;
    default: return 0;
  }
}

// Counted from the hour: desYearMonthDayHM gives 2, so the hour and the minute show and the second
// does not. A style with only a date falls to 0.
int TimeParts(TplDateEditStyle Style) {
  switch (Style) {
    case desYearMonthDayHMS:
    case desHourMinuteSecond: return 3;
    case desYearMonthDayHM:
    case desHourMinute: return 2;
    case desYearMonthDayH:
    case desHour: return 1;
    default: return 0;
  }
}

}  // namespace

// ---- TplDateEditLabel ------------------------------------------------------------------------------------

TplDateEditLabel::TplDateEditLabel(TComponent* AOwner, TplDateEdit* AEditor)
    : TCustomControl(AOwner), FEditor(AEditor) {
  SetColor(kLabelColor);
  Font()->SetColor(clBlack);
  Font()->SetStyle(0);
  SetControlStyle(ControlStyle() & ~csAcceptsControls);
}

// FrameRect draws with the brush, so its colour is set first. The clear brush then lets the text
// stand on the label's own colour without a box behind it.
void TplDateEditLabel::Paint() {
  TCanvas* canvas = Canvas();
  TRect r = ClientRect();
  // The flat edge of the themed look.
  canvas->Brush()->SetColor(clBtnShadow);
  canvas->FrameRect(r);
  canvas->Brush()->SetStyle(bsClear);
  canvas->SetFont(Font());
  canvas->DrawText(Caption(), r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

// ---- Making the parts ------------------------------------------------------------------------------------

TplDateEdit::TplDateEdit(TComponent* AOwner) : TCustomControl(AOwner), FDialogCaption("日付時刻入力") {
  // The base class's method is named because this class's SetTabStop would also set FTabStop to
  // false and so take the parts out of the tab order.
  TWinControl::SetTabStop(false);
  SetParentColor(true);
  for (int i = 0; i < 6; ++i) FLabelTexts[i] = kDefaultLabels[i];
}

TplDateEdit::~TplDateEdit() = default;

// The base call goes first, as the parts need a parented control to sit in. FPartsMade keeps a
// second parent from making a second set; a null parent makes nothing.
void TplDateEdit::SetParent(TWinControl* AParent) {
  TCustomControl::SetParent(AParent);
  if (AParent != nullptr && !FPartsMade) CreateParts();
}

template <class T>
void TplDateEdit::BindPart(T* Part) {
  Part->OnKeyPress = [this](TObject* s, char& k) { PartKeyPress(s, k); };
  Part->OnKeyDown = [this](TObject* s, Word& k, TShiftState sh) { PartKeyDown(s, k, sh); };
  Part->OnChange = [this](TObject* s) { PartChange(s); };
  Part->OnClick = [this](TObject* s) { PartClick(s); };
  Part->OnEnter = [this](TObject* s) { PartEnter(s); };
  Part->OnExit = [this](TObject* s) { PartExit(s); };
}

// Makes the parts from left to right, which is also the order Tab walks through them. Properties
// set before the first parent are already in the fields and are applied here: the label texts, the
// style, the tab stop.
void TplDateEdit::CreateParts() {
  // The runtime's dates read and write as the program's screens expect them.
  ShortDateFormat = "YYYY/MM/DD";
  auto makeCombo = [this]() {
    auto* combo = new TComboBox(this);
    combo->SetStyle(csOwnerDrawFixed);
    combo->SetParent(this);
    BindPart(combo);
    combo->OnDropDown = [this, combo](TObject*) { combo->SetColor(FFocusedColor); };
    combo->OnDrawItem = [this, combo](TWinControl*, Integer i, const TRect& r, TOwnerDrawState st) {
      DrawComboItem(combo, i, r, st);
    };
    return combo;
  };
  auto makeField = [this](TplDatePart Part) {
    auto* edit = new TEdit(this);
    edit->SetParent(this);
    edit->SetAlignment(taRightJustify);
    edit->SetImeMode(imDisable);
    edit->SetMaxLength(2);
    edit->SetAutoSelect(false);
    BindPart(edit);
    FFields[Part] = edit;
  };
  auto makeLabel = [this](int Index) {
    auto* label = new TplDateEditLabel(this, this);
    label->SetParent(this);
    label->SetCaption(FLabelTexts[Index]);
    FLabels[Index] = label;
  };
  FGengoBox = makeCombo();
  FGengoBox->Items()->Add("西暦");
  const std::vector<TJapaneseEra>& eras = JapaneseEras();
  for (size_t i = 0; i < eras.size() && i < kMaxEras; ++i) FGengoBox->Items()->Add(eras[i].Name);
  makeField(dpYear);
  makeLabel(0);
  makeField(dpMonth);
  makeLabel(1);
  makeField(dpDay);
  makeLabel(2);
  FAmpmBox = makeCombo();
  FAmpmBox->Items()->Add("午前");
  FAmpmBox->Items()->Add("午後");
  makeField(dpHour);
  makeLabel(3);
  makeField(dpMinute);
  makeLabel(4);
  makeField(dpSecond);
  makeLabel(5);
  // Only now are all pointers set. ArrangeParts, Recolour and SetPartsTabStop do nothing before
  // this flag, so a font or colour change during the making reaches no null part, and the calls
  // below need it to be true.
  FPartsMade = true;
  // StrToDate reads by ShortDateFormat, so the format has to be set before this. EmptyValue is the
  // day before FMinDate, so FMinDate must be set before FValue takes it: empty is held as
  // 1872-12-31, not as 0.
  FMinDate = StrToDate("1873/01/01");
  FValue = EmptyValue();
  if (ParentColor()) SetColor(clWhite);
  SetPartsTabStop(FTabStop);
  ArrangeParts(true);
}

TEdit* TplDateEdit::Field(TplDatePart Part) const { return FFields[Part]; }

TplDateEditLabel* TplDateEdit::Label(Integer Index) const {
  return Index >= 1 && Index <= 6 ? FLabels[Index - 1] : nullptr;
}

TWinControl* TplDateEdit::Part(TplDatePart Part) const {
  if (Part == dpGengo) return FGengoBox;
  if (Part == dpAmpm) return FAmpmBox;
  return FFields[Part];
}

// Answers from the style and the two drop-down switches, not from what is visible at the moment,
// so ArrangeParts can ask it before placing anything.
bool TplDateEdit::Shown(TplDatePart Part) const {
  switch (Part) {
    case dpGengo: return FEditGengo && ShowsDate(FEditStyle);
    case dpYear: return DateParts(FEditStyle) >= 1;
    case dpMonth: return DateParts(FEditStyle) >= 2;
    case dpDay: return DateParts(FEditStyle) >= 3;
    case dpAmpm: return FEditAmpm && TimeParts(FEditStyle) > 0;
    case dpHour: return TimeParts(FEditStyle) >= 1;
    case dpMinute: return TimeParts(FEditStyle) >= 2;
    case dpSecond: return TimeParts(FEditStyle) >= 3;
  }
  return false;
}

TWinControl* TplDateEdit::FirstShownPart() const {
  for (TplDatePart p : {dpGengo, dpYear, dpMonth, dpDay, dpAmpm, dpHour, dpMinute, dpSecond}) {
    if (Shown(p)) return Part(p);
  }
  return nullptr;
}

// ---- Layout ----------------------------------------------------------------------------------------------

void TplDateEdit::ClearParts() {
  for (TEdit* field : FFields) {
    if (field != nullptr) field->Clear();
  }
  FGengoBox->SetItemIndex(-1);
  FAmpmBox->SetItemIndex(-1);
  FValue = EmptyValue();
  FEmpty = true;
  // Must follow the clearing, which also wiped the hidden day or month.
  FillHiddenDate();
}

void TplDateEdit::FillHiddenDate() {
  // A style without the day (or the month) reads the first of the month (or of the year).
  if (FEditStyle == desYearMonth) FFields[dpDay]->SetText("1");
  if (FEditStyle == desYear) {
    FFields[dpMonth]->SetText("1");
    FFields[dpDay]->SetText("1");
  }
}

void TplDateEdit::ArrangeParts(bool Clear) {
  if (!FPartsMade) return;
  // While this is set CanResize lets the layout's own sizes through and CMFontChanged does not
  // start a second layout from inside this one.
  FArranging = true;
  try {
    TCanvas* canvas = Canvas();
    canvas->SetFont(Font());
    FLineHeight = canvas->TextHeight("0") + 8 * kBorderHeight;
    SetHeight(FLineHeight);
    if (Clear) ClearParts();
    const Integer comboWidth = canvas->TextWidth("0000") + 26;
    const Integer fieldWidth = canvas->TextWidth("00") + 12;
    const Integer yearWidth = FYeardigit == yddigit4 ? canvas->TextWidth("0000") + 12 : fieldWidth;
    FFields[dpYear]->SetMaxLength(FYeardigit == yddigit4 ? 4 : 2);
    for (TComboBox* combo : {FGengoBox, FAmpmBox}) combo->SetItemHeight(std::abs(Font()->Height()) + 2);

    Integer x = 0;
    Integer y = 0;
    bool afterLabel = false;
    Integer right = 0;
    // x and y are where the next part goes. A hidden part gets width 0 and moves neither, so the
    // next shown one closes up. Example with a drop-down of 54, a year field of 40 and a label of
    // 24: they start at 0, 54 and 94, x is then 118, and the month starts at 115 over the label's
    // edge.
    auto place = [&](TWinControl* Control, bool Show, Integer Width, bool IsLabel) {
      if (!Show) {
        Control->SetWidth(0);
        Control->Hide();
        return;
      }
      if (!IsLabel && afterLabel) x -= kFieldOverlap;
      Control->SetFont(Font());
      Control->SetBounds(x, y, Width, FLineHeight);
      Control->Show();
      x += Width;
      right = std::max(right, x);
      afterLabel = IsLabel;
    };
    auto labelWidth = [&](int Index) { return canvas->TextWidth(FLabels[Index]->Caption()) + 10; };

    place(FGengoBox, Shown(dpGengo), comboWidth, false);
    place(FFields[dpYear], Shown(dpYear), yearWidth, false);
    place(FLabels[0], Shown(dpYear), labelWidth(0), true);
    place(FFields[dpMonth], Shown(dpMonth), fieldWidth, false);
    place(FLabels[1], Shown(dpMonth), labelWidth(1), true);
    place(FFields[dpDay], Shown(dpDay), fieldWidth, false);
    place(FLabels[2], Shown(dpDay), labelWidth(2), true);
    const bool hasTime = TimeParts(FEditStyle) > 0;
    // x is 0 when no date was placed, and a style with only the time then gets neither gap nor
    // second line.
    if (hasTime && x > 0) {
      if (FSpaceWidth >= 0) {
        x += FSpaceWidth;
      } else {
        x = 0;
        // FSpaceWidth is negative here, so this adds: a line of 21 and a width of -4 put the time
        // at 25.
        y = FLineHeight - FSpaceWidth;
      }
      // The gap counts from the label's full right edge, so the overlap must not be taken off.
      afterLabel = false;
    }
    place(FAmpmBox, Shown(dpAmpm), comboWidth, false);
    place(FFields[dpHour], Shown(dpHour), fieldWidth, false);
    place(FLabels[3], Shown(dpHour), labelWidth(3), true);
    place(FFields[dpMinute], Shown(dpMinute), fieldWidth, false);
    place(FLabels[4], Shown(dpMinute), labelWidth(4), true);
    place(FFields[dpSecond], Shown(dpSecond), fieldWidth, false);
    place(FLabels[5], Shown(dpSecond), labelWidth(5), true);
    // Needed without Clear too: a style stored during loading reaches this point through Loaded,
    // which does not clear.
    FillHiddenDate();
    const bool twoLines = hasTime && ShowsDate(FEditStyle) && FSpaceWidth < 0;
    // Still inside FArranging, or CanResize would put the old size back. Two lines of 21 and a
    // space width of -4 give a height of 46.
    SetBounds(Left(), Top(), right, twoLines ? 2 * FLineHeight - FSpaceWidth : FLineHeight);
  } catch (...) {
    // Left set, the flag would stop later font changes from being laid out and let outside sizes
    // through.
    FArranging = false;
    throw;
  }
  FArranging = false;
  // place gave the shown parts the control's plain font, so a disabled control needs its disabled
  // font colour put back.
  Recolour();
}

bool TplDateEdit::CanResize(Integer& NewWidth, Integer& NewHeight) {
  // Another size is turned into the layout's own, so that the move asked with it still holds.
  if (!FArranging) {
    NewWidth = Width();
    NewHeight = Height();
  }
  return TCustomControl::CanResize(NewWidth, NewHeight);
}

void TplDateEdit::Loaded() {
  TCustomControl::Loaded();
  ArrangeParts(false);
}

// ---- Properties ------------------------------------------------------------------------------------------

void TplDateEdit::SetEditStyle(TplDateEditStyle Value) {
  FEditStyle = Value;
  // Setting a style empties the control, even when it is the same style again. While loading it is
  // only stored, and Loaded does the layout.
  if (!Loading()) ArrangeParts(true);
}

void TplDateEdit::SetEditGengo(bool Value) {
  FEditGengo = Value;
  // Without the era drop-down years are Western. Turning EditGengo on again does not bring FGengo
  // back; SetGengo has to be called after it.
  if (!Value) FGengo = false;
  ArrangeParts(false);
  UpdateDisplay();
}

void TplDateEdit::SetEditAmpm(bool Value) {
  FEditAmpm = Value;
  ArrangeParts(false);
  UpdateDisplay();
}

void TplDateEdit::SetYeardigit(TplYeardigitSet Value) {
  FYeardigit = Value;
  ArrangeParts(false);
  UpdateDisplay();
}

AnsiString TplDateEdit::LabelText(Integer Index) const {
  return Index >= 1 && Index <= 6 ? FLabelTexts[Index - 1] : AnsiString();
}

void TplDateEdit::SetLabelText(Integer Index, const AnsiString& Value) {
  if (Index < 1 || Index > 6) return;
  FLabelTexts[Index - 1] = Value;
  if (FLabels[Index - 1] != nullptr) FLabels[Index - 1]->SetCaption(Value);
  ArrangeParts(false);
}

void TplDateEdit::SetSpaceWidth(Integer Value) {
  FSpaceWidth = Value;
  ArrangeParts(false);
}

void TplDateEdit::SetGengo(bool Value) {
  FGengo = Value && FEditGengo;
  if (Loading() || ComponentState().Contains(csDesigning) || !FPartsMade) return;
  // Takes in what is typed before the fields are written anew. A refusal raises EAbort here:
  // FGengo has then changed already, but UpdateDisplay is not reached.
  Validate();
  UpdateDisplay();
}

void TplDateEdit::SetDisableColor(TColor Value) {
  FDisableColor = Value;
  Recolour();
}

void TplDateEdit::SetDisableFontColor(TColor Value) {
  FDisableFontColor = Value;
  Recolour();
}

void TplDateEdit::SetTabStop(bool Value) {
  FTabStop = Value;
  SetPartsTabStop(Value);
  TWinControl::SetTabStop(false);
}

void TplDateEdit::SetPartsTabStop(bool Value) {
  if (!FPartsMade) return;
  for (TplDatePart p : {dpGengo, dpYear, dpMonth, dpDay, dpAmpm, dpHour, dpMinute, dpSecond}) {
    Part(p)->SetTabStop(Value);
  }
}

// ---- Colours ---------------------------------------------------------------------------------------------

void TplDateEdit::Recolour() {
  if (!FPartsMade) return;
  const bool enabled = Enabled();
  FGengoBox->SetEnabled(enabled);
  FAmpmBox->SetEnabled(enabled);
  // A copy takes the disabled colour, so the control's own font keeps the one to return to.
  TFont font;
  font.Assign(Font());
  font.SetColor(enabled ? Font()->Color() : FDisableFontColor);
  for (TplDatePart p : {dpGengo, dpYear, dpMonth, dpDay, dpHour, dpMinute, dpSecond}) {
    TWinControl* part = Part(p);
    part->SetColor(enabled ? Color() : FDisableColor);
    part->SetFont(&font);
  }
}

void TplDateEdit::CMEnabledChanged() {
  TCustomControl::CMEnabledChanged();
  Recolour();
}

void TplDateEdit::CMColorChanged() {
  TCustomControl::CMColorChanged();
  Recolour();
}

void TplDateEdit::CMFontChanged() {
  TCustomControl::CMFontChanged();
  if (!FArranging) ArrangeParts(false);
}

// ---- Keys and focus --------------------------------------------------------------------------------------

void TplDateEdit::PartKeyPress(TObject* Sender, char& Key) {
  if (OnKeyPress) OnKeyPress(Sender, Key);
  if (Key == '\0') return;
  if (Key == '\r') {
    Key = '\0';
    return;
  }
  if (Key == '\b' || Key == 0x1B) return;
  const bool field = dynamic_cast<TEdit*>(Sender) != nullptr;
  if (field && Key >= '0' && Key <= '9') return;
  Key = '\0';
}

void TplDateEdit::PartKeyDown(TObject* Sender, Word& Key, TShiftState Shift) {
  if (OnKeyDown) OnKeyDown(Sender, Key, Shift);
  auto* combo = dynamic_cast<TComboBox*>(Sender);
  switch (Key) {
    case VK_RETURN:
      if (combo != nullptr && combo->DroppedDown()) combo->SetDroppedDown(false);
      if (FEnterNext) {
        // On as a Tab would go (Shift and Tab with Shift held).
        Key = 0;
        // Only Shift is passed on, so Ctrl or Alt held with Enter does not reach the form's Tab
        // handling. Shift+Enter goes back one part.
        if (TCustomForm* form = GetParentForm(this)) form->CMDialogKey(VK_TAB, Shift & ssShift);
      }
      break;
    case VK_DOWN:
      if (combo != nullptr && FDropDownKey && combo->Visible() && !combo->DroppedDown()) {
        combo->SetDroppedDown(true);
        Key = 0;
      }
      break;
    case VK_DELETE:
      if (combo != nullptr) {
        const bool showed = combo->ItemIndex() >= 0;
        combo->SetItemIndex(-1);
        // Setting the index from code raises no change event, so it is sent by hand, and only if
        // something was chosen.
        if (showed) PartChange(combo);
      }
      break;
    default:
      break;
  }
}

void TplDateEdit::PartChange(TObject* Sender) {
  if (OnChange) OnChange(Sender);
}

void TplDateEdit::PartClick(TObject* Sender) {
  // A click into a field selects it whole, as entering it does, so that what is typed next replaces the
  // part rather than going before or after its digits.
  if (auto* edit = dynamic_cast<TEdit*>(Sender); edit != nullptr && FAutoSelect) edit->SelectAll();
  if (OnClick) OnClick(Sender);
}

void TplDateEdit::PartEnter(TObject* Sender) {
  // FTabStop itself is not touched below, so passing from part to part saves the same value again,
  // and DoExit can restore it. Opening the tab stops lets Tab walk between the parts once the
  // focus is inside.
  FSavedTabStop = FTabStop;
  if (!FTabStop) SetPartsTabStop(true);
  if (auto* combo = dynamic_cast<TComboBox*>(Sender)) {
    combo->SetColor(FFocusedColor);
    if (FAutoSelect) combo->SelectAll();
  } else if (auto* edit = dynamic_cast<TEdit*>(Sender)) {
    edit->SetColor(FFocusedColor);
    if (FAutoSelect) {
      edit->SelectAll();
    } else {
      edit->SetSelStart(0);
      edit->SetSelLength(0);
    }
  }
  FInside = true;
}

void TplDateEdit::PartExit(TObject* Sender) {
  if (auto* part = dynamic_cast<TWinControl*>(Sender)) part->SetColor(Color());
}

void TplDateEdit::DoExit() {
  TCustomControl::DoExit();
  // Runs when the focus leaves the whole control, not from part to part. A refusal raises EAbort
  // and skips the lines below: the tab stops stay open and FInside stays true, as the focus is on
  // the refused part.
  if (FExitCheck) Validate();
  SetPartsTabStop(FSavedTabStop);
  FInside = false;
}

void TplDateEdit::SetFocus() {
  // These four suffice: a style with a date shows the year and the others show the hour. Before
  // the parts exist, or with the control disabled, the base class takes the call.
  for (TplDatePart p : {dpGengo, dpYear, dpAmpm, dpHour}) {
    TWinControl* part = Part(p);
    if (part != nullptr && Shown(p) && part->Enabled()) {
      part->SetFocus();
      return;
    }
  }
  TCustomControl::SetFocus();
}

bool TplDateEdit::WantsKey(Word Key, TShiftState) const { return Key == VK_TAB; }

// ---- Drawing ---------------------------------------------------------------------------------------------

void TplDateEdit::DrawComboItem(TCustomComboBox* Combo, Integer Index, const TRect& Rect, TOwnerDrawState State) {
  TCanvas* canvas = Combo->Canvas();
  if (!FAutoSelect && FFocusedColor != clWhite) {
    // The chosen item in the focus colour; the edit face shows the field through.
    if (!(State & odComboBoxEdit)) {
      canvas->Brush()->SetColor((State & odSelected) ? FFocusedColor : Combo->Color());
      canvas->FillRect(Rect);
    }
  } else {
    canvas->FillRect(Rect);
  }
  // Index is -1 while nothing is chosen; only the background is painted then.
  if (Index < 0 || Index >= Combo->Items()->Count()) return;
  canvas->Brush()->SetStyle(bsClear);
  TRect r = Rect;
  r.Left += 2;
  canvas->DrawText(Combo->Items()->Strings(Index), r, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

bool TplDateEdit::AgeYearsMonths(bool MonthEndRule, Integer& Years, Integer& Months, TDateTime Birth,
                                 TDateTime To) {
  // The leading :: picks the base library's function; without it the method would call itself.
  return ::AgeYearsMonths(MonthEndRule, Years, Months, Birth, To);
}
