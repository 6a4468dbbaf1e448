/*
 * Switches modes, moves the current cell or item and draws on controls that the caller passes in,
 * keeping no state of its own. In the grid, list, tree and image helpers a null control ends the
 * call without effect. GridEnterKeyMove reports what it did by its return value, so a key handler
 * can react to it.
 */
#include "base/view_helpers.h"

#include "platform/vcl/bitmap.h"
#include "platform/vcl/canvas.h"
#include "platform/vcl/grids.h"
#include "platform/vcl/image_list.h"
#include "platform/vcl/list_view.h"
#include "platform/vcl/panel.h"
#include "platform/vcl/picture.h"
#include "platform/vcl/tree_view.h"

void GridSelectMode(TCustomGrid* grid, bool editMode, AnsiString& hint) {
  if (grid == nullptr) return;
  TGridOptions options = grid->Options();
  if (editMode) {
    // Row selection and cell editing exclude each other in a grid, so the options are switched
    // together in one assignment.
    options = (options & ~(goRangeSelect | goRowSelect)) | goEditing;
    grid->SetOptions(options);
    // Reduces a row or range left selected from row mode to the current cell.
    grid->SetSelection(TGridRect{grid->Col(), grid->Row(), grid->Col(), grid->Row()});
    // The hint names the mode the next double click leads to, not the one just set.
    hint = "ダブルｸﾘｯｸで行選択ﾓｰﾄﾞに変わります";
  } else {
    options = (options | goRangeSelect | goRowSelect) & ~goEditing;
    grid->SetOptions(options);
    hint = "ダブルｸﾘｯｸで編集ﾓｰﾄﾞに変わります";
  }
}

Integer GridEnterKeyMove(TCustomGrid* grid, Word& key, unsigned /*shift*/, Integer mode) {
  if (grid == nullptr) return 0;
  const Integer col = grid->Col();
  const Integer row = grid->Row();
  if (key == VK_RETURN && mode == 1) {
    if (col < grid->FixedCols()) return 0;
    if (col + 1 < grid->ColCount()) {
      grid->SetCol(col + 1);
      return 0;
    }
    if (row + 1 < grid->RowCount()) {
      // Sets column and row in one step. With one fixed column of four, Enter in column 3 lands in
      // column 1 of the next row.
      grid->SetSelection(TGridRect{grid->FixedCols(), row + 1, grid->FixedCols(), row + 1});
      return 0;
    }
    // Here 2 means that nothing moved, whereas with another mode it reports a move; a caller has
    // to read it together with mode.
    return 2;
  }
  if (key == VK_RETURN) {
    if (row + 1 < grid->RowCount()) {
      grid->SetRow(row + 1);
      return 2;
    }
    return 4;
  }
  if (key == VK_UP) {
    // The first scrollable row has no row above it to go to.
    if (row - 1 < grid->FixedRows()) return 0;
    grid->SetRow(row - 1);
    return 2;
  }
  return 0;
}

void DrawGridCursorLine(TCustomGrid* grid, Integer kind, Integer col, Integer row) {
  // Tested before the pen is touched, so another kind leaves the canvas settings alone.
  if (grid == nullptr || (kind != 1 && kind != 2)) return;
  TCanvas* canvas = grid->Canvas();
  canvas->Pen()->SetColor(clRed);
  canvas->Pen()->SetWidth(2);
  canvas->Pen()->SetStyle(psSolid);
  if (kind == 1) {
    const Integer y = grid->CellRect(col, row).Bottom;
    canvas->MoveTo(grid->CellRect(0, row).Left, y);
    canvas->LineTo(grid->CellRect(grid->ColCount() - 1, row).Right, y);
  } else {
    const Integer x = grid->CellRect(col, row).Right;
    canvas->MoveTo(x, grid->CellRect(col, 0).Top);
    canvas->LineTo(x, grid->CellRect(col, grid->RowCount() - 1).Bottom);
  }
}

void SelectListViewItem(TListView* list, Integer index) {
  if (list == nullptr || index < 0 || index >= list->Items()->Count()) return;
  TListItem* item = list->Items()->Item(index);
  list->SetSelected(item);
  item->MakeVisible(false);
  if (const TListItem* top = list->TopItem()) {
    // MakeVisible has brought the item into view; this scrolls the remaining pixels. With rows 20
    // px high and the item three rows below the top one, the distance is 60.
    list->Scroll(0, item->DisplayRect(drBounds).Top - top->DisplayRect(drBounds).Top);
  }
  list->SetItemFocused(item);
  // SetFocus raises an exception on a control that cannot take the focus, such as a hidden one.
  if (list->CanFocus()) list->SetFocus();
}

void ListViewSelectScroll(TListView* list, Integer index) { SelectListViewItem(list, index); }

void TreeNodeTexts(const TTreeNode* node, AnsiString& text) {
  if (node == nullptr) return;
  // The comma goes in only when text already holds something, so a branch can be appended to
  // earlier ones: A with children B and C gives "A,B,C".
  text += text.empty() ? node->Text() : "," + node->Text();
  for (Integer i = 0; i < node->Count(); ++i) {
    const TTreeNode* child = node->Item(i);
    // An empty child that has children is still visited, for the texts below it.
    if (!child->HasChildren() && child->Text().empty()) continue;
    TreeNodeTexts(child, text);
  }
}

void ImageListToPicture(const TImageList* images, Integer index, TPicture* picture) {
  if (images == nullptr || picture == nullptr) return;
  TBitmap bitmap;
  // When GetBitmap fails, the picture keeps what it showed before.
  if (images->GetBitmap(index, &bitmap)) picture->Assign(&bitmap);
}

TPanel* NewAlignedPanel(TComponent* Owner, TWinControl* Parent, const char* Name, TAlign Align, Integer Size,
                        const char* Caption) {
  // The panel belongs to Owner, which frees it; the caller must not delete it while Owner lives
  // on.
  auto* p = new TPanel(Owner);
  p->SetName(Name);
  p->SetParent(Parent);
  p->SetAlign(Align);
  if (Align == alLeft || Align == alRight) {
    p->SetWidth(Size);
  } else if (Align != alClient) {
    p->SetHeight(Size);
  }
  p->SetCaption(Caption);
  return p;
}
