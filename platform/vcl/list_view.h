// TListView: a list of items, each with a caption, sub-items shown in the further columns of the report
// style, a picture of the view's image lists and a pointer of the program's own. The view owns its columns
// and items; an item is good until it is deleted or the list is cleared. Selection changes, by the person or
// the program, fire OnSelectItem for each item that lost or gained it (losses first). Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/rtl/collection.h"
#include "platform/rtl/string_list.h"
#include "platform/vcl/controls.h"

class QTreeWidget;
class QTreeWidgetItem;
class TImageList;
class TListItems;
class TListView;
class TListViewItemWidget;
class TSubItems;

enum TViewStyle { vsIcon, vsSmallIcon, vsList, vsReport };
enum TSortType { stNone, stData, stText, stBoth };
enum TDisplayCode { drBounds, drIcon, drLabel, drSelectBounds };

class TListColumn : public TCollectionItem {
 public:
  explicit TListColumn(TCollection* Collection) : TCollectionItem(Collection) {}
  AnsiString ClassName() const override { return "TListColumn"; }
  void Assign(const TPersistent* Source) override;

  const AnsiString& Caption() const { return FCaption; }
  void SetCaption(const AnsiString& Value);
  // Pixels; a change by the person dragging the header shows here too.
  Integer Width() const { return FWidth; }
  void SetWidth(Integer Value);
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment Value);

 protected:
  AnsiString GetDisplayName() const override { return FCaption.empty() ? TCollectionItem::GetDisplayName() : FCaption; }

 private:
  friend class TListView;
  AnsiString FCaption;
  Integer FWidth = 50;
  TAlignment FAlignment = taLeftJustify;
};

class TListColumns : public TCollection {
 public:
  explicit TListColumns(TListView* Owner);
  AnsiString ClassName() const override { return "TListColumns"; }
  TListColumn* Add() { return static_cast<TListColumn*>(TCollection::Add()); }
  // REQUIRES: 0 <= Index < Count(), else EListError.
  TListColumn* Items(Integer Index) const { return static_cast<TListColumn*>(TCollection::Items(Index)); }
  TListColumn* operator[](Integer Index) const { return Items(Index); }
  TListView* Owner() const { return FOwner; }

 protected:
  void Update(TCollectionItem* Item) override;

 private:
  TListView* FOwner;
};

class TListItem : public TPersistent {
 public:
  AnsiString ClassName() const override { return "TListItem"; }
  ~TListItem() override;

  const AnsiString& Caption() const { return FCaption; }
  void SetCaption(const AnsiString& Value);
  // The texts of columns 1, 2, ... in the report style.
  TStrings* SubItems() const;
  // The picture of SmallImages (LargeImages in the icon style); -1 none.
  Integer ImageIndex() const { return FImageIndex; }
  void SetImageIndex(Integer Value);
  void* Data() const { return FData; }
  void SetData(void* Value) { FData = Value; }
  bool Selected() const;
  void SetSelected(bool Value);
  bool Focused() const;
  void SetFocused(bool Value);
  Integer Index() const;
  TListItems* Owner() const { return FOwner; }
  TListView* ListView() const;

  // Scrolls the view until the item shows.
  void MakeVisible(bool PartialOK);
  // The item's rectangle in the view's client coordinates.
  TRect DisplayRect(TDisplayCode Code) const;
  // Frees the item (Owner()->Delete(Index())).
  void Delete();

 private:
  friend class TListItems;
  friend class TListView;
  friend class TSubItems;
  explicit TListItem(TListItems* Owner);
  void Changed();

  TListItems* FOwner;
  TListViewItemWidget* FNode = nullptr;
  AnsiString FCaption;
  std::unique_ptr<TSubItems> FSubItems;
  Integer FImageIndex = -1;
  void* FData = nullptr;
  bool FSelectedKnown = false;  // the selection last reported by OnSelectItem
};

class TListItems : public TPersistent {
 public:
  explicit TListItems(TListView* Owner);
  ~TListItems() override;
  AnsiString ClassName() const override { return "TListItems"; }

  Integer Count() const { return static_cast<Integer>(FItems.size()); }
  // REQUIRES: 0 <= Index < Count(), else EListError.
  TListItem* Item(Integer Index) const;
  TListItem* operator[](Integer Index) const { return Item(Index); }
  // A new item at the end (Add) or at Index (0..Count()); a sorted view puts it in its place once it has a
  // caption.
  TListItem* Add();
  TListItem* Insert(Integer Index);
  void Delete(Integer Index);
  void Clear();
  Integer IndexOf(const TListItem* Item) const;
  // Painting waits between them; the outermost EndUpdate repaints once.
  void BeginUpdate();
  void EndUpdate();
  TListView* Owner() const { return FOwner; }

 private:
  friend class TListView;
  friend class TListItem;
  TListView* FOwner;
  std::vector<TListItem*> FItems;
  Integer FUpdateCount = 0;
};

using TLVSelectItemEvent = std::function<void(TObject* Sender, TListItem* Item, bool Selected)>;
using TLVColumnClickEvent = std::function<void(TObject* Sender, TListColumn* Column)>;

class TListView : public TWinControl {
 public:
  // 250 x 150, the icon style, single selection, white.
  explicit TListView(TComponent* AOwner);
  ~TListView() override;
  AnsiString ClassName() const override { return "TListView"; }

  TListColumns* Columns() const { return FColumns.get(); }
  TListItems* Items() const { return FItems.get(); }
  TViewStyle ViewStyle() const { return FViewStyle; }
  void SetViewStyle(TViewStyle Value);
  TImageList* SmallImages() const { return FSmallImages; }
  void SetSmallImages(TImageList* Value);
  TImageList* LargeImages() const { return FLargeImages; }
  void SetLargeImages(TImageList* Value);
  bool MultiSelect() const { return FMultiSelect; }
  void SetMultiSelect(bool Value);
  bool RowSelect() const { return FRowSelect; }
  void SetRowSelect(bool Value);
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value) { FReadOnly = Value; }
  bool HideSelection() const { return FHideSelection; }
  void SetHideSelection(bool Value) { FHideSelection = Value; }
  bool GridLines() const { return FGridLines; }
  void SetGridLines(bool Value);
  bool ShowColumnHeaders() const { return FShowColumnHeaders; }
  void SetShowColumnHeaders(bool Value);
  // stText and stBoth keep the items in caption order (case ignored).
  TSortType SortType() const { return FSortType; }
  void SetSortType(TSortType Value);
  void AlphaSort();

  // The first selected item, or nullptr; setting one selects it alone (nullptr clears the selection).
  TListItem* Selected() const;
  void SetSelected(TListItem* Value);
  // Selected's index (-1 none); setting an index outside the items clears the selection.
  Integer ItemIndex() const;
  void SetItemIndex(Integer Value);
  Integer SelCount() const;
  void ClearSelection();
  void SelectAll();
  TListItem* ItemFocused() const;
  void SetItemFocused(TListItem* Value);

  // The first row shown (nullptr when empty), how many rows fit, and the item at a client point.
  TListItem* TopItem() const;
  Integer VisibleRowCount() const;
  TListItem* GetItemAt(Integer X, Integer Y) const;
  // Scrolls by DX, DY pixels.
  void Scroll(Integer DX, Integer DY);
  void Clear() { FItems->Clear(); }

  TLVSelectItemEvent OnSelectItem;
  TLVColumnClickEvent OnColumnClick;

  void CMColorChanged() override;

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;
  // The arrows move among the rows, never to the next control.
  bool WantsKey(Word Key, TShiftState Shift) const override;

 private:
  friend class TListColumns;
  friend class TListItem;
  friend class TListItems;
  QTreeWidget* Tree() const;
  void ColumnsChanged();
  void ItemChanged(TListItem* Item);
  void ReportSelection();
  void TakeOrderFromTree();
  void ShowItem(TListItem* Item);

  std::unique_ptr<TListColumns> FColumns;
  std::unique_ptr<TListItems> FItems;
  TViewStyle FViewStyle = vsIcon;
  TImageList* FSmallImages = nullptr;
  TImageList* FLargeImages = nullptr;
  bool FMultiSelect = false;
  bool FRowSelect = false;
  bool FReadOnly = false;
  bool FHideSelection = true;
  bool FGridLines = false;
  bool FShowColumnHeaders = true;
  TSortType FSortType = stNone;
  bool FQuiet = false;  // structural changes under way: selection is re-read after, not reported
  bool FColumnSync = false;
};
