#include "platform/rtl/text_codec.h"

#include <iconv.h>

#include <cerrno>
#include <stdexcept>

namespace {

// The bytes one '?' stands for when UTF-8 input fails at p: the lead byte and the continuation bytes that
// follow it, up to the length the lead announces. A byte that cannot continue the sequence (an ASCII letter
// after a cut one) is left for the next round, so no good text is lost with the bad.
size_t BadUtf8Length(const char* p, size_t left) {
  const unsigned char c = static_cast<unsigned char>(p[0]);
  const size_t want = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 1;
  size_t n = 1;
  while (n < want && n < left && (static_cast<unsigned char>(p[n]) & 0xC0) == 0x80) ++n;
  return n;
}

// The same for CP932 input: a lead byte takes its second byte along only when that byte can be a trail byte
// (0x40-0x7E, 0x80-0xFC); a blank or a line feed after a stray lead byte is text of its own.
size_t BadCp932Length(const char* p, size_t left) {
  const unsigned char c = static_cast<unsigned char>(p[0]);
  if (left < 2 || !((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC))) return 1;
  const unsigned char t = static_cast<unsigned char>(p[1]);
  return (t >= 0x40 && t <= 0x7E) || (t >= 0x80 && t <= 0xFC) ? 2 : 1;
}

// True when every byte is below 0x80: such text reads the same in CP932 and in UTF-8.
bool IsAscii(const std::string& text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// One direction's converter, opened once per thread: opening one costs far more than converting a name.
class TConverter {
 public:
  TConverter(const char* to, const char* from) : from_(from), cd_(iconv_open(to, from)) {}
  ~TConverter() {
    if (Valid()) iconv_close(cd_);
  }
  TConverter(const TConverter&) = delete;
  TConverter& operator=(const TConverter&) = delete;

  bool Valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  // The converter back in its initial state, for a new text.
  iconv_t Reset() {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    return cd_;
  }
  const char* From() const { return from_; }

 private:
  const char* from_;
  iconv_t cd_;
};

// Runs one iconv conversion over the whole text, replacing each byte sequence the target cannot take.
std::string Convert(TConverter& converter, const std::string& text) {
  if (text.empty() || IsAscii(text)) return text;
  if (!converter.Valid()) throw std::runtime_error("iconv: no CP932 converter on this host");
  iconv_t cd = converter.Reset();
  const char* from = converter.From();
  std::string out;
  out.resize(text.size() * 3 + 8);
  char* in = const_cast<char*>(text.data());
  size_t inLeft = text.size();
  char* dst = out.data();
  size_t outLeft = out.size();
  while (inLeft > 0) {
    size_t rc = iconv(cd, &in, &inLeft, &dst, &outLeft);
    if (rc != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) {
      size_t used = dst - out.data();
      out.resize(out.size() * 2);
      dst = out.data() + used;
      outLeft = out.size() - used;
      continue;
    }
    // EILSEQ or EINVAL: skip one input byte (a whole character where we can tell), write '?'.
    if (outLeft == 0) {
      size_t used = dst - out.data();
      out.resize(out.size() * 2);
      dst = out.data() + used;
      outLeft = out.size() - used;
    }
    const size_t skip = from[0] == 'U' ? BadUtf8Length(in, inLeft) : BadCp932Length(in, inLeft);
    in += skip;
    inLeft -= skip;
    *dst++ = '?';
    --outLeft;
  }
  out.resize(dst - out.data());
  return out;
}

}  // namespace

std::string Cp932ToUtf8(const AnsiString& text) {
  thread_local TConverter converter("UTF-8", "CP932");
  return Convert(converter, text);
}

AnsiString Utf8ToCp932(const std::string& text) {
  thread_local TConverter converter("CP932", "UTF-8");
  return Convert(converter, text);
}
