/*
 * Holds the client window's decisions as plain functions over text, numbers and record blocks. The
 * filter of a tab or sub-button goes into BuildSelectList, whose lines end in the client's block
 * index; SelectLineName and SelectLinePosition read such a line back. The remaining functions size
 * the name grid, word its count, and build the choice menu, whose item order must agree with the
 * switch in ClientChoiceResult.
 */
#include "app/clients/client_select_rules.h"

#include <algorithm>

#include "base/input_fields.h"
#include "base/kana.h"
#include "platform/rtl/format.h"
#include "platform/rtl/numbers.h"
#include "platform/rtl/strings.h"

const char* const kSelectTabCaptions[kSelectTabCount] = {"全", "あ", "か", "さ", "た", "な", "は",
                                                        "ま", "や", "ら", "わ", "1",  "A"};

AnsiString SelectTabFilter(Integer tabIndex) {
  // Tab 0 is "全", so kana tab 1 takes row 0 of KanaRows.
  if (tabIndex >= 1 && tabIndex <= 10) return KanaRows[tabIndex - 1];
  if (tabIndex == 0 || tabIndex == 11 || tabIndex == 12) return InputFilterChars(kSelectTabCaptions[tabIndex]);
  return "";
}

bool KanaPanelShown(Integer clientCount, Integer tabIndex) {
  return clientCount > 6 && tabIndex >= 1 && tabIndex <= 10;
}

AnsiString KanaButtonCaption(Integer tabIndex, Integer button) {
  if (tabIndex < 1 || tabIndex > 10 || button < 0 || button > 4) return "";
  // Takes a single char, so a row must hold one char for each kana.
  return AnsiString(1, KanaRows[tabIndex - 1][button]);
}

void BuildSelectList(const std::vector<TKokyakuKoz>& blocks, Integer count, const AnsiString& filter,
                     TStrings* display) {
  display->Clear();
  const Integer n = std::min<Integer>(count, static_cast<Integer>(blocks.size()));
  TStringList lines;
  for (Integer i = 0; i < n; ++i) {
    const TKojinKoz& k = blocks[i].Kojin;
    if (!MatchesInputFilter(filter, k.Yomi)) continue;
    // The index is written into the line because the sort would otherwise lose the way back to the
    // block.
    lines.Add(Format("%s,%s,%d", {k.Yomi, k.Name, i}));
  }
  lines.Sort();
  display->AddStrings(&lines);
}

AnsiString SelectLineName(const AnsiString& line) {
  const size_t first = line.find(',');
  const size_t last = line.rfind(',');
  if (first == AnsiString::npos) return "";
  if (last == first) return line.substr(first + 1);
  return line.substr(first + 1, last - first - 1);
}

Integer SelectLinePosition(const AnsiString& line) {
  const size_t last = line.rfind(',');
  // With a single comma the last field is the name, so "ｱｵｷ,7" gives -1, not 7.
  if (last == AnsiString::npos || line.find(',') == last) return -1;
  return StrToIntDef(Trim(line.substr(last + 1)), -1);
}

Integer NameGridRowCount(Integer count) {
  // Rounds up: 91 names need (91 + 5) / 6 = 16 rows.
  return std::max<Integer>(kNameGridRows, (count + kNameGridCols - 1) / kNameGridCols);
}

AnsiString SelectCountText(Integer shown, Integer all) { return Format("%d / %d 名", {shown, all}); }

Integer ClientChoiceResult(Integer chosen, bool flag, const std::function<AnsiString()>& select,
                           AnsiString& code) {
  switch (chosen) {
    case 0:
      return 1;
    case 1: {
      // An unset select counts as no code picked, and code then keeps its value.
      const AnsiString picked = select ? select() : AnsiString();
      if (!picked.empty()) {
        code = picked;
        return 2;
      }
      return flag ? 9 : 4;
    }
    case 2:
      // With the flag item 2 is "継続"; without it, the way back has moved up to this index.
      return flag ? 9 : 4;
    case 3:
      return 4;
    default:
      return 0;
  }
}

AnsiString MenuWithReturnItems(const AnsiString& items, bool flag) {
  return items + (flag ? ",継続,メニュ－へ戻る" : ",メニュ－へ戻る");
}

AnsiString ClientChoiceItems(bool flag) { return MenuWithReturnItems("新規利用者,登録済み利用者", flag); }
