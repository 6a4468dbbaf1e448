/*
 * Turns RTF or plain CP932 text into runs of formatted UTF-8 text, and writes such runs as RTF.
 * The reader passes over the bytes once and sends braces, control words and text each to their own
 * method, with the format in force in S and those of the enclosing groups on Stack. Text bytes
 * gather in Pending; Flush converts them and hands them to Sink, which adds them to a font name
 * or, through Append, to the runs. Pending bytes belong to the current S, so Flush has to run
 * before S changes. The writer first collects fonts and colours into tables, then writes the runs
 * that refer to them by index.
 */
#include "platform/vcl/rtf.h"

#include <QString>

#include <algorithm>
#include <cstdio>
#include <map>

#include "platform/rtl/mbcs.h"
#include "platform/rtl/text_codec.h"

namespace {

// Deeper groups than this are read as skipped: damaged data cannot make the group stack grow without end.
constexpr size_t kMaxDepth = 1024;
// 3276 half points are 1638 points; a larger \fs is cut to this.
constexpr Integer kMaxHalfPoints = 3276;

// Written out for ASCII alone, so the locale has no say and the high bytes of CP932 text never
// count as letters.
bool IsAsciiLetter(char C) { return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z'); }
bool IsDigit(char C) { return C >= '0' && C <= '9'; }

int HexValue(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  return -1;
}

// Destinations whose group holds no text of the document.
bool IsSkippedDestination(const std::string& Word) {
  static const char* const kWords[] = {
      "stylesheet", "info",       "pict",         "object",    "header",     "headerl",   "headerr",
      "headerf",    "footer",     "footerl",      "footerr",   "footerf",    "footnote",  "fldinst",
      "listtable",  "listoverridetable", "rsidtbl", "generator", "themedata", "colorschememapping",
      "latentstyles", "datastore", "xmlnstbl",    "filetbl",   "revtbl",     "falt",      "nonshppict",
      "bkmkstart",  "bkmkend",    "annotation",   "atnid",     "atnauthor",  "comment",   "userprops",
      "mmathPr",    "pgdsctbl",   "template",     "xe",        "tc"};
  return std::find(std::begin(kWords), std::end(kWords), Word) != std::end(kWords);
}

// Where text goes: into the runs, into a font name, nowhere except for the ";" that ends a colour,
// or nowhere at all. A nested group starts with the destination of the group around it.
enum TDest { kBody, kFontTable, kColorTable, kSkip };

// What a group changes and its closing brace restores.
struct TGroupState {
  TDest Dest = kBody;
  Integer Font = -1;       // \f: an index into the font table, -1 for the default font
  Integer HalfPoints = 0;  // \fs
  TFontStyles Style = 0;
  Integer Color = -1;      // \cf: an index into the colour table
  Integer Highlight = -1;  // \highlight
  Integer Uc = 1;          // characters standing in for each \u
  Integer FontEntry = -1;  // in the font table: the font being named
};

class TRtfReader {
 public:
  explicit TRtfReader(const AnsiString& Data) : D(Data) {}

  // Needs data that starts with "{\rtf", which ReadRtf checks. The first brace is passed without a
  // push, so an empty Stack means the level of the document itself. The result is moved out, so a
  // reader serves for one call.
  TRtfText Read() {
    // The opening brace of the document.
    P = 1;
    while (P < D.size()) {
      const char c = D[P];
      if (c == '{') {
        ++P;
        OpenGroup();
      } else if (c == '}') {
        ++P;
        if (!CloseGroup()) break;  // the document's own group has ended
      } else if (c == '\\') {
        ++P;
        ReadControl();
      } else if (c == '\r' || c == '\n') {
        // Raw line breaks only lay out the file; paragraphs come from \par. Pending is left alone,
        // so text wrapped over two lines is still converted as one stretch.
        ++P;
      } else {
        // Text as it stands: a double-byte character is taken whole, so its trail byte is never a control.
        const size_t len = CharLengthAt(D, P);
        TextBytes(D.substr(P, len));
        P += len;
      }
    }
    // Data that ends without its closing brace still has its last text in Pending.
    Flush();
    return std::move(Out);
  }

 private:
  void OpenGroup() {
    // Has to come before SkippedDepth rises, because Sink drops everything while it is above zero
    // and the text before the group would be lost.
    Flush();
    SkipChars = 0;
    // Groups too deep are only counted, not saved. Of 5000 nested braces the first 1024 save a
    // state and 3976 raise the counter; the closing braces lower the counter first and then
    // restore the states.
    if (SkippedDepth > 0 || Stack.size() >= kMaxDepth) {
      ++SkippedDepth;
      return;
    }
    // S itself stays as it is, so the inner group inherits the outer format and destination.
    Stack.push_back(S);
  }

  // False when the brace closes the document.
  bool CloseGroup() {
    // The text read so far belongs to the inner format: in "{\b b}c" the b must be stored while S
    // is still bold.
    Flush();
    SkipChars = 0;
    if (SkippedDepth > 0) {
      --SkippedDepth;
      return true;
    }
    // A font entry closed without its ";" is still named here. A name already ended by ";" has
    // been cleared from FontName, and the count test keeps an existing entry from being replaced.
    if (S.Dest == kFontTable && S.FontEntry >= 0 && !FontName.empty() && Fonts.count(S.FontEntry) == 0) {
      EndFontName();
    }
    if (Stack.empty()) return false;
    S = Stack.back();
    Stack.pop_back();
    return true;
  }

  void ReadControl() {
    if (P >= D.size()) return;
    const char c = D[P];
    if (IsAsciiLetter(c)) {
      ReadWord();
      return;
    }
    ++P;
    // The symbol is consumed even where text is skipped, so that \{ and \} are not taken for
    // braces and upset the group count.
    if (SkippedDepth > 0) {
      if (c == '\'' && P + 1 < D.size()) P += 2;
      return;
    }
    switch (c) {
      case '\'': {
        const int hi = P < D.size() ? HexValue(D[P]) : -1;
        const int lo = hi >= 0 && P + 1 < D.size() ? HexValue(D[P + 1]) : -1;
        // lo is -1 whenever hi is, so one test covers both digits. In \'zz nothing more is
        // consumed and "zz" is read as text.
        if (lo < 0) {
          if (hi >= 0) ++P;  // a broken escape is dropped with its one digit
          return;
        }
        P += 2;
        // Each escape gives a single byte; the two halves of a character, as in \'93\'fa for 日,
        // meet in Pending before conversion.
        TextBytes(std::string(1, static_cast<char>(hi * 16 + lo)));
        return;
      }
      case '\\':
      case '{':
      case '}':
        TextBytes(std::string(1, c));
        return;
      case '~':
        Unicode(0x00A0);
        return;
      case '_':
        Unicode(0x2011);
        return;
      case '*':
        Flush();
        S.Dest = kSkip;
        return;
      case '\r':
      case '\n':
        // A backslash before a raw line break means \par. With CR LF the CR gives the paragraph
        // and Read skips the LF, so there is one break, not two.
        Word("par", false, 0);
        return;
      default:
        Flush();
        SkipChars = 0;
        return;  // \- and the other symbols show nothing
    }
  }

  void ReadWord() {
    std::string word;
    while (P < D.size() && IsAsciiLetter(D[P])) {
      // Letters past 32 are passed over but not kept, so a damaged word cannot grow the string.
      if (word.size() < 32) word += D[P];
      ++P;
    }
    bool hasParam = false;
    long long param = 0;
    bool negative = false;
    // A minus belongs to the word only if a digit follows; otherwise it is left to be read as
    // text.
    if (P < D.size() && D[P] == '-' && P + 1 < D.size() && IsDigit(D[P + 1])) {
      negative = true;
      ++P;
    }
    int digits = 0;
    while (P < D.size() && IsDigit(D[P])) {
      // Ten digits fit easily in a long long; the rest are consumed so that they do not turn into
      // text. \fs99999999999999 gives 9999999999, which the clamp below brings to 2147483647.
      if (digits < 10) param = param * 10 + (D[P] - '0');
      ++digits;
      ++P;
      hasParam = true;
    }
    // Just one blank belongs to the word: "\b0  again" keeps the second one as text.
    if (P < D.size() && D[P] == ' ') ++P;
    if (negative) param = -param;
    param = std::clamp<long long>(param, -2147483647LL, 2147483647LL);
    Word(word, hasParam, static_cast<Integer>(param));
  }

  void Word(const std::string& W, bool HasParam, Integer Param) {
    // Handled before the test for skipped groups, because binary bytes there may hold braces that
    // must not be counted.
    if (W == "bin") {
      // Binary data: its bytes are passed over, never beyond the end.
      Flush();
      const size_t n = HasParam && Param > 0 ? static_cast<size_t>(Param) : 0;
      P = std::min(D.size(), P + n);
      return;
    }
    if (SkippedDepth > 0) return;
    if (W == "u") {
      Unicode(Param);
      SkipChars = S.Uc;
      return;
    }
    Flush();
    SkipChars = 0;
    if (W == "uc") {
      S.Uc = std::clamp<Integer>(Param, 0, 16);
      return;
    }
    if (W == "fonttbl") {
      S.Dest = kFontTable;
      return;
    }
    if (W == "colortbl") {
      S.Dest = kColorTable;
      ColorSeen = false;
      Red = Green = Blue = 0;
      return;
    }
    if (IsSkippedDestination(W)) {
      S.Dest = kSkip;
      return;
    }
    if (W == "deff") {
      // Only the index is kept. Append looks it up, so \deff may come before the font table.
      DefaultFont = Param;
      return;
    }
    switch (S.Dest) {
      case kFontTable:
        // The other words of an entry, \fcharset among them, are ignored: name bytes are read as
        // CP932 whatever it says.
        if (W == "f") S.FontEntry = Param;
        return;
      case kColorTable:
        if (W == "red" || W == "green" || W == "blue") {
          const Integer v = std::clamp<Integer>(Param, 0, 255);
          (W == "red" ? Red : W == "green" ? Green : Blue) = v;
          ColorSeen = true;
        }
        return;
      case kSkip:
        return;
      case kBody:
        break;
    }
    const bool on = !HasParam || Param != 0;
    if (W == "plain") {
      const TDest dest = S.Dest;
      const Integer uc = S.Uc;
      S = TGroupState();
      S.Dest = dest;
      S.Uc = uc;
    } else if (W == "b") {
      SetStyle(fsBold, on);
    } else if (W == "i") {
      SetStyle(fsItalic, on);
    } else if (W == "ul") {
      SetStyle(fsUnderline, on);
    } else if (W == "ulnone") {
      SetStyle(fsUnderline, false);
    } else if (W == "f") {
      S.Font = Param;
    } else if (W == "fs") {
      // A size of zero, or \fs without a number, leaves the size as it was.
      if (Param > 0) S.HalfPoints = std::min(Param, kMaxHalfPoints);
    } else if (W == "cf") {
      S.Color = Param;
    } else if (W == "highlight") {
      S.Highlight = Param;
    } else if (W == "par") {
      Append("\n");
    } else if (W == "line") {
      Append(kRtfLineBreak);
    } else if (W == "tab") {
      Append("\t");
    }
  }

  void SetStyle(TFontStyle Bit, bool On) { S.Style = On ? (S.Style | Bit) : (S.Style & ~static_cast<unsigned>(Bit)); }

  // Bytes of CP932 text: kept until a whole stretch can be converted.
  void TextBytes(const std::string& Bytes) {
    if (SkippedDepth > 0) return;
    if (SkipChars > 0) {
      // \uc counts bytes.
      SkipChars = std::max<Integer>(0, SkipChars - static_cast<Integer>(Bytes.size()));
      return;
    }
    if (S.Dest == kColorTable) {
      if (Bytes == ";") EndColor();
      return;
    }
    if (S.Dest == kFontTable && Bytes == ";") {
      EndFontName();
      return;
    }
    if (S.Dest == kSkip) return;
    Pending += Bytes;
  }

  // A \u value (negative ones count from 65536); surrogate halves are joined.
  void Unicode(Integer Value) {
    // Bytes read earlier must reach the text before this character.
    Flush();
    if (Value < -32768 || Value > 65535) return;  // no UTF-16 unit: damaged
    char32_t unit = static_cast<char32_t>(Value < 0 ? Value + 65536 : Value) & 0xFFFF;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      HighSurrogate = unit;
      return;
    }
    if (unit >= 0xDC00 && unit <= 0xDFFF) {
      if (HighSurrogate == 0) return;
      unit = 0x10000 + ((HighSurrogate - 0xD800) << 10) + (unit - 0xDC00);
    }
    HighSurrogate = 0;
    Sink(QString::fromUcs4(&unit, 1).toStdString());
  }

  void Flush() {
    if (Pending.empty()) return;
    const std::string text = Cp932ToUtf8(Pending);
    Pending.clear();
    Sink(text);
  }

  void Sink(const std::string& Text) {
    if (SkippedDepth > 0) return;
    if (S.Dest == kFontTable) FontName += Text;
    if (S.Dest == kBody) Append(Text);
  }

  void EndFontName() {
    Flush();
    size_t first = FontName.find_first_not_of(' ');
    size_t last = FontName.find_last_not_of(' ');
    if (S.FontEntry >= 0) Fonts[S.FontEntry] = first == std::string::npos ? "" : FontName.substr(first, last - first + 1);
    FontName.clear();
  }

  void EndColor() {
    // The usual table opens with a bare ";", which gives clNone as entry 0, so \cf0 means the
    // text's own colour.
    Colors.push_back(ColorSeen ? RGB(Red, Green, Blue) : clNone);
    ColorSeen = false;
    Red = Green = Blue = 0;
  }

  TColor TableColor(Integer Index) const {
    return Index >= 0 && static_cast<size_t>(Index) < Colors.size() ? Colors[static_cast<size_t>(Index)] : clNone;
  }

  void Append(const std::string& Text) {
    if (S.Dest != kBody || SkippedDepth > 0 || Text.empty()) return;
    TRtfFormat format;
    // -1 is never a key of Fonts, so text with neither \f nor \deff gets an empty font name.
    const auto font = Fonts.find(S.Font >= 0 ? S.Font : DefaultFont);
    if (font != Fonts.end()) format.FontName = font->second;
    format.HalfPoints = S.HalfPoints;
    format.Style = S.Style;
    format.Color = TableColor(S.Color);
    format.Highlight = TableColor(S.Highlight);
    // Formats are compared after the table lookups: \cf0 and an index beyond the table both give
    // clNone, so their texts join in one run.
    if (Out.empty() || Out.back().Format != format) Out.push_back(TRtfRun{std::string(), format});
    Out.back().Text += Text;
  }

  const AnsiString& D;
  size_t P = 0;
  std::vector<TGroupState> Stack;
  TGroupState S;
  size_t SkippedDepth = 0;
  Integer SkipChars = 0;
  char32_t HighSurrogate = 0;
  AnsiString Pending;
  std::map<Integer, std::string> Fonts;
  std::string FontName;
  Integer DefaultFont = -1;
  std::vector<TColor> Colors;
  bool ColorSeen = false;
  Integer Red = 0;
  Integer Green = 0;
  Integer Blue = 0;
  TRtfText Out;
};

// B is unsigned so that 0x93 prints as 93; a negative char would be widened and print as ffffff93.
void AppendHexByte(AnsiString& Out, unsigned char B) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "\\'%02x", B);
  Out += buf;
}

bool IsOtherThanAscii(QChar C) { return C.unicode() >= 0x80 && C != QChar::LineSeparator; }

// Characters beyond ASCII as RTF: those that come back from CP932 as themselves as \'hh bytes, the others as
// their UTF-16 units in \uN with "?" for readers that lack them. A whole stretch is converted at once where
// it can be.
void AppendNonAscii(AnsiString& Out, const QString& Text) {
  // Converts to CP932 and back, and writes nothing unless the result is the same text, so a failed
  // attempt leaves Out unchanged.
  auto asBytes = [&Out](const QString& Part) {
    const std::string utf8 = Part.toStdString();
    const AnsiString bytes = Utf8ToCp932(utf8);
    if (Cp932ToUtf8(bytes) != utf8) return false;
    for (char b : bytes) AppendHexByte(Out, static_cast<unsigned char>(b));
    return true;
  };
  if (asBytes(Text)) return;
  for (qsizetype i = 0; i < Text.size();) {
    // A surrogate pair is one character and is tried as one; a lone half is taken alone.
    const qsizetype len = Text[i].isHighSurrogate() && i + 1 < Text.size() && Text[i + 1].isLowSurrogate() ? 2 : 1;
    const QString ch = Text.mid(i, len);
    i += len;
    if (asBytes(ch)) continue;
    for (QChar unit : ch) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "\\u%d?", static_cast<int>(static_cast<short>(unit.unicode())));
      Out += buf;
    }
  }
}

// Text as RTF: the RTF symbols escaped, breaks and tabs as their words.
void AppendEscaped(AnsiString& Out, const std::string& Utf8) {
  const QString text = QString::fromStdString(Utf8);
  for (qsizetype i = 0; i < text.size();) {
    const QChar c = text[i];
    if (IsOtherThanAscii(c)) {
      qsizetype end = i + 1;
      while (end < text.size() && IsOtherThanAscii(text[end])) ++end;
      AppendNonAscii(Out, text.mid(i, end - i));
      i = end;
      continue;
    }
    // U+2028 is cut to 0x28 here, which is "(", so its own test must stay ahead of the one for
    // printable characters.
    const char a = static_cast<char>(c.unicode());
    if (a == '\\' || a == '{' || a == '}') {
      Out += '\\';
      Out += a;
    } else if (a == '\n') {
      // The CR LF ends the word and is skipped on reading, so it adds nothing to the text.
      Out += "\\par\r\n";
    } else if (a == '\t') {
      Out += "\\tab ";
    } else if (c == QChar::LineSeparator) {
      Out += "\\line ";
    } else if (a >= 0x20 && a < 0x7F) {
      Out += a;
    }
    // Other control characters have no place in the text.
    ++i;
  }
}

}  // namespace

bool IsRtf(const AnsiString& Data) { return Data.compare(0, 5, "{\\rtf") == 0; }

TRtfText ReadRtf(const AnsiString& Data) {
  if (IsRtf(Data)) return TRtfReader(Data).Read();
  std::string text = Cp932ToUtf8(Data);
  std::string lines;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      lines += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      lines += text[i];
    }
  }
  TRtfText runs;
  // Empty data gives no runs at all, not one empty run.
  if (!lines.empty()) runs.push_back(TRtfRun{lines, TRtfFormat()});
  return runs;
}

AnsiString WriteRtf(const TRtfText& Text) {
  std::vector<std::string> fonts;
  std::vector<TColor> colors;
  auto fontIndex = [&fonts](const std::string& Name) {
    return static_cast<int>(std::find(fonts.begin(), fonts.end(), Name) - fonts.begin());
  };
  // Entry 0 of the colour table is the text's own colour, so table colours count from 1.
  auto colorIndex = [&colors](TColor C) {
    return static_cast<int>(std::find(colors.begin(), colors.end(), C) - colors.begin()) + 1;
  };
  for (const TRtfRun& run : Text) {
    const TRtfFormat& f = run.Format;
    // fontIndex returns the size of the list for a name it lacks, which marks it as new.
    // colorIndex does the same, one higher.
    if (!f.FontName.empty() && fontIndex(f.FontName) == static_cast<int>(fonts.size())) fonts.push_back(f.FontName);
    for (TColor c : {f.Color, f.Highlight}) {
      if (c != clNone && colorIndex(c) == static_cast<int>(colors.size()) + 1) colors.push_back(c);
    }
  }
  char buf[64];
  AnsiString out = "{\\rtf1\\ansi\\ansicpg932";
  if (!fonts.empty()) {
    out += "{\\fonttbl";
    for (size_t i = 0; i < fonts.size(); ++i) {
      std::snprintf(buf, sizeof buf, "{\\f%d\\fnil\\fcharset128 ", static_cast<int>(i));
      out += buf;
      AppendEscaped(out, fonts[i]);
      out += ";}";
    }
    out += "}";
  }
  if (!colors.empty()) {
    out += "{\\colortbl ;";
    for (TColor c : colors) {
      std::snprintf(buf, sizeof buf, "\\red%d\\green%d\\blue%d;", GetRValue(c), GetGValue(c), GetBValue(c));
      out += buf;
    }
    out += "}";
  }
  out += "\r\n";
  for (const TRtfRun& run : Text) {
    const TRtfFormat& f = run.Format;
    // Each run starts from nothing, so a format the next run lacks needs no word to switch it off.
    out += "\\plain";
    if (!f.FontName.empty()) {
      std::snprintf(buf, sizeof buf, "\\f%d", fontIndex(f.FontName));
      out += buf;
    }
    if (f.HalfPoints > 0) {
      std::snprintf(buf, sizeof buf, "\\fs%d", static_cast<int>(f.HalfPoints));
      out += buf;
    }
    if (f.Style & fsBold) out += "\\b";
    if (f.Style & fsItalic) out += "\\i";
    if (f.Style & fsUnderline) out += "\\ul";
    if (f.Color != clNone) {
      std::snprintf(buf, sizeof buf, "\\cf%d", colorIndex(f.Color));
      out += buf;
    }
    if (f.Highlight != clNone) {
      std::snprintf(buf, sizeof buf, "\\highlight%d", colorIndex(f.Highlight));
      out += buf;
    }
    // Ends the last control word: without the blank, bold text "old" would be read as the word
    // \bold.
    out += ' ';
    AppendEscaped(out, run.Text);
  }
  out += "}";
  return out;
}

std::string RtfPlainText(const TRtfText& Text) {
  std::string text;
  for (const TRtfRun& run : Text) text += run.Text;
  return text;
}
