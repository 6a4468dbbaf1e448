// Rich text as our rich edits and the definition files hold it: a reader and a writer of the part of RTF
// they use. The text is a list of runs, each with its font, size, style and colours; paragraphs and line
// breaks live in the text. Groups, \rtf1, \ansicpg932, the font and colour tables, \f, \fs, \b, \i, \ul,
// \cf, \highlight, \plain, \par, \line, \tab, \'hh (bytes of CP932 text) and \uN are read; "{\*...}" groups,
// the destinations that hold no text (style sheets, document information, pictures, ...) and every other
// word are skipped. Plain functions, no state: any thread.
#pragma once

#include <string>
#include <vector>

#include "platform/vcl/graphics.h"

// What a run of text looks like. An empty or zero field means "as the control shows its own text".
struct TRtfFormat {
  std::string FontName;   // UTF-8
  Integer HalfPoints = 0;  // \fs: the size in half points
  TFontStyles Style = 0;  // fsBold, fsItalic, fsUnderline
  TColor Color = clNone;  // an RGB colour
  TColor Highlight = clNone;

  bool operator==(const TRtfFormat& o) const {
    return FontName == o.FontName && HalfPoints == o.HalfPoints && Style == o.Style && Color == o.Color &&
           Highlight == o.Highlight;
  }
  bool operator!=(const TRtfFormat& o) const { return !(*this == o); }
};

// UTF-8 text: "\n" ends a paragraph, U+2028 breaks a line inside one, "\t" is a tab.
struct TRtfRun {
  std::string Text;
  TRtfFormat Format;
};
using TRtfText = std::vector<TRtfRun>;

// The line separator of a run's text (UTF-8 of U+2028), which \line stands for.
inline constexpr const char* kRtfLineBreak = "\xE2\x80\xA8";

// True when Data starts with "{\rtf": only such data is read as RTF.
bool IsRtf(const AnsiString& Data);

// The runs of Data, neighbours of one format joined. Data that is not RTF is plain CP932 text (CR LF, CR or
// LF end a paragraph) in one run. Damaged RTF gives what could be read up to the damage or the end of the
// data; nothing is read past the end.
TRtfText ReadRtf(const AnsiString& Data);

// The runs as RTF (code page 932; characters outside it as \uN), which ReadRtf reads back to the same runs.
AnsiString WriteRtf(const TRtfText& Text);

// The runs' text one after another (UTF-8).
std::string RtfPlainText(const TRtfText& Text);
