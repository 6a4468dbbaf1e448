/*
 * Works on a tree through one program-wide array of marks, where TreeNodeMarks[i] belongs to the
 * node with absolute index i. TreeMarkNames fills the array from a name list and then has
 * TreeGroupImages set the icons from it; TreeMarkedText turns the array back into a list. The
 * marks hold indexes, not nodes, so they must be set again after nodes are added, removed or
 * moved. The outline routines read the tree's shape and texts alone.
 */
#include "app/clients/class_tree.h"

#include <algorithm>
#include <vector>

#include "app/clients/text_editor.h"
#include "base/kana.h"
#include "base/text_split.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/format.h"
#include "platform/rtl/mbcs.h"
#include "platform/vcl/tree_view.h"

Byte TreeNodeMarks[kTreeMarkCount] = {};

namespace {

const char* const kGroupNameList = "主食,主菜,副菜,乳製品,果物,嗜好品,菓子,朝定,和定,洋定,中定,定食";

// An index outside the array counts as unmarked, so a tree may have more nodes than there are
// marks.
bool Marked(Integer index) { return index >= 0 && index < kTreeMarkCount && TreeNodeMarks[index] != 0; }

// The names of a class list: every non-empty field at ","; a list without one is read in half-width
// characters when that shows commas (full-width ones), else it is one name.
std::vector<AnsiString> ClassNames(const AnsiString& names) {
  std::vector<AnsiString> fields = SplitFields(',', names);
  if (fields.size() == 1) {
    // A list that already has a "," is not converted: "肉,魚，副菜" gives two names, the second being
    // "魚，副菜".
    std::vector<AnsiString> half = SplitFields(',', ToHalfWidth(names));
    if (half.size() > 1) fields.swap(half);
  }
  fields.erase(std::remove_if(fields.begin(), fields.end(), [](const AnsiString& f) { return f.empty(); }),
               fields.end());
  return fields;
}

// The blanks of a node's level with a bar under each ancestor that has a next sibling.
AnsiString OutlinePrefix(const TTreeNode* node, Integer indent) {
  AnsiString prefix(static_cast<size_t>(std::max<Integer>(0, indent + 4 * node->Level())), ' ');
  static const AnsiString bar = "┃";
  for (const TTreeNode* a = node->Parent(); a != nullptr; a = a->Parent()) {
    if (a->getNextSibling() == nullptr) continue;
    // For an ancestor on level 1 and indent 2 this is 4 + 2 + 2 = 8, the column where the
    // ancestor's next sibling has its ┣, ┗ or ○, so the bar runs down to it.
    const Integer at = a->Level() * 4 + indent + 2;  // the bar's first byte, from 0
    if (at < 0 || at + bar.size() > prefix.size()) continue;
    prefix.replace(static_cast<size_t>(at), bar.size(), bar);
  }
  return prefix;
}

// A first child starts with ┗ right below the ┓ of its parent. Later children start with a wide
// blank, which moves their sign into the column of the bars. A top node has no parent and takes
// the form of a later child.
AnsiString BranchMark(const TTreeNode* node) {
  const bool firstChild = node->Parent() != nullptr && node->getPrevSibling() == nullptr;
  const bool more = node->getNextSibling() != nullptr;
  if (node->Count() > 0) return firstChild ? "┗○┓`" : "　○┓`";
  if (firstChild) return more ? "┗┳" : "┗━";
  return more ? "　┣" : "　┗";
}

}  // namespace

void TreeOpenAll(TCustomTreeView* tree) {
  TTreeNodes* nodes = tree->Items();
  nodes->BeginUpdate();
  for (TTreeNode* n = nodes->GetFirstNode(); n != nullptr; n = n->getNextSibling()) n->Expand(true);
  nodes->EndUpdate();
}

void TreeCloseAll(TCustomTreeView* tree) {
  TTreeNodes* nodes = tree->Items();
  nodes->BeginUpdate();
  for (TTreeNode* n = nodes->GetFirstNode(); n != nullptr; n = n->getNextSibling()) {
    n->Expand(true);
    n->Collapse(true);
  }
  nodes->EndUpdate();
}

void TreeMarkNames(TCustomTreeView* tree, const AnsiString& names) {
  // The whole array is cleared, past the current nodes too, so marks of a longer tree do not
  // linger.
  std::fill(std::begin(TreeNodeMarks), std::end(TreeNodeMarks), Byte(0));
  const std::vector<AnsiString> wanted = ClassNames(names);
  TTreeNodes* nodes = tree->Items();
  const Integer count = std::min(nodes->Count(), kTreeMarkCount);
  for (Integer i = 0; i < count; ++i) {
    const TTreeNode* node = nodes->Item(i);
    if (node->Count() > 0) continue;
    if (std::find(wanted.begin(), wanted.end(), node->Text()) != wanted.end()) TreeNodeMarks[i] = 1;
  }
  // Must follow the marking, because the icons are chosen from the marks.
  TreeGroupImages(tree, nodes->Count());
}

AnsiString TreeMarkedText(TCustomTreeView* tree) {
  TTreeNodes* nodes = tree->Items();
  const Integer count = std::min(nodes->Count(), kTreeMarkCount);
  AnsiString text;
  for (Integer i = 0; i < count; ++i) {
    if (Marked(i)) text += nodes->Item(i)->Text() + ",";
  }
  return text;
}

void TreeGroupImages(TCustomTreeView* tree, Integer count) {
  TStringList groups;
  groups.SetCommaText(kGroupNameList);
  TTreeNodes* nodes = tree->Items();
  count = std::min(count, nodes->Count());
  for (Integer i = 0; i < count; ++i) {
    TTreeNode* node = nodes->Item(i);
    if (node->Level() == 0) {
      node->SetImageIndex(0);
      node->SetSelectedIndex(1);
    } else if (node->Level() == 1) {
      const Integer place = groups.IndexOf(node->Text());
      // 主食 has place 0 and gets 4; 副菜 has place 2 and gets 6.
      Integer image = place < 0 ? -1 : 4 + place;
      if (Marked(i)) {
        // Opened so that the marked word can be seen; unmarking it later does not close the parent
        // again.
        node->Parent()->SetExpanded(true);
        image = 3;
      }
      node->SetImageIndex(image);
      node->SetSelectedIndex(image);
    }
  }
}

void TreeOutlineLines(TCustomTreeView* tree, TStrings* lines, Integer indent, bool numbered) {
  lines->Clear();
  TTreeNodes* nodes = tree->Items();
  for (const TTreeNode* node = nodes->GetFirstNode(); node != nullptr; node = node->GetNext()) {
    const AnsiString prefix = OutlinePrefix(node, indent) + BranchMark(node);
    AnsiString line = numbered ? Format("%s %.3d %s", {prefix, node->AbsoluteIndex(), node->Text()})
                               : prefix + " " + node->Text();
    // The first two bytes go; a character they would split goes whole.
    size_t cut = 0;
    while (cut < 2 && cut < line.size()) cut += CharLengthAt(line, cut);
    // With indent 1 a top line starts with one blank and the two-byte blank of its mark: cut goes
    // 0, 1, 3.
    line.erase(0, std::min(cut, line.size()));
    lines->Add(line);
  }
}

void PrintTreeOutline(TCustomTreeView* tree, const AnsiString& title, Integer fontSize, Integer indent) {
  TStringList outline;
  TreeOutlineLines(tree, &outline, indent, false);
  TStringList page;
  page.Add(Format("   %s     %s", {title, DateToStr(Date())}));
  AnsiString rule = "    ";
  for (int i = 0; i < 26; ++i) rule += "━";
  page.Add(rule);
  for (Integer i = 0; i < outline.Count(); ++i) page.Add("    " + outline[i]);
  // The font has a fixed pitch, which keeps the bars and branches of different lines in the same
  // columns.
  PrintTextLines(&page, "ＭＳ ゴシック", fontSize, title);
}
