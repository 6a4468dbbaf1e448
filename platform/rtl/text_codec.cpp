#include "platform/rtl/text_codec.h"

#include <iconv.h>

#include <cerrno>
#include <stdexcept>

namespace {

// Runs one iconv conversion over the whole text, replacing each byte sequence the target cannot take.
std::string Convert(const char* to, const char* from, const std::string& text) {
  if (text.empty()) return text;
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv: no CP932 converter on this host");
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
    size_t skip = 1;
    unsigned char c = static_cast<unsigned char>(*in);
    if (from[0] == 'U') {  // UTF-8 input: skip the whole sequence
      if (c >= 0xF0) skip = 4;
      else if (c >= 0xE0) skip = 3;
      else if (c >= 0xC0) skip = 2;
    } else if ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) {
      skip = 2;
    }
    if (skip > inLeft) skip = inLeft;
    in += skip;
    inLeft -= skip;
    *dst++ = '?';
    --outLeft;
  }
  out.resize(dst - out.data());
  iconv_close(cd);
  return out;
}

}  // namespace

std::string Cp932ToUtf8(const AnsiString& text) { return Convert("UTF-8", "CP932", text); }

AnsiString Utf8ToCp932(const std::string& text) { return Convert("CP932", "UTF-8", text); }
