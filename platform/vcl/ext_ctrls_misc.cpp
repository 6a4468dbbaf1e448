/*
 * Paints or arranges a set of small VCL-style controls on top of Qt. The graphic ones keep plain
 * settings, invalidate on a change and turn the settings into canvas calls when painted. The radio
 * group mirrors its item list into buttons it owns, and their clicks come back through
 * ButtonClicked. The scroll box keeps a position per axis: SetPosition moves the children by the
 * difference, and UpdateBars works the ranges and the Qt bars out again from where the children
 * stand. In both, FUpdating keeps the control's own changes from coming back as user input. The
 * labelled edit places its separate label again when its bounds or parent change.
 */
#include "platform/vcl/ext_ctrls_misc.h"

#include <QFontMetrics>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QWidget>

#include <algorithm>

#include "platform/rtl/format.h"
#include "platform/vcl/canvas.h"

// ---- TBevel ----------------------------------------------------------------------------------------------

TBevel::TBevel(TComponent* AOwner) : TGraphicControl(AOwner) { SetBounds(Left(), Top(), 50, 50); }

void TBevel::SetShape(TBevelShape Value) {
  FShape = Value;
  Invalidate();
}

void TBevel::SetStyle(TBevelStyle Value) {
  FStyle = Value;
  Invalidate();
}

void TBevel::Paint() {
  TCanvas* canvas = Canvas();
  canvas->Pen()->SetWidth(1);
  TColor first = FStyle == bsLowered ? clBtnShadow : clBtnHighlight;
  TColor second = FStyle == bsLowered ? clBtnHighlight : clBtnShadow;
  const Integer w = Width();
  const Integer h = Height();
  auto line = [&](TColor Colour, Integer X1, Integer Y1, Integer X2, Integer Y2) {
    canvas->Pen()->SetColor(Colour);
    canvas->MoveTo(X1, Y1);
    canvas->LineTo(X2, Y2);
  };
  // Top and left edges in the first colour, bottom and right in the second.
  auto box = [&](const TRect& R, TColor Top, TColor Bottom) {
    // The corners are shared out so that the two colours do not overlap: the right edge starts one
    // pixel below the top and the bottom edge one pixel in from the left, which leaves the
    // top-right and bottom-left corners to the first colour.
    line(Top, R.Left, R.Bottom - 1, R.Left, R.Top);
    line(Top, R.Left, R.Top, R.Right, R.Top);
    line(Bottom, R.Right - 1, R.Top + 1, R.Right - 1, R.Bottom);
    line(Bottom, R.Left + 1, R.Bottom - 1, R.Right, R.Bottom - 1);
  };
  switch (FShape) {
    case bsBox: box(Rect(0, 0, w, h), first, second); break;
    case bsFrame:
      // The order matters: the first-colour box is drawn last and wins where the two cross. At 50
      // x 50 the boxes are (1,1)-(50,50) and (0,0)-(49,49).
      box(Rect(1, 1, w, h), second, second);
      box(Rect(0, 0, w - 1, h - 1), first, first);
      break;
    case bsTopLine:
      line(first, 0, 0, w, 0);
      line(second, 0, 1, w, 1);
      break;
    case bsBottomLine:
      line(first, 0, h - 2, w, h - 2);
      line(second, 0, h - 1, w, h - 1);
      break;
    case bsLeftLine:
      line(first, 0, 0, 0, h);
      line(second, 1, 0, 1, h);
      break;
    case bsRightLine:
      line(first, w - 2, 0, w - 2, h);
      line(second, w - 1, 0, w - 1, h);
      break;
    // A spacer takes up room in the layout and draws nothing.
    case bsSpacer: break;
  }
}

// ---- TShape ----------------------------------------------------------------------------------------------

TShape::TShape(TComponent* AOwner)
    : TGraphicControl(AOwner), FPen(std::make_unique<TPen>()), FBrush(std::make_unique<TBrush>()) {
  SetControlStyle(ControlStyle() | csOpaque);
  SetBounds(Left(), Top(), 65, 65);
  // The handlers capture this, so they must not outlive the control; the destructor clears them.
  FPen->OnChange = [this](TObject*) { Invalidate(); };
  FBrush->OnChange = [this](TObject*) { Invalidate(); };
}

TShape::~TShape() {
  // The pen and brush are destroyed after this body, and from here on a change of theirs must not
  // call Invalidate on a control that is going away.
  FPen->OnChange = nullptr;
  FBrush->OnChange = nullptr;
}

void TShape::SetShape(TShapeType Value) {
  FShape = Value;
  Invalidate();
}

void TShape::Paint() {
  TCanvas* canvas = Canvas();
  canvas->SetPen(FPen.get());
  canvas->SetBrush(FBrush.get());
  const Integer penWidth = FPen->Width();
  // Half the pen lies outside the figure's outline, so the outline is drawn in. For a width of 65
  // and a pen of 4, x is 2 and w is 62, which puts the right side at 64.
  Integer x = penWidth / 2;
  Integer y = x;
  Integer w = Width() - penWidth + 1;
  Integer h = Height() - penWidth + 1;
  // A pen of width 0 is laid out like one of width 1: the + 1 above would otherwise make the
  // figure one pixel larger than the control.
  if (penWidth == 0) {
    --w;
    --h;
  }
  const Integer side = std::min(w, h);
  if (FShape == stSquare || FShape == stRoundSquare || FShape == stCircle) {
    // With a pen of 1 in a 100 x 60 control, side is 60 and x becomes 20, which centres the square
    // along the longer side.
    x += (w - side) / 2;
    y += (h - side) / 2;
    w = side;
    h = side;
  }
  switch (FShape) {
    case stRectangle:
    case stSquare: canvas->Rectangle(x, y, x + w, y + h); break;
    case stRoundRect:
    case stRoundSquare: canvas->RoundRect(x, y, x + w, y + h, side / 4, side / 4); break;
    case stEllipse:
    case stCircle: canvas->Ellipse(x, y, x + w, y + h); break;
  }
}

// ---- TImage ----------------------------------------------------------------------------------------------

TImage::TImage(TComponent* AOwner) : TGraphicControl(AOwner), FPicture(std::make_unique<TPicture>()) {
  SetBounds(Left(), Top(), 105, 105);
  FPicture->OnChange = [this](TObject*) { PictureChanged(); };
}

TImage::~TImage() { FPicture->OnChange = nullptr; }

void TImage::PictureChanged() {
  if (TGraphic* graphic = FPicture->Graphic()) {
    // SetTransparent is called just when the value differs, so a change it reports through
    // OnChange finds the values equal and does not loop. Icons are left as they are.
    if (graphic->Transparent() != FTransparent && dynamic_cast<TIcon*>(graphic) == nullptr) {
      graphic->SetTransparent(FTransparent);
    }
  }
  // An empty picture has no size to take, so the control keeps its bounds instead of shrinking to
  // nothing.
  if (FAutoSize && FPicture->Width() > 0 && FPicture->Height() > 0) {
    SetBounds(Left(), Top(), FPicture->Width(), FPicture->Height());
  }
  Invalidate();
}

TCanvas* TImage::Canvas() {
  if (FPicture->Graphic() == nullptr) {
    // Asking the empty picture for its Bitmap is what gives it one; the cast below reads Graphic
    // again and relies on that.
    TBitmap* bitmap = FPicture->Bitmap();
    bitmap->SetSize(Width(), Height());
  }
  auto* bitmap = dynamic_cast<TBitmap*>(FPicture->Graphic());
  if (bitmap == nullptr) throw EInvalidOperation(vcl_msg::SImageCanvasNeedsBitmap);
  TCanvas* canvas = bitmap->Canvas();
  // Drawing on this canvas changes the bitmap's pixels, so the control has to repaint. The handler
  // is set at each call because the picture may hold a different bitmap by then.
  canvas->OnChange = [this](TObject*) { Invalidate(); };
  return canvas;
}

void TImage::SetStretch(bool Value) {
  FStretch = Value;
  Invalidate();
}

void TImage::SetProportional(bool Value) {
  FProportional = Value;
  Invalidate();
}

void TImage::SetCenter(bool Value) {
  FCenter = Value;
  Invalidate();
}

void TImage::SetTransparent(bool Value) {
  FTransparent = Value;
  PictureChanged();
}

void TImage::SetAutoSize(bool Value) {
  FAutoSize = Value;
  // Turning AutoSize off leaves the control at the size it has.
  if (Value) PictureChanged();
}

TRect TImage::DestRect() const {
  Integer w = FPicture->Width();
  Integer h = FPicture->Height();
  const Integer cw = ClientWidth();
  const Integer ch = ClientHeight();
  // Proportional without Stretch only shrinks: a picture that fits the client area keeps its own
  // size.
  if (FStretch || (FProportional && (w > cw || h > ch))) {
    // The test for positive sizes also keeps the division below from dividing by zero.
    if (FProportional && w > 0 && h > 0) {
      const double aspect = static_cast<double>(w) / h;
      if (w > h) {
        // Fits the longer side first and falls back to the other if that overflows. A 200 x 100
        // picture in 105 x 105 becomes 105 x 52; in 100 x 20 the first try gives 100 x 50, too
        // tall, so it ends as 40 x 20.
        w = cw;
        h = static_cast<Integer>(cw / aspect);
        if (h > ch) {
          h = ch;
          w = static_cast<Integer>(ch * aspect);
        }
      } else {
        h = ch;
        w = static_cast<Integer>(ch * aspect);
        if (w > cw) {
          w = cw;
          h = static_cast<Integer>(cw / aspect);
        }
      }
    } else {
      w = cw;
      h = ch;
    }
  }
  TRect result = Rect(0, 0, w, h);
  // The offset is negative when an unscaled picture is larger than the control, so it is cut
  // evenly on both sides: 205 wide in 105 starts at -50.
  if (FCenter) OffsetRect(result, (cw - w) / 2, (ch - h) / 2);
  return result;
}

void TImage::Paint() {
  TGraphic* graphic = FPicture->Graphic();
  if (graphic == nullptr || graphic->Empty()) return;
  // The base class's Canvas is named explicitly because TImage::Canvas is the one onto the bitmap;
  // using it here would draw into the picture instead of onto the screen.
  TGraphicControl::Canvas()->StretchDraw(DestRect(), graphic);
}

// ---- TRadioGroup -----------------------------------------------------------------------------------------

namespace {

// A radio button of a radio group: its click is the group's.
class TGroupButton : public TRadioButton {
 public:
  TGroupButton(TCustomRadioGroup* Group) : TRadioButton(Group), FGroup(Group) {}
  AnsiString ClassName() const override { return "TGroupButton"; }
  void Click() override {
    // The button's own click runs first, then the group records the index and fires its click.
    TRadioButton::Click();
    FGroup->ButtonClicked(this);
  }

 private:
  TCustomRadioGroup* FGroup;
};

}  // namespace

TCustomRadioGroup::TCustomRadioGroup(TComponent* AOwner)
    : TCustomGroupBox(AOwner), FItems(std::make_unique<TItemStrings>(this)) {
  // The group makes its own buttons from the items, so it does not take controls dropped into it.
  SetControlStyle(ControlStyle() & ~csAcceptsControls);
}

// Empties only the list of pointers. The buttons were created with the group as their owner and
// are freed with its other components; a late click finds no button in the list and is ignored.
TCustomRadioGroup::~TCustomRadioGroup() { FButtons.clear(); }

void TCustomRadioGroup::SetItemIndex(Integer Value) {
  // With three buttons a Value of 7 becomes 2; with none both limits are -1, so the result is -1.
  Value = std::clamp<Integer>(Value, -1, static_cast<Integer>(FButtons.size()) - 1);
  if (Value == FItemIndex) return;
  if (FItemIndex >= 0) FButtons[static_cast<size_t>(FItemIndex)]->SetChecked(false);
  // The index is stored before the new button is checked, so that code run by that check already
  // reads the new value.
  FItemIndex = Value;
  if (Value >= 0) FButtons[static_cast<size_t>(Value)]->SetChecked(true);
}

void TCustomRadioGroup::SetColumns(Integer Value) {
  // The lower limit of 1 also protects the divisions by FColumns in ArrangeButtons.
  FColumns = std::clamp<Integer>(Value, 1, 16);
  ArrangeButtons();
}

TRadioButton* TCustomRadioGroup::Buttons(Integer Index) const {
  if (Index < 0 || Index >= static_cast<Integer>(FButtons.size())) {
    throw EListError(Format(rtl_msg::SListIndexError, {Index}));
  }
  return FButtons[static_cast<size_t>(Index)];
}

void TCustomRadioGroup::ButtonClicked(TRadioButton* Button) {
  // ItemsChanged checks and unchecks buttons while it rebuilds; those are not choices and must
  // neither move the index nor fire OnClick.
  if (FUpdating) return;
  const auto it = std::find(FButtons.begin(), FButtons.end(), Button);
  if (it == FButtons.end()) return;
  FItemIndex = static_cast<Integer>(it - FButtons.begin());
  Click();
}

// Whatever the kind of change, the buttons are matched again to the whole list, so the index
// passed in is not needed.
void TCustomRadioGroup::ItemInserted(Integer) { ItemsChanged(); }
void TCustomRadioGroup::ItemDeleted(Integer) { ItemsChanged(); }
void TCustomRadioGroup::ItemChanged(Integer) { ItemsChanged(); }
void TCustomRadioGroup::ItemsCleared() { ItemsChanged(); }

// The index keeps its place among the items (it does not follow an item), except that it cannot stand past
// the last one.
void TCustomRadioGroup::ItemsChanged() {
  const Integer count = FItems->Count();
  // Emptying the list gives -1, which is also the value for no choice.
  if (FItemIndex >= count) FItemIndex = count - 1;
  FUpdating = true;
  try {
    // Buttons are added and removed at the end only and the rest are reused with new captions, so
    // a TRadioButton pointer belongs to a position, not to an item. The pointer leaves the list
    // before the delete, so the list does not hold a dead button.
    while (static_cast<Integer>(FButtons.size()) > count) {
      TRadioButton* button = FButtons.back();
      FButtons.pop_back();
      delete button;
    }
    while (static_cast<Integer>(FButtons.size()) < count) {
      auto* button = new TGroupButton(this);
      button->SetParent(this);
      FButtons.push_back(button);
    }
    for (Integer i = 0; i < count; ++i) {
      TRadioButton* button = FButtons[static_cast<size_t>(i)];
      button->SetCaption(FItems->Strings(i));
      button->SetChecked(i == FItemIndex);
    }
  } catch (...) {
    // Left set, the flag would make ButtonClicked ignore every later click.
    FUpdating = false;
    throw;
  }
  FUpdating = false;
  ArrangeButtons();
}

void TCustomRadioGroup::ArrangeButtons() {
  // With no buttons perColumn would be 0, and the code below divides by it.
  if (FButtons.empty()) return;
  const Integer count = static_cast<Integer>(FButtons.size());
  // Rounded up, so seven items in three columns take three rows. Item 4 then stands in column 4 /
  // 3 = 1, row 4 % 3 = 1.
  const Integer perColumn = (count + FColumns - 1) / FColumns;
  const Integer textHeight = QFontMetrics(Font()->ToQFont()).height();
  const Integer buttonWidth = (Width() - 10) / FColumns;
  const Integer room = Height() - textHeight - 5;
  const Integer buttonHeight = room / perColumn;
  // The first row starts below the caption's text, and half of the pixels left over by the
  // division into rows goes above it.
  const Integer topMargin = textHeight + 1 + (room % perColumn) / 2;
  for (Integer i = 0; i < count; ++i) {
    FButtons[static_cast<size_t>(i)]->SetBounds((i / perColumn) * buttonWidth + 8,
                                                (i % perColumn) * buttonHeight + topMargin, buttonWidth,
                                                buttonHeight);
  }
}

void TCustomRadioGroup::Resize() {
  ArrangeButtons();
  TCustomGroupBox::Resize();
}

void TCustomRadioGroup::CMFontChanged() {
  TCustomGroupBox::CMFontChanged();
  // The height of the text sets both the top margin and the height of the rows.
  ArrangeButtons();
}

// ---- TScrollBox ------------------------------------------------------------------------------------------

void TControlScrollBar::SetPosition(Integer Value) {
  const Integer shown = FHorizontal ? FBox->ShownWidth() : FBox->ShownHeight();
  // The furthest position is the one that brings the end of the contents to the edge: a range of
  // 300 with 100 shown allows 0 to 200. Contents that fit allow just 0.
  Value = std::clamp<Integer>(Value, 0, std::max<Integer>(FRange - shown, 0));
  if (Value == FPosition) {
    // The bars are refreshed even when the position stands, because the range may have changed or
    // the Qt bar may hold a value that was clamped here.
    FBox->UpdateBars();
    return;
  }
  // The children move against the scroll: going from 10 to 30 gives -20, left or up. FPosition is
  // stored first, so that an UpdateBars after the move adds back the right offset.
  const Integer delta = FPosition - Value;
  FPosition = Value;
  if (FHorizontal) {
    FBox->ScrollBy(delta, 0);
  } else {
    FBox->ScrollBy(0, delta);
  }
  FBox->UpdateBars();
}

void TControlScrollBar::SetRange(Integer Value) {
  FRange = std::max<Integer>(Value, 0);
  // With AutoScroll on, UpdateBars would overwrite the range given here with the children's
  // extent.
  FBox->FAutoScroll = false;
  SetPosition(FPosition);
}

void TControlScrollBar::SetVisible(bool Value) {
  FVisible = Value;
  FBox->UpdateBars();
}

bool TControlScrollBar::IsScrollBarVisible() const {
  const QScrollBar* bar = FHorizontal ? FBox->FHorzBar : FBox->FVertBar;
  // isHidden tells whether the bar itself was hidden. isVisible would also be false while the box
  // or its window is not shown.
  return !bar->isHidden();
}

TScrollBox::TScrollBox(TComponent* AOwner)
    : TWinControl(AOwner),
      FHorz(std::make_unique<TControlScrollBar>(this, true)),
      FVert(std::make_unique<TControlScrollBar>(this, false)),
      FSignals(std::make_unique<QObject>()) {
  FHorzBar = new QScrollBar(Qt::Horizontal, Widget());
  FVertBar = new QScrollBar(Qt::Vertical, Widget());
  FHorzBar->hide();
  FVertBar->hide();
  // FSignals is the context object of both connections, so destroying it disconnects them.
  QObject::connect(FHorzBar, &QScrollBar::valueChanged, FSignals.get(), [this](int Value) {
    if (!FUpdating) FHorz->SetPosition(Value);
  });
  QObject::connect(FVertBar, &QScrollBar::valueChanged, FSignals.get(), [this](int Value) {
    if (!FUpdating) FVert->SetPosition(Value);
  });
  SetTabStop(false);
  // Comes after the bars are created, because a resize runs UpdateBars, which uses both.
  SetBounds(Left(), Top(), 185, 41);
}

// Members go in reverse order of declaration, so FSignals cuts the connections before FVert and
// FHorz, which the handlers use, are destroyed.
TScrollBox::~TScrollBox() = default;

namespace {
int BarExtent(const QWidget* Widget) { return Widget->style()->pixelMetric(QStyle::PM_ScrollBarExtent); }
}  // namespace

Integer TScrollBox::ShownWidth() const {
  return std::max<Integer>(ClientWidth() - (FVertBar->isHidden() ? 0 : BarExtent(FVertBar)), 0);
}

Integer TScrollBox::ShownHeight() const {
  return std::max<Integer>(ClientHeight() - (FHorzBar->isHidden() ? 0 : BarExtent(FHorzBar)), 0);
}

void TScrollBox::SetAutoScroll(bool Value) {
  FAutoScroll = Value;
  Realign();
}

void TScrollBox::SetBorderStyle(TBorderStyle Value) {
  if (Value == FBorderStyle) return;
  FBorderStyle = Value;
  // A child's Left and Top do not include the border, but its widget's position does. A child at
  // Left 10 has its widget at 12 with the single border and at 10 without, so the widgets move
  // while the children's bounds stay.
  for (int i = 0; i < ControlCount(); ++i) {
    TControl* child = Controls(i);
    child->Widget()->move(child->Left() + BorderInset(), child->Top() + BorderInset());
  }
  Realign();
  Invalidate();
}

void TScrollBox::ScrollBy(Integer DeltaX, Integer DeltaY) {
  if (DeltaX == 0 && DeltaY == 0) return;
  // Holds alignment back until every child has moved, so that no UpdateBars measures a half-moved
  // set. The catch block calls EnableAlign too, to keep the calls paired.
  DisableAlign();
  try {
    // Moves the children only; FPosition is kept by TControlScrollBar::SetPosition, which calls
    // this.
    for (int i = 0; i < ControlCount(); ++i) {
      TControl* child = Controls(i);
      child->SetBounds(child->Left() + DeltaX, child->Top() + DeltaY, child->Width(), child->Height());
    }
  } catch (...) {
    EnableAlign();
    throw;
  }
  EnableAlign();
}

void TScrollBox::ScrollInView(TControl* Control) {
  if (Control == nullptr || !ContainsControl(Control) || Control == this) return;
  // Goes through screen coordinates because Control may sit several parents down, where its Left
  // and Top are relative to another control.
  const TPoint at = ScreenToClient(Control->Parent()->ClientToScreen(Point(Control->Left(), Control->Top())));
  if (at.X < 0) {
    FHorz->SetPosition(FHorz->Position() + at.X);
  } else if (at.X + Control->Width() > ShownWidth()) {
    // Scrolls just far enough to show the right edge, but not so far that the left edge is lost.
    // With 100 shown, a control at 80 and 50 wide scrolls by 30; one at 20 and 150 wide scrolls by
    // 20 and starts at the left edge.
    FHorz->SetPosition(FHorz->Position() + std::min(at.X, at.X + Control->Width() - ShownWidth()));
  }
  if (at.Y < 0) {
    FVert->SetPosition(FVert->Position() + at.Y);
  } else if (at.Y + Control->Height() > ShownHeight()) {
    FVert->SetPosition(FVert->Position() + std::min(at.Y, at.Y + Control->Height() - ShownHeight()));
  }
}

// The children's extent decides the ranges and which bars show; the bars stand above the children.
void TScrollBox::UpdateBars() {
  if (FUpdating) return;
  FUpdating = true;
  if (FAutoScroll) {
    Integer right = 0;
    Integer bottom = 0;
    for (int i = 0; i < ControlCount(); ++i) {
      const TControl* child = Controls(i);
      // Hidden children need no room, and aligned ones take their size from the box, so counting
      // them would tie the range to the box itself.
      if (!child->Visible() || child->Align() != alNone) continue;
      // Adding the position undoes the scroll: a child 50 wide at Left -30 with a position of 30
      // reaches to 50, the same as before scrolling.
      right = std::max(right, child->Left() + child->Width() + FHorz->FPosition);
      bottom = std::max(bottom, child->Top() + child->Height() + FVert->FPosition);
    }
    FHorz->FRange = right;
    FVert->FRange = bottom;
  }
  const int extent = BarExtent(FVertBar);
  bool horz = false;
  bool vert = false;
  // Each bar takes room from the other, so a second pass is needed. With a 100 x 100 client, bars
  // of 16 and contents of 90 x 120, the first pass finds only the vertical bar; the second has 84
  // left across and adds the horizontal one.
  for (int pass = 0; pass < 2; ++pass) {
    const Integer width = ClientWidth() - (vert ? extent : 0);
    const Integer height = ClientHeight() - (horz ? extent : 0);
    horz = FHorz->FVisible && FHorz->FRange > width;
    vert = FVert->FVisible && FVert->FRange > height;
  }
  const Integer inset = BorderInset();
  const Integer width = ClientWidth() - (vert ? extent : 0);
  const Integer height = ClientHeight() - (horz ? extent : 0);
  {
    // Setting a range can clamp the bar's value and emit valueChanged, which must not reach
    // SetPosition from here.
    const QSignalBlocker blockHorz(FHorzBar);
    const QSignalBlocker blockVert(FVertBar);
    FHorzBar->setVisible(horz);
    FVertBar->setVisible(vert);
    // The client sizes leave out the border but widget coordinates start outside it, hence the
    // inset.
    FHorzBar->setGeometry(inset, inset + height, std::max<Integer>(width, 0), extent);
    FVertBar->setGeometry(inset + width, inset, extent, std::max<Integer>(height, 0));
    FHorzBar->setRange(0, std::max<Integer>(FHorz->FRange - width, 0));
    FHorzBar->setPageStep(std::max<Integer>(width, 1));
    FHorzBar->setSingleStep(FHorz->FIncrement);
    FHorzBar->setValue(FHorz->FPosition);
    FVertBar->setRange(0, std::max<Integer>(FVert->FRange - height, 0));
    FVertBar->setPageStep(std::max<Integer>(height, 1));
    FVertBar->setSingleStep(FVert->FIncrement);
    FVertBar->setValue(FVert->FPosition);
    FHorzBar->raise();
    FVertBar->raise();
  }
  // Cleared before the positions are corrected, since SetPosition calls UpdateBars again and that
  // call has to do its work. It ends there, because the clamped position passes the tests below.
  FUpdating = false;
  // A box that grew may show more than there is to scroll: the positions come back into range.
  if (FHorz->FPosition > std::max<Integer>(FHorz->FRange - width, 0)) FHorz->SetPosition(FHorz->FPosition);
  if (FVert->FPosition > std::max<Integer>(FVert->FRange - height, 0)) FVert->SetPosition(FVert->FPosition);
}

void TScrollBox::AlignControls(TControl* AControl, TRect& Rect) {
  TWinControl::AlignControls(AControl, Rect);
  // Runs after the base has placed the children, as the ranges are measured from their bounds.
  UpdateBars();
}

void TScrollBox::Resize() {
  UpdateBars();
  TWinControl::Resize();
}

bool TScrollBox::DoMouseWheel(TShiftState Shift, Integer WheelDelta, const TPoint& MousePos) {
  if (TWinControl::DoMouseWheel(Shift, WheelDelta, MousePos)) return true;
  // The wheel scrolls sideways with Shift held, or when there is no vertical bar to move.
  TControlScrollBar* bar = (Shift & ssShift) || FVertBar->isHidden() ? FHorz.get() : FVert.get();
  // A delta of 120 with the default increment of 8 moves 24 pixels towards the start; a negative
  // delta moves towards the end.
  bar->SetPosition(bar->Position() - WheelDelta / 120 * bar->Increment() * 3);
  return true;
}

bool TScrollBox::PaintWidget() {
  if (FBorderStyle != bsSingle) return false;
  QPainter painter(Widget());
  const int w = Width();
  const int h = Height();
  painter.fillRect(QRect(0, 0, w, h), ColorToQColor(Color()));
  // Two rings, one pixel each, make the sunken edge: shadow and highlight outside, darker shadow
  // and light inside. Together they fill the 2 pixels that BorderInset reserves.
  painter.setPen(ColorToQColor(clBtnShadow));
  painter.drawLine(0, 0, w - 2, 0);
  painter.drawLine(0, 0, 0, h - 2);
  painter.setPen(ColorToQColor(clBtnHighlight));
  painter.drawLine(w - 1, 0, w - 1, h - 1);
  painter.drawLine(0, h - 1, w - 1, h - 1);
  painter.setPen(ColorToQColor(cl3DDkShadow));
  painter.drawLine(1, 1, w - 3, 1);
  painter.drawLine(1, 1, 1, h - 3);
  painter.setPen(ColorToQColor(cl3DLight));
  painter.drawLine(w - 2, 1, w - 2, h - 2);
  painter.drawLine(1, h - 2, w - 2, h - 2);
  return true;
}

// ---- TLabeledEdit ----------------------------------------------------------------------------------------

TLabeledEdit::TLabeledEdit(TComponent* AOwner) : TEdit(AOwner), FEditLabel(new TBoundLabel(this)) {
  FEditLabel->SetName("SubLabel");
  FEditLabel->SetCaption("");
  // The label is a component of its own and could be deleted before the edit; this has the edit
  // told, so that Notification can clear the pointer.
  FEditLabel->FreeNotification(this);
  FEditLabel->SetFocusControl(this);
}

TLabeledEdit::~TLabeledEdit() {
  // Ends the arrangement made in the constructor, if the label still exists.
  if (FEditLabel != nullptr) FEditLabel->RemoveFreeNotification(this);
}

void TLabeledEdit::Notification(TComponent* AComponent, TOperation Operation) {
  TEdit::Notification(AComponent, Operation);
  if (AComponent == FEditLabel && Operation == opRemove) FEditLabel = nullptr;
}

void TLabeledEdit::PlaceLabel() {
  if (FEditLabel == nullptr) return;
  TPoint at;
  switch (FLabelPosition) {
    // Positions are in the parent's coordinates. An edit at Top 40 with a label 13 high and a
    // spacing of 3 puts the label at 24. To the left or right, the label is centred on the edit's
    // height instead.
    case lpAbove: at = Point(Left(), Top() - FEditLabel->Height() - FLabelSpacing); break;
    case lpBelow: at = Point(Left(), Top() + Height() + FLabelSpacing); break;
    case lpLeft:
      at = Point(Left() - FEditLabel->Width() - FLabelSpacing, Top() + (Height() - FEditLabel->Height()) / 2);
      break;
    case lpRight: at = Point(Left() + Width() + FLabelSpacing, Top() + (Height() - FEditLabel->Height()) / 2); break;
  }
  FEditLabel->SetBounds(at.X, at.Y, FEditLabel->Width(), FEditLabel->Height());
}

void TLabeledEdit::SetLabelPosition(TLabelPosition Value) {
  FLabelPosition = Value;
  PlaceLabel();
}

void TLabeledEdit::SetLabelSpacing(Integer Value) {
  FLabelSpacing = Value;
  PlaceLabel();
}

void TLabeledEdit::SetParent(TWinControl* AParent) {
  TEdit::SetParent(AParent);
  if (FEditLabel == nullptr) return;
  // The label must share the edit's parent, because PlaceLabel works from the edit's own Left and
  // Top.
  FEditLabel->SetParent(AParent);
  FEditLabel->SetVisible(Visible());
  PlaceLabel();
}

void TLabeledEdit::SetBounds(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight) {
  TEdit::SetBounds(ALeft, ATop, AWidth, AHeight);
  // Follows the base call, so that the label is placed from the new bounds.
  PlaceLabel();
}

void TLabeledEdit::SetVisible(bool Value) {
  TEdit::SetVisible(Value);
  if (FEditLabel != nullptr) FEditLabel->SetVisible(Value);
}

void TLabeledEdit::SetEnabled(bool Value) {
  TEdit::SetEnabled(Value);
  if (FEditLabel != nullptr) FEditLabel->SetEnabled(Value);
}
