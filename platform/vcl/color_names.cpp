/*
 * Translates between colours and the texts that stand for them by walking one constant table from
 * the top. StringToColor and ColorToString try the table first and fall back to a number, so a
 * text written by one is read back by the other as the same colour.
 */
#include "platform/vcl/color_names.h"

#include "platform/rtl/numbers.h"
#include "platform/rtl/strings.h"

namespace {

struct TColorName {
  TColor Color;
  const char* Name;
};

// The first name of a colour is the one it is written as (clSilver before clLtGray, clGray before clDkGray).
constexpr TColorName kColorNames[] = {
    {clBlack, "clBlack"},
    {clMaroon, "clMaroon"},
    {clGreen, "clGreen"},
    {clOlive, "clOlive"},
    {clNavy, "clNavy"},
    {clPurple, "clPurple"},
    {clTeal, "clTeal"},
    {clGray, "clGray"},
    {clSilver, "clSilver"},
    {clRed, "clRed"},
    {clLime, "clLime"},
    {clYellow, "clYellow"},
    {clBlue, "clBlue"},
    {clFuchsia, "clFuchsia"},
    {clAqua, "clAqua"},
    {clWhite, "clWhite"},
    {clMoneyGreen, "clMoneyGreen"},
    {clSkyBlue, "clSkyBlue"},
    {clCream, "clCream"},
    {clMedGray, "clMedGray"},
    {clLtGray, "clLtGray"},
    {clDkGray, "clDkGray"},
    {clNone, "clNone"},
    {clDefault, "clDefault"},
    {clScrollBar, "clScrollBar"},
    {clBackground, "clBackground"},
    {clActiveCaption, "clActiveCaption"},
    {clInactiveCaption, "clInactiveCaption"},
    {clMenu, "clMenu"},
    {clWindow, "clWindow"},
    {clWindowFrame, "clWindowFrame"},
    {clMenuText, "clMenuText"},
    {clWindowText, "clWindowText"},
    {clCaptionText, "clCaptionText"},
    {clActiveBorder, "clActiveBorder"},
    {clInactiveBorder, "clInactiveBorder"},
    {clAppWorkSpace, "clAppWorkSpace"},
    {clHighlight, "clHighlight"},
    {clHighlightText, "clHighlightText"},
    {clBtnFace, "clBtnFace"},
    {clBtnShadow, "clBtnShadow"},
    {clGrayText, "clGrayText"},
    {clBtnText, "clBtnText"},
    {clInactiveCaptionText, "clInactiveCaptionText"},
    {clBtnHighlight, "clBtnHighlight"},
    {cl3DDkShadow, "cl3DDkShadow"},
    {cl3DLight, "cl3DLight"},
    {clInfoText, "clInfoText"},
    {clInfoBk, "clInfoBk"},
    {clHotLight, "clHotLight"},
    {clGradientActiveCaption, "clGradientActiveCaption"},
    {clGradientInactiveCaption, "clGradientInactiveCaption"},
    {clMenuHighlight, "clMenuHighlight"},
    {clMenuBar, "clMenuBar"},
};

}  // namespace

// SameText ignores case, so "CLRED" finds clRed. Color is written on a match and left alone
// otherwise.
bool IdentToColor(const AnsiString& Ident, TColor& Color) {
  for (const TColorName& entry : kColorNames) {
    if (SameText(Ident, entry.Name)) {
      Color = entry.Color;
      return true;
    }
  }
  return false;
}

// The search stops at the first match, so where two names share a value the order of the table
// decides: clLtGray is written as "clSilver". Moving rows can change the texts written.
bool ColorToIdent(TColor Color, AnsiString& Ident) {
  for (const TColorName& entry : kColorNames) {
    if (entry.Color == Color) {
      Ident = entry.Name;
      return true;
    }
  }
  return false;
}

AnsiString ColorToString(TColor Color) {
  AnsiString name;
  if (ColorToIdent(Color, name)) return name;
  // Padding to eight digits gives 0xFFF4FF as "$00FFF4FF"; the leading "$" makes StrToInt read it
  // back as hexadecimal.
  return "$" + IntToHex(Color, 8);
}

TColor StringToColor(const AnsiString& Text) {
  // Left without a value: it is read only after IdentToColor returned true, which sets it.
  TColor color;
  if (IdentToColor(Text, color)) return color;
  return StrToInt(Text);
}
