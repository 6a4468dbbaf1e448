// TTrView, the program's tree view: the platform tree view with a check mark per node (the node's cut
// state), a string list per node, numbered new nodes, dragging of nodes with an insert mark, rubber-band
// range selection, moving, indenting, copying and deleting groups of selected nodes, expansion to a depth
// and its own drawing of rows. The owning form calls the Tree... methods from its own event handlers, so a
// form chooses which behaviours its tree has. With fListHaveFlg every node's Data is a TNodeStrings the view
// owns: made by its own operations, copied with the nodes and freed whenever the node goes. Main thread only.
#pragma once

#include <set>

#include "platform/rtl/string_list.h"
#include "platform/vcl/tree_view.h"

// The string list a node carries as its data. The count of live lists lets a leak of node lists show.
class TNodeStrings : public TStringList {
 public:
  TNodeStrings();
  ~TNodeStrings() override;
  static Integer LiveCount();
};

// Where NewNodeAt puts a node relative to another (4 is a first child too).
inline constexpr Integer kPlaceBefore = 1;
inline constexpr Integer kPlaceAfter = 2;
inline constexpr Integer kPlaceFirstChild = 3;

// Insert-mark kinds of a drop: none, as the node's first child, before it, after it.
inline constexpr Integer kMarkNone = 0;
inline constexpr Integer kMarkChild = 1;
inline constexpr Integer kMarkBefore = 2;
inline constexpr Integer kMarkAfter = 4;

// The commands of MoveSelectedNodes.
inline constexpr Integer kMoveUp = 1;
inline constexpr Integer kMoveDown = 2;
inline constexpr Integer kMoveIndent = 3;
inline constexpr Integer kMoveOutdent = 4;
inline constexpr Integer kMoveDelete = 5;

class TTrView : public TTreeView {
 public:
  // fCutColor 14090177, no range selection under way, node names from "Nod".
  explicit TTrView(TComponent* AOwner);
  // Frees the nodes' lists with the nodes.
  ~TTrView() override;
  AnsiString ClassName() const override { return "TTrView"; }

  // ---- Stored properties (the setters only store) ----
  bool fChekFlg() const { return FChekFlg; }
  void SetfChekFlg(bool Value) { FChekFlg = Value; }
  bool fListHaveFlg() const { return FListHaveFlg; }
  void SetfListHaveFlg(bool Value) { FListHaveFlg = Value; }
  TColor fCutColor() const { return FCutColor; }
  void SetfCutColor(TColor Value) { FCutColor = Value; }
  TColor fInsMarkColor() const { return FInsMarkColor; }
  void SetfInsMarkColor(TColor Value) { FInsMarkColor = Value; }

  // Set by edits, moves, copies, drops, deletions and any key; cleared by SaveTreeFile. The owner's sign
  // that the tree needs saving.
  bool Modified() const { return FModified; }
  void SetModified(bool Value) { FModified = Value; }

  // The state of the last press and of the gesture it started.
  Byte ClickKind() const { return FClickKind; }  // 0 none, 1 single click, 2 double click
  Byte RangeState() const { return FRangeState; }  // 0 idle, 1 dragging a node, 2 range selecting
  Integer ExpandLimit() const { return FExpandLimit; }
  Byte LastMarkKind() const { return FLastMarkKind; }
  TTreeNode* DragSourceNode() const { return FDragSourceNode; }

  // ---- Files and content ----
  // Clears the nodes (freeing their lists) and loads the text form of the file when it exists. A file with
  // nodes selects the first one (and collapses everything when CollapseLarge and more than 30 nodes); an
  // empty file gets one new node in edit mode; a missing file leaves the tree empty.
  void LoadTreeFile(const AnsiString& FileName, bool CollapseLarge);
  // Writes the text form (nothing for an empty name) and clears Modified.
  void SaveTreeFile(const AnsiString& FileName);
  // Frees the lists (with fListHaveFlg) and clears the nodes; a failure shows "TreeErr!".
  void ClearNodes();

  // ---- Adding, editing, deleting ----
  // A node with an empty text after the selected one (the last top-level node without a selection),
  // selected and in edit mode.
  void AddNode();
  // The same as the selected node's last child; a beep without a selection.
  void AddChildNode();
  // A numbered node at Mode's place (kPlace...) relative to Node with its list; nullptr for another mode.
  TTreeNode* NewNodeAt(TTreeNode* Node, Integer Mode);
  // A node named "Nod･n" (n from NextNodeNumber) attached to Relative by Mode.
  TTreeNode* NewNumberedNode(TTreeNode* Relative, TNodeAttachMode Mode);
  // The node count, raised to one more than the largest number after a "･" that does not open a text.
  Integer NextNodeNumber() const;
  // With fListHaveFlg, gives the node a new empty list (a list it had goes).
  void AttachNodeList(TTreeNode* Node);
  // False without a selection in a non-empty tree; else NewNodeAt(selected, Mode), selected and edited.
  bool NewNodeAndEdit(Integer Mode);
  // A numbered node after the selection with seven numbered children; the first (taking Text) is edited.
  bool AddNodeRun(const AnsiString& Text);
  // Starts editing the selected node's text (the view leaves read-only).
  void EditSelectedText();
  // Copies the selected node's text to the clipboard and deletes its branch; the node after the branch
  // (else the one before) becomes selected.
  void DeleteSelectedNode();
  void CopySelectedText();
  // Deletes every selected branch; with Recreate an emptied tree gets one numbered node.
  void DeleteSelectedNodes(bool Recreate);
  // Deletes the node with its branch, freeing their lists with fListHaveFlg.
  void DeleteNodeAndData(TTreeNode* Node);
  // Adds the number of all of Node's descendants to Count and returns it.
  Integer CountDescendants(TTreeNode* Node, Integer& Count) const;
  // Checks (Value > 0) or unchecks the node at an absolute index.
  void SetNodeCheck(Integer Index, Integer Value);
  void UncheckAll();

  // ---- Moving and copying ----
  // kMoveUp, kMoveDown, kMoveIndent, kMoveOutdent or kMoveDelete on the selected nodes; false for another
  // command or without a selection. A selected node inside a selected branch moves with that branch.
  bool MoveSelectedNodes(Integer Command);
  // A copy of the selected node at Mode's place (with its descendants when placed as a sibling), its nodes
  // numbered and their lists copied; the last copy becomes selected.
  bool CopySelectedBranch(Integer Mode);
  // Copies Source with its branch into View relative to Target (texts and lists); false when Target is
  // Source or lies in its branch. Mode: 0 after, 1 first sibling, 2 last child, 3 first child, else before.
  bool CopyBranchTo(TTrView* View, TTreeNode* Source, TTreeNode* Target, Integer Mode);
  // Copy takes Source's text, and with fListHaveFlg the lines of Source's list.
  void CopyNodeContent(TTreeNode* Source, TTreeNode* Copy);

  // ---- Expansion ----
  // 0 collapses all, 1 and 2 open that many levels, 3 expands all; afterwards every node may collapse.
  void SetExpandLevel(Integer Command);
  void ExpandToLevel(Integer Level);
  void ExpandAllNodes();
  void CollapseAllNodes();
  // For the owner's OnCollapsing: nodes at a level below ExpandLimit stay open.
  void TreeCollapsing(TTreeNode* Node, bool& AllowCollapse);
  // Repaints the node's row.
  void InvalidateNode(TTreeNode* Node);

  // ---- Mouse, keys and drawing, for the owner's handlers ----
  void TreeMouseDownWait(TMouseButton Button, TShiftState Shift, Integer X, Integer Y);
  void TreeMouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y);
  void TreeMouseMove(TShiftState Shift, Integer X, Integer Y);
  void TreeMouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y);
  void TreeDragOver(TObject* Source, Integer X, Integer Y, TDragState State, bool& Accept);
  void TreeDragDrop(TObject* Source, Integer X, Integer Y);
  // For an automatic drag the platform started: a press on a node's icon turns it into a range selection.
  void TreeStartDrag(TDragObject*& DragObject);
  void TreeKeyDown(Word& Key, TShiftState Shift);
  // For OnCustomDrawItem; draws only when the owner has set DefaultDraw off.
  void DrawTreeNode(TTreeNode* Node, TCustomDrawState State, bool DefaultDraw);
  void SetNodeImage(TTreeNode* Node);
  void SetNodeSelectedImage(TTreeNode* Node);
  // Puts the pointer 40 pixels right of the selected node's text left edge, at its bottom; returns that
  // client point, or (0, 0) without a selection (the pointer stays).
  TPoint CursorToSelected();
  // Clears the multi-selection, keeping the primary node.
  void ClearTreeSelection();

  // The kind of drop at (X, Y) on Node: kMarkNone without a node.
  Integer InsertMarkKind(TTreeNode* Node, Integer X, Integer Y) const;
  // Adds the nodes at absolute indexes A..B (either order) to the selection; the one at the lower index
  // becomes the primary node.
  void SelectIndexRange(Integer A, Integer B);

 protected:
  // The platform's rows, then what a gesture shows over them: rows of a range, the rubber band, the
  // insert mark.
  void Paint() override;

 private:
  // The last node of Node's branch in tree order (Node itself when it has no children).
  static TTreeNode* LastOfBranch(TTreeNode* Node);
  void FreeNodeList(TTreeNode* Node);
  void FreeBranchLists(TTreeNode* Node);
  TTreeNode* AddByMode(TTreeNode* Relative, const AnsiString& Text, TNodeAttachMode Mode);
  TTreeNode* NewSiblingAfter(TTreeNode* Node, const AnsiString& Text);
  // The selected nodes in tree order, and those of them with no selected ancestor.
  void SelectedInOrder(std::vector<TTreeNode*>& All, std::vector<TTreeNode*>& Roots) const;

  void BeginPress(Integer X, Integer Y);
  void BeginRangeSelect(TTreeNode* Node, Integer X, Integer Y);
  void StartNodeDrag();
  void RangeSelectMove(Integer X, Integer Y);
  void FinishRangeSelect();
  void ResetRangeState();
  void PaintRangeNode(TTreeNode* Node, bool On);
  void DrawRangeNode(TTreeNode* Node);
  void XorRect(const TRect& R, Integer Width, TPenStyle Style, TColor Color);
  void InvalidateBand(const TRect& R);
  void DrawInsertMark(TTreeNode* Node, Integer X, Integer Y);
  void ClearInsertMark();
  void DrawMarkShapes(const TRect& Row, Integer Kind);
  void DrawTreeLines(const TRect& R, TTreeNode* Node);

  bool FChekFlg = false;
  bool FListHaveFlg = false;
  TColor FCutColor = 14090177;
  TColor FInsMarkColor = clBlack;

  TPoint FPressPoint;
  bool FPressed = false;
  bool FDblClickSeen[4] = {false, false, false, false};
  Integer FExpandLimit = 0;
  AnsiString FNewNodeText;
  bool FModified = false;
  TTreeNode* FDragSourceNode = nullptr;
  Byte FLastMarkKind = kMarkNone;
  Integer FMarkIndex = -1;  // the node the insert mark stands on
  AnsiString FNodeNameBase;
  Byte FClickKind = 0;
  TRect FRangeRect;
  Byte FRangeState = 0;
  Integer FRangeStart = -1;
  Integer FRangeCurrent = -1;
  std::set<Integer> FRangePainted;  // absolute indexes of the rows a range selection has painted on
};
