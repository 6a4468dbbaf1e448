#include "mail/receive/mail_recv.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <vector>

#include "base/folders.h"
#include "base/ini_settings.h"
#include "controls/collapse_panel.h"
#include "controls/shine_speed_button.h"
#include "controls/tr_view.h"
#include "mail/jis_code.h"
#include "mail/start/mail_accounts.h"
#include "mail/start/mail_config_fixture.h"
#include "mail/mail_files.h"
#include "mail/receive/mail_recv_store.h"
#include "mail/send/mail_send.h"
#include "mail/receive/mail_text.h"
#include "mail/start/mail_yes_no.h"
#include "platform/cab/cabinet_test_util.h"
#include "platform/mailnet/mime_message.h"
#include "platform/mailnet/pop3_client.h"
#include "platform/mailnet/testing/test_hostile_pop3_server.h"
#include "platform/mailnet/testing/test_pop3_server.h"
#include "platform/mailnet/testing/test_server_support.h"
#include "platform/mailnet/testing/test_smtp_server.h"
#include "mail/send/mail_cabinet.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/files.h"
#include "platform/rtl/host_path.h"
#include "platform/rtl/text_codec.h"
#include "platform/vcl/application.h"
#include "platform/vcl/com_ctrls_bars.h"
#include "platform/vcl/file_list_box.h"
#include "platform/vcl/label.h"
#include "platform/vcl/panel.h"
#include "platform/vcl/rich_edit.h"
#include "platform/vcl/status_bar.h"
#include "platform/vcl/std_ctrls.h"
#include "platform/vcl/std_edit.h"
#include "platform/vcl/test_harness.h"
#include "platform/vcl/user_input.h"

namespace fs = std::filesystem;

namespace {

std::string Base64(const std::string& bytes) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
    uint32_t v = 0;
    for (std::size_t k = 0; k < 3; ++k) v = v << 8 | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0);
    for (std::size_t k = 0; k < 4; ++k) out += k <= n ? kDigits[(v >> (18 - 6 * k)) & 63] : '=';
    if (out.size() % 78 == 76) out += "\r\n";
  }
  return out + "\r\n";
}

// A Date header in UTC and the stamp the store gives it in this machine's local time.
struct TTestDate {
  std::string Header;
  std::string Stamp;
};
TTestDate DateOf(int year, int month, int day, int hour, int minute, int second) {
  std::tm utc{};
  utc.tm_year = year - 1900;
  utc.tm_mon = month - 1;
  utc.tm_mday = day;
  utc.tm_hour = hour;
  utc.tm_min = minute;
  utc.tm_sec = second;
  const std::time_t t = timegm(&utc);
  char header[64];
  std::strftime(header, sizeof header, "%a, %d %b %Y %H:%M:%S +0000", &utc);
  std::tm local{};
  localtime_r(&t, &local);
  char stamp[16];
  std::strftime(stamp, sizeof stamp, "%y%m%d%H%M%S", &local);
  return {header, stamp};
}

struct TTestPart {
  std::string Type;  // "text/plain", "image/jpeg" ...
  std::string Charset;
  std::string Name;  // attachment file name, "" for an inline text
  std::string Bytes;
};

struct TTestMail {
  std::string Subject = "[tavelin~Irai] 依頼(山田花子)";  // Shift_JIS, sent as ISO-2022-JP words
  std::string From = "yamada@example.jp";
  std::string FromName = "Yamada";
  std::string Date = DateOf(2024, 12, 16, 1, 2, 3).Header;  // "" for none
  std::string MessageId = "<m1@example.jp>";                 // "" for none
  std::string Body = "本文です。";                            // Shift_JIS, sent as JIS
  std::vector<TTestPart> Parts;                                // multipart when not empty
  bool BrokenBoundary = false;

  std::string Raw() const {
    std::string raw = "From: " + FromName + " <" + From + ">\r\nTo: taro@example.jp\r\n";
    raw += "Subject: " + EncodeJisHeaderWords(SjisToJis(Subject)) + "\r\n";
    if (!Date.empty()) raw += "Date: " + Date + "\r\n";
    if (!MessageId.empty()) raw += "Message-ID: " + MessageId + "\r\n";
    raw += "MIME-Version: 1.0\r\n";
    if (Parts.empty()) {
      return raw + "Content-Type: text/plain; charset=ISO-2022-JP\r\nContent-Transfer-Encoding: 7bit\r\n\r\n" +
             SjisToJis(Body) + "\r\n";
    }
    raw += "Content-Type: multipart/mixed; boundary=\"==b1==\"\r\n\r\n";
    for (const TTestPart& part : Parts) {
      raw += "--==b1==\r\nContent-Type: " + part.Type;
      if (!part.Charset.empty()) raw += "; charset=" + part.Charset;
      raw += "\r\nContent-Transfer-Encoding: base64\r\n";
      if (!part.Name.empty()) raw += "Content-Disposition: attachment; filename=\"" + part.Name + "\"\r\n";
      raw += "\r\n" + Base64(part.Bytes);
    }
    return raw + (BrokenBoundary ? "" : "--==b1==--\r\n");
  }
};

std::string ReadHost(const AnsiString& Path) {
  std::ifstream in(HostPath(Path), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The names of the folder's entries, sorted.
std::set<std::string> Entries(const AnsiString& Folder) {
  std::set<std::string> names;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(HostPath(Folder), ignored)) names.insert(entry.path().filename());
  return names;
}

// Every file under the folder, relative to it.
std::vector<std::string> FilesUnder(const AnsiString& Folder) {
  std::vector<std::string> files;
  std::error_code ignored;
  for (const auto& entry : fs::recursive_directory_iterator(HostPath(Folder), ignored)) {
    if (entry.is_regular_file()) files.push_back(fs::relative(entry.path(), HostPath(Folder)).string());
  }
  return files;
}

// A single-part tagged mail whose text is bytes in charset ("" names none); subject is its raw header value.
std::string SingleMail(const std::string& Id, const std::string& Charset, const std::string& Bytes,
                       const std::string& Subject = "[tavelin~Irai] (T)", const std::string& Extra = "") {
  std::string raw = "From: a@example.jp\r\nSubject: " + Subject + "\r\nDate: " + DateOf(2024, 12, 16, 1, 2, 3).Header +
                    "\r\nMessage-ID: <" + Id + ">\r\nMIME-Version: 1.0\r\n" + Extra +
                    "Content-Type: text/plain" + (Charset.empty() ? "" : "; charset=" + Charset) +
                    "\r\nContent-Transfer-Encoding: base64\r\n\r\n";
  return raw + Base64(Bytes);
}

// A person's click on the node's label in the form's tree.
void ClickNode(TMail_RecvF* f, TTreeNode* Node) {
  const TRect label = Node->DisplayRect(true);
  ASSERT_LT(label.Left, label.Right) << "the node is not on the screen";
  ClickAt(f->TrView1, (label.Left + label.Right) / 2, (label.Top + label.Bottom) / 2);
  ASSERT_EQ(f->TrView1->Selected(), Node);
}

// The texts the form shows for each mail of its tree, by the mail's subject, as a person clicks one mail after
// the other.
std::map<std::string, std::string> ShownTexts(TMail_RecvF* f) {
  std::map<std::string, std::string> texts;
  for (TTreeNode* month = f->TrView1->Items()->GetFirstNode(); month != nullptr; month = month->getNextSibling()) {
    for (Integer i = 0; i < month->Count(); ++i) {
      ClickNode(f, month->Item(i));
      texts[Cp932ToUtf8(f->SubjectEdit->Text())] = Cp932ToUtf8(f->RichEdit1->Text());
    }
  }
  return texts;
}

// A mailbox on a server that does not exist: the sessions the form opens read it, and the mails marked for
// deletion go only when a session ends with QUIT.
struct TFakeMailbox {
  std::vector<std::string> Mails;
  std::vector<TMailRecvLogin> Logins;
  std::string ConnectFailure;
  std::set<Integer> BrokenRetrieve;  // mail numbers whose RETR breaks
  std::set<Integer> OutOfMemory;     // mail numbers whose RETR runs out of memory
  bool ConnectOutOfMemory = false;
  Integer Quits = 0;
  std::vector<Integer> Retrieved;
};

class TFakeSession : public TMailRecvSession {
 public:
  explicit TFakeSession(TFakeMailbox* Box) : FBox(Box) {}
  void Connect(const TMailRecvLogin& Login) override {
    FBox->Logins.push_back(Login);
    if (!FBox->ConnectFailure.empty()) throw Exception(FBox->ConnectFailure);
    if (FBox->ConnectOutOfMemory) throw std::bad_alloc();
    FConnected = true;
  }
  bool Connected() const override { return FConnected; }
  Integer MessageCount() override { return static_cast<Integer>(FBox->Mails.size()); }
  Int64 MailboxSize() override {
    Int64 size = 0;
    for (const std::string& mail : FBox->Mails) size += static_cast<Int64>(mail.size());
    return size;
  }
  AnsiString Header(Integer Number) override {
    const std::string& mail = FBox->Mails.at(Number - 1);
    return mail.substr(0, mail.find("\r\n\r\n")) + "\r\n\r\n";
  }
  AnsiString Retrieve(Integer Number, const std::function<void(Int64)>& Progress) override {
    if (FBox->BrokenRetrieve.count(Number)) throw Exception("connection reset");
    if (FBox->OutOfMemory.count(Number)) throw std::bad_alloc();
    FBox->Retrieved.push_back(Number);
    const std::string& mail = FBox->Mails.at(Number - 1);
    if (Progress) Progress(static_cast<Int64>(mail.size()));
    return mail;
  }
  void MarkDeleted(Integer Number) override { FMarked.insert(Number); }
  void Disconnect() override {
    if (!FConnected) return;
    FConnected = false;
    ++FBox->Quits;
    for (auto it = FMarked.rbegin(); it != FMarked.rend(); ++it) FBox->Mails.erase(FBox->Mails.begin() + *it - 1);
  }

 private:
  TFakeMailbox* FBox;
  bool FConnected = false;
  std::set<Integer> FMarked;
};

const AnsiString kMailFolder = "C:\\MailSetup\\Mail";

class MailRecvTest : public MailSetupTest {
 protected:
  void SetUp() override {
    MailSetupTest::SetUp();
    CurHost = HostLineToRecord("自宅,smtp.example.jp,587,pop.example.jp,995,太郎,taro@example.jp,1,pw");
    IraiList.Add("山田先生,AB123,yamada,yamada@example.jp,");
    SetMailRecvTransport([this] { return std::make_unique<TFakeSession>(&Box); });
    SetMailRecvViewer([this](const AnsiString& Csv) {
      Viewed.push_back(Csv);
      return ViewerResult;
    });
    SetMailTransport([this](TSmtpClient&, const TMailMessage& Message) { Sent.push_back(Message); });
  }
  void TearDown() override {
    Form.reset();
    SetMailRecvTransport(nullptr);
    SetMailRecvViewer(nullptr);
    SetMailTransport(nullptr);
    CurMailSendD = TMail_SendD{};
    MailSetupTest::TearDown();
  }

  TMail_RecvF* OpenForm() {
    Form.reset();
    Form = std::make_unique<TMail_RecvF>(Application);
    Form->Show();
    return Form.get();
  }

  // The mail folders stored under the month, sorted.
  static std::set<std::string> MonthFolders(const std::string& Yymm) {
    return Entries(kMailFolder + "\\" + AnsiString(Yymm));
  }

  TFakeMailbox Box;
  std::unique_ptr<TMail_RecvF> Form;
  std::vector<AnsiString> Viewed;
  Integer ViewerResult = 1;
  std::vector<TMailMessage> Sent;
};

// ---- Storing ------------------------------------------------------------------------------------------

TEST(MailRecvStoreTest, AttachmentNamesBecomeBareNamesOrAreRefused) {
  const struct {
    AnsiString name, bare;
  } cases[] = {
      {"12345241216.cab", "12345241216.cab"},
      {"..\\evil.csv", "evil.csv"},
      {"../../etc/passwd", "passwd"},
      {"C:evil.jpg", "evil.jpg"},
      {"\\\\server\\share\\x.jpg", "x.jpg"},
      {"\x83\x5C.jpg", "\x83\x5C.jpg"},  // ソ: its trail byte is no separator
      {"..", ""},
      {"a/..", ""},
      {"CON.txt", ""},
      {"lpt1", ""},
      {"a\x01" "b.jpg", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(BareAttachmentName(c.name), c.bare) << c.name;
}

TEST_F(MailRecvTest, FoldersAreReusedOnlyForTheSameMail) {
  const TTestDate date = DateOf(2024, 12, 16, 1, 2, 3);
  const std::string yymm = date.Stamp.substr(0, 4);
  const std::string s = "S" + date.Stamp;
  TTestMail first;
  first.Date = date.Header;
  TTestMail other = first;
  other.MessageId = "<m2@example.jp>";
  other.Body = "二通目";
  TTestMail noId = first;
  noId.MessageId = "";
  const struct {
    const char* name;
    std::vector<const TTestMail*> mails;
    bool keepAll;
    std::set<std::string> folders;
  } cases[] = {
      {"the same mail twice replaces itself", {&first, &first}, false, {s}},
      {"another mail of the same second gets 01", {&first, &other}, false, {s, s + "01"}},
      {"the same mail twice with 重複 gets 01", {&first, &first}, true, {s, s + "01"}},
      {"a mail without Message-ID is the same by its header", {&noId, &noId, &other}, false, {s, s + "01"}},
      {"the same mail after another reuses its own", {&first, &other, &other, &first}, false, {s, s + "01"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DeleteFolderTree(kMailFolder);
    for (const TTestMail* mail : c.mails) {
      EXPECT_EQ(StoreReceivedMail(mail->Raw(), kMailFolder, c.keepAll, 0).Outcome, TStoreOutcome::Stored);
    }
    EXPECT_EQ(MonthFolders(yymm), c.folders);
  }
  // The second mail's folder holds the second mail.
  DeleteFolderTree(kMailFolder);
  StoreReceivedMail(first.Raw(), kMailFolder, false, 0);
  StoreReceivedMail(other.Raw(), kMailFolder, false, 0);
  TStoredMail stored;
  ASSERT_TRUE(ReadStoredMail(kMailFolder + "\\" + AnsiString(yymm) + "\\" + AnsiString(s) + "01\\HeaderAndBody",
                             stored));
  EXPECT_EQ(stored.Header.MessageId, "m2@example.jp");
}

TEST_F(MailRecvTest, PastTheNinetyNinthNameTheMailIsNotWritten) {
  TTestMail mail;
  const TTestDate date = DateOf(2024, 12, 16, 1, 2, 3);
  mail.Date = date.Header;
  for (int i = 0; i <= 99; ++i) {
    mail.MessageId = "<n" + std::to_string(i) + "@example.jp>";
    ASSERT_EQ(StoreReceivedMail(mail.Raw(), kMailFolder, false, 0).Outcome, TStoreOutcome::Stored) << i;
  }
  mail.MessageId = "<last@example.jp>";
  const TStoreResult result = StoreReceivedMail(mail.Raw(), kMailFolder, false, 0);
  EXPECT_EQ(result.Outcome, TStoreOutcome::NoRoom);
  EXPECT_EQ(MonthFolders(date.Stamp.substr(0, 4)).size(), 100u);
}

TEST_F(MailRecvTest, TheStoredFileHoldsTheHeaderAndTheTextsLastPartFirst) {
  TTestMail mail;
  mail.Parts = {{"text/plain", "ISO-2022-JP", "", SjisToJis("一つ目")},
                {"text/html", "UTF-8", "", "<p>html</p>"},
                {"text/plain", "UTF-8", "", "\xE9\xAB\x99\xE2\x91\xA0 utf"},  // 髙① in UTF-8
                {"image/jpeg", "", "a.jpg", "jpeg-a"},
                {"image/jpeg", "", "b.JPG", "jpeg-b"}};
  const TStoreResult result = StoreReceivedMail(mail.Raw(), kMailFolder, false, 0);
  ASSERT_EQ(result.Outcome, TStoreOutcome::Stored) << result.Error;
  EXPECT_EQ(ExtractFileName(result.Folder)[0], 'I');
  const std::string file = ReadHost(result.Folder + "\\HeaderAndBody");
  const std::string raw = mail.Raw();
  EXPECT_EQ(file.substr(0, file.find("\r\n\r\n")),
            raw.substr(0, raw.find("\r\n\r\n")) + "\r\n" + kStoredTextMarker);
  // Every text is stored in Shift_JIS; the HTML part is left out.
  const std::string body = file.substr(file.find("\r\n\r\n") + 2);
  EXPECT_EQ(body, "\r\n\xFB\xFC\x87\x40 utf\r\n\r\n" + std::string("一つ目") + "\r\n");
  EXPECT_EQ(Entries(result.Folder + "\\Temp"), (std::set<std::string>{"a.jpg", "b.JPG"}));
  EXPECT_EQ(ReadHost(result.Folder + "\\Temp\\b.JPG"), "jpeg-b");
}

TEST_F(MailRecvTest, APackageIsUnpackedAndCleanedToItsPhotosAndCsv) {
  const std::string cabinet = BuildTestCabinet({{"12345241216.csv", "csv"},
                                               {"d1.jpg", "j1"},
                                               {"D2.JPG", "j2"},
                                               {"memo.txt", "t"},
                                               {"x.jpeg", "j"},
                                               {"..\\evil.csv", "evil"},
                                               {"C:\\evil.jpg", "evil"}});
  TTestMail mail;
  mail.Parts = {{"text/plain", "ISO-2022-JP", "", SjisToJis("依頼")},
                {"application/octet-stream", "", "../12345241216.cab", cabinet}};
  const TStoreResult result = StoreReceivedMail(mail.Raw(), kMailFolder, false, 0);
  ASSERT_EQ(result.Outcome, TStoreOutcome::Stored) << result.Error;
  EXPECT_EQ(Entries(result.Folder + "\\Temp"), (std::set<std::string>{"12345241216.csv", "d1.jpg", "D2.JPG"}));
  EXPECT_EQ(result.Refused, (std::vector<TRefusedPart>{{"..\\evil.csv", TRefusedWhy::NoFileName},
                                                       {"C:\\evil.jpg", TRefusedWhy::NoFileName}}));
  for (const std::string& path : FilesUnder("C:\\")) {
    EXPECT_EQ(path.find("evil"), std::string::npos) << path;
  }
  // Only the exact cabinet extension is unpacked.
  Int64 remaining = kPackageMinBound;
  EXPECT_EQ(UnpackPackageAttachment(result.Folder + "\\Temp\\none.CAB", remaining), std::vector<TRefusedPart>{});
  EXPECT_EQ(remaining, kPackageMinBound);
}

TEST_F(MailRecvTest, AttachmentsOfOneNameAreAllKeptTheFirstUnderItsOwnName) {
  TTestMail mail;
  mail.Parts = {{"text/plain", "ISO-2022-JP", "", SjisToJis("写真三枚")},
                {"image/jpeg", "", "p1.jpg", "first"},
                {"image/jpeg", "", "p1.jpg", "second"},
                {"image/jpeg", "", "P1.JPG", "third"},
                // Two names of characters Shift_JIS has not: both come to the same name.
                {"image/jpeg", "", "=?UTF-8?B?8J+YgC5qcGc=?=", "smile"},
                {"image/jpeg", "", "=?UTF-8?B?8J+NmS5qcGc=?=", "onigiri"}};
  const TStoreResult result = StoreReceivedMail(mail.Raw(), kMailFolder, false, 0);
  ASSERT_EQ(result.Outcome, TStoreOutcome::Stored) << result.Error;
  EXPECT_EQ(result.Refused, std::vector<TRefusedPart>{});
  const AnsiString temp = result.Folder + "\\Temp";
  EXPECT_EQ(Entries(temp).size(), 5u);
  EXPECT_EQ(ReadHost(temp + "\\p1.jpg"), "first");
  EXPECT_EQ(ReadHost(temp + "\\p1_2.jpg"), "second");
  EXPECT_EQ(ReadHost(temp + "\\P1_3.JPG"), "third");
  std::multiset<std::string> contents;
  for (const std::string& name : Entries(temp)) contents.insert(ReadHost(temp + "\\" + Utf8ToCp932(name)));
  EXPECT_EQ(contents, (std::multiset<std::string>{"first", "second", "third", "smile", "onigiri"}));
}

// Names longer than Windows takes (255 UTF-16 units a name, 260 a path) or than the host takes (255 bytes
// of UTF-8) are shortened before their extension; the mail is stored with every attachment.
TEST_F(MailRecvTest, LongAttachmentAndEntryNamesAreShortenedKeepingTheirExtension) {
  std::string kanji;
  for (int i = 0; i < 90; ++i) kanji += "\x8A\xBF";  // 漢, 3 bytes in UTF-8
  const std::string ascii(300, 'a');
  std::string longEntry;
  for (int i = 0; i < 120; ++i) longEntry += "\x8E\xCA";  // 写
  TTestMail mail;
  mail.Parts = {{"text/plain", "ISO-2022-JP", "", SjisToJis("長い名前")},
                {"image/jpeg", "", ascii + ".jpg", "ascii"},
                {"image/jpeg", "", ascii + ".jpg", "ascii again"},
                {"image/jpeg", "", Cp932ToUtf8(kanji) + ".jpg", "kanji"},  // raw UTF-8
                {"application/octet-stream", "", "12345241216.cab",
                 BuildTestCabinet({{longEntry + ".csv", "csv"}, {"d1.jpg", "photo"}})}};
  const TStoreResult result = StoreReceivedMail(mail.Raw(), kMailFolder, false, 0);
  ASSERT_EQ(result.Outcome, TStoreOutcome::Stored) << result.Error;
  EXPECT_EQ(result.Refused, std::vector<TRefusedPart>{});
  const AnsiString temp = result.Folder + "\\Temp";
  std::multiset<std::string> contents;
  for (const std::string& name : Entries(temp)) {
    SCOPED_TRACE(name);
    EXPECT_LE(name.size(), 255u);
    EXPECT_LE(QString::fromStdString(name).toStdU16String().size(), 255u);
    const std::string windowsPath = Cp932ToUtf8(temp) + "\\" + name;
    EXPECT_LT(QString::fromStdString(windowsPath).toStdU16String().size(), 260u);
    const std::string ext = name.substr(name.rfind('.'));
    EXPECT_TRUE(ext == ".jpg" || ext == ".csv");
    contents.insert(ReadHost(temp + "\\" + Utf8ToCp932(name)));
  }
  EXPECT_EQ(contents, (std::multiset<std::string>{"ascii", "ascii again", "kanji", "csv", "photo"}));
}

TEST_F(MailRecvTest, AMailThatCannotBeReadOrWrittenLeavesNoFolder) {
  TTestMail broken;
  broken.Parts = {{"text/plain", "ISO-2022-JP", "", "x"}};
  broken.BrokenBoundary = true;
  TTestMail badCabinet;
  badCabinet.Parts = {{"application/octet-stream", "", "p.cab", "MSCF not really"}};
  for (const TTestMail* mail : {&broken, &badCabinet}) {
    const TStoreResult result = StoreReceivedMail(mail->Raw(), kMailFolder, false, 0);
    EXPECT_EQ(result.Outcome, TStoreOutcome::Failed);
    EXPECT_NE(result.Error, "");
  }
  EXPECT_EQ(FilesUnder(kMailFolder), std::vector<std::string>{});
}

TEST_F(MailRecvTest, AMailWithoutAUsableDateIsStampedWithItsReceipt) {
  TTestMail mail;
  for (const std::string date : {"", "not a date"}) {
    SCOPED_TRACE(date);
    mail.Date = date;
    const TStoreResult result =
        StoreReceivedMail(mail.Raw(), kMailFolder, true, EncodeDateTime(2025, 3, 4, 5, 6, 7, 0));
    ASSERT_EQ(result.Outcome, TStoreOutcome::Stored) << result.Error;
    EXPECT_EQ(ExtractFileName(result.Folder).substr(0, 13), "S250304050607");
    EXPECT_EQ(ExtractFileName(ExtractFileDir(result.Folder)), "2503");
  }
}

// ---- Receiving ----------------------------------------------------------------------------------------

// The mailbox of one receive: an untagged mail, a request tagged in capitals, a guidance reply from a sender
// not in the contact book, a request with a broken body and one whose package holds a name outside "Temp".
struct TMixedBox {
  std::vector<std::string> Mails;
  TMixedBox() {
    TTestMail untagged;
    untagged.Subject = "お知らせ";
    untagged.MessageId = "<u@x>";
    TTestMail capitals;
    capitals.Subject = "[TAVELIN~IRAI] 依頼(山田花子)";
    capitals.MessageId = "<c@x>";
    capitals.Date = DateOf(2024, 12, 16, 1, 0, 0).Header;
    TTestMail reply;
    reply.Subject = "[tavelin~Sido] 指導(佐藤)";
    reply.From = "sensei@other.jp";
    reply.MessageId = "<r@x>";
    reply.Date = DateOf(2024, 12, 16, 2, 0, 0).Header;
    TTestMail broken;
    broken.MessageId = "<b@x>";
    broken.Parts = {{"text/plain", "ISO-2022-JP", "", "x"}};
    broken.BrokenBoundary = true;
    TTestMail evil;
    evil.MessageId = "<e@x>";
    evil.Date = DateOf(2024, 12, 16, 3, 0, 0).Header;
    evil.Parts = {{"text/plain", "ISO-2022-JP", "", SjisToJis("依頼")},
                  {"application/octet-stream", "", "12345241216.cab",
                   BuildTestCabinet({{"..\\evil.csv", "evil"}, {"12345241216.csv", "csv"}})}};
    Mails = {untagged.Raw(), capitals.Raw(), reply.Raw(), broken.Raw(), evil.Raw()};
  }
};

TEST_F(MailRecvTest, ReceivingStoresTheWholeTaggedMailsAndDeletesOnlyThoseWhenTheAccountSays) {
  const TMixedBox mixed;
  for (const char* deleteFlag : {"1", "0"}) {
    SCOPED_TRACE(deleteFlag);
    DeleteFolderTree(kMailFolder);
    CurHost.Items[kHostDeleteOnServer] = deleteFlag;
    Box = TFakeMailbox();
    Box.Mails = mixed.Mails;
    TMail_RecvF* f = OpenForm();
    DialogService().AnswerNextMessage(mrOk);
    PressControl(f->RecvBtn);
    const AnsiString report = DialogService().LastRequest().Text;
    EXPECT_EQ(report,
              "サーバに残したメール：\n"
              "　4 通目「[tavelin~Irai] 依頼(山田花子)」：メールの形式が読めません（the boundary \"==b1==\" is never "
              "closed）\n"
              "保存しなかった添付ファイル：\n"
              "　「[tavelin~Irai] 依頼(山田花子)」の ..\\evil.csv：ファイル名に使えない名前のため");
    EXPECT_EQ(Box.Retrieved, (std::vector<Integer>{2, 3, 4, 5})) << "the untagged mail is never fetched";
    EXPECT_EQ(f->StoredCount(), 3);
    EXPECT_EQ(f->FailedCount(), 1);
    EXPECT_EQ(Box.Quits, 1);
    if (deleteFlag[0] == '1') {
      EXPECT_EQ(Box.Mails, (std::vector<std::string>{mixed.Mails[0], mixed.Mails[3]}));
    } else {
      EXPECT_EQ(Box.Mails, mixed.Mails);
    }
    // Every file is a stored mail or inside its "Temp".
    const std::vector<std::string> files = FilesUnder("C:\\");
    for (const std::string& path : files) {
      if (path.rfind("MailSetup/Mail/", 0) != 0) continue;
      const bool stored = path.size() > 13 && path.compare(path.size() - 13, 13, "HeaderAndBody") == 0;
      EXPECT_TRUE(stored || path.find("/Temp/") != std::string::npos) << path;
      EXPECT_EQ(path.find("evil"), std::string::npos) << path;
    }
    // The tree: one month, three mails, the reply with its image and its unknown sender marked.
    ASSERT_EQ(f->TrView1->Items()->Count(), 4);
    TTreeNode* month = f->TrView1->Items()->GetFirstNode();
    ASSERT_EQ(month->Count(), 3);
    EXPECT_EQ(month->Text(), AnsiString(DateOf(2024, 12, 16, 1, 0, 0).Stamp.substr(0, 4)));
    std::vector<AnsiString> texts;
    for (Integer i = 0; i < 3; ++i) {
      TTreeNode* node = month->Item(i);
      texts.push_back(node->Text());
      const bool reply = node->Text().find("佐藤") != AnsiString::npos;
      EXPECT_EQ(node->ImageIndex(), reply ? 2 : 1) << node->Text();
      EXPECT_EQ(node->SelectedIndex(), reply ? 2 : 1);
      EXPECT_EQ(node->StateIndex(), reply ? 0 : -1) << node->Text();
    }
    const AnsiString mmdd = AnsiString(DateOf(2024, 12, 16, 1, 0, 0).Stamp.substr(2, 4));
    EXPECT_NE(std::find(texts.begin(), texts.end(), "( 山田花子)/" + mmdd), texts.end());
    EXPECT_EQ(f->TrView1->Selected(), month->Item(2));
    EXPECT_NE(f->StatusText().find("  3 件"), AnsiString::npos) << f->StatusText();
    EXPECT_NE(f->StatusText().find("1 件"), AnsiString::npos);
    EXPECT_FALSE(f->ProgressBar1->Visible());
    EXPECT_TRUE(f->RecvBtn->Visible());
  }
  // The form as the user sees it, the reply selected: its image holds the red return arrow.
  for (Integer i = 0; i < 3; ++i) {
    TTreeNode* node = Form->TrView1->Items()->GetFirstNode()->Item(i);
    if (node->ImageIndex() == 2) Form->TrView1->SetSelected(node);
  }
  const std::string grab = std::string(TAVELIN_TEST_SANDBOX) + "/grabs/mail_recv.png";
  ASSERT_TRUE(SavePng(Form.get(), grab));
  const QImage image(QString::fromStdString(grab));
  const TPoint tree = Form->TrView1->ClientToScreen(Point(0, 0));
  const TPoint form = Form->ClientToScreen(Point(0, 0));
  Integer red = 0;
  for (int y = tree.Y - form.Y; y < tree.Y - form.Y + Form->TrView1->Height() && y < image.height(); ++y) {
    for (int x = tree.X - form.X; x < tree.X - form.X + Form->TrView1->Width() && x < image.width(); ++x) {
      if (x >= 0 && y >= 0 && image.pixelColor(x, y) == QColor(255, 0, 0)) ++red;
    }
  }
  EXPECT_GT(red, 0) << "the reply image in the tree";
}

TEST_F(MailRecvTest, AMailThatFailsPartWayOrFindsNoFolderStaysOnTheServer) {
  TTestMail a;
  a.MessageId = "<a@x>";
  TTestMail b = a;
  b.MessageId = "<b@x>";
  TTestMail c = a;
  c.MessageId = "<c@x>";
  c.Date = DateOf(2024, 12, 17, 1, 0, 0).Header;
  Box.Mails = {a.Raw(), b.Raw(), c.Raw()};
  Box.BrokenRetrieve = {1};
  // Every name of b's second is taken by other mails.
  for (int i = 0; i <= 99; ++i) {
    TTestMail filler = a;
    filler.MessageId = "<f" + std::to_string(i) + "@x>";
    StoreReceivedMail(filler.Raw(), kMailFolder, false, 0);
  }
  TMail_RecvF* f = OpenForm();
  DialogService().AnswerNextMessage(mrOk);
  ASSERT_TRUE(f->ZMail_RecvMain());
  EXPECT_EQ(DialogService().LastRequest().Text,
            "サーバに残したメール：\n"
            "　1 通目「[tavelin~Irai] 依頼(山田花子)」：受信できなかったため（connection reset）\n"
            "　2 通目「[tavelin~Irai] 依頼(山田花子)」：保存先に空いている名前がないため");
  EXPECT_EQ(f->StoredCount(), 1);
  EXPECT_EQ(f->NoRoomCount(), 1);
  EXPECT_EQ(f->FailedCount(), 1);
  EXPECT_EQ(Box.Mails, (std::vector<std::string>{a.Raw(), b.Raw()}));
  EXPECT_NE(f->StatusText().find("保存先が満杯でサーバに残したメール 1 件"), AnsiString::npos) << f->StatusText();
  EXPECT_NE(f->StatusText().find("読めずにサーバに残したメール 1 件"), AnsiString::npos);
}

// Many mails left on the server: the message names the first twenty and counts the rest; mails that cannot be
// read are no failure of the server and never stop the receive.
TEST_F(MailRecvTest, TheMessageNamesTwentyMailsLeftAndCountsTheRest) {
  for (int i = 0; i < 25; ++i) {
    TTestMail broken;
    broken.MessageId = "<b" + std::to_string(i) + "@x>";
    broken.Parts = {{"text/plain", "ISO-2022-JP", "", "x"}};
    broken.BrokenBoundary = true;
    Box.Mails.push_back(broken.Raw());
  }
  TMail_RecvF* f = OpenForm();
  DialogService().AnswerNextMessage(mrOk);
  PressControl(f->RecvBtn);
  const AnsiString report = DialogService().LastRequest().Text;
  EXPECT_NE(report.find("　20 通目"), AnsiString::npos) << report;
  EXPECT_EQ(report.find("　21 通目"), AnsiString::npos) << report;
  const AnsiString rest = "\n　ほか 5 件";
  EXPECT_EQ(report.substr(report.size() - rest.size()), rest) << report;
  EXPECT_EQ(f->FailedCount(), 25);
  EXPECT_EQ(Box.Retrieved.size(), 25u);
}

// Running out of memory, or any other failure, is the failure of its mail or of the connection: the form
// shows "受信" again every time and receives again.
TEST_F(MailRecvTest, RunningOutOfMemoryNeverLeavesTheFormUnableToReceive) {
  const TMixedBox mixed;
  Box.Mails = mixed.Mails;
  Box.OutOfMemory = {2};
  TMail_RecvF* f = OpenForm();
  DialogService().AnswerNextMessage(mrOk);
  ClickAt(f->RecvBtn);
  EXPECT_NE(DialogService().LastRequest().Text.find("　2 通目「[TAVELIN~IRAI] 依頼(山田花子)」：メモリが足りないため\n"),
            AnsiString::npos)
      << DialogService().LastRequest().Text;
  EXPECT_TRUE(f->RecvBtn->Visible());
  EXPECT_FALSE(f->ProgressBar1->Visible());
  EXPECT_EQ(f->StoredCount(), 2);
  EXPECT_EQ(f->FailedCount(), 2);
  EXPECT_EQ(Box.Quits, 1);

  Box.ConnectOutOfMemory = true;
  DialogService().AnswerNextMessage(mrOk);
  ClickAt(f->RecvBtn);
  EXPECT_TRUE(f->RecvBtn->Visible());
  EXPECT_EQ(f->StatusText(), " 接続失敗");
  EXPECT_EQ(DialogService().LastRequest().Text, "接続に失敗しました． \nメモリが足りません。");

  Box.ConnectOutOfMemory = false;
  Box.OutOfMemory.clear();
  DialogService().AnswerNextMessage(mrOk);  // the broken mail is still there
  ClickAt(f->RecvBtn);
  EXPECT_TRUE(f->RecvBtn->Visible());
  EXPECT_EQ(f->StoredCount(), 1);  // the one left on the server
}

TEST_F(MailRecvTest, AFailedConnectionSaysSoAndKeepsTheTree) {
  TTestMail mail;
  StoreReceivedMail(mail.Raw(), kMailFolder, false, 0);
  TMail_RecvF* f = OpenForm();
  ASSERT_EQ(f->TrView1->Items()->Count(), 2);
  Box.ConnectFailure = "certificate did not verify";
  DialogService().AnswerNextMessage(mrOk);
  EXPECT_FALSE(f->ZMail_RecvMain());
  ASSERT_FALSE(DialogService().Requests().empty());
  EXPECT_EQ(DialogService().Requests().back().Text, "接続に失敗しました． \n（certificate did not verify）");
  EXPECT_EQ(f->StatusText(), " 接続失敗");
  EXPECT_EQ(f->TrView1->Items()->Count(), 0) << "cleared before the connection and not rebuilt";
  EXPECT_TRUE(f->RecvBtn->Visible());
  EXPECT_FALSE(f->ProgressBar1->Visible());

  DialogService().AnswerNextMessage(mrOk);
  EXPECT_EQ(f->ZMail_RecvCount(), -1);
  EXPECT_EQ(f->StatusText(), " 接続失敗");
}

TEST_F(MailRecvTest, TheLoginTakesRecentOnlyForGmailAndNeverForTheCount) {
  const struct {
    const char* pop;
    bool recent;
    const char* user;
    bool shown;
  } cases[] = {
      {"pop.GMAIL.com", true, "recent:太郎", true},
      {"pop.gmail.com", false, "太郎", true},
      {"pop.example.jp", true, "太郎", false},
  };
  TTestMail tagged;
  TTestMail untagged;
  untagged.Subject = "hello";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pop);
    CurHost.Items[kHostPopHost] = c.pop;
    CurHost.Items[kHostPopPort] = "995";
    Box = TFakeMailbox();
    Box.Mails = {tagged.Raw(), untagged.Raw(), tagged.Raw()};
    TMail_RecvF* f = OpenForm();
    EXPECT_EQ(f->RecentChkBox->Visible(), c.shown);
    EXPECT_EQ(f->GmailBtn->Visible(), c.shown);
    f->HostPanel->SetCollapse(false);
    EXPECT_EQ(f->RecentChkBox->Visible(), c.shown) << "also with the account panel open";
    f->RecentChkBox->SetChecked(c.recent);
    EXPECT_EQ(f->ZMail_RecvCount(), 2);
    EXPECT_EQ(f->CountBtn->Caption(), " NewM=2 ");
    EXPECT_TRUE(Box.Retrieved.empty()) << "headers only";
    f->ZMail_RecvMain();
    ASSERT_EQ(Box.Logins.size(), 2u);
    EXPECT_EQ(Box.Logins[0].UserName, "太郎");
    EXPECT_EQ(Box.Logins[1].UserName, c.user);
    EXPECT_EQ(Box.Logins[1].Host, c.pop);
    EXPECT_EQ(Box.Logins[1].Port, 995);
    EXPECT_EQ(Box.Logins[1].Password, "pw");
  }
}

// A mail's size is bound by the setting "MaxMailMB" in section "Mail", in megabytes: 50 where it is not set, not a
// number or not above 0.
TEST_F(MailRecvTest, TheSizeBoundIsTheSettingInMegabytesAndFiftyUnlessSetAboveZero) {
  const struct {
    const char* setting;  // nullptr: not in the settings file
    Int64 megabytes;
  } cases[] = {{nullptr, 50}, {"2", 2}, {"0", 50}, {"-3", 50}, {"many", 50}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting ? c.setting : "not set");
    if (c.setting) IniWriteStr("Mail", "MaxMailMB", c.setting);
    Box = TFakeMailbox();
    TMail_RecvF* f = OpenForm();
    ClickAt(f->RecvBtn);
    ASSERT_EQ(Box.Logins.size(), 1u);
    EXPECT_EQ(Box.Logins[0].MaxMailBytes, c.megabytes * 1024 * 1024);
  }
}

// The time-out and the least rate of a receive come from section "Mail" of the settings: "TimeoutSec",
// "MinBytesPerSec" and "RateWindowSec", 60, 1024 and 30 where not set or set below what they may be.
TEST_F(MailRecvTest, TheTimeOutAndTheLeastRateComeFromTheSettings) {
  const struct {
    const char* timeout;  // nullptr: not set
    const char* rate;
    const char* window;
    Integer wantTimeout, wantRate, wantWindow;
  } cases[] = {
      {nullptr, nullptr, nullptr, 60, 1024, 30},
      {"15", "500", "10", 15, 500, 10},
      {"15", "0", "0", 15, 0, 0},
      {"0", "-1", "-5", 60, 1024, 30},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.timeout ? c.timeout : "not set");
    if (c.timeout) IniWriteStr("Mail", "TimeoutSec", c.timeout);
    if (c.rate) IniWriteStr("Mail", "MinBytesPerSec", c.rate);
    if (c.window) IniWriteStr("Mail", "RateWindowSec", c.window);
    Box = TFakeMailbox();
    TMail_RecvF* f = OpenForm();
    ClickAt(f->RecvBtn);
    ASSERT_EQ(Box.Logins.size(), 1u);
    EXPECT_EQ(Box.Logins[0].TimeoutSeconds, c.wantTimeout);
    EXPECT_EQ(Box.Logins[0].MinBytesPerSecond, c.wantRate);
    EXPECT_EQ(Box.Logins[0].RateWindowSeconds, c.wantWindow);
  }
}

TEST_F(MailRecvTest, TraceModeWritesTheSessionWithoutThePassword) {
  TTestMail mail;
  Box.Mails = {mail.Raw()};
  TMail_RecvF* f = OpenForm();
  PressControl(f->TraceBtn);
  ASSERT_TRUE(f->TraceMode());
  f->ZMail_RecvMain();
  const std::string trace = ReadHost(BTextFolder + "\\Mail_RecvF_Trace.Txt");
  for (const char* line : {"NowFm:=Mail_RecvF", "NowFm:=POP3.Prot=995", "NowFm:=AMsgCoun=1", "NowFm:=MailAllRead",
                           "NowFm:=SubDirList.Count=1"}) {
    EXPECT_NE(trace.find(line), std::string::npos) << line << "\n" << trace;
  }
  EXPECT_EQ(trace.find("pw"), std::string::npos);
  PressControl(f->TraceBtn);
  EXPECT_FALSE(f->TraceMode());
}

// ---- The stored mails -----------------------------------------------------------------------------------

TEST_F(MailRecvTest, SelectingAMailShowsItAndKeepsItsSenderForTheReply) {
  TTestMail mail;
  mail.FromName = EncodeJisHeaderWords(SjisToJis("山田"));
  mail.Body = "一行目\r\n二行目";
  mail.Parts = {{"text/plain", "ISO-2022-JP", "", SjisToJis(mail.Body)},
                {"image/jpeg", "", "d1.jpg", "j"}};
  const TStoreResult stored = StoreReceivedMail(mail.Raw(), kMailFolder, false, 0);
  ASSERT_EQ(stored.Outcome, TStoreOutcome::Stored);
  TMail_RecvF* f = OpenForm();
  ASSERT_EQ(f->TrView1->Items()->Count(), 2);
  f->TrView1->SetSelected(f->TrView1->Items()->GetFirstNode()->Item(0));
  EXPECT_EQ(f->SubjectEdit->Text(), "依頼(山田花子)");
  EXPECT_EQ(f->SenderEdit->Text(), "山田 <yamada@example.jp>");
  EXPECT_EQ(f->RequesterName(), "山田花子");
  EXPECT_EQ(f->SenderAddress(), "yamada@example.jp");
  EXPECT_EQ(f->DateEdit->Text().size(), AnsiString("2024年12月16日 01時02分").size());
  EXPECT_EQ(f->RichEdit1->Text(), "一行目\r\n二行目");
  EXPECT_EQ(f->FileListBox1->Directory(), stored.Folder + "\\Temp");
  EXPECT_EQ(f->FileListBox1->Items()->Count(), 1);
}

// The text pane shows every text by the charset its mail or part names, whatever the code detection would
// make of the bytes: 髙 (an IBM kanji in Shift_JIS) in UTF-8 and in Shift_JIS, EUC-JP of kana only, and the
// half-width katakana of JIS X 0201 in ISO-2022-JP.
TEST_F(MailRecvTest, TheTextPaneShowsEveryTextByTheCharsetItsMailNamed) {
  const std::string sjis = Utf8ToCp932(u8"髙橋様\r\nよろしく");
  TTestMail multipart;
  multipart.Subject = "[tavelin~Irai] (multipart)";
  multipart.MessageId = "<mp@x>";
  multipart.Parts = {{"text/plain", "EUC-JP", "", "\xA4\xE8\xA4\xED\xA4\xB7\xA4\xAF"},
                     {"text/plain", "UTF-8", "", u8"髙橋様"}};
  for (const std::string& raw :
       {SingleMail("u@x", "UTF-8", u8"髙橋様\r\nよろしく", "[tavelin~Irai] (utf8)"),
        SingleMail("s@x", "Shift_JIS", sjis, "[tavelin~Irai] (sjis)"),
        SingleMail("e@x", "EUC-JP", "\xA4\xE8\xA4\xED\xA4\xB7\xA4\xAF\xA4\xAA\xA4\xCD\xA4\xAC\xA4\xA4",
                   "[tavelin~Irai] (euc)"),
        SingleMail("j@x", "ISO-2022-JP", "\x1B(I\x43\x3D\x44\x1B(B ok", "[tavelin~Irai] (kana)"),
        multipart.Raw()}) {
    ASSERT_EQ(StoreReceivedMail(raw, kMailFolder, false, 0).Outcome, TStoreOutcome::Stored);
  }
  const std::map<std::string, std::string> texts = ShownTexts(OpenForm());
  EXPECT_EQ(texts, (std::map<std::string, std::string>{{"(utf8)", u8"髙橋様\r\nよろしく"},
                                                       {"(sjis)", u8"髙橋様\r\nよろしく"},
                                                       {"(euc)", u8"よろしくおねがい"},
                                                       {"(kana)", u8"ﾃｽﾄ ok"},
                                                       {"(multipart)", u8"髙橋様\r\n\r\nよろしく"}}));
}

// Mail folders stored before every text was kept in Shift_JIS held the Japanese charsets as they came and the
// others in Shift_JIS: they show their texts as before, now also where the detection went wrong.
TEST_F(MailRecvTest, MailsStoredTheOldWayStillShowTheirTexts) {
  const auto storeOld = [](const std::string& folder, const std::string& subject, const std::string& type,
                           const std::string& texts) {
    const AnsiString path = kMailFolder + "\\2412\\" + AnsiString(folder);
    ForceDirectories(path + "\\Temp");
    std::ofstream(HostPath(path + "\\HeaderAndBody"), std::ios::binary)
        << "From: a@example.jp\r\nSubject: [tavelin~Irai] " << subject << "\r\nDate: "
        << DateOf(2024, 12, 16, 1, 2, 3).Header << "\r\nMessage-ID: <" << folder << "@x>\r\nMIME-Version: 1.0\r\n"
        << "Content-Type: " << type << "\r\n\r\n" << texts;
  };
  storeOld("S241216010203", "(jis)", "text/plain; charset=ISO-2022-JP", SjisToJis(Utf8ToCp932(u8"髙橋様")) + "\r\n");
  storeOld("S24121601020301", "(euc)", "text/plain; charset=EUC-JP", "\xA4\xE8\xA4\xED\xA4\xB7\xA4\xAF\r\n");
  storeOld("S24121601020302", "(utf8)", "text/plain; charset=UTF-8", Utf8ToCp932(u8"髙橋様") + "\r\n");
  storeOld("I241216010203", "(multipart)", "multipart/mixed; boundary=\"b\"",
           "\r\n" + SjisToJis(Utf8ToCp932(u8"二つ目")) + "\r\n\r\n" + SjisToJis(Utf8ToCp932(u8"一つ目")) + "\r\n");
  const std::map<std::string, std::string> texts = ShownTexts(OpenForm());
  EXPECT_EQ(texts, (std::map<std::string, std::string>{{"(jis)", u8"髙橋様"},
                                                       {"(euc)", u8"よろしく"},
                                                       {"(utf8)", u8"髙橋様"},
                                                       {"(multipart)", u8"\r\n二つ目\r\n\r\n一つ目"}}));
}

// A forwarded message is kept: whole as a ".eml" in "Temp", beside a package's photos and list, and its texts
// (those of the messages it forwards in turn included) in the pane after the mail's own.
TEST_F(MailRecvTest, AForwardedMessageIsKeptAsAnEmlAndItsTextFollowsTheMailsOwn) {
  const std::string inner = SingleMail("in@x", "ISO-2022-JP", SjisToJis("元のメール"), "orig");
  const std::string outer = "From: b@example.jp\r\nSubject: fwd\r\nMessage-ID: <out@x>\r\n"
                            "Content-Type: message/rfc822\r\n\r\n" + inner;
  TTestMail mail;
  mail.Subject = "[tavelin~Irai] (forward)";
  mail.Parts = {{"text/plain", "ISO-2022-JP", "", SjisToJis("転送します")},
                {"application/octet-stream", "", "12345241216.cab", BuildTestCabinet({{"12345241216.csv", "csv"}})},
                {"message/rfc822", "", "", outer},
                {"message/rfc822", "", "", inner}};
  std::string raw = mail.Raw();
  // The forwarded messages go inline, as mailers forward them, not in Base64.
  for (const std::string* message : {&outer, &inner}) {
    const std::size_t at = raw.find(Base64(*message));
    ASSERT_NE(at, std::string::npos);
    raw.replace(at, Base64(*message).size(), *message + "\r\n");
    const std::size_t encoding = raw.rfind("Content-Transfer-Encoding: base64\r\n", at);
    raw.erase(encoding, std::string("Content-Transfer-Encoding: base64\r\n").size());
  }
  const TStoreResult stored = StoreReceivedMail(raw, kMailFolder, false, 0);
  ASSERT_EQ(stored.Outcome, TStoreOutcome::Stored) << stored.Error;
  EXPECT_EQ(Entries(stored.Folder + "\\Temp"),
            (std::set<std::string>{"12345241216.csv", "message.eml", "message_2.eml"}));
  EXPECT_NE(ReadHost(stored.Folder + "\\Temp\\message.eml").find("Message-ID: <out@x>"), std::string::npos);
  TParsedMail kept;
  AnsiString error;
  ASSERT_TRUE(ParseMailMessage(ReadHost(stored.Folder + "\\Temp\\message_2.eml"), kept, error)) << error;
  EXPECT_EQ(MailTextToSjis(kept.Body, kept.BodyCharset), "元のメール");
  EXPECT_EQ(ShownTexts(OpenForm()), (std::map<std::string, std::string>{
                                        {"(forward)", u8"転送します\r\n\r\n元のメール\r\n\r\n元のメール"}}));
}

TEST_F(MailRecvTest, ADoubleClickOpensTheViewerOnTheOnePackageAndRepliesOnTen) {
  TTestMail known;
  known.Parts = {{"application/octet-stream", "", "12345241216.cab",
                  BuildTestCabinet({{"12345241216.csv", "csv"}, {"d1.jpg", "j"}})}};
  TTestMail stranger = known;
  stranger.From = "stranger@else.jp";
  stranger.MessageId = "<s@x>";
  stranger.Date = DateOf(2024, 12, 16, 5, 0, 0).Header;
  TTestMail empty;
  empty.MessageId = "<e@x>";
  empty.Date = DateOf(2024, 12, 16, 6, 0, 0).Header;
  for (const TTestMail* mail : {&known, &stranger, &empty}) StoreReceivedMail(mail->Raw(), kMailFolder, false, 0);
  TMail_RecvF* f = OpenForm();
  TTreeNode* month = f->TrView1->Items()->GetFirstNode();
  ASSERT_EQ(month->Count(), 3);
  const auto open = [&](Integer index) {
    f->TrView1->SetSelected(month->Item(index));
    f->TrView1DblClick(f->TrView1);
  };

  // A known sender: the viewer on the package's one CSV, and the reply to the sender.
  ViewerResult = 10;
  DialogService().ActOnNextForm<TMail_SendF>([](TMail_SendF* s) {
    EXPECT_EQ(s->IraiAddressEdit->Text(), "yamada@example.jp");
    EXPECT_EQ(CurIrai.Items[kIraiName], "山田花子");
    PressControl(s->SendBtn);
    PressControl(s->BackBtn);
  });
  open(0);
  ASSERT_EQ(Viewed.size(), 1u);
  EXPECT_EQ(ExtractFileName(Viewed[0]), "12345241216.csv");
  ASSERT_EQ(Sent.size(), 1u);
  EXPECT_EQ(Sent[0].Recipient, "yamada@example.jp");
  EXPECT_EQ(CurMailSendD.Kind, kMailKindSido);

  // A sender not in the contact book: asked first, naming the address; "NO" sends nothing.
  for (const bool yes : {false, true}) {
    SCOPED_TRACE(yes);
    DialogService().ActOnNextForm<TYesNoF>([yes](TYesNoF* q) {
      EXPECT_NE(q->MessageText.find("stranger@else.jp"), AnsiString::npos) << q->MessageText;
      PressControl(yes ? q->OkBtn : q->NoBtn);
    });
    if (yes) DialogService().ActOnNextForm<TMail_SendF>([](TMail_SendF* s) { PressControl(s->BackBtn); });
    open(1);
  }
  EXPECT_EQ(Sent.size(), 1u);
  EXPECT_EQ(CurMailSendD.Address, "stranger@else.jp");

  // Another result sends nothing; a mail without its package says so.
  ViewerResult = 1;
  open(0);
  EXPECT_EQ(Viewed.size(), 4u);
  DialogService().AnswerNextMessage(mrOk);
  open(2);
  EXPECT_EQ(Viewed.size(), 4u);
  EXPECT_EQ(DialogService().Requests().back().Text, "必要なファイルが存在しません。");
}

TEST_F(MailRecvTest, TheDeleteButtonsAskAndRemoveAMailAMonthOrAll) {
  TTestMail a;
  TTestMail b;
  b.MessageId = "<b@x>";
  b.Date = DateOf(2024, 11, 10, 1, 0, 0).Header;
  TTestMail c;
  c.MessageId = "<c@x>";
  c.Date = DateOf(2024, 11, 11, 1, 0, 0).Header;
  const AnsiString aFolder = StoreReceivedMail(a.Raw(), kMailFolder, false, 0).Folder;
  StoreReceivedMail(b.Raw(), kMailFolder, false, 0);
  StoreReceivedMail(c.Raw(), kMailFolder, false, 0);
  TMail_RecvF* f = OpenForm();
  ASSERT_EQ(f->TrView1->Items()->Count(), 5);
  const auto answer = [](bool yes, const char* title) {
    DialogService().ActOnNextForm<TYesNoF>([yes, title](TYesNoF* q) {
      EXPECT_EQ(q->TitleLabel->Caption(), title);
      EXPECT_EQ(q->Caption(), title);  // the window's title too, never its name
      ClickAt(yes ? q->OkBtn : q->NoBtn);
    });
  };
  TTreeNode* decMail = nullptr;
  TTreeNode* novMonth = nullptr;
  for (TTreeNode* n = f->TrView1->Items()->GetFirstNode(); n != nullptr; n = n->getNextSibling()) {
    if (n->Count() == 1) decMail = n->Item(0);
    if (n->Count() == 2) novMonth = n;
  }
  ASSERT_TRUE(decMail != nullptr && novMonth != nullptr);
  const AnsiString novPath = kMailFolder + "\\" + novMonth->Text();

  // What goes lies in the desktop's trash, whole, from where the user can put it back.
  const std::string trash = std::string(getenv("XDG_DATA_HOME")) + "/Trash/files/";
  ClickNode(f, decMail);
  answer(false, "メ-ルを削除します。");
  ClickAt(f->DeleteBtn);
  EXPECT_TRUE(DirectoryExists(aFolder));
  answer(true, "メ-ルを削除します。");
  ClickAt(f->DeleteBtn);
  EXPECT_FALSE(DirectoryExists(aFolder));
  EXPECT_EQ(f->TrView1->Items()->Count(), 4);
  EXPECT_NE(TestFileText(trash + std::string(ExtractFileName(aFolder)) + "/HeaderAndBody").find("<m1@example.jp>"),
            std::string::npos);

  ClickNode(f, novMonth);
  answer(true, "メ-ルを削除します。");
  ClickAt(f->DeleteBtn);
  EXPECT_FALSE(DirectoryExists(novPath));
  EXPECT_EQ(Entries(trash + std::string(novMonth->Text())).size(), 2u);

  StoreReceivedMail(b.Raw(), kMailFolder, false, 0);
  ClickAt(f->ReadBtn);
  EXPECT_EQ(f->TrView1->Items()->Count(), 2);
  answer(true, "ﾒ-ﾙ･ﾃﾞﾚｸﾄﾘ下の全ﾌｧｲﾙを削除します。");
  ClickAt(f->DeleteAllBtn);
  EXPECT_TRUE(DirectoryExists(kMailFolder));
  EXPECT_EQ(Entries(kMailFolder), std::set<std::string>{});
  EXPECT_EQ(f->TrView1->Items()->Count(), 0);
  std::size_t inTrash = 0;
  for (const auto& entry : fs::recursive_directory_iterator(trash + "Mail"))
    inTrash += entry.path().filename() == "HeaderAndBody";
  EXPECT_EQ(inTrash, 1u);
}

// Where the desktop has no trash, a mail is deleted for good only after the user says so.
TEST_F(MailRecvTest, WithoutATrashTheDeleteButtonsAskBeforeDeletingForGood) {
  const std::string data = getenv("XDG_DATA_HOME");
  const std::string noData = data + "-none";
  std::ofstream(noData) << "a file where the data folder would be";
  setenv("XDG_DATA_HOME", noData.c_str(), 1);
  struct TRestore {
    std::string Data;
    ~TRestore() { setenv("XDG_DATA_HOME", Data.c_str(), 1); }
  } restore{data};
  TTestMail a;
  const AnsiString folder = StoreReceivedMail(a.Raw(), kMailFolder, false, 0).Folder;
  TMail_RecvF* f = OpenForm();
  for (const bool forGood : {false, true}) {
    SCOPED_TRACE(forGood);
    ClickNode(f, f->TrView1->Items()->GetFirstNode()->Item(0));
    DialogService().ActOnNextForm<TYesNoF>([](TYesNoF* q) { ClickAt(q->OkBtn); });
    DialogService().ActOnNextForm<TYesNoF>([forGood](TYesNoF* q) {
      EXPECT_EQ(q->MessageText, ",ごみ箱に移せません。,完全に削除しますか？（元に戻せません）,");
      EXPECT_FALSE(q->DefaultOk);
      ClickAt(forGood ? q->OkBtn : q->NoBtn);
    });
    ClickAt(f->DeleteBtn);
    EXPECT_EQ(DirectoryExists(folder), !forGood);
    EXPECT_EQ(f->TrView1->Items()->Count(), forGood ? 1 : 2);
  }
  std::error_code ignored;
  EXPECT_FALSE(fs::exists("files", ignored));  // nothing went anywhere else
}

TEST_F(MailRecvTest, TheFormKeepsItsSettingsAndPlacesTheProgressBarInTheStatusBar) {
  Store("[Mail_RecvF]\nPanel4=260\nRichEdit1=120\nRepChkBox=1\n");
  TMail_RecvF* f = OpenForm();
  EXPECT_EQ(f->Caption(), "メール受信");
  EXPECT_EQ(f->Panel4->Width(), 260);
  EXPECT_EQ(f->RichEdit1->Height(), 120);
  EXPECT_TRUE(f->RepChkBox->Checked());
  EXPECT_FALSE(f->TraceMode());
  EXPECT_EQ(f->ProgressBar1->Parent(), f->StatusBar1);
  EXPECT_EQ(f->ProgressBar1->Left(), f->StatusBar1->Panels()->Items(0)->Width() + 10);
  EXPECT_EQ(f->ProgressBar1->Top(), 2);
  EXPECT_FALSE(f->ProgressBar1->Visible());
  EXPECT_TRUE(f->HostPanel->Collapse());
  f->RepChkBox->SetChecked(false);
  f->Panel4->SetWidth(220);
  f->Close();
  EXPECT_EQ(IniReadInt("Mail_RecvF", "Panel4", 0), 220);
  EXPECT_EQ(IniReadInt("Mail_RecvF", "RichEdit1", 0), 120);
  EXPECT_FALSE(IniReadBool("Mail_RecvF", "RepChkBox", true));
}

// Mails damaged at random bytes are stored or refused, never a crash, and a stored one reads back.
class MailRecvDamagedTest : public MailRecvTest {};

TEST_F(MailRecvDamagedTest, MailsAreStoredOrRefused) {
  TTestMail request;
  request.Parts = {{"text/plain", "ISO-2022-JP", "", SjisToJis("依頼です")},
                   {"application/octet-stream", "", "12345241216.cab",
                    BuildTestCabinet({{"12345241216.csv", "a,b\r\n"}, {"d1.jpg", "jpeg"}})}};
  TTestMail single;
  single.Subject = "[tavelin~Sido] 指導(佐藤)";
  // A forwarded message that forwards another, beside a photo and a subject in raw UTF-8.
  TTestMail forward;
  forward.Parts = {{"text/plain", "UTF-8", "", u8"転送"}, {"image/jpeg", "", u8"写真.jpg", "jpeg"}};
  std::string forwardRaw = forward.Raw();
  const std::size_t subject = forwardRaw.find("Subject: ");
  forwardRaw.replace(subject, forwardRaw.find("\r\n", subject) - subject, u8"Subject: [tavelin~Irai] 食事記録(山田)");
  const std::string inner = "From: c@example.jp\r\nContent-Type: message/rfc822\r\n\r\n" +
                            SingleMail("in@x", "ISO-2022-JP", SjisToJis("元のメール"), "orig");
  forwardRaw.insert(forwardRaw.rfind("--==b1==--"), "--==b1==\r\nContent-Type: message/rfc822\r\n\r\n" + inner + "\r\n");
  const std::vector<std::string> mails = {request.Raw(), single.Raw(), forwardRaw};
  uint32_t seed = 20241216;
  const auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  Integer stored = 0;
  for (int round = 0; round < 150; ++round) {
    std::string raw = mails[round % mails.size()];
    const int damage = 1 + next() % 8;
    for (int k = 0; k < damage; ++k) raw[next() % raw.size()] = static_cast<char>(next() & 0xFF);
    const TStoreResult result = StoreReceivedMail(raw, kMailFolder, true, EncodeDateTime(2025, 1, 1, 0, 0, 0, 0));
    if (result.Outcome != TStoreOutcome::Stored) continue;
    ++stored;
    TStoredMail back;
    EXPECT_TRUE(ReadStoredMail(result.Folder + "\\HeaderAndBody", back)) << round;
    EXPECT_TRUE(DeleteFolderTree(result.Folder));
  }
  EXPECT_GT(stored, 0);
}

// Messages forwarded inside each other thousands of times over: the mail is stored with the texts of the
// first levels, or refused, and never a crash.
TEST_F(MailRecvDamagedTest, DeeplyNestedForwardsAreStoredOrRefused) {
  std::string raw = SingleMail("deep@x", "ISO-2022-JP", SjisToJis("一番奥"), "deepest");
  for (int level = 0; level < 3000; ++level) {
    raw = "From: a@example.jp\r\nSubject: [tavelin~Irai] (fwd)\r\nMessage-ID: <l" + std::to_string(level) +
          "@x>\r\nContent-Type: message/rfc822\r\n\r\n" + raw;
  }
  const TStoreResult result = StoreReceivedMail(raw, kMailFolder, true, EncodeDateTime(2025, 1, 1, 0, 0, 0, 0));
  if (result.Outcome == TStoreOutcome::Stored) {
    TStoredMail back;
    EXPECT_TRUE(ReadStoredMail(result.Folder + "\\HeaderAndBody", back));
    EXPECT_EQ(back.Text.find("一番奥"), AnsiString::npos);  // far below the levels whose texts are taken
  }
}

// A cabinet that would unpack far more than its size warrants or a mail may is refused from the entry that
// passes its bound on; what it wrote before is whole, and nothing of the refused entries is left.
TEST_F(MailRecvDamagedTest, ACabinetUnpackingPastItsBoundIsRefusedThere) {
  std::string noise(3 * 1024 * 1024, '\0');
  uint32_t seed = 7;
  for (char& c : noise) {
    seed = seed * 1103515245u + 12345u;
    c = static_cast<char>(seed >> 24);
  }
  const std::string zeros(3 * 1024 * 1024, '0');
  const struct {
    const char* name;
    std::string big;
    Int64 maxMail;
    bool whole;
  } cases[] = {
      {"a thousand to one is past the ratio", zeros, kDefaultMaxMailBytes, false},
      {"past what a mail of 1 MB may unpack", noise, 1024 * 1024, false},
      {"within both", noise, kDefaultMaxMailBytes, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DeleteFolderTree(kMailFolder);
    TTestMail mail;
    mail.Parts = {{"text/plain", "ISO-2022-JP", "", SjisToJis("依頼")},
                  {"application/octet-stream", "", "12345241216.cab",
                   BuildTestCabinet({{"12345241216.csv", "a,b\r\n"}, {"huge.jpg", c.big}, {"d1.jpg", "photo"}})}};
    const TStoreResult result = StoreReceivedMail(mail.Raw(), kMailFolder, false, 0, c.maxMail);
    ASSERT_EQ(result.Outcome, TStoreOutcome::Stored) << result.Error;
    const AnsiString temp = result.Folder + "\\Temp";
    if (c.whole) {
      EXPECT_EQ(result.Refused, std::vector<TRefusedPart>{});
      EXPECT_EQ(Entries(temp), (std::set<std::string>{"12345241216.csv", "huge.jpg", "d1.jpg"}));
      EXPECT_TRUE(ReadHost(temp + "\\huge.jpg") == c.big);
    } else {
      EXPECT_EQ(result.Refused, (std::vector<TRefusedPart>{{"huge.jpg", TRefusedWhy::OverBound},
                                                           {"d1.jpg", TRefusedWhy::OverBound}}));
      EXPECT_EQ(Entries(temp), std::set<std::string>{"12345241216.csv"});
      EXPECT_EQ(ReadHost(temp + "\\12345241216.csv"), "a,b\r\n");
    }
  }
}

// Several cabinets of one mail share one bound.
TEST_F(MailRecvDamagedTest, TheCabinetsOfOneMailShareTheirBound) {
  const std::string part(900 * 1024, '1');
  TTestMail mail;
  mail.Parts = {{"text/plain", "ISO-2022-JP", "", SjisToJis("依頼")}};
  for (int i = 0; i < 4; ++i) {
    mail.Parts.push_back({"application/octet-stream", "", "p" + std::to_string(i) + ".cab",
                          BuildTestCabinet({{"x" + std::to_string(i) + ".jpg", part}})});
  }
  const TStoreResult result = StoreReceivedMail(mail.Raw(), kMailFolder, false, 0, 1024 * 1024);
  ASSERT_EQ(result.Outcome, TStoreOutcome::Stored) << result.Error;
  EXPECT_EQ(result.Refused, (std::vector<TRefusedPart>{{"x2.jpg", TRefusedWhy::OverBound},
                                                       {"x3.jpg", TRefusedWhy::OverBound}}));
  EXPECT_EQ(Entries(result.Folder + "\\Temp"), (std::set<std::string>{"x0.jpg", "x1.jpg"}));
}

// ---- Over a real POP3 server ----------------------------------------------------------------------------

// Dovecot serving the Maildir that the test SMTP server delivers into, both over TLS with the test CA, and
// the account of the form on them.
class MailRecvPop3Test : public MailRecvTest {
 protected:
  void SetUp() override {
    MailRecvTest::SetUp();
    SetMailRecvTransport(nullptr);
    SetMailTransport(nullptr);
  }
  void StartServers(const char* DeleteFlag, TTestPop3Tls Tls = TTestPop3Tls::StlsRequired, bool WithSmtp = true) {
    TTestPop3Options popOptions;
    popOptions.Tls = Tls;
    popOptions.Password = "secret-pass";
    Pop.Start(popOptions);
    if (WithSmtp) {
      TTestSmtpOptions smtpOptions;
      smtpOptions.Maildir = Pop.Maildir();
      Smtp.Start(smtpOptions);
    }
    IniWriteStr("Mail", "CAFile", Pop.CAFile());
    CurHost = HostLineToRecord("自宅,localhost," + std::to_string(WithSmtp ? Smtp.Port() : 25) + ",localhost," +
                               std::to_string(Pop.Port()) + ",tester,tester@example.jp," + DeleteFlag +
                               ",secret-pass");
    // The program's account list: the send form saves it and takes its first account back.
    HostList.Clear();
    HostList.Add(HostRecordToLine(CurHost));
  }
  // Sends a request through the send form as the request form hands it over.
  static void SendRequest(const AnsiString& SubjectText, const AnsiString& Attachment) {
    CurIrai = ContactLineToRecord(IraiList[0]);
    SetMailSendD(kMailKindIrai, SubjectText, "依頼の本文", CurIrai.Items[kIraiAddress],
                 CurIrai.Items[kIraiUserName], Attachment);
    DialogService().ActOnNextForm<TMail_SendF>([](TMail_SendF* s) {
      PressControl(s->SendBtn);
      EXPECT_EQ(s->State(), kSendStateDone);
      PressControl(s->BackBtn);
    });
    ASSERT_TRUE(MailSend_Call());
  }

  TTestPop3Server Pop;
  TTestSmtpServer Smtp;
};

TEST_F(MailRecvPop3Test, TheMixedMailboxLeavesTheServerOnlyAsStoredAndAsTheAccountSays) {
  const TMixedBox mixed;
  for (const char* flag : {"0", "1"}) {
    SCOPED_TRACE(flag);
    Pop.Stop();
    StartServers(flag, TTestPop3Tls::StlsRequired, false);
    for (const std::string& mail : mixed.Mails) Pop.AddMail(mail);
    DeleteFolderTree(kMailFolder);
    TMail_RecvF* f = OpenForm();
    DialogService().AnswerNextMessage(mrOk);
    ASSERT_TRUE(f->ZMail_RecvMain()) << Pop.Log();
    EXPECT_NE(DialogService().LastRequest().Text.find("4 通目"), AnsiString::npos);
    EXPECT_EQ(f->StoredCount(), 3);
    EXPECT_EQ(f->FailedCount(), 1);
    EXPECT_EQ(f->TrView1->Items()->Count(), 4);
    std::vector<std::string> left = Pop.MailsLeft();
    for (std::string& mail : left) {
      // Dovecot may add its own lines to a mail it has handed out; the Message-ID tells them apart.
      const std::size_t id = mail.find("Message-ID: ");
      mail = mail.substr(id + 12, mail.find("\r\n", id) - id - 12);
    }
    if (flag[0] == '1') {
      EXPECT_EQ(left, (std::vector<std::string>{"<u@x>", "<b@x>"}));
    } else {
      EXPECT_EQ(left.size(), 5u);
    }
  }
  for (const std::string& path : FilesUnder("C:\\")) EXPECT_EQ(path.find("evil"), std::string::npos) << path;
}

TEST_F(MailRecvPop3Test, ASentRequestComesBackWithItsCharactersAndTheReplyReachesTheRequester) {
  StartServers("1");
  // The package: the week's list in a cabinet, as the request form packs it.
  const AnsiString work = "C:\\MailSetup\\pak";
  ForceDirectories(work);
  std::ofstream(HostPath(work + "\\AB123240115.csv"), std::ios::binary) << "csv";
  const AnsiString cabinet = "C:\\MailSetup\\AB123240115.cab";
  CabPack(cabinet, work);
  SendRequest("髙①ﾃｽﾄ(山田花子)", cabinet);

  TMail_RecvF* f = OpenForm();
  EXPECT_EQ(f->ZMail_RecvCount(), 1);
  ASSERT_TRUE(f->ZMail_RecvMain()) << Pop.Log();
  ASSERT_EQ(f->StoredCount(), 1);
  EXPECT_EQ(Pop.MailsLeft().size(), 0u);
  TTreeNode* request = f->TrView1->Items()->GetFirstNode()->Item(0);
  EXPECT_EQ(request->Text().substr(0, 12), "( 山田花子)/");
  f->TrView1->SetSelected(request);
  EXPECT_EQ(f->SubjectEdit->Text(), "髙①テスト(山田花子)");
  EXPECT_EQ(f->SenderAddress(), "tester@example.jp");
  EXPECT_EQ(Entries(ExtractFileDir(f->LastStoredFolder() + "\\x") + "\\Temp"),
            std::set<std::string>{"AB123240115.csv"});

  // The viewer asks for a reply; the sender is not in the contact book, so the form asks first.
  ViewerResult = 10;
  SetMailRecvViewer([](const AnsiString&) {
    SidoMemoLines.Clear();
    SidoMemoLines.Add("朝食を増やしましょう");
    return 10;
  });
  DialogService().ActOnNextForm<TYesNoF>([](TYesNoF* q) { PressControl(q->OkBtn); });
  DialogService().ActOnNextForm<TMail_SendF>([](TMail_SendF* s) {
    PressControl(s->SendBtn);
    EXPECT_EQ(s->State(), kSendStateDone);
    PressControl(s->BackBtn);
  });
  f->TrView1DblClick(f->TrView1);
  const std::vector<TReceivedMail> sent = Smtp.Mails();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].Recipients, std::vector<std::string>{"tester@example.jp"});
  EXPECT_NE(sent[1].Subject.find("[tavelin~Sido]"), std::string::npos) << sent[1].Subject;

  // Dovecot serves the reply as a guidance reply.
  ASSERT_TRUE(f->ZMail_RecvMain()) << Pop.Log();
  EXPECT_EQ(f->StoredCount(), 1);
  ASSERT_EQ(f->TrView1->Items()->Count(), 3);
  Integer replies = 0;
  for (TTreeNode* n = f->TrView1->Items()->GetFirstNode()->getFirstChild(); n != nullptr; n = n->getNextSibling()) {
    replies += n->ImageIndex() == 2;
  }
  EXPECT_EQ(replies, 1);
  TStoredMail reply;
  ASSERT_TRUE(ReadStoredMail(f->LastStoredFolder() + "\\HeaderAndBody", reply));
  EXPECT_TRUE(IsSidoSubject(reply.Header.Subject));
  EXPECT_NE(ConvertKanjiCode(reply.Body, 5).find("朝食を増やしましょう"), AnsiString::npos);
}

// Mails as other programs write them arrive readable over the server: texts in UTF-8, Shift_JIS, EUC-JP and
// JIS X 0201 katakana, a subject and an attachment name in raw UTF-8, and a forwarded message, kept although
// the server deletes every mail once it is stored.
TEST_F(MailRecvPop3Test, MailsOfOtherProgramsArriveReadableAndForwardedMessagesAreKept) {
  StartServers("1", TTestPop3Tls::StlsRequired, false);
  TTestMail photo;
  photo.MessageId = "<photo@x>";
  photo.Parts = {{"text/plain", "UTF-8", "", u8"写真です"}, {"image/jpeg", "", u8"写真.jpg", "jpeg"}};
  std::string photoRaw = photo.Raw();
  const std::size_t subject = photoRaw.find("Subject: ");
  photoRaw.replace(subject, photoRaw.find("\r\n", subject) - subject, u8"Subject: [tavelin~Irai] 食事記録(山田)");
  TTestMail forward;
  forward.Subject = "[tavelin~Irai] (forward)";
  forward.MessageId = "<fwd@x>";
  forward.Parts = {{"text/plain", "ISO-2022-JP", "", SjisToJis("転送します")}};
  std::string forwardRaw = forward.Raw();
  forwardRaw.insert(forwardRaw.rfind("--==b1==--"), "--==b1==\r\nContent-Type: message/rfc822\r\n\r\n" +
                                                       SingleMail("in@x", "UTF-8", u8"元のメール", "orig") + "\r\n");
  for (const std::string& raw :
       {SingleMail("u@x", "UTF-8", u8"髙橋様", "[tavelin~Irai] (utf8)"),
        SingleMail("s@x", "Shift_JIS", Utf8ToCp932(u8"髙橋様"), "[tavelin~Irai] (sjis)"),
        SingleMail("e@x", "EUC-JP", "\xA4\xE8\xA4\xED\xA4\xB7\xA4\xAF", "[tavelin~Irai] (euc)"),
        SingleMail("j@x", "ISO-2022-JP", "\x1B(I\x43\x3D\x44\x1B(B", "[tavelin~Irai] (kana)"), photoRaw, forwardRaw}) {
    Pop.AddMail(raw);
  }
  TMail_RecvF* f = OpenForm();
  ClickAt(f->RecvBtn);
  EXPECT_EQ(f->StoredCount(), 6) << Pop.Log();
  EXPECT_EQ(Pop.MailsLeft().size(), 0u);
  EXPECT_EQ(ShownTexts(f), (std::map<std::string, std::string>{{"(utf8)", u8"髙橋様"},
                                                               {"(sjis)", u8"髙橋様"},
                                                               {"(euc)", u8"よろしく"},
                                                               {"(kana)", u8"ﾃｽﾄ"},
                                                               {u8"食事記録(山田)", u8"写真です"},
                                                               {"(forward)", u8"転送します\r\n\r\n元のメール"}}));
  std::set<std::string> kept;
  for (const std::string& path : FilesUnder(kMailFolder)) {
    if (path.find("/Temp/") != std::string::npos) kept.insert(path.substr(path.rfind('/') + 1));
  }
  EXPECT_EQ(kept, (std::set<std::string>{u8"写真.jpg", "message.eml"}));
}

// A mail larger than the bound of the settings ("MaxMailMB" in section "Mail") is that mail's failure: it stays
// on the server, the others arrive and go as the account says.
TEST_F(MailRecvPop3Test, AMailLargerThanTheBoundStaysOnTheServerAndTheOthersArrive) {
  IniWriteInt("Mail", "MaxMailMB", 1);
  StartServers("1", TTestPop3Tls::StlsRequired, false);
  TTestMail big;
  big.MessageId = "<big@x>";
  big.Body.clear();
  for (int i = 0; big.Body.size() < 1200000; ++i) big.Body += "0123456789abcdefghijklmnopqrstuvwxyz0123456789\r\n";
  TTestMail small;
  small.MessageId = "<small@x>";
  small.Date = DateOf(2024, 12, 16, 4, 0, 0).Header;
  Pop.AddMail(big.Raw());
  Pop.AddMail(small.Raw());
  TMail_RecvF* f = OpenForm();
  DialogService().AnswerNextMessage(mrOk);
  ClickAt(f->RecvBtn);
  EXPECT_NE(DialogService().LastRequest().Text.find("　1 通目「[tavelin~Irai] 依頼(山田花子)」：1 MBを超えるため（"),
            AnsiString::npos)
      << DialogService().LastRequest().Text;
  EXPECT_EQ(f->StoredCount(), 1);
  EXPECT_EQ(f->TooLargeCount(), 1);
  EXPECT_NE(f->StatusText().find("1 MBを超えるためサーバに残したメール 1 件"), AnsiString::npos) << f->StatusText();
  const std::vector<std::string> left = Pop.MailsLeft();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_NE(left[0].find("<big@x>"), std::string::npos);
  EXPECT_TRUE(f->RecvBtn->Visible());
}

// A server that says a mail is small and then sends it without end: the mail is cut at the bound and stays on the
// server, the form takes a new connection for the mails after it, and can receive again.
class MailRecvDamagedPop3Test : public MailRecvPop3Test {};

TEST_F(MailRecvDamagedPop3Test, AnEndlessMailIsCutAtTheBoundAndTheNextMailsStillArrive) {
  IniWriteInt("Mail", "MaxMailMB", 1);
  TTestMail endlessHead;
  endlessHead.MessageId = "<endless@x>";
  THostileMail endless{endlessHead.Raw(), THostileMail::TWay::Endless};
  endless.ListedSize = 3000;
  TTestMail small;
  small.MessageId = "<small@x>";
  TTestHostilePop3Server hostile;
  hostile.Start({endless, {small.Raw()}});
  IniWriteStr("Mail", "CAFile", hostile.CAFile());
  CurHost = HostLineToRecord("自宅,localhost,25,localhost," + std::to_string(hostile.Port()) + "," +
                             hostile.UserName() + ",tester@example.jp,1," + hostile.Password());
  TMail_RecvF* f = OpenForm();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    DialogService().AnswerNextMessage(mrOk);
    ClickAt(f->RecvBtn);
    EXPECT_TRUE(f->RecvBtn->Visible());
    EXPECT_EQ(f->TooLargeCount(), 1);
    EXPECT_EQ(f->StoredCount(), 1);
  }
  std::vector<std::string> removed;
  for (const std::string& command : hostile.Commands())
    if (command.rfind("REMOVED", 0) == 0) removed.push_back(command);
  EXPECT_EQ(removed, (std::vector<std::string>{"REMOVED 2", "REMOVED 2"}));  // the server here keeps every mail
}

// The account of the form on the hostile server.
void UseHostileServer(const TTestHostilePop3Server& Server, const char* DeleteFlag) {
  IniWriteStr("Mail", "CAFile", Server.CAFile());
  CurHost = HostLineToRecord("自宅,localhost,25,localhost," + std::to_string(Server.Port()) + "," + Server.UserName() +
                             ",tester@example.jp," + DeleteFlag + "," + Server.Password());
}

std::vector<std::string> RemovedOn(const TTestHostilePop3Server& Server) {
  std::vector<std::string> removed;
  for (const std::string& command : Server.Commands())
    if (command.rfind("REMOVED", 0) == 0) removed.push_back(command);
  return removed;
}

// A server that trickles a mail, each byte well within the time-out, holds the receive no longer than the
// window of the least rate (set short here): the mail stays on the server and the form says why, and the next
// mail arrives over a new connection.
TEST_F(MailRecvDamagedPop3Test, ATricklingMailIsLeftOnTheServerAndSaysWhy) {
  IniWriteInt("Mail", "TimeoutSec", 5);
  IniWriteInt("Mail", "MinBytesPerSec", 4000);
  IniWriteInt("Mail", "RateWindowSec", 1);
  TTestMail slow;
  slow.MessageId = "<slow@x>";
  slow.Body = std::string(20000, 'a');
  THostileMail trickle{slow.Raw(), THostileMail::TWay::Slow};
  trickle.Chunk = 1;
  trickle.PauseMs = 5;
  TTestMail next;
  next.MessageId = "<next@x>";
  next.Date = DateOf(2024, 12, 16, 5, 0, 0).Header;
  TTestHostilePop3Server hostile;
  hostile.Start({trickle, {next.Raw()}});
  UseHostileServer(hostile, "1");
  TMail_RecvF* f = OpenForm();
  DialogService().AnswerNextMessage(mrOk);
  const auto start = std::chrono::steady_clock::now();
  PressControl(f->RecvBtn);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
  const AnsiString report = DialogService().LastRequest().Text;
  EXPECT_EQ(report.find("サーバに残したメール：\n　1 通目「[tavelin~Irai] 依頼(山田花子)」：サーバからの受信が遅すぎるため（POP3: "),
            0u)
      << report;
  EXPECT_NE(report.find("fewer than 4000 a second"), AnsiString::npos) << report;
  EXPECT_EQ(f->StoredCount(), 1);
  EXPECT_EQ(f->FailedCount(), 1);
  EXPECT_EQ(hostile.Logins(), 2);
  EXPECT_EQ(RemovedOn(hostile), std::vector<std::string>{"REMOVED 2"});
  EXPECT_TRUE(f->RecvBtn->Visible());
}

// A server failing every mail the same way is not asked for mail after mail: after three failures of one kind in
// a row the receive stops, says why, and leaves the rest on the server unasked.
TEST_F(MailRecvDamagedPop3Test, AServerFailingEveryMailTheSameWayStopsTheReceiveAfterThree) {
  IniWriteInt("Mail", "TimeoutSec", 5);
  IniWriteInt("Mail", "MinBytesPerSec", 4000);
  IniWriteInt("Mail", "RateWindowSec", 1);
  std::vector<THostileMail> mails;
  for (int i = 0; i < 6; ++i) {
    TTestMail mail;
    mail.MessageId = "<t" + std::to_string(i) + "@x>";
    mail.Body = std::string(20000, 'a');
    THostileMail trickle{mail.Raw(), THostileMail::TWay::Slow};
    trickle.Chunk = 1;
    trickle.PauseMs = 5;
    mails.push_back(trickle);
  }
  TTestHostilePop3Server hostile;
  hostile.Start(mails);
  UseHostileServer(hostile, "1");
  TMail_RecvF* f = OpenForm();
  DialogService().AnswerNextMessage(mrOk);
  const auto start = std::chrono::steady_clock::now();
  PressControl(f->RecvBtn);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(7));
  const AnsiString report = DialogService().LastRequest().Text;
  EXPECT_NE(report.find("　3 通目"), AnsiString::npos) << report;
  EXPECT_EQ(report.find("　4 通目"), AnsiString::npos) << report;
  EXPECT_NE(report.find("同じ理由で 3 通続けて受信できなかったため、残りのメールは受信せずにサーバに残しました（サーバからの受信が遅すぎるため）。"),
            AnsiString::npos)
      << report;
  EXPECT_EQ(hostile.Logins(), 3);
  for (Integer number : {4, 5, 6}) EXPECT_EQ(hostile.BytesSent(number), 0) << number;
  EXPECT_EQ(f->FailedCount(), 3);
  EXPECT_TRUE(RemovedOn(hostile).empty());
}

// A server that refuses TOP and says there are far more mails than it lists: the headers come with the whole
// mails over the one session, the mails LIST names arrive, and none is asked twice.
TEST_F(MailRecvDamagedPop3Test, WithoutTopAndWithACountThatLiesTheListedMailsArriveOverOneSession) {
  TTestMail first;
  first.MessageId = "<first@x>";
  TTestMail untagged;
  untagged.Subject = "お知らせ";
  untagged.MessageId = "<u@x>";
  TTestMail second;
  second.MessageId = "<second@x>";
  second.Date = DateOf(2024, 12, 16, 6, 0, 0).Header;
  THostileServerWays ways;
  ways.NoTop = true;
  ways.StatCount = 1000000;
  TTestHostilePop3Server hostile;
  hostile.Start({{first.Raw()}, {untagged.Raw()}, {second.Raw()}}, ways);
  UseHostileServer(hostile, "1");
  TMail_RecvF* f = OpenForm();
  EXPECT_EQ(f->ZMail_RecvCount(), 2);
  PressControl(f->RecvBtn);
  EXPECT_EQ(f->StoredCount(), 2);
  EXPECT_EQ(f->FailedCount(), 0);
  EXPECT_EQ(hostile.Logins(), 2);  // the count's and the receive's
  Integer retrieved = 0;
  for (const std::string& command : hostile.Commands()) retrieved += command.rfind("RETR", 0) == 0;
  EXPECT_EQ(retrieved, 6);
  EXPECT_EQ(RemovedOn(hostile), (std::vector<std::string>{"REMOVED 1", "REMOVED 3"}));
}

// A package that would unpack far more than a mail may: the mail is stored without what passes the bound, the
// form names what it did not save and why, and nothing of it is left half-written. A package that cannot be
// read keeps its mail on the server, and the form says so.
TEST_F(MailRecvDamagedPop3Test, ACabinetThatUnpacksLargeIsCutAndNamedInTheMessage) {
  IniWriteInt("Mail", "MaxMailMB", 1);
  TTestMail mail;
  mail.MessageId = "<bomb@x>";
  mail.Parts = {{"text/plain", "ISO-2022-JP", "", SjisToJis("依頼")},
                {"application/octet-stream", "", "12345241216.cab",
                 BuildTestCabinet({{"12345241216.csv", "a,b\r\n"}, {"huge.jpg", std::string(8 << 20, '0')}})}};
  // And one whose cabinet cannot be read at all: that mail stays on the server.
  TTestMail damaged;
  damaged.MessageId = "<damaged@x>";
  damaged.Subject = "[tavelin~Irai] 依頼(鈴木)";
  damaged.Parts = {{"text/plain", "ISO-2022-JP", "", SjisToJis("依頼")},
                   {"application/octet-stream", "", "p.cab", "MSCF not really"}};
  TTestHostilePop3Server hostile;
  hostile.Start({{mail.Raw()}, {damaged.Raw()}});
  UseHostileServer(hostile, "1");
  TMail_RecvF* f = OpenForm();
  DialogService().AnswerNextMessage(mrOk);
  PressControl(f->RecvBtn);
  const AnsiString report = DialogService().LastRequest().Text;
  EXPECT_EQ(report.find("サーバに残したメール：\n　2 通目「[tavelin~Irai] 依頼(鈴木)」：添付の食事資料 p.cab を展開できません（"),
            0u)
      << report;
  EXPECT_NE(report.find("\n保存しなかった添付ファイル：\n　「[tavelin~Irai] 依頼(山田花子)」の huge.jpg：展開すると大きすぎるため"),
            AnsiString::npos)
      << report;
  EXPECT_EQ(f->StoredCount(), 1);
  EXPECT_EQ(f->FailedCount(), 1);
  EXPECT_EQ(Entries(f->LastStoredFolder() + "\\Temp"), std::set<std::string>{"12345241216.csv"});
  EXPECT_EQ(RemovedOn(hostile), std::vector<std::string>{"REMOVED 1"});
}

// Counting the waiting mails over a server that trickles its headers ends as receiving does: a header below the
// least rate is not counted, and three of them in a row end the count, saying why.
TEST_F(MailRecvDamagedPop3Test, CountingOverATricklingServerEndsAndSaysWhy) {
  IniWriteInt("Mail", "TimeoutSec", 5);
  IniWriteInt("Mail", "MinBytesPerSec", 4000);
  IniWriteInt("Mail", "RateWindowSec", 1);
  std::vector<THostileMail> mails;
  TTestMail plain;
  plain.MessageId = "<plain@x>";
  mails.push_back({plain.Raw()});
  for (int i = 0; i < 5; ++i) {
    TTestMail mail;
    mail.MessageId = "<t" + std::to_string(i) + "@x>";
    mail.From = std::string(3000, 'a') + "@example.jp";  // a header longer than a window brings
    THostileMail trickle{mail.Raw(), THostileMail::TWay::Trickle};
    trickle.Chunk = 1;
    trickle.PauseMs = 5;
    mails.push_back(trickle);
  }
  TTestHostilePop3Server hostile;
  hostile.Start(mails);
  UseHostileServer(hostile, "1");
  TMail_RecvF* f = OpenForm();
  const auto start = std::chrono::steady_clock::now();
  PressControl(f->CountBtn);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(7));
  EXPECT_EQ(f->CountBtn->Caption(), " NewM=1 ");
  EXPECT_EQ(f->StatusText(), " 数え切れませんでした（サーバからの受信が遅すぎるため）");
  EXPECT_EQ(hostile.Logins(), 3);
  EXPECT_EQ(hostile.BytesSent(5), 0);
}

// A server whose certificate cannot be verified: the form says so in its own words, with how a practice sets
// its own CA, beside the technical reason; no login is sent.
TEST_F(MailRecvPop3Test, ACertificateThatCannotBeVerifiedSaysWhyAndHowToTrustItsCa) {
  TTestPop3Options options;
  options.CertificateHost = "mail.example.org";
  options.Password = "secret-pass";
  Pop.Start(options);
  Pop.AddMail(TTestMail().Raw());
  IniWriteStr("Mail", "CAFile", Pop.CAFile());
  CurHost = HostLineToRecord("自宅,localhost,25,localhost," + std::to_string(Pop.Port()) +
                             ",tester,tester@example.jp,1,secret-pass");
  TMail_RecvF* f = OpenForm();
  DialogService().AnswerNextMessage(mrOk);
  PressControl(f->RecvBtn);
  const AnsiString text = DialogService().LastRequest().Text;
  EXPECT_EQ(text.find("接続に失敗しました． \nサーバの証明書を確かめられませんでした。"), 0u) << text;
  EXPECT_NE(text.find("Lettrio.INI の [Mail] CAFile= に指定してください。（POP3: the certificate of localhost:"),
            AnsiString::npos)
      << text;
  EXPECT_EQ(f->StatusText(), " 接続失敗");
  EXPECT_EQ(Pop.Log().find("Login: "), std::string::npos);
}

TEST_F(MailRecvPop3Test, AServerWithoutTlsIsRefusedBeforeTheLogin) {
  StartServers("1", TTestPop3Tls::PlainOnly, false);
  TTestMail mail;
  Pop.AddMail(mail.Raw());
  TMail_RecvF* f = OpenForm();
  DialogService().AnswerNextMessage(mrOk);
  EXPECT_FALSE(f->ZMail_RecvMain());
  EXPECT_EQ(f->StatusText(), " 接続失敗");
  EXPECT_EQ(Pop.MailsLeft().size(), 1u);
  EXPECT_EQ(Pop.Log().find("Login: user=<tester>"), std::string::npos) << Pop.Log();
}

}  // namespace
