// The routines the screens run over a class tree (a TTrView whose leaves are class words under food-group
// nodes): expanding and collapsing all nodes, marking leaves by a comma list of names and reading the marks
// back, the food-group images by node name, and the tree as outline lines with box-drawing characters,
// listed or printed. The marks are program-wide state of the main thread, shared with the dish selection.
#pragma once

#include "platform/rtl/sys_types.h"

class TCustomTreeView;
class TStrings;

// One mark per tree node by absolute index (0 or 1); nodes beyond the last mark have none.
inline constexpr Integer kTreeMarkCount = 501;
extern Byte TreeNodeMarks[kTreeMarkCount];

// Expands every node, from each top node down, inside one update of the nodes.
void TreeOpenAll(TCustomTreeView* tree);
// Expands and then collapses every node, inside one update of the nodes.
void TreeCloseAll(TCustomTreeView* tree);

// Clears every mark, then marks each leaf (a node without children) whose text equals one of the names of
// the comma list: every non-empty name counts, so "肉,主菜,大皿" marks all three. A list without commas is
// taken in half-width characters when that gives commas, else as one name. Finally TreeGroupImages over all
// nodes.
void TreeMarkNames(TCustomTreeView* tree, const AnsiString& names);
// The texts of the marked nodes in absolute order, each followed by ","; empty when none is marked.
AnsiString TreeMarkedText(TCustomTreeView* tree);
// For the first count nodes by absolute index: a top-level node gets image 0, selected image 1; a
// second-level node gets 4 + the place of its text in the food-group names as both images (-1 when not
// there), and when marked image 3 with its parent expanded. Deeper nodes keep theirs.
void TreeGroupImages(TCustomTreeView* tree, Integer count);

// Clears lines and adds one outline line per node in absolute order: the level's indent with a bar under
// each ancestor that has a next sibling, the branch mark, then the node's text, with numbered
// "%.3d " of the absolute index before it.
void TreeOutlineLines(TCustomTreeView* tree, TStrings* lines, Integer indent, bool numbered);
// Prints the outline (not numbered) as text in "ＭＳ ゴシック" of fontSize: a heading of the title and
// today's date, a rule, then the lines. A printer failure ends the job and raises EInOutError.
void PrintTreeOutline(TCustomTreeView* tree, const AnsiString& title, Integer fontSize, Integer indent);
