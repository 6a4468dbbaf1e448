#include "platform/mailnet/cp932_converter.h"

AnsiString ConvertCharsetToCp932(const AnsiString& bytes, const AnsiString& charset) {
  (void)charset;
  return bytes;
}

std::string ConvertCharsetToUtf8(const AnsiString& bytes, const AnsiString& charset) {
  (void)charset;
  return bytes;
}
