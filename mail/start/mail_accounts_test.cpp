/*
 * Checks the account and contact lines, their files, the stored settings, the outgoing mails and
 * the trace. The line tests need no set-up, while the others run in a folder of their own with a
 * known scramble key, so that exact file bytes can be expected. Since the code under test keeps
 * its state in program-wide variables, the round trips save, wipe those variables and load again,
 * which proves that the values came from the files.
 */
#include "mail/start/mail_accounts.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/folders.h"
#include "base/ini_settings.h"
#include "base/settings_file_fixture.h"
#include "mail/start/password_scramble.h"
#include "platform/rtl/host_path.h"

namespace {

// Binary mode keeps CR LF as written, so the line ends can be compared too.
std::string ReadRaw(const AnsiString& path) {
  std::ifstream in(HostPath(path), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteRaw(const AnsiString& path, const std::string& content) {
  std::ofstream(HostPath(path), std::ios::binary) << content;
}

// The mask drops the file type bits and leaves the permissions. A missing file counts as not
// owner-only.
bool OwnerOnly(const AnsiString& path) {
  struct stat info {};
  if (stat(HostPath(path).c_str(), &info) != 0) return false;
  return (info.st_mode & 0777) == 0600;
}

// Builds the record through the line parser, so a comma in the name or user would shift the
// fields, while one in the password is kept. The delete flag is "1".
T_HostData Host(const AnsiString& name, const AnsiString& user, const AnsiString& password) {
  return HostLineToRecord(name + ",smtp.x.jp,587,pop.x.jp,995," + user + ",a@x.jp,1," + password);
}

class MailAccountsTest : public SettingsFileTest {
 protected:
  MailAccountsTest() : SettingsFileTest("C:\\MailAcc") {}
  void SetUp() override {
    // The base class goes first here and last in TearDown, so this class's changes lie inside its
    // set-up.
    SettingsFileTest::SetUp();
    FSavedProgram = ProgramFolder;
    FSavedText = BTextFolder;
    ProgramFolder = "C:\\MailAcc";
    BTextFolder = "C:\\MailAcc\\btext";
    std::filesystem::create_directories(HostPath(BTextFolder));
    // With the key "4" every byte is shifted by 2, so "*" scrambles into ",".
    SetPasswordScrambleKey("4");
    // These variables outlive a test, so leftovers are removed here. StarterHost and NewSetMd are
    // not reset; a test that checks them sets or loads them itself.
    HostList.Clear();
    IraiList.Clear();
    CurHost = T_HostData{};
    CurIrai = TIRI_Data{};
    SidoMemoLines.Clear();
  }
  void TearDown() override {
    SetPasswordScrambleKey("");
    ProgramFolder = FSavedProgram;
    BTextFolder = FSavedText;
    SettingsFileTest::TearDown();
  }

 private:
  AnsiString FSavedProgram;
  AnsiString FSavedText;
};

TEST(MailAccountLinesTest, FieldsSplitAtTheFirstEightCommasOnly) {
  // The first line's password keeps both its inner and its closing comma. The third stops after
  // three fields and is written with all eight commas. The flag "yes" is read as it stands and
  // becomes "0" only on writing.
  struct Case {
    AnsiString line;
    AnsiString name, user, flag, password, written;
  } cases[] = {
      {"N,s,25,p,110,u,a@b,1,pa,ss,", "N", "u", "1", "pa,ss,", "N,s,25,p,110,u,a@b,1,pa,ss,"},
      {"N,s,25,p,110,u,a@b,0,", "N", "u", "0", "", "N,s,25,p,110,u,a@b,0,"},
      {"N,s,25", "N", "", "", "", "N,s,25,,,,,0,"},
      {"N,s,25,p,110,u,a@b,yes,pw", "N", "u", "yes", "pw", "N,s,25,p,110,u,a@b,0,pw"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const T_HostData record = HostLineToRecord(c.line);
    EXPECT_EQ(record.Items[kHostName], c.name);
    EXPECT_EQ(record.Items[kHostUserName], c.user);
    EXPECT_EQ(record.Items[kHostDeleteOnServer], c.flag);
    EXPECT_EQ(record.Items[kHostPassword], c.password);
    EXPECT_EQ(HostRecordToLine(record), c.written);
  }
  // The fifth comma belongs to the memo, the last field. Reading accepts it although
  // ContactRecordError refuses such a record.
  const TIRI_Data contact = ContactLineToRecord("Ann,AB12C,ann,ann@x.jp,call, then mail");
  EXPECT_EQ(contact.Items[kIraiCode], "AB12C");
  EXPECT_EQ(contact.Items[kIraiMemo], "call, then mail");
  EXPECT_EQ(ContactRecordToLine(contact), "Ann,AB12C,ann,ann@x.jp,call, then mail");
}

TEST(MailAccountLinesTest, RecordsThatWouldBreakTheirLineAreRefusedNamingTheField) {
  // A comma in the password is accepted, as nothing follows that field.
  T_HostData host = Host("N", "u", "p,w");
  EXPECT_EQ(HostRecordError(host), "");
  // Set directly, because Host would split "u,v" into two fields.
  host.Items[kHostUserName] = "u,v";
  EXPECT_EQ(HostRecordError(host), "「ユーザー名」に「,」や改行は使えません。");
  host = Host("N", "u", "p\nw");
  EXPECT_EQ(HostRecordError(host), "「パスワード」に改行は使えません。");
  // A CR without LF is refused as well.
  host = Host("N\r", "u", "pw");
  EXPECT_EQ(HostRecordError(host), "「名称」に「,」や改行は使えません。");

  struct Case {
    AnsiString line, error;
  } cases[] = {
      {"Ann,AB12C,ann,a@x.jp,", ""},
      {"Ann,ab12c,ann,a@x.jp,", ""},
      {"Ann,AB12,ann,a@x.jp,", "「本人コ－ド」は英数字5文字で入力して下さい。"},
      {"Ann,AB12CD,ann,a@x.jp,", "「本人コ－ド」は英数字5文字で入力して下さい。"},
      {"Ann,..\\AB,ann,a@x.jp,", "「本人コ－ド」は英数字5文字で入力して下さい。"},
      {"Ann,AB12C,ann,a@x.jp,memo,more", "「メモ」に「,」や改行は使えません。"},
  };
  // Small letters pass; four and six characters fail by length. "..\AB" has the right length, so
  // only the character test stops it. The last code is valid, so the error shown comes from the
  // comma in the memo.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(ContactRecordError(ContactLineToRecord(c.line)), c.error);
  }
  EXPECT_EQ(NormalizePersonalCode("ab12c"), "AB12C");
}

TEST_F(MailAccountsTest, PasswordsWithCommasAndScrambledCommasReadBackWhole) {
  // "*x" scrambles into ",z", "a,b" holds a comma in clear.
  HostList.Add(HostRecordToLine(Host("N", "u", "*x")));
  // Only blanks: saving must drop this line, which the count of 2 after loading confirms.
  HostList.Add("   ");
  HostList.Add(HostRecordToLine(Host("M", "v", "a,b")));
  ASSERT_TRUE(SaveHostList(MailHostFileName()));
  // In ",1,,z" the second comma ends the flag and the third is already the scrambled "*". In "a,b"
  // every byte moves up by 2, giving "c.d".
  EXPECT_EQ(ReadRaw(MailHostFileName()),
            "N,smtp.x.jp,587,pop.x.jp,995,u,a@x.jp,1,,z\r\nM,smtp.x.jp,587,pop.x.jp,995,v,a@x.jp,1,c.d\r\n");
  EXPECT_TRUE(OwnerOnly(MailHostFileName()));
  // The current account holds the clear password, not the scrambled one just written.
  EXPECT_EQ(CurHost, Host("N", "u", "*x"));

  HostList.Clear();
  CurHost = T_HostData{};
  LoadHostList(MailHostFileName());
  ASSERT_EQ(HostList.Count(), 2);
  EXPECT_EQ(HostLineToRecord(HostList.Strings(1)).Items[kHostPassword], "a,b");
  EXPECT_EQ(CurHost.Items[kHostPassword], "*x");
}

TEST_F(MailAccountsTest, AFileOthersCouldReadIsMadeOwnerOnlyOnSaving) {
  WriteRaw(MailHostFileName(), "old\r\n");
  // The file exists with wider rights, and truncating it would not change them, so saving has to
  // narrow them itself.
  std::filesystem::permissions(HostPath(MailHostFileName()), std::filesystem::perms(0644));
  HostList.Add(HostRecordToLine(Host("N", "u", "pw")));
  ASSERT_TRUE(SaveHostList(MailHostFileName()));
  EXPECT_TRUE(OwnerOnly(MailHostFileName()));
}

TEST_F(MailAccountsTest, MissingFilesGiveEmptyListsAndRecords) {
  // The stale entries show that loading replaces the lists instead of adding to them, even when
  // there is no file.
  HostList.Add("stale");
  IraiList.Add("stale");
  CurHost = Host("N", "u", "pw");
  LoadHostList(MailHostFileName());
  LoadContactBook(MailIraiFileName());
  EXPECT_EQ(HostList.Count(), 0);
  EXPECT_EQ(IraiList.Count(), 0);
  EXPECT_EQ(CurHost, T_HostData{});
  EXPECT_EQ(CurIrai, TIRI_Data{});
}

// Name and user must both match: M/a shares only the user and N/b only the name, so both stay, in
// their old order. N/a with the password "old" goes, which keeps the count at 3.
TEST_F(MailAccountsTest, DefaultHostReplacesOnlyTheLineOfTheSameNameAndUser) {
  HostList.Add(HostRecordToLine(Host("M", "a", "m")));
  HostList.Add(HostRecordToLine(Host("N", "a", "old")));
  HostList.Add(HostRecordToLine(Host("N", "b", "nb")));
  CurHost = Host("N", "a", "new");
  ASSERT_TRUE(SetDefaultHost());
  ASSERT_EQ(HostList.Count(), 3);
  EXPECT_EQ(HostLineToRecord(HostList.Strings(0)), Host("N", "a", "new"));
  EXPECT_EQ(HostLineToRecord(HostList.Strings(1)), Host("M", "a", "m"));
  EXPECT_EQ(HostLineToRecord(HostList.Strings(2)), Host("N", "b", "nb"));

  // Loading again shows that the new order reached the file, whose first line becomes the current
  // account.
  LoadHostList(MailHostFileName());
  EXPECT_EQ(HostList.Count(), 3);
  EXPECT_EQ(CurHost, Host("N", "a", "new"));
}

TEST_F(MailAccountsTest, StarterAccountComesFromTheInstallationWhenTheIniHoldsNoPassword) {
  // The stored passwords lie 2 above the clear ones: "cd" reads as "ab" and "ef" as "cd". The
  // second case has a "TVQHost" line without a password, so "StarterHost" is used. The third has
  // neither line and gives an empty password. The first also shows that a missing "NewSetMd"
  // counts as true.
  struct Case {
    std::string ini;
    AnsiString starter_password;
    bool new_set;
  } cases[] = {
      {"[Mail]\nTVQHost=T,s,25,p,110,t,t@x.jp,0,cd\nStarterHost=S,s,25,p,110,s,s@x.jp,0,ef\n", "ab", true},
      {"[Mail]\nTVQHost=T,s,25,p,110,t,t@x.jp,0,\nStarterHost=S,s,25,p,110,s,s@x.jp,0,ef\nNewSetMd=0\n", "cd",
       false},
      {"[Mail]\nNewSetMd=1\n", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ini);
    Store(c.ini);
    LoadMailSettings();
    EXPECT_EQ(StarterHost.Items[kHostPassword], c.starter_password);
    EXPECT_EQ(NewSetMd, c.new_set);
  }
}

TEST_F(MailAccountsTest, SavedSettingsKeepNoPasswordInClear) {
  Store("[Mail]\n");
  StarterHost = Host("T", "t", "secret");
  NewSetMd = false;
  HostList.Add(HostRecordToLine(Host("N", "u", "secret")));
  IraiList.Add("Ann,AB12C,ann,a@x.jp,");
  ASSERT_TRUE(SaveMailSettings());
  // Searches the raw bytes, so the password would be found in any field or line.
  EXPECT_EQ(ReadRaw(ProgramIniFileName()).find("secret"), std::string::npos);
  EXPECT_EQ(ReadRaw(MailHostFileName()).find("secret"), std::string::npos);
  EXPECT_TRUE(OwnerOnly(MailIraiFileName()));

  // Everything is wiped and NewSetMd turned to the opposite of the saved value, so the checks
  // below can pass only on what was stored.
  StarterHost = T_HostData{};
  HostList.Clear();
  IraiList.Clear();
  NewSetMd = true;
  LoadMailSettings();
  EXPECT_EQ(StarterHost, Host("T", "t", "secret"));
  EXPECT_FALSE(NewSetMd);
  EXPECT_EQ(CurHost, Host("N", "u", "secret"));
  EXPECT_EQ(CurIrai.Items[kIraiCode], "AB12C");
}

// The settings file trims a value's blanks and one pair of quotes around it; the starter account's line keeps
// every byte of its password there as the account list does.
TEST_F(MailAccountsTest, TheStarterAccountKeepsEveryByteOfItsPassword) {
  const AnsiString passwords[] = {"pass ", " pass", "pas\ts", "abcde f", "abcde  ", "\"quoted\"", "'x'",
                                  "a,b ", "  ", "末尾 "};
  for (const AnsiString& password : passwords) {
    SCOPED_TRACE("[" + password + "]");
    Store("[Mail]\n");
    // The name starts with a quote, and a final blank scrambles into one (0x20 + 2 = 0x22), so for
    // "pass " the line already looks quoted before saving adds its own pair. Only that added pair
    // may come off on reading.
    StarterHost = Host("\"T", "t", password);
    HostList.Clear();
    // The same password also goes through the account file, where lines are written without
    // quotes.
    HostList.Add(HostRecordToLine(Host("N", "u", password)));
    ASSERT_TRUE(SaveMailSettings());
    StarterHost = T_HostData{};
    LoadMailSettings();
    EXPECT_EQ(StarterHost, Host("\"T", "t", password));
    EXPECT_EQ(CurHost, Host("N", "u", password));
  }
}

TEST_F(MailAccountsTest, MailsCarryTheirTagsSubjectsAndBodies) {
  struct Case {
    Integer kind;
    AnsiString subject;
  } cases[] = {{1, "[tavelin~Irai] t"}, {2, "[tavelin~Sido] t"}, {0, ""}, {3, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    EXPECT_EQ(MailSubject(c.kind, "t"), c.subject);
  }

  CurIrai = ContactLineToRecord("田中先生,AB12C,tanaka,t@x.jp,");
  CurHost = Host("N", "u", "pw");
  SetIraiMail("山田花子", "t@x.jp", "C:\\MailAcc\\bZip\\AB12C_261214.CAB");
  EXPECT_EQ(CurMailSendD.Kind, kMailKindIrai);
  EXPECT_EQ(CurMailKind, kMailKindIrai);
  EXPECT_EQ(CurMailSendD.Subject, "  IRAI -  ( 山田花子  ) ");
  EXPECT_EQ(CurMailSendD.Body,
            " 田中先生 様\r\n\r\n食事調査 を添付して_送信します。\r\n\r\n\r\n\r\n"
            "               山田花子 \r\n               a@x.jp \r\n");
  EXPECT_EQ(CurMailSendD.Attachment, "C:\\MailAcc\\bZip\\AB12C_261214.CAB");
  EXPECT_EQ(CurMailSendD.UserName, "tanaka");
  EXPECT_EQ(CurMailSendD.Address, "t@x.jp");

  SidoMemoLines.Add("朝食を");
  SidoMemoLines.Add("増やしましょう");
  SetSidoMail("N", "yamada", "y@x.jp");
  EXPECT_EQ(CurMailSendD.Kind, kMailKindSido);
  EXPECT_EQ(CurMailSendD.Subject, "  SIDO -  ( N  ) ");
  EXPECT_EQ(CurMailSendD.Body, "朝食を\r\n増やしましょう");
  // The request above left its cabinet path in the shared record, so this shows that a reply
  // clears it.
  EXPECT_EQ(CurMailSendD.Attachment, "");
  EXPECT_EQ(CurMailSendD.UserName, "yamada");
}

TEST_F(MailAccountsTest, TraceNamesTheAccountButNeverItsPassword) {
  CurHost = Host("N", "u", "secret");
  SaveDirMail = "C:\\MailAcc\\MailBox";
  const AnsiString file = BTextFolder + "\\Mail_RecvF_Trace.Txt";
  // An earlier file shows that saving replaces the content and narrows the rights of a file
  // already there.
  WriteRaw(file, "earlier run\r\n");
  TraceStart("Mail_RecvF");
  TraceLine("connected");
  ASSERT_TRUE(TraceSave("Mail_RecvF"));
  // The whole file is compared, so a line holding the password could not slip in unnoticed.
  EXPECT_EQ(ReadRaw(file),
            "NowFm:=Mail_RecvF\r\nFmHost=smtp.x.jp\r\nFmPort=587\r\nFmHost=pop.x.jp\r\nFmPort=995\r\n"
            "FmYname=u\r\nFmMlAdr=a@x.jp\r\nSaveDirMail=C:\\MailAcc\\MailBox\r\n\r\nNowFm:=connected\r\n");
  EXPECT_TRUE(OwnerOnly(file));
}

}  // namespace
