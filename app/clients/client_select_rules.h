// The rules of the client selection window, without windows: the filter characters of its thirteen tabs and
// of the kana sub-buttons, when the kana panel shows, the sorted display list of the clients that pass a
// filter, the name grid's cells and rows, and the result of the client choice menu. Main thread only.
#pragma once

#include <functional>
#include <vector>

#include "services/shared_records.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/sys_types.h"

// The captions of the tabs: "全", "あ" ... "わ", "1", "A".
constexpr Integer kSelectTabCount = 13;
extern const char* const kSelectTabCaptions[kSelectTabCount];

// The name grid: 6 columns, 15 rows visible.
constexpr Integer kNameGridCols = 6;
constexpr Integer kNameGridRows = 15;

// The characters tab tabIndex accepts: tab 0 "全" (everything), the kana tabs 1 to 10 exactly the five
// half-width characters of their row in KanaRows (や ﾔｲﾕｴﾖ, わ ﾜｲｳｴｦ), tab 11 the digits and ".+-/*", tab 12
// the ASCII letters. Any other index gives "" (nothing passes).
AnsiString SelectTabFilter(Integer tabIndex);

// The kana panel shows on the kana tabs 1 to 10 when the whole client list holds more than 6 clients.
bool KanaPanelShown(Integer clientCount, Integer tabIndex);

// The caption of sub-button button (0-4) of kana tab tabIndex: one character of the tab's row; "" for a tab
// without a row.
AnsiString KanaButtonCaption(Integer tabIndex, Integer button);

// One line per client of blocks (position i is block i) whose trimmed reading starts with one of filter's
// characters ("全": every client), as "reading,name,position", sorted by the locale comparison of whole
// lines ignoring case. Blocks beyond count are not read.
void BuildSelectList(const std::vector<TKokyakuKoz>& blocks, Integer count, const AnsiString& filter,
                     TStrings* display);

// The name and the position of a display line. The position is the field after the last comma, so a name
// holding a comma still finds its client; -1 when it is missing.
AnsiString SelectLineName(const AnsiString& line);
Integer SelectLinePosition(const AnsiString& line);

// Rows the name grid needs for count names: 15, more when the names need more.
Integer NameGridRowCount(Integer count);
// Display-list index of cell (col, row): col + row * 6.
inline Integer NameCellIndex(Integer col, Integer row) { return col + row * kNameGridCols; }

// The status bar's count: "shown / all 名".
AnsiString SelectCountText(Integer shown, Integer all);

// The result of the client choice menu for the chosen index (-1: closed without a choice), with flag the
// caller's offer of "継続": 0 new client gives 1; 1 registered client calls select, and its code (stored in
// code) gives 2, no code 9 with the flag and 4 without; 2 gives 9 with the flag ("継続") and 4 without
// ("メニュ－へ戻る"); 3 gives 4; no choice 0.
Integer ClientChoiceResult(Integer chosen, bool flag, const std::function<AnsiString()>& select,
                           AnsiString& code);
// The items of a menu with the way back: ",継続,メニュ－へ戻る" added when flag offers "継続", else
// ",メニュ－へ戻る".
AnsiString MenuWithReturnItems(const AnsiString& items, bool flag);
// The items the client choice menu shows for the flag.
AnsiString ClientChoiceItems(bool flag);
