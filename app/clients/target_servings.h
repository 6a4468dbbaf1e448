// The rules of the target servings table: the guide row of an energy, the rows with their milk and fruit
// values by age, the class marked for a client, the additions of pregnancy and lactation, salt and potassium,
// the candidate target row, the messages of the table and the checks of the target row as it is typed.
// Plain routines; the frame calls them.
#pragma once

#include <array>

#include "platform/rtl/sys_types.h"

constexpr Integer kTargetTableRows = 9;
constexpr Integer kTargetRowValues = 8;  // energy, the five groups, salt, potassium

// Group colours (TColor values) of the energy column and the five groups, the marking colour and the
// selection colour while the user browses.
extern const Integer kTargetGroupColors[6];
constexpr Integer kTargetMarkColor = 0x4080FF;
constexpr Integer kTargetBrowseColor = 0xDEFFBD;

// Below 1400 counts as 1400, above 3000 as 3000, else rounded to the nearest 200 with halves upwards; the row
// is (energy - 1400) div 200.
Integer TargetRowOfEnergy(Integer Energy);

// The six cells of a table row: energy, 主食, 副菜, 主菜 and the 乳製品 and 果物 values for the age (19 and
// over, or 18 and under). A row outside 0-8 gives six empty cells.
std::array<AnsiString, 6> TargetTableRow(Integer Row, Integer Age);

// The class a client is marked at: class button (plTosiB1-7), arrow (ArrowLIne1-10) and energy group
// (SnSe1B1-3). Ages above 69 count as 70; activity 1 and 2 are "普通以上", anything else low.
struct TTargetClassMark {
  Integer ClassButton = 0;
  Integer Arrow = 0;
  Integer Group = 0;
};
// False (nothing marked) for a client under 6 years or a sex/state outside 0-5.
bool TargetClassMarkOf(Integer SexState, Integer Age, Integer Activity, TTargetClassMark& Mark);

// Salt (g): male under 50 "9", every other sex/state under 50 "7.5", everybody 50 and over "6".
AnsiString TargetSalt(Integer SexState, Integer Age);
// Potassium (mg) by age and sex/state; lactating (5) 2400; empty for ages outside 1 to 120.
AnsiString TargetPotassium(Integer SexState, Integer Age);

// The six cells with the additions of sex/state 2-5: energy becomes its upper end plus the stage's extra
// energy, a group that gets a serving becomes low～(high + 1), or high + 1 when both ends are equal. Other
// states return the cells unchanged.
std::array<AnsiString, 6> TargetAddLifeStage(const std::array<AnsiString, 6>& Cells, Integer SexState);

// The candidate target row of six table cells: additions, salt and potassium, each value followed by ",".
AnsiString TargetCandidate(const std::array<AnsiString, 6>& Cells, Integer SexState, Integer Age);

// The text of MesText for a message kind (0-4) and the selected row; empty lines of an unknown kind.
AnsiString TargetRowMessage(Integer Kind, Integer Row);
// The two captions of the message panel: 0 the confirmation, 1 the range hint, else empty.
std::array<AnsiString, 2> TargetPanelMessage(Integer N);
// The note button's caption for sex/state 2-5.
AnsiString TargetLifeStageCaption(const AnsiString& SexText);
extern const char* const kTargetChooseCaption;

// Whether the target row grid accepts the character key in the column: digits, "." and, in the group
// columns 1-5, "-"; Backspace passes everywhere so that a typed cell can be corrected.
bool TargetKeyAccepted(Integer Col, char Key);

// Checks the target row's eight cells: false at the first empty (trimmed) cell; each filled cell before it
// has every "-" replaced by "～".
bool TargetRowComplete(std::array<AnsiString, kTargetRowValues>& Cells);

// The eight values of a target row text (split at the commas; missing values empty).
std::array<AnsiString, kTargetRowValues> TargetRowValues(const AnsiString& Text);
// The eight values joined, each followed by ",".
AnsiString TargetRowText(const std::array<AnsiString, kTargetRowValues>& Values);
