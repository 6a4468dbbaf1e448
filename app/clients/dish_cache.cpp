#include "app/clients/dish_cache.h"

TRyouriVal ChosenRyouri;
TStringList CookHitList;
std::vector<TSelRyouri0>& CookCache = SelRyouriCache;
Integer CookCount = 0;
TStringList& CookCodeList = SelRyouriCodes;
std::vector<TSelRyouri0>& CookPrintList = SelRyouriCache2;
Integer CookPrintCount = 0;

void CookHitAdd(const AnsiString&, Integer) {}
Integer CookHitIndex(Integer) { return -1; }
void CookCacheLoad(TDataSet*) {}
void CookCacheInvalidate() {}
Integer CookTableToCache(TDataSet*, std::vector<TSelRyouri0>&, Integer) { return 0; }
Integer CookSearch(const AnsiString&, const AnsiString&, const AnsiString&, TStrings*) { return 0; }
void InstallCookCacheLoader() {}
