#include "platform/mailnet/mime_message.h"

#include <gmime/gmime.h>

#include <ctime>
#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

#include "platform/rtl/host_path.h"

namespace {

constexpr char kEsc = '\x1B';
constexpr const char* kWordOpen = "=?ISO-2022-JP?B?";
constexpr const char* kWordClose = "?=";
constexpr size_t kMaxWordLength = 75;
// The bytes one word can carry: the Base64 text between the delimiters, in whole groups of four.
constexpr size_t kMaxWordBytes = (kMaxWordLength - 16 - 2) / 4 * 3;

void InitMime() {
  static std::once_flag once;
  std::call_once(once, [] { g_mime_init(); });
}

// One character of a JIS text: its bytes and the escape of the mode it stands in ("" for the ASCII the text
// starts in).
struct TJisChar {
  std::string Mode;
  std::string Bytes;
};

bool IsKanjiMode(const std::string& escape) { return escape.size() == 3 && escape[1] == '$'; }

// Splits a JIS text into its characters. An escape ESC "$" x enters a two-byte mode, ESC "(" x a single-byte
// one; any other ESC is a byte of its own. finalMode is the mode the text ends in.
std::vector<TJisChar> JisChars(const AnsiString& text, std::string& finalMode) {
  std::vector<TJisChar> chars;
  std::string mode;
  for (size_t i = 0; i < text.size();) {
    if (text[i] == kEsc && i + 2 < text.size() && (text[i + 1] == '$' || text[i + 1] == '(')) {
      mode = text.substr(i, 3);
      i += 3;
      continue;
    }
    size_t width = IsKanjiMode(mode) && text[i] != kEsc && i + 1 < text.size() ? 2 : 1;
    chars.push_back({mode, text.substr(i, width)});
    i += width;
  }
  finalMode = mode;
  return chars;
}

std::string Base64(const std::string& bytes) {
  gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  std::string out(encoded);
  g_free(encoded);
  return out;
}

bool IsPrintableAscii(const AnsiString& text) {
  for (unsigned char c : text)
    if (c < 0x20 || c > 0x7E) return false;
  return true;
}

// The encoded words of a JIS text, each at most 75 characters, in the order they go out.
std::vector<std::string> JisWords(const AnsiString& jisText) {
  for (size_t i = 0; i < jisText.size(); ++i)
    if (static_cast<unsigned char>(jisText[i]) >= 0x80)
      throw EMailMessageError("8-bit byte at position " + std::to_string(i + 1) + " of a text labelled " +
                              kMailCharsetJis);
  std::string finalMode;
  std::vector<TJisChar> chars = JisChars(jisText, finalMode);
  // The escape that leaves a two-byte mode after character i: the single-byte mode the text itself goes back
  // to next, or ASCII where it never does.
  auto closingEscape = [&](size_t i) -> std::string {
    for (size_t j = i + 1; j < chars.size(); ++j)
      if (!IsKanjiMode(chars[j].Mode)) return chars[j].Mode.empty() ? "\x1B(B" : chars[j].Mode;
    return !finalMode.empty() && !IsKanjiMode(finalMode) ? finalMode : "\x1B(B";
  };
  std::vector<std::string> words;
  std::string bytes;
  std::string mode;
  auto finish = [&](size_t last) {
    if (IsKanjiMode(mode)) bytes += closingEscape(last);
    words.push_back(kWordOpen + Base64(bytes) + kWordClose);
    bytes.clear();
    mode.clear();
  };
  for (size_t i = 0; i < chars.size(); ++i) {
    const TJisChar& c = chars[i];
    auto cost = [&] {
      return (c.Mode != mode ? c.Mode.size() : 0) + c.Bytes.size() + (IsKanjiMode(c.Mode) ? 3 : 0);
    };
    if (!bytes.empty() && bytes.size() + cost() > kMaxWordBytes) finish(i - 1);
    if (c.Mode != mode) bytes += c.Mode;
    mode = c.Mode;
    bytes += c.Bytes;
  }
  if (!bytes.empty()) finish(chars.size() - 1);
  return words;
}

std::string Join(const std::vector<std::string>& words, const std::string& separator) {
  std::string out;
  for (const std::string& w : words) out += (out.empty() ? "" : separator) + w;
  return out;
}

// An address as it goes into the envelope and the headers: nothing that could end a header or an address.
void CheckAddress(const AnsiString& address, const char* field) {
  for (unsigned char c : address)
    if (c <= 0x20 || c >= 0x7F || c == '<' || c == '>' || c == ',' || c == '"' || c == '(' || c == ')' ||
        c == ';' || c == '\\')
      throw EMailMessageError(std::string("the ") + field + " address \"" + address + "\" is not a mail address");
}

// A quoted string for a header: a quote or backslash inside is escaped.
std::string Quoted(const std::string& text) {
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

// A display name: printable ASCII as a quoted string, anything else as encoded words.
std::string DisplayName(const AnsiString& jisName) {
  return IsPrintableAscii(jisName) ? Quoted(jisName) : Join(JisWords(jisName), "\r\n ");
}

std::string Mailbox(const AnsiString& jisName, const AnsiString& address) {
  return jisName.empty() ? address : DisplayName(jisName) + " <" + address + ">";
}

// A parameter value for the disposition and the content type: a quoted string holding the encoded words, as
// Japanese mailers read a file name.
std::string ParamValue(const AnsiString& jisName) {
  return Quoted(IsPrintableAscii(jisName) ? jisName : Join(JisWords(jisName), " "));
}

// Text lines end in CR LF in a text part's canonical form, whatever the memo used.
std::string CanonicalLines(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 32);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out += "\r\n";
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (text[i] == '\n') {
      out += "\r\n";
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string ReadAttachment(const AnsiString& path) {
  std::ifstream in(HostPath(path), std::ios::binary);
  if (!in) throw EMailMessageError("Cannot open file " + path);
  std::stringstream s;
  s << in.rdbuf();
  if (in.bad()) throw EMailMessageError("Cannot read file " + path);
  return s.str();
}

GMimePart* NewPart(const char* type, const char* subtype, const std::string& content) {
  GMimePart* part = g_mime_part_new_with_type(type, subtype);
  GMimeStream* stream = g_mime_stream_mem_new_with_buffer(content.data(), content.size());
  GMimeDataWrapper* wrapper = g_mime_data_wrapper_new_with_stream(stream, GMIME_CONTENT_ENCODING_DEFAULT);
  g_mime_part_set_content(part, wrapper);
  g_object_unref(wrapper);
  g_object_unref(stream);
  g_mime_part_set_content_encoding(part, GMIME_CONTENT_ENCODING_BASE64);
  return part;
}

// Replaces the value GMime formatted for a header with ours, written as it stands.
void SetRawHeader(GMimeObject* object, const char* name, const std::string& value) {
  GMimeHeaderList* headers = g_mime_object_get_header_list(object);
  GMimeHeader* header = g_mime_header_list_get_header(headers, name);
  g_mime_header_set_raw_value(header, (" " + value + "\n").c_str());
}

std::string WriteObject(GMimeObject* object) {
  GMimeFormatOptions* options = g_mime_format_options_new();
  g_mime_format_options_set_newline_format(options, GMIME_NEWLINE_FORMAT_DOS);
  GMimeStream* stream = g_mime_stream_mem_new();
  g_mime_object_write_to_stream(object, options, stream);
  GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(stream));
  std::string out(reinterpret_cast<const char*>(bytes->data), bytes->len);
  g_object_unref(stream);
  g_mime_format_options_free(options);
  return out;
}

std::string DateHeader() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buffer[64];
  // The C locale's day and month names, whatever the user's locale.
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  long offset = local.tm_gmtoff / 60;
  std::snprintf(buffer, sizeof buffer, "%s, %d %s %d %02d:%02d:%02d %c%02ld%02ld", kDays[local.tm_wday],
                local.tm_mday, kMonths[local.tm_mon], local.tm_year + 1900, local.tm_hour, local.tm_min,
                local.tm_sec, offset < 0 ? '-' : '+', std::labs(offset) / 60, std::labs(offset) % 60);
  return buffer;
}

std::string MessageId(const AnsiString& senderAddress) {
  size_t at = senderAddress.rfind('@');
  std::string domain = at == std::string::npos || at + 1 == senderAddress.size() ? "localhost"
                                                                                 : senderAddress.substr(at + 1);
  char* id = g_mime_utils_generate_message_id(domain.c_str());
  std::string out = "<" + std::string(id) + ">";
  g_free(id);
  return out;
}

// Prefixes the field's name to a failure of one of its texts.
template <typename F>
auto ForField(const char* field, F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (const EMailMessageError& e) {
    throw EMailMessageError(std::string(field) + ": " + e.Message());
  }
}

}  // namespace

AnsiString EncodeJisHeaderWords(const AnsiString& jisText) {
  if (IsPrintableAscii(jisText)) return jisText;
  return Join(JisWords(jisText), "\r\n ");
}

AnsiString BuildMailMessage(const TMailMessage& message) {
  InitMime();
  CheckAddress(message.SenderAddress, "sender");
  CheckAddress(message.Recipient, "recipient");
  std::string from = ForField("sender name", [&] { return Mailbox(message.SenderName, message.SenderAddress); });
  std::string subject = ForField("subject", [&] { return EncodeJisHeaderWords(message.Subject); });
  ForField("body", [&] { return JisWords(message.Body); });  // the body is checked for 8-bit bytes alike

  GMimePart* text = NewPart("text", "plain", CanonicalLines(message.Body));
  g_mime_object_set_content_type_parameter(GMIME_OBJECT(text), "charset", kMailCharsetJis);
  GMimeObject* top = GMIME_OBJECT(text);
  if (!message.AttachmentPath.empty()) {
    std::string name = ForField("attachment name", [&] { return ParamValue(message.AttachmentName); });
    std::string content;
    try {
      content = ReadAttachment(message.AttachmentPath);
    } catch (...) {
      g_object_unref(text);
      throw;
    }
    GMimePart* file = NewPart("application", "octet-stream", content);
    g_mime_object_set_disposition(GMIME_OBJECT(file), "attachment");
    SetRawHeader(GMIME_OBJECT(file), "Content-Type", "application/octet-stream; name=" + name);
    SetRawHeader(GMIME_OBJECT(file), "Content-Disposition", "attachment; filename=" + name);
    GMimeMultipart* mixed = g_mime_multipart_new_with_subtype("mixed");
    g_mime_multipart_add(mixed, GMIME_OBJECT(text));
    g_mime_multipart_add(mixed, GMIME_OBJECT(file));
    g_object_unref(text);
    g_object_unref(file);
    top = GMIME_OBJECT(mixed);
  }
  std::string head = "From: " + from + "\r\nTo: " + message.Recipient + "\r\nSubject: " + subject +
                     "\r\nDate: " + DateHeader() + "\r\nMessage-ID: " + MessageId(message.SenderAddress) +
                     "\r\nMIME-Version: 1.0\r\n";
  std::string body = WriteObject(top);
  g_object_unref(top);
  return head + body;
}
