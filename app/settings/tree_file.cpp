/*
 * Reads and writes tree files through TTrView, turning a level jump into a returned state and
 * removing from node texts what the file form would read as levels or new lines.
 */
#include "app/settings/tree_file.h"

#include "controls/tr_view.h"
#include "platform/rtl/files.h"

TTreeLoad LoadClassTree(TTrView* Tree, const AnsiString& FileName) {
  TTreeLoad result;
  if (!FileExists(FileName)) {
    Tree->LoadTreeFile(FileName, true);  // empties the tree
    result.State = tlMissing;
    return result;
  }
  try {
    Tree->LoadTreeFile(FileName, true);
    result.State = tlWhole;
  } catch (const ETreeViewError& e) {
    result.State = tlBroken;
    result.Error = e.Message();
    Tree->Refresh();
  }
  return result;
}

AnsiString ClassNodeText(const AnsiString& Text) {
  AnsiString text;
  text.reserve(Text.size());
  for (char c : Text) {
    if (c == '\r' || c == '\n') continue;
    // Tests the result, not the position, so blanks after a dropped line break go too: "\r\n ご飯"
    // gives "ご飯". A text of blanks alone becomes empty.
    if (text.empty() && (c == ' ' || c == '\t')) continue;
    text += c;
  }
  return text;
}

void SaveClassTree(TTrView* Tree, const AnsiString& FileName) {
  TTreeNodes* nodes = Tree->Items();
  for (TTreeNode* n = nodes->GetFirstNode(); n != nullptr; n = n->GetNext()) {
    const AnsiString text = ClassNodeText(n->Text());
    if (text != n->Text()) n->SetText(text);
  }
  Tree->SaveTreeFile(FileName);
}
