/*
 * Shows a window of dataset records as grid rows, with one grid column for each visible column
 * object. Columns are either made from the dataset's fields or set by the program, and take
 * unassigned captions, widths and alignments from their field. Link events and column changes lead
 * to a layout pass that maps shown columns, sizes the window, copies its texts into a row cache
 * and moves the current cell to the active record. Cell queries read that cache, so it must be
 * refreshed whenever the records or the shown columns change.
 */
#include "platform/vcl/db_grids.h"

#include <algorithm>

#include "platform/data/data_source.h"
#include "platform/data/dataset.h"
#include "platform/data/field.h"
#include "platform/vcl/canvas.h"
#include "platform/vcl/data_controls_util.h"

namespace {

constexpr Integer kIndicatorWidth = 11;

// Puts a link's active record back when a scope that read other records of its window ends.
class TActiveRecordKeeper {
 public:
  explicit TActiveRecordKeeper(TDataLink* Link) : FLink(Link), FSaved(Link->ActiveRecord()) {}
  // Runs on an exception too, so a field that fails while its text is read cannot leave the link
  // on the wrong record.
  ~TActiveRecordKeeper() { FLink->SetActiveRecord(FSaved); }
  TActiveRecordKeeper(const TActiveRecordKeeper&) = delete;
  TActiveRecordKeeper& operator=(const TActiveRecordKeeper&) = delete;

 private:
  TDataLink* FLink;
  Integer FSaved;
};

}  // namespace

// ---- TColumnTitle ----------------------------------------------------------------------------------------

AnsiString TColumnTitle::Caption() const {
  // An assigned caption wins even when it is empty. Otherwise the field's label is used, and the
  // bare field name stands in while no field can be found.
  if (FCaptionAssigned) return FCaption;
  if (TField* field = FColumn->Field()) return field->DisplayLabel();
  return FColumn->FieldName();
}

void TColumnTitle::SetCaption(const AnsiString& Value) {
  // Both parts are needed: assigning a text equal to the default must still set the flag, so that
  // the caption stops following the field.
  if (FCaptionAssigned && FCaption == Value) return;
  FCaption = Value;
  FCaptionAssigned = true;
  FColumn->Changed(false);
}

void TColumnTitle::SetAlignment(TAlignment Value) {
  if (Value == FAlignment) return;
  FAlignment = Value;
  FColumn->Changed(false);
}

void TColumnTitle::RestoreDefaults() {
  FCaption.clear();
  FCaptionAssigned = false;
  FAlignment = taLeftJustify;
  FColumn->Changed(false);
}

void TColumnTitle::Assign(const TPersistent* Source) {
  if (const auto* other = dynamic_cast<const TColumnTitle*>(Source)) {
    FCaption = other->FCaption;
    // The flag travels with the text, so a title that followed its field goes on following the
    // field of its new column.
    FCaptionAssigned = other->FCaptionAssigned;
    FAlignment = other->FAlignment;
    FColumn->Changed(false);
    return;
  }
  TPersistent::Assign(Source);
}

// ---- TColumn ---------------------------------------------------------------------------------------------

TColumn::TColumn(TCollection* Collection)
    : TCollectionItem(Collection), FTitle(std::make_unique<TColumnTitle>(this)) {}

TColumn::~TColumn() = default;

TDBGrid* TColumn::Grid() const {
  // A column may sit in a collection of another kind or in none. It then has no grid, which Field
  // and Width allow for.
  const auto* columns = dynamic_cast<const TDBGridColumns*>(Collection());
  return columns != nullptr ? columns->Grid() : nullptr;
}

void TColumn::SetFieldName(const AnsiString& Value) {
  if (Value == FFieldName) return;
  FFieldName = Value;
  // The change reaches the grid through the collection's Update, which lays the columns out again.
  Changed(false);
}

TField* TColumn::Field() const {
  TDBGrid* grid = Grid();
  if (grid == nullptr || FFieldName.empty()) return nullptr;
  TDataSet* dataSet = grid->DataLink()->DataSet();
  if (dataSet == nullptr || !grid->DataLink()->Active()) return nullptr;
  // Looked up by name on every call and not kept, so no pointer outlives a dataset that is closed
  // or replaced.
  return dataSet->FindField(FFieldName);
}

Integer TColumn::Width() const {
  if (FWidthAssigned) return FWidth;
  const TDBGrid* grid = Grid();
  // An unassigned width is worked out anew each time from the field, the font and the title; 64
  // serves a column without a grid.
  return grid != nullptr ? grid->DefaultWidthOf(this) : 64;
}

void TColumn::SetWidth(Integer Value) {
  if (FWidthAssigned && FWidth == Value) return;
  FWidth = Value;
  FWidthAssigned = true;
  Changed(false);
}

void TColumn::SetVisible(bool Value) {
  if (Value == FVisible) return;
  FVisible = Value;
  Changed(false);
}

void TColumn::SetReadOnly(bool Value) {
  if (Value == FReadOnly) return;
  FReadOnly = Value;
  Changed(false);
}

TAlignment TColumn::Alignment() const {
  if (FAlignmentAssigned) return FAlignment;
  const TField* field = Field();
  return field != nullptr ? field->Alignment() : taLeftJustify;
}

void TColumn::SetAlignment(TAlignment Value) {
  if (FAlignmentAssigned && Value == FAlignment) return;
  FAlignment = Value;
  FAlignmentAssigned = true;
  Changed(false);
}

void TColumn::RestoreDefaults() {
  FWidth = 0;
  FWidthAssigned = false;
  FAlignment = taLeftJustify;
  FAlignmentAssigned = false;
  // The title's reset comes last because it reports the change for the whole column, when the
  // width and alignment are already back. Field name, visibility and read-only state are kept.
  FTitle->RestoreDefaults();
}

void TColumn::Assign(const TPersistent* Source) {
  if (const auto* other = dynamic_cast<const TColumn*>(Source)) {
    FFieldName = other->FFieldName;
    FWidth = other->FWidth;
    FWidthAssigned = other->FWidthAssigned;
    FVisible = other->FVisible;
    FReadOnly = other->FReadOnly;
    FAlignment = other->FAlignment;
    FAlignmentAssigned = other->FAlignmentAssigned;
    // The members above are copied without a report; the title's Assign sends it once they are all
    // in place.
    FTitle->Assign(other->Title());
    return;
  }
  TCollectionItem::Assign(Source);
}

AnsiString TColumn::GetDisplayName() const { return FFieldName.empty() ? ClassName() : FFieldName; }

// ---- TDBGridColumns --------------------------------------------------------------------------------------

TDBGridColumns::TDBGridColumns(TDBGrid* AGrid) : TCollection(ItemClassOf<TColumn>()), FGrid(AGrid) {}

TPersistent* TDBGridColumns::GetOwner() const { return FGrid; }

TColumn* TDBGridColumns::Add() {
  // The program's first own column replaces the grid's own ones, and the grid stops making them from the
  // fields (before the add reports).
  if (FBuilding == 0 && FState == csDefault) {
    FState = csCustomized;
    // Clearing and adding are held together as one update, so the grid is not laid out for the
    // empty list in between.
    BeginUpdate();
    Clear();
    TColumn* column = static_cast<TColumn*>(TCollection::Add());
    EndUpdate();
    return column;
  }
  return static_cast<TColumn*>(TCollection::Add());
}

TColumn* TDBGridColumns::Items(Integer Index) const { return static_cast<TColumn*>(TCollection::Items(Index)); }

void TDBGridColumns::SetState(TDBGridColumnsState Value) {
  FState = Value;
  // Going to csCustomized keeps the present columns as a starting point; going back to csDefault
  // throws them away and builds from the fields at once.
  if (Value == csDefault) RebuildColumns();
}

void TDBGridColumns::RebuildColumns() {
  {
    // While this count is raised, Add appends without customizing and Update leaves the grid
    // alone.
    data_controls::TNesting building(FBuilding);
    BeginUpdate();
    try {
      Clear();
      TDataSet* dataSet = FGrid != nullptr ? FGrid->DataLink()->DataSet() : nullptr;
      // With no open dataset the list simply stays empty. Fields marked as not visible get no
      // column.
      if (dataSet != nullptr && FGrid->DataLink()->Active()) {
        for (Integer i = 0; i < dataSet->FieldCount(); ++i) {
          TField* field = dataSet->Fields()->Fields(i);
          if (field->Visible()) Add()->SetFieldName(field->FieldName());
        }
      }
    } catch (...) {
      // Balances BeginUpdate before the exception goes on; otherwise the collection would stay
      // locked and report no further change.
      EndUpdate();
      throw;
    }
    EndUpdate();
  }
  // Called after the inner scope has lowered FBuilding, so the grid is laid out once for the
  // finished list.
  if (FGrid != nullptr) FGrid->ColumnsChanged();
}

void TDBGridColumns::RestoreDefaults() {
  BeginUpdate();
  for (Integer i = 0; i < Count(); ++i) Items(i)->RestoreDefaults();
  EndUpdate();
}

void TDBGridColumns::Update(TCollectionItem*) {
  // During a rebuild the list is half made, and RebuildColumns reports by itself at the end.
  if (FBuilding == 0 && FGrid != nullptr) FGrid->ColumnsChanged();
}

// ---- The grid's data link --------------------------------------------------------------------------------

class TDBGrid::TGridDataLink : public TDataLink {
 public:
  explicit TGridDataLink(TDBGrid* AGrid) : FGrid(AGrid) {}
  AnsiString ClassName() const override { return "TGridDataLink"; }

 protected:
  void ActiveChanged() override {
    // The counter is raised for the length of the call, so grid code can tell that it is running
    // inside a dataset event. Being a scope object, it falls again if the handler raises.
    data_controls::TNesting event(FGrid->FLinkEvent);
    FGrid->LinkActive(Active());
  }
  void DataSetChanged() override {
    data_controls::TNesting event(FGrid->FLinkEvent);
    FGrid->DataChanged();
  }
  void DataSetScrolled(Integer Distance) override {
    data_controls::TNesting event(FGrid->FLinkEvent);
    FGrid->Scroll(Distance);
  }
  void EditingChanged() override {
    data_controls::TNesting event(FGrid->FLinkEvent);
    FGrid->EditingChanged();
  }
  void LayoutChanged() override {
    data_controls::TNesting event(FGrid->FLinkEvent);
    FGrid->LayoutChanged();
  }
  void RecordChanged(TField* Field) override {
    data_controls::TNesting event(FGrid->FLinkEvent);
    FGrid->RecordChanged(Field);
  }
  void UpdateData() override { FGrid->UpdateData(); }

 private:
  TDBGrid* FGrid;
};

// ---- TDBGrid: set-up and layout --------------------------------------------------------------------------

TDBGrid::TDBGrid(TComponent* AOwner)
    : TCustomGrid(AOwner),
      FDataLink(std::make_unique<TGridDataLink>(this)),
      FColumns(std::make_unique<TDBGridColumns>(this)) {
  UpdateGridOptions();
  ColumnsChanged();
}

TDBGrid::~TDBGrid() {
  // The link goes first so that no dataset event reaches a grid being taken apart.
  FDataLink.reset();
  // With the back pointer cleared, updates sent while the columns are destroyed stop in the
  // collection and do not reach the grid.
  FColumns->FGrid = nullptr;
  FColumns.reset();
}

void TDBGrid::SetColumns(const TDBGridColumns* Value) {
  // Set before the copy, so that a later layout change keeps these columns and does not rebuild
  // them from the fields.
  FColumns->FState = csCustomized;
  FColumns->Assign(Value);
}

TDataSource* TDBGrid::DataSource() const { return FDataLink->DataSource(); }

void TDBGrid::SetDataSource(TDataSource* Value) {
  if (Value == FDataLink->DataSource()) return;
  // Pending text was typed for a field of the old source, so it is given up before the link moves.
  DropPending();
  FDataLink->SetDataSource(Value);
  // From one open dataset to another the link stays active and says nothing: lay out for the new one.
  LayoutChanged();
}

TDataLink* TDBGrid::DataLink() const { return FDataLink.get(); }

void TDBGrid::SetOptions(TDBGridOptions Value) {
  if (Value == FOptions) return;
  FOptions = Value;
  UpdateGridOptions();
  // Titles and the indicator take up a row and a column, so an option change can shift every cell.
  // SetReadOnly affects editing alone and needs no new layout.
  ColumnsChanged();
}

void TDBGrid::SetReadOnly(bool Value) {
  if (Value == FReadOnly) return;
  FReadOnly = Value;
  UpdateGridOptions();
}

void TDBGrid::UpdateGridOptions() {
  TGridOptions options = goFixedVertLine | goFixedHorzLine;
  if (FOptions & dgColLines) options |= goVertLine;
  if (FOptions & dgRowLines) options |= goHorzLine;
  if (FOptions & dgTabs) options |= goTabs;
  if (FOptions & dgColumnResize) options |= goColSizing | goColMoving;
  // Row selection takes precedence: dgRowSelect together with dgEditing gives goRowSelect and no
  // editor. dgAlwaysShowEditor counts only when editing is allowed.
  if (FOptions & dgRowSelect) {
    options |= goRowSelect;
  } else if ((FOptions & dgEditing) && !FReadOnly) {
    options |= goEditing;
    if (FOptions & dgAlwaysShowEditor) options |= goAlwaysShowEditor;
  }
  TCustomGrid::SetOptions(options);
}

Integer TDBGrid::DefaultWidthOf(const TColumn* Column) const {
  TField* field = Column->Field();
  if (field == nullptr) return DefaultColWidth();
  // The font is set before measuring because the canvas may still hold another one. A display
  // width of 20 with a 7-pixel zero gives 20 * 7 + 4 = 144, and a wider title raises it.
  Canvas()->SetFont(Font());
  Integer width = field->DisplayWidth() * Canvas()->TextWidth("0") + 4;
  if (FOptions & dgTitles) width = std::max(width, Canvas()->TextWidth(Column->Title()->Caption()) + 4);
  return width;
}

// Three numberings meet here: raw grid columns, positions in FShown and indexes into FColumns.
// With an indicator offset of 1 and column 1 of four hidden, FShown is {0, 2, 3}, so raw column 2
// is position 1 and data column 2. The indicator itself gives -1.
Integer TDBGrid::RawToDataColumn(Integer ACol) const { return ShownColumn(ACol - IndicatorOffset()); }

Integer TDBGrid::DataToRawColumn(Integer DataCol) const {
  const auto it = std::find(FShown.begin(), FShown.end(), DataCol);
  // A hidden or unknown column has no raw position and gives -1.
  return it == FShown.end() ? -1 : IndicatorOffset() + static_cast<Integer>(it - FShown.begin());
}

Integer TDBGrid::ShownColumn(Integer ShownCol) const {
  return ShownCol >= 0 && ShownCol < ShownColumnCount() ? FShown[static_cast<size_t>(ShownCol)] : -1;
}

TField* TDBGrid::FieldOfRawColumn(Integer ACol) const {
  const Integer dataCol = RawToDataColumn(ACol);
  return dataCol >= 0 ? FColumns->Items(dataCol)->Field() : nullptr;
}

void TDBGrid::LayoutChanged() {
  // The columns are already gone when a late call comes from the base class during destruction.
  if (FColumns == nullptr) return;
  if (FColumns->State() == csDefault) {
    // The rebuild ends in ColumnsChanged by itself, so both branches lay the grid out once.
    FColumns->RebuildColumns();
  } else {
    ColumnsChanged();
  }
}

void TDBGrid::ColumnsChanged() {
  if (FColumns == nullptr) return;
  // The order is fixed: the layout fills FShown, the row count sets the size of the link's window,
  // the model reads that window by FShown, and only then can the current cell be placed. The last
  // line records where it ended up.
  LayoutColumns();
  UpdateRowCount();
  RefreshModel();
  UpdateActive(Col());
  FLastDataCol = SelectedIndex();
}

void TDBGrid::LayoutColumns() {
  data_controls::TNesting lock(FLayoutLock);
  FShown.clear();
  for (Integer i = 0; i < FColumns->Count(); ++i) {
    if (FColumns->Items(i)->Visible()) FShown.push_back(i);
  }
  const Integer indicator = IndicatorOffset();
  // A grid's fixed columns must stay below its column count. They are therefore lowered before the
  // count changes and raised after it, and at least one column beyond the indicator is kept.
  if (FixedCols() > indicator) SetFixedCols(indicator);
  SetColCount(indicator + std::max<Integer>(1, ShownColumnCount()));
  if (FixedCols() != indicator) SetFixedCols(indicator);
  if (indicator > 0) {
    SetColWidths(0, kIndicatorWidth);
    SetTabStops(0, false);
  }
  // With nothing to show, the one remaining column stays blank at the default width.
  if (FShown.empty()) SetColWidths(indicator, DefaultColWidth());
  for (Integer i = 0; i < ShownColumnCount(); ++i) {
    SetColWidths(indicator + i, FColumns->Items(FShown[static_cast<size_t>(i)])->Width());
    SetTabStops(indicator + i, true);
  }
}

void TDBGrid::UpdateRowCount() {
  const Integer title = TitleOffset();
  const Integer line = GridLineWidth();
  const Integer titleHeight = title > 0 ? RowHeights(0) + line : 0;
  const Integer step = std::max<Integer>(1, DefaultRowHeight() + line);
  // With 200 pixels of height, a title row of 21 and steps of 21, the window holds (200 - 21) / 21
  // = 8 records. A grid too low for one row still asks for one.
  FDataLink->SetBufferCount(std::max<Integer>(1, (ClientHeight() - titleHeight) / step));
  // Read after the window has been resized, since that can change how many records the link holds.
  // Without records one blank row remains, and the fixed title row is adjusted in the same order
  // as the fixed columns.
  const Integer records = FDataLink->Active() ? FDataLink->RecordCount() : 0;
  if (FixedRows() > title) SetFixedRows(title);
  SetRowCount(title + std::max<Integer>(1, records));
  if (FixedRows() != title) SetFixedRows(title);
}

void TDBGrid::RefreshModel() {
  FRows.clear();
  if (FDataLink->Active()) {
    TDataSet* dataSet = FDataLink->DataSet();
    const Integer count = FDataLink->RecordCount();
    // Taken before the loop moves the link's active record, because it decides which row gets the
    // indicator and the pending text.
    const Integer active = FDataLink->ActiveRecord();
    std::vector<TField*> fields;
    // Resolved once here, so names are not looked up again for every record. Columns without a
    // field keep a null entry, so each row has as many texts as FShown has columns.
    for (Integer dataCol : FShown) fields.push_back(FColumns->Items(dataCol)->Field());
    {
      TActiveRecordKeeper keeper(FDataLink.get());
      for (Integer i = 0; i < count; ++i) {
        // Field texts are read for the link's active record, so it is pointed at each record in
        // turn; the keeper puts it back afterwards.
        FDataLink->SetActiveRecord(i);
        TModelRow row;
        for (TField* field : fields) row.Texts.push_back(field != nullptr ? field->DisplayText() : AnsiString());
        if (i == active) {
          switch (dataSet->State()) {
            case dsEdit: row.Indicator = giEdit; break;
            case dsInsert: row.Indicator = giInsert; break;
            default: row.Indicator = giCurrent; break;
          }
        }
        FRows.push_back(std::move(row));
      }
    }
    // Text typed but not yet in its field shows as typed.
    if (FPending && active >= 0 && active < count) {
      for (size_t c = 0; c < fields.size(); ++c) {
        // Compared by field and not by column, so two columns on the same field both show the
        // typed text.
        if (fields[c] == FPendingField) FRows[static_cast<size_t>(active)].Texts[c] = FPendingText;
      }
    }
  }
  Invalidate();
}

void TDBGrid::UpdateActive(Integer ACol) {
  if (!FDataLink->Active() || FDataLink->RecordCount() == 0) return;
  const Integer row = TitleOffset() + FDataLink->ActiveRecord();
  // The layout keeps at least one column after the fixed ones, so the lower bound cannot pass the
  // upper one. A column lost in the change falls back to the nearest that exists.
  ACol = std::clamp(ACol, FixedCols(), ColCount() - 1);
  if (row < RowCount() && (row != Row() || ACol != Col())) {
    const bool was = FMovingFromLink;
    // Marks the move as one that follows the dataset. The earlier value is put back, not plain
    // false, so a move nested in another does not end the outer mark.
    FMovingFromLink = true;
    try {
      MoveCurrent(ACol, row, true, true);
    } catch (...) {
      FMovingFromLink = was;
      throw;
    }
    FMovingFromLink = was;
  }
}

void TDBGrid::Resize() {
  TCustomGrid::Resize();
  if (FColumns == nullptr) return;
  // A new height changes how many records fit, so the window is resized before its texts are read
  // again and the current cell follows.
  UpdateRowCount();
  RefreshModel();
  UpdateActive(Col());
}

// ---- TDBGrid: the model ----------------------------------------------------------------------------------

AnsiString TDBGrid::TitleText(Integer ShownCol) const {
  const Integer dataCol = ShownColumn(ShownCol);
  return dataCol >= 0 ? FColumns->Items(dataCol)->Title()->Caption() : AnsiString();
}

AnsiString TDBGrid::CellText(Integer ShownCol, Integer DataRow) const {
  // The bounds are those of the cache and of FShown. Cells in the blank row of an empty dataset
  // give an empty text.
  if (DataRow < 0 || DataRow >= DataRowCount() || ShownColumn(ShownCol) < 0) return "";
  return FRows[static_cast<size_t>(DataRow)].Texts[static_cast<size_t>(ShownCol)];
}

TDBGridIndicator TDBGrid::Indicator(Integer DataRow) const {
  if (DataRow < 0 || DataRow >= DataRowCount()) return giNone;
  return FRows[static_cast<size_t>(DataRow)].Indicator;
}

Integer TDBGrid::ActiveDataRow() const {
  if (!FDataLink->Active() || FDataLink->RecordCount() == 0) return -1;
  return FDataLink->ActiveRecord();
}

Integer TDBGrid::SelectedIndex() const { return RawToDataColumn(Col()); }

void TDBGrid::SetSelectedIndex(Integer Value) {
  const Integer raw = DataToRawColumn(Value);
  // A hidden or unknown column gives -1 and leaves the selection as it is.
  if (raw >= 0 && raw != Col()) SetCol(raw);
}

TField* TDBGrid::SelectedField() const {
  const Integer dataCol = SelectedIndex();
  return dataCol >= 0 ? FColumns->Items(dataCol)->Field() : nullptr;
}

void TDBGrid::SetSelectedField(TField* Value) {
  // Needed because a column whose field cannot be found also returns null and would match. If two
  // shown columns share a field, the first is selected.
  if (Value == nullptr) return;
  for (Integer dataCol : FShown) {
    if (FColumns->Items(dataCol)->Field() == Value) {
      SetSelectedIndex(dataCol);
      return;
    }
  }
}

Integer TDBGrid::FieldCount() const {
  Integer count = 0;
  for (Integer i = 0; i < FColumns->Count(); ++i) {
    // Hidden columns count too; a column is left out only when its field cannot be found.
    if (FColumns->Items(i)->Field() != nullptr) ++count;
  }
  return count;
}

TField* TDBGrid::Fields(Integer Index) const {
  for (Integer i = 0; i < FColumns->Count(); ++i) {
    TField* field = FColumns->Items(i)->Field();
    // The index goes down only for columns that have a field. If column 1 of three has none,
    // Fields(1) gives the field of column 2. An index that is negative or too large ends in
    // nullptr.
    if (field != nullptr && Index-- == 0) return field;
  }
  return nullptr;
}
