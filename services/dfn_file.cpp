/*
 * Loads a text file of tagged lines into a tree of titled sections whose nodes hold their body
 * lines. LoadDfnTree first lets ReadDfnEnvironHeader take the optional settings block, which
 * updates LastDfnEnviron and calls DfnEnvironStore, and then hands the index of the next line to
 * TDfnTreeBuilder. The remaining functions find a section in the loaded nodes and read or replace
 * its body; they rely on each node's Data being null or a TNodeStrings.
 */
#include "services/dfn_file.h"

#include <algorithm>

#include "services/kankyou_data.h"
#include "controls/tr_view.h"
#include "platform/rtl/mbcs.h"
#include "platform/rtl/numbers.h"
#include "platform/rtl/strings.h"

// A setting whose read flag is not set keeps its present value.
void StoreDfnEnvironInKankyouData(const TDfnEnviron& Env) {
  if (Env.TreeSizeRead) KankyouData.TreeSize = Env.TreeSize;
  if (Env.ZoomSizeRead) KankyouData.ZoomSize = Env.ZoomSize;
  if (Env.MWakuColorRead) KankyouData.MWakuColor = Env.MWakuColor;
}

std::function<void(const TDfnEnviron&)> DfnEnvironStore = StoreDfnEnvironInKankyouData;
TDfnEnviron LastDfnEnviron;

namespace {

const AnsiString kChapterTag = "<chapter>";

// The value of the first line in 1..last holding key: the text after its first "=", the whole line when
// it holds none. False when no line holds the key.
bool HeaderValue(const TStrings& lines, const AnsiString& key, Integer last, AnsiString& value) {
  const Integer at = FindDfnLine(lines, key, last);
  if (at < 0) return false;
  const AnsiString& line = lines[at];
  const size_t eq = line.find('=');
  value = eq == AnsiString::npos ? line : line.substr(eq + 1);
  return true;
}

// Without a line for the key both outputs stay as they were; read is set only after the
// conversion.
void ReadHeaderInt(const TStrings& lines, const AnsiString& key, Integer last, Integer& value, bool& read) {
  AnsiString text;
  if (!HeaderValue(lines, key, last, text)) return;
  value = StrToInt(text);
  read = true;
}

// Builds the nodes of one file: the current section and where the next chapter goes.
class TDfnTreeBuilder {
 public:
  // Keeps a reference to lines, which must outlive the builder.
  TDfnTreeBuilder(TTrView* tree, const TStrings& lines) : FTree(tree), FLines(lines) {}

  // For chapter A, group, chapters B and C, end of group, chapter D, the tree is A with children B
  // and C, then D beside A. Tags must match the whole line, so an indented one counts as body
  // text.
  void Build(Integer first) {
    const Integer count = FLines.Count();
    for (Integer i = first; i < count; ++i) {
      const AnsiString& line = FLines[i];
      if (line == "<group>") {
        // The line after the group tag is consumed here, so that its chapter becomes a child and
        // not a sibling.
        ++i;
        if (i < count) AddDfnChapter(i, kPlaceFirstChild);
      } else if (AddDfnChapter(i, kPlaceAfter)) {
      } else if (line == "<content>" || line == "</content>") {
      } else if (line == "</group>") {
        // Back to the section that opened the group, so that the next chapter is placed after it.
        if (FCurrent != nullptr) FCurrent = FCurrent->Parent();
      } else if (FCurrent != nullptr) {
        // Blank lines are kept too; lines with no current section, as before the first chapter,
        // are dropped.
        static_cast<TNodeStrings*>(FCurrent->Data())->Add(line);
      }
    }
  }

 private:
  // Creates the chapter's node at the placement relative to the current section and makes it current.
  bool AddDfnChapter(Integer index, Integer placement) {
    AnsiString title;
    if (!DfnChapterTitle(FLines[index], title)) return false;
    TTreeNode* node = FTree->NewNodeAt(FCurrent, placement);
    node->SetText(title);
    FCurrent = node;
    return true;
  }

  TTrView* FTree;
  const TStrings& FLines;
  TTreeNode* FCurrent = nullptr;
};

}  // namespace

// Starts at 1, past the opening header tag, and matches text anywhere in a line. An empty list
// gives last = -1 and so no match.
Integer FindDfnLine(const TStrings& lines, const AnsiString& text, Integer last) {
  last = std::min(last, lines.Count() - 1);
  for (Integer i = 1; i <= last; ++i) {
    if (AnsiPos(text, lines[i]) > 0) return i;
  }
  return -1;
}

Integer ReadDfnEnvironHeader(const TStrings& lines) {
  if (lines.Count() == 0 || lines[0] != "<Environ>") return 0;
  const Integer close = FindDfnLine(lines, "</Environ>", std::min<Integer>(20, lines.Count() - 1));
  if (close < 0) return 0;
  if (close >= 3) {
    // Starts from the last header, so a value this file lacks keeps its earlier value and flag.
    // Working on a copy changes LastDfnEnviron only once all three reads are done.
    TDfnEnviron env = LastDfnEnviron;
    ReadHeaderInt(lines, "TreeSize", close, env.TreeSize, env.TreeSizeRead);
    ReadHeaderInt(lines, "ZoomSize", close, env.ZoomSize, env.ZoomSizeRead);
    ReadHeaderInt(lines, "MWakuColor", close, env.MWakuColor, env.MWakuColorRead);
    LastDfnEnviron = env;
    if (DfnEnvironStore) DfnEnvironStore(env);
  }
  return close + 1;
}

bool DfnChapterTitle(const AnsiString& line, AnsiString& title) {
  if (line.compare(0, kChapterTag.size(), kChapterTag) != 0) return false;
  title = CutToBytes(line.substr(kChapterTag.size()), kDfnTitleBytes);
  return true;
}

// A failed load leaves the tree empty, with its updates resumed, and passes the exception on.
void LoadDfnTree(const AnsiString& path, TTrView* tree) {
  tree->Items()->BeginUpdate();
  try {
    tree->ClearNodes();
    TStringList lines;
    lines.LoadFromFile(path);
    const Integer first = ReadDfnEnvironHeader(lines);
    TDfnTreeBuilder(tree, lines).Build(first);
  } catch (...) {
    tree->ClearNodes();
    tree->Items()->EndUpdate();
    throw;
  }
  tree->Items()->EndUpdate();
  if (TTreeNode* top = tree->Items()->GetFirstNode()) tree->SetSelected(top);
}

// Gives a position among all the nodes, or -1 for an empty name or no match.
Integer FindDfnSection(const AnsiString& name, const TTreeNodes* nodes) {
  if (name.empty()) return -1;
  const Integer count = nodes->Count();
  // An equal title wins over one that only contains the name, so "Ac_1" never shows "Ac_10".
  for (Integer i = 0; i < count; ++i) {
    if (nodes->Item(i)->Text() == name) return i;
  }
  for (Integer i = 0; i < count; ++i) {
    if (AnsiPos(name, nodes->Item(i)->Text()) > 0) return i;
  }
  return -1;
}

// Line breaks go only between lines: "a" and "b" give "a\r\nb" with none at the end.
AnsiString DfnBodyText(const TTreeNode* node) {
  const auto* list = node != nullptr ? static_cast<const TNodeStrings*>(node->Data()) : nullptr;
  if (list == nullptr) return AnsiString();
  AnsiString text;
  for (Integer i = 0; i < list->Count(); ++i) {
    if (i > 0) text += "\r\n";
    text += (*list)[i];
  }
  return text;
}

// Without a node or a list the text is dropped silently.
void SetDfnBodyText(TTreeNode* node, const AnsiString& text) {
  auto* list = node != nullptr ? static_cast<TNodeStrings*>(node->Data()) : nullptr;
  if (list != nullptr) list->SetText(text);
}
