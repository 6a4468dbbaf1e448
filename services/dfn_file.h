// Definition files (".Dfn"): CP932 text files of titled sections arranged as a tree, each body rich text or
// plain text. LoadDfnTree turns a file into the nodes of a TTrView whose nodes carry string lists (the body
// lines); FindDfnSection looks a section up by its title. Nothing here writes a definition file. Main thread
// only, as the trees.
//
//   line                     meaning
//   "<Environ>" (line 0)     an optional header follows; it ends at the first of lines 1..20 holding
//                            "</Environ>", and the body starts after it (else the body starts at line 0)
//   "<chapter>" + title      a new section after the current one; the title is the next 50 bytes at most
//   "<group>"                the next line, when it is a chapter, becomes the current section's first child;
//                            that line is consumed either way
//   "</group>"               the current section's parent becomes current (none at the top level)
//   "<content>", "</content>" skipped
//   any other line           appended verbatim to the current section's body (dropped while there is none)
#pragma once

#include <functional>

#include "platform/rtl/string_list.h"
#include "platform/rtl/sys_types.h"

class TTrView;
class TTreeNode;
class TTreeNodes;

// The whole-number values a header holds, as the environment record takes them.
struct TDfnEnviron {
  Integer TreeSize = 0;
  Integer ZoomSize = 0;
  Integer MWakuColor = 0;
  bool TreeSizeRead = false;
  bool ZoomSizeRead = false;
  bool MWakuColorRead = false;
};

// Called with the values of each header that is read. It starts as StoreDfnEnvironInKankyouData; empty, the
// values are only kept in LastDfnEnviron.
extern std::function<void(const TDfnEnviron&)> DfnEnvironStore;
// Writes the values a header held into the environment record KankyouData (tree size, zoom size, frame colour).
void StoreDfnEnvironInKankyouData(const TDfnEnviron& Env);
// The values of the last header read.
extern TDfnEnviron LastDfnEnviron;

inline constexpr Integer kDfnTitleBytes = 50;

// The index of the first line in 1..last that contains text, or -1.
Integer FindDfnLine(const TStrings& lines, const AnsiString& text, Integer last);
// The index of the first body line. When the header closes on line 3 or later its TreeSize, ZoomSize and
// MWakuColor values are read into LastDfnEnviron (and handed to DfnEnvironStore); a value that is not a
// whole number raises the conversion error.
Integer ReadDfnEnvironHeader(const TStrings& lines);
// The title of a chapter line (bytes 10 to 59, never ending in half a character), false when the line is
// no chapter.
bool DfnChapterTitle(const AnsiString& line, AnsiString& title);

// Clears the tree (freeing the nodes' lists) and builds it from the file; selects the first top-level node.
// A file that cannot be opened raises the file-open error, a bad header value the conversion error; the
// tree stays empty then.
// REQUIRES: tree->fListHaveFlg().
void LoadDfnTree(const AnsiString& path, TTrView* tree);

// The absolute index of the node whose title equals name, else of the first (in index order) whose title
// contains it; -1 for an empty name or when none does.
Integer FindDfnSection(const AnsiString& name, const TTreeNodes* nodes);

// The node's body lines joined with CR LF ("" for a node without a list).
AnsiString DfnBodyText(const TTreeNode* node);
// Replaces the node's body lines with text split at its line ends.
void SetDfnBodyText(TTreeNode* node, const AnsiString& text);
