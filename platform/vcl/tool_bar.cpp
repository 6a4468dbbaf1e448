/*
 * Lays out, paints and clicks the buttons of a tool bar. The bar keeps its own order of controls
 * in FOrder, which AlignControls brings up to date before it places them; Index, GroupDown and the
 * bar's button lookups all read that order, so they see a new control only after a layout. Setters
 * that affect places call Realign, those that affect looks only Invalidate. A button draws with
 * its bar's pictures, caption mode and flatness, and gets its state from its own setters or from
 * an action through its link.
 */
#include "platform/vcl/tool_bar.h"

#include <algorithm>

#include "platform/vcl/action_list.h"
#include "platform/vcl/canvas.h"
#include "platform/vcl/image_list.h"
#include "platform/vcl/menus.h"

// Copies a TCustomAction's state onto the button each time Changed runs; another kind of action
// leaves the button as it is. Down is copied to check buttons alone, and goes through SetDown, so
// checking the action of a grouped button also raises its neighbours.
class TToolButtonActionLink : public TActionLink {
 public:
  explicit TToolButtonActionLink(TToolButton* Button) : FButton(Button) {}
  void Changed() override {
    auto* action = dynamic_cast<TCustomAction*>(Action());
    if (action == nullptr) return;
    FButton->SetCaption(action->Caption());
    FButton->SetHint(action->Hint());
    FButton->SetEnabled(action->Enabled());
    FButton->SetVisible(action->Visible());
    FButton->SetImageIndex(action->ImageIndex());
    if (FButton->Style() == tbsCheck) FButton->SetDown(action->Checked());
  }

 private:
  TToolButton* FButton;
};

// ---- TToolButton -----------------------------------------------------------------------------------------

TToolButton::TToolButton(TComponent* AOwner) : TGraphicControl(AOwner) {
  SetBounds(0, 0, 23, 22);
}

TToolButton::~TToolButton() = default;

TToolBar* TToolButton::ToolBar() const { return dynamic_cast<TToolBar*>(Parent()); }

// Counts every control on the bar, not just tool buttons. With a button, a panel and a button, the
// last has Index 2 but is Buttons(1).
Integer TToolButton::Index() const {
  const TToolBar* bar = ToolBar();
  if (bar == nullptr) return -1;
  const auto& order = bar->OrderedControls();
  const auto it = std::find(order.begin(), order.end(), this);
  return it == order.end() ? -1 : static_cast<Integer>(it - order.begin());
}

void TToolButton::SetStyle(TToolButtonStyle Value) {
  if (Value == FStyle) return;
  FStyle = Value;
  // The narrow width is given only before the button is on a bar. AlignControls keeps a gap's own
  // width, so a button made a separator while on the bar stays as wide as it was.
  if ((Value == tbsSeparator || Value == tbsDivider) && ToolBar() == nullptr) SetWidth(8);
  if (Parent() != nullptr) Parent()->Realign();
  Invalidate();
}

void TToolButton::SetDown(bool Value) {
  if (Value == FDown) return;
  FDown = Value;
  // FDown is already set here, and GroupDown skips this button when it raises the others.
  if (FDown && FGrouped && FStyle == tbsCheck) GroupDown();
  Invalidate();
}

// Raises the other down buttons of this button's run of grouped check buttons.
void TToolButton::GroupDown() {
  TToolBar* bar = ToolBar();
  if (bar == nullptr) return;
  const auto& order = bar->OrderedControls();
  const auto self = std::find(order.begin(), order.end(), this);
  if (self == order.end()) return;
  auto grouped = [](TControl* c) {
    auto* b = dynamic_cast<TToolButton*>(c);
    return b != nullptr && b->FGrouped && b->FStyle == tbsCheck ? b : nullptr;
  };
  // Go left to the start of the run, then right until something ends it: a separator, an ungrouped
  // button or another control. With A, B, separator, C, putting B down starts at A and stops at
  // the separator, so C keeps its state.
  auto first = self;
  while (first != order.begin() && grouped(*(first - 1)) != nullptr) --first;
  for (auto it = first; it != order.end(); ++it) {
    TToolButton* b = grouped(*it);
    if (b == nullptr) break;
    if (b != this && b->FDown) {
      // Written directly, not through SetDown, as raising a button needs no further group work.
      b->FDown = false;
      b->Invalidate();
    }
  }
}

void TToolButton::SetImageIndex(Integer Value) {
  FImageIndex = Value;
  Invalidate();
}

void TToolButton::SetWrap(bool Value) {
  FWrap = Value;
  if (Parent() != nullptr) Parent()->Realign();
}

void TToolButton::SetIndeterminate(bool Value) {
  FIndeterminate = Value;
  Invalidate();
}

void TToolButton::SetMarked(bool Value) {
  FMarked = Value;
  Invalidate();
}

TBasicAction* TToolButton::Action() const { return FActionLink ? FActionLink->Action() : nullptr; }

void TToolButton::SetAction(TBasicAction* Value) {
  if (Value == nullptr) {
    FActionLink.reset();
    return;
  }
  // One link is made and then reused for later actions; it holds a plain pointer to this button,
  // which owns it.
  if (!FActionLink) FActionLink = std::make_unique<TToolButtonActionLink>(this);
  FActionLink->SetAction(Value);
}

void TToolButton::Click() {
  if (!Enabled() || FStyle == tbsSeparator || FStyle == tbsDivider) return;
  if (FStyle == tbsCheck) {
    // The down button of a group stays down on a click, but its handler below still runs.
    const bool keepDown = FDown && FGrouped && !FAllowAllUp;
    if (!keepDown) SetDown(!FDown);
  }
  // Only the first of these that is set runs: a button with OnClick executes neither its action
  // nor its menu item.
  if (OnClick) {
    OnClick(this);
  } else if (FActionLink) {
    FActionLink->Execute();
  } else if (FMenuItem != nullptr) {
    FMenuItem->Click();
  }
  // The menu opens at the button's lower left corner, after any action or menu item has run. A
  // button with OnClick does not open it here.
  if (FStyle == tbsDropDown && FDropdownMenu != nullptr && !OnClick) {
    const TPoint at = ClientToScreen(Point(0, Height()));
    FDropdownMenu->SetPopupComponent(this);
    FDropdownMenu->Popup(at.X, at.Y);
  }
}

// FHot matters to Paint alone: on a flat bar it gives the enabled button under the pointer its
// raised frame.
void TToolButton::CMMouseEnter() {
  FHot = true;
  Invalidate();
  TGraphicControl::CMMouseEnter();
}

// A separator or divider is no button; a caption counts where the bar shows captions, a picture where it has
// the one of ImageIndex.
bool TToolButton::BlankButton() const {
  if (FStyle == tbsSeparator || FStyle == tbsDivider) return false;
  const TToolBar* bar = ToolBar();
  const TImageList* images = bar != nullptr ? bar->Images() : nullptr;
  const bool picture = images != nullptr && FImageIndex >= 0 && FImageIndex < images->Count();
  const bool caption = bar != nullptr && bar->ShowCaptions() && !ShowsNoText(Caption());
  return !picture && !caption;
}

void TToolButton::CMMouseLeave() {
  FHot = false;
  Invalidate();
  TGraphicControl::CMMouseLeave();
}

void TToolButton::Paint() {
  TCanvas* canvas = Canvas();
  TRect rect = ClientRect();
  const TToolBar* bar = ToolBar();
  if (FStyle == tbsSeparator) return;
  if (FStyle == tbsDivider) {
    // Two one-pixel lines side by side make an etched groove; in a divider 8 wide they stand at x
    // 3 and 4.
    const Integer x = rect.Width() / 2 - 1;
    canvas->Pen()->SetColor(clBtnShadow);
    canvas->MoveTo(x, 1);
    canvas->LineTo(x, rect.Height() - 1);
    canvas->Pen()->SetColor(clBtnHighlight);
    canvas->MoveTo(x + 1, 1);
    canvas->LineTo(x + 1, rect.Height() - 1);
    return;
  }
  const bool pressed = FDown || FIndeterminate;
  if (pressed && FStyle == tbsCheck) {
    canvas->Brush()->SetColor(cl3DLight);
    canvas->FillRect(rect);
  }
  const bool flat = bar != nullptr && bar->Flat();
  // Down and indeterminate buttons look sunken even on a flat bar, where others have no frame
  // until the pointer is on them.
  if (pressed) {
    canvas->Frame3D(rect, clBtnShadow, clBtnHighlight, 1);
  } else if (!flat || (FHot && Enabled())) {
    canvas->Frame3D(rect, clBtnHighlight, clBtnShadow, 1);
  }
  const TImageList* images = bar != nullptr ? bar->Images() : nullptr;
  const bool captions = bar != nullptr && bar->ShowCaptions();
  // Picture and caption move one pixel right and down together, so the face seems to sink with the
  // frame.
  const Integer shift = pressed ? 1 : 0;
  Integer imageHeight = 0;
  if (images != nullptr && FImageIndex >= 0 && FImageIndex < images->Count()) {
    imageHeight = images->Height();
    // With List the picture stands 3 pixels from the left, centred in height; with captions below
    // it stands 3 from the top, centred in width. A picture 16 wide in a button of 23 starts at x
    // 3.
    const Integer x = captions && bar->List() ? 3 : (Width() - images->Width()) / 2;
    const Integer y = captions && !bar->List() ? 3 : (Height() - images->Height()) / 2;
    images->Draw(canvas, x + shift, y + shift, FImageIndex, Enabled());
  }
  if (captions && !Caption().empty()) {
    canvas->SetFont(Font());
    if (!Enabled()) canvas->Font()->SetColor(clGrayText);
    canvas->Brush()->SetStyle(bsClear);
    TRect text = ClientRect();
    if (bar->List()) {
      // Room for a picture is left even when this button has none, so the captions of a list bar
      // start at the same x: 22 for pictures 16 wide. Below, in the other mode, a missing picture
      // takes no height.
      text.Left += (images != nullptr ? images->Width() : 0) + 6;
    } else {
      text.Top += imageHeight + 3;
    }
    OffsetRect(text, shift, shift);
    canvas->DrawText(Caption(), text, DT_SINGLELINE | DT_VCENTER | (bar->List() ? DT_LEFT : DT_CENTER));
    // The clear style kept the text from painting over the face; later fills need a solid brush
    // again.
    canvas->Brush()->SetStyle(bsSolid);
  }
}

TRect TToolButton::CaptionRoom() const {
  TRect room = ClientRect();
  InflateRect(room, -1, -1);
  return room;
}

// ---- TToolBar --------------------------------------------------------------------------------------------

TToolBar::TToolBar(TComponent* AOwner) : TCustomControl(AOwner) {
  SetColor(clBtnFace);
  SetBounds(0, 0, 150, 29);
  SetAlign(alTop);
}

TToolBar::~TToolBar() { FOrder.clear(); }

void TToolBar::SetButtonWidth(Integer Value) {
  FButtonWidth = Value;
  Realign();
}

void TToolBar::SetButtonHeight(Integer Value) {
  FButtonHeight = Value;
  Realign();
}

void TToolBar::SetImages(TImageList* Value) {
  FImages = Value;
  Invalidate();
  // No Realign is needed, as buttons take their size from ButtonWidth and ButtonHeight, not from
  // the pictures.
  for (TControl* c : FOrder) c->Invalidate();
}

void TToolBar::SetFlat(bool Value) {
  FFlat = Value;
  for (TControl* c : FOrder) c->Invalidate();
}

void TToolBar::SetShowCaptions(bool Value) {
  FShowCaptions = Value;
  for (TControl* c : FOrder) c->Invalidate();
}

void TToolBar::SetList(bool Value) {
  FList = Value;
  for (TControl* c : FOrder) c->Invalidate();
}

void TToolBar::SetWrapable(bool Value) {
  FWrapable = Value;
  Realign();
}

void TToolBar::SetIndent(Integer Value) {
  FIndent = Value;
  Realign();
}

// Separators and dividers count too, as they are tool buttons.
Integer TToolBar::ButtonCount() const {
  Integer count = 0;
  for (TControl* c : FOrder) {
    if (dynamic_cast<TToolButton*>(c) != nullptr) ++count;
  }
  return count;
}

// Index counts tool buttons only, passing over other controls; one out of range, negative
// included, gives nullptr.
TToolButton* TToolBar::Buttons(Integer Index) const {
  Integer count = 0;
  for (TControl* c : FOrder) {
    if (auto* button = dynamic_cast<TToolButton*>(c)) {
      if (count == Index) return button;
      ++count;
    }
  }
  return nullptr;
}

// Controls that left the bar are dropped, the rest keep their places and new ones go to the end.
// An order of A, B, C with C, A, D now present becomes A, C, D. Entries are compared as pointers
// and not followed, so one that is gone is not touched.
void TToolBar::SyncOrder() {
  std::vector<TControl*> present;
  for (int i = 0; i < ControlCount(); ++i) present.push_back(Controls(i));
  FOrder.erase(std::remove_if(FOrder.begin(), FOrder.end(),
                              [&](TControl* c) {
                                return std::find(present.begin(), present.end(), c) == present.end();
                              }),
               FOrder.end());
  for (TControl* c : present) {
    if (std::find(FOrder.begin(), FOrder.end(), c) == FOrder.end()) FOrder.push_back(c);
  }
}

// Places all visible controls anew from the left, whichever control caused the call, so both
// arguments go unused.
void TToolBar::AlignControls(TControl*, TRect&) {
  SyncOrder();
  const Integer width = ClientWidth();
  Integer x = FIndent;
  Integer y = 0;
  for (TControl* c : FOrder) {
    // A hidden control takes no room, and a hidden button's Wrap does not end the row.
    if (!c->Visible()) continue;
    auto* button = dynamic_cast<TToolButton*>(c);
    const bool gap = button != nullptr && (button->Style() == tbsSeparator || button->Style() == tbsDivider);
    const Integer w = button == nullptr || gap ? c->Width() : FButtonWidth;
    const Integer h = button != nullptr ? FButtonHeight : c->Height();
    // The test of x keeps a control wider than the bar on the row it starts, rather than leaving
    // an empty row above it. On a bar 30 wide without indent, a second button of 23 would end at
    // 46 and so moves to y 22.
    if (FWrapable && x > FIndent && x + w > width) {
      x = FIndent;
      y += FButtonHeight;
    }
    // A lower control is centred in the row: one 18 high in a row of 22 goes 2 down. A higher one
    // starts at the row's top.
    const Integer top = button != nullptr || h >= FButtonHeight ? y : y + (FButtonHeight - h) / 2;
    c->SetBounds(x, top, w, h);
    x += w;
    if (button != nullptr && button->Wrap()) {
      x = FIndent;
      y += FButtonHeight;
    }
  }
}

void TToolBar::Paint() {
  // Separators paint nothing, so this colour is what shows through them.
  Canvas()->Brush()->SetColor(Color());
  Canvas()->FillRect(ClientRect());
}
