#include "platform/mailnet/cp932_converter.h"

#include <iconv.h>

#include <cerrno>
#include <cctype>

namespace {

// U+3013 GETA MARK in UTF-32LE.
constexpr char kGetaUtf32[] = {'\x13', '\x30', '\0', '\0'};

class TIconv {
 public:
  TIconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~TIconv() {
    if (Valid()) iconv_close(cd_);
  }
  TIconv(const TIconv&) = delete;
  TIconv& operator=(const TIconv&) = delete;
  bool Valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t Get() const { return cd_; }

 private:
  iconv_t cd_;
};

bool IsUtf8Name(const std::string& name) {
  std::string lower;
  for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower == "utf-8" || lower == "utf8";
}

// The bytes one "〓" stands for when input in the charset fails at p. For UTF-8, a lead byte takes along
// the continuation bytes it announces, so one broken character gives one mark; elsewhere one byte.
size_t BadInputLength(bool utf8, const char* p, size_t left) {
  if (!utf8) return 1;
  const unsigned char c = static_cast<unsigned char>(p[0]);
  const size_t want = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 1;
  size_t n = 1;
  while (n < want && n < left && (static_cast<unsigned char>(p[n]) & 0xC0) == 0x80) ++n;
  return n;
}

// Runs cd over the whole input. At a sequence it cannot take, `skip` bytes of input are passed over and
// `mark` is written in their place. The converter is reset first and brought back to its initial state at
// the end (the closing shift of a stateful target).
std::string RunIconv(iconv_t cd, const std::string& input, const std::string& mark,
                     size_t (*skip)(bool, const char*, size_t), bool utf8) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  std::string out(input.size() * 2 + 16, '\0');
  size_t used = 0;
  char* in = const_cast<char*>(input.data());
  size_t inLeft = input.size();
  // One iconv call into the free room of out; false with errno set when it stopped early.
  auto step = [&](bool flush) {
    char* dst = out.data() + used;
    size_t outLeft = out.size() - used;
    const size_t rc = flush ? iconv(cd, nullptr, nullptr, &dst, &outLeft) : iconv(cd, &in, &inLeft, &dst, &outLeft);
    used = dst - out.data();
    return rc != static_cast<size_t>(-1);
  };
  while (inLeft > 0) {
    if (step(false)) break;
    if (errno == E2BIG) {
      out.resize(out.size() * 2);
      continue;
    }
    // EILSEQ (no such character) or EINVAL (the input ends inside one).
    const size_t n = errno == EINVAL ? inLeft : skip(utf8, in, inLeft);
    in += n;
    inLeft -= n;
    if (out.size() - used < mark.size()) out.resize(out.size() * 2 + mark.size());
    out.replace(used, mark.size(), mark);
    used += mark.size();
  }
  while (!step(true) && errno == E2BIG) out.resize(out.size() * 2);
  out.resize(used);
  return out;
}

size_t SkipUtf32Char(bool, const char*, size_t left) { return left < 4 ? left : 4; }

// The text as UTF-32LE, each invalid sequence a GETA MARK. A charset iconv does not know keeps its ASCII bytes.
std::string ToUtf32(const AnsiString& bytes, const AnsiString& charset) {
  const std::string from = charset.empty() ? std::string("US-ASCII") : charset;
  TIconv cd("UTF-32LE", from.c_str());
  if (!cd.Valid()) {
    std::string out;
    for (unsigned char c : bytes) {
      if (c < 0x80) {
        out += static_cast<char>(c);
        out.append(3, '\0');
      } else {
        out.append(kGetaUtf32, 4);
      }
    }
    return out;
  }
  return RunIconv(cd.Get(), bytes, std::string(kGetaUtf32, 4), BadInputLength, IsUtf8Name(from));
}

}  // namespace

AnsiString ConvertCharsetToCp932(const AnsiString& bytes, const AnsiString& charset) {
  bool ascii = true;
  for (unsigned char c : bytes) ascii = ascii && c < 0x80;
  if (ascii && (charset.empty() || IsUtf8Name(charset))) return bytes;
  thread_local TIconv toCp932("CP932", "UTF-32LE");
  if (!toCp932.Valid()) return AnsiString(bytes.size(), '?');
  return RunIconv(toCp932.Get(), ToUtf32(bytes, charset), kCp932Geta, SkipUtf32Char, false);
}

std::string ConvertCharsetToUtf8(const AnsiString& bytes, const AnsiString& charset) {
  thread_local TIconv toUtf8("UTF-8", "UTF-32LE");
  if (!toUtf8.Valid()) return bytes;
  return RunIconv(toUtf8.Get(), ToUtf32(bytes, charset), "\xE3\x80\x93", SkipUtf32Char, false);
}

bool IsEightBitUtf8(const AnsiString& bytes) {
  bool eightBit = false;
  for (size_t i = 0; i < bytes.size();) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    eightBit = true;
    size_t length = 0;
    unsigned char low = 0x80;  // the bounds of the second byte, which rule out overlong forms, surrogates
    unsigned char high = 0xBF;  // and code points past U+10FFFF
    if (c >= 0xC2 && c <= 0xDF) {
      length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3;
      if (c == 0xE0) low = 0xA0;
      if (c == 0xED) high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4;
      if (c == 0xF0) low = 0x90;
      if (c == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    if (i + length > bytes.size()) return false;
    const unsigned char second = static_cast<unsigned char>(bytes[i + 1]);
    if (second < low || second > high) return false;
    for (size_t k = 2; k < length; ++k) {
      const unsigned char next = static_cast<unsigned char>(bytes[i + k]);
      if (next < 0x80 || next > 0xBF) return false;
    }
    i += length;
  }
  return eightBit;
}
