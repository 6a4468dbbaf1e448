// Small helpers for the screens' panels, string grids, list views, tree nodes and image lists: the grid's edit
// and row-selection modes, Enter moving through a grid, the red cursor line over a grid, a list view item
// selected and scrolled to the top, the texts of a tree branch, and an image of a list as a picture. Main
// thread, as the controls.
#pragma once

#include "platform/rtl/sys_types.h"
#include "platform/vcl/controls.h"

class TComponent;
class TCustomGrid;
class TImageList;
class TListView;
class TPanel;
class TPicture;
class TStringGrid;
class TTreeNode;

// A named, captioned panel of a screen built in code, aligned in Parent: Size is its width when aligned left or
// right, its height when aligned top, bottom or not at all, and unused when it fills the client area.
TPanel* NewAlignedPanel(TComponent* Owner, TWinControl* Parent, const char* Name, TAlign Align, Integer Size,
                        const char* Caption = "");

// Edit mode: editing on, range and row selection off, the selection reduced to the current cell. Row mode:
// range and row selection on, editing off. hint tells how a double click changes the mode.
void GridSelectMode(TCustomGrid* grid, bool editMode, AnsiString& hint);

// From a grid's OnKeyDown (the key is never consumed). Enter with mode 1 moves across: in a fixed column
// nothing (0); to the next column (0); from the last column to the first scrollable column of the next row
// (0); on the last cell nothing (2). Enter with another mode moves down: to the next row (2); on the last
// row nothing (4). Up moves the current row up one (2; 0 on the first scrollable row, which stays) before
// the grid takes the key. Any other key: 0.
Integer GridEnterKeyMove(TCustomGrid* grid, Word& key, unsigned shift, Integer mode);

// A red line 2 px wide on the grid's canvas: kind 1 along the bottom of row from the left of column 0 to
// the right of the last column; kind 2 along the right edge of col from the top of row 0 to the bottom of
// the last row. Called while the grid paints (its OnDrawCell).
void DrawGridCursorLine(TCustomGrid* grid, Integer kind, Integer col, Integer row);

// For an index inside the list: selects the item, scrolls it to the top row, makes it the focused item and
// focuses the view. Other indexes change nothing.
void SelectListViewItem(TListView* list, Integer index);
void ListViewSelectScroll(TListView* list, Integer index);

// Appends to the comma text the node's text and, depth first, those of all its descendants (a child with
// neither children nor text adds nothing).
void TreeNodeTexts(const TTreeNode* node, AnsiString& text);

// Image index of the list into the picture (as a bitmap).
void ImageListToPicture(const TImageList* images, Integer index, TPicture* picture);
