/*
 * Runs a row of tabs and the area beside it, either over a plain list of captions or over pages. A
 * press reaches the control's MouseDown, which finds the tab and calls TabChosen; that asks
 * CanChange, moves the choice and then calls Change. The choice is held in FTabIndex or
 * FActivePage, and the QTabBar is made to follow through SetBarIndex. Captions and pages stand in
 * the same order as the row, hidden tabs included, while drawing and hit testing count only the
 * tabs shown.
 */
#include "platform/vcl/com_ctrls.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>

#include <algorithm>

#include "platform/rtl/format.h"
#include "platform/vcl/application.h"
#include "platform/vcl/bitmap.h"
#include "platform/vcl/canvas.h"
#include "platform/vcl/image_list.h"
#include "platform/vcl/qt_text.h"

// The row of tabs. It takes no mouse of its own: presses reach the control, which decides (OnChanging may
// refuse) and then moves the row. With owner drawing it lets the control paint over each tab.
class TTabBarWidget : public QTabBar {
 public:
  explicit TTabBarWidget(TCustomTabControl* Owner) : FOwner(Owner) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setExpanding(false);
    setDrawBase(false);
    setUsesScrollButtons(false);
  }

 protected:
  void paintEvent(QPaintEvent* Event) override {
    QTabBar::paintEvent(Event);
    if (!FOwner->OwnerDraw()) return;
    // An exception must not leave a Qt event handler, so what a drawing handler throws ends here
    // and goes to the application's handler.
    try {
      FOwner->PaintOwnerTabs();
    } catch (...) {
      Application->HandleException(FOwner);
    }
  }

 private:
  TCustomTabControl* FOwner;
};

namespace {

// An empty icon stands for no list, a negative index or a picture the list cannot give, so setting
// the result also takes an old icon away.
QIcon IconOf(const TImageList* Images, Integer Index) {
  TBitmap bitmap;
  if (Images == nullptr || Index < 0 || !Images->GetBitmap(Index, &bitmap)) return QIcon();
  return QIcon(QPixmap::fromImage(bitmap.Image()));
}

// QRect::right() and bottom() name the last pixel inside, TRect the first one outside: x 10 and
// width 50 give right() 59, and Right becomes 60.
TRect RectOf(const QRect& R) { return Rect(R.left(), R.top(), R.right() + 1, R.bottom() + 1); }

}  // namespace

// The captions of a tab control's row, kept beside the row itself.
class TTabStrings : public TStrings {
 public:
  // A change of captions goes to FItems first, then to the row, then to TabsChanged, which counts
  // FItems and sets the chosen tab again. Objects are only pointed at; Delete and Clear do not
  // free them.
  explicit TTabStrings(TTabControl* Owner) : FOwner(Owner) {}
  Integer Count() const override { return static_cast<Integer>(FItems.size()); }
  AnsiString Strings(Integer Index) const override {
    Check(Index, Count());
    return FItems[static_cast<size_t>(Index)].Text;
  }
  void Put(Integer Index, const AnsiString& S) override {
    Check(Index, Count());
    FItems[static_cast<size_t>(Index)].Text = S;
    FOwner->TabBar()->setTabText(Index, ToQString(S));
    FOwner->TabsChanged();
  }
  TObject* Objects(Integer Index) const override {
    Check(Index, Count());
    return FItems[static_cast<size_t>(Index)].Object;
  }
  void PutObject(Integer Index, TObject* Object) override {
    Check(Index, Count());
    FItems[static_cast<size_t>(Index)].Object = Object;
  }
  void Insert(Integer Index, const AnsiString& S) override {
    Check(Index, Count() + 1);
    FItems.insert(FItems.begin() + Index, TItem{S, nullptr});
    FOwner->TabBar()->insertTab(Index, ToQString(S));
    FOwner->TabsChanged();
  }
  void Delete(Integer Index) override {
    Check(Index, Count());
    FItems.erase(FItems.begin() + Index);
    FOwner->TabBar()->removeTab(Index);
    FOwner->TabsChanged();
  }
  void Clear() override {
    FItems.clear();
    while (FOwner->TabBar()->count() > 0) FOwner->TabBar()->removeTab(0);
    FOwner->TabsChanged();
  }

 private:
  struct TItem {
    AnsiString Text;
    TObject* Object;
  };
  static void Check(Integer Index, Integer Limit) {
    if (Index < 0 || Index >= Limit) throw EStringListError(Format(rtl_msg::SListIndexError, {Index}));
  }
  TTabControl* FOwner;
  std::vector<TItem> FItems;
};

// ---- TCustomTabControl -----------------------------------------------------------------------------------

TCustomTabControl::TCustomTabControl(TComponent* AOwner)
    : TWinControl(AOwner), FTabBar(new TTabBarWidget(this)), FCanvas(std::make_unique<TCanvas>()) {
  // The row becomes a child of the control's widget, so Qt deletes it with that widget; FTabBar
  // does not own it.
  FTabBar->setParent(Widget());
  FTabBar->show();
  SetTabStop(true);
  SetColor(clBtnFace);
  SetBounds(0, 0, 289, 193);
  PlaceTabBar();
}

TCustomTabControl::~TCustomTabControl() = default;

QTabBar* TCustomTabControl::TabBar() const { return FTabBar; }

void TCustomTabControl::SetTabPosition(TTabPosition Value) {
  if (Value == FTabPosition) return;
  FTabPosition = Value;
  switch (Value) {
    case tpTop: FTabBar->setShape(QTabBar::RoundedNorth); break;
    case tpBottom: FTabBar->setShape(QTabBar::RoundedSouth); break;
    case tpLeft: FTabBar->setShape(QTabBar::RoundedWest); break;
    case tpRight: FTabBar->setShape(QTabBar::RoundedEast); break;
  }
  Realign();
  Invalidate();
}

void TCustomTabControl::SetStyle(TTabStyle Value) {
  if (Value == FStyle) return;
  FStyle = Value;
  Realign();
  Invalidate();
}

void TCustomTabControl::SetOwnerDraw(bool Value) {
  FOwnerDraw = Value;
  FTabBar->update();
}

void TCustomTabControl::SetImages(TImageList* Value) {
  // Borrowed: the list must stay alive while it is set here, since later icon updates read it
  // again.
  FImages = Value;
  RefreshTabIcons();
}

Integer TCustomTabControl::ImageIndexOfTab(Integer BarIndex) const { return BarIndex; }

void TCustomTabControl::RefreshTabIcons() {
  for (int i = 0; i < FTabBar->count(); ++i) FTabBar->setTabIcon(i, IconOf(FImages, ImageIndexOfTab(i)));
  PlaceTabBar();
}

Integer TCustomTabControl::BarThickness() const {
  if (FTabBar->count() == 0) return 0;
  const QSize hint = FTabBar->sizeHint();
  return (FTabPosition == tpTop || FTabPosition == tpBottom) ? hint.height() : hint.width();
}

// Keeps 2 pixels free at both ends of the row. With 289 x 193 and a row 20 deep, tpBottom gives x
// 2, y 173, width 285 and height 20. The max calls keep a very small control from asking for
// negative sizes.
void TCustomTabControl::PlaceTabBar() {
  const Integer thick = BarThickness();
  const Integer w = Width();
  const Integer h = Height();
  switch (FTabPosition) {
    case tpTop: FTabBar->setGeometry(2, 0, std::max(w - 4, 0), thick); break;
    case tpBottom: FTabBar->setGeometry(2, std::max(h - thick, 0), std::max(w - 4, 0), thick); break;
    case tpLeft: FTabBar->setGeometry(0, 2, thick, std::max(h - 4, 0)); break;
    case tpRight: FTabBar->setGeometry(std::max(w - thick, 0), 2, thick, std::max(h - 4, 0)); break;
  }
  FTabBar->setVisible(thick > 0);
  FTabBar->raise();
}

// With a client area of 289 x 193 and a row 20 deep on top, tsTabs gives (4, 22, 285, 189): 4
// pixels in from the edges, and Top at 20 + 2. The other styles give (0, 23, 289, 193), with the
// gap of 3 and no frame.
TRect TCustomTabControl::DisplayRect() const {
  TRect r = ClientRect();
  const Integer thick = BarThickness();
  // Tabs stand on a frame of 4 pixels round the area; buttons stand apart from it with no frame.
  const Integer frame = FStyle == tsTabs ? 4 : 0;
  const Integer gap = FStyle == tsTabs ? 0 : 3;
  InflateRect(r, -frame, -frame);
  switch (FTabPosition) {
    case tpTop: r.Top = thick + gap + (frame > 0 ? 2 : 0); break;
    case tpBottom: r.Bottom = Height() - thick - gap - (frame > 0 ? 2 : 0); break;
    case tpLeft: r.Left = thick + gap + (frame > 0 ? 2 : 0); break;
    case tpRight: r.Right = Width() - thick - gap - (frame > 0 ? 2 : 0); break;
  }
  // In a control too small for its row and frame the edges cross; the area then shrinks to nothing
  // instead of getting a negative size.
  if (r.Right < r.Left) r.Right = r.Left;
  if (r.Bottom < r.Top) r.Bottom = r.Top;
  return r;
}

void TCustomTabControl::AdjustClientRect(TRect& Rect) const {
  TWinControl::AdjustClientRect(Rect);
  Rect = DisplayRect();
}

void TCustomTabControl::AlignControls(TControl* AControl, TRect& Rect) {
  PlaceTabBar();
  TWinControl::AlignControls(AControl, Rect);
}

// In a row A, B, C with B hidden, row index 2 becomes 1, and 1 becomes -1 since B is not shown.
// BarIndexOf is the way back, 1 to 2.
Integer TCustomTabControl::VisibleIndexOf(Integer BarIndex) const {
  if (BarIndex < 0 || BarIndex >= FTabBar->count() || !FTabBar->isTabVisible(BarIndex)) return -1;
  Integer visible = 0;
  for (int i = 0; i < BarIndex; ++i) {
    if (FTabBar->isTabVisible(i)) ++visible;
  }
  return visible;
}

Integer TCustomTabControl::BarIndexOf(Integer VisibleIndex) const {
  if (VisibleIndex < 0) return -1;
  Integer visible = 0;
  for (int i = 0; i < FTabBar->count(); ++i) {
    if (!FTabBar->isTabVisible(i)) continue;
    if (visible == VisibleIndex) return i;
    ++visible;
  }
  return -1;
}

TRect TCustomTabControl::TabRect(Integer Index) const {
  const Integer bar = BarIndexOf(Index);
  if (bar < 0) return TRect{};
  TRect r = RectOf(FTabBar->tabRect(bar));
  OffsetRect(r, FTabBar->x(), FTabBar->y());
  return r;
}

Integer TCustomTabControl::IndexOfTabAt(Integer X, Integer Y) const {
  const QPoint at(X - FTabBar->x(), Y - FTabBar->y());
  if (!FTabBar->rect().contains(at)) return -1;
  return VisibleIndexOf(FTabBar->tabAt(at));
}

// Nothing here listens to QTabBar's own change signal, so moving the row fires none of the
// control's events.
void TCustomTabControl::SetBarIndex(Integer BarIndex) {
  FTabBar->setCurrentIndex(BarIndex);
  FTabBar->update();
}

bool TCustomTabControl::CanChange() {
  bool allow = true;
  if (OnChanging) OnChanging(this, allow);
  return allow;
}

void TCustomTabControl::Change() {
  if (OnChange) OnChange(this);
}

void TCustomTabControl::DrawTab(Integer TabIndex, const TRect& Rect, bool Active) {
  if (OnDrawTab) {
    OnDrawTab(this, TabIndex, Rect, Active);
  } else {
    FCanvas->FillRect(Rect);
  }
}

// Runs from the row's paint event, as Qt lets a widget be painted on only then. The default look
// is already drawn, and the fill covers its text. A tab at (0, 0, 60, 20) leaves (2, 3, 58, 18) to
// draw in, with Left 4 when active, so its edges stay as the style drew them.
void TCustomTabControl::PaintOwnerTabs() {
  FCanvas->BeginPaint(FTabBar);
  try {
    FCanvas->SetFont(Font());
    FCanvas->Brush()->SetColor(clBtnFace);
    FCanvas->Brush()->SetStyle(bsSolid);
    for (int i = 0; i < FTabBar->count(); ++i) {
      if (!FTabBar->isTabVisible(i)) continue;
      const bool active = i == FTabBar->currentIndex();
      TRect r = RectOf(FTabBar->tabRect(i));
      InflateRect(r, -2, -2);
      r.Top += 1;
      if (active) r.Left += 2;
      FCanvas->FillRect(r);
      DrawTab(VisibleIndexOf(i), r, active);
    }
  } catch (...) {
    FCanvas->EndPaint();
    throw;
  }
  FCanvas->EndPaint();
}

void TCustomTabControl::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  if (Button == mbLeft) {
    // IndexOfTabAt counts shown tabs while TabChosen wants a row index; a miss stays -1 through
    // both steps. Pressing the current tab asks and fires nothing.
    const Integer bar = BarIndexOf(IndexOfTabAt(X, Y));
    if (bar >= 0 && bar != FTabBar->currentIndex()) TabChosen(bar);
  }
  TWinControl::MouseDown(Button, Shift, X, Y);
}

bool TCustomTabControl::PaintWidget() {
  if (FStyle != tsTabs) return false;
  QPainter painter(Widget());
  QStyleOptionTabWidgetFrame frame;
  frame.initFrom(Widget());
  const TRect display = DisplayRect();
  // Adds back the 4 pixels of frame round the area: (4, 22, 285, 189) becomes a frame of 289 x 175
  // from (0, 18), which reaches 2 pixels under a row 20 deep and so meets the tabs.
  frame.rect = QRect(display.Left - 4, display.Top - 4, display.Width() + 8, display.Height() + 8);
  frame.shape = FTabBar->shape();
  Widget()->style()->drawPrimitive(QStyle::PE_FrameTabWidget, &frame, &painter, Widget());
  return true;
}

void TCustomTabControl::CMFontChanged() {
  TWinControl::CMFontChanged();
  FTabBar->setFont(Font()->ToQFont());
  Realign();
}

// ---- TTabControl -----------------------------------------------------------------------------------------

TTabControl::TTabControl(TComponent* AOwner)
    : TCustomTabControl(AOwner), FTabs(std::make_unique<TTabStrings>(this)) {}

TTabControl::~TTabControl() = default;

TStrings* TTabControl::Tabs() const { return FTabs.get(); }

void TTabControl::SetTabs(const TStrings* Value) { FTabs->Assign(Value); }

// Keeps FTabIndex inside the row after the captions changed: the first tab added turns -1 into 0,
// and deleting the last of three while it is chosen turns 2 into 1. No event fires, as this is a
// change made by code.
void TTabControl::TabsChanged() {
  const Integer count = FTabs->Count();
  Integer index = FTabIndex;
  if (count == 0) {
    index = -1;
  } else if (index < 0) {
    index = 0;
  } else if (index >= count) {
    index = count - 1;
  }
  FTabIndex = index;
  SetBarIndex(index);
  RefreshTabIcons();
  Realign();
}

void TTabControl::SetTabIndex(Integer Value) {
  if (Value < -1 || Value >= FTabs->Count()) return;
  FTabIndex = Value;
  SetBarIndex(Value);
}

void TTabControl::TabChosen(Integer BarIndex) {
  // OnChanging still sees the old TabIndex, OnChange the new one.
  if (!CanChange()) return;
  SetTabIndex(BarIndex);
  Change();
}

// ---- TTabSheet -------------------------------------------------------------------------------------------

TTabSheet::TTabSheet(TComponent* AOwner) : TWinControl(AOwner) {
  SetColor(clBtnFace);
  SetParentColor(true);
  // A page shows only while it is the active one.
  SetVisible(false);
}

TTabSheet::~TTabSheet() {
  // A page freed on its own leaves the list and the row first. When the whole control goes,
  // ~TPageControl has already cleared FPageControl and this is skipped.
  if (FPageControl != nullptr) FPageControl->RemovePage(this);
}

void TTabSheet::SetPageControl(TPageControl* Value) { SetParent(Value); }

// The order matters: off the old control, then the new parent, then into the new control's list,
// since InsertPage may at once place and show the page there. Setting the same control again
// returns early, so the page keeps its place.
void TTabSheet::SetParent(TWinControl* AParent) {
  auto* control = dynamic_cast<TPageControl*>(AParent);
  if (AParent != nullptr && control == nullptr) {
    throw EInvalidOperation(Format("Tab sheet '%s' can only stand on a page control", {Name()}));
  }
  if (control == FPageControl) return;
  if (FPageControl != nullptr) FPageControl->RemovePage(this);
  TWinControl::SetParent(AParent);
  if (control != nullptr) control->InsertPage(this);
}

Integer TTabSheet::PageIndex() const {
  if (FPageControl == nullptr) return -1;
  const auto& pages = FPageControl->FPages;
  return static_cast<Integer>(std::find(pages.begin(), pages.end(), this) - pages.begin());
}

void TTabSheet::SetPageIndex(Integer Value) {
  if (FPageControl != nullptr) FPageControl->MovePage(this, Value);
}

Integer TTabSheet::TabIndex() const {
  if (FPageControl == nullptr || !FTabVisible) return -1;
  Integer index = 0;
  for (TTabSheet* page : FPageControl->FPages) {
    if (page == this) return index;
    if (page->FTabVisible) ++index;
  }
  return -1;
}

void TTabSheet::SetTabVisible(bool Value) {
  if (Value == FTabVisible) return;
  FTabVisible = Value;
  if (FPageControl != nullptr) FPageControl->UpdateTab(this);
}

void TTabSheet::SetImageIndex(Integer Value) {
  FImageIndex = Value;
  if (FPageControl != nullptr) FPageControl->UpdateTab(this);
}

void TTabSheet::CMTextChanged() {
  TWinControl::CMTextChanged();
  if (FPageControl != nullptr) FPageControl->UpdateTab(this);
}

// ---- TPageControl ----------------------------------------------------------------------------------------

TPageControl::TPageControl(TComponent* AOwner) : TCustomTabControl(AOwner) {}

TPageControl::~TPageControl() {
  // The pages go with the control's children; none needs to move the active page meanwhile.
  FActivePage = nullptr;
  // Without this, ~TTabSheet would call RemovePage on a control already partly destroyed.
  for (TTabSheet* page : FPages) page->FPageControl = nullptr;
  FPages.clear();
}

TTabSheet* TPageControl::Pages(Integer Index) const {
  if (Index < 0 || Index >= PageCount()) throw EListError(Format(rtl_msg::SListIndexError, {Index}));
  return FPages[static_cast<size_t>(Index)];
}

// The page goes last in both the list and the row. It becomes active when no page is, which is so
// for the first page and also after ActivePage was set to nullptr.
void TPageControl::InsertPage(TTabSheet* Page) {
  FPages.push_back(Page);
  Page->FPageControl = this;
  TabBar()->addTab(ToQString(Page->Caption()));
  UpdateTab(Page);
  if (FActivePage == nullptr) {
    ChangeActivePage(Page);
  } else {
    SetBarIndex(ActivePageIndex());
  }
  Realign();
}

void TPageControl::RemovePage(TTabSheet* Page) {
  const auto it = std::find(FPages.begin(), FPages.end(), Page);
  if (it == FPages.end()) return;
  const Integer index = static_cast<Integer>(it - FPages.begin());
  TTabSheet* next = nullptr;
  if (Page == FActivePage) {
    // Looked up while Page is still in the list, since the search starts from its place. It wraps
    // round, so after the last of A, B, C comes A; a lone page finds itself, and then none takes
    // over.
    next = FindNextPage(Page, true, false);
    if (next == Page) next = nullptr;
    // Cleared so that ChangeActivePage sees no old page: the leaving one, perhaps in its
    // destructor, is neither hidden nor given OnHide.
    FActivePage = nullptr;
  }
  FPages.erase(it);
  Page->FPageControl = nullptr;
  TabBar()->removeTab(index);
  if (next != nullptr) {
    ChangeActivePage(next);
  } else {
    SetBarIndex(ActivePageIndex());
  }
  Realign();
}

// NewIndex is pulled into range and is the place the page has afterwards: moving A to 5 in A, B, C
// gives B, C, A. QTabBar::moveTab counts the same way, so list and row stay in step.
void TPageControl::MovePage(TTabSheet* Page, Integer NewIndex) {
  const Integer old = Page->PageIndex();
  const Integer target = std::clamp(NewIndex, 0, PageCount() - 1);
  if (old < 0 || target == old) return;
  FPages.erase(FPages.begin() + old);
  FPages.insert(FPages.begin() + target, Page);
  TabBar()->moveTab(old, target);
  SetBarIndex(ActivePageIndex());
}

void TPageControl::UpdateTab(TTabSheet* Page) {
  const Integer index = Page->PageIndex();
  if (index < 0) return;
  TabBar()->setTabText(index, ToQString(Page->Caption()));
  TabBar()->setTabVisible(index, Page->FTabVisible);
  TabBar()->setTabIcon(index, IconOf(Images(), ImageIndexOfTab(index)));
  // QTabBar can pick another current tab when one is hidden, so the active page's tab is set
  // again.
  SetBarIndex(ActivePageIndex());
  Realign();
}

Integer TPageControl::ImageIndexOfTab(Integer BarIndex) const {
  return BarIndex >= 0 && BarIndex < PageCount() ? FPages[static_cast<size_t>(BarIndex)]->FImageIndex : -1;
}

Integer TPageControl::ActivePageIndex() const { return FActivePage == nullptr ? -1 : FActivePage->PageIndex(); }

void TPageControl::SetActivePage(TTabSheet* Value) {
  if (Value != nullptr && Value->FPageControl != this) Value = nullptr;
  ChangeActivePage(Value);
}

void TPageControl::SetActivePageIndex(Integer Value) {
  if (Value == -1) {
    ChangeActivePage(nullptr);
  } else if (Value >= 0 && Value < PageCount()) {
    ChangeActivePage(FPages[static_cast<size_t>(Value)]);
  }
}

Integer TPageControl::TabIndex() const { return FActivePage == nullptr ? -1 : FActivePage->TabIndex(); }

// FActivePage is set first so that ActivePageIndex and the handlers see the new page. That page is
// placed and shown before the old one is hidden, and the old page's OnHide comes before the new
// one's OnShow. OnChanging and OnChange are left to the callers.
void TPageControl::ChangeActivePage(TTabSheet* Value) {
  if (Value == FActivePage) return;
  TTabSheet* old = FActivePage;
  FActivePage = Value;
  if (Value != nullptr) {
    const TRect display = DisplayRect();
    Value->SetBounds(display.Left, display.Top, display.Width(), display.Height());
    Value->BringToFront();
    Value->SetVisible(true);
  }
  SetBarIndex(ActivePageIndex());
  if (old != nullptr) {
    old->SetVisible(false);
    if (old->OnHide) old->OnHide(old);
  }
  if (Value != nullptr && Value->OnShow) Value->OnShow(Value);
}

TTabSheet* TPageControl::FindNextPage(TTabSheet* CurPage, bool GoForward, bool CheckTabVisible) const {
  const Integer count = PageCount();
  if (count == 0) return nullptr;
  const auto it = std::find(FPages.begin(), FPages.end(), CurPage);
  // A CurPage not in the list, nullptr included, starts so that the first step lands on an end:
  // with three pages, going forward steps from 2 to 0, going back from 0 to 2.
  Integer start = it == FPages.end() ? (GoForward ? count - 1 : 0) : static_cast<Integer>(it - FPages.begin());
  Integer i = start;
  // The last of the count steps is back at the start, so CurPage itself can be the result when no
  // other page fits; RemovePage and SelectNextPage compare for that.
  for (Integer step = 0; step < count; ++step) {
    i = GoForward ? (i + 1) % count : (i + count - 1) % count;
    TTabSheet* page = FPages[static_cast<size_t>(i)];
    if (!CheckTabVisible || page->FTabVisible) return page;
  }
  return nullptr;
}

void TPageControl::SelectNextPage(bool GoForward, bool CheckTabVisible) {
  TTabSheet* next = FindNextPage(FActivePage, GoForward, CheckTabVisible);
  if (next == nullptr || next == FActivePage || !CanChange()) return;
  ChangeActivePage(next);
  Change();
}

void TPageControl::TabChosen(Integer BarIndex) {
  if (BarIndex < 0 || BarIndex >= PageCount() || !CanChange()) return;
  ChangeActivePage(FPages[static_cast<size_t>(BarIndex)]);
  Change();
}

void TPageControl::AlignControls(TControl* AControl, TRect& Rect) {
  PlaceTabBar();
  const TRect display = DisplayRect();
  // Hidden pages are sized as well, so they follow a resize of the control without being shown.
  for (TTabSheet* page : FPages) page->SetBounds(display.Left, display.Top, display.Width(), display.Height());
  TCustomTabControl::AlignControls(AControl, Rect);
}
