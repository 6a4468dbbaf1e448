// TDBGrid, the data-aware grid: it shows the records of its data source's dataset through a data link whose
// buffer count is the grid's visible rows, one grid column per visible TColumn (made from the dataset's
// fields while none are given), follows the current record both ways and edits a cell into its field. The
// grid owns its Columns and its data link; it does not own the data source, the dataset or their fields.
// The texts it shows are kept in a model (TitleText, CellText, Indicator) that is read without painting.
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/data/data_link.h"
#include "platform/rtl/collection.h"
#include "platform/vcl/grids.h"

class TDataSet;
class TDataSource;
class TField;
class TDBGrid;
class TDBGridColumns;

// ---- Options and events ----------------------------------------------------------------------------------
enum TDBGridOptionItem : unsigned {
  dgEditing = 1u << 0,
  dgAlwaysShowEditor = 1u << 1,
  dgTitles = 1u << 2,
  dgIndicator = 1u << 3,
  dgColumnResize = 1u << 4,
  dgColLines = 1u << 5,
  dgRowLines = 1u << 6,
  dgTabs = 1u << 7,
  dgRowSelect = 1u << 8,
  dgAlwaysShowSelection = 1u << 9,
  dgConfirmDelete = 1u << 10,
  dgCancelOnExit = 1u << 11,
  dgMultiSelect = 1u << 12
};
using TDBGridOptions = unsigned;
inline constexpr TDBGridOptions kDefaultDBGridOptions = dgEditing | dgTitles | dgIndicator | dgColumnResize |
                                                        dgColLines | dgRowLines | dgTabs | dgConfirmDelete |
                                                        dgCancelOnExit;

// What the indicator column shows on a record's row.
enum TDBGridIndicator { giNone, giCurrent, giEdit, giInsert };

class TColumn;
// Rect: the cell; DataCol: the index of Column in Columns.
using TDrawColumnCellEvent = std::function<void(TObject* Sender, const TRect& Rect, Integer DataCol,
                                                TColumn* Column, TGridDrawState State)>;
using TDBGridClickEvent = std::function<void(TColumn* Column)>;

namespace vcl_msg {
inline constexpr const char* SDeleteRecordQuestion = "レコードを削除しますか?";
}  // namespace vcl_msg

// ---- TColumnTitle ----------------------------------------------------------------------------------------
// The title cell of a column. Its caption is the one set, else the field's DisplayLabel, else the column's
// FieldName.
class TColumnTitle : public TPersistent {
 public:
  explicit TColumnTitle(TColumn* AColumn) : FColumn(AColumn) {}
  AnsiString ClassName() const override { return "TColumnTitle"; }
  TColumn* Column() const { return FColumn; }

  AnsiString Caption() const;
  void SetCaption(const AnsiString& Value);
  bool CaptionAssigned() const { return FCaptionAssigned; }
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment Value);
  // Forgets the caption and the alignment set.
  void RestoreDefaults();
  void Assign(const TPersistent* Source) override;

 private:
  TColumn* FColumn;
  AnsiString FCaption;
  bool FCaptionAssigned = false;
  TAlignment FAlignment = taLeftJustify;
};

// ---- TColumn ---------------------------------------------------------------------------------------------
// One column of a data-aware grid: which field it shows and how. A width never set follows the field's
// DisplayWidth (characters of the grid's font, plus a margin); a column without a field has the grid's
// default width.
class TColumn : public TCollectionItem {
 public:
  explicit TColumn(TCollection* Collection);
  ~TColumn() override;
  AnsiString ClassName() const override { return "TColumn"; }

  // The grid of the collection the column is in (nullptr outside one).
  TDBGrid* Grid() const;
  const AnsiString& FieldName() const { return FFieldName; }
  void SetFieldName(const AnsiString& Value);
  // The field of that name in the grid's open dataset; nullptr when there is none.
  TField* Field() const;
  TColumnTitle* Title() const { return FTitle.get(); }
  // Pixels.
  Integer Width() const;
  void SetWidth(Integer Value);
  bool WidthAssigned() const { return FWidthAssigned; }
  bool Visible() const { return FVisible; }
  void SetVisible(bool Value);
  // A read-only column (or one over a read-only field) is not edited.
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value);
  // The alignment set, else the field's (numbers stand right), else left.
  TAlignment Alignment() const;
  void SetAlignment(TAlignment Value);
  // Forgets the width, the title and the alignment set.
  void RestoreDefaults();
  void Assign(const TPersistent* Source) override;

 protected:
  AnsiString GetDisplayName() const override;

 private:
  friend class TDBGrid;
  friend class TColumnTitle;
  AnsiString FFieldName;
  std::unique_ptr<TColumnTitle> FTitle;
  Integer FWidth = 0;
  bool FWidthAssigned = false;
  bool FVisible = true;
  bool FReadOnly = false;
  TAlignment FAlignment = taLeftJustify;
  bool FAlignmentAssigned = false;
};

// ---- TDBGridColumns --------------------------------------------------------------------------------------
// csDefault: the columns are the grid's own, made again from the dataset's visible fields whenever the
// dataset opens or its layout changes. csCustomized: the program's columns, kept as they are (a column whose
// field is missing shows nothing). Adding a column customizes; setting csDefault rebuilds.
enum TDBGridColumnsState { csDefault, csCustomized };

class TDBGridColumns : public TCollection {
 public:
  explicit TDBGridColumns(TDBGrid* AGrid);
  AnsiString ClassName() const override { return "TDBGridColumns"; }
  TPersistent* GetOwner() const override;

  TDBGrid* Grid() const { return FGrid; }
  TColumn* Add();
  // REQUIRES: 0 <= Index < Count(), else EListError.
  TColumn* Items(Integer Index) const;
  TDBGridColumnsState State() const { return FState; }
  void SetState(TDBGridColumnsState Value);
  // One column per visible field of the dataset, in field order (none without an open dataset).
  void RebuildColumns();
  // Every column forgets what was set on it.
  void RestoreDefaults();

 protected:
  void Update(TCollectionItem* Item) override;

 private:
  friend class TDBGrid;
  TDBGrid* FGrid;
  TDBGridColumnsState FState = csDefault;
  int FBuilding = 0;
};

// ---- TDBGrid ---------------------------------------------------------------------------------------------
class TDBGrid : public TCustomGrid {
 public:
  explicit TDBGrid(TComponent* AOwner);
  ~TDBGrid() override;
  AnsiString ClassName() const override { return "TDBGrid"; }

  TDBGridColumns* Columns() const { return FColumns.get(); }
  // Copies Value's columns (and customizes).
  void SetColumns(const TDBGridColumns* Value);
  TDataSource* DataSource() const;
  void SetDataSource(TDataSource* Value);
  TDataLink* DataLink() const;
  // The grid's own options; the plain grid options under them follow (TCustomGrid::Options).
  TDBGridOptions Options() const { return FOptions; }
  void SetOptions(TDBGridOptions Value);
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value);

  // The current column: its index in Columns, and its field (nullptr when none). Setting a hidden column,
  // or a field no visible column shows, changes nothing.
  Integer SelectedIndex() const;
  void SetSelectedIndex(Integer Value);
  TField* SelectedField() const;
  void SetSelectedField(TField* Value);
  // The fields of the columns that have one, in column order.
  Integer FieldCount() const;
  TField* Fields(Integer Index) const;

  // --- The model: what the grid shows, read without painting ---
  // Records in the window (the data rows on screen).
  Integer DataRowCount() const { return static_cast<Integer>(FRows.size()); }
  // Columns shown (the visible columns).
  Integer ShownColumnCount() const { return static_cast<Integer>(FShown.size()); }
  // The Columns index of shown column ShownCol; -1 outside.
  Integer ShownColumn(Integer ShownCol) const;
  // The title of shown column ShownCol ("" outside).
  AnsiString TitleText(Integer ShownCol) const;
  // The field's display text in data row DataRow of shown column ShownCol ("" outside or without a field).
  AnsiString CellText(Integer ShownCol, Integer DataRow) const;
  TDBGridIndicator Indicator(Integer DataRow) const;
  // The data row of the current record (-1 without records).
  Integer ActiveDataRow() const;

  // Draws a data cell as the grid does without OnDrawColumnCell: the field's display text, aligned as the
  // column says, clipped to Rect.
  void DefaultDrawColumnCell(const TRect& Rect, Integer DataCol, TColumn* Column, TGridDrawState State);

  // Down on the last record appends (with dgEditing, not read-only), Insert inserts, Ctrl+Delete deletes
  // (asking first with dgConfirmDelete), Escape cancels the record's edit when the editor is closed, the
  // other keys move as in any grid.
  void KeyDown(Word& Key, TShiftState Shift) override;
  // Enter also writes the cell's text into its field.
  void KeyPress(char& Key) override;
  // OnColEnter when the current column changed, then OnClick.
  void Click() override;
  // Writes the pending text; with dgCancelOnExit an untouched new record is given up.
  void DoExit() override;

  TDBGridClickEvent OnCellClick;
  TDBGridClickEvent OnTitleClick;
  TNotifyEvent OnColEnter;
  TNotifyEvent OnColExit;
  TDrawColumnCellEvent OnDrawColumnCell;

 protected:
  void DrawCell(Integer ACol, Integer ARow, const TRect& ARect, TGridDrawState AState) override;
  bool SelectCell(Integer ACol, Integer ARow) override;
  AnsiString GetEditText(Integer ACol, Integer ARow) override;
  void SetEditText(Integer ACol, Integer ARow, const AnsiString& Value) override;
  AnsiString GetEditMask(Integer ACol, Integer ARow) override;
  Integer GetEditLimit() override;
  bool CanEditModify() override;
  bool CanEditShow() override;
  void ColumnMoved(Integer FromIndex, Integer ToIndex) override;
  void ColWidthsChanged() override;
  void Resize() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;

  // What the data link hears, as the grid takes it.
  virtual void LinkActive(bool Value);
  virtual void DataChanged();
  virtual void EditingChanged();
  virtual void RecordChanged(TField* Field);
  virtual void Scroll(Integer Distance);
  virtual void LayoutChanged();
  // Writes a pending editor text into its field.
  virtual void UpdateData();

 private:
  class TGridDataLink;
  friend class TGridDataLink;
  friend class TDBGridColumns;
  friend class TColumn;

  // A shown data row: the texts of the shown columns and what the indicator says.
  struct TModelRow {
    std::vector<AnsiString> Texts;
    TDBGridIndicator Indicator = giNone;
  };

  Integer IndicatorOffset() const { return (FOptions & dgIndicator) != 0 ? 1 : 0; }
  Integer TitleOffset() const { return (FOptions & dgTitles) != 0 ? 1 : 0; }
  // Grid column <-> Columns index (-1 for the indicator or outside).
  Integer RawToDataColumn(Integer ACol) const;
  Integer DataToRawColumn(Integer DataCol) const;
  TField* FieldOfRawColumn(Integer ACol) const;
  bool ColumnEditable(Integer DataCol) const;
  void ColumnsChanged();
  void LayoutColumns();
  void UpdateRowCount();
  void UpdateGridOptions();
  void RefreshModel();
  // Puts the grid's current row on the dataset's active record; ACol becomes the current column.
  void UpdateActive(Integer ACol);
  void DropPending();
  void WritePending();
  void DeleteWithConfirm();
  bool CanAppend() const;
  Integer DefaultWidthOf(const TColumn* Column) const;

  std::unique_ptr<TGridDataLink> FDataLink;
  std::unique_ptr<TDBGridColumns> FColumns;
  TDBGridOptions FOptions = kDefaultDBGridOptions;
  bool FReadOnly = false;
  std::vector<Integer> FShown;  // Columns indexes of the visible columns
  std::vector<TModelRow> FRows;
  // Editor text typed but not yet written into its field (the field and the text).
  TField* FPendingField = nullptr;
  AnsiString FPendingText;
  bool FPending = false;
  int FLayoutLock = 0;
  int FLinkEvent = 0;
  int FInEditText = 0;
  bool FMovingFromLink = false;
  Integer FDrawingRow = -1;
  Integer FLastDataCol = -1;
  TGridCoord FMouseDownCell{-1, -1};
};
