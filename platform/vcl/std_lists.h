// The list controls: TComboBox (an edit with a drop-down list, a drop-down list alone, or one whose items the
// program paints) over a QComboBox, and TListBox over a QListWidget. Each keeps its Items (TItemStrings) and
// its ItemIndex itself and mirrors them into the widget: ItemIndex follows the item it names when items are
// put in or taken out before it, and becomes -1 when that item goes. Owner-drawn items are painted by
// OnDrawItem on the control's Canvas. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QString>

#include "platform/vcl/controls.h"
#include "platform/vcl/item_strings.h"
#include "platform/vcl/owner_draw.h"
#include "platform/vcl/std_edit.h"

class QObject;
class QPainter;
class QRect;
class QStyleOptionViewItem;
class TCanvas;

// The platform's side of owner drawing: Paint draws one item on Canvas into Rect of Painter's device, the
// brush and font set for State first (the highlight colours for a selected item). An exception from Paint
// goes to the default handler.
void PaintThroughCanvas(TControl* Control, TCanvas* Canvas, QPainter* Painter, const QRect& Rect,
                        TOwnerDrawState State, const std::function<void()>& Paint);
TRect RectOf(const QRect& R);

enum TComboBoxStyle { csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable };
enum TListBoxStyle { lbStandard, lbOwnerDrawFixed, lbOwnerDrawVariable };

// Rect is in the control's client coordinates (the drop-down list's for a combo box's list).
using TDrawItemEvent =
    std::function<void(TWinControl* Control, Integer Index, const TRect& Rect, TOwnerDrawState State)>;

// ---- TComboBox -------------------------------------------------------------------------------------------
class TCustomComboBox : public TWinControl, public TItemStringsOwner {
 public:
  // 145 x 21, csDropDown, TabStop on, eight rows dropped down, no item chosen.
  explicit TCustomComboBox(TComponent* AOwner);
  ~TCustomComboBox() override;
  AnsiString ClassName() const override { return "TCustomComboBox"; }

  TStrings* Items() const { return FItems.get(); }
  void SetItems(const TStrings* Value) { FItems->Assign(Value); }
  // csDropDown and csSimple have an edit; csDropDownList and the owner-drawn styles show the chosen item.
  TComboBoxStyle Style() const { return FStyle; }
  void SetStyle(TComboBoxStyle Value);
  // -1 when none. Setting it (clamped to -1..Count-1) shows that item's text, -1 an empty text, and fires
  // no event.
  Integer ItemIndex() const { return FItemIndex; }
  void SetItemIndex(Integer Value);
  // With an edit: the edit's text; setting it leaves ItemIndex alone. Without: the chosen item's text;
  // setting it chooses the item of that text (nothing changes when there is none). No event fires.
  AnsiString Text() const override;
  void SetText(const AnsiString& Value) override;
  bool DroppedDown() const;
  void SetDroppedDown(bool Value);
  Integer DropDownCount() const { return FDropDownCount; }
  void SetDropDownCount(Integer Value);
  // The height of an owner-drawn item.
  Integer ItemHeight() const { return FItemHeight; }
  void SetItemHeight(Integer Value);
  bool Sorted() const { return FItems->Sorted(); }
  void SetSorted(bool Value) { FItems->SetSorted(Value); }
  // Marks a box whose list is to open as soon as the user comes to type in it; the program's entry look
  // opens such a box on entry (the box itself never opens on its own).
  bool AutoDropDown() const { return FAutoDropDown; }
  void SetAutoDropDown(bool Value) { FAutoDropDown = Value; }
  // The edit's limit in CP932 bytes (0: none), as TEdit's.
  Integer MaxLength() const { return FMaxLength; }
  void SetMaxLength(Integer Value) { FMaxLength = Value < 0 ? 0 : Value; }
  TEditCharCase CharCase() const { return FCharCase; }
  void SetCharCase(TEditCharCase Value);
  TImeMode ImeMode() const { return FImeMode; }
  void SetImeMode(TImeMode Value);
  void SelectAll();
  void Clear();

  // The canvas OnDrawItem paints on.
  TCanvas* Canvas() const { return FCanvas.get(); }

  // The user typed in the edit, or (without OnSelect) chose an item.
  TNotifyEvent OnChange;
  // The user chose an item from the list (by the mouse or the arrow keys); OnClick fires first.
  TNotifyEvent OnSelect;
  TNotifyEvent OnDropDown;
  TNotifyEvent OnCloseUp;
  TDrawItemEvent OnDrawItem;

  // Paints item Index: OnDrawItem, or the item's text on the brush's colour.
  virtual void DrawItem(Integer Index, const TRect& Rect, TOwnerDrawState State);
  void ItemInserted(Integer Index) override;
  void ItemDeleted(Integer Index) override;
  void ItemChanged(Integer Index) override;
  void ItemsCleared() override;

  // The platform's side: the Qt combo box calls these.
  void PaintItemOn(QPainter* Painter, const QRect& Rect, Integer Index, TOwnerDrawState State);
  void DropDownShown();
  void DropDownHidden();
  // A key pressed while the list is open: the box hears it first, as a dropped-down box does; true when its
  // OnKeyDown took it.
  bool ListKeyDown(const QKeyEvent* Event);
  bool OwnerDraw() const { return FStyle == csOwnerDrawFixed || FStyle == csOwnerDrawVariable; }

 protected:
  virtual void Change();
  virtual void Select();
  bool WantsKey(Word Key, TShiftState Shift) const override;

 private:
  friend class TComboValidator;
  bool HasEdit() const { return FStyle == csDropDown || FStyle == csSimple; }
  void ShowItemIndex();
  void EditTextChanged();
  void UserActivated(int Index);

  std::unique_ptr<TItemStrings> FItems;
  std::unique_ptr<TCanvas> FCanvas;
  std::unique_ptr<QObject> FSignals;
  std::unique_ptr<QObject> FValidator;
  std::unique_ptr<QObject> FListKeys;
  TComboBoxStyle FStyle = csDropDown;
  Integer FItemIndex = -1;
  Integer FDropDownCount = 8;
  Integer FItemHeight = 16;
  Integer FMaxLength = 0;
  TEditCharCase FCharCase = ecNormal;
  TImeMode FImeMode = imDontCare;
  QString FBefore;
  bool FProgramChange = false;
  bool FDropped = false;
  bool FAutoDropDown = false;
};

class TComboBox : public TCustomComboBox {
 public:
  explicit TComboBox(TComponent* AOwner) : TCustomComboBox(AOwner) {}
  AnsiString ClassName() const override { return "TComboBox"; }
};

// ---- TListBox --------------------------------------------------------------------------------------------
class TCustomListBox : public TWinControl, public TItemStringsOwner {
 public:
  // 121 x 97, TabStop on, one item chosen at a time, no item chosen.
  explicit TCustomListBox(TComponent* AOwner);
  ~TCustomListBox() override;
  AnsiString ClassName() const override { return "TCustomListBox"; }

  TStrings* Items() const { return FItems.get(); }
  void SetItems(const TStrings* Value) { FItems->Assign(Value); }
  // The chosen item (-1 when none); with MultiSelect the item with the focus frame. Setting it (clamped to
  // -1..Count-1) fires no event; without MultiSelect it chooses that item alone.
  Integer ItemIndex() const { return FItemIndex; }
  void SetItemIndex(Integer Value);
  // Several items chosen at once (ExtendedSelect: Shift and Ctrl with the click, else each click toggles).
  bool MultiSelect() const { return FMultiSelect; }
  void SetMultiSelect(bool Value);
  bool ExtendedSelect() const { return FExtendedSelect; }
  void SetExtendedSelect(bool Value);
  // REQUIRES: 0 <= Index < Count (else EListError).
  bool Selected(Integer Index) const;
  void SetSelected(Integer Index, bool Value);
  Integer SelCount() const;
  void ClearSelection();
  void SelectAll();
  // The first item shown.
  Integer TopIndex() const;
  void SetTopIndex(Integer Value);
  bool Sorted() const { return FItems->Sorted(); }
  void SetSorted(bool Value) { FItems->SetSorted(Value); }
  TListBoxStyle Style() const { return FStyle; }
  void SetStyle(TListBoxStyle Value);
  Integer ItemHeight() const { return FItemHeight; }
  void SetItemHeight(Integer Value);
  // Items flow down and into this many columns of equal width (0: one column, scrolled vertically).
  Integer Columns() const { return FColumns; }
  void SetColumns(Integer Value);
  // How wide the control must be for each of its Columns to show the widest item whole, text and box (its
  // frame with them); its own width when it has no columns.
  Integer WidthForColumns() const;
  // The item at a client point, -1 when none.
  Integer ItemAtPos(const TPoint& Pos, bool Existing) const;
  TRect ItemRect(Integer Index) const;
  void Clear() { FItems->Clear(); }

  TCanvas* Canvas() const { return FCanvas.get(); }
  TDrawItemEvent OnDrawItem;

  virtual void DrawItem(Integer Index, const TRect& Rect, TOwnerDrawState State);
  void ItemInserted(Integer Index) override;
  void ItemDeleted(Integer Index) override;
  void ItemChanged(Integer Index) override;
  void ItemsCleared() override;
  bool WidgetEvent(QWidget* Watched, QEvent* Event) override;

  void PaintItemOn(QPainter* Painter, const QStyleOptionViewItem& Option, Integer Index);
  bool OwnerDraw() const { return FStyle != lbStandard; }

 protected:
  bool WantsKey(Word Key, TShiftState Shift) const override;
  void Resize() override;
  void ApplyWidgetPalette() override;
  // A new row of the widget was made for item Index (a check list gives it its box).
  virtual void RowMade(Integer Index) { (void)Index; }
  // The user moved the choice (by the keyboard; a click fires OnClick as a click).
  void UserChoiceChanged();

 private:
  void ShowItemIndex();
  void ApplySelectionMode();
  void ApplyLayout();

  std::unique_ptr<TItemStrings> FItems;
  std::unique_ptr<TCanvas> FCanvas;
  std::unique_ptr<QObject> FSignals;
  std::unique_ptr<QObject> FDelegate;
  Integer FItemIndex = -1;
  bool FMultiSelect = false;
  bool FExtendedSelect = true;
  TListBoxStyle FStyle = lbStandard;
  Integer FItemHeight = 16;
  Integer FColumns = 0;
  bool FProgramChange = false;
  bool FInMouse = false;
};

class TListBox : public TCustomListBox {
 public:
  explicit TListBox(TComponent* AOwner) : TCustomListBox(AOwner) {}
  AnsiString ClassName() const override { return "TListBox"; }
};
