/*
 * Checks ParseMailMessage from both ends: mails built by BuildMailMessage must come back with the
 * same bytes, and hand-written ones cover headers, charsets, dates and part structures that the
 * builder does not write. Text is compared as raw bytes beside the charset label reported for it.
 * Mails that should be readable mostly go through Parse, which records a failure itself; the
 * refusal and damage tests call ParseMailMessage directly, because they also look at the error
 * text and at what is left in the result. The zone test changes the process-wide TZ and puts it
 * back, and helper files are named after the running test.
 */
#include "platform/mailnet/mail_parser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/mailnet/mime_message.h"
#include "platform/mailnet/testing/test_server_support.h"

namespace {

// Texts as the mail program sends them: JIS, kanji closed with ESC "(J".
const std::string kTakahashiSama = "\x1B$B\x7C\x62\x36\x36\x4D\x4D\x1B(J";  // 髙橋様, 髙 in the NEC-selected rows
const std::string kTesuto = "\x1B$B\x25\x46\x25\x39\x25\x48\x1B(J";         // テスト
const std::string kTesutoUtf8 = "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88";      // テスト in UTF-8

// A mail written with LF line ends in the source, sent with CR LF.
std::string Crlf(const std::string& text) {
  // A CR is added before each LF without looking at the byte before it, so the source text must
  // hold bare LFs; a CR LF in it would come out as CR CR LF.
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Works only inside a running test, because current_test_info() is null elsewhere. The test's name
// in the path keeps two tests from sharing a file, while a second call with the same name in one
// test overwrites the first file.
std::string WriteFile(const std::string& name, const std::string& bytes) {
  const std::string path =
      testing::TempDir() + testing::UnitTest::GetInstance()->current_test_info()->name() + "_" + name;
  // The unnamed stream is destroyed at the end of this statement, so the bytes are flushed and the
  // file closed before the path is handed on. Binary mode keeps the line ends as given.
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

// The JIS text's characters without the escapes that switch between the sets.
std::string WithoutEscapes(const std::string& jis) {
  std::string out;
  for (size_t i = 0; i < jis.size(); ++i) {
    // Each escape is taken to be three bytes long: ESC and one byte are passed over by the step
    // below, the third by the loop's own ++i.
    if (jis[i] == '\x1B')
      i += 2;
    else
      out += jis[i];
  }
  return out;
}

// Uses EXPECT rather than ASSERT because the function returns a value, and a fatal assertion needs
// a void function. After a failed parse the caller therefore goes on with whatever the mail holds.
TParsedMail Parse(const std::string& raw) {
  TParsedMail mail;
  AnsiString error;
  EXPECT_TRUE(ParseMailMessage(raw, mail, error)) << error;
  return mail;
}

// A request as the mail program sends it: the tag, the requester in brackets, the week package attached.
std::string SentRequest(const std::string& attachment) {
  // The message carries a path rather than bytes, so the attachment has to go through a real file.
  // An empty attachment leaves AttachmentPath empty, and BuildMailMessage then writes a plain
  // single-part mail.
  TMailMessage m;
  m.SenderName = kTesuto;
  m.SenderAddress = "user01@example.org";
  m.Recipient = "advisor@example.org";
  m.Subject = "[tavelin~Irai] (" + kTakahashiSama + ")";
  m.Body = kTesuto + "\r\nweek\r\n";
  if (!attachment.empty()) {
    m.AttachmentPath = WriteFile("package.cab", attachment);
    m.AttachmentName = kTesuto + ".cab";
  }
  return BuildMailMessage(m);
}

// Gives 5120 bytes. Since 7 and 256 share no factor, i * 7 % 256 runs through all 256 byte values
// before repeating, 20 times over, so NUL, CR, LF and 8-bit bytes all have to survive the trip.
std::string Binary() {
  std::string binary;
  for (int i = 0; i < 256 * 20; ++i) binary.push_back(static_cast<char>(i * 7 % 256));
  return binary;
}

TEST(ParseMailMessage, ReadsTheRequestsTheProgramSendsWithoutConvertingTheirJis) {
  {
    SCOPED_TRACE("single part");
    const TParsedMail mail = Parse(SentRequest(""));
    // An exact match is possible because the subject is 29 bytes (16 ASCII, 12 JIS, one bracket)
    // and one encoded word carries up to 42. A longer subject is split, and its escapes then no
    // longer stand where they stood.
    EXPECT_EQ(mail.Subject, "[tavelin~Irai] (" + kTakahashiSama + ")");
    EXPECT_EQ(mail.SubjectCharset, "ISO-2022-JP");
    // The name ends in ESC "(J" with no character after it. The builder closes the word with the
    // mode the text ends in, so that same escape comes back and not ESC "(B".
    EXPECT_EQ(mail.SenderName, kTesuto);
    EXPECT_EQ(mail.SenderNameCharset, "ISO-2022-JP");
    EXPECT_EQ(mail.SenderAddress, "user01@example.org");
    EXPECT_TRUE(mail.Date.Valid);
    EXPECT_GT(mail.Date.Value(), 0);
    EXPECT_FALSE(mail.MessageId.empty());
    // The builder writes the id between angle brackets; the parser has to hand it up without them.
    EXPECT_EQ(mail.MessageId.find_first_of("<> "), std::string::npos) << mail.MessageId;
    EXPECT_FALSE(mail.Multipart);
    EXPECT_EQ(mail.ContentType, "text/plain");
    EXPECT_EQ(mail.BodyCharset, "ISO-2022-JP");
    EXPECT_EQ(mail.Body, kTesuto + "\r\nweek\r\n");
    // The text of a single-part mail is found in Body, with no entry in Parts; in the multipart
    // case below the same text is Parts[0].
    EXPECT_TRUE(mail.Parts.empty());
  }
  {
    SCOPED_TRACE("with the package");
    const TParsedMail mail = Parse(SentRequest(Binary()));
    EXPECT_TRUE(mail.Multipart);
    // Fatal on purpose: the lines below index into Parts.
    ASSERT_EQ(mail.Parts.size(), 2u);
    EXPECT_EQ(mail.Parts[0].ContentType, "text/plain");
    EXPECT_EQ(mail.Parts[0].Bytes, kTesuto + "\r\nweek\r\n");
    EXPECT_FALSE(mail.Parts[0].IsAttachment);
    // The builder puts the encoded word inside a quoted string, so this holds only if the parser
    // decodes words within quotes as well.
    EXPECT_EQ(mail.Parts[1].FileName, kTesuto + ".cab");
    EXPECT_EQ(mail.Parts[1].FileNameCharset, "ISO-2022-JP");
    EXPECT_TRUE(mail.Parts[1].IsAttachment);
    EXPECT_EQ(mail.Parts[1].Bytes, Binary());
  }
}

TEST(ParseMailMessage, KeepsTheHeaderLinesAsTheMailHasThem) {
  // The escapes between the four copies enclose no character, so the encoder drops them. What
  // remains is 15 ASCII bytes, an opening escape, 24 bytes of kana and a closing escape, 45 in
  // all. That is over the 42 one word carries, so the first word stops after ten kana and the last
  // two go into a second.
  const std::string words = EncodeJisHeaderWords("[tavelin~Sido] " + kTesuto + kTesuto + kTesuto + kTesuto);
  ASSERT_NE(words.find("\r\n "), std::string::npos) << "the subject must fold";
  for (const char* lineEnd : {"\r\n", "\n"}) {
    SCOPED_TRACE(lineEnd[0] == '\r' ? "CR LF" : "LF");
    std::string raw = "From: a@example.org\r\nSubject: " + words +
                      "\r\nX-Note: one\r\n\ttwo\r\nMessage-ID: <id.1@example.org>\r\n\r\nbody\r\n";
    // Dropping each CR turns the same mail into one with bare LF line ends, so both rounds can
    // share the expectations below.
    if (lineEnd[0] == '\n') raw.erase(std::remove(raw.begin(), raw.end(), '\r'), raw.end());
    const TParsedMail mail = Parse(raw);
    // Each word closes its own escapes, so the joined words hold the same characters under more escapes.
    EXPECT_EQ(WithoutEscapes(mail.Subject), WithoutEscapes("[tavelin~Sido] " + kTesuto + kTesuto + kTesuto + kTesuto));
    EXPECT_EQ(mail.SubjectCharset, "ISO-2022-JP");
    // From, the two lines of the folded subject, the two of X-Note and Message-ID make six.
    // Continuation lines count as entries of their own and keep their leading blank or tab.
    ASSERT_GE(mail.HeaderLines.size(), 6u);
    EXPECT_EQ(mail.HeaderLines[0], "From: a@example.org");
    EXPECT_EQ(mail.HeaderLines[1].substr(0, 9), "Subject: ");
    EXPECT_EQ(mail.HeaderLines[2][0], ' ');
    // Counted from the end, so the check does not depend on how many lines the subject folds into.
    EXPECT_EQ(mail.HeaderLines[mail.HeaderLines.size() - 3], "X-Note: one");
    EXPECT_EQ(mail.HeaderLines[mail.HeaderLines.size() - 2], "\ttwo");
    EXPECT_EQ(mail.HeaderLines.back(), "Message-ID: <id.1@example.org>");
    EXPECT_EQ(mail.MessageId, "id.1@example.org");
    // Body line ends are not normalised: the body keeps the kind the raw mail had.
    EXPECT_EQ(mail.Body, lineEnd[0] == '\r' ? "body\r\n" : "body\n");
  }
}

TEST(ParseMailMessage, DecodesSubjectsToTheBytesOfTheirWords) {
  struct Case {
    const char* Name;
    std::string Header;
    std::string Bytes;
    std::string Charset;
  };
  // Charset is spelled as the mail spells it, and where words differ only in case the first one's
  // spelling stands. It is empty for plain ASCII and for 8-bit bytes that are not UTF-8. Bytes of
  // a single charset are left alone; only a mix is converted, so a JIS テ beside raw UTF-8 becomes
  // E3 83 86. The literal "\xFF" "a" is in two pieces because a hex escape would take the a as
  // another digit.
  const Case cases[] = {
      {"UTF-8 in Q", "=?UTF-8?Q?=5Btavelin=7EIrai=5D_=E3=83=86=E3=82=B9=E3=83=88?=",
       "[tavelin~Irai] " + kTesutoUtf8, "UTF-8"},
      {"lower-case b, text around the word", "Re: =?utf-8?b?44OG44K544OI?= (x)", "Re: " + kTesutoUtf8 + " (x)",
       "utf-8"},
      {"two words folded, the blank between them goes", "=?UTF-8?B?44OG?=\r\n =?UTF-8?B?44K544OI?=",
       kTesutoUtf8, "UTF-8"},
      {"plain words folded keep their blank", "hello\r\n world", "hello world", ""},
      {"raw 8-bit bytes stand as they are", "\x83\x65\x83\x58\x83\x67", "\x83\x65\x83\x58\x83\x67", ""},
      // Raw UTF-8 (RFC 6532), also where the same bytes would read as Shift_JIS (食事記録 as 鬟滉ｺ玖ｨ倬鹸).
      {"raw UTF-8", "[tavelin~Irai] \xE9\xA3\x9F\xE4\xBA\x8B\xE8\xA8\x98\xE9\x8C\xB2",
       "[tavelin~Irai] \xE9\xA3\x9F\xE4\xBA\x8B\xE8\xA8\x98\xE9\x8C\xB2", "UTF-8"},
      {"raw UTF-8 beside a JIS word", "\xE9\xA3\x9F =?ISO-2022-JP?B?GyRCJUYbKEI=?=", "\xE9\xA3\x9F \xE3\x83\x86",
       "UTF-8"},
      {"a language after the charset", "=?ISO-2022-JP*ja?B?GyRCJUYlOSVIGyhK?=", kTesuto, "ISO-2022-JP"},
      {"words of one charset keep their bytes, broken or not", "=?UTF-8?B?/w==?= =?utf-8?Q?a?=", "\xFF" "a",
       "UTF-8"},
      {"words of two charsets become UTF-8", "=?ISO-2022-JP?B?GyRCJUYbKEo=?= =?UTF-8?B?44K544OI?=", kTesutoUtf8,
       "UTF-8"},
      {"a broken word stays text", "=?UTF-8?X?abc?= =?UTF-8?Q?unclosed", "=?UTF-8?X?abc?= =?UTF-8?Q?unclosed",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const TParsedMail mail = Parse("From: a@example.org\r\nSubject: " + c.Header + "\r\n\r\nbody\r\n");
    EXPECT_EQ(mail.Subject, c.Bytes);
    EXPECT_EQ(mail.SubjectCharset, c.Charset);
  }
}

TEST(ParseMailMessage, SplitsTheSenderIntoNameAndAddress) {
  struct Case {
    const char* Header;
    std::string Name;
    std::string Charset;
    const char* Address;
  };
  // The name loses its quotes and backslashes, may come from an encoded word even inside quotes,
  // and falls back to the comment after a bare address. With several mailboxes the first one
  // counts.
  const Case cases[] = {
      {"\"Taro \\\"T\\\" Yamada\" <taro@example.org>", "Taro \"T\" Yamada", "", "taro@example.org"},
      {"=?ISO-2022-JP?B?GyRCJUYlOSVIGyhK?= <user01@example.org>", kTesuto, "ISO-2022-JP", "user01@example.org"},
      {"\"=?UTF-8?B?44OG44K544OI?=\" <u@example.org>", kTesutoUtf8, "UTF-8", "u@example.org"},
      {"u@example.org (Old Style)", "Old Style", "", "u@example.org"},
      {"u@example.org", "", "", "u@example.org"},
      {"<u@example.org>", "", "", "u@example.org"},
      {"First <a@example.org>, Second <b@example.org>", "First", "", "a@example.org"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Header);
    const TParsedMail mail = Parse(std::string("From: ") + c.Header + "\r\nSubject: s\r\n\r\nbody\r\n");
    EXPECT_EQ(mail.SenderName, c.Name);
    EXPECT_EQ(mail.SenderNameCharset, c.Charset);
    EXPECT_EQ(mail.SenderAddress, c.Address);
  }
}

// A Date with a zone is that moment in local time; one without (as some Japanese mailers write it) is the local
// time it says. Python's email package reads each value as the oracle, in the same local zone.
TEST(ParseMailMessage, ADateWithoutAZoneIsLocalTimeAsPythonReadsIt) {
  // Some entries cross a date line once converted: 31 Dec 20:00 -0500 is 01:00 UTC on 1 Jan 2027,
  // which is 10:00 that day under JST-9, so year, month and day all have to follow. The entry
  // without seconds must give 0 for them.
  const char* const dates[] = {
      "Tue, 1 Dec 2026 23:59:59",         "Tue, 1 Dec 2026 23:59:59 +0900", "Tue, 1 Dec 2026 23:59:59 +0000",
      "Tue, 1 Dec 2026 23:59:59 GMT",     "Tue, 1 Dec 2026 23:59:59 EST",   "1 Dec 2026 23:59",
      "Tue, 01 Dec 2026 08:05:00 -0130",  "Tue, 1 Dec 2026 23:59:59 (JST)", "Thu, 31 Dec 2026 20:00:00",
      "Thu, 31 Dec 2026 20:00:00 -0500",
  };
  // Sets TZ for the whole process as long as the object lives, and restores it in the destructor,
  // so an ASSERT that leaves the test early cannot leak the zone into later tests.
  struct TZone {
    const char* Tz;
    std::string Saved;
    // Tells an unset TZ from an empty one, which mean different things to the C library and have
    // to be restored differently.
    bool Had;
    explicit TZone(const char* tz) : Tz(tz), Had(std::getenv("TZ") != nullptr) {
      // Copied before setenv, because the pointer getenv returns may not stay valid once the
      // variable is changed.
      if (Had) Saved = std::getenv("TZ");
      setenv("TZ", tz, 1);
      // Makes the C library take up the new value; localtime_r is not required to read TZ again by
      // itself.
      tzset();
    }
    ~TZone() {
      if (Had) {
        setenv("TZ", Saved.c_str(), 1);
      } else {
        unsetenv("TZ");
      }
      tzset();
    }
  };
  // POSIX zone strings count westward, so JST-9 is nine hours ahead of UTC and EST5EDT five
  // behind. The dates all fall in December, outside daylight saving time.
  for (const char* zone : {"JST-9", "EST5EDT"}) {
    SCOPED_TRACE(zone);
    // Has to be a named object: a temporary would restore the old zone at the end of this line. It
    // also has to come before Python is started, which takes its zone from the environment.
    const TZone kept(zone);
    std::string script =
        "import email.utils, sys\n"
        "for line in sys.stdin.read().splitlines():\n"
        "    d = email.utils.parsedate_to_datetime(line)\n"
        "    d = d if d.tzinfo is None else d.astimezone()\n"
        "    print(d.year, d.month, d.day, d.hour, d.minute, d.second)\n";
    std::string input;
    for (const char* date : dates) input += std::string(date) + "\n";
    const std::string file = WriteFile(std::string("dates_") + zone, input);
    // With sh -c, the arguments after the command become $0 and $1. The script and the path thus
    // arrive as whole arguments, and the script's newlines and brackets need no quoting.
    const std::string python = RunProgram({"/bin/sh", "-c", "python3 -c \"$0\" < \"$1\"", script, file});
    std::istringstream expected(python);
    for (const char* date : dates) {
      SCOPED_TRACE(date);
      int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0;
      // Python prints one line of six numbers per date, read here in step with the loop. If Python
      // failed or stopped early, the read fails and its output is shown.
      ASSERT_TRUE(expected >> y >> mo >> d >> h >> mi >> sec) << python;
      const TParsedMail mail = Parse(std::string("From: a@example.org\r\nDate: ") + date + "\r\n\r\nx\r\n");
      ASSERT_TRUE(mail.Date.Valid);
      // Comparing the six fields as one vector shows the whole date and time on both sides when
      // any of them differs.
      EXPECT_EQ(std::vector<int>({mail.Date.Year, mail.Date.Month, mail.Date.Day, mail.Date.Hour, mail.Date.Minute,
                                  mail.Date.Second}),
                std::vector<int>({y, mo, d, h, mi, sec}));
    }
  }
}

TEST(ParseMailMessage, GivesTheDateInLocalTimeAndNoneWhenItCannotBeRead) {
  const TParsedMail dated = Parse("From: a@example.org\r\nDate: Wed, 16 Dec 2026 09:30:15 +0900\r\n\r\nx\r\n");
  ASSERT_TRUE(dated.Date.Valid);
  const std::time_t moment = 1797381015;  // 2026-12-16 00:30:15 UTC
  // The expected fields are worked out from the moment in whatever zone the machine uses: 09:30:15
  // +0900 is 00:30:15 UTC, so even the day may differ from the one in the header.
  std::tm local{};
  localtime_r(&moment, &local);
  EXPECT_EQ(dated.Date.Year, local.tm_year + 1900);
  EXPECT_EQ(dated.Date.Month, local.tm_mon + 1);
  EXPECT_EQ(dated.Date.Day, local.tm_mday);
  EXPECT_EQ(dated.Date.Hour, local.tm_hour);
  EXPECT_EQ(dated.Date.Minute, 30);
  EXPECT_EQ(dated.Date.Second, 15);
  // A missing, unreadable or blank Date does not make the mail unreadable: Parse still expects
  // success, and only the date is marked invalid, with a value of 0.
  for (const char* header : {"", "Date: someday soon\r\n", "Date: \r\n"}) {
    SCOPED_TRACE(header);
    const TParsedMail mail = Parse(std::string("From: a@example.org\r\n") + header + "Subject: s\r\n\r\nx\r\n");
    EXPECT_FALSE(mail.Date.Valid);
    EXPECT_EQ(mail.Date.Value(), 0);
  }
}

// An outer mixed part holds an alternative part with two texts, then an image and a CSV file. The
// preamble and epilogue lie outside the boundaries and must not turn up as parts. The refusal and
// damage tests start from this text too.
const std::string kNestedMail = Crlf(
    "From: a@example.org\n"
    "Subject: [tavelin~Irai] nested\n"
    "MIME-Version: 1.0\n"
    "Content-Type: multipart/mixed; boundary=\"outer\"\n"
    "\n"
    "preamble\n"
    "--outer\n"
    "Content-Type: multipart/alternative; boundary=inner\n"
    "\n"
    "--inner\n"
    "Content-Type: text/plain; charset=UTF-8\n"
    "Content-Transfer-Encoding: quoted-printable\n"
    "\n"
    "=E3=83=86=E3=82=B9=E3=83=88 line\n"
    "--inner\n"
    "Content-Type: text/html; charset=UTF-8\n"
    "\n"
    "<p>html</p>\n"
    "--inner--\n"
    "--outer\n"
    "Content-Type: image/jpeg; name=\"photo.jpg\"\n"
    "Content-Transfer-Encoding: base64\n"
    "Content-Disposition: attachment\n"
    "\n"
    "/9j/4AAQ\n"
    "--outer\n"
    "Content-Type: text/csv; charset=Shift_JIS\n"
    "Content-Transfer-Encoding: base64\n"
    "Content-Disposition: attachment; filename=\"week.csv\"\n"
    "\n"
    "g2WDWINn\n"
    "--outer--\n"
    "epilogue\n");

TEST(ParseMailMessage, FlattensNestedMultipartsInMailOrder) {
  const TParsedMail mail = Parse(kNestedMail);
  ASSERT_TRUE(mail.Multipart);
  // Only the leaves are listed: two from the inner multipart and two from the outer. The multipart
  // containers get no entry.
  ASSERT_EQ(mail.Parts.size(), 4u);
  EXPECT_EQ(mail.Parts[0].ContentType, "text/plain");
  EXPECT_EQ(mail.Parts[0].Charset, "UTF-8");
  EXPECT_EQ(mail.Parts[0].Bytes, kTesutoUtf8 + " line");  // the line end before a boundary is the boundary's
  EXPECT_FALSE(mail.Parts[0].IsAttachment);
  EXPECT_EQ(mail.Parts[1].ContentType, "text/html");
  EXPECT_EQ(mail.Parts[2].ContentType, "image/jpeg");
  // The disposition of this part has no filename, so the name comes from the Content-Type's name
  // parameter.
  EXPECT_EQ(mail.Parts[2].FileName, "photo.jpg");
  // The length is given because the fifth byte is NUL; without it the string would end after four
  // bytes.
  EXPECT_EQ(mail.Parts[2].Bytes, std::string("\xFF\xD8\xFF\xE0\x00\x10", 6));
  EXPECT_TRUE(mail.Parts[2].IsAttachment);
  EXPECT_EQ(mail.Parts[3].ContentType, "text/csv");
  EXPECT_EQ(mail.Parts[3].Charset, "Shift_JIS");
  EXPECT_EQ(mail.Parts[3].FileName, "week.csv");
  // Still the Shift_JIS bytes: the transfer encoding is undone, but the charset is only reported,
  // not converted.
  EXPECT_EQ(mail.Parts[3].Bytes, "\x83\x65\x83\x58\x83\x67");
}

// One attachment under the given Content-Type and Content-Disposition lines.
std::string MailWithAttachment(const std::string& typeLine, const std::string& dispositionLine) {
  // An empty disposition adds no line at all, since a blank line would end the part's header and
  // push the rest into its content. Folded values are passed with a bare LF, which Crlf converts
  // along with the rest.
  return Crlf(
      "From: a@example.org\n"
      "Subject: s\n"
      "Content-Type: multipart/mixed; boundary=b\n"
      "\n"
      "--b\n"
      "Content-Type: text/plain\n"
      "\n"
      "text\n"
      "--b\n" +
      typeLine + "\n" + (dispositionLine.empty() ? "" : dispositionLine + "\n") +
      "\n"
      "data\n"
      "--b--\n");
}

TEST(ParseMailMessage, HandsUpAttachmentNamesAsBytesWithTheirCharset) {
  struct Case {
    const char* Name;
    std::string Type;
    std::string Disposition;
    std::string FileName;
    std::string Charset;
  };
  // In the continued name, pieces marked with a trailing * are percent-decoded and the plain one
  // is taken literally: %1B%24B%25F%259 gives ESC "$B" 25 46 25 39, %25H%1B%28J adds 25 48 and ESC
  // "(J", then .cab follows. Names that look like paths come through unchanged, so FileName is the
  // sender's text and code that builds a path from it has to deal with separators and dots itself.
  const Case cases[] = {
      {"RFC 2231 in UTF-8", "Content-Type: text/csv",
       "Content-Disposition: attachment; filename*=UTF-8''%E3%83%86%E3%82%B9%E3%83%88.csv", kTesutoUtf8 + ".csv",
       "UTF-8"},
      {"RFC 2231 continued over lines", "Content-Type: application/octet-stream",
       "Content-Disposition: attachment;\n filename*0*=ISO-2022-JP'ja'%1B%24B%25F%259;\n filename*1*=%25H%1B%28J;"
       "\n filename*2=.cab",
       kTesuto + ".cab", "ISO-2022-JP"},
      {"encoded words in the quoted name of the type",
       "Content-Type: application/octet-stream; name=\"=?ISO-2022-JP?B?GyRCJUYlOSVIGyhK?=.cab\"", "",
       kTesuto + ".cab", "ISO-2022-JP"},
      {"raw UTF-8 (写真.jpg)", "Content-Type: image/jpeg",
       "Content-Disposition: attachment; filename=\"\xE5\x86\x99\xE7\x9C\x9F.jpg\"",
       "\xE5\x86\x99\xE7\x9C\x9F.jpg", "UTF-8"},
      {"raw Shift_JIS as it stands", "Content-Type: image/jpeg",
       "Content-Disposition: attachment; filename=\"\x8E\xCA\x90\x5E.jpg\"", "\x8E\xCA\x90\x5E.jpg", ""},
      {"RFC 2231 without a charset, raw UTF-8", "Content-Type: image/jpeg",
       "Content-Disposition: attachment; filename*=''%E5%86%99%E7%9C%9F.jpg", "\xE5\x86\x99\xE7\x9C\x9F.jpg",
       "UTF-8"},
      {"the disposition's name before the type's", "Content-Type: text/csv; name=\"type.csv\"",
       "Content-Disposition: attachment; filename=\"disp.csv\"", "disp.csv", ""},
      {"a climbing Windows path as it stands", "Content-Type: text/csv",
       "Content-Disposition: attachment; filename=\"..\\evil.csv\"", "..\\evil.csv", ""},
      {"a rooted path as it stands", "Content-Type: text/csv", "Content-Disposition: attachment; filename=/etc/x",
       "/etc/x", ""},
      {"an attachment without a name", "Content-Type: application/octet-stream", "Content-Disposition: attachment",
       "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const TParsedMail mail = Parse(MailWithAttachment(c.Type, c.Disposition));
    ASSERT_EQ(mail.Parts.size(), 2u);
    EXPECT_EQ(mail.Parts[1].FileName, c.FileName);
    EXPECT_EQ(mail.Parts[1].FileNameCharset, c.Charset);
    // Holds for the case without a disposition line too: there the part has only a name on its
    // Content-Type.
    EXPECT_TRUE(mail.Parts[1].IsAttachment);
    EXPECT_EQ(mail.Parts[1].Bytes, "data");
  }
}

TEST(ParseMailMessage, PassesOverBase64GarbageAndTakesTheRest) {
  // Leaving out the !!, the line end and the * gives 44OG44K544OI, the nine UTF-8 bytes of テスト. A
  // decoder that stopped at the first foreign character would return only テ.
  const TParsedMail mail = Parse(Crlf(
      "From: a@example.org\n"
      "Content-Type: text/plain; charset=utf-8\n"
      "Content-Transfer-Encoding: base64\n"
      "\n"
      "44OG!!44K5\n"
      "*44OI\n"));
  EXPECT_EQ(mail.Body, kTesutoUtf8);
  EXPECT_EQ(mail.BodyCharset, "utf-8");
}

TEST(ParseMailMessage, RefusesWhatIsNoWholeMail) {
  const std::string head = "From: a@example.org\r\nSubject: [tavelin~Irai] x\r\n";
  struct Case {
    const char* Name;
    std::string Raw;
  };
  // A multipart counts as whole only when its closing boundary is there, at each level. The cut
  // mail has its inner part closed but not the outer one; the last case is the reverse.
  const Case cases[] = {
      {"empty", ""},
      {"no header line", "just some text\r\n\r\nbody\r\n"},
      {"a blank line first", "\r\nFrom: a@example.org\r\n"},
      {"multipart without its boundary", head + "Content-Type: multipart/mixed\r\n\r\n--b\r\n\r\nx\r\n--b--\r\n"},
      {"boundary that never appears",
       head + "Content-Type: multipart/mixed; boundary=abc\r\n\r\n--xyz\r\n\r\nx\r\n--xyz--\r\n"},
      {"cut before the closing boundary", kNestedMail.substr(0, kNestedMail.find("--outer--"))},
      {"inner boundary never closed",
       head + "Content-Type: multipart/mixed; boundary=o\r\n\r\n--o\r\nContent-Type: multipart/alternative; "
              "boundary=i\r\n\r\n--i\r\n\r\nx\r\n--o--\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TParsedMail mail;
    // Filled beforehand to show that a refusal clears what the caller's object held, and does not
    // merely leave it untouched.
    mail.Subject = "left over";
    AnsiString error;
    EXPECT_FALSE(ParseMailMessage(c.Raw, mail, error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(mail.Subject.empty());
    EXPECT_TRUE(mail.HeaderLines.empty());
    EXPECT_TRUE(mail.Parts.empty());
  }
}

// A forwarded message that forwards another, in a mail whose subject and attachment name are raw UTF-8.
const std::string kForwardMail = Crlf(
    "From: a@example.org\n"
    "Subject: [tavelin~Irai] \xE9\xA3\x9F\xE4\xBA\x8B\xE8\xA8\x98\xE9\x8C\xB2\n"
    "MIME-Version: 1.0\n"
    "Content-Type: multipart/mixed; boundary=\"outer\"\n"
    "\n"
    "--outer\n"
    "Content-Type: text/plain; charset=UTF-8\n"
    "\n"
    "\xE8\xBB\xA2\xE9\x80\x81\n"
    "--outer\n"
    "Content-Type: image/jpeg\n"
    "Content-Disposition: attachment; filename=\"\xE5\x86\x99\xE7\x9C\x9F.jpg\"\n"
    "Content-Transfer-Encoding: base64\n"
    "\n"
    "/9j/4AAQ\n"
    "--outer\n"
    "Content-Type: message/rfc822\n"
    "\n"
    "From: b@example.org\n"
    "Subject: =?ISO-2022-JP?B?GyRCJUYbKEI=?=\n"
    "Content-Type: multipart/mixed; boundary=\"inner\"\n"
    "\n"
    "--inner\n"
    "Content-Type: text/plain; charset=ISO-2022-JP\n"
    "\n"
    "\x1B$B%F\x1B(B\n"
    "--inner\n"
    "Content-Type: message/rfc822\n"
    "\n"
    "From: c@example.org\n"
    "Subject: innermost\n"
    "\n"
    "text\n"
    "--inner--\n"
    "--outer--\n");

// Random damage: every damaged mail is read or refused, never a crash or an exception.
class MailParserDamaged : public testing::Test {
 protected:
  // Runs 300 rounds, a hundred of each kind of damage: cutting, changing a byte, inserting one.
  // The seed is fixed and mt19937 gives the same numbers everywhere, so a failing round on a fixed
  // text can be repeated from the name and round in the message.
  static void Damage(const std::string& name, const std::string& raw, unsigned seed) {
    std::mt19937 random(seed);
    int read = 0;
    int refused = 0;
    for (int round = 0; round < 300; ++round) {
      std::string damaged = raw;
      const int kind = round % 3;
      const int hits = 1 + static_cast<int>(random() % 8);
      // A cut at position 0 leaves nothing, and the modulo below would then divide by zero, hence
      // the check before each hit.
      for (int h = 0; h < hits && !damaged.empty(); ++h) {
        const size_t at = random() % damaged.size();
        if (kind == 0) {
          damaged.resize(at);
        } else if (kind == 1) {
          // The mask lies between 1 and 255, never 0, so each hit really changes its byte.
          damaged[at] = static_cast<char>(damaged[at] ^ (1 + random() % 255));
        } else {
          damaged.insert(at, 1, static_cast<char>(random() % 256));
        }
      }
      TParsedMail mail;
      AnsiString error;
      bool ok = false;
      // A fatal failure leaves only this function, not the test that called it, so the remaining
      // mails are still tried.
      ASSERT_NO_THROW(ok = ParseMailMessage(damaged, mail, error)) << name << " round " << round;
      if (ok) {
        ++read;
        EXPECT_TRUE(error.empty());
      } else {
        ++refused;
        EXPECT_FALSE(error.empty()) << name << " round " << round;
        EXPECT_TRUE(mail.Parts.empty() && mail.Body.empty() && mail.HeaderLines.empty());
      }
    }
    // Guards the test itself: if all rounds ended the same way, one of the two branches above
    // would have checked nothing.
    EXPECT_GT(read, 0) << name;
    EXPECT_GT(refused, 0) << name;
  }
};

TEST_F(MailParserDamaged, RandomBytesGiveAnErrorOrAResult) {
  // This text carries the current time and a newly generated Message-ID, so unlike the literal
  // mails below it is not the same on each run. The package is cut to 600 bytes, which leaves the
  // headers and boundaries a larger share of the hits.
  Damage("request with package", SentRequest(Binary().substr(0, 600)), 20261216);
  Damage("nested multipart", kNestedMail, 7);
  Damage("forwarded messages and raw UTF-8", kForwardMail, 11);
  Damage("RFC 2231 names",
         MailWithAttachment("Content-Type: text/csv; name=\"=?UTF-8?B?44OG?=\"",
                            "Content-Disposition: attachment;\n filename*0*=UTF-8''%E3%83%86;\n filename*1=.csv"),
         42);
}

// Messages forwarded inside each other thousands of times over are read or refused, never a crash.
TEST_F(MailParserDamaged, DeeplyNestedForwardsAreReadOrRefused) {
  std::string raw = "From: z@example.org\r\nSubject: deepest\r\n\r\ntext\r\n";
  for (int level = 0; level < 5000; ++level) {
    // Each round wraps the mail so far in another forward, so the deepest one stays at the end.
    // The 82 bytes added per level come to about 410 KB after 5000 levels.
    raw = "From: a@example.org\r\nSubject: [tavelin~Irai] fwd\r\nContent-Type: message/rfc822\r\n\r\n" + raw;
  }
  TParsedMail mail;
  AnsiString error;
  // The result is ignored because either answer will do. What counts is coming back at all:
  // recursion that used up the stack would end the process rather than throw.
  ASSERT_NO_THROW(ParseMailMessage(raw, mail, error));
}

}  // namespace
