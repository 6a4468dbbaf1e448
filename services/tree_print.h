// A tree view as an outline of text lines drawn with box-drawing marks, and that outline printed in two
// columns a page under a dated heading. Main thread only.
#pragma once

#include "platform/rtl/sys_types.h"

class TCustomTreeView;
class TStrings;

// Clears lines and adds one line for every node in absolute order: its marks, a blank and its text (with
// numbered, "%s %.3d %s" of the marks, the node's absolute index and its text). The marks are one
// full-width character a level:
//   "　" for each ancestor,
//   "┣" when a sibling follows the node, "┗" when it is the last one ("○" on the top level),
//   "┳" for a node with children that a sibling follows, "┓" for the last one with children, "━" for a leaf.
// The first mark of every line is left out, so top-level nodes start at the margin. passThrough is not
// used; it travels with the callers' outline requests.
void TreeOutlineLines(const TCustomTreeView* tree, TStrings* lines, Integer passThrough, bool numbered);

// Prints the outline of the tree on portrait pages: a heading "   <title>     <today>" with a rule under it
// and "Pno:%4d", then the lines in two columns of the layout's rows each, in the text size. A failure
// aborts the job and is passed on.
void PrnTreeView(const AnsiString& title, const TCustomTreeView* tree, Integer textSize, Integer outline);
