// TSGridEx, the program's data-entry grid: a string grid whose columns are described by a collection of
// column items (caption, alignment, colours, fonts, data type, input kind, display mask, input method,
// wrapping), edited in its own in-place editor, with three input modes (row selection, range selection,
// editing), an Enter key that walks down or right, keyboard row operations and the cell controls of its
// base. The grid owns its column collection, its editor and its row clipboard. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "controls/cell_control_grid.h"
#include "platform/rtl/collection.h"
#include "platform/rtl/string_list.h"
#include "platform/vcl/graphics.h"

class TSGridEx;

enum TInputDataType { dtString, dtInteger };
enum TInplaceKind { ikEdit, ikComboBox, ikButton, ikCheckBox, ikELip };

using TEllipsisBtnClick = std::function<void(TObject* Sender, Integer ACol, Integer ARow)>;

// The display text of a cell under a mask: a text of digits, signs and points is a number for FormatFloat;
// anything else goes through the edit-mask formatter. A text that looks numeric but is no number (1.2.3)
// shows as it stands.
AnsiString FormatDisplayText(const AnsiString& Text, const AnsiString& Mask);
// An edit mask "mask;save;blank" applied to Value: the mask's literals stand in place (taken over from
// Value when it holds them and literals are saved), each input position takes Value's next character (with
// ">" and "<" case), and positions Value does not fill show the blank character.
AnsiString FormatMaskText(const AnsiString& EditMask, const AnsiString& Value);

// ---- TGridColumn -----------------------------------------------------------------------------------------
// One column of a TSGridEx. It owns its two fonts; the setters that change the look repaint the grid.
class TGridColumn : public TCollectionItem {
 public:
  // Colour and font start as the grid's (the grid may be null: then the platform's defaults).
  TGridColumn(TCollection* Collection, TSGridEx* Grid);
  AnsiString ClassName() const override { return "TGridColumn"; }
  // From another column all thirteen properties (the fonts by value); anything else goes to the base.
  void Assign(const TPersistent* Source) override;

  TAlignment FixAlignment() const { return FFixAlignment; }
  void SetFixAlignment(TAlignment Value);
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment Value);
  bool CanEdit() const { return FCanEdit; }
  void SetCanEdit(bool Value) { FCanEdit = Value; }
  // Shown in row 0 where that cell is blank.
  const AnsiString& Caption() const { return FCaption; }
  void SetCaption(const AnsiString& Value);
  TColor Color() const { return FColor; }
  void SetColor(TColor Value);
  TInputDataType DataType() const { return FDataType; }
  void SetDataType(TInputDataType Value) { FDataType = Value; }
  TInplaceKind InplKind() const { return FInplKind; }
  void SetInplKind(TInplaceKind Value) { FInplKind = Value; }
  const AnsiString& DisplayMask() const { return FDisplayMask; }
  void SetDisplayMask(const AnsiString& Value) { FDisplayMask = Value; }
  TFont* Font() const { return FFont.get(); }
  void SetFont(const TFont* Value);
  TFont* FixCellFont() const { return FFixCellFont.get(); }
  void SetFixCellFont(const TFont* Value);
  TImeMode ImeMode() const { return FImeMode; }
  void SetImeMode(TImeMode Value) { FImeMode = Value; }
  bool Wordwrap() const { return FWordwrap; }
  void SetWordwrap(bool Value);
  bool MultiLine() const { return FMultiLine; }
  void SetMultiLine(bool Value) { FMultiLine = Value; }

 private:
  TAlignment FFixAlignment = taLeftJustify;
  TAlignment FAlignment = taLeftJustify;
  bool FCanEdit = true;
  AnsiString FCaption;
  TColor FColor = clWindow;
  TInputDataType FDataType = dtString;
  TInplaceKind FInplKind = ikEdit;
  AnsiString FDisplayMask;
  std::unique_ptr<TFont> FFont;
  std::unique_ptr<TFont> FFixCellFont;
  TImeMode FImeMode = imDisable;
  bool FWordwrap = false;
  bool FMultiLine = false;
};

// ---- TGridColumns ----------------------------------------------------------------------------------------
// The grid's columns, one item per grid column. While its switch is on, a change of the item count becomes
// the grid's ColCount; every change repaints.
class TGridColumns : public TOwnedCollection {
 public:
  explicit TGridColumns(TSGridEx* Grid);
  AnsiString ClassName() const override { return "TGridColumns"; }
  TGridColumn* Items(Integer Index) const { return static_cast<TGridColumn*>(TCollection::Items(Index)); }
  TGridColumn* Add() { return static_cast<TGridColumn*>(TCollection::Add()); }
  bool Synchronizing() const { return FSync; }
  void SetSynchronizing(bool Value) { FSync = Value; }

 protected:
  void Update(TCollectionItem* Item) override;

 private:
  TSGridEx* FGrid;
  bool FSync = true;
};

// ---- TInplaceEditEx --------------------------------------------------------------------------------------
class TInplaceEditEx : public TInplaceEdit {
 public:
  explicit TInplaceEditEx(TCustomGrid* AGrid) : TInplaceEdit(AGrid) {}
  AnsiString ClassName() const override { return "TInplaceEditEx"; }

  TImeMode ImeMode() const { return FImeMode; }
  // Stores the mode and gives it to the window at once.
  void SetImeMode(TImeMode Value);
  bool MultiLine() const { return FMultiLine; }
  void SetMultiLine(bool Value) { FMultiLine = Value; }
  bool WordWrap() const { return FWordWrap; }
  void SetWordWrap(bool Value) { FWordWrap = Value; }

  // Multi-line: Ctrl+Enter closes the editor, plain arrows stay in the text, Ctrl+arrows go to the grid as
  // plain arrows. Enter and Shift+arrows go to the grid; the rest is the platform editor's.
  void KeyDown(Word& Key, TShiftState Shift) override;
  // A carriage return becomes a line feed in a multi-line editor.
  void KeyPress(char& Key) override;

 private:
  TImeMode FImeMode = imDontCare;
  bool FMultiLine = false;
  bool FWordWrap = false;
};

// ---- TSGridEx --------------------------------------------------------------------------------------------
class TSGridEx : public TCellControlGrid {
 public:
  // Rows 20 high, four columns (so four column items), editing on, input mode 0 without its options.
  explicit TSGridEx(TComponent* AOwner);
  ~TSGridEx() override;
  AnsiString ClassName() const override { return "TSGridEx"; }

  TGridColumns* GridColumns() const { return FGridColumns.get(); }
  // The grid keeps its own collection: assigning only repaints.
  void SetGridColumns(const TGridColumns* Value);
  // The item of a grid column; null past the last item.
  TGridColumn* ColumnItem(Integer ACol) const;
  // Kept with the grid; nothing reads it.
  Integer GridInpCol() const { return FGridInpCol; }
  void SetGridInpCol(Integer Value);

  // 0 row selection, 1 range selection, 2 editing.
  Integer InputMode() const { return FInputMode; }
  void SetInputMode(Integer Mode);
  // On the selected rows: 1 cut, 2 copy, 3 paste, 4 delete, 5 clear, 6 insert one row, 7 insert five.
  void RowOperation(Integer Kind);
  // False for an index outside the rows; otherwise the rows from Index move down and Index is empty.
  bool InsertRowAt(Integer Index);
  // False for an index outside the rows or when one row is left; otherwise the cells' objects at Index are
  // freed and the rows below close the gap.
  bool DeleteRowAt(Integer Index);
  // What the row operations cut and copied, one row's cells as the lines of each entry.
  const TStringList* RowClipboard() const { return FRowClipboard.get(); }

  // Ellipsis button of an ikELip cell, clicked in input mode 1.
  TEllipsisBtnClick OnEllipsisBtnClick;

  void KeyDown(Word& Key, TShiftState Shift) override;
  void KeyUp(Word& Key, TShiftState Shift) override;
  void KeyPress(char& Key) override;

  // Background of a data cell before selection and focus: the style's colour, pale yellow in column 0 and
  // row 0.
  TColor CellBackground(Integer ACol, Integer ARow) const;

 protected:
  TInplaceEdit* CreateEditor() override;
  void DrawCell(Integer ACol, Integer ARow, const TRect& ARect, TGridDrawState AState) override;
  void SetEditText(Integer ACol, Integer ARow, const AnsiString& Value) override;
  AnsiString GetEditText(Integer ACol, Integer ARow) override;
  void SizeChanged(Integer OldColCount, Integer OldRowCount) override;
  bool CanEditAcceptKey(char Key) override;
  bool CanEditModify() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;

 private:
  friend class TGridColumns;
  void SyncColumns();
  void DrawEllipsisButton(Integer ACol, Integer ARow, bool Pressed, bool Focused);
  void DrawCheckBoxCell(const TRect& Rect, const AnsiString& Text);
  void DefaultDrawCell(Integer ACol, Integer ARow, TRect Rect, TGridDrawState AState);
  // An arrow or any other key (but Enter and Shift+arrows) has reached the grid: the mode it sets.
  void ArrowRule(bool WasArrow);
  void ClearRows(const TGridRect& Rows);
  void InsertEmptyRowsBelow(Integer Top, Integer Count);
  // The rows Top to Bottom into the row clipboard: their texts, and their cells as they are.
  void CopyRowsToClipboard(Integer Top, Integer Bottom);
  // Count data rows from Top removed, but never the last data row, which is emptied instead.
  void RemoveDataRows(Integer Top, Integer Count);

  std::unique_ptr<TGridColumns> FGridColumns;
  std::unique_ptr<TStringList> FRowClipboard;
  std::vector<std::vector<AnsiString>> FRowCells;  // the cells of each clipboard entry
  Integer FGridInpCol = -1;
  Integer FInputMode = 0;
  bool FSpaceHeld = false;
};
