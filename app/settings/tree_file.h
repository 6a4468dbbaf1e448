// The classification trees as ".tvt" files: the tree view's text form, one CP932 line per node in tree order,
// each opened by one TAB per level and ended by CR LF. Reading counts every leading TAB or blank as one
// level and stops at a line more than one level below the node before it. A node text may therefore not
// begin with a blank or a TAB, nor hold a line break: such a text would come back as other nodes, so texts
// lose them before they are stored. Main thread only, as the trees.
#pragma once

#include "platform/rtl/sys_types.h"

class TTrView;
class TTreeNodes;

// How a tree file was read.
enum TTreeLoadState {
  tlWhole,    // every line became a node
  tlMissing,  // no such file: the tree is empty
  tlBroken,   // a level jump stopped the reading
};

struct TTreeLoad {
  TTreeLoadState State = tlMissing;
  AnsiString Error;  // the reader's message for tlBroken
  // Only a tree read whole may be written back over its file.
  bool Whole() const { return State == tlWhole; }
};

// Loads the file into Tree (LoadTreeFile with collapse-large set) and tells how the reading went; a level
// jump is not raised but returned with its message.
TTreeLoad LoadClassTree(TTrView* Tree, const AnsiString& FileName);

// Text as a node may hold it: line breaks dropped, leading blanks and TABs removed.
AnsiString ClassNodeText(const AnsiString& Text);

// Gives every node its ClassNodeText, then writes the tree's text form to the file (SaveTreeFile).
void SaveClassTree(TTrView* Tree, const AnsiString& FileName);
