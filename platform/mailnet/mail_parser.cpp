#include "platform/mailnet/mail_parser.h"

#include <gmime/gmime.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>
#include <new>

#include "platform/mailnet/cp932_converter.h"
#include "platform/rtl/date_time.h"

namespace {

void InitParser() {
  static std::once_flag once;
  std::call_once(once, [] { g_mime_init(); });
}

// Thrown inside the parser for a mail that cannot be read; ParseMailMessage turns it into its result.
struct TMailUnreadable {
  AnsiString Reason;
};

AnsiString Lower(AnsiString text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

AnsiString Trim(const AnsiString& text) {
  size_t b = 0;
  size_t e = text.size();
  while (b < e && IsBlank(text[b])) ++b;
  while (e > b && IsBlank(text[e - 1])) --e;
  return text.substr(b, e - b);
}

// A header value with its folds undone: each line end is dropped, the blank that follows it stays.
AnsiString Unfold(const AnsiString& value) {
  AnsiString out;
  for (char c : value)
    if (c != '\r' && c != '\n') out += c;
  return out;
}

// ---- Encoded words (RFC 2047) ----

int Base64Value(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Base64 as mail readers take it: characters outside the alphabet are passed over, "=" ends the data.
AnsiString DecodeBase64(const AnsiString& text) {
  AnsiString out;
  unsigned bits = 0;
  int count = 0;
  for (unsigned char c : text) {
    if (c == '=') break;
    const int v = Base64Value(c);
    if (v < 0) continue;
    bits = (bits << 6) | static_cast<unsigned>(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out += static_cast<char>((bits >> count) & 0xFF);
    }
  }
  return out;
}

int HexValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<unsigned char>(std::toupper(c));
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "%XX" escapes (RFC 2231) or "=XX" escapes with "_" for a blank (the Q encoding); a broken escape stays text.
AnsiString DecodeEscapes(const AnsiString& text, char escape, bool underscoreIsBlank) {
  AnsiString out;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == escape && i + 2 < text.size()) {
      const int hi = HexValue(static_cast<unsigned char>(text[i + 1]));
      const int lo = HexValue(static_cast<unsigned char>(text[i + 2]));
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += underscoreIsBlank && c == '_' ? ' ' : c;
  }
  return out;
}

// A charset name without its RFC 2231 language ("ISO-2022-JP*ja").
AnsiString BareCharset(const AnsiString& charset) { return charset.substr(0, charset.find('*')); }

struct TDecodedText {
  AnsiString Bytes;
  AnsiString Charset;
};

// The encoded word at text[pos] ("=?charset?B|Q?text?="): its charset and bytes, and end past it.
bool ReadEncodedWord(const AnsiString& text, size_t pos, size_t& end, AnsiString& charset, AnsiString& bytes) {
  if (text.compare(pos, 2, "=?") != 0) return false;
  const size_t q1 = text.find('?', pos + 2);
  if (q1 == AnsiString::npos || q1 == pos + 2 || q1 + 2 >= text.size() || text[q1 + 2] != '?') return false;
  const char encoding = static_cast<char>(std::toupper(static_cast<unsigned char>(text[q1 + 1])));
  if (encoding != 'B' && encoding != 'Q') return false;
  const size_t close = text.find("?=", q1 + 3);
  if (close == AnsiString::npos) return false;
  const AnsiString name = text.substr(pos + 2, q1 - pos - 2);
  for (char c : name)
    if (IsBlank(c)) return false;
  const AnsiString payload = text.substr(q1 + 3, close - q1 - 3);
  charset = BareCharset(name);
  bytes = encoding == 'B' ? DecodeBase64(payload) : DecodeEscapes(payload, '=', true);
  end = close + 2;
  return true;
}

// A header text with its encoded words undone to the bytes they carry. Blanks between two words go;
// everything else stays as it stands. Words of one charset give that charset; words of different charsets
// are all turned into UTF-8.
TDecodedText DecodeHeaderText(const AnsiString& value) {
  struct TPiece {
    AnsiString Bytes;
    AnsiString Charset;  // "" for text outside the words
  };
  std::vector<TPiece> pieces;
  const AnsiString text = Trim(Unfold(value));
  AnsiString plain;
  bool lastWasWord = false;
  for (size_t i = 0; i < text.size();) {
    size_t end = 0;
    AnsiString charset;
    AnsiString bytes;
    if (ReadEncodedWord(text, i, end, charset, bytes)) {
      const bool onlyBlanks = std::all_of(plain.begin(), plain.end(), IsBlank);
      if (!plain.empty() && !(lastWasWord && onlyBlanks)) pieces.push_back({plain, ""});
      plain.clear();
      pieces.push_back({bytes, charset});
      lastWasWord = true;
      i = end;
    } else {
      plain += text[i++];
    }
  }
  if (!plain.empty()) pieces.push_back({plain, ""});
  // Raw 8-bit text outside the words that is UTF-8 is UTF-8 (RFC 6532).
  for (TPiece& p : pieces)
    if (p.Charset.empty() && IsEightBitUtf8(p.Bytes)) p.Charset = "UTF-8";

  TDecodedText result;
  bool mixed = false;
  for (const TPiece& p : pieces) {
    if (p.Charset.empty()) continue;
    if (result.Charset.empty())
      result.Charset = p.Charset;
    else if (Lower(result.Charset) != Lower(p.Charset))
      mixed = true;
  }
  if (mixed) result.Charset = "UTF-8";
  for (const TPiece& p : pieces)
    result.Bytes += mixed && !p.Charset.empty() ? ConvertCharsetToUtf8(p.Bytes, p.Charset) : p.Bytes;
  return result;
}

// ---- Parameters (RFC 2045 and RFC 2231) ----

// A backslash inside a quoted string escapes only a quote or a backslash; before any other character it is
// a character of its own, as in the Windows paths some mailers put into file names unescaped.
bool IsQuotedPair(const AnsiString& text, size_t pos) {
  return text[pos] == '\\' && pos + 1 < text.size() && (text[pos + 1] == '"' || text[pos + 1] == '\\');
}

// The value at text[pos]: a quoted string with its escapes undone, or a token up to ";".
AnsiString ReadParameterValue(const AnsiString& text, size_t& pos) {
  while (pos < text.size() && IsBlank(text[pos])) ++pos;
  AnsiString value;
  if (pos < text.size() && text[pos] == '"') {
    for (++pos; pos < text.size() && text[pos] != '"'; ++pos) {
      if (IsQuotedPair(text, pos)) ++pos;
      value += text[pos];
    }
    if (pos < text.size()) ++pos;
    while (pos < text.size() && text[pos] != ';') ++pos;
    return value;
  }
  while (pos < text.size() && text[pos] != ';') value += text[pos++];
  return Trim(value);
}

// The parameters of a Content-Type or Content-Disposition value, by lower-case name as written ("name",
// "filename*", "filename*0*" ...). The first value of a name wins.
std::map<AnsiString, AnsiString> ReadParameters(const AnsiString& raw) {
  std::map<AnsiString, AnsiString> params;
  const AnsiString text = Unfold(raw);
  size_t pos = 0;
  // Past the leading value, which may itself not be quoted.
  bool quoted = false;
  for (; pos < text.size() && (quoted || text[pos] != ';'); ++pos)
    if (text[pos] == '"') quoted = !quoted;
  while (pos < text.size()) {
    ++pos;  // the ";"
    const size_t eq = text.find('=', pos);
    const size_t semi = text.find(';', pos);
    if (eq == AnsiString::npos || (semi != AnsiString::npos && semi < eq)) {
      pos = semi == AnsiString::npos ? text.size() : semi;
      continue;
    }
    const AnsiString name = Lower(Trim(text.substr(pos, eq - pos)));
    pos = eq + 1;
    const AnsiString value = ReadParameterValue(text, pos);
    if (!name.empty()) params.emplace(name, value);
  }
  return params;
}

// "charset'language'%XX..." of an extended value: the charset and the bytes.
TDecodedText DecodeExtendedValue(const AnsiString& value) {
  TDecodedText result;
  const size_t q1 = value.find('\'');
  const size_t q2 = q1 == AnsiString::npos ? AnsiString::npos : value.find('\'', q1 + 1);
  if (q2 == AnsiString::npos) {
    result.Bytes = DecodeEscapes(value, '%', false);
    return result;
  }
  result.Charset = value.substr(0, q1);
  result.Bytes = DecodeEscapes(value.substr(q2 + 1), '%', false);
  return result;
}

// A value that names no charset but is raw 8-bit UTF-8 is UTF-8 (RFC 6532).
TDecodedText RawUtf8Named(TDecodedText text) {
  if (text.Charset.empty() && IsEightBitUtf8(text.Bytes)) text.Charset = "UTF-8";
  return text;
}

// The parameter's value as bytes and charset: its RFC 2231 form ("name*", or "name*0", "name*1*" ...)
// before its plain form, whose encoded words are undone. found is false when the parameter is missing.
TDecodedText ParameterText(const std::map<AnsiString, AnsiString>& params, const AnsiString& name, bool& found) {
  found = true;
  if (auto it = params.find(name + "*"); it != params.end()) return RawUtf8Named(DecodeExtendedValue(it->second));
  TDecodedText joined;
  bool continued = false;
  for (int n = 0;; ++n) {
    const AnsiString key = name + "*" + std::to_string(n);
    auto plainIt = params.find(key);
    auto extIt = params.find(key + "*");
    if (plainIt == params.end() && extIt == params.end()) break;
    continued = true;
    if (extIt == params.end())
      joined.Bytes += plainIt->second;
    else if (n == 0)
      joined = DecodeExtendedValue(extIt->second);
    else
      joined.Bytes += DecodeEscapes(extIt->second, '%', false);
  }
  if (continued) return RawUtf8Named(joined);
  if (auto it = params.find(name); it != params.end()) return DecodeHeaderText(it->second);
  found = false;
  return {};
}

// ---- Addresses ----

// The display name (still encoded) and the bare address of the first mailbox of an address header.
void SplitMailbox(const AnsiString& value, AnsiString& name, AnsiString& address) {
  const AnsiString text = Unfold(value);
  AnsiString display;  // the text before "<", quotes undone
  AnsiString comment;  // the first comment, the old form's name ("addr (Name)")
  AnsiString bare;     // the text outside quotes and comments
  bool angle = false;
  AnsiString inAngle;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      for (++i; i < text.size() && text[i] != '"'; ++i) {
        if (IsQuotedPair(text, i)) ++i;
        display += text[i];
      }
      continue;
    }
    if (c == '(') {
      int depth = 1;
      AnsiString inner;
      for (++i; i < text.size() && depth > 0; ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
          inner += text[++i];
          continue;
        }
        if (text[i] == '(') ++depth;
        if (text[i] == ')' && --depth == 0) break;
        inner += text[i];
      }
      if (comment.empty()) comment = inner;
      continue;
    }
    if (c == '<') {
      const size_t close = text.find('>', i + 1);
      inAngle = text.substr(i + 1, (close == AnsiString::npos ? text.size() : close) - i - 1);
      angle = true;
      break;
    }
    if (c == ',') break;
    display += c;
    bare += c;
  }
  if (angle) {
    address = Trim(inAngle);
    // A source route ("@a,@b:user@host") leaves only the mailbox.
    if (const size_t colon = address.rfind(':'); colon != AnsiString::npos) address = address.substr(colon + 1);
    name = Trim(display);
  } else {
    address = Trim(bare);
    name = Trim(comment);
  }
}

// ---- The MIME tree ----

AnsiString ContentTypeOf(GMimeObject* object) {
  GMimeContentType* type = g_mime_object_get_content_type(object);
  if (!type) return "text/plain";
  const char* media = g_mime_content_type_get_media_type(type);
  const char* sub = g_mime_content_type_get_media_subtype(type);
  return Lower(AnsiString(media ? media : "text") + "/" + (sub ? sub : "plain"));
}

AnsiString CharsetOf(GMimeObject* object) {
  GMimeContentType* type = g_mime_object_get_content_type(object);
  const char* charset = type ? g_mime_content_type_get_parameter(type, "charset") : nullptr;
  return charset ? Trim(charset) : AnsiString();
}

AnsiString RawHeader(GMimeObject* object, const char* name) {
  GMimeHeaderList* headers = g_mime_object_get_header_list(object);
  GMimeHeader* header = headers ? g_mime_header_list_get_header(headers, name) : nullptr;
  const char* raw = header ? g_mime_header_get_raw_value(header) : nullptr;
  return raw ? AnsiString(raw) : AnsiString();
}

// Everything a GMime stream writer puts out, as bytes.
template <typename Writer>
AnsiString CollectBytes(Writer write) {
  GMimeStream* stream = g_mime_stream_mem_new();
  write(stream);
  GByteArray* array = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(stream));
  AnsiString bytes = array && array->len ? AnsiString(reinterpret_cast<const char*>(array->data), array->len)
                                         : AnsiString();
  g_object_unref(stream);
  return bytes;
}

// A leaf's content with its transfer encoding undone (no charset conversion).
AnsiString ContentBytes(GMimeObject* object) {
  if (GMIME_IS_MESSAGE_PART(object)) {
    GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(object));
    if (!inner) return AnsiString();
    return CollectBytes([&](GMimeStream* s) { g_mime_object_write_to_stream(GMIME_OBJECT(inner), nullptr, s); });
  }
  if (!GMIME_IS_PART(object)) return AnsiString();
  GMimeDataWrapper* content = g_mime_part_get_content(GMIME_PART(object));
  if (!content) return AnsiString();
  return CollectBytes([&](GMimeStream* s) { g_mime_data_wrapper_write_to_stream(content, s); });
}

TMailPart LeafPart(GMimeObject* object) {
  TMailPart part;
  part.ContentType = ContentTypeOf(object);
  part.Charset = CharsetOf(object);
  part.Bytes = ContentBytes(object);
  const AnsiString disposition = RawHeader(object, "Content-Disposition");
  bool found = false;
  TDecodedText name = ParameterText(ReadParameters(disposition), "filename", found);
  if (!found) name = ParameterText(ReadParameters(RawHeader(object, "Content-Type")), "name", found);
  part.FileName = name.Bytes;
  part.FileNameCharset = name.Charset;
  const AnsiString kind = Lower(Trim(disposition.substr(0, disposition.find(';'))));
  part.IsAttachment = !part.FileName.empty() || kind == "attachment";
  return part;
}

// True when the closing delimiter "--boundary--" stands at the start of a line of the raw mail.
bool ClosesBoundary(const AnsiString& raw, const AnsiString& boundary) {
  const AnsiString closing = "--" + boundary + "--";
  for (size_t at = raw.find(closing); at != AnsiString::npos; at = raw.find(closing, at + 1))
    if (at == 0 || raw[at - 1] == '\n') return true;
  return false;
}

void CollectParts(GMimeObject* object, const AnsiString& raw, int depth, std::vector<TMailPart>& parts) {
  if (depth > 32) throw TMailUnreadable{"multiparts nested too deep"};
  if (!GMIME_IS_MULTIPART(object)) {
    parts.push_back(LeafPart(object));
    return;
  }
  GMimeMultipart* multipart = GMIME_MULTIPART(object);
  const char* boundary = g_mime_multipart_get_boundary(multipart);
  if (!boundary || !*boundary) throw TMailUnreadable{"a multipart without a boundary"};
  if (!ClosesBoundary(raw, boundary))
    throw TMailUnreadable{AnsiString("the boundary \"") + boundary + "\" is never closed"};
  const int count = g_mime_multipart_get_count(multipart);
  if (count <= 0) throw TMailUnreadable{AnsiString("no part within the boundary \"") + boundary + "\""};
  for (int i = 0; i < count; ++i) {
    GMimeObject* child = g_mime_multipart_get_part(multipart, i);
    if (child) CollectParts(child, raw, depth + 1, parts);
  }
}

// ---- The header section ----

struct THeaderField {
  AnsiString Name;   // lower case
  AnsiString Value;  // unfolded, the blank after the colon kept
};

bool IsFieldName(const AnsiString& line, size_t colon) {
  if (colon == 0 || colon == AnsiString::npos) return false;
  for (size_t i = 0; i < colon; ++i) {
    const unsigned char c = static_cast<unsigned char>(line[i]);
    if (c <= 32 || c >= 127) return false;
  }
  return true;
}

// The header lines up to the first empty line, without their line ends.
std::vector<AnsiString> HeaderSection(const AnsiString& raw) {
  std::vector<AnsiString> lines;
  size_t pos = 0;
  while (pos < raw.size()) {
    size_t end = raw.find('\n', pos);
    if (end == AnsiString::npos) end = raw.size();
    AnsiString line = raw.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    pos = end + 1;
    if (line.empty()) break;
    lines.push_back(line);
  }
  return lines;
}

std::vector<THeaderField> HeaderFields(const std::vector<AnsiString>& lines) {
  std::vector<THeaderField> fields;
  for (const AnsiString& line : lines) {
    if ((line[0] == ' ' || line[0] == '\t') && !fields.empty()) {
      fields.back().Value += line;
      continue;
    }
    const size_t colon = line.find(':');
    if (IsFieldName(line, colon)) fields.push_back({Lower(Trim(line.substr(0, colon))), line.substr(colon + 1)});
  }
  return fields;
}

const THeaderField* FindField(const std::vector<THeaderField>& fields, const char* name) {
  for (const THeaderField& f : fields)
    if (f.Name == name) return &f;
  return nullptr;
}

// True when a Date value ends in its time of day: it names no zone. Comments do not count.
bool DateHasNoZone(const AnsiString& value) {
  AnsiString text;
  int depth = 0;
  for (char c : value) {
    if (c == '(') ++depth;
    if (depth == 0) text += c;
    if (c == ')' && depth > 0) --depth;
  }
  text = Trim(text);
  const size_t blank = text.find_last_of(" \t");
  const AnsiString last = blank == AnsiString::npos ? text : text.substr(blank + 1);
  return last.find(':') != AnsiString::npos &&
         std::all_of(last.begin(), last.end(), [](char c) { return c == ':' || (c >= '0' && c <= '9'); });
}

TMailDate ReadDate(const AnsiString& value) {
  TMailDate date;
  GDateTime* parsed = g_mime_utils_header_decode_date(Trim(value).c_str());
  if (!parsed) return date;
  // A mailer that leaves out the zone means its own local time, as the reader's (the library would take UTC).
  GDateTime* local =
      DateHasNoZone(value)
          ? g_date_time_new_local(g_date_time_get_year(parsed), g_date_time_get_month(parsed),
                                  g_date_time_get_day_of_month(parsed), g_date_time_get_hour(parsed),
                                  g_date_time_get_minute(parsed), g_date_time_get_second(parsed))
          : g_date_time_to_local(parsed);
  g_date_time_unref(parsed);
  if (!local) return date;
  const int year = g_date_time_get_year(local);
  // The folder names hold two-digit years; a year outside what TDateTime and those names carry is no date.
  if (year >= 1900 && year <= 9999) {
    date.Valid = true;
    date.Year = static_cast<Word>(year);
    date.Month = static_cast<Word>(g_date_time_get_month(local));
    date.Day = static_cast<Word>(g_date_time_get_day_of_month(local));
    date.Hour = static_cast<Word>(g_date_time_get_hour(local));
    date.Minute = static_cast<Word>(g_date_time_get_minute(local));
    date.Second = static_cast<Word>(g_date_time_get_second(local));
  }
  g_date_time_unref(local);
  return date;
}

void ParseInto(const AnsiString& raw, TParsedMail& mail) {
  mail.HeaderLines = HeaderSection(raw);
  if (mail.HeaderLines.empty()) throw TMailUnreadable{"the mail has no header lines"};
  const AnsiString& first = mail.HeaderLines.front();
  if (!IsFieldName(first, first.find(':'))) throw TMailUnreadable{"the mail does not start with a header line"};
  const std::vector<THeaderField> fields = HeaderFields(mail.HeaderLines);

  if (const THeaderField* f = FindField(fields, "subject")) {
    const TDecodedText subject = DecodeHeaderText(f->Value);
    mail.Subject = subject.Bytes;
    mail.SubjectCharset = subject.Charset;
  }
  if (const THeaderField* f = FindField(fields, "from")) {
    AnsiString name;
    SplitMailbox(f->Value, name, mail.SenderAddress);
    const TDecodedText sender = DecodeHeaderText(name);
    mail.SenderName = sender.Bytes;
    mail.SenderNameCharset = sender.Charset;
  }
  if (const THeaderField* f = FindField(fields, "date")) mail.Date = ReadDate(f->Value);
  if (const THeaderField* f = FindField(fields, "message-id")) {
    AnsiString id = Trim(f->Value);
    if (!id.empty() && id.front() == '<') id.erase(0, 1);
    if (const size_t close = id.find('>'); close != AnsiString::npos) id.erase(close);
    mail.MessageId = Trim(id);
  }

  GMimeStream* stream = g_mime_stream_mem_new_with_buffer(raw.data(), raw.size());
  GMimeParser* parser = g_mime_parser_new_with_stream(stream);
  GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
  g_object_unref(parser);
  g_object_unref(stream);
  if (!message) throw TMailUnreadable{"the mail cannot be read as a MIME message"};
  struct TUnref {
    GMimeMessage* m;
    ~TUnref() { g_object_unref(m); }
  } unref{message};

  GMimeObject* root = g_mime_message_get_mime_part(message);
  if (root && GMIME_IS_MULTIPART(root)) {
    mail.Multipart = true;
    CollectParts(root, raw, 0, mail.Parts);
    return;
  }
  if (root) {
    mail.ContentType = ContentTypeOf(root);
    mail.BodyCharset = CharsetOf(root);
    mail.Body = ContentBytes(root);
  } else {
    mail.ContentType = "text/plain";
  }
}

}  // namespace

TDateTime TMailDate::Value() const {
  TDateTime value = 0;
  if (!Valid || !TryEncodeDateTime(Year, Month, Day, Hour, Minute, Second, 0, value)) return 0;
  return value;
}

bool ParseMailMessage(const AnsiString& raw, TParsedMail& mail, AnsiString& error) {
  mail = TParsedMail();
  error.clear();
  try {
    InitParser();
    ParseInto(raw, mail);
    return true;
  } catch (const TMailUnreadable& unreadable) {
    error = unreadable.Reason;
  } catch (const std::bad_alloc&) {
    error = "not enough memory to read the mail";
  } catch (const std::exception& e) {
    error = e.what();
  }
  mail = TParsedMail();
  return false;
}
