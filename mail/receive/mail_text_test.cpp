/*
 * Checks the conversion of received text to CP932 in three ways: a table of byte strings with
 * known readings, mails taken through building and parsing, and randomly damaged input. Results
 * with a known reading are turned into UTF-8 before they are compared, so the expectations stand
 * as readable characters. In the mail test the charset handed to MailTextToSjis is the one
 * ParseMailMessage reports, so parser and converter have to agree. Damaged input has no known
 * reading, and just the length of its result is bounded.
 */
#include "mail/receive/mail_text.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "mail/jis_code.h"
#include "platform/mailnet/mail_parser.h"
#include "platform/mailnet/mime_message.h"
#include "platform/rtl/text_codec.h"

namespace {

// One case traced: in "a", SO, 0x43 0x3D 0x44, SI, "b", the SO flushes the "a" and enters katakana
// mode, where each byte gets its high bit (0x43 becomes 0xC3, ﾃ). SI returns to the mode before
// the shift, so "b" is plain again.
TEST(MailTextToSjis, BringsEachCharsetFamilyToShiftJis) {
  struct Case {
    const char* Name;
    // A std::string built with a length carries the NUL cases, which a bare literal would cut at
    // the NUL. The 14 bytes of the subject case are 10 of JIS with its escapes, then a space, "a",
    // NUL and "b".
    std::string Bytes;
    const char* Charset;
    std::string Utf8;  // the Shift_JIS result as the screen shows it
  };
  // Literals such as "\x0F" "b" are split because a hex escape swallows every hex digit after it.
  const Case cases[] = {
      {"JIS, 髙 in the NEC-selected rows", "\x1B$B\x7C\x62\x36\x36\x4D\x4D\x1B(J", "ISO-2022-JP", u8"髙橋様"},
      {"JIS, ① in NEC row 13", "\x1B$B\x2D\x21\x1B(B", "iso-2022-jp", u8"①"},
      {"JIS X 0201 katakana", "\x1B(I\x43\x3D\x44\x1B(B", "ISO-2022-JP", u8"ﾃｽﾄ"},
      {"katakana shifted out", "a\x0E\x43\x3D\x44\x0F" "b", "CP50222", u8"aﾃｽﾄb"},
      {"kanji, katakana, kanji", "\x1B$B\x25\x46\x1B(I\x43\x1B$B\x25\x46\x1B(B!", "ISO-2022-JP", u8"テﾃテ!"},
      {"JIS X 0213's first plane", "\x1B$(Q\x25\x46\x1B(B", "ISO-2022-JP-3", u8"テ"},
      {"JIS X 0212, which CP932 lacks", "\x1B$(D\x22\x2F\x1B(Bx", "ISO-2022-JP-2", u8"〓x"},
      {"single-shifted Latin", "a\x1B.A\x1BNi" "b", "ISO-2022-JP-2", u8"a〓b"},
      {"ASCII closed by an escape", "abc\x1B(B", "ISO-2022-JP", u8"abc"},
      {"JIS without a charset", "\x1B$B\x25\x46\x1B(B", "", u8"テ"},
      {"JIS labelled ASCII", "\x1B$B\x25\x46\x1B(B", "us-ascii", u8"テ"},
      {"JIS with a NUL after it, as a subject may come", std::string("\x1B$B7oL>\x1B(B a\0b", 14), "",
       std::string(u8"件名 a\0b", 10)},
      {"JIS after control bytes", "\x01\x02\x1B$B\x25\x46\x1B(B", "", u8"\x01\x02テ"},
      {"old JIS after a NUL", std::string("\0\x1B$@\x25\x46\x1B(J", 9), "", std::string(u8"\0テ", 4)},
      {"EUC-JP the detection cannot tell from Shift_JIS", "\xA5\xC6\xA5\xB9\xA5\xC8", "EUC-JP", u8"テスト"},
      {"EUC-JP kanji", "\xB9\xE2\xB6\xB6", "euc-jp", u8"高橋"},
      {"EUC-JP half-width katakana", "\x8E\xC3\x8E\xBD", "EUC-JP", u8"ﾃｽ"},
      {"EUC-JP JIS X 0212", "\x8F\xB0\xA1x", "EUC-JP", u8"〓x"},
      {"Shift_JIS", "\x83\x65\x83\x58\x83\x67", "Shift_JIS", u8"テスト"},
      {"Windows-31J", "\x87\x40", "windows-31j", u8"①"},
      {"CP932, an IBM kanji", "\xFB\xFC", "CP932", u8"髙"},
      {"Shift_JIS without a charset", "\x83\x65\x83\x58\x83\x67", "", u8"テスト"},
      {"raw UTF-8 without a charset, which would also read as Shift_JIS", u8"食事記録", "", u8"食事記録"},
      {"raw UTF-8 labelled ASCII", u8"写真", "us-ascii", u8"写真"},
      {"UTF-8", u8"テスト①髙ｱ", "UTF-8", u8"テスト①髙ｱ"},
      {"UTF-8 letters CP932 lacks", "caf\xC3\xA9", "utf-8", u8"caf〓"},
      {"ISO-8859-1", "caf\xE9", "ISO-8859-1", u8"caf〓"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(Cp932ToUtf8(MailTextToSjis(c.Bytes, c.Charset)), c.Utf8);
  }
}

// What the mail program sends comes back as the characters it was written with.
TEST(MailTextToSjis, ReadsBackTheSubjectsNamesAndTextsTheProgramSends) {
  const AnsiString subject = Utf8ToCp932(u8"[tavelin~Irai] (髙橋様) ①ﾃｽﾄ");
  const AnsiString text = Utf8ToCp932(u8"週の記録 C:\\data ~/x\r\nﾃｽﾄ①\r\n");
  const AnsiString name = Utf8ToCp932(u8"髙橋.cab");
  const std::string file =
      testing::TempDir() + testing::UnitTest::GetInstance()->current_test_info()->name() + ".cab";
  { std::ofstream(file, std::ios::binary) << "MSCF"; }
  TMailMessage m;
  m.SenderName = SjisToJis(Utf8ToCp932(u8"髙橋"));
  m.SenderAddress = "user01@example.org";
  m.Recipient = "advisor@example.org";
  m.Subject = SjisToJis(subject);
  m.Body = SjisToJis(text);
  // Each line ends in ASCII, and ASCII is ASCII (not JIS-Roman) also after Japanese.
  for (std::size_t end = m.Body.find("\r\n"); end != AnsiString::npos; end = m.Body.find("\r\n", end + 1)) {
    // The search runs back past earlier line breaks, so a line without an escape of its own is
    // judged by the last one before it.
    const std::size_t escape = m.Body.rfind('\x1B', end);
    ASSERT_NE(escape, AnsiString::npos);
    EXPECT_EQ(m.Body.substr(escape, 3), "\x1B(B") << end;
  }
  EXPECT_EQ(m.Body.find("\x1B(J"), AnsiString::npos);
  m.AttachmentPath = file;
  m.AttachmentName = SjisToJis(name);
  TParsedMail mail;
  AnsiString error;
  ASSERT_TRUE(ParseMailMessage(BuildMailMessage(m), mail, error)) << error;
  EXPECT_EQ(Cp932ToUtf8(MailTextToSjis(mail.Subject, mail.SubjectCharset)), u8"[tavelin~Irai] (髙橋様) ①テスト");
  EXPECT_EQ(Cp932ToUtf8(MailTextToSjis(mail.SenderName, mail.SenderNameCharset)), u8"髙橋");
  // Part 0 is the body and part 1 the attachment; a wrong count must stop the test before they are
  // indexed.
  ASSERT_EQ(mail.Parts.size(), 2u);
  EXPECT_EQ(Cp932ToUtf8(MailTextToSjis(mail.Parts[0].Bytes, mail.Parts[0].Charset)), u8"週の記録 C:\\data ~/x\r\nテスト①\r\n");
  // The same text without any mail around it also comes back with ﾃｽﾄ widened to テスト, so the
  // widening is not the work of building or parsing.
  EXPECT_EQ(Cp932ToUtf8(ConvertKanjiCode(SjisToJis(text), kKanjiCodeSjis)), u8"週の記録 C:\\data ~/x\r\nテスト①\r\n");
  EXPECT_EQ(Cp932ToUtf8(MailTextToSjis(mail.Parts[1].FileName, mail.Parts[1].FileNameCharset)), u8"髙橋.cab");

  // Another mailer's UTF-8 subject in Q words.
  ASSERT_TRUE(ParseMailMessage("From: x@example.org\r\nSubject: =?UTF-8?Q?[tavelin~Sido]_=E2=91=A0=E9=AB=99?=\r\n"
                               "\r\nx\r\n",
                               mail, error))
      << error;
  EXPECT_EQ(Cp932ToUtf8(MailTextToSjis(mail.Subject, mail.SubjectCharset)), u8"[tavelin~Sido] ①髙");

  // Raw JIS in the subject, a NUL after it.
  ASSERT_TRUE(ParseMailMessage(std::string("From: x@example.org\r\nSubject: [tavelin~Irai] \x1B$B7oL>\x1B(B a\0b\r\n"
                                           "\r\nx\r\n", 66),
                               mail, error))
      << error;
  // 25 bytes: 15 for the bracketed tag and its space, 6 for 件名, 4 for " a", NUL and "b".
  EXPECT_EQ(Cp932ToUtf8(MailTextToSjis(mail.Subject, mail.SubjectCharset)),
            std::string(u8"[tavelin~Irai] 件名 a\0b", 25));
}

TEST(MailTextDamaged, RandomBytesInEveryFamilyGiveText) {
  const struct {
    std::string Bytes;
    const char* Charset;
  } texts[] = {
      {"\x1B$B\x7C\x62\x36\x36\x4D\x4D\x1B(I\x43\x3D\x44\x1B$(D\x22\x2F\x1B(Bx\x0E\x43\x0F", "ISO-2022-JP"},
      {"\xA5\xC6\xA5\xB9\x8E\xC3\x8F\xB0\xA1x", "EUC-JP"},
      {"\x83\x65\x87\x40\xFB\xFC\xC3", "Shift_JIS"},
      {u8"テスト①髙ｱ", "UTF-8"},
  };
  // The fixed seed repeats the same damage on every run. The texts share one generator, so adding
  // or reordering them changes the input of those that follow.
  std::mt19937 random(1216);
  for (const auto& t : texts) {
    SCOPED_TRACE(t.Charset);
    for (int round = 0; round < 300; ++round) {
      std::string damaged = t.Bytes;
      for (int h = 0; h < 4; ++h) {
        // The modulo needs a non-empty string, which holds because truncation keeps at least one
        // byte.
        const size_t at = random() % damaged.size();
        switch (round % 3) {
          case 0: damaged.resize(at + 1); break;
          case 1: damaged[at] = static_cast<char>(random() % 256); break;
          // An inserted byte shifts what follows, so double-byte pairs and escapes are read out of
          // step.
          default: damaged.insert(at, 1, static_cast<char>(random() % 256)); break;
        }
      }
      const AnsiString sjis = MailTextToSjis(damaged, t.Charset);
      // Doubling is allowed because one byte can become the two-byte 〓, as 0xE9 does in the
      // ISO-8859-1 case.
      EXPECT_LE(sjis.size(), damaged.size() * 2 + 2) << "round " << round;
    }
  }
}

}  // namespace
