#include "platform/mailnet/mime_message.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/mailnet/testing/test_smtp_server.h"

namespace {

// Texts as the mail program hands them over: Shift_JIS converted to JIS, kanji closed with ESC "(J".
const std::string kTakahashiSama = "\x1B$B\x7C\x62\x36\x36\x4D\x4D\x1B(J";  // 髙橋様, 髙 in the NEC-selected rows
const std::string kTesuto = "\x1B$B\x25\x46\x25\x39\x25\x48\x1B(J";         // ﾃｽﾄ widened to テスト
const std::string kMaruIchi = "\x1B$B\x2D\x21\x1B(J";                       // ①, NEC row 13
const std::string kA = "\x1B$B\x25\x22\x1B(J";                               // ｱ widened to ア

std::vector<std::string> SplitWords(const std::string& folded) {
  std::vector<std::string> words;
  size_t start = 0;
  for (;;) {
    size_t end = folded.find("\r\n ", start);
    words.push_back(folded.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return words;
    start = end + 3;
  }
}

std::string WordBytes(const std::string& word) {
  const std::string open = "=?ISO-2022-JP?B?";
  EXPECT_EQ(word.substr(0, open.size()), open) << word;
  EXPECT_EQ(word.substr(word.size() - 2), "?=") << word;
  std::string base64 = word.substr(open.size(), word.size() - open.size() - 2);
  gsize length = 0;
  guchar* bytes = g_base64_decode(base64.c_str(), &length);
  std::string out(reinterpret_cast<char*>(bytes), length);
  g_free(bytes);
  return out;
}

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

const std::string kOpen = "\x1B$B";
const std::string kRoman = "\x1B(J";

TEST(EncodeJisHeaderWords, CutsWordsFromTheBytesAsTheyStandEachClosingItsOwnEscapes) {
  struct Case {
    const char* Name;
    std::string Text;
    std::vector<std::string> Words;  // the bytes each word carries
  };
  const std::string maru18 = kOpen + Repeat("\x2D\x21", 18) + kRoman;
  const Case cases[] = {
      {"NEC-selected kanji", kTakahashiSama, {kTakahashiSama}},
      {"widened half-width kana", kTesuto, {kTesuto}},
      {"NEC row 13", kMaruIchi, {kMaruIchi}},
      {"single kana", kA, {kA}},
      {"tag before kanji", "[tavelin~Irai] " + kTakahashiSama, {"[tavelin~Irai] " + kTakahashiSama}},
      // 42 bytes a word: 18 cells between the two escapes.
      {"long kanji run", kOpen + Repeat("\x2D\x21", 30) + kRoman,
       {maru18, kOpen + Repeat("\x2D\x21", 12) + kRoman}},
      // A cut between Roman text and kanji: the second word starts in ASCII and opens its own mode.
      {"Roman then kanji", Repeat("a", 40) + kA,
       {Repeat("a", 40), kA}},
      // A cut after kanji where the text goes on in Roman: the first word leaves kanji as the text does.
      {"kanji then Roman", kOpen + Repeat("\x25\x22", 18) + kRoman + "abc",
       {kOpen + Repeat("\x25\x22", 18) + kRoman, kRoman + "abc"}},
      // A text that never leaves kanji still ends each word in single-byte text.
      {"unclosed kanji", kOpen + "\x25\x22", {kOpen + "\x25\x22\x1B(B"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    std::string folded = EncodeJisHeaderWords(c.Text);
    std::vector<std::string> words = SplitWords(folded);
    ASSERT_EQ(words.size(), c.Words.size()) << folded;
    for (size_t i = 0; i < words.size(); ++i) {
      EXPECT_LE(words[i].size(), 75u);
      EXPECT_EQ(WordBytes(words[i]), c.Words[i]) << i;
    }
  }
}

TEST(EncodeJisHeaderWords, LeavesPlainTextAndRefusesEightBitBytes) {
  EXPECT_EQ(EncodeJisHeaderWords("[tavelin~Irai] week 12"), "[tavelin~Irai] week 12");
  EXPECT_EQ(EncodeJisHeaderWords(""), "");
  // A line break never reaches the header as one: it travels inside a word.
  std::string broken = EncodeJisHeaderWords("a\r\nBcc: x@example.org");
  EXPECT_EQ(broken.find("Bcc"), std::string::npos);
  ASSERT_EQ(SplitWords(broken).size(), 1u);
  EXPECT_EQ(WordBytes(broken), "a\r\nBcc: x@example.org");
  // Shift_JIS that was never converted would go out labelled as JIS.
  EXPECT_THROW(EncodeJisHeaderWords("\x8A\xBF"), EMailMessageError);
}

class MailFileTest : public testing::Test {
 protected:
  // A file of this test's own: the tests of the folder share one working folder and run side by side.
  std::string WriteFile(const std::string& name, const std::string& bytes) {
    std::string path =
        testing::TempDir() + testing::UnitTest::GetInstance()->current_test_info()->name() + "_" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  // The mail as Python's email package reads it.
  TReceivedMail Read(const std::string& raw) { return ReadMailWithPython(WriteFile("mail.eml", raw)); }
};

void ExpectSevenBitWithCrLf(const std::string& raw) {
  for (size_t i = 0; i < raw.size(); ++i) {
    ASSERT_LT(static_cast<unsigned char>(raw[i]), 0x80) << "at " << i;
    if (raw[i] == '\n') {
      ASSERT_TRUE(i > 0 && raw[i - 1] == '\r') << "bare LF at " << i;
    }
  }
}

TEST_F(MailFileTest, TextMailIsPlainIso2022JpInBase64) {
  TMailMessage m;
  m.SenderName = "user01";
  m.SenderAddress = "user01@example.org";
  m.Recipient = "advisor@example.org";
  m.Subject = "[tavelin~Sido] " + kTesuto;
  m.Body = kTesuto + "\r\n" + kA + "\nline 3";  // a bare LF from an edited memo
  std::string raw = BuildMailMessage(m);
  ExpectSevenBitWithCrLf(raw);
  TReceivedMail read = Read(raw);
  EXPECT_EQ(read.From, "user01 <user01@example.org>");
  EXPECT_EQ(read.To, "advisor@example.org");
  EXPECT_EQ(read.Subject, u8"[tavelin~Sido] テスト");
  EXPECT_EQ(read.ContentType, "text/plain");
  EXPECT_EQ(read.BodyCharset, "iso-2022-jp");
  EXPECT_EQ(read.BodyTransferEncoding, "base64");
  EXPECT_EQ(read.Body, u8"テスト\r\nア\r\nline 3");  // canonical CR LF lines
  EXPECT_EQ(read.AttachmentName, "");
  EXPECT_NE(raw.find("\r\nDate: "), std::string::npos);
  EXPECT_NE(raw.find("\r\nMessage-ID: <"), std::string::npos);
  EXPECT_NE(raw.find("\r\nMIME-Version: 1.0\r\n"), std::string::npos);
}

TEST_F(MailFileTest, AttachmentTravelsWholeUnderItsJisName) {
  std::string binary;
  for (int i = 0; i < 256 * 40; ++i) binary.push_back(static_cast<char>(i * 7 % 256));
  struct Case {
    const char* Name;
    std::string JisName;
    std::string Decoded;
  };
  const Case cases[] = {
      {"ASCII name", "tav12345_20261216.cab", "tav12345_20261216.cab"},
      {"Japanese name", kTesuto + ".cab", u8"テスト.cab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TMailMessage m;
    m.SenderName = kTesuto;
    m.SenderAddress = "user01@example.org";
    m.Recipient = "advisor@example.org";
    m.Subject = "[tavelin~Irai] " + kA;
    m.Body = "week\r\n";
    m.AttachmentPath = WriteFile("package.cab", binary);
    m.AttachmentName = c.JisName;
    std::string raw = BuildMailMessage(m);
    ExpectSevenBitWithCrLf(raw);
    TReceivedMail read = Read(raw);
    EXPECT_EQ(read.ContentType, "multipart/mixed");
    EXPECT_EQ(read.From, u8"テスト <user01@example.org>");
    EXPECT_EQ(read.Subject, u8"[tavelin~Irai] ア");
    EXPECT_EQ(read.Body, "week\r\n");
    EXPECT_EQ(read.BodyTransferEncoding, "base64");
    EXPECT_EQ(read.AttachmentName, c.Decoded);
    EXPECT_EQ(read.Attachment, binary);
  }
}

TEST_F(MailFileTest, RefusesWhatCannotGoOutAsItStands) {
  TMailMessage good;
  good.SenderAddress = "user01@example.org";
  good.Recipient = "advisor@example.org";
  good.Subject = "s";
  good.Body = "b";
  struct Case {
    const char* Name;
    TMailMessage Message;
    const char* Named;  // what the error names
  };
  TMailMessage missing = good, injected = good, sjisBody = good, sjisName = good;
  missing.AttachmentPath = "no_such_package.cab";
  missing.AttachmentName = "no_such_package.cab";
  injected.Recipient = "advisor@example.org\r\nBcc: other@example.org";
  sjisBody.Body = "\x96\x7B\x95\xB6";
  sjisName.SenderName = "\x8D\x82";
  const Case cases[] = {
      {"missing attachment", missing, "no_such_package.cab"},
      {"header in an address", injected, "recipient"},
      {"Shift_JIS body", sjisBody, "body"},
      {"Shift_JIS sender name", sjisName, "sender name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    try {
      BuildMailMessage(c.Message);
      ADD_FAILURE() << "built";
    } catch (const EMailMessageError& e) {
      EXPECT_NE(e.Message().find(c.Named), std::string::npos) << e.Message();
    }
  }
}

}  // namespace
