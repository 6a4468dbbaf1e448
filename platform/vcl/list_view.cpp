/*
 * Keeps a list of item objects in step with a QTreeWidget that has one top-level node per item.
 * Captions, sub-items, widths and image indexes live in the objects and are copied to the tree by
 * ColumnsChanged and ItemChanged, while selection and focus live in the tree and are read from it.
 * ReportSelection compares the tree's selection with FSelectedKnown in each item to find what to
 * report. FQuiet mutes those reports during structural changes, and FColumnSync stops header
 * signals from feeding back into the columns. FItems and the tree's rows must stay in the same
 * order.
 */
#include "platform/vcl/list_view.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QTreeWidget>

#include <algorithm>

#include "platform/rtl/format.h"
#include "platform/rtl/strings.h"
#include "platform/vcl/application.h"
#include "platform/vcl/bitmap.h"
#include "platform/vcl/image_list.h"
#include "platform/vcl/qt_text.h"

// The row of one item; sorted views order the rows by caption as the runtime compares text.
class TListViewItemWidget : public QTreeWidgetItem {
 public:
  explicit TListViewItemWidget(TListItem* Item) : FItem(Item) {}
  // The sort column is ignored and the item's own caption is compared, not the node's text. The
  // cast holds because TListItems::Insert adds only nodes of this class to the tree.
  bool operator<(const QTreeWidgetItem& Other) const override {
    const auto& other = static_cast<const TListViewItemWidget&>(Other);
    return AnsiCompareText(FItem->Caption(), other.FItem->Caption()) < 0;
  }
  TListItem* Item() const { return FItem; }

 private:
  TListItem* FItem;
};

// The sub-items of one item; every change shows at once.
class TSubItems : public TStrings {
 public:
  explicit TSubItems(TListItem* Item) : FItem(Item) {}
  Integer Count() const override { return static_cast<Integer>(FTexts.size()); }
  AnsiString Strings(Integer Index) const override {
    Check(Index, Count());
    return FTexts[static_cast<size_t>(Index)];
  }
  void Put(Integer Index, const AnsiString& S) override {
    Check(Index, Count());
    FTexts[static_cast<size_t>(Index)] = S;
    Changed();
  }
  TObject* Objects(Integer Index) const override {
    Check(Index, Count());
    return FObjects[static_cast<size_t>(Index)];
  }
  // Objects are not drawn, so the row needs no refresh here.
  void PutObject(Integer Index, TObject* Object) override {
    Check(Index, Count());
    FObjects[static_cast<size_t>(Index)] = Object;
  }
  void Insert(Integer Index, const AnsiString& S) override {
    // An insertion may also go just past the end: with 2 texts, index 2 appends and index 3
    // throws.
    Check(Index, Count() + 1);
    FTexts.insert(FTexts.begin() + Index, S);
    // FTexts and FObjects run in parallel, so each insertion or removal is made in both; one index
    // then serves for the text and its object.
    FObjects.insert(FObjects.begin() + Index, nullptr);
    Changed();
  }
  void Delete(Integer Index) override {
    Check(Index, Count());
    FTexts.erase(FTexts.begin() + Index);
    FObjects.erase(FObjects.begin() + Index);
    Changed();
  }
  void Clear() override {
    FTexts.clear();
    FObjects.clear();
    Changed();
  }

 protected:
  // The end of an update refreshes the row once, for all the changes that Changed held back while
  // UpdateCount was above zero.
  void SetUpdateState(bool Updating) override {
    if (!Updating) FItem->Changed();
  }

 private:
  static void Check(Integer Index, Integer Limit) {
    if (Index < 0 || Index >= Limit) throw EStringListError(Format(rtl_msg::SListIndexError, {Index}));
  }
  void Changed() {
    if (UpdateCount() == 0) FItem->Changed();
  }
  TListItem* FItem;
  std::vector<AnsiString> FTexts;
  std::vector<TObject*> FObjects;
};

namespace {

QIcon IconOf(const TImageList* Images, Integer Index) {
  TBitmap bitmap;
  // No list, a negative index or a picture the list cannot give all yield a null icon, which
  // ItemChanged sets on the node to clear the picture shown before.
  if (Images == nullptr || Index < 0 || !Images->GetBitmap(Index, &bitmap)) return QIcon();
  return QIcon(QPixmap::fromImage(bitmap.Image()));
}

Qt::Alignment QtAlignment(TAlignment Value) {
  switch (Value) {
    case taRightJustify: return Qt::AlignRight | Qt::AlignVCenter;
    case taCenter: return Qt::AlignHCenter | Qt::AlignVCenter;
    default: return Qt::AlignLeft | Qt::AlignVCenter;
  }
}

}  // namespace

// ---- Columns ---------------------------------------------------------------------------------------------

void TListColumn::Assign(const TPersistent* Source) {
  // A source of another class goes to the base. From a column the fields are copied directly, so
  // the view is told once and not once for each setter.
  const auto* column = dynamic_cast<const TListColumn*>(Source);
  if (column == nullptr) {
    TCollectionItem::Assign(Source);
    return;
  }
  FCaption = column->FCaption;
  FWidth = column->FWidth;
  FAlignment = column->FAlignment;
  Changed(false);
}

void TListColumn::SetCaption(const AnsiString& Value) {
  FCaption = Value;
  Changed(false);
}

void TListColumn::SetWidth(Integer Value) {
  // A change rebuilds the header and refreshes all rows, so an equal width stops here.
  if (Value == FWidth) return;
  FWidth = Value;
  Changed(false);
}

void TListColumn::SetAlignment(TAlignment Value) {
  FAlignment = Value;
  Changed(false);
}

TListColumns::TListColumns(TListView* Owner) : TCollection(ItemClassOf<TListColumn>()), FOwner(Owner) {}

// Whichever column changed, the view rebuilds the whole header, since the number of columns may
// differ too.
void TListColumns::Update(TCollectionItem*) { FOwner->ColumnsChanged(); }

// ---- TListItem -------------------------------------------------------------------------------------------

TListItem::TListItem(TListItems* Owner)
    : FOwner(Owner), FNode(new TListViewItemWidget(this)), FSubItems(std::make_unique<TSubItems>(this)) {}

// Deleting the node also takes it out of the tree. The destructor has to stand in this file, where
// TSubItems is a complete type that FSubItems can delete.
TListItem::~TListItem() { delete FNode; }

TStrings* TListItem::SubItems() const { return FSubItems.get(); }

TListView* TListItem::ListView() const { return FOwner->Owner(); }

void TListItem::Changed() { ListView()->ItemChanged(this); }

void TListItem::SetCaption(const AnsiString& Value) {
  if (Value == FCaption) return;
  FCaption = Value;
  Changed();
  // A new caption can move the item, so a view sorted by text is sorted again at once, which may
  // change the index of this item and of others.
  if (ListView()->FSortType == stText || ListView()->FSortType == stBoth) ListView()->AlphaSort();
}

void TListItem::SetImageIndex(Integer Value) {
  FImageIndex = Value;
  Changed();
}

// Read from the tree and not from FSelectedKnown, which holds only the state at the last report
// and may lag behind.
bool TListItem::Selected() const { return FNode->isSelected(); }

void TListItem::SetSelected(bool Value) {
  if (Value == Selected()) return;
  TListView* view = ListView();
  // A single selection reports the loss of the item selected before, then the gain.
  if (Value && !view->FMultiSelect) view->Tree()->clearSelection();
  // The tree's own signal may already have led to a report. The call below then finds
  // FSelectedKnown up to date and fires nothing, so the handler hears of the change once.
  FNode->setSelected(Value);
  view->ReportSelection();
}

bool TListItem::Focused() const { return ListView()->Tree()->currentItem() == FNode; }

// NoUpdate moves the tree's current item without touching the selection, so focus and selection
// can be on different items. Taking the focus from an item that does not have it changes nothing.
void TListItem::SetFocused(bool Value) {
  QTreeWidget* tree = ListView()->Tree();
  ListView()->FQuiet = true;
  if (Value) {
    tree->setCurrentItem(FNode, 0, QItemSelectionModel::NoUpdate);
  } else if (tree->currentItem() == FNode) {
    tree->setCurrentItem(nullptr, 0, QItemSelectionModel::NoUpdate);
  }
  ListView()->FQuiet = false;
}

Integer TListItem::Index() const { return FOwner->IndexOf(this); }

// With PartialOK the view scrolls as little as it can; otherwise the item is brought to the
// middle, as far as the scroll range allows.
void TListItem::MakeVisible(bool PartialOK) {
  ListView()->Tree()->scrollToItem(FNode, PartialOK ? QAbstractItemView::EnsureVisible
                                                    : QAbstractItemView::PositionAtCenter);
}

TRect TListItem::DisplayRect(TDisplayCode Code) const {
  QTreeWidget* tree = ListView()->Tree();
  QRect r = tree->visualItemRect(FNode);
  // The label and icon codes narrow the rectangle from the whole row to the cell of column 0.
  if (Code == drLabel || Code == drIcon) r = tree->visualRect(tree->indexFromItem(FNode, 0));
  // The tree gives rectangles relative to its viewport, which starts below the header and inside
  // the frame; the origin moves them to the coordinates of the whole control.
  const QPoint origin = tree->viewport()->mapTo(tree, QPoint(0, 0));
  r.translate(origin);
  // QRect's right and bottom are the last pixels inside, while TRect's lie one past them: a cell
  // at left 0, 220 wide, has right() 219 and gives 220.
  return Rect(r.left(), r.top(), r.right() + 1, r.bottom() + 1);
}

// The item is destroyed before this returns, so the caller must not use it afterwards.
void TListItem::Delete() { FOwner->Delete(Index()); }

// ---- TListItems ------------------------------------------------------------------------------------------

TListItems::TListItems(TListView* Owner) : FOwner(Owner) {}

TListItems::~TListItems() {
  FOwner->FQuiet = true;
  std::vector<TListItem*> items;
  // The list is emptied before the first item dies, so code that walks FItems meanwhile cannot
  // reach a freed item.
  items.swap(FItems);
  for (TListItem* item : items) delete item;
}

TListItem* TListItems::Item(Integer Index) const {
  if (Index < 0 || Index >= Count()) throw EListError(Format(rtl_msg::SListIndexError, {Index}));
  return FItems[static_cast<size_t>(Index)];
}

TListItem* TListItems::Add() { return Insert(Count()); }

// The new item takes the same index in FItems and in the tree. It starts without a caption, and a
// sorted view leaves it at this index until a caption is set or AlphaSort runs.
TListItem* TListItems::Insert(Integer Index) {
  if (Index < 0 || Index > Count()) throw EListError(Format(rtl_msg::SListIndexError, {Index}));
  auto* item = new TListItem(this);
  FItems.insert(FItems.begin() + Index, item);
  FOwner->FQuiet = true;
  FOwner->Tree()->insertTopLevelItem(Index, item->FNode);
  FOwner->FQuiet = false;
  // The node was made bare, so its texts, icon and alignments are filled in now that it is in the
  // tree.
  FOwner->ItemChanged(item);
  return item;
}

void TListItems::Delete(Integer Index) {
  TListItem* item = Item(Index);
  // The item leaves FItems before it is freed. ReportSelection walks FItems, so the loss of a
  // selected item through deletion raises no event, while the remaining items are still checked
  // below.
  FItems.erase(FItems.begin() + Index);
  FOwner->FQuiet = true;
  delete item;
  FOwner->FQuiet = false;
  FOwner->ReportSelection();
}

// Frees the items as the destructor does, but lifts FQuiet again because the view lives on.
// Selected items vanish without an OnSelectItem call.
void TListItems::Clear() {
  FOwner->FQuiet = true;
  std::vector<TListItem*> items;
  items.swap(FItems);
  for (TListItem* item : items) delete item;
  FOwner->FQuiet = false;
}

// A linear search that gives -1 for an item not in this list. Item indexes are not stored, so they
// stay right after insertions, deletions and sorts.
Integer TListItems::IndexOf(const TListItem* Item) const {
  const auto it = std::find(FItems.begin(), FItems.end(), Item);
  return it == FItems.end() ? -1 : static_cast<Integer>(it - FItems.begin());
}

void TListItems::BeginUpdate() {
  // Calls nest: after two BeginUpdate calls the first EndUpdate leaves painting off and the second
  // turns it on.
  if (FUpdateCount++ == 0) FOwner->Tree()->setUpdatesEnabled(false);
}

void TListItems::EndUpdate() {
  // An EndUpdate without its BeginUpdate is ignored, which keeps the count from going below zero.
  if (FUpdateCount == 0) return;
  if (--FUpdateCount == 0) FOwner->Tree()->setUpdatesEnabled(true);
}

// ---- TListView -------------------------------------------------------------------------------------------

TListView::TListView(TComponent* AOwner)
    : TWinControl(AOwner, new QTreeWidget),
      FColumns(std::make_unique<TListColumns>(this)),
      FItems(std::make_unique<TListItems>(this)) {
  QTreeWidget* tree = Tree();
  tree->setRootIsDecorated(false);
  tree->setItemsExpandable(false);
  tree->setUniformRowHeights(true);
  // Scroll passes pixels to the vertical scroll bar, which would count rows without this mode.
  tree->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  tree->setSelectionBehavior(QAbstractItemView::SelectItems);
  tree->setSelectionMode(QAbstractItemView::SingleSelection);
  tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
  WatchWidget(tree->viewport());
  QObject::connect(tree, &QTreeWidget::itemSelectionChanged, [this] {
    // Qt does not support exceptions that leave a slot, so those of the program's handler are
    // passed to the application here.
    try {
      ReportSelection();
    } catch (...) {
      Application->HandleException(this);
    }
  });
  QObject::connect(tree->header(), &QHeaderView::sectionResized, [this](int Section, int, int NewSize) {
    // Only a resize from outside ColumnsChanged is taken over. In the other styles the single
    // section is sized to the control, and that must not overwrite the width of column 0.
    if (FColumnSync || FViewStyle != vsReport || Section >= FColumns->Count()) return;
    FColumnSync = true;
    // The field is written directly, since SetWidth would notify the view and rebuild the header
    // from within its own signal.
    FColumns->Items(Section)->FWidth = NewSize;
    FColumnSync = false;
  });
  QObject::connect(tree->header(), &QHeaderView::sectionClicked, [this](int Section) {
    if (!OnColumnClick || Section >= FColumns->Count()) return;
    try {
      OnColumnClick(this, FColumns->Items(Section));
    } catch (...) {
      Application->HandleException(this);
    }
  });
  SetTabStop(true);
  SetColor(clWindow);
  SetBounds(0, 0, 250, 150);
  // Gives the tree its first header and column count, which ItemChanged reads when items are
  // added.
  ColumnsChanged();
}

TListView::~TListView() {
  FQuiet = true;
  // reset makes FItems null before it frees the items, so signals raised meanwhile meet the null
  // checks in ReportSelection and ColumnsChanged. It happens here because the tree must still
  // exist when the nodes leave it.
  FItems.reset();
}

QTreeWidget* TListView::Tree() const { return static_cast<QTreeWidget*>(Widget()); }

void TListView::ColumnsChanged() {
  // The columns go after the items when the view is freed.
  if (FColumnSync || !FItems) return;
  // Changing the column count and the section sizes makes the header signal resizes; the flag
  // keeps those from being written back into the columns halfway through.
  FColumnSync = true;
  QTreeWidget* tree = Tree();
  const bool report = FViewStyle == vsReport;
  // At least one column is kept, even in a report without columns, because column 0 carries the
  // item captions.
  const int count = report ? std::max(FColumns->Count(), 1) : 1;
  tree->setColumnCount(count);
  tree->setHeaderHidden(!report || !FShowColumnHeaders);
  QStringList titles;
  for (int i = 0; i < count; ++i) {
    titles << (i < FColumns->Count() ? ToQString(FColumns->Items(i)->Caption()) : QString());
  }
  tree->setHeaderLabels(titles);
  for (int i = 0; i < count && report; ++i) {
    if (i < FColumns->Count()) {
      tree->header()->resizeSection(i, FColumns->Items(i)->Width());
      tree->headerItem()->setTextAlignment(i, QtAlignment(FColumns->Items(i)->Alignment()));
    }
  }
  // Outside the report style the one column fills the control, less 4 pixels but never under 10: a
  // width of 250 gives 246, a width of 12 gives 10.
  if (!report) tree->header()->resizeSection(0, std::max(Width() - 4, 10));
  FColumnSync = false;
  // Rows are refilled last, when the new column count is set, since ItemChanged fills as many
  // cells as the tree has columns.
  for (TListItem* item : FItems->FItems) ItemChanged(item);
}

void TListView::ItemChanged(TListItem* Item) {
  QTreeWidgetItem* node = Item->FNode;
  const int columns = Tree()->columnCount();
  node->setText(0, ToQString(Item->FCaption));
  const TImageList* images = FViewStyle == vsIcon ? FLargeImages : FSmallImages;
  node->setIcon(0, IconOf(images, Item->FImageIndex));
  // Column 0 is the caption, so column c shows sub-item c - 1: with three columns, sub-items 0 and
  // 1 fill columns 1 and 2. Missing sub-items blank their cells, and surplus ones are kept but not
  // shown.
  for (int c = 1; c < columns; ++c) {
    const Integer sub = c - 1;
    node->setText(c, sub < Item->FSubItems->Count() ? ToQString(Item->FSubItems->Strings(sub)) : QString());
    if (c < FColumns->Count()) node->setTextAlignment(c, QtAlignment(FColumns->Items(c)->Alignment()));
  }
}

void TListView::ReportSelection() {
  // The items go first when the view is freed.
  if (!FItems) return;
  if (FQuiet) {
    // While quiet, the present state is taken as already reported, so these changes are not
    // announced later either.
    for (TListItem* item : FItems->FItems) item->FSelectedKnown = item->Selected();
    return;
  }
  std::vector<TListItem*> lost;
  std::vector<TListItem*> gained;
  for (TListItem* item : FItems->FItems) {
    const bool now = item->Selected();
    if (now == item->FSelectedKnown) continue;
    // The new states are stored before a handler runs. If a handler changes the selection, the
    // nested call then reports only that further change.
    item->FSelectedKnown = now;
    (now ? gained : lost).push_back(item);
  }
  // Tested after the states are stored, so a handler attached later does not hear of earlier
  // changes.
  if (!OnSelectItem) return;
  for (TListItem* item : lost) OnSelectItem(this, item, false);
  for (TListItem* item : gained) OnSelectItem(this, item, true);
}

void TListView::TakeOrderFromTree() {
  QTreeWidget* tree = Tree();
  std::vector<TListItem*> order;
  for (int i = 0; i < tree->topLevelItemCount(); ++i) {
    order.push_back(static_cast<TListViewItemWidget*>(tree->topLevelItem(i))->Item());
  }
  // Only the order of the pointers changes; the items stay the same objects. Without this step an
  // index would name one item in FItems and another row in the tree.
  FItems->FItems = order;
}

void TListView::AlphaSort() {
  // Sorting only moves rows, so selection signals raised on the way are not reported.
  FQuiet = true;
  Tree()->sortItems(0, Qt::AscendingOrder);
  FQuiet = false;
  TakeOrderFromTree();
}

void TListView::SetViewStyle(TViewStyle Value) {
  FViewStyle = Value;
  ColumnsChanged();
}

void TListView::SetSmallImages(TImageList* Value) {
  // The old list is released before the new one is registered, so setting the same list again
  // still leaves the view registered for its end.
  if (FSmallImages != nullptr) FSmallImages->RemoveFreeNotification(this);
  FSmallImages = Value;
  if (Value != nullptr) {
    Value->FreeNotification(this);
    // The tree draws icons at the size of the list's pictures; setting no list leaves the size as
    // it was.
    Tree()->setIconSize(QSize(Value->Width(), Value->Height()));
  }
  ColumnsChanged();
}

void TListView::SetLargeImages(TImageList* Value) {
  if (FLargeImages != nullptr) FLargeImages->RemoveFreeNotification(this);
  FLargeImages = Value;
  if (Value != nullptr) Value->FreeNotification(this);
  ColumnsChanged();
}

bool TListView::WantsKey(Word Key, TShiftState) const {
  // The shift state is not looked at, so an arrow pressed with Shift or Ctrl is taken too.
  return Key == VK_UP || Key == VK_DOWN || Key == VK_LEFT || Key == VK_RIGHT;
}

void TListView::Notification(TComponent* AComponent, TOperation Operation) {
  TWinControl::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  // A freed list must not stay in these pointers, because ItemChanged passes them to IconOf, which
  // would call into it.
  if (AComponent == FSmallImages) FSmallImages = nullptr;
  if (AComponent == FLargeImages) FLargeImages = nullptr;
  if (AComponent == FSmallImages || AComponent == FLargeImages) ColumnsChanged();
}

void TListView::SetMultiSelect(bool Value) {
  FMultiSelect = Value;
  Tree()->setSelectionMode(Value ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

void TListView::SetRowSelect(bool Value) {
  FRowSelect = Value;
  Tree()->setAllColumnsShowFocus(Value);
  Tree()->setSelectionBehavior(Value ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
}

void TListView::SetGridLines(bool Value) {
  FGridLines = Value;
  // QTreeView has no grid setting of its own, so the lines are drawn as item borders through a
  // style sheet.
  Tree()->setStyleSheet(Value ? QStringLiteral("QTreeView::item { border: 1px solid #d0d0d0; }") : QString());
}

void TListView::SetShowColumnHeaders(bool Value) {
  FShowColumnHeaders = Value;
  ColumnsChanged();
}

void TListView::SetSortType(TSortType Value) {
  FSortType = Value;
  // The other sort types leave the items in their present order and do not restore an earlier one.
  if (Value == stText || Value == stBoth) AlphaSort();
}

TListItem* TListView::Selected() const {
  // First means first in list order, not the item selected first.
  for (TListItem* item : FItems->FItems) {
    if (item->Selected()) return item;
  }
  return nullptr;
}

void TListView::SetSelected(TListItem* Value) {
  if (Value == nullptr) {
    ClearSelection();
    return;
  }
  // With multiple selection TListItem::SetSelected only adds to the selection, so the other items
  // are deselected here beforehand.
  if (FMultiSelect) {
    FQuiet = true;
    for (TListItem* item : FItems->FItems) {
      if (item != Value) item->FNode->setSelected(false);
    }
    FQuiet = false;
    // The losses are reported with the gain below.
    for (TListItem* item : FItems->FItems) {
      if (item != Value && item->FSelectedKnown && OnSelectItem) {
        item->FSelectedKnown = false;
        OnSelectItem(this, item, false);
      }
    }
  }
  Value->SetSelected(true);
}

Integer TListView::ItemIndex() const {
  const TListItem* item = Selected();
  return item == nullptr ? -1 : item->Index();
}

void TListView::SetItemIndex(Integer Value) {
  if (Value < 0 || Value >= FItems->Count()) {
    ClearSelection();
    return;
  }
  SetSelected(FItems->Item(Value));
}

Integer TListView::SelCount() const {
  Integer count = 0;
  for (TListItem* item : FItems->FItems) count += item->Selected() ? 1 : 0;
  return count;
}

void TListView::ClearSelection() {
  Tree()->clearSelection();
  // When the tree's signal has already reported the losses, this call finds no difference and
  // fires nothing.
  ReportSelection();
}

void TListView::SelectAll() {
  if (!FMultiSelect) return;
  Tree()->selectAll();
  ReportSelection();
}

TListItem* TListView::ItemFocused() const {
  auto* node = static_cast<TListViewItemWidget*>(Tree()->currentItem());
  return node == nullptr ? nullptr : node->Item();
}

void TListView::SetItemFocused(TListItem* Value) {
  if (Value != nullptr) {
    Value->SetFocused(true);
  } else if (TListItem* focused = ItemFocused()) {
    focused->SetFocused(false);
  }
}

TListItem* TListView::TopItem() const {
  // A point just inside the viewport's top left corner, so a row that is partly scrolled off still
  // counts as the top one.
  auto* node = static_cast<TListViewItemWidget*>(Tree()->itemAt(QPoint(2, 1)));
  return node == nullptr ? nullptr : node->Item();
}

Integer TListView::VisibleRowCount() const {
  QTreeWidget* tree = Tree();
  if (tree->topLevelItemCount() == 0) return 0;
  // Rows have uniform heights, so the first stands for all. The division rounds down: a viewport
  // 100 high with rows of 18 gives 5. A height of zero is caught before dividing.
  const int row = tree->visualItemRect(tree->topLevelItem(0)).height();
  return row <= 0 ? 0 : tree->viewport()->height() / row;
}

TListItem* TListView::GetItemAt(Integer X, Integer Y) const {
  QTreeWidget* tree = Tree();
  // The reverse of the shift in DisplayRect: under a header 24 high, with no frame, y 30 becomes 6
  // in the viewport.
  const QPoint at = tree->viewport()->mapFrom(tree, QPoint(X, Y));
  auto* node = static_cast<TListViewItemWidget*>(tree->itemAt(at));
  return node == nullptr ? nullptr : node->Item();
}

void TListView::Scroll(Integer DX, Integer DY) {
  QTreeWidget* tree = Tree();
  // The scroll bars clamp the sum to their range, so too large a distance stops at the end.
  tree->horizontalScrollBar()->setValue(tree->horizontalScrollBar()->value() + DX);
  tree->verticalScrollBar()->setValue(tree->verticalScrollBar()->value() + DY);
}

void TListView::CMColorChanged() {
  TWinControl::CMColorChanged();
  QPalette palette = Tree()->viewport()->palette();
  // Item views paint their background with the Base role, so that is the role that takes the
  // control's colour.
  palette.setColor(QPalette::Base, ColorToQColor(Color()));
  Tree()->viewport()->setPalette(palette);
}
