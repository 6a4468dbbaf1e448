/*
 * Turns a tree into text lines and prints them in two columns a page. PrnTreeView starts the print
 * job, sets the shared PrnLayout and PrnPageNo, has TreeOutlineLines build all lines, and then
 * places each one by its index alone. NodeMarks supplies the drawing marks in front of each node's
 * text.
 */
#include "services/tree_print.h"

#include "base/date_texts.h"
#include "base/print_job.h"
#include "base/print_layout.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/format.h"
#include "platform/rtl/string_list.h"
#include "platform/vcl/tree_view.h"

namespace {

// One full-width character in the program's text is two bytes.
constexpr size_t kMarkBytes = 2;

AnsiString NodeMarks(const TTreeNode* node) {
  AnsiString ancestors;
  for (const TTreeNode* up = node->Parent(); up != nullptr; up = up->Parent()) ancestors += "　";
  const bool last = node->getNextSibling() == nullptr;
  AnsiString marks = ancestors;
  marks += node->Parent() == nullptr ? "○" : (last ? "┗" : "┣");
  if (node->HasChildren()) {
    marks += last ? "┓" : "┳";
  } else {
    marks += "━";
  }
  return marks;
}

}  // namespace

void TreeOutlineLines(const TCustomTreeView* tree, TStrings* lines, Integer, bool numbered) {
  lines->Clear();
  // GetNext follows the whole tree in order, so nodes under collapsed parents are listed too.
  for (const TTreeNode* node = tree->Items()->GetFirstNode(); node != nullptr; node = node->GetNext()) {
    const AnsiString marks = NodeMarks(node);
    AnsiString line = numbered ? Format("%s %.3d %s", {marks, node->AbsoluteIndex(), node->Text()})
                               : marks + " " + node->Text();
    // NodeMarks returns at least two marks, so there is always a first one to cut. It must be cut
    // by its full byte width, or half a character would remain.
    lines->Add(line.substr(kMarkBytes));
  }
}

void PrnTreeView(const AnsiString& title, const TCustomTreeView* tree, Integer textSize, Integer outline) {
  // Stands before the try, so a job that fails to start goes straight to the caller.
  PrnBeginDoc(poPortrait);
  try {
    PrnLayout = PrnPageLayout(80, 0, 1, 0.5, 0.3, 1.3, 0.4, 1, 0, 0);
    PrnPageNo = 1;
    TStringList lines;
    TreeOutlineLines(tree, &lines, outline, false);
    const AnsiString heading = Format("   %s     %s", {title, DateToStr(TodayDate())});
    AnsiString rule = "    ";
    for (int i = 0; i < 18; ++i) rule += "━";

    const TPrnLayout& layout = PrnLayout;
    const Integer rows = layout.Rows;
    // With 80 rows a page holds 160 lines: index 79 ends the left column, 80 starts the right one,
    // and 160 starts the next page.
    const Integer perPage = 2 * rows;
    const Integer headingX = layout.HeaderRect.Left + PrnCmToDotX(1);
    const Integer headingY = layout.HeaderRect.Top + PrnCmToDotY(0.2);
    const Integer firstLineY = headingY + 3 * layout.RowHeight + PrnCmToDotY(0.1) + PrnCmToDotY(0.1);
    const Integer columnWidth = layout.BodyRect.Width() / 2;
    const Integer count = lines.Count();
    // An empty tree still prints its heading, so that the page says what it is.
    for (Integer i = 0; i < count || (i == 0 && count == 0); ++i) {
      if (i % perPage == 0) {
        PrnTextOut(headingX, headingY, heading, 10, clBlack);
        PrnTextOut(headingX, headingY + layout.RowHeight, rule, 10, clBlack);
        PrnTextOut(layout.HeaderRect.Right - PrnCmToDotX(2), headingY, Format("Pno:%4d", {PrnPageNo}), 10,
                   clBlack);
      }
      if (count == 0) break;
      const Integer column = (i / rows) % 2;
      const Integer row = i % rows;
      PrnTextOut(layout.HeaderRect.Left + PrnCmToDotX(0.2) + column * columnWidth,
                 firstLineY + row * layout.RowHeight, lines.Strings(i), textSize, clBlack);
      // A new page is begun only when another line follows, so exactly 160 lines do not leave a
      // page without lines at the end.
      if (i % perPage == perPage - 1 && i + 1 < count) {
        PrnNewPage();
      }
    }
    PrnEndDoc();
  } catch (...) {
    // Abort raises its own error when no job is running, and that would hide the one being passed
    // on.
    if (Printer()->Printing()) Printer()->Abort();
    throw;
  }
}
