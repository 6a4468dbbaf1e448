/*
 * Keeps a panel's radio buttons or check boxes in step with a list of strings, one button for each
 * item. An edit of the list runs ItemsEdited, which matches the number of buttons, copies the
 * captions and lays them out around the panel's caption. A user's click goes from the button to
 * GroupButtonClicked, which records the item index and fires the change and click events. While
 * the group is being read from a stream, edits and layout wait until Loaded. The radio group
 * treats FItemIndex as the one truth about its choice, whereas check boxes hold their own states.
 */
#include "controls/panel_group.h"

#include <algorithm>

#include "platform/vcl/application.h"
#include "platform/vcl/canvas.h"
#include "platform/vcl/system_draw.h"

namespace {
constexpr Integer kMaxColumns = 16;
}

// ---- TPanelGroupStrings ----------------------------------------------------------------------------------

void TPanelGroupStrings::Exchange(Integer index1, Integer index2) {
  // Holds back the list's change event until texts and button states have both been swapped, so
  // the rebuild runs once, at the end. EndUpdate is needed on the failing path too, or the list
  // would stay in update mode.
  BeginUpdate();
  try {
    TStringList::Exchange(index1, index2);
    FGroup->SwapButtonStates(index1, index2);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

// ---- TGroupButtonList ------------------------------------------------------------------------------------

void TGroupButtonList::SetButtonCount(Integer Value) {
  while (Count() < Value) FGroup->NewButton();
  // A button takes itself out of the list when it goes.
  while (Count() > Value && Count() > 0) delete Button(Count() - 1);
}

void TGroupButtonList::SetButtonCaption(Integer Index, const AnsiString& Text) {
  if (IsValidIndex(Index)) Button(Index)->SetCaption(Text);
}

bool TGroupButtonList::GetButtonChecked(Integer Index) const {
  if (!IsValidIndex(Index)) return false;
  // The cast depends on FKind matching the class of the buttons: 0 means radio buttons, and the
  // group's constructor passes 1 for check boxes.
  if (FKind == 0) return static_cast<TRadioButton*>(Button(Index))->Checked();
  return static_cast<TCheckBox*>(Button(Index))->Checked();
}

void TGroupButtonList::SetButtonChecked(Integer Index, bool Value) {
  // The index is not tested here; the radio group checks it with IsValidIndex before calling.
  TWinControl* button = Button(Index);
  if (FKind == 0) {
    static_cast<TRadioButton*>(button)->SetChecked(Value);
  } else {
    static_cast<TCheckBox*>(button)->SetChecked(Value);
  }
}

// ---- TCustomPanelGroup -----------------------------------------------------------------------------------

TCustomPanelGroup::TCustomPanelGroup(TComponent* AOwner, bool CheckGroup)
    : TCustomPanel(AOwner),
      FItems(std::make_unique<TPanelGroupStrings>(this)),
      FButtons(std::make_unique<TGroupButtonList>(this, CheckGroup ? 1 : 0)) {
  SetControlStyle(csSetCaption | csDoubleClicks);
  SetBounds(Left(), Top(), 180, 100);
  FItems->OnChange = [this](TObject*) { ItemsEdited(); };
  // A group created while its owner is loading starts in reading mode at once, so items that
  // arrive before Loaded do not rebuild the buttons one by one.
  if (AOwner != nullptr && AOwner->ComponentState().Contains(csLoading)) BeginLoading();
}

TCustomPanelGroup::~TCustomPanelGroup() {
  // Each button's destructor takes it out of FButtons, so the buttons must go while that list
  // still exists. The handler is then dropped so that the dying string list cannot call back into
  // the group.
  FButtons->SetButtonCount(0);
  FItems->OnChange = nullptr;
}

void TCustomPanelGroup::BeginLoading() {
  TCustomPanel::BeginLoading();
  FReading = true;
}

void TCustomPanelGroup::Loaded() {
  // Must be cleared before the rebuild, because LayoutButtons does nothing while it is set.
  FReading = false;
  RebuildButtons();
  TCustomPanel::Loaded();
  if (FItemIndex >= 0) {
    FLoading = true;
    try {
      // In a radio group the index already equals FItemIndex, so this only checks the button and
      // fires no change.
      SetButtonChecked(FItemIndex, true);
    } catch (...) {
      FLoading = false;
      throw;
    }
    FLoading = false;
  }
}

TWinControl* TCustomPanelGroup::NewButton() {
  // The result need not be stored: the button's constructor adds it to the button list and names
  // the group as owner. SetButtonCount relies on that, since its loop ends only when the list has
  // grown.
  if (IsCheckGroup()) return new TGBCheckBox(this);
  return new TGBRadioButton(this);
}

void TCustomPanelGroup::SetCaptionPos(TCaptionPos Value) {
  if (Value == FCaptionPos) return;
  FCaptionPos = Value;
  LayoutButtons();
  Repaint();
}

void TCustomPanelGroup::SetColumns(Integer Value) {
  // The lower limit also keeps the divisions by FColumns in LayoutButtons from dividing by zero.
  Value = std::clamp<Integer>(Value, 1, kMaxColumns);
  if (Value == FColumns) return;
  FColumns = Value;
  LayoutButtons();
  Invalidate();
}

void TCustomPanelGroup::SetDrawGroupFrame(bool Value) {
  if (Value == FDrawGroupFrame) return;
  FDrawGroupFrame = Value;
  LayoutButtons();
  Repaint();
}

// Copies the strings into the group's own list; the buttons follow through that list's OnChange.
void TCustomPanelGroup::SetItems(const TStrings* Value) { FItems->Assign(Value); }

void TCustomPanelGroup::Change() {
  if (OnChange) OnChange(this);
}

void TCustomPanelGroup::ItemsEdited() {
  if (FReading) return;
  // With item 4 chosen and the list cut to 3 items, the choice moves to item 2; with an empty list
  // it becomes -1. The change event fires here before the buttons are rebuilt.
  if (!IsCheckGroup() && FItemIndex >= FItems->Count()) {
    FItemIndex = FItems->Count() - 1;
    Change();
  }
  RebuildButtons();
}

void TCustomPanelGroup::RebuildButtons() {
  // Existing buttons are reused and only the difference is created or deleted, so a checked state
  // stays with its position, not with its text. That is why Exchange has to swap the states
  // itself.
  FButtons->SetButtonCount(FItems->Count());
  for (Integer i = 0; i < FButtons->Count(); ++i) FButtons->SetButtonCaption(i, FItems->Strings(i));
  LayoutButtons();
  Invalidate();
}

void TCustomPanelGroup::GroupButtonClicked(TWinControl* Button) {
  // Stops clicks that come from the code's own changes to a button from being reported as a user's
  // choice.
  if (ClicksHeld()) return;
  // For check boxes this is the box clicked last, whether it was ticked or cleared.
  FItemIndex = FButtons->IndexOf(Button);
  Change();
  TCustomPanel::Click();
}

void TCustomPanelGroup::CMEnabledChanged() {
  TCustomPanel::CMEnabledChanged();
  // Buttons created later copy the state in their constructor.
  for (Integer i = 0; i < FButtons->Count(); ++i) FButtons->Button(i)->SetEnabled(Enabled());
}

void TCustomPanelGroup::CMFontChanged() {
  TCustomPanel::CMFontChanged();
  LayoutButtons();
}

void TCustomPanelGroup::CMTextChanged() {
  TCustomPanel::CMTextChanged();
  // The caption's width moves the buttons only beside a caption on the left.
  if (FCaptionPos == cpLeftCenter) LayoutButtons();
}

void TCustomPanelGroup::AlignControls(TControl* AControl, TRect& Rect) {
  TCustomPanel::AlignControls(AControl, Rect);
  LayoutButtons();
}

void TCustomPanelGroup::LayoutButtons() {
  const Integer count = FButtons->Count();
  if (count == 0 || FReading) return;
  TCanvas* canvas = Canvas();
  canvas->SetFont(Font());
  const Integer tmHeight = canvas->TextHeight("0");
  TRect r = ClientRect();
  r.Left = 8;
  Integer inset = 0;
  if (BevelInner() != bvNone) inset += BevelWidth();
  if (BevelOuter() != bvNone) inset += BevelWidth();
  // Paint leaves the same extra pixel inside the bevels, so buttons and frame start from matching
  // rectangles.
  if (BevelInner() != bvNone || BevelOuter() != bvNone) ++inset;
  inset += BorderWidth();
  InflateRect(r, -inset, -inset);
  // The caption takes its line from the top, or from the left its line (turned) or its width (across).
  const bool onTop = FCaptionPos == cpTopLeft || FCaptionPos == cpTopCenter || FCaptionPos == cpTopRight;
  const bool across = FCaptionPos == cpLeftCenter;
  const Integer room = across ? canvas->TextWidth(Caption()) : tmHeight;
  // A reference into r: adding to it moves the top or left side of the area left for the buttons.
  Integer& edge = onTop ? r.Top : r.Left;
  if (FDrawGroupFrame) {
    InflateRect(r, -4, -4);
    edge += room + (across ? 2 : 0);
  } else {
    edge += room + (across ? 6 : 2);
  }
  // Rounded up: 5 items in 2 columns need 3 rows. Item 4 then lands in column 4 / 3 = 1, row 4 % 3
  // = 1.
  const Integer rows = (count + FColumns - 1) / FColumns;
  const Integer columnWidth = (r.Width() - 10) / FColumns;
  const Integer rowHeight = r.Height() / rows;
  // Half of the pixels lost by the row division go above the first row, which centres the block.
  r.Top += (r.Height() - rowHeight * rows) / 2;
  // Items fill the first column from top to bottom, then the next.
  for (Integer i = 0; i < count; ++i) {
    TWinControl* button = FButtons->Button(i);
    button->SetBounds((i / rows) * columnWidth + r.Left, r.Top + (i % rows) * rowHeight, columnWidth, rowHeight);
    // Buttons are created hidden and appear only here, once they have a place.
    button->SetVisible(true);
  }
}

void TCustomPanelGroup::Paint() {
  TCanvas* canvas = Canvas();
  TRect r = ClientRect();
  auto bevel = [&](TPanelBevel Bevel) {
    if (Bevel == bvNone) return;
    const bool lowered = Bevel == bvLowered;
    canvas->Frame3D(r, lowered ? clBtnShadow : clBtnHighlight, lowered ? clBtnHighlight : clBtnShadow, BevelWidth());
  };
  bevel(BevelOuter());
  // Frame3D shrinks r as it draws, so this ring in the panel's own colour also moves r in by the
  // border width.
  canvas->Frame3D(r, Color(), Color(), BorderWidth());
  bevel(BevelInner());
  if (BevelInner() != bvNone || BevelOuter() != bvNone) InflateRect(r, -1, -1);

  canvas->SetFont(Font());
  const AnsiString caption = Caption();
  const Integer captionWidth = canvas->TextWidth(caption);
  if (FDrawGroupFrame) {
    // Half a line height puts the frame's edge near the middle of the caption's line, so the
    // caption interrupts it.
    const Integer h = canvas->TextHeight("0") / 2;
    TRect frame = r;
    switch (FCaptionPos) {
      case cpTopLeft:
      case cpTopCenter:
      case cpTopRight: frame.Top = r.Top + h - 2; break;
      case cpLeftTop:
      case cpLeftMiddle:
      case cpLeftBottom: frame.Left = r.Left + h; break;
      case cpLeftCenter: frame.Left = r.Left + captionWidth + 4; break;
    }
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(clBtnHighlight);
    // The light frame lies one pixel right of and below the dark one drawn after it, and together
    // they look like an etched line.
    canvas->FrameRect(Rect(frame.Left + 1, frame.Top + 1, frame.Right, frame.Bottom));
    canvas->Brush()->SetColor(clBtnShadow);
    canvas->FrameRect(Rect(frame.Left, frame.Top, frame.Right - 1, frame.Bottom - 1));
  }
  if (caption.empty()) return;
  canvas->Brush()->SetStyle(bsSolid);
  // The caption is drawn on a solid background in the panel's colour, which covers the frame line
  // behind it.
  canvas->Brush()->SetColor(Color());
  const Integer textHeight = canvas->TextHeight("0");
  switch (FCaptionPos) {
    case cpLeftTop: TextOutUpwards(canvas, r.Left + 1, r.Top + captionWidth + 8, caption); break;
    case cpLeftMiddle:
      // The text runs upwards from this y. For a 100-pixel area and a caption 40 long it starts 70
      // below the top and ends at 30, with equal space on both sides.
      TextOutUpwards(canvas, r.Left + 1, r.Top + (captionWidth + r.Bottom - r.Top) / 2, caption);
      break;
    case cpLeftBottom: TextOutUpwards(canvas, r.Left + 1, r.Bottom - 8, caption); break;
    case cpLeftCenter: canvas->TextOut(r.Left + 2, (Height() - textHeight) / 2, caption); break;
    case cpTopLeft:
    case cpTopCenter:
    case cpTopRight: {
      Integer x = r.Left + 8;
      if (FCaptionPos == cpTopCenter) x = (r.Right - r.Left - captionWidth) / 2;
      if (FCaptionPos == cpTopRight) x = r.Right - captionWidth - 8;
      TRect text = Rect(x, r.Top, x, r.Top);
      // The first call only widens the empty rectangle to fit the text; the second draws into it.
      canvas->DrawText(caption, text, DT_SINGLELINE | DT_CALCRECT);
      canvas->DrawText(caption, text, DT_SINGLELINE);
      break;
    }
  }
}

// ---- TPanelRadioGroup ------------------------------------------------------------------------------------

void TPanelRadioGroup::SetItemIndex(Integer Value) {
  // Limited to -1 up to the last item: with 3 items, 7 becomes 2 and -5 becomes -1. While reading,
  // the value is stored as given because the items may not have arrived, and Loaded limits it.
  if (!Reading()) Value = std::clamp<Integer>(Value, -1, Count() - 1);
  if (Reading()) {
    FItemIndex = Value;
    return;
  }
  SetButtonChecked(Value, true);
}

void TPanelRadioGroup::SetButtonChecked(Integer Index, bool Value) {
  TGroupButtonList* buttons = ButtonList();
  const THoldClicks hold(this);
  if (Value) {
    // The old button is cleared and the new one set before FItemIndex and the event, so a handler
    // sees the finished state. Index -1 matches no button and therefore just clears the choice.
    if (Index != FItemIndex) {
      if (buttons->IsValidIndex(FItemIndex)) buttons->SetButtonChecked(FItemIndex, false);
      if (buttons->IsValidIndex(Index)) buttons->SetButtonChecked(Index, true);
      FItemIndex = Index;
      Change();
    } else if (buttons->IsValidIndex(Index)) {
      buttons->SetButtonChecked(Index, true);
    }
  } else if (buttons->IsValidIndex(Index) && buttons->GetButtonChecked(Index)) {
    buttons->SetButtonChecked(Index, false);
    FItemIndex = -1;
    Change();
  }
}

void TPanelRadioGroup::Loaded() {
  // A choice stored before its items were given must name one of them.
  FItemIndex = std::min(FItemIndex, Items()->Count() - 1);
  TCustomPanelGroup::Loaded();
}

void TPanelRadioGroup::SwapButtonStates(Integer Index1, Integer Index2) {
  if (Index1 == FItemIndex) {
    // The choice follows its item: with item 1 chosen, exchanging 1 and 3 makes the choice 3. This
    // goes through SetItemIndex, so it fires a change event.
    SetItemIndex(Index2);
  } else if (Index2 == FItemIndex) {
    SetItemIndex(Index1);
  }
}

void TPanelRadioGroup::ItemsEdited() {
  TCustomPanelGroup::ItemsEdited();
  // The rebuild may have added buttons or moved the index, so the checks are set again from
  // FItemIndex.
  if (!Reading()) ShowItemIndex();
}

// A refused click may already have altered the radio buttons, so they are put back to the stored
// choice.
void TPanelRadioGroup::UserChangeRefused() { ShowItemIndex(); }

void TPanelRadioGroup::ShowItemIndex() {
  TGroupButtonList* buttons = ButtonList();
  const THoldClicks hold(this);
  for (Integer i = 0; i < buttons->Count(); ++i) {
    // Touches only buttons whose state differs, and fires no change event because the choice
    // itself is the same.
    if (buttons->GetButtonChecked(i) != (i == FItemIndex)) buttons->SetButtonChecked(i, i == FItemIndex);
  }
}

// ---- TPanelCheckGroup ------------------------------------------------------------------------------------

void TPanelCheckGroup::SetButtonChecked(Integer Index, bool Value) {
  {
    // The inner block ends the hold before Change runs.
    const THoldClicks hold(this);
    ButtonList()->SetButtonChecked(Index, Value);
  }
  // Clearing a box through this call leaves the index as it was.
  if (Value) FItemIndex = Index;
  Change();
}

void TPanelCheckGroup::SwapButtonStates(Integer Index1, Integer Index2) {
  TGroupButtonList* buttons = ButtonList();
  // Both states are read before either is written, or the second would copy the first.
  const bool first = buttons->GetButtonChecked(Index1);
  const bool second = buttons->GetButtonChecked(Index2);
  const THoldClicks hold(this);
  buttons->SetButtonChecked(Index1, second);
  buttons->SetButtonChecked(Index2, first);
}

// ---- The buttons -----------------------------------------------------------------------------------------

template <class TBase>
TGroupButton<TBase>::TGroupButton(TCustomPanelGroup* Group) : TBase(Group), FGroup(Group) {
  this->SetVisible(false);
  this->SetParent(Group);
  Group->ButtonList()->Add(static_cast<TWinControl*>(this));
  this->SetEnabled(Group->Enabled());
  this->SetParentShowHint(false);
  this->OnClick = [this](TObject*) { FGroup->GroupButtonClicked(this); };
}

template <class TBase>
TGroupButton<TBase>::~TGroupButton() {
  // Keeps deleted buttons out of the list; the shrinking loop of SetButtonCount ends only because
  // of this.
  FGroup->ButtonList()->Remove(static_cast<TWinControl*>(this));
}

template <class TBase>
void TGroupButton<TBase>::Click() {
  // Ignores a click raised from within the handling of the same button's click.
  if (FInClick) return;
  // Permission is asked only for the user's clicks; changes made under a hold pass.
  if (!FGroup->ClicksHeld() && !FGroup->UserMayChange()) {
    FGroup->UserChangeRefused();
    return;
  }
  FInClick = true;
  try {
    TBase::Click();
  } catch (...) {
    // The exception is reported here and goes no further, so the flag must be reset first or the
    // button would ignore later clicks.
    FInClick = false;
    Application->HandleException(this);
    return;
  }
  FInClick = false;
}

template <class TBase>
void TGroupButton<TBase>::KeyDown(Word& Key, TShiftState Shift) {
  TBase::KeyDown(Key, Shift);
  // The group sees the key after the button, unless the button's handling has set it to 0.
  if (Key != 0) FGroup->KeyDown(Key, Shift);
}

template <class TBase>
void TGroupButton<TBase>::KeyPress(char& Key) {
  TBase::KeyPress(Key);
  if (Key != '\0') FGroup->KeyPress(Key);
  // Runs after the group's handlers have seen the key, and swallows space and backspace when the
  // user may not change the group.
  if ((Key == '\b' || Key == ' ') && !FGroup->UserMayChange()) Key = '\0';
}

// The member templates are defined in a source file, so both button kinds are instantiated here
// for other files to link to.
template class TGroupButton<TCheckBox>;
template class TGroupButton<TRadioButton>;

void TGBCheckBox::Toggle() {
  // Asked before the box changes state, so a refused toggle leaves nothing to undo.
  if (Group()->UserMayChange()) TCheckBox::Toggle();
}
