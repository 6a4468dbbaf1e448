/*
 * Prints the dishes of CookPrintList as numbered rows, each with a picture and a text cell. The
 * loader copies the filtered table into the list, and both printouts then hand their rows per
 * page, picture width, font size and text routine to one shared loop, which asks CookPrintSlot for
 * each dish's place and draws through the global PrnLayout. A cell's text travels as one string
 * with CR LF between its lines and is split again when drawn. The list must be loaded before a
 * printout, and PrnLayout must be set before a header or row is drawn.
 */
#include "app/clients/dish_printouts.h"

#include "app/clients/dish_cache.h"
#include "base/folders.h"
#include "services/table_helpers.h"
#include "base/print_job.h"
#include "db/components/dataset.h"
#include "base/date_texts.h"
#include "platform/rtl/format.h"
#include "platform/rtl/strings.h"
#include "platform/vcl/printers.h"

Integer CookPrintCounter = 0;

namespace {

constexpr TColor kTitleBandColor = static_cast<TColor>(0xFFDBC8);
const char* const kLineBreak = "\r\n";

// The break goes only between lines: one after the last would make PrnTextLines count an extra
// empty line and squeeze the rest.
AnsiString JoinLines(const std::vector<AnsiString>& Lines) {
  AnsiString text;
  for (size_t i = 0; i < Lines.size(); ++i) {
    if (i > 0) text += kLineBreak;
    text += Lines[i];
  }
  return text;
}

// One printout: Rows dishes a page, the picture column PictureWidth cm wide, the text cell in TextSize.
void CookPrintDishes(const AnsiString& ClassText, Integer Rows, double PictureWidth, Integer TextSize,
                     AnsiString (*CellText)(const TSelRyouri0&)) {
  PrnBeginDoc(poPortrait);
  try {
    // The header band from 0.2 cm to the body at 2.3 cm holds the page header, the count and the table's
    // heading row; the class text stands in the footer band.
    PrnLayout = PrnPageLayout(Rows, 1, 0.7, 0, 0.2, 2.3, 0.8, 0.3, 0, 0.5);
    std::vector<PBoxTdat> boxes;
    // Four edges bound three columns: with a picture width of 3.5 they lie at 0, 0.8, 4.3 and 14.3
    // cm, and boxes[3] serves below as the right edge of the text.
    PrnBoxColumns(PrnLayout.FrameRect, boxes, {0, 0.8, 0.8 + PictureWidth, 0.8 + PictureWidth + 10.0},
                  {" No", "画像", " ﾃｷｽﾄ"});
    ++CookPrintCounter;
    const Integer count = static_cast<Integer>(CookPrintList.size());
    for (Integer n = 0; n < count; ++n) {
      const TCookPrintSlot slot = CookPrintSlot(n, count, Rows);
      if (slot.Header) CookPrintPageHeader(ClassText, boxes);
      const TSelRyouri0& dish = CookPrintList[n];
      const Integer top = PrnLayout.BodyRect.Top + slot.Row * PrnLayout.RowHeight;
      const Integer bottom = top + PrnLayout.RowHeight;
      PrnTextOut(boxes[0].X + PrnCmToDotX(0.1), top + PrnCmToDotY(0.1), Format("%4d", {n + 1}), 8, clBlack);
      PrnTextLines(Rect(boxes[2].X + PrnCmToDotX(0.1), top, boxes[3].X, bottom), CellText(dish), TextSize);
      const AnsiString picture = DishPicturePath(SelRyouri0ToRyouriVal(dish).Gazou);
      if (!picture.empty()) {
        PrnPictureFile(Rect(boxes[1].X + PrnCmToDotX(0.1), top + PrnCmToDotY(0.1), boxes[2].X - PrnCmToDotX(0.1),
                            bottom - PrnCmToDotY(0.1)),
                       picture);
      }
      if (slot.NewPageAfter) PrnNewPage();
    }
  } catch (...) {
    // A failed job is dropped rather than left open in the printer, and the error still reaches
    // the caller; PrnEndDoc runs only after a loop without errors.
    if (Printer()->Printing()) Printer()->Abort();
    throw;
  }
  PrnEndDoc();
}

}  // namespace

void CookPrintListLoad(TROVADADataSet* Table) {
  Integer unfiltered = 0;
  Integer filtered = 0;
  FilterCountText(Table, unfiltered, filtered);
  CookPrintCount = filtered;
  CookPrintList.assign(static_cast<size_t>(filtered), TSelRyouri0());
  // The count is taken again from what was really read, and the list is cut to it, so that "Max="
  // and the number of printed rows agree.
  CookPrintCount = CookTableToCache(Table, CookPrintList, filtered - 1);
  CookPrintList.resize(static_cast<size_t>(CookPrintCount));
}

AnsiString CookPhotoListText(const TSelRyouri0& Dish) {
  const TRyouriVal v = SelRyouri0ToRyouriVal(Dish);
  std::vector<AnsiString> lines;
  lines.push_back(Format(" %4d    %10s    %20s  ", {v.Id, v.Rcode, v.Rkana}));
  lines.push_back(Format(" %-20s   %s ", {v.Rname, v.Bunrui}));
  // Starts at 0, 5 and 10, so the three lines show slots 0 to 14.
  for (Integer first = 0; first <= 10; first += 5) {
    AnsiString line = Format(" %5g     %5g     %5g     %5g     %5g ",
                             {v.Val[first], v.Val[first + 1], v.Val[first + 2], v.Val[first + 3], v.Val[first + 4]});
    if (first == 10) line += " ";
    lines.push_back(line);
  }
  return JoinLines(lines);
}

AnsiString CookDetailListText(const TSelRyouri0& Dish) {
  const TRyouriVal v = SelRyouri0ToRyouriVal(Dish);
  std::vector<AnsiString> lines;
  lines.push_back(Format("%4d [%8s] %-15s %-20s   %s", {v.Id, v.Rcode, v.Rkana, v.Rname, v.Bunrui}));
  lines.push_back(Format(" %5g  %5g  %5g  %5g  %5g %5gKCal", {v.Val[1], v.Val[2], v.Val[3], v.Val[4], v.Val[5], v.Val[8]}));
  // gr, Prot, Fat, Carbo, K and P; a value of 0 leaves its brackets empty.
  AnsiString nutrients;
  for (Integer slot = 11; slot <= 16; ++slot) {
    // An empty text padded to 7 keeps the bracket as wide as one with a number, so the columns
    // stay in line.
    nutrients += v.Val[slot] == 0 ? Format(" [%7s]  ", {AnsiString()}) : Format(" [%7g]  ", {v.Val[slot]});
  }
  lines.push_back(nutrients);
  return JoinLines(lines);
}

TCookPrintSlot CookPrintSlot(Integer N, Integer Count, Integer RowsPerPage) {
  TCookPrintSlot slot;
  // Keeps the remainder below from dividing by zero.
  if (RowsPerPage <= 0) RowsPerPage = 1;
  slot.Row = N % RowsPerPage;
  slot.Header = slot.Row == 0;
  // With 25 rows, dish 24 of 26 ends its page and asks for a new one, while dish 24 of 25 does
  // not, so no blank page trails the job.
  slot.NewPageAfter = slot.Row == RowsPerPage - 1 && N + 1 < Count;
  return slot;
}

AnsiString DishPicturePath(const AnsiString& Gazou) {
  const AnsiString name = Trim(Gazou);
  if (name.empty() || !IsPlainFileName(name)) return AnsiString();
  EnsureProgramFolders();
  return BDataFolder + "\\" + name;
}

void PrnTextLines(const TRect& Cell, const AnsiString& Text, Integer Size) {
  std::vector<AnsiString> lines;
  size_t start = 0;
  for (;;) {
    const size_t end = Text.find(kLineBreak, start);
    lines.push_back(Text.substr(start, end == AnsiString::npos ? AnsiString::npos : end - start));
    if (end == AnsiString::npos) break;
    start = end + 2;
  }
  // Even an empty text gives one line, so the divisor is never 0. Five lines in a row of 2.6 cm
  // stand (2.6 - 0.2) / 5 = 0.48 cm apart.
  const Integer step = (Cell.Height() - PrnCmToDotY(0.2)) / static_cast<Integer>(lines.size());
  const Integer top = Cell.Top + PrnCmToDotY(0.1);
  for (size_t i = 0; i < lines.size(); ++i) {
    PrnTextOut(Cell.Left, top + static_cast<Integer>(i) * step, lines[i], Size, clBlack);
  }
}

void CookPrintPageHeader(const AnsiString& ClassText, const std::vector<PBoxTdat>& Boxes) {
  PrnPageHeader(PrnLayout.HeaderRect, Format("献立集     (%s)", {ClassText}), ClassText, TodayDate(), CookPrintCounter, 3,
                18, 9);
  PrnTextOut(PrnLayout.HeaderRect.Left + PrnCmToDotX(12), PrnLayout.HeaderRect.Top + PrnCmToDotY(0.6),
             Format("Max=%4d", {CookPrintCount}), 10, clBlack);
  PrnBoxTable(PrnLayout, Boxes, 9, 1, static_cast<Integer>(Boxes.size()) - 1, 1, static_cast<Integer>(Boxes.size()) - 2,
              clBlack, kTitleBandColor);
}

void CookPrintPhotoList(const AnsiString& /*Title*/, const AnsiString& ClassText, TROVADADataSet* /*Table*/) {
  CookPrintDishes(ClassText, kCookPhotoRows, 3.5, 11, CookPhotoListText);
}

void CookPrintDetailList(const AnsiString& /*Title*/, const AnsiString& ClassText, TROVADADataSet* /*Table*/) {
  CookPrintDishes(ClassText, kCookDetailRows, 2.5, 9, CookDetailListText);
}
