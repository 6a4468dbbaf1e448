#include "mail/receive/mail_text.h"

#include <cctype>

#include "mail/jis_code.h"
#include "platform/mailnet/cp932_converter.h"

namespace {

enum class TCharsetFamily { Jis, Euc, Sjis, Ascii, Other };

AnsiString CharsetKey(const AnsiString& charset) {
  AnsiString key;
  for (unsigned char c : charset)
    if (c != '"' && c != '\'' && !std::isspace(c)) key += static_cast<char>(std::tolower(c));
  return key;
}

bool StartsWith(const AnsiString& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

TCharsetFamily FamilyOf(const AnsiString& charset) {
  const AnsiString key = CharsetKey(charset);
  if (StartsWith(key, "iso-2022-jp") || StartsWith(key, "iso2022jp") || StartsWith(key, "csiso2022jp") ||
      key == "cp50220" || key == "cp50221" || key == "cp50222" || key == "jis")
    return TCharsetFamily::Jis;
  if (key == "euc-jp" || key == "eucjp" || key == "x-euc-jp" || key == "euc-jp-ms" || key == "eucjp-ms" ||
      key == "cp51932" || key == "cseucpkdfmtjapanese")
    return TCharsetFamily::Euc;
  if (key == "shift_jis" || key == "shift-jis" || key == "sjis" || key == "x-sjis" || key == "windows-31j" ||
      key == "cp932" || key == "ms932" || key == "ms_kanji" || key == "csshiftjis" || key == "cswindows31j" ||
      key == "x-ms-cp932")
    return TCharsetFamily::Sjis;
  if (key.empty() || key == "us-ascii" || key == "ascii") return TCharsetFamily::Ascii;
  return TCharsetFamily::Other;
}

constexpr char kEsc = '\x1B';
constexpr char kShiftOut = '\x0E';
constexpr char kShiftIn = '\x0F';

// ISO-2022-JP and its extensions in Shift_JIS. The JIS X 0208 runs (ESC "$B", ESC "$@", and the JIS X 0213
// escapes, whose first plane extends it) go through ConvertKanjiCode one run at a time; the half-width
// katakana of JIS X 0201 (ESC "(I", or shifted out with SO) become the Shift_JIS katakana bytes; the sets
// CP932 has no place for (JIS X 0212, the Chinese and Korean sets, the single-shifted Latin of -2) become
// "〓" per character.
AnsiString JisTextToSjis(const AnsiString& text) {
  enum class TMode { Jis, Kana, Foreign };
  AnsiString out;
  AnsiString run;            // the JIS text of the current run, from its opening escape on
  AnsiString runEscape;      // the escape the last JIS run was opened with, "" for ASCII
  TMode mode = TMode::Jis;
  TMode beforeShift = TMode::Jis;
  bool shifted = false;      // between SO and SI
  auto flush = [&] {
    if (run.find("\x1B$") == AnsiString::npos) {
      // A run without kanji: its escapes back to single-byte text are no characters, and the detection
      // would keep them.
      AnsiString plain;
      for (size_t i = 0; i < run.size(); ++i) {
        if (run[i] == kEsc && i + 2 < run.size() && run[i + 1] == '(')
          i += 2;
        else
          plain += run[i];
      }
      run.swap(plain);
    }
    // A run opened by a kanji escape is JIS whatever control bytes it holds (a NUL in a subject would make
    // the detection call it binary and leave it as it came).
    out += run.find("\x1B$") != AnsiString::npos ? JisToSjis(run) : ConvertKanjiCode(run, kKanjiCodeSjis);
    run.clear();
  };
  auto enter = [&](TMode next, const AnsiString& escape) {
    if (mode == TMode::Jis && next != TMode::Jis) flush();
    if (next == TMode::Jis) {
      runEscape = escape;
      run += escape;
    }
    mode = next;
  };
  for (size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == kEsc && i + 2 < text.size()) {
      const char a = text[i + 1];
      const char b = text[i + 2];
      if (a == '$' && b == '(' && i + 3 < text.size()) {
        const char f = text[i + 3];
        if (f == 'B' || f == 'O' || f == 'Q')
          enter(TMode::Jis, "\x1B$B");
        else
          enter(TMode::Foreign, "");
        i += 4;
        continue;
      }
      if (a == '$') {
        if (b == 'B' || b == '@')
          enter(TMode::Jis, text.substr(i, 3));
        else
          enter(TMode::Foreign, "");
        i += 3;
        continue;
      }
      if (a == '(') {
        if (b == 'I')
          enter(TMode::Kana, "");
        else
          enter(TMode::Jis, text.substr(i, 3));
        i += 3;
        continue;
      }
      if (a == '.' || a == '-') {
        // A designation of the upper set (ISO-2022-JP-2's Latin), used only through the single shift below.
        i += 3;
        continue;
      }
      if (a == 'N') {
        // One single-shifted character of the upper set.
        if (mode == TMode::Jis) flush();
        out += kCp932Geta;
        if (mode == TMode::Jis) run += runEscape;
        i += 3;
        continue;
      }
    }
    if (c == kShiftOut && !shifted) {
      shifted = true;
      beforeShift = mode;
      enter(TMode::Kana, "");
      ++i;
      continue;
    }
    if (c == kShiftIn && shifted) {
      shifted = false;
      enter(beforeShift, runEscape);
      ++i;
      continue;
    }
    const unsigned char u = static_cast<unsigned char>(c);
    switch (mode) {
      case TMode::Jis:
        run += c;
        ++i;
        break;
      case TMode::Kana:
        out += u >= 0x21 && u <= 0x5F ? static_cast<char>(u | 0x80) : c;
        ++i;
        break;
      case TMode::Foreign:
        if (u >= 0x21 && u <= 0x7E && i + 1 < text.size()) {
          out += kCp932Geta;
          i += 2;
        } else {
          out += c;
          ++i;
        }
        break;
    }
  }
  if (mode == TMode::Jis) flush();
  return out;
}

// EUC-JP in Shift_JIS. A JIS X 0212 character (three bytes after SS3), which CP932 has no place for, is
// "〓". A text the detection cannot tell from Shift_JIS is taken as the EUC-JP its label names.
AnsiString EucTextToSjis(const AnsiString& text) {
  AnsiString euc;
  for (size_t i = 0; i < text.size();) {
    if (static_cast<unsigned char>(text[i]) == 0x8F && i + 2 < text.size()) {
      euc += "\xA2\xAE";  // 〓 in EUC-JP
      i += 3;
    } else {
      euc += text[i++];
    }
  }
  if (DetectKanjiCode(euc) == kKanjiCodeEucOrSjis) return EucToSjis(euc);
  return ConvertKanjiCode(euc, kKanjiCodeSjis);
}

// Shift_JIS stays as it is: the detection takes the IBM kanji (lead bytes 0xFA-0xFC) and the user-defined
// characters for EUC-JP and would garble them. Only a text that is JIS after all is converted.
AnsiString SjisTextToSjis(const AnsiString& text) {
  const Integer code = DetectKanjiCode(text);
  if (code == kKanjiCodeJis || code == kKanjiCodeJisOld) return ConvertKanjiCode(text, kKanjiCodeSjis);
  return text;
}

}  // namespace

AnsiString MailTextToSjis(const AnsiString& bytes, const AnsiString& charset) {
  switch (FamilyOf(charset)) {
    case TCharsetFamily::Jis:
      return JisTextToSjis(bytes);
    case TCharsetFamily::Euc:
      return EucTextToSjis(bytes);
    case TCharsetFamily::Sjis:
      return SjisTextToSjis(bytes);
    case TCharsetFamily::Ascii:
      // Raw 8-bit text that names no charset of its own is UTF-8 where it is well-formed UTF-8 (RFC 6532).
      if (IsEightBitUtf8(bytes)) return ConvertCharsetToCp932(bytes, "UTF-8");
      // A kanji escape says JIS, also where control bytes would make the detection call the text binary.
      if (bytes.find("\x1B$") != AnsiString::npos) return JisTextToSjis(bytes);
      return ConvertKanjiCode(bytes, kKanjiCodeSjis);
    case TCharsetFamily::Other:
      break;
  }
  return ConvertCharsetToCp932(bytes, charset);
}

bool IsKanjiCodeCharset(const AnsiString& charset) { return FamilyOf(charset) != TCharsetFamily::Other; }
