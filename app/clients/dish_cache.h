// The dish cache: every dish of the dish table read once per run into memory, the search over it, the list of
// hits of the last search, and the dish chosen last, shared by the dish selection, the dish master, the
// printouts and the daily record. Main thread only (the shared variables are plain).
#pragma once

#include <vector>

#include "services/shared_records.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/sys_types.h"

class TDataSet;

// The dish chosen in the dish selection; its Id is 0 when nothing is chosen.
extern TRyouriVal ChosenRyouri;
// The hits of the last search, sorted by dish name: each entry's text is the dish name (cut to 40 bytes), and
// its cache index is kept apart from the name (CookHitIndex), so a name holding "," chooses the right dish.
extern TStringList CookHitList;
// The dish cache and the number of dishes in it (the table's records with its filter off).
extern std::vector<TSelRyouri0>& CookCache;
extern Integer CookCount;
// The dish code of each dish of the cache, in the cache's order.
extern TStringList& CookCodeList;
// The dishes of the dish table as currently filtered, for the printouts, and their number.
extern std::vector<TSelRyouri0>& CookPrintList;
extern Integer CookPrintCount;

// Adds a hit to CookHitList (not sorted yet); the cache index of the entry at Index, -1 for none.
void CookHitAdd(const AnsiString& Name, Integer CacheIndex);
Integer CookHitIndex(Integer Index);

// Loads the dish cache from the dish table when it is not loaded in this run (or was marked stale by a post
// or a delete): all records with the filter off; the table's filter and position stay as they were.
void CookCacheLoad(TDataSet* Table);
// Marks the cache stale, so the next CookCacheLoad or DishFromCache reads the table again.
void CookCacheInvalidate();
// Reads the table from its first record to its end into Cache (emptied first; at most Last + 1 dishes), each
// dish's texts cut to their lengths and its value fields 5 to 21 as a comma text. The table's position comes
// back and its controls are enabled again, also when reading fails. Filling CookCache refills CookCodeList.
// Returns the number of dishes read.
Integer CookTableToCache(TDataSet* Table, std::vector<TSelRyouri0>& Cache, Integer Last);
// The hits of the cache for a part of the name, a class text (comma words, all of which the dish's class must
// hold) and a letter tab (the first character of the reading): their number, and their cache indexes as
// decimal texts into Hits, in cache order.
Integer CookSearch(const AnsiString& NamePart, const AnsiString& ClassText, const AnsiString& TabText,
                   TStrings* Hits);

// Installs CookCacheLoad over the data module's dish table as the loader of the daily record's dish lookup.
void InstallCookCacheLoader();
