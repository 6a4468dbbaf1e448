// TComboGrid, a string grid whose columns have kinds (TCellKind): an edit with a mask, a length limit and a
// number format for its display; a drop-down list, edited in TComboInplaceEdit with its list
// TInplaceListBox; a painted button; a painted check box with a cycle of values. The column kinds and the
// cell texts are kept in the form file as two lists of typed values ("CellKind", "CellData"). The grid owns
// its kinds, the editor its own copy of the current column's kind and its list. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/rtl/format.h"
#include "platform/rtl/string_list.h"
#include "platform/vcl/grids.h"
#include "platform/vcl/std_lists.h"

class TComboGrid;
class TComboInplaceEdit;
class TCanvas;
class TCustomControl;

using TGridBtnClick = std::function<void(TObject* Sender, Integer ACol, Integer ARow)>;

// Column kinds.
inline constexpr Byte kCellEdit = 0;
inline constexpr Byte kCellList = 1;
inline constexpr Byte kCellButton = 2;
inline constexpr Byte kCellCheck = 3;

// Alignment flags: without kAlignCenter or kAlignRight the text is left-aligned, without kAlignTop or
// kAlignBottom it is vertically centred.
inline constexpr Byte kAlignCenter = 2;
inline constexpr Byte kAlignRight = 4;
inline constexpr Byte kAlignTop = 8;
inline constexpr Byte kAlignBottom = 32;

// A button column whose item 0 is this shows each cell's own text as its caption.
inline constexpr const char* kUseCellData = "%%USECELLDATA%%";

// The kind of one column. Items: for an edit, item 0 is the edit mask and item 1 the number format of the
// display; for a list, its entries; for a button, item 0 its caption; for a check box, its values, each
// with a number (1 marks the value a box turns to from any other).
class TCellKind : public TObject {
 public:
  TCellKind();
  ~TCellKind() override;
  TCellKind(const TCellKind&) = delete;
  TCellKind& operator=(const TCellKind&) = delete;

  // Copies the list into Items (nullptr clears them), numbers included.
  void SetItems(const TStrings* List);
  // Copies everything but Grid.
  void AssignKind(const TCellKind* Source);
  // Store a changed value and repaint Grid when there is one.
  void SetFixAlign(Byte Value);
  void SetDataAlign(Byte Value);
  // The number of item Index (0 when it has none).
  Integer ItemNumber(Integer Index) const;
  void AddItem(const AnsiString& Text, Integer Number);

  Byte DataAlign = 17;
  Byte Kind = kCellEdit;
  Byte FixAlign = 17;
  TComboGrid* Grid = nullptr;
  TStringList* Items;
  bool Editable = true;
  Integer DropWidth = 0;
  Byte Margin = 2;
  Integer EditLimit = 0;
};

class TComboGrid : public TStringGrid {
 public:
  explicit TComboGrid(TComponent* AOwner);
  ~TComboGrid() override;
  AnsiString ClassName() const override { return "TComboGrid"; }

  // The column's kind, made (owned by the grid, Grid set) when the column has none yet.
  // REQUIRES: ACol >= 0.
  TCellKind* CellKindOf(Integer ACol);

  // The two form-file lists, as typed values in order (vtInteger, vtString, vtBoolean). "CellData": for
  // every non-empty cell, rows outermost, column, row and text. "CellKind": for every column, Kind,
  // FixAlign, DataAlign, the item count and the items (in a check column each followed by its number),
  // DropWidth, Margin, EditLimit and Editable. Setting a list that does not follow its form raises
  // EReadError and changes nothing.
  std::vector<TVarRec> CellData() const;
  void SetCellData(const std::vector<TVarRec>& Values);
  std::vector<TVarRec> CellKind();
  void SetCellKind(const std::vector<TVarRec>& Values);

  // The editor, as a combo editor (nullptr before the first edit).
  TComboInplaceEdit* ComboEditor() const;
  // The cell a press holds down, (-1, -1) when none.
  Integer PressedCol() const { return FPressedCol; }
  Integer PressedRow() const { return FPressedRow; }

  // Fires after each cell is drawn; replaces the platform grid's event of the same name.
  TDrawCellEvent OnDrawCell;
  TGridBtnClick OnGridBtnClick;

  void KeyDown(Word& Key, TShiftState Shift) override;
  void KeyUp(Word& Key, TShiftState Shift) override;
  // Enter in a button column clicks the current cell's button.
  void KeyPress(char& Key) override;

 protected:
  void Paint() override;
  TInplaceEdit* CreateEditor() override;
  bool CanEditShow() override;
  void DrawCell(Integer ACol, Integer ARow, const TRect& ARect, TGridDrawState AState) override;
  AnsiString GetEditMask(Integer ACol, Integer ARow) override;
  Integer GetEditLimit() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;

 private:
  friend class TComboInplaceEdit;
  bool IsKindCellColumn(Integer ACol);
  AnsiString KindCaption(Integer ACol, Integer ARow);
  void DrawKindCell(const TRect& R, bool Pressed, TCellKind* Kind, const AnsiString& Caption, bool Focused);
  void DrawCellText(const TRect& R, const AnsiString& Text, Byte Align, Byte Margin, bool Fixed);
  void NextCheckValue(Integer ACol, Integer ARow);
  void ClearKinds();

  std::vector<std::unique_ptr<TCellKind>> FKinds;
  Integer FPressedCol = -1;
  Integer FPressedRow = -1;
  bool FPressFocused = false;
};

class TInplaceListBox;

// The in-place editor of a TComboGrid: an edit that applies the column's mask, and for a list column a
// drop-down button at its right that opens the list of entries under it.
class TComboInplaceEdit : public TInplaceEdit {
 public:
  explicit TComboInplaceEdit(TComboGrid* AGrid);
  ~TComboInplaceEdit() override;
  AnsiString ClassName() const override { return "TComboInplaceEdit"; }

  TColor SelectColor() const { return FSelectColor; }
  void SetSelectColor(TColor Value) { FSelectColor = Value; }
  // The kind the editor works by: a copy of the given one (nullptr makes it a plain edit). A list kind
  // makes the list once and fills it with the kind's entries.
  TCellKind* CellKind() const { return FCellKind.get(); }
  void SetCellKind(const TCellKind* Value);
  // The drop-down list (nullptr until a list column is edited).
  TInplaceListBox* ListBox() const { return FListBox; }
  bool ListVisible() const;
  // Opens the list when it is hidden (choosing the entry equal to the text), closes it when open.
  void ToggleList();
  void HideList();
  // The drop-down button (nullptr until a list column is edited), and the x of a press on it (-1 none).
  TCustomControl* DropButton() const { return FDropButton; }
  Integer PressX() const { return FPressX; }

  void KeyDown(Word& Key, TShiftState Shift) override;
  void KeyUp(Word& Key, TShiftState Shift) override;
  // A character the column's mask does not take at the caret goes no further.
  void KeyPress(char& Key) override;
  void DoExit() override;
  void SetBounds(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight) override;

 private:
  friend class TComboDropButton;
  friend class TInplaceListBox;
  void ButtonDown(Integer X);
  void ButtonUp();
  void PlaceButton();
  TComboGrid* ComboGrid() const;

  TColor FSelectColor = static_cast<TColor>(16772351);
  std::unique_ptr<TCellKind> FCellKind;
  TInplaceListBox* FListBox = nullptr;
  TCustomControl* FDropButton = nullptr;
  Integer FPressX = -1;
};

// The drop-down list of a TComboInplaceEdit. A release of the mouse takes the chosen entry into the editor
// and closes the list; a released key takes it and leaves the list open.
class TInplaceListBox : public TListBox {
 public:
  TInplaceListBox(TComponent* AOwner, TComboInplaceEdit* AEditor);
  AnsiString ClassName() const override { return "TInplaceListBox"; }
  TComboInplaceEdit* Editor() const { return FEditor; }
  void KeyUp(Word& Key, TShiftState Shift) override;

 protected:
  void MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;

 private:
  TComboInplaceEdit* FEditor;
};

// A button face in Client: button face colour, a raised bevel of BevelWidth (sunken when down) and a frame
// when focused; returns the rectangle inside the bevel.
TRect DrawButtonFace(TCanvas* Canvas, const TRect& Client, Integer BevelWidth, bool IsDown, bool IsFocused);

// Whether a text typed so far fits an edit mask (its part before the first ';'): '0' and '9' take a
// digit, '#' a digit, sign or blank, 'L' and 'l' a letter, 'A' and 'a' a letter or digit, 'C' and 'c' any
// character, any other character itself; the text is never longer than the mask's positions.
bool FitsEditMask(const AnsiString& Mask, const AnsiString& Text);
