// The dish collections "献立集": the dishes of the dish table's current filter, loaded into CookPrintList,
// printed ten a page with their pictures (the photo list) or twenty-five a page with their values (the
// detail list). The text of each row and the place of each dish on its page are plain routines; the
// printouts draw them through the print layout of the base library. Main thread only.
#pragma once

#include <vector>

#include "services/shared_records.h"
#include "base/print_layout.h"
#include "platform/rtl/sys_types.h"

class TROVADADataSet;

// Counted up by one at the start of every dish-collection printout; the page headers show it.
extern Integer CookPrintCounter;

// The rows a page of each printout holds.
inline constexpr Integer kCookPhotoRows = 10;
inline constexpr Integer kCookDetailRows = 25;

// CookPrintList sized to the table's filtered count CookPrintCount and filled with the records the filter
// lets through, in table order; the table's position is kept.
void CookPrintListLoad(TROVADADataSet* Table);

// The text cell of one dish, its lines joined by CR LF.
AnsiString CookPhotoListText(const TSelRyouri0& Dish);
AnsiString CookDetailListText(const TSelRyouri0& Dish);

// Where dish N (from 0) of Count goes: its row on the page, whether the page header comes before it, and
// whether a new page follows it.
struct TCookPrintSlot {
  Integer Row = 0;
  bool Header = false;
  bool NewPageAfter = false;
};
TCookPrintSlot CookPrintSlot(Integer N, Integer Count, Integer RowsPerPage);

// The full path of a dish picture in the program's "bdata" folder; "" for an empty name and for one that
// is no bare file name (a folder, a drive or ".." in it), so that nothing outside that folder is touched.
AnsiString DishPicturePath(const AnsiString& Gazou);

// The lines of Text (split at CR LF) spread evenly over the rectangle's height less 0.2 cm, from 0.1 cm
// below its top, in the font size.
void PrnTextLines(const TRect& Cell, const AnsiString& Text, Integer Size);
// The page header of a dish collection: the title and class text, "Max=" with CookPrintCount, and the
// boxed table of the columns.
void CookPrintPageHeader(const AnsiString& ClassText, const std::vector<PBoxTdat>& Boxes);

// The printouts of CookPrintList (load it first with CookPrintListLoad). Title is the caller's name for the
// list and is not printed; ClassText heads each page. With no dishes only the job's start and end happen.
void CookPrintPhotoList(const AnsiString& Title, const AnsiString& ClassText, TROVADADataSet* Table);
void CookPrintDetailList(const AnsiString& Title, const AnsiString& ClassText, TROVADADataSet* Table);
