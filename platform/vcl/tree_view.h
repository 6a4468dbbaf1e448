// The tree view: TTreeNodes owns the nodes (TTreeNode: text, data, images, children) of one TCustomTreeView,
// which lays out, paints (with custom-draw hooks), scrolls, selects (one node, or several with MultiSelect),
// expands, edits labels of and drags its nodes, and reads and writes the platform's text form of a tree
// (one node per line, one TAB per level, CP932). The structure lives in the nodes, so it can be read without
// painting. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/rtl/streams.h"
#include "platform/vcl/controls.h"

class QScrollBar;
class TCustomTreeView;
class TImageList;
class TTreeEdit;
class TTreeNodes;

// A bad tree operation, or a line of the text form whose level jumps.
class ETreeViewError : public Exception { using Exception::Exception; };

namespace vcl_msg {
// The level of the item (%0:d) and its text (%1:s).
inline constexpr const char* SInvalidLevelEx = "アイテム \"%1:s\" の階層 (%0:d) が不正です";
inline constexpr const char* STreeIndexError = "Tree node index out of bounds (%d)";
}  // namespace vcl_msg

// Where MoveTo and the adding calls put a node relative to another: naAdd the last sibling, naAddFirst the
// first sibling, naAddChild the last child, naAddChildFirst the first child, naInsert just before it.
enum TNodeAttachMode { naAdd, naAddFirst, naAddChild, naAddChildFirst, naInsert };

// What lies under a point of the view, a set.
enum THitTestItem : unsigned {
  htAbove = 1, htBelow = 2, htNowhere = 4, htOnButton = 16, htOnIcon = 32, htOnIndent = 64, htOnLabel = 128,
  htOnRight = 256, htOnStateIcon = 512, htToLeft = 1024, htToRight = 2048
};
using THitTests = unsigned;
inline constexpr THitTests htOnItem = htOnIcon | htOnLabel | htOnStateIcon;

enum TCustomDrawStateItem : unsigned {
  cdsSelected = 1, cdsGrayed = 2, cdsDisabled = 4, cdsChecked = 8, cdsFocused = 16, cdsDefault = 32,
  cdsHot = 64, cdsMarked = 128, cdsIndeterminate = 256
};
using TCustomDrawState = unsigned;

class TTreeNode;

using TTVChangedEvent = std::function<void(TObject* Sender, TTreeNode* Node)>;
// AllowChange starts true; clearing it keeps the selection.
using TTVChangingEvent = std::function<void(TObject* Sender, TTreeNode* Node, bool& AllowChange)>;
using TTVExpandingEvent = std::function<void(TObject* Sender, TTreeNode* Node, bool& AllowExpansion)>;
using TTVCollapsingEvent = std::function<void(TObject* Sender, TTreeNode* Node, bool& AllowCollapse)>;
using TTVExpandedEvent = std::function<void(TObject* Sender, TTreeNode* Node)>;
using TTVEditingEvent = std::function<void(TObject* Sender, TTreeNode* Node, bool& AllowEdit)>;
// S is the new text; the handler may change it before the node takes it.
using TTVEditedEvent = std::function<void(TObject* Sender, TTreeNode* Node, AnsiString& S)>;
// DefaultDraw starts true; clearing it leaves the item (or the whole view) to the handler.
using TTVCustomDrawEvent = std::function<void(TCustomTreeView* Sender, const TRect& ARect, bool& DefaultDraw)>;
using TTVCustomDrawItemEvent =
    std::function<void(TCustomTreeView* Sender, TTreeNode* Node, TCustomDrawState State, bool& DefaultDraw)>;

// ---- TTreeNode -------------------------------------------------------------------------------------------
class TTreeNode : public TPersistent {
 public:
  AnsiString ClassName() const override { return "TTreeNode"; }
  // Copies text, data and image indexes (not the place nor the children).
  void Assign(const TPersistent* Source) override;

  TTreeNodes* Owner() const { return FOwner; }
  TCustomTreeView* TreeView() const;

  const AnsiString& Text() const { return FText; }
  void SetText(const AnsiString& Value);
  void* Data() const { return FData; }
  void SetData(void* Value) { FData = Value; }
  Integer ImageIndex() const { return FImageIndex; }
  void SetImageIndex(Integer Value);
  Integer SelectedIndex() const { return FSelectedIndex; }
  void SetSelectedIndex(Integer Value);
  // -1: no state image.
  Integer StateIndex() const { return FStateIndex; }
  void SetStateIndex(Integer Value);
  Integer OverlayIndex() const { return FOverlayIndex; }
  void SetOverlayIndex(Integer Value) { FOverlayIndex = Value; }

  // 0 for a top-level node.
  Integer Level() const;
  // nullptr for a top-level node.
  TTreeNode* Parent() const;
  // Place among its siblings.
  Integer Index() const;
  // Place in the whole tree, in tree order (each node before its children, children before the next
  // sibling), expanded or not.
  Integer AbsoluteIndex() const;
  Integer Count() const { return static_cast<Integer>(FChildren.size()); }
  // REQUIRES: 0 <= Index < Count(), else ETreeViewError.
  TTreeNode* Item(Integer Index) const;
  Integer IndexOf(const TTreeNode* Child) const;

  TTreeNode* getFirstChild() const;
  TTreeNode* GetLastChild() const;
  TTreeNode* getNextSibling() const;
  TTreeNode* getPrevSibling() const;
  // The next (previous) node in tree order, nullptr after the last (before the first).
  TTreeNode* GetNext() const;
  TTreeNode* GetPrev() const;
  // The same among the nodes whose ancestors are all expanded.
  TTreeNode* GetNextVisible() const;
  TTreeNode* GetPrevVisible() const;

  // Children, or the promise of some (a button shows either way).
  bool HasChildren() const { return FHasChildren || !FChildren.empty(); }
  void SetHasChildren(bool Value);
  bool HasAsParent(const TTreeNode* Value) const;
  // Every ancestor expanded.
  bool IsVisible() const;

  bool Expanded() const { return FExpanded; }
  void SetExpanded(bool Value);
  // OnExpanding may refuse; OnExpanded follows. Recurse does the same for the whole branch.
  void Expand(bool Recurse);
  // OnCollapsing may refuse; a selected node inside the branch hands the selection to this node.
  void Collapse(bool Recurse);
  // Expands the ancestors and scrolls the node into view.
  void MakeVisible();

  bool Selected() const;
  void SetSelected(bool Value);
  bool Focused() const { return Selected(); }
  // The cut look (a check mark, for some of the program's trees).
  bool Cut() const { return FCut; }
  void SetCut(bool Value);
  bool DropTarget() const;
  void SetDropTarget(bool Value);

  // Moves the node with its branch. Moving a node next to or into itself or its own branch does nothing.
  void MoveTo(TTreeNode* Destination, TNodeAttachMode Mode);
  // Frees the node and its branch (OnDeletion for each).
  void Delete();
  void DeleteChildren();
  bool Deleting() const { return FDeleting; }

  // Starts editing the label (false when the view is read-only or OnEditing refuses).
  bool EditText();
  void EndEdit(bool Cancel);
  // The row (TextOnly: the label) in client coordinates; empty when the node is not on screen.
  TRect DisplayRect(bool TextOnly) const;

 private:
  friend class TTreeNodes;
  friend class TCustomTreeView;
  explicit TTreeNode(TTreeNodes* AOwner);
  ~TTreeNode() override;
  void Changed();

  TTreeNodes* FOwner;
  TTreeNode* FParent = nullptr;  // the hidden root for a top-level node
  std::vector<TTreeNode*> FChildren;
  AnsiString FText;
  void* FData = nullptr;
  Integer FImageIndex = 0;
  Integer FSelectedIndex = 0;
  Integer FStateIndex = -1;
  Integer FOverlayIndex = -1;
  bool FHasChildren = false;
  bool FExpanded = false;
  bool FCut = false;
  bool FDeleting = false;
};

// ---- TTreeNodes ------------------------------------------------------------------------------------------
class TTreeNodes : public TPersistent {
 public:
  explicit TTreeNodes(TCustomTreeView* AOwner);
  ~TTreeNodes() override;
  AnsiString ClassName() const override { return "TTreeNodes"; }
  // Copies the whole tree of another TTreeNodes (texts, data, images, expansion).
  void Assign(const TPersistent* Source) override;

  TCustomTreeView* Owner() const { return FOwner; }
  // Every node, at any depth.
  Integer Count() const;
  // The node at an absolute index; ETreeViewError outside 0..Count-1.
  TTreeNode* Item(Integer Index) const;
  TTreeNode* operator[](Integer Index) const { return Item(Index); }
  TTreeNode* GetFirstNode() const;

  // Sibling/Parent nullptr means the top level. Each returns the new node.
  TTreeNode* Add(TTreeNode* Sibling, const AnsiString& S) { return AddObject(Sibling, S, nullptr); }
  TTreeNode* AddObject(TTreeNode* Sibling, const AnsiString& S, void* Ptr);
  TTreeNode* AddFirst(TTreeNode* Sibling, const AnsiString& S) { return AddObjectFirst(Sibling, S, nullptr); }
  TTreeNode* AddObjectFirst(TTreeNode* Sibling, const AnsiString& S, void* Ptr);
  TTreeNode* AddChild(TTreeNode* Parent, const AnsiString& S) { return AddChildObject(Parent, S, nullptr); }
  TTreeNode* AddChildObject(TTreeNode* Parent, const AnsiString& S, void* Ptr);
  TTreeNode* AddChildFirst(TTreeNode* Parent, const AnsiString& S) {
    return AddChildObjectFirst(Parent, S, nullptr);
  }
  TTreeNode* AddChildObjectFirst(TTreeNode* Parent, const AnsiString& S, void* Ptr);
  // Just before Sibling (the last top-level node for nullptr).
  TTreeNode* Insert(TTreeNode* Sibling, const AnsiString& S) { return InsertObject(Sibling, S, nullptr); }
  TTreeNode* InsertObject(TTreeNode* Sibling, const AnsiString& S, void* Ptr);
  void Delete(TTreeNode* Node);
  void Clear();
  // Nested; the view repaints once at the outermost EndUpdate.
  void BeginUpdate();
  void EndUpdate();

 private:
  friend class TTreeNode;
  friend class TCustomTreeView;
  TTreeNode* AddNode(TTreeNode* Relative, const AnsiString& S, void* Ptr, TNodeAttachMode Mode);
  // Puts a detached node at its place relative to Relative (nullptr: the top level).
  void Attach(TTreeNode* Node, TTreeNode* Relative, TNodeAttachMode Mode);
  void Detach(TTreeNode* Node);
  void Changed();

  TCustomTreeView* FOwner;
  TTreeNode* FRoot;
  int FUpdateCount = 0;
};

// ---- TCustomTreeView -------------------------------------------------------------------------------------
class TCustomTreeView : public TCustomControl {
 public:
  // 121 x 97, white, a sunken border, lines, buttons and root lines shown, indent 19.
  explicit TCustomTreeView(TComponent* AOwner);
  ~TCustomTreeView() override;
  AnsiString ClassName() const override { return "TCustomTreeView"; }

  TTreeNodes* Items() const { return FNodes.get(); }
  void SetItems(const TTreeNodes* Value) { FNodes->Assign(Value); }

  // The primary selected node (nullptr: none). Setting it asks OnChanging, expands its ancestors, and
  // fires OnChange; with MultiSelect it becomes the only selected node.
  TTreeNode* Selected() const { return FSelected; }
  void SetSelected(TTreeNode* Value);
  bool MultiSelect() const { return FMultiSelect; }
  void SetMultiSelect(bool Value);
  // The selected nodes in the order they were selected.
  Integer SelectionCount() const { return static_cast<Integer>(FSelections.size()); }
  TTreeNode* Selections(Integer Index) const;
  // With ssCtrl the node's selection flips, with ssShift the visible nodes from the last plain selection
  // to it are selected; otherwise it becomes the only one. Without MultiSelect it just becomes selected.
  void Select(TTreeNode* Node, TShiftState ShiftState = 0);
  void ClearSelection(bool KeepPrimary = false);
  TTreeNode* DropTarget() const { return FDropTarget; }
  void SetDropTarget(TTreeNode* Value);

  TTreeNode* TopItem() const { return FTopItem; }
  void SetTopItem(TTreeNode* Value);
  // The node on the row at Y (any X inside the view), nullptr below the last row.
  TTreeNode* GetNodeAt(Integer X, Integer Y) const;
  THitTests GetHitTestInfoAt(Integer X, Integer Y) const;
  Integer ItemHeight() const;
  // Whole rows that fit in the view.
  Integer VisibleCount() const;

  void FullExpand();
  void FullCollapse();

  Integer Indent() const { return FIndent; }
  void SetIndent(Integer Value);
  bool ShowLines() const { return FShowLines; }
  void SetShowLines(bool Value);
  bool ShowRoot() const { return FShowRoot; }
  void SetShowRoot(bool Value);
  bool ShowButtons() const { return FShowButtons; }
  void SetShowButtons(bool Value);
  bool HideSelection() const { return FHideSelection; }
  void SetHideSelection(bool Value);
  bool RowSelect() const { return FRowSelect; }
  void SetRowSelect(bool Value);
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value) { FReadOnly = Value; }
  TImageList* Images() const { return FImages; }
  void SetImages(TImageList* Value);
  TImageList* StateImages() const { return FStateImages; }
  void SetStateImages(TImageList* Value);

  // Label editing.
  bool IsEditing() const { return FEditingNode != nullptr; }
  TTreeNode* EditingNode() const { return FEditingNode; }
  // The line edit while a label is being edited (nullptr otherwise).
  TWinControl* EditControl() const;

  // Dragging onto the view: DropTarget follows the pointer over the nodes while the view accepts, and
  // goes when the drag leaves or drops.
  void DragOver(TObject* Source, Integer X, Integer Y, TDragState State, bool& Accept) override;
  void DragDrop(TObject* Source, Integer X, Integer Y) override;

  // The text form: one node per line in tree order, its level as leading TABs, lines ending CR LF, the
  // bytes as they stand (CP932). Reading counts every leading TAB or blank as one level; a line more than
  // one level deeper than the node before it raises ETreeViewError (SInvalidLevelEx) and leaves the tree
  // as it was. Empty lines are skipped. File errors raise EFOpenError / EFCreateError.
  void LoadFromFile(const AnsiString& FileName);
  void SaveToFile(const AnsiString& FileName) const;
  void LoadFromStream(TStream* Stream);
  void SaveToStream(TStream* Stream) const;

  TTVChangedEvent OnChange;
  TTVChangingEvent OnChanging;
  TTVExpandingEvent OnExpanding;
  TTVExpandedEvent OnExpanded;
  TTVCollapsingEvent OnCollapsing;
  TTVExpandedEvent OnCollapsed;
  TTVEditingEvent OnEditing;
  TTVEditedEvent OnEdited;
  TTVChangedEvent OnDeletion;
  TTVChangedEvent OnGetImageIndex;
  TTVChangedEvent OnGetSelectedIndex;
  TTVCustomDrawEvent OnCustomDraw;
  TTVCustomDrawItemEvent OnCustomDrawItem;

  // Up/Down/Home/End/PgUp/PgDn move the selection (Shift extends it with MultiSelect), Left collapses or
  // goes to the parent, Right expands or goes to the first child, + - * expand, collapse and expand the
  // branch, F2 edits the label.
  void KeyDown(Word& Key, TShiftState Shift) override;

 protected:
  void Paint() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  // A double click on a label also flips its node open or shut.
  void DblClick() override;
  bool DoMouseWheel(TShiftState Shift, Integer WheelDelta, const TPoint& MousePos) override;
  void Resize() override;
  bool WantsKey(Word Key, TShiftState Shift) const override;
  Integer BorderInset() const override { return 2; }
  // Only a press on a node (not on its button) starts an automatic drag.
  void BeginAutoDrag() override;
  virtual bool CanChange(TTreeNode* Node);
  virtual void Change(TTreeNode* Node);
  virtual bool CanExpand(TTreeNode* Node);
  virtual bool CanCollapse(TTreeNode* Node);
  virtual bool CanEdit(TTreeNode* Node);
  virtual void Edit(TTreeNode* Node, AnsiString& S);
  // Draws one row the default way with the canvas's present font colour and brush.
  virtual void DrawItem(TTreeNode* Node, const TRect& Row, TCustomDrawState State);

 private:
  friend class TTreeNode;
  friend class TTreeNodes;
  friend class TTreeEdit;
  struct TRowLayout {
    Integer ButtonLeft = 0;   // the cell the button and lines use (Indent wide)
    Integer StateLeft = 0;
    Integer IconLeft = 0;
    Integer TextLeft = 0;
    Integer TextRight = 0;
  };
  TRowLayout LayoutOf(const TTreeNode* Node) const;
  std::vector<TTreeNode*> VisibleNodes() const;
  Integer RowOf(const TTreeNode* Node) const;  // -1 when not on screen
  void NodesChanged();
  void NodeDeleting(TTreeNode* Node);
  void ScrollIntoView(TTreeNode* Node);
  void UpdateScrollBar();
  void SelectRange(TTreeNode* From, TTreeNode* To);
  void AddToSelection(TTreeNode* Node);
  void RemoveFromSelection(TTreeNode* Node);
  bool StartEdit(TTreeNode* Node);
  void FinishEdit(bool Cancel);
  void Toggle(TTreeNode* Node);

  std::unique_ptr<TTreeNodes> FNodes;
  TTreeNode* FSelected = nullptr;
  std::vector<TTreeNode*> FSelections;
  TTreeNode* FShiftAnchor = nullptr;
  TTreeNode* FDropTarget = nullptr;
  TTreeNode* FTopItem = nullptr;
  bool FMultiSelect = false;
  Integer FIndent = 19;
  bool FShowLines = true;
  bool FShowRoot = true;
  bool FShowButtons = true;
  bool FHideSelection = true;
  bool FRowSelect = false;
  bool FReadOnly = false;
  TImageList* FImages = nullptr;
  TImageList* FStateImages = nullptr;
  TWinControl* FEditor = nullptr;  // a TTreeEdit
  TTreeNode* FEditingNode = nullptr;
  bool FEnding = false;
  TPoint FPressPoint;
  QScrollBar* FScrollBar = nullptr;
  int FUpdatingBar = 0;
};

class TTreeView : public TCustomTreeView {
 public:
  explicit TTreeView(TComponent* AOwner) : TCustomTreeView(AOwner) {}
  AnsiString ClassName() const override { return "TTreeView"; }
};
