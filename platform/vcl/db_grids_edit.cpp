// TDBGrid's side of the dataset's events, its cell editing, its painting and its keys and mouse.
#include <algorithm>

#include "platform/data/data_source.h"
#include "platform/data/dataset.h"
#include "platform/data/field.h"
#include "platform/vcl/canvas.h"
#include "platform/vcl/data_controls_util.h"
#include "platform/vcl/db_grids.h"
#include "platform/vcl/dialogs.h"

namespace {

Integer AlignedX(TCanvas* Canvas, const TRect& Rect, TAlignment Alignment, const AnsiString& Text) {
  switch (Alignment) {
    case taRightJustify: return Rect.Right - Canvas->TextWidth(Text) - 2;
    case taCenter: return Rect.Left + (Rect.Width() - Canvas->TextWidth(Text)) / 2;
    default: return Rect.Left + 2;
  }
}

}  // namespace

// ---- What the data link hears ----------------------------------------------------------------------------

void TDBGrid::LinkActive(bool Value) {
  if (!Value) DropPending();
  LayoutChanged();
}

void TDBGrid::DataChanged() {
  UpdateRowCount();
  RefreshModel();
  UpdateActive(Col());
  if (FInEditText == 0) InvalidateEditor();
}

void TDBGrid::Scroll(Integer) { DataChanged(); }

void TDBGrid::EditingChanged() {
  // Leaving the edit (posted or cancelled) leaves nothing pending: a post wrote it, a cancel drops it.
  if (!DataLink()->Editing()) DropPending();
  RefreshModel();
}

void TDBGrid::RecordChanged(TField* Field) {
  if (FInEditText == 0) {
    // Someone else wrote the record or the field being typed into: what they wrote wins.
    if (FPending && (Field == nullptr || Field == FPendingField)) DropPending();
    if (Field == nullptr || Field == SelectedField()) InvalidateEditor();
  }
  RefreshModel();
}

void TDBGrid::UpdateData() {
  if (!FPending) return;
  // A text the field refuses raises and stays pending, so nothing typed is lost.
  FPendingField->SetText(FPendingText);
  FPending = false;
  FPendingField = nullptr;
  FPendingText.clear();
}

void TDBGrid::DropPending() {
  FPending = false;
  FPendingField = nullptr;
  FPendingText.clear();
}

void TDBGrid::WritePending() {
  if (!FPending || !DataLink()->Active() || !DataLink()->Editing()) return;
  // Through the link, so the grid does not hear its own write as someone else's.
  DataLink()->UpdateRecord();
  RefreshModel();
}

// ---- Editing ---------------------------------------------------------------------------------------------

bool TDBGrid::ColumnEditable(Integer DataCol) const {
  if (FReadOnly || !(FOptions & dgEditing) || !DataLink()->Active() || DataLink()->ReadOnly()) return false;
  if (DataCol < 0 || DataCol >= FColumns->Count()) return false;
  const TColumn* column = FColumns->Items(DataCol);
  TField* field = column->Field();
  if (column->ReadOnly() || field == nullptr || field->ReadOnly() || field->FieldKind() != fkData) return false;
  return DataLink()->DataSet()->CanModify();
}

bool TDBGrid::CanEditShow() {
  return TCustomGrid::CanEditShow() && DataLink()->Active() && ColumnEditable(SelectedIndex());
}

bool TDBGrid::CanEditModify() {
  if (!ColumnEditable(SelectedIndex())) return false;
  data_controls::TNesting editing(FInEditText);
  return DataLink()->Edit();
}

AnsiString TDBGrid::GetEditText(Integer ACol, Integer) {
  TField* field = FieldOfRawColumn(ACol);
  if (field == nullptr) return "";
  if (FPending && FPendingField == field) return FPendingText;
  return field->Text();
}

void TDBGrid::SetEditText(Integer ACol, Integer ARow, const AnsiString& Value) {
  // While the dataset moves the editor still holds the last record's text: it belongs to no cell now.
  if (FLinkEvent > 0 || FMovingFromLink || !DataLink()->Active() || DataLink()->RecordCount() == 0) return;
  if (ARow != TitleOffset() + DataLink()->ActiveRecord()) return;
  TField* field = FieldOfRawColumn(ACol);
  if (field == nullptr) return;
  const bool pendingHere = FPending && FPendingField == field;
  if (!pendingHere && Value == field->Text()) return;
  if (!CanEditModify()) return;
  if (Value == field->Text()) {
    DropPending();
  } else {
    FPending = true;
    FPendingField = field;
    FPendingText = Value;
  }
  RefreshModel();
}

AnsiString TDBGrid::GetEditMask(Integer ACol, Integer) {
  TField* field = FieldOfRawColumn(ACol);
  return field != nullptr ? field->EditMask() : AnsiString();
}

Integer TDBGrid::GetEditLimit() {
  TField* field = SelectedField();
  return field != nullptr && data_controls::IsTextKind(field->DataType()) ? field->Size() : 0;
}

bool TDBGrid::SelectCell(Integer ACol, Integer ARow) {
  if (FMovingFromLink) return true;
  if (ACol == Col() && ARow == Row()) return true;
  // The text typed into this cell goes into its field before the grid leaves it; a refusal keeps the cell.
  if (!(TCustomGrid::Options() & goAlwaysShowEditor)) HideEditor();
  WritePending();
  if (ACol != Col() && OnColExit) OnColExit(this);
  if (ARow == Row() || !DataLink()->Active() || DataLink()->RecordCount() == 0) return true;
  // Another row is another record: the dataset moves (posting the edit) and the grid follows it.
  DataLink()->DataSet()->MoveBy(ARow - Row());
  UpdateActive(ACol);
  return false;
}

void TDBGrid::ColumnMoved(Integer FromIndex, Integer ToIndex) {
  const Integer from = RawToDataColumn(FromIndex);
  const Integer to = RawToDataColumn(ToIndex);
  TCustomGrid::ColumnMoved(FromIndex, ToIndex);
  if (from < 0 || to < 0) return;
  FColumns->FState = csCustomized;
  FColumns->Items(from)->SetIndex(to);
}

void TDBGrid::ColWidthsChanged() {
  TCustomGrid::ColWidthsChanged();
  if (FLayoutLock > 0 || FColumns == nullptr) return;
  // The person sized a column: the column keeps that width.
  const Integer indicator = IndicatorOffset();
  for (Integer i = 0; i < ShownColumnCount() && indicator + i < ColCount(); ++i) {
    TColumn* column = FColumns->Items(FShown[static_cast<size_t>(i)]);
    const Integer width = ColWidths(indicator + i);
    if (width != column->Width()) {
      column->FWidth = width;
      column->FWidthAssigned = true;
    }
  }
}

// ---- Painting --------------------------------------------------------------------------------------------

void TDBGrid::DefaultDrawColumnCell(const TRect& Rect, Integer DataCol, TColumn* Column, TGridDrawState) {
  AnsiString text;
  const Integer raw = DataToRawColumn(DataCol);
  if (FDrawingRow >= 0 && raw >= 0) {
    text = CellText(raw - IndicatorOffset(), FDrawingRow);
  } else if (Column != nullptr && Column->Field() != nullptr) {
    text = Column->Field()->DisplayText();
  }
  const TAlignment alignment = Column != nullptr ? Column->Alignment() : taLeftJustify;
  Canvas()->TextRect(Rect, AlignedX(Canvas(), Rect, alignment, text), Rect.Top + 2, text);
}

void TDBGrid::DrawCell(Integer ACol, Integer ARow, const TRect& ARect, TGridDrawState AState) {
  TCanvas* canvas = Canvas();
  const Integer indicator = IndicatorOffset();
  const Integer title = TitleOffset();
  if (ACol < indicator) {
    if (ARow < title || !DefaultDrawing()) return;
    const Integer midY = (ARect.Top + ARect.Bottom) / 2;
    switch (Indicator(ARow - title)) {
      case giCurrent:
        canvas->Brush()->SetColor(clBlack);
        canvas->Pen()->SetColor(clBlack);
        canvas->Polygon({TPoint{ARect.Left + 3, midY - 4}, TPoint{ARect.Left + 7, midY}, TPoint{ARect.Left + 3, midY + 4}});
        break;
      case giEdit: canvas->TextRect(ARect, ARect.Left + 2, ARect.Top + 2, "I"); break;
      case giInsert: canvas->TextRect(ARect, ARect.Left + 2, ARect.Top + 2, "*"); break;
      default: break;
    }
    return;
  }
  const Integer dataCol = RawToDataColumn(ACol);
  TColumn* column = dataCol >= 0 ? FColumns->Items(dataCol) : nullptr;
  if (column == nullptr) return;
  if (ARow < title) {
    if (DefaultDrawing()) {
      const AnsiString caption = column->Title()->Caption();
      canvas->TextRect(ARect, AlignedX(canvas, ARect, column->Title()->Alignment(), caption), ARect.Top + 2, caption);
    }
    return;
  }
  const Integer dataRow = ARow - title;
  if (dataRow >= DataRowCount()) return;
  // The selection shows only while the grid has the focus, unless it is to show always.
  if ((AState & gdSelected) && !(FOptions & dgAlwaysShowSelection) && !IsActiveControl()) {
    AState &= ~gdSelected;
    canvas->Brush()->SetColor(Color());
    canvas->SetFont(Font());
    if (DefaultDrawing()) canvas->FillRect(ARect);
  }
  // Field values read the drawn record while it is drawn.
  const Integer saved = DataLink()->ActiveRecord();
  FDrawingRow = dataRow;
  DataLink()->SetActiveRecord(dataRow);
  try {
    if (DefaultDrawing()) DefaultDrawColumnCell(ARect, dataCol, column, AState);
    if (OnDrawColumnCell) OnDrawColumnCell(this, ARect, dataCol, column, AState);
  } catch (...) {
    DataLink()->SetActiveRecord(saved);
    FDrawingRow = -1;
    throw;
  }
  DataLink()->SetActiveRecord(saved);
  FDrawingRow = -1;
}

// ---- Keys and mouse --------------------------------------------------------------------------------------

bool TDBGrid::CanAppend() const {
  if (FReadOnly || !(FOptions & dgEditing) || !DataLink()->Active() || DataLink()->ReadOnly()) return false;
  return DataLink()->DataSet()->CanModify();
}

void TDBGrid::DeleteWithConfirm() {
  TDataSet* dataSet = DataLink()->DataSet();
  if (FReadOnly || DataLink()->ReadOnly() || dataSet->IsEmpty() || !dataSet->CanModify()) return;
  if ((FOptions & dgConfirmDelete) &&
      MessageDlg(vcl_msg::SDeleteRecordQuestion, mtConfirmation, mbOKCancel, 0) != mrOk) {
    return;
  }
  DropPending();
  dataSet->Delete();
}

void TDBGrid::KeyDown(Word& Key, TShiftState Shift) {
  if (!DataLink()->Active()) {
    TCustomGrid::KeyDown(Key, Shift);
    return;
  }
  const bool ctrl = (Shift & ssCtrl) != 0;
  const bool dataKey = Key == VK_UP || Key == VK_DOWN || Key == VK_PRIOR || Key == VK_NEXT ||
                       (ctrl && (Key == VK_HOME || Key == VK_END || Key == VK_DELETE)) ||
                       (Key == VK_INSERT && Shift == 0) ||
                       (Key == VK_ESCAPE && !(InplaceEditor() != nullptr && InplaceEditor()->Visible()));
  if (!dataKey) {
    TCustomGrid::KeyDown(Key, Shift);
    return;
  }
  TCustomControl::KeyDown(Key, Shift);
  if (Key == 0) return;
  TDataSet* dataSet = DataLink()->DataSet();
  const Integer col = Col();
  const Integer page = std::max<Integer>(1, DataLink()->BufferCount());
  if (Key != VK_ESCAPE) {
    if (!(TCustomGrid::Options() & goAlwaysShowEditor)) HideEditor();
    WritePending();
  }
  switch (Key) {
    case VK_UP:
      if (ctrl) break;
      if (dataSet->State() == dsInsert && !dataSet->Modified()) {
        // Up from a new record nobody typed into gives it up; the record above it is the one it stood on
        // when it was appended after the last shown, else the one before the record it was inserted at.
        const bool last = DataLink()->ActiveRecord() == DataLink()->RecordCount() - 1;
        dataSet->Cancel();
        if (!last) dataSet->MoveBy(-1);
      } else {
        dataSet->MoveBy(-1);
      }
      break;
    case VK_DOWN:
      if (ctrl) break;
      // A new record nobody typed into gets no second one after it.
      if (dataSet->State() == dsInsert && !dataSet->Modified()) break;
      if (dataSet->MoveBy(1) == 0 && dataSet->Eof() && CanAppend()) dataSet->Append();
      break;
    case VK_PRIOR: dataSet->MoveBy(-page); break;
    case VK_NEXT: dataSet->MoveBy(page); break;
    case VK_HOME: dataSet->First(); break;
    case VK_END: dataSet->Last(); break;
    case VK_INSERT:
      if (CanAppend()) dataSet->Insert();
      break;
    case VK_DELETE: DeleteWithConfirm(); break;
    case VK_ESCAPE:
      DropPending();
      if (IsEditMode(dataSet->State())) dataSet->Cancel();
      break;
    default: break;
  }
  Key = 0;
  UpdateActive(col);
  Click();
}

void TDBGrid::KeyPress(char& Key) {
  const bool enter = Key == '\r';
  TCustomGrid::KeyPress(Key);
  if (enter && DataLink()->Active()) WritePending();
}

void TDBGrid::Click() {
  const Integer selected = SelectedIndex();
  if (selected != FLastDataCol) {
    FLastDataCol = selected;
    if (OnColEnter) OnColEnter(this);
  }
  TCustomGrid::Click();
}

void TDBGrid::DoExit() {
  TCustomGrid::DoExit();
  if (!DataLink()->Active()) return;
  WritePending();
  TDataSet* dataSet = DataLink()->DataSet();
  if ((FOptions & dgCancelOnExit) && dataSet->State() == dsInsert && !dataSet->Modified()) dataSet->Cancel();
}

void TDBGrid::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  const TGridCoord hit = MouseCoord(X, Y);
  FMouseDownCell = (Button == mbLeft && !(Shift & ssDouble) && GridState() == gsNormal) ? hit : TGridCoord{-1, -1};
  TCustomGrid::MouseDown(Button, Shift, X, Y);
  // A press that starts a sizing clicks nothing (a title pressed and released in place is a click).
  if (GridState() == gsColSizing) FMouseDownCell = TGridCoord{-1, -1};
}

void TDBGrid::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  const TGridCoord down = FMouseDownCell;
  FMouseDownCell = TGridCoord{-1, -1};
  TCustomGrid::MouseUp(Button, Shift, X, Y);
  if (Button != mbLeft || down.X < 0 || MouseCoord(X, Y) != down) return;
  const Integer dataCol = RawToDataColumn(down.X);
  if (dataCol < 0) return;
  TColumn* column = FColumns->Items(dataCol);
  if (down.Y < TitleOffset()) {
    if (OnTitleClick) OnTitleClick(column);
  } else if (DataLink()->Active() && DataLink()->RecordCount() > 0 && OnCellClick) {
    OnCellClick(column);
  }
}
