// What moves a tree view: its keys and mouse, the editing of a label, and the drop target of a drag over it.
#include <QLineEdit>

#include <algorithm>
#include <cstdlib>

#include "platform/vcl/forms.h"
#include "platform/vcl/qt_text.h"
#include "platform/vcl/tree_view.h"

namespace {


// Makes Control the active control of its form. It does nothing when the control sits on no form
// or can't take the focus.
void FocusInForm(TWinControl* Control) {
  TCustomForm* form = GetParentForm(Control);
  if (form != nullptr && Control->CanFocus()) form->SetActiveControl(Control);
}

}  // namespace

// The line edit a label is edited in: Enter keeps the new text, Escape gives it up, leaving keeps it.
class TTreeEdit : public TWinControl {
 public:
  // The view both owns and parents the edit, which stays hidden until StartEdit places and shows
  // it. One instance then serves every later edit.
  explicit TTreeEdit(TCustomTreeView* AView) : TWinControl(AView, new QLineEdit), FView(AView) {
    static_cast<QLineEdit*>(Widget())->setFrame(true);
    SetVisible(false);
    SetParent(AView);
  }
  AnsiString ClassName() const override { return "TTreeEdit"; }
  AnsiString Text() const override { return FromQString(static_cast<QLineEdit*>(Widget())->text()); }
  // Selecting the whole text lets the first typed character replace the label: with "b" loaded,
  // typing z leaves "z".
  void SetText(const AnsiString& Value) override {
    static_cast<QLineEdit*>(Widget())->setText(ToQString(Value));
    static_cast<QLineEdit*>(Widget())->selectAll();
  }
  void KeyDown(Word& Key, TShiftState Shift) override {
    // The inherited handling comes first and may change Key, so the tests below use what it
    // leaves. Key is zeroed before FinishEdit, which marks the key as used up.
    TWinControl::KeyDown(Key, Shift);
    if (Key == VK_RETURN || Key == VK_ESCAPE) {
      const bool cancel = Key == VK_ESCAPE;
      Key = 0;
      FView->FinishEdit(cancel);
    }
  }
  void KeyPress(char& Key) override {
    // Enter and Escape also arrive as characters. They are dropped here because KeyDown has
    // already acted on them.
    if (Key == '\r' || Key == 0x1B) Key = '\0';
    TWinControl::KeyPress(Key);
  }
  void DoExit() override {
    TWinControl::DoExit();
    // FinishEdit itself moves the focus away and so can lead back here; its FEnding and
    // FEditingNode checks turn that second call into a no-op.
    FView->FinishEdit(false);
  }

 protected:
  bool WantsKey(Word Key, TShiftState) const override {
    return Key == VK_RETURN || Key == VK_ESCAPE || Key == VK_LEFT || Key == VK_RIGHT || Key == VK_UP ||
           Key == VK_DOWN;
  }

 private:
  TCustomTreeView* FView;
};

// ---- Keys and mouse --------------------------------------------------------------------------------------

bool TCustomTreeView::WantsKey(Word Key, TShiftState) const {
  return Key == VK_LEFT || Key == VK_RIGHT || Key == VK_UP || Key == VK_DOWN;
}

// Works on a snapshot of the visible nodes. Movement keys only compute a target row, applied after
// the switch; the other keys act on FSelected at once. If the inherited call zeroes Key, nothing
// more happens.
void TCustomTreeView::KeyDown(Word& Key, TShiftState Shift) {
  TCustomControl::KeyDown(Key, Shift);
  if (Key == 0) return;
  const std::vector<TTreeNode*> nodes = VisibleNodes();
  if (nodes.empty()) return;
  const auto at = std::find(nodes.begin(), nodes.end(), FSelected);
  // -1 when nothing is selected; Up and Down then go to the first row.
  const Integer index = at == nodes.end() ? -1 : static_cast<Integer>(at - nodes.begin());
  const Integer last = static_cast<Integer>(nodes.size()) - 1;
  // Stays negative for keys that don't move by rows, so the block after the switch is skipped.
  Integer target = -2;
  switch (Key) {
    case VK_UP: target = index < 0 ? 0 : std::max<Integer>(0, index - 1); break;
    case VK_DOWN: target = index < 0 ? 0 : std::min(last, index + 1); break;
    case VK_HOME: target = 0; break;
    case VK_END: target = last; break;
    case VK_PRIOR: target = std::max<Integer>(0, index - (VisibleCount() - 1)); break;
    // A page is one row less than fits, so one row stays as context: with 10 rows fitting and row
    // 3 of 20 selected, this gives 12, while Page Up gives max(0, 3 - 9) = 0.
    case VK_NEXT: target = std::min(last, std::max<Integer>(0, index) + VisibleCount() - 1); break;
    case VK_LEFT:
      if (FSelected == nullptr) break;
      if (FSelected->Expanded()) {
        FSelected->Collapse(false);
      } else if (FSelected->Parent() != nullptr) {
        SetSelected(FSelected->Parent());
      }
      break;
    case VK_RIGHT:
      // A node may only promise children: it can be expanded, but with no first child the
      // selection stays where it is.
      if (FSelected == nullptr || !FSelected->HasChildren()) break;
      if (!FSelected->Expanded()) {
        FSelected->Expand(false);
      } else if (FSelected->getFirstChild() != nullptr) {
        SetSelected(FSelected->getFirstChild());
      }
      break;
    case VK_ADD:
      if (FSelected != nullptr) FSelected->Expand(false);
      break;
    case VK_SUBTRACT:
      if (FSelected != nullptr) FSelected->Collapse(false);
      break;
    case VK_MULTIPLY:
      if (FSelected != nullptr) FSelected->Expand(true);
      break;
    case VK_F2:
      if (FSelected != nullptr) FSelected->EditText();
      break;
    default:
      break;
  }
  if (target >= 0 && target != index) {
    TTreeNode* node = nodes[static_cast<size_t>(target)];
    if (FMultiSelect && (Shift & ssShift)) {
      Select(node, ssShift);
    } else {
      SetSelected(node);
    }
  }
}

void TCustomTreeView::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  const TCustomForm* form = GetParentForm(this);
  if (form != nullptr && form->ActiveControl() != this && !IsEditing()) FocusInForm(this);
  // The edit ends before the hit test, since an OnEdited handler may change the tree and with it
  // the rows.
  if (IsEditing()) FinishEdit(false);
  // The second press of a double click is left out, so it neither flips a Ctrl selection back nor
  // toggles a button again. DblClick uses the point kept from the first press.
  if (Button == mbLeft && !(Shift & ssDouble)) {
    FPressPoint = Point(X, Y);
    TTreeNode* node = GetNodeAt(X, Y);
    const THitTests hit = GetHitTestInfoAt(X, Y);
    if (hit & htOnButton) {
      Toggle(node);
    } else if (node != nullptr) {
      Select(node, Shift & (ssCtrl | ssShift));
    }
  }
  // Called last, so the inherited code and what it starts see the selection this press made.
  TCustomControl::MouseDown(Button, Shift, X, Y);
}

void TCustomTreeView::DblClick() {
  TCustomControl::DblClick();
  TTreeNode* node = GetNodeAt(FPressPoint.X, FPressPoint.Y);
  // htOnItem leaves out the button, which the first press has already toggled.
  if (node != nullptr && (GetHitTestInfoAt(FPressPoint.X, FPressPoint.Y) & htOnItem)) Toggle(node);
}

bool TCustomTreeView::DoMouseWheel(TShiftState Shift, Integer WheelDelta, const TPoint& MousePos) {
  if (TCustomControl::DoMouseWheel(Shift, WheelDelta, MousePos)) return true;
  const std::vector<TTreeNode*> nodes = VisibleNodes();
  const auto top = std::find(nodes.begin(), nodes.end(), FTopItem);
  Integer first = top == nodes.end() ? 0 : static_cast<Integer>(top - nodes.begin());
  first += WheelDelta < 0 ? 3 : -3;
  // The last allowed top row still fills the view: with 20 nodes and 8 rows fitting, the limit is
  // 12, so scrolling down from 11 stops there.
  first = std::clamp<Integer>(first, 0, std::max<Integer>(0, static_cast<Integer>(nodes.size()) - VisibleCount()));
  if (!nodes.empty()) SetTopItem(nodes[static_cast<size_t>(first)]);
  return true;
}

// ---- Label editing ---------------------------------------------------------------------------------------

TWinControl* TCustomTreeView::EditControl() const { return IsEditing() ? FEditor : nullptr; }

bool TCustomTreeView::CanEdit(TTreeNode* Node) {
  bool allow = true;
  if (OnEditing) OnEditing(this, Node, allow);
  return allow;
}

void TCustomTreeView::Edit(TTreeNode* Node, AnsiString& S) {
  if (OnEdited) OnEdited(this, Node, S);
  Node->SetText(S);
}

bool TCustomTreeView::StartEdit(TTreeNode* Node) {
  if (Node == nullptr || FReadOnly) return false;
  if (IsEditing()) FinishEdit(false);
  if (!CanEdit(Node)) return false;
  // Must come before DisplayRect, which is empty for a node that is not on screen.
  Node->MakeVisible();
  if (FEditor == nullptr) FEditor = new TTreeEdit(this);
  FEditingNode = Node;
  const TRect text = Node->DisplayRect(true);
  // Label width plus 24, at least 64, cut at the client's right edge: a 250 wide label at 40 in a
  // 300 wide client gets min(274, 260) = 260.
  FEditor->SetBounds(text.Left, text.Top, std::min(std::max<Integer>(text.Width() + 24, 64), ClientWidth() - text.Left),
                     text.Height());
  FEditor->SetText(Node->Text());
  FEditor->Show();
  FocusInForm(FEditor);
  return true;
}

void TCustomTreeView::FinishEdit(bool Cancel) {
  if (FEditingNode == nullptr || FEnding) return;
  FEnding = true;
  TTreeNode* node = FEditingNode;
  AnsiString text = FEditor->Text();
  // Cleared before any handler runs, so IsEditing is already false in OnEdited.
  FEditingNode = nullptr;
  try {
    const TCustomForm* form = GetParentForm(this);
    // The focus returns to the view only if the edit still has it; a user who went to another
    // control stays there.
    if (form != nullptr && form->ActiveControl() == FEditor) FocusInForm(this);
    FEditor->Hide();
    if (!Cancel && !node->Deleting()) Edit(node, text);
  } catch (...) {
    // Without this reset, an exception from an OnEdited handler would leave every later edit
    // impossible to finish.
    FEnding = false;
    throw;
  }
  FEnding = false;
}

// ---- Dragging --------------------------------------------------------------------------------------------

void TCustomTreeView::BeginAutoDrag() {
  if (GetNodeAt(FPressPoint.X, FPressPoint.Y) == nullptr) return;
  if (GetHitTestInfoAt(FPressPoint.X, FPressPoint.Y) & htOnButton) return;
  TCustomControl::BeginAutoDrag();
}

void TCustomTreeView::DragOver(TObject* Source, Integer X, Integer Y, TDragState State, bool& Accept) {
  TCustomControl::DragOver(Source, X, Y, State, Accept);
  // Accept is read after the inherited call, so the drag-over handler's answer decides whether a
  // node is marked.
  SetDropTarget(State != dsDragLeave && Accept ? GetNodeAt(X, Y) : nullptr);
}

void TCustomTreeView::DragDrop(TObject* Source, Integer X, Integer Y) {
  // The drop handler runs while DropTarget is still set; the mark goes afterwards.
  TCustomControl::DragDrop(Source, X, Y);
  SetDropTarget(nullptr);
}
