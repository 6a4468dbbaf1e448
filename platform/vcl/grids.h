// The grids: TCustomGrid lays out, scrolls, selects and paints a table of cells through its Canvas and owns
// the in-place editor (TInplaceEdit) a cell is edited in; TDrawGrid turns its hooks into events, and
// TStringGrid keeps a text and an object per cell in a model of its own, so the cells can be read without
// painting. Subclasses change drawing, selection and editing by overriding the protected virtuals. Main
// thread only.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "platform/rtl/string_list.h"
#include "platform/vcl/controls.h"
#include "platform/vcl/forms.h"

class QLineEdit;
class QScrollBar;
class TCustomGrid;
class TStringGrid;

// A grid operation on a cell, row or column that does not exist, or a count that cannot be.
class EInvalidGridOperation : public Exception { using Exception::Exception; };

namespace vcl_msg {
inline constexpr const char* SGridIndexOutOfRange = "Grid index out of range";
inline constexpr const char* SFixedColTooBig = "Fixed column count must be less than column count";
inline constexpr const char* SFixedRowTooBig = "Fixed row count must be less than row count";
inline constexpr const char* SInvalidStringGridOp = "Cannot insert or delete rows from grid";
}  // namespace vcl_msg

// ---- Sets, coordinates and events ------------------------------------------------------------------------
enum TGridOptionItem : unsigned {
  goFixedVertLine = 1u << 0,
  goFixedHorzLine = 1u << 1,
  goVertLine = 1u << 2,
  goHorzLine = 1u << 3,
  goRangeSelect = 1u << 4,
  goDrawFocusSelected = 1u << 5,
  goRowSizing = 1u << 6,
  goColSizing = 1u << 7,
  goRowMoving = 1u << 8,
  goColMoving = 1u << 9,
  goEditing = 1u << 10,
  goTabs = 1u << 11,
  goRowSelect = 1u << 12,
  goAlwaysShowEditor = 1u << 13,
  goThumbTracking = 1u << 14
};
using TGridOptions = unsigned;

enum TGridDrawStateItem : unsigned { gdSelected = 1, gdFocused = 2, gdFixed = 4 };
using TGridDrawState = unsigned;

enum TGridState { gsNormal, gsSelecting, gsRowSizing, gsColSizing, gsRowMoving, gsColMoving };

struct TGridCoord {
  Integer X = 0;
  Integer Y = 0;
  bool operator==(const TGridCoord& o) const { return X == o.X && Y == o.Y; }
  bool operator!=(const TGridCoord& o) const { return !(*this == o); }
};

// Columns Left..Right and rows Top..Bottom, both ends included.
struct TGridRect {
  Integer Left = 0;
  Integer Top = 0;
  Integer Right = 0;
  Integer Bottom = 0;
  bool operator==(const TGridRect& o) const {
    return Left == o.Left && Top == o.Top && Right == o.Right && Bottom == o.Bottom;
  }
  bool operator!=(const TGridRect& o) const { return !(*this == o); }
};

// The rectangle spanned by two corners, in either order.
TGridRect GridRect(const TGridCoord& A, const TGridCoord& B);

using TDrawCellEvent = std::function<void(TObject* Sender, Integer ACol, Integer ARow, const TRect& Rect,
                                          TGridDrawState State)>;
// CanSelect starts true; clearing it keeps the current cell where it is.
using TSelectCellEvent = std::function<void(TObject* Sender, Integer ACol, Integer ARow, bool& CanSelect)>;
using TGetEditEvent = std::function<void(TObject* Sender, Integer ACol, Integer ARow, AnsiString& Value)>;
using TSetEditEvent = std::function<void(TObject* Sender, Integer ACol, Integer ARow, const AnsiString& Value)>;
using TMovedEvent = std::function<void(TObject* Sender, Integer FromIndex, Integer ToIndex)>;

// ---- TGridSizes ------------------------------------------------------------------------------------------
// The sizes of a grid's columns or rows, with the running totals its position lookups read, so that finding
// where a cell lies costs the same for the first cell as for the ten-thousandth. The totals are brought up
// to date lazily, from the first size changed on and only as far as a lookup reaches.
class TGridSizes {
 public:
  Integer Count() const { return static_cast<Integer>(FSizes.size()); }
  Integer operator[](Integer Index) const { return FSizes[static_cast<size_t>(Index)]; }
  void Set(Integer Index, Integer Value);
  // New sizes take Value.
  void Resize(Integer NewCount, Integer Value);
  void Fill(Integer Value);
  // The size at From goes to To; those between shift by one.
  void Move(Integer From, Integer To);
  // The sizes before Index (0 <= Index <= Count) end to end, Line after each shown one: a size of 0 or
  // less is a hidden cell and takes no room.
  Integer SpanBefore(Integer Index, Integer Line) const {
    if (Index >= FValid) BringUpTo(Index);
    return FSums[static_cast<size_t>(Index)] + Line * FShown[static_cast<size_t>(Index)];
  }

 private:
  void Changed(Integer Index);
  void BringUpTo(Integer Index) const;

  std::vector<Integer> FSizes;
  // [i]: the sum of the shown sizes before i, and their number; entries from FValid on are stale.
  mutable std::vector<Integer> FSums{0};
  mutable std::vector<Integer> FShown{0};
  mutable Integer FValid = 1;
};

// ---- TInplaceEdit ----------------------------------------------------------------------------------------
// The one-line editor a grid lays over its current cell. Its text is CP932 like every text of the system;
// MaxLength counts bytes and a cut never leaves half a character. Every change of the text is stored into
// the cell at once (the grid's SetEditText), so the cell follows the editor while it is open.
class TInplaceEdit : public TWinControl {
 public:
  // Owned by the grid and placed on it, hidden until the grid shows it.
  explicit TInplaceEdit(TCustomGrid* AGrid);
  ~TInplaceEdit() override;
  AnsiString ClassName() const override { return "TInplaceEdit"; }

  TCustomGrid* Grid() const { return FGrid; }
  AnsiString Text() const override;
  // Replaces the text (cut to MaxLength) and stores it into the cell, as typing would.
  void SetText(const AnsiString& Value) override;
  // Bytes; 0 for no limit.
  Integer MaxLength() const { return FMaxLength; }
  void SetMaxLength(Integer Value);
  // The grid's mask for the cell, kept for editors that apply one.
  const AnsiString& EditMask() const { return FEditMask; }
  void SetEditMask(const AnsiString& Value) { FEditMask = Value; }
  // The selection in bytes of the CP932 text.
  Integer SelStart() const;
  void SetSelStart(Integer Value);
  Integer SelLength() const;
  void SetSelLength(Integer Value);
  AnsiString SelText() const;
  void SelectAll();
  void Deselect();
  bool Modified() const { return FModified; }
  void SetModified(bool Value) { FModified = Value; }

  TNotifyEvent OnChange;

  // Navigation keys (the vertical arrows, page keys, Tab, Escape, and the horizontal ones at the ends of
  // the text while the grid always shows its editor) go on to the grid; the rest reach the grid's
  // OnKeyDown and then the edit.
  void KeyDown(Word& Key, TShiftState Shift) override;
  // The grid hears the character first (Enter closes the editor there); refused and read-only characters
  // go no further.
  void KeyPress(char& Key) override;

 protected:
  // The text changed: the grid stores it.
  virtual void Change();
  // Loads the cell's text, limit and mask from the grid, without storing anything back.
  virtual void UpdateContents();
  bool WantsKey(Word Key, TShiftState Shift) const override;

 private:
  friend class TCustomGrid;
  void TextEdited();
  // A character the grid received while its editor was closed, typed into the fresh editor.
  void TypeChar(char Key);
  QLineEdit* LineEdit() const;

  TCustomGrid* FGrid;
  Integer FMaxLength = 0;
  AnsiString FEditMask;
  AnsiString FLastText;
  bool FModified = false;
  int FLoading = 0;
};

// ---- TCustomGrid -----------------------------------------------------------------------------------------
class TCustomGrid : public TCustomControl {
 public:
  // 320 x 120; 5 x 5 cells of 64 x 24 with one fixed row and column; lines and range selection on; both
  // scroll bars allowed; a sunken border; the current cell (1, 1).
  explicit TCustomGrid(TComponent* AOwner);
  ~TCustomGrid() override;
  AnsiString ClassName() const override { return "TCustomGrid"; }

  // Counts. ColCount and RowCount are at least 1 (a smaller value counts as 1); the fixed counts follow a
  // count that falls to them. A fixed count must stay below its count (EInvalidGridOperation otherwise);
  // setting one puts the current cell and the scrolling back to the first scrollable cell.
  Integer ColCount() const { return FColCount; }
  void SetColCount(Integer Value);
  Integer RowCount() const { return FRowCount; }
  void SetRowCount(Integer Value);
  Integer FixedCols() const { return FFixedCols; }
  void SetFixedCols(Integer Value);
  Integer FixedRows() const { return FFixedRows; }
  void SetFixedRows(Integer Value);
  TColor FixedColor() const { return FFixedColor; }
  void SetFixedColor(TColor Value);

  // Sizes in pixels, without the grid line. Setting a default gives every column (row) that size; a width
  // of 0 or less hides the column (no cell, no line).
  Integer DefaultColWidth() const { return FDefaultColWidth; }
  void SetDefaultColWidth(Integer Value);
  Integer DefaultRowHeight() const { return FDefaultRowHeight; }
  void SetDefaultRowHeight(Integer Value);
  // REQUIRES: 0 <= Index < ColCount() (RowCount()), else EInvalidGridOperation.
  Integer ColWidths(Integer Index) const;
  void SetColWidths(Integer Index, Integer Value);
  Integer RowHeights(Integer Index) const;
  void SetRowHeights(Integer Index, Integer Value);
  // Whether Tab stops in a column (goTabs).
  bool TabStops(Integer Index) const;
  void SetTabStops(Integer Index, bool Value);

  bool DefaultDrawing() const { return FDefaultDrawing; }
  void SetDefaultDrawing(bool Value);
  Integer GridLineWidth() const { return FGridLineWidth; }
  void SetGridLineWidth(Integer Value);
  TGridOptions Options() const { return FOptions; }
  void SetOptions(TGridOptions Value);
  TScrollStyle ScrollBars() const { return FScrollBars; }
  void SetScrollBars(TScrollStyle Value);
  // Raised fixed cells and a sunken border.
  bool Ctl3D() const { return FCtl3D; }
  void SetCtl3D(bool Value);
  // bsNone or bsSingle (a two-pixel sunken frame around the cells).
  TBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TBorderStyle Value);

  // The current cell. Setting one moves there as a key would (SelectCell may refuse; OnClick fires);
  // outside the grid raises EInvalidGridOperation.
  Integer Col() const { return FCurrent.X; }
  void SetCol(Integer Value);
  Integer Row() const { return FCurrent.Y; }
  void SetRow(Integer Value);
  // The current cell and the anchor (whole rows with goRowSelect); setting makes Left, Top current.
  TGridRect Selection() const;
  void SetSelection(const TGridRect& Value);
  // The first scrollable row (column) on screen, kept between the fixed ones and the last that still lets
  // the rest fill the view.
  Integer TopRow() const { return FTopLeft.Y; }
  void SetTopRow(Integer Value);
  Integer LeftCol() const { return FTopLeft.X; }
  void SetLeftCol(Integer Value);
  // Scrollable columns (rows) fully on screen.
  Integer VisibleColCount() const;
  Integer VisibleRowCount() const;

  // True while the in-place editor is open on the current cell.
  bool EditorMode() const { return FEditorMode; }
  void SetEditorMode(bool Value);
  // The editor, once the grid has made one (nullptr before).
  TInplaceEdit* InplaceEditor() const { return FInplaceEdit; }
  void ShowEditor();
  // Stores the editor's text into its cell and closes it.
  void HideEditor();

  // The cell's rectangle in client coordinates, without its grid line, cut to the view; empty (all 0) for
  // a cell not on screen.
  TRect CellRect(Integer ACol, Integer ARow) const;
  // The cell under a client point; -1 for both when there is none.
  void MouseToCell(Integer X, Integer Y, Integer& ACol, Integer& ARow) const;
  TGridCoord MouseCoord(Integer X, Integer Y) const;

  void InvalidateCell(Integer ACol, Integer ARow);
  void InvalidateCol(Integer ACol);
  void InvalidateRow(Integer ARow);
  void InvalidateGrid() { Invalidate(); }

  // Moves a column (row) and its width to another place; the current cell goes with it; ColumnMoved
  // (RowMoved) follows. REQUIRES: both indexes inside the grid.
  void MoveColumn(Integer FromIndex, Integer ToIndex);
  void MoveRow(Integer FromIndex, Integer ToIndex);
  // Moves it past the last and drops one from the count.
  void DeleteColumn(Integer ACol);
  void DeleteRow(Integer ARow);

  // The keys as the grid takes them: arrows, Home/End (with Ctrl the first and last cell), PgUp/PgDn, Tab
  // with goTabs, F2 opens the editor, Escape cancels an edit. With Shift and goRangeSelect the anchor
  // stays. Every move fires OnClick.
  void KeyDown(Word& Key, TShiftState Shift) override;
  // Enter opens and closes the editor; with goEditing any other character typed on the grid goes into the
  // editor, which it opens when it is closed.
  void KeyPress(char& Key) override;
  // With goEditing an input method's text (or its composition) goes into the editor, which it opens.
  bool WidgetEvent(QWidget* Watched, QEvent* Event) override;

 protected:
  // Draws one cell into ARect (the canvas brush and font are already set for its state, and with
  // DefaultDrawing the rectangle is filled).
  virtual void DrawCell(Integer ACol, Integer ARow, const TRect& ARect, TGridDrawState AState) = 0;
  // Asked before a cell becomes current; false keeps the current cell.
  virtual bool SelectCell(Integer ACol, Integer ARow);
  virtual AnsiString GetEditText(Integer ACol, Integer ARow);
  virtual void SetEditText(Integer ACol, Integer ARow, const AnsiString& Value);
  virtual AnsiString GetEditMask(Integer ACol, Integer ARow);
  // The editor's MaxLength in bytes (0 none).
  virtual Integer GetEditLimit();
  virtual bool CanEditAcceptKey(char Key);
  virtual bool CanEditModify();
  // goEditing without goRowSelect, editor mode on, and the editor always shown or the grid focused.
  virtual bool CanEditShow();
  virtual bool CanGridAcceptKey(Word Key, TShiftState Shift);
  virtual TInplaceEdit* CreateEditor();
  virtual void ColumnMoved(Integer FromIndex, Integer ToIndex);
  virtual void RowMoved(Integer FromIndex, Integer ToIndex);
  virtual void TopLeftChanged();
  // After ColCount or RowCount changed (the new counts are in place).
  virtual void SizeChanged(Integer OldColCount, Integer OldRowCount);
  virtual void ColWidthsChanged();
  virtual void RowHeightsChanged();

  void Paint() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void MouseMove(TShiftState Shift, Integer X, Integer Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  // The wheel moves the current row.
  bool DoMouseWheel(TShiftState Shift, Integer WheelDelta, const TPoint& MousePos) override;
  void Resize() override;
  bool WantsKey(Word Key, TShiftState Shift) const override;
  // Notes that the key came to the grid's own window, not through its editor.
  bool WidgetKeyEvent(QWidget* Watched, QKeyEvent* Event, bool Press) override;
  Integer BorderInset() const override { return FBorderStyle == bsSingle ? 2 : 0; }

  // Makes a cell current (the anchor too unless MoveAnchor is false), scrolls it into view, then OnClick.
  void FocusCell(Integer ACol, Integer ARow, bool MoveAnchor);
  void MoveCurrent(Integer ACol, Integer ARow, bool MoveAnchor, bool Show);
  void MoveAnchor(const TGridCoord& NewAnchor);
  void MoveTopLeft(Integer ALeft, Integer ATop);
  // Opens, moves or closes the editor after the current cell or the options changed.
  void UpdateEdit();
  // The grid or its editor has its form's focus.
  bool IsActiveControl() const;
  // An open editor loads its cell again (the cell was written from outside the editor).
  void InvalidateEditor();
  TGridState GridState() const { return FGridState; }

 private:
  friend class TInplaceEdit;
  // One direction of the layout as it stands: the cell sizes, the line between cells, the fixed cells,
  // the first scrollable cell on screen and the room there is. Positions are client coordinates.
  struct TAxis {
    const TGridSizes* Sizes = nullptr;
    Integer Count = 0;
    Integer FixedCount = 0;
    Integer First = 0;
    Integer LineWidth = 0;
    Integer Extent = 0;
    Integer Size(Integer i) const;
    // Cell plus line; 0 for a hidden cell.
    Integer Step(Integer i) const;
    // The cells [From, To) with their lines.
    Integer Span(Integer From, Integer To) const;
    Integer FixedBoundary() const;
    // Where cell i starts on screen; -1 for a scrollable cell scrolled off before First.
    Integer Pos(Integer i) const;
    // The last scrollable cell wholly on screen (First - 1 when none is), the last partly on screen.
    Integer LastFullVisible() const;
    Integer LastVisible() const;
    // The largest First that still shows the last cell whole.
    Integer MaxFirst() const;
    // The cell covering a position, -1 when none does.
    Integer CellAt(Integer Position) const;
    // The First that brings cell i wholly on screen with the least scrolling.
    Integer FirstToShow(Integer i) const;
  };
  TAxis HorzAxis() const;
  TAxis VertAxis() const;
  void ChangeSize(Integer NewColCount, Integer NewRowCount);
  void Initialize();
  void ClampInView(const TGridCoord& Coord);
  void ClampTopLeft();
  void SelectionMoved();
  void UpdateScrollBars();
  void ScrollBarMoved(bool Vertical, int Value);
  void CancelEdit();
  void EditorTextChanged(const AnsiString& Text);
  void PlaceEditor();
  void HideEditorWindow();
  void FocusEditorOrGrid(bool Editor);
  void DrawLines(const TAxis& H, const TAxis& V, const std::vector<Integer>& Cols,
                 const std::vector<Integer>& Rows, bool VertLines, bool HorzLines, TColor LineColor);
  bool SizingAt(Integer X, Integer Y, TGridState& State, Integer& Index, Integer& Start) const;

  Integer FColCount = 5;
  Integer FRowCount = 5;
  Integer FFixedCols = 1;
  Integer FFixedRows = 1;
  TColor FFixedColor = clBtnFace;
  Integer FDefaultColWidth = 64;
  Integer FDefaultRowHeight = 24;
  TGridSizes FColWidths;
  TGridSizes FRowHeights;
  std::vector<bool> FTabStops;
  bool FDefaultDrawing = true;
  Integer FGridLineWidth = 1;
  TGridOptions FOptions = goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goRangeSelect;
  TScrollStyle FScrollBars = ssBoth;
  bool FCtl3D = true;
  TBorderStyle FBorderStyle = bsSingle;
  TGridCoord FCurrent{1, 1};
  TGridCoord FAnchor{1, 1};
  TGridCoord FTopLeft{1, 1};
  bool FEditorMode = false;
  bool FOwnKey = false;  // a key of the grid's own window is being handled
  TInplaceEdit* FInplaceEdit = nullptr;
  Integer FInplaceCol = -1;
  Integer FInplaceRow = -1;
  AnsiString FEditOriginal;
  TGridState FGridState = gsNormal;
  Integer FSizingIndex = -1;
  Integer FSizingStart = 0;
  Integer FMoveIndex = -1;
  Integer FMovePos = -1;
  QScrollBar* FHorzBar = nullptr;
  QScrollBar* FVertBar = nullptr;
  bool FHorzBarShown = false;
  bool FVertBarShown = false;
  int FUpdatingBars = 0;
};

// ---- TDrawGrid -------------------------------------------------------------------------------------------
// A grid whose cells the program draws: every hook fires its event.
class TDrawGrid : public TCustomGrid {
 public:
  explicit TDrawGrid(TComponent* AOwner) : TCustomGrid(AOwner) {}
  AnsiString ClassName() const override { return "TDrawGrid"; }

  TDrawCellEvent OnDrawCell;
  TSelectCellEvent OnSelectCell;
  TGetEditEvent OnGetEditText;
  TGetEditEvent OnGetEditMask;
  TSetEditEvent OnSetEditText;
  TNotifyEvent OnTopLeftChanged;
  TMovedEvent OnColumnMoved;
  TMovedEvent OnRowMoved;

 protected:
  void DrawCell(Integer ACol, Integer ARow, const TRect& ARect, TGridDrawState AState) override;
  bool SelectCell(Integer ACol, Integer ARow) override;
  AnsiString GetEditText(Integer ACol, Integer ARow) override;
  void SetEditText(Integer ACol, Integer ARow, const AnsiString& Value) override;
  AnsiString GetEditMask(Integer ACol, Integer ARow) override;
  void TopLeftChanged() override;
  void ColumnMoved(Integer FromIndex, Integer ToIndex) override;
  void RowMoved(Integer FromIndex, Integer ToIndex) override;
};

// ---- TStringGrid -----------------------------------------------------------------------------------------
// A draw grid with a text and an object reference (not owned) per cell. Cells keep their contents when the
// counts shrink and show them again when the counts grow back; any cell at a non-negative index may be read
// or written, inside the counts or not.
class TStringGrid : public TDrawGrid {
 public:
  explicit TStringGrid(TComponent* AOwner);
  ~TStringGrid() override;
  AnsiString ClassName() const override { return "TStringGrid"; }

  // A negative index raises EInvalidGridOperation.
  AnsiString Cells(Integer ACol, Integer ARow) const;
  void SetCells(Integer ACol, Integer ARow, const AnsiString& Value);
  TObject* Objects(Integer ACol, Integer ARow) const;
  void SetObjects(Integer ACol, Integer ARow, TObject* Value);
  // A column (row) as a list of RowCount (ColCount) strings, owned by the grid. Put and PutObject write
  // the cells; Clear empties them; Add fills the first empty cell (-1 when none is); Assign copies a list
  // into the cells (missing lines leave cells empty, extra lines are dropped); Insert and Delete raise
  // EInvalidGridOperation.
  TStrings* Cols(Integer Index);
  void SetCols(Integer Index, const TStrings* Value) { Cols(Index)->Assign(Value); }
  TStrings* Rows(Integer Index);
  void SetRows(Integer Index, const TStrings* Value) { Rows(Index)->Assign(Value); }

 protected:
  // With DefaultDrawing the text at (left + 2, top + 2), clipped to the cell; then OnDrawCell.
  void DrawCell(Integer ACol, Integer ARow, const TRect& ARect, TGridDrawState AState) override;
  AnsiString GetEditText(Integer ACol, Integer ARow) override;
  void SetEditText(Integer ACol, Integer ARow, const AnsiString& Value) override;
  void ColumnMoved(Integer FromIndex, Integer ToIndex) override;
  void RowMoved(Integer FromIndex, Integer ToIndex) override;

 private:
  class TGridStrings;
  struct TCellData {
    AnsiString Text;
    TObject* Object = nullptr;
  };
  const TCellData* Find(Integer ACol, Integer ARow) const;
  TCellData& Ensure(Integer ACol, Integer ARow);
  void CellChanged(Integer ACol, Integer ARow);

  std::vector<std::vector<TCellData>> FCells;  // [row][column], grown as cells are written
  std::map<Integer, std::unique_ptr<TGridStrings>> FCols;
  std::map<Integer, std::unique_ptr<TGridStrings>> FRows;
  int FEditUpdate = 0;
};
