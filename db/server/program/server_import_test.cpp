/*
 * Exercises the text import in two stages: ParseServerImport turns UTF-8 text into a plain
 * TServerImport, and ApplyServerImport then puts that into a TConfiguration. The first two tests
 * stay with the parser, one checking every kind of entry it accepts and one the message for each
 * refused line. The last test runs both stages against a configuration that already holds a user
 * and a database, and reads the outcome back through the configuration's own queries. Text
 * literals are CP932, so those with Japanese in them pass through Cp932ToUtf8 first.
 */
#include "db/server/program/server_import.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "db/engine/data_engine.h"
#include "db/server/configuration.h"
#include "platform/rtl/host_path.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/text_codec.h"

namespace {

// Bit n of a rights value for each number listed.
LongWord RightsOf(std::initializer_list<Integer> Numbers) {
  LongWord rights = 0;
  // Bits are or-ed in, so a number listed twice changes nothing: {0, 1, 2, 3} gives 1 + 2 + 4 + 8
  // = 15.
  for (Integer n : Numbers) rights |= 1u << n;
  return rights;
}

TEST(ServerImportTest, UsersDatabasesAndRightsAreReadLineByLine) {
  const std::string text =
      "# the clinic's server\n"
      "user guest secret\n"
      "user \"chief nurse\" \"pass word\" administrator   # may do anything\n"
      "\n"
      "database data /srv/rovada/data \"the records\"\n"
      "database 献立 menus\n"
      "rights data guest read,insert,update,delete\n"
      "rights data * 0\n"
      "rights 献立 g* 0-3,9,restore\n"
      "rights data reader all\n"
      "setting MaxConnections 50   # the clinic's terminals\n"
      "setting connecttimeout 60\n";
  TServerImport import;
  AnsiString error;
  // The file is UTF-8; the literals here are CP932.
  ASSERT_TRUE(ParseServerImport(Cp932ToUtf8(text), "/base", import, error)) << error;
  ASSERT_EQ(2u, import.Users.size());
  EXPECT_EQ("guest", import.Users[0].Name);
  EXPECT_EQ("secret", import.Users[0].Password);
  EXPECT_FALSE(import.Users[0].Administrator);
  EXPECT_EQ("chief nurse", import.Users[1].Name);
  EXPECT_EQ("pass word", import.Users[1].Password);
  EXPECT_TRUE(import.Users[1].Administrator);
  ASSERT_EQ(2u, import.Databases.size());
  // An absolute host folder ignores the base folder and only changes form, from /srv/rovada/data
  // to a path on Z:.
  EXPECT_EQ("Z:\\srv\\rovada\\data", import.Databases[0].Folder);
  EXPECT_EQ("the records", import.Databases[0].Description);
  EXPECT_EQ("献立", import.Databases[1].Name);
  EXPECT_EQ("Z:\\base\\menus", import.Databases[1].Folder) << "a relative folder is the text file's";
  ASSERT_EQ(4u, import.Rights.size());
  EXPECT_EQ(RightsOf({0, 1, 2, 3}), import.Rights[0].Rights);
  EXPECT_EQ(RightsOf({0}), import.Rights[1].Rights);
  EXPECT_EQ("g*", import.Rights[2].Pattern);
  // One list mixes a range, a number and a name: 0-3 gives 15, 9 gives 512 and restore gives 1024,
  // so the value is 1551.
  EXPECT_EQ(RightsOf({0, 1, 2, 3, 9, 10}), import.Rights[2].Rights);
  EXPECT_EQ(TConfiguration::GetAllRights(), import.Rights[3].Rights);
  ASSERT_EQ(2u, import.Settings.size());
  EXPECT_EQ(50, import.Settings[0].Value);
  // The parser accepts the name in another case but keeps the text's spelling, so whoever applies
  // the setting has to match it without regard to case.
  EXPECT_EQ("connecttimeout", import.Settings[1].Name);
  EXPECT_EQ(60, import.Settings[1].Value);
}

TEST(ServerImportTest, ALineItCannotTakeIsNamedWithWhatIsWrong) {
  const struct {
    const char* Text;
    const char* Says;
  } cases[] = {
      {"user guest\n", "1 行目: user の後には名前とパスワード"},
      {"user guest pw boss\n", "user の後には"},
      {"user guest \"\"\n", "パスワードが空"},
      {"user Admin pw\n", "ROVADA_ADMIN_PASSWORD"},
      {"user a pw\nuser A pw\n", "2 行目: ユーザー「A」はすでに"},
      {"database data\n", "database の後には"},
      {"database memory m\n", "メモリ上のデータベース"},
      {"database d x\ndatabase D y\n", "データベース「D」はすでに"},
      {"rights data guest 0\n", "データベース「data」はこの行より前に"},
      {"database d x\nrights d guest 11\n", "2 行目: 「11」は権利ではありません"},
      {"database d x\nrights d guest 3-1\n", "「3-1」は権利ではありません"},
      {"database d x\nrights d guest read,,write\n", "「」は権利ではありません"},
      {"database d x\nrights d guest\n", "rights の後には"},
      {"group staff\n", "「group」は user、database、rights、setting のどれでもありません"},
      {"setting MaxConnections\n", "setting の後には設定の名前と値"},
      {"setting MaxThreads 4\n", "「MaxThreads」は設定ではありません"},
      {"setting MaxConnections 0\n", "MaxConnections の値「0」は 1～65535 の整数ではありません"},
      {"setting ConnectTimeout 65536\n", "ConnectTimeout の値「65536」は 1～65535"},
      {"setting DeadSessionInterval -1\n", "値「-1」は 1～65535"},
      {"setting MaxDeadSessions 1e3\n", "値「1e3」は 0～65535"},
      {"user \"guest secret\n", "引用符が閉じていません"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    // A fresh import for each case keeps entries of an earlier one from causing a duplicate error
    // here.
    TServerImport import;
    AnsiString error;
    EXPECT_FALSE(ParseServerImport(Cp932ToUtf8(c.Text), "/base", import, error));
    EXPECT_NE(AnsiString::npos, error.find(c.Says)) << error;
  }
}

// The user "old" and the database "gone" exist beforehand only so that their absence afterwards
// proves the replacement.
TEST(ServerImportTest, TheImportReplacesUsersAndDatabasesAndKeepsTheAdministrator) {
  TDataEngine engine;
  TConfiguration config;
  config.SetFileName("import_test.scf");
  config.SetAdminPassword("boss");
  config.SetDefaults();
  ASSERT_TRUE(config.AddUser("old", "pw", "", false, 100));
  bool failed = false;
  // The process number keeps test processes running in the same directory apart. The path is in
  // Windows form because the configuration is given such paths; HostPath turns it back for the
  // parser and the file system.
  const AnsiString root = WinPath(std::filesystem::current_path().string()) + "\\import_" + std::to_string(getpid());
  ASSERT_TRUE(config.AddDatabase("gone", "", root + "\\gone", failed));

  TServerImport import;
  AnsiString error;
  ASSERT_TRUE(ParseServerImport("user guest secret\ndatabase data d\nrights data guest read\n"
                                "setting maxconnections 40\nsetting DeadSessionExpiration 0\n",
                                HostPath(root), import, error));
  ASSERT_TRUE(ApplyServerImport(import, config, error)) << error;
  TStringList names;
  config.GetUserNames(&names);
  // Admin and guest make two; a third name would mean that "old" had survived.
  ASSERT_EQ(2, names.Count());
  EXPECT_EQ("Admin", names.Strings(0));
  EXPECT_EQ("guest", names.Strings(1));
  EXPECT_TRUE(config.CheckLogin("Admin", "boss"));
  EXPECT_TRUE(config.CheckLogin("guest", "secret"));
  config.GetUserDatabaseNames("", false, &names);
  ASSERT_EQ(1, names.Count());
  EXPECT_EQ("data", names.Strings(0));
  EXPECT_EQ(RightsOf({0}), config.GetDatabaseRights("guest", "data"));
  AnsiString directory;
  ASSERT_TRUE(config.GetDatabaseDirectory("guest", "data", directory));
  EXPECT_TRUE(std::filesystem::is_directory(HostPath(directory))) << "the folder is made";
  // The settings named take their values; the others keep theirs.
  const TConfigSettings settings = config.GetConfig();
  EXPECT_EQ(40, settings.MaxConnections);
  EXPECT_EQ(0, settings.DeadSessionExpiration);
  // Compared with a default-constructed TConfigSettings, so the check still holds if the default
  // changes.
  EXPECT_EQ(TConfigSettings().ConnectTimeout, settings.ConnectTimeout);

  // A folder that cannot be made is named.
  ASSERT_TRUE(ParseServerImport("database data /proc/none/x\n", "/", import, error));
  // Directories cannot be created under /proc, whatever rights the test runs with, so this failure
  // does not depend on the account.
  EXPECT_FALSE(ApplyServerImport(import, config, error));
  EXPECT_NE(AnsiString::npos, error.find("「/proc/none/x」を作れません")) << error;
  std::error_code ignored;
  std::filesystem::remove_all(HostPath(root), ignored);
  // The configuration's file name is relative and lies outside root, so removing root does not
  // take it along.
  std::filesystem::remove("import_test.scf", ignored);
  std::filesystem::remove("import_test.scb", ignored);
}

}  // namespace
