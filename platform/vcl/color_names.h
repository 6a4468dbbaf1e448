// Colour names: the texts the program writes colours as in its settings ("clBlack", "clBtnFace"), and the
// number form ("$00FFF4FF") for a colour without a name. Pure functions over a constant table; any thread.
#pragma once

#include "platform/rtl/sys_types.h"
#include "platform/vcl/graphics.h"

// The colour of a name ("clRed", any case); false when the name is not one of them.
bool IdentToColor(const AnsiString& Ident, TColor& Color);
// The name of a colour; false when it has none.
bool ColorToIdent(TColor Color, AnsiString& Ident);
// The name when the colour has one, else "$" and its eight hexadecimal digits.
AnsiString ColorToString(TColor Color);
// A name, or a number in any form StrToInt reads ("$00FF0000", "16711680"); EConvertError otherwise.
TColor StringToColor(const AnsiString& Text);
