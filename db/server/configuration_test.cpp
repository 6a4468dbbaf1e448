/*
 * Exercises TConfiguration through its public methods against real files in a scratch folder. The
 * fixture builds configurations with a known administrator password and collects their log lines,
 * so a test can check what was stored, what was answered and what was reported. Files of other
 * layouts are put together by hand with TImageBuilder and CompressedFile, independently of the
 * server's own writer, and then loaded. The remaining tests cover saving and its ".scb" copy,
 * damaged files, passwords, addresses, logins, rights, directories and event times. A
 * configuration must get its file name, passwords and log handler before Load, which
 * NewConfiguration takes care of.
 */
#include "db/server/configuration.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "db/engine/data_engine.h"
#include "db/storage/cipher.h"
#include "db/storage/digest.h"
#include "platform/rtl/files.h"
#include "platform/rtl/host_path.h"
#include "platform/rtl/string_list.h"

namespace {

struct TLogLine {
  Byte EventType;
  Byte Category;
  AnsiString Message;
};

// Builds configuration images byte by byte, as another writer of the format would.
class TImageBuilder {
 public:
  // Scrambled selects the text form of the layout below 40000; numbers are written plain in both
  // cases.
  explicit TImageBuilder(bool Scrambled = false) : FScrambled(Scrambled) {}
  template <typename T>
  TImageBuilder& Value(T Number) {
    const Byte* p = reinterpret_cast<const Byte*>(&Number);
    Bytes.insert(Bytes.end(), p, p + sizeof(T));
    return *this;
  }
  // Takes its argument by value because scrambling changes the characters in place. The length
  // goes in first and stays plain, as the reader needs it before it can restore the text.
  TImageBuilder& Text(AnsiString Text) {
    Value<Integer>(static_cast<Integer>(Text.size()));
    if (FScrambled) ScrambleBuffer(Text.data(), static_cast<Integer>(Text.size()), kOldConfigSeedLow, kOldConfigSeedHigh);
    Bytes.insert(Bytes.end(), Text.begin(), Text.end());
    return *this;
  }
  TImageBuilder& Raw(std::vector<Byte> More) {
    Bytes.insert(Bytes.end(), More.begin(), More.end());
    return *this;
  }
  // Items 1 to 5 with recognisable values.
  TImageBuilder& Settings() {
    // One authorized and one blocked address, DenyLogins, five Words and the temporary directory,
    // in the order of ReadImage. The values differ from the defaults, so a load that fell back to
    // those would show.
    Value<Integer>(1).Text("10.0.*").Value<Integer>(1).Text("10.0.0.9");
    Value<Byte>(1);
    for (Word w : {7, 120, 45, 600, 9}) Value<Word>(w);
    return Text("C:\\srvtemp");
  }
  // Public so that tests can take the finished bytes or cut them short.
  std::vector<Byte> Bytes;

 private:
  bool FScrambled;
};

// Each test gets a fresh fixture, and with it an empty log and a folder of its own that is removed
// afterwards.
class ConfigurationTest : public ::testing::Test {
 protected:
  ConfigurationTest() {
    // The process id keeps test runs that go on at the same time out of each other's folder.
    Folder = "C:\\srvcfg_" + std::to_string(getpid()) + "\\";
    ForceDirectories(Folder);
    FileName = Folder + "riruve.scf";
  }
  ~ConfigurationTest() override {
    // The overload with an error code does not throw for a failed removal, which would end the
    // program from within a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(HostPath(Folder), ignored);
  }

  // Returns a configuration that is set up but not loaded, for tests that change something before
  // Load.
  std::unique_ptr<TConfiguration> NewConfiguration(const AnsiString& Password = "") {
    auto config = std::make_unique<TConfiguration>();
    config->SetFileName(FileName);
    config->SetConfigPassword(Password);
    config->SetAdminPassword("admin-secret");
    // The handler holds the fixture's address, so a configuration must not outlive the test. It is
    // set before Load because the messages of loading are checked too.
    config->SetOnLog([this](Byte Type, Byte Category, const AnsiString& Message) {
      Log.push_back({Type, Category, Message});
    });
    return config;
  }
  std::unique_ptr<TConfiguration> Loaded(const AnsiString& Password = "") {
    auto config = NewConfiguration(Password);
    config->Load();
    return config;
  }

  // A missing file gives an empty vector, so tests that rely on the content also check the size or
  // compare with known bytes.
  std::vector<Byte> FileBytes(const AnsiString& Name) {
    std::ifstream in(HostPath(Name), std::ios::binary);
    return std::vector<Byte>(std::istreambuf_iterator<char>(in), {});
  }
  void WriteBytes(const AnsiString& Name, const std::vector<Byte>& Bytes) {
    std::ofstream out(HostPath(Name), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(Bytes.data()), static_cast<std::streamsize>(Bytes.size()));
  }
  // A file of the compressed layout: the version, then the image compressed and enciphered.
  std::vector<Byte> CompressedFile(Int64 Version, const std::vector<Byte>& Image, const AnsiString& Password) {
    std::vector<Byte> compressed;
    // Done in the order of WriteFile: compress, then encipher in place under the digest of the
    // password.
    engine.DoCompress(Image.data(), static_cast<Integer>(Image.size()), compressed, 9);
    TMD5Digest digest = MD5DigestOfText(Password);
    // Both are filled in by DoCryptoInit and handed back to FreeCryptoContext.
    Integer size = 0;
    void* context = nullptr;
    engine.DoCryptoInit(digest.data(), kDigestSize, size, context);
    engine.EncryptBuffer(context, compressed.data(), static_cast<Integer>(compressed.size()));
    TDataEngine::FreeCryptoContext(context, size);
    TImageBuilder file;
    // The version goes in front unenciphered, because the reader picks the layout by it.
    file.Value<Int64>(Version).Raw(compressed);
    return file.Bytes;
  }
  bool Logged(const AnsiString& Message) const {
    for (const TLogLine& line : Log) {
      if (line.Message == Message) return true;
    }
    return false;
  }

  // The tests' own engine, used to build files without going through the configuration.
  TDataEngine engine;
  AnsiString Folder;
  AnsiString FileName;
  std::vector<TLogLine> Log;
};

// Repeats the server's message word for word, so a change of that text has to be made in both
// places.
const char* const kCorrupt = "Configuration file corrupted or invalid, server starting using default settings";

TEST_F(ConfigurationTest, AMissingFileGivesTheDefaultsWithTheConfiguredAdministratorPassword) {
  auto config = Loaded();
  TStringList users;
  config->GetUserNames(&users);
  ASSERT_EQ(1, users.Count());
  EXPECT_EQ("Admin", users[0]);
  // Names are compared without regard to case, passwords with it: "admin" is found, but
  // "Admin-secret" does not log in.
  EXPECT_TRUE(config->IsAdministrator("admin"));
  EXPECT_TRUE(config->CheckLogin("Admin", "admin-secret"));
  EXPECT_FALSE(config->CheckLogin("Admin", "Admin-secret"));
  TConfigSettings settings = config->GetConfig();
  EXPECT_EQ(std::vector<AnsiString>{"*"}, settings.AuthorizedAddresses);
  EXPECT_TRUE(settings.BlockedAddresses.empty());
  EXPECT_EQ(5, settings.MaxConnections);
  EXPECT_EQ(300, settings.ConnectTimeout);
  EXPECT_EQ(30, settings.DeadSessionInterval);
  EXPECT_EQ(43200, settings.DeadSessionExpiration);
  EXPECT_EQ(64, settings.MaxDeadSessions);
  // Falling back to defaults is no change, so no file may appear until something is really
  // altered.
  EXPECT_FALSE(config->Modified());
  EXPECT_FALSE(FileExists(FileName));
}

// An empty administrator password must lock the default administrator out rather than let anyone
// in with an empty one, and the log has to say so with a single line.
TEST_F(ConfigurationTest, WithoutAnAdministratorPasswordTheDefaultAdministratorCannotLogIn) {
  auto config = NewConfiguration();
  config->SetAdminPassword("");
  config->Load();
  EXPECT_FALSE(config->CheckLogin("Admin", ""));
  ASSERT_EQ(1u, Log.size());
  EXPECT_EQ(1, Log[0].EventType);
  EXPECT_EQ(kConfigLogCategory, Log[0].Category);
  // Another user with an empty password is the administrator's decision and logs in.
  ASSERT_TRUE(config->AddUser("Guest", "", "", false, 3));
  EXPECT_TRUE(config->CheckLogin("guest", ""));
}

// Sets every kind of item once, reloads the file with a second configuration and compares. The
// block ends the first configuration before the second one starts, so all values must come from
// the file.
TEST_F(ConfigurationTest, TheFileRoundTripsEveryItemAndIsRewrittenByteForByte) {
  {
    auto config = Loaded("Key one");
    TConfigSettings settings = config->GetConfig();
    settings.AuthorizedAddresses = {"192.168.*", "10.*"};
    settings.BlockedAddresses = {"192.168.1.5"};
    settings.DenyLogins = 1;
    settings.MaxConnections = 12;
    settings.ConnectTimeout = 90;
    settings.DeadSessionInterval = 15;
    settings.DeadSessionExpiration = 3600;
    settings.MaxDeadSessions = 3;
    // A path with a blank and a multi-byte character shows that texts are stored by byte length.
    settings.TempDirectory = "C:\\server temp\\表";
    config->SetConfig(settings);
    ASSERT_TRUE(config->AddUser("Kato", "pw K", "食事 user", false, 2));
    ASSERT_TRUE(config->AddUser("boss", "b", "", true, 100));
    // Preset to true, so that a call which forgets to set the flag would be noticed.
    bool failed = true;
    ASSERT_TRUE(config->AddDatabase("Revir", "main data", Folder + "revir/data", failed));
    ASSERT_TRUE(config->AddDatabase("Empty", "", "", failed));
    ASSERT_TRUE(config->AddDatabaseUser("Revir", "*", 1));
    ASSERT_TRUE(config->AddDatabaseUser("Revir", "Kato", 0x7FF));
    ASSERT_TRUE(config->AddProcedure("Nightly", "runs at night"));
    ASSERT_TRUE(config->AddProcedureUser("Nightly", "K*", 1));
    TConfigEvent event;
    event.Description = "weekly backup";
    event.RunType = kEventWeekly;
    event.StartDate = 46000;
    event.EndDate = 47000.5;
    event.StartTime = 0.25;
    event.EndTime = 0.75;
    event.Interval = 2;
    // Days[1] lies inside the two flags that are stored twice and Days[5] outside them, so a
    // reader that mishandled the copy would shift one or the other.
    event.Days[1] = event.Days[5] = 1;
    event.DayOfWeek = 6;
    event.DayOfMonth = 36;
    event.Months[0] = event.Months[11] = 1;
    ASSERT_TRUE(config->AddEvent("Backup", event));
    // A fixed clock makes the run time predictable: day 46010 at noon, which is after the start
    // time of 0.25.
    config->SetClock([] { return 46010.5; });
    ASSERT_TRUE(config->SetEventRunning("Backup", true));
    ASSERT_TRUE(config->SetEventLastRun("Backup"));
    // Every change above saved itself, so nothing is pending although Save was never called.
    EXPECT_FALSE(config->Modified());
  }
  std::vector<Byte> written = FileBytes(FileName);
  ASSERT_GT(written.size(), 8u);
  Int64 version;
  std::memcpy(&version, written.data(), 8);
  // The first eight bytes are readable without any key. A new format version has to be entered
  // here as well.
  EXPECT_EQ(42800, version);

  auto config = Loaded("Key one");
  EXPECT_TRUE(Log.empty());
  TConfigSettings settings = config->GetConfig();
  // Addresses keep the order in which they were set, unlike the named lists; sorted, "10.*" would
  // come first.
  EXPECT_EQ((std::vector<AnsiString>{"192.168.*", "10.*"}), settings.AuthorizedAddresses);
  EXPECT_EQ(std::vector<AnsiString>{"192.168.1.5"}, settings.BlockedAddresses);
  EXPECT_EQ(1, settings.DenyLogins);
  EXPECT_EQ(12, settings.MaxConnections);
  EXPECT_EQ(90, settings.ConnectTimeout);
  EXPECT_EQ(15, settings.DeadSessionInterval);
  EXPECT_EQ(3600, settings.DeadSessionExpiration);
  EXPECT_EQ(3, settings.MaxDeadSessions);
  EXPECT_EQ("C:\\server temp\\表", settings.TempDirectory);

  AnsiString password, description;
  bool admin = true;
  Word limit = 0;
  ASSERT_TRUE(config->GetUser("kato", password, description, admin, limit));
  EXPECT_EQ("pw K", password);
  EXPECT_EQ("食事 user", description);
  EXPECT_FALSE(admin);
  EXPECT_EQ(2, limit);
  EXPECT_TRUE(config->IsAdministrator("BOSS"));
  TStringList users;
  config->GetUserNames(&users);
  // Sorted without regard to case. By byte values "Kato" would stand before "boss", since capitals
  // come first.
  EXPECT_EQ("Admin,boss,Kato", users.CommaText());

  AnsiString directory;
  ASSERT_TRUE(config->GetDatabase("revir", description, directory));
  EXPECT_EQ("main data", description);
  // AddDatabase was given "revir/data"; the directory comes back with a backslash.
  EXPECT_EQ(Folder + "revir\\data", directory);
  LongWord rights = 0;
  ASSERT_TRUE(config->GetDatabaseUser("Revir", "*", rights));
  EXPECT_EQ(1u, rights);
  ASSERT_TRUE(config->GetDatabaseUser("Revir", "KATO", rights));
  EXPECT_EQ(0x7FFu, rights);
  ASSERT_TRUE(config->GetDatabase("Empty", description, directory));
  EXPECT_EQ("", directory);
  ASSERT_TRUE(config->GetProcedure("nightly", description));
  EXPECT_EQ("runs at night", description);
  ASSERT_TRUE(config->GetProcedureUser("Nightly", "K*", rights));
  EXPECT_EQ(1u, rights);

  TConfigEvent event;
  ASSERT_TRUE(config->GetEvent("backup", event));
  EXPECT_EQ("weekly backup", event.Description);
  EXPECT_EQ(kEventWeekly, event.RunType);
  EXPECT_EQ(46000, event.StartDate);
  EXPECT_EQ(47000.5, event.EndDate);
  EXPECT_EQ(0.25, event.StartTime);
  EXPECT_EQ(0.75, event.EndTime);
  EXPECT_EQ(2, event.Interval);
  // Compared as memory because the flags contain zero bytes, at which a string comparison would
  // stop.
  EXPECT_EQ(0, std::memcmp(event.Days, "\0\1\0\0\0\1\0", 7));
  EXPECT_EQ(6, event.DayOfWeek);
  EXPECT_EQ(36, event.DayOfMonth);
  EXPECT_EQ(1, event.Months[0]);
  EXPECT_EQ(1, event.Months[11]);
  EXPECT_EQ(0, event.Months[5]);
  // The last run is the scheduled start, 46010 + 0.25, and not the 46010.5 that the clock showed.
  EXPECT_EQ(46010.25, event.LastRun);
  // It was set to running before the save, but that state is not part of the file.
  EXPECT_EQ(0, event.Running);

  // Writing what was read gives the same bytes; the file before it becomes the ".scb" copy.
  config->SetConfig(config->GetConfig());
  // Equal bytes are possible because the content depends on nothing but the data and the password:
  // no time stamp and no random part goes in.
  EXPECT_EQ(written, FileBytes(FileName));
  EXPECT_EQ(written, FileBytes(Folder + "riruve.scb"));
}

TEST_F(ConfigurationTest, SavingWritesOnlyWhatChangedAndKeepsThePreviousFileAsScb) {
  auto config = Loaded();
  ASSERT_TRUE(config->AddUser("One", "1", "", false, 1));
  // Taken after the first save, to be found again as the ".scb" after the second.
  std::vector<Byte> first = FileBytes(FileName);
  EXPECT_FALSE(FileExists(Folder + "riruve.scb")) << "there was no previous file";
  ASSERT_TRUE(config->AddUser("Two", "2", "", false, 1));
  EXPECT_EQ(first, FileBytes(Folder + "riruve.scb"));

  // With the file gone, a Save that wrote anything would recreate it.
  ASSERT_TRUE(DeleteFile(FileName));
  EXPECT_TRUE(config->Save());
  EXPECT_FALSE(FileExists(FileName)) << "nothing changed since the last save";

  // Failed changes save nothing either.
  EXPECT_FALSE(config->AddUser("one", "x", "", false, 1));
  EXPECT_FALSE(config->ModifyUser("Nobody", "x", "", false, 1));
  EXPECT_FALSE(config->Modified());
}

TEST_F(ConfigurationTest, ASaveThatFailsIsLoggedAndStaysPending) {
  auto config = Loaded();
  // The folder is not created, so there is no old file to copy and the write itself fails.
  config->SetFileName(Folder + "missing folder\\riruve.scf");
  // The change stands in memory; the file waits for the next save.
  EXPECT_TRUE(config->AddUser("One", "1", "", false, 1));
  EXPECT_TRUE(config->Modified());
  ASSERT_EQ(1u, Log.size());
  EXPECT_EQ(2, Log[0].EventType);
  EXPECT_EQ(14, Log[0].Category);
  // A result of 0 from rfind means the message starts with this text; the reason after it may
  // vary.
  EXPECT_EQ(0u, Log[0].Message.rfind("Server could not save configuration file to disk - ", 0));
  config->SetFileName(FileName);
  EXPECT_TRUE(config->Save());
  EXPECT_FALSE(config->Modified());
}

// 40300 lies below the thresholds for user limits, procedures and both descriptions, but above the
// one for compression, so this image leaves all four out.
TEST_F(ConfigurationTest, ReadsAHandMadeFileOfVersion40300) {
  TImageBuilder image;
  image.Settings();
  image.Value<Integer>(1).Text("Ann").Text("").Text("pw").Text("cook").Value<Byte>(0);  // no limit yet
  // The directory follows the name directly, and the rights already take a full LongWord.
  image.Value<Integer>(1).Text("Main").Text("C:/data/main").Value<Integer>(1).Text("Ann").Value<LongWord>(0x13);
  // No procedures below 40400; the events follow the databases.
  image.Value<Integer>(1).Text("Tidy").Text("daily").Value<Byte>(kEventDaily);
  image.Value<double>(45000).Value<double>(46000).Value<double>(0.5).Value<double>(0.6);
  // The Word 1 is the interval. The pair {1, 0} repeats the first two day flags, and the seven
  // flags themselves come next.
  image.Value<Word>(1).Raw({1, 0}).Raw({1, 0, 0, 0, 0, 0, 1}).Value<Byte>(0).Value<Byte>(0);
  image.Raw(std::vector<Byte>(12, 1)).Value<double>(45100.5);
  WriteBytes(FileName, CompressedFile(40300, image.Bytes, "quarndibbex"));

  auto config = Loaded();
  EXPECT_TRUE(Log.empty());
  TConfigSettings settings = config->GetConfig();
  EXPECT_EQ(std::vector<AnsiString>{"10.0.*"}, settings.AuthorizedAddresses);
  EXPECT_EQ(std::vector<AnsiString>{"10.0.0.9"}, settings.BlockedAddresses);
  EXPECT_EQ(1, settings.DenyLogins);
  EXPECT_EQ(7, settings.MaxConnections);
  EXPECT_EQ(9, settings.MaxDeadSessions);
  EXPECT_EQ("C:\\srvtemp", settings.TempDirectory);
  EXPECT_TRUE(config->CheckLogin("ann", "pw"));
  AnsiString password, description, directory;
  bool admin;
  Word limit = 0;
  ASSERT_TRUE(config->GetUser("Ann", password, description, admin, limit));
  // The file holds no limit, so the default of 100 must remain.
  EXPECT_EQ(100, limit);
  ASSERT_TRUE(config->GetDatabase("Main", description, directory));
  EXPECT_EQ("", description);
  EXPECT_EQ("C:/data/main", directory) << "a stored directory stays as the file has it";
  EXPECT_EQ(0x13u, config->GetDatabaseRights("Ann", "main"));
  TStringList procedures;
  config->GetUserProcedureNames("Ann", false, &procedures);
  // Passing false lists procedures regardless of the user's rights, so an empty list means that
  // none were read.
  EXPECT_EQ(0, procedures.Count());
  TConfigEvent event;
  ASSERT_TRUE(config->GetEvent("Tidy", event));
  EXPECT_EQ(kEventDaily, event.RunType);
  EXPECT_EQ(0.6, event.EndTime);
  EXPECT_EQ(1, event.Interval);
  EXPECT_EQ(1, event.Days[6]);
  EXPECT_EQ(45100.5, event.LastRun);
}

// 42200 is exactly the first version with database descriptions and still below that of procedure
// descriptions, so an off-by-one in either comparison would shift the image.
TEST_F(ConfigurationTest, ReadsAHandMadeFileOfVersion42200) {
  TImageBuilder image;
  image.Settings();
  image.Value<Integer>(1).Text("Ann").Text("").Text("pw").Text("").Value<Byte>(1).Value<Word>(4);
  image.Value<Integer>(1).Text("Main").Text("the main one").Text("C:\\data").Value<Integer>(0);
  image.Value<Integer>(1).Text("Proc").Value<Integer>(1).Text("*").Value<LongWord>(1);  // no description
  // An empty event list still needs its count.
  image.Value<Integer>(0);
  WriteBytes(FileName, CompressedFile(42200, image.Bytes, "quarndibbex"));

  auto config = Loaded();
  EXPECT_TRUE(Log.empty());
  AnsiString password, description, directory;
  bool admin = false;
  Word limit = 0;
  ASSERT_TRUE(config->GetUser("Ann", password, description, admin, limit));
  EXPECT_TRUE(admin);
  EXPECT_EQ(4, limit);
  ASSERT_TRUE(config->GetDatabase("Main", description, directory));
  EXPECT_EQ("the main one", description);
  ASSERT_TRUE(config->GetProcedure("Proc", description));
  EXPECT_EQ("", description);
  LongWord rights = 0;
  ASSERT_TRUE(config->GetProcedureUser("Proc", "*", rights));
  EXPECT_EQ(1u, rights);
}

// No cipher and no compression here: the version and the plain image form one run of bytes, rights
// are single bytes, and the file ends after the databases.
TEST_F(ConfigurationTest, ReadsAHandMadeFileOfTheLayoutBefore40000) {
  TImageBuilder file(true);
  file.Value<Int64>(30000).Settings();
  file.Value<Integer>(1).Text("Old").Text("Title").Text("secret").Text("from 3.0").Value<Byte>(0);
  file.Value<Integer>(1).Text("Data").Text("C:\\old").Value<Integer>(2);
  file.Text("*").Value<Byte>(1).Text("Old").Value<Byte>(0x0F);
  WriteBytes(FileName, file.Bytes);

  auto config = Loaded();
  EXPECT_TRUE(Log.empty());
  EXPECT_EQ(std::vector<AnsiString>{"10.0.*"}, config->GetConfig().AuthorizedAddresses);
  EXPECT_EQ("C:\\srvtemp", config->TempDirectory());
  EXPECT_TRUE(config->CheckLogin("Old", "secret"));
  AnsiString description, directory;
  ASSERT_TRUE(config->GetDatabase("data", description, directory));
  EXPECT_EQ("C:\\old", directory);
  EXPECT_EQ(0x0Fu, config->GetDatabaseRights("Old", "Data"));
  // "Other" has no entry of its own and falls under "*", whose rights are 1.
  EXPECT_EQ(1u, config->GetDatabaseRights("Other", "Data"));

  // Saved again it takes the current layout.
  config->SetConfig(config->GetConfig());
  auto again = Loaded();
  EXPECT_TRUE(again->CheckLogin("Old", "secret"));
  EXPECT_EQ(0x0Fu, again->GetDatabaseRights("Old", "Data"));
}

// Runs one damaged file after another through the same checks: defaults in force, the message
// logged, the bytes kept aside, and a working save afterwards.
TEST_F(ConfigurationTest, ADamagedFileIsMovedAsideAndNothingReadFromItIsKept) {
  TImageBuilder good;
  // A complete and valid image with an extra administrator. If any part of a damaged file were
  // kept, this user could log in.
  good.Settings().Value<Integer>(1).Text("Intruder").Text("").Text("x").Text("").Value<Byte>(1).Value<Word>(1);
  good.Value<Integer>(0).Value<Integer>(0).Value<Integer>(0);
  // The image ends with three zero counts of four bytes each. Dropping six bytes removes the event
  // count and half of the procedure count, so the reader fails after "Intruder" has already been
  // inserted.
  std::vector<Byte> cut(good.Bytes.begin(), good.Bytes.end() - 6);
  TImageBuilder longText;
  // All 300 bytes are present, so it is the limit of 255 that must refuse the text, not the end of
  // the image.
  longText.Value<Integer>(1).Value<Integer>(300).Raw(std::vector<Byte>(300, 'a'));
  TImageBuilder hugeCount;
  hugeCount.Value<Integer>(0x7FFFFFFF);
  std::vector<Byte> garbage(200);
  // A fixed sequence, 11, 48, 85 and so on modulo 256, so the case behaves the same in each run.
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<Byte>(i * 37 + 11);
  struct TCase {
    const char* Name;
    std::vector<Byte> File;
  } cases[] = {
      {"another password", CompressedFile(42800, good.Bytes, "not the key")},
      {"a body that is no compressed image", TImageBuilder().Value<Int64>(42800).Raw(garbage).Bytes},
      {"an image cut short", CompressedFile(42800, cut, "quarndibbex")},
      {"a text longer than its place", CompressedFile(42800, longText.Bytes, "quarndibbex")},
      {"a count past the image", CompressedFile(42800, hugeCount.Bytes, "quarndibbex")},
      {"a file shorter than its version", {1, 2, 3}},
      {"an old layout cut short", TImageBuilder(true).Value<Int64>(30000).Settings().Value<Integer>(2).Bytes},
  };
  // In the old-layout case two users are promised and no bytes follow, so the count itself is
  // refused. The three-byte file already fails the size check.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The log belongs to the fixture, and lines of the previous case would satisfy the checks of
    // this one.
    Log.clear();
    WriteBytes(FileName, c.File);
    auto config = Loaded();
    EXPECT_TRUE(Logged(kCorrupt));
    // The message about the damage must come first, before the one about the file kept aside.
    EXPECT_EQ(2, Log.at(0).EventType);
    EXPECT_EQ(14, Log.at(0).Category);
    EXPECT_FALSE(config->CheckLogin("Intruder", "x"));
    EXPECT_FALSE(config->IsAdministrator("Intruder"));
    EXPECT_TRUE(config->CheckLogin("Admin", "admin-secret"));
    EXPECT_EQ(std::vector<AnsiString>{"*"}, config->GetConfig().AuthorizedAddresses);
    EXPECT_EQ(5, config->MaxConnections());
    // The damaged bytes are kept aside for a look, and the next save neither meets them nor copies them
    // over the ".scb" of the last good file.
    EXPECT_EQ(FileName + ".bad", config->DamagedFileName());
    EXPECT_EQ(c.File, FileBytes(FileName + ".bad"));
    EXPECT_FALSE(FileExists(FileName));
    // Forces a save; with the damaged file moved away there is nothing to copy, so no ".scb" may
    // appear.
    ASSERT_TRUE(config->AddUser("New", "n", "", false, 1));
    EXPECT_FALSE(FileExists(Folder + "riruve.scb"));
    // Left in place, it would push the next case to ".bad2", and the name check above would fail.
    ASSERT_TRUE(DeleteFile(FileName + ".bad"));
    ASSERT_TRUE(DeleteFile(FileName));
  }
}

TEST_F(ConfigurationTest, APasswordThatDiffersOnlyInCaseIsAnotherKey) {
  {
    // Written under "Secret" first, so that the second save has a different key to replace.
    auto config = Loaded("Secret");
    ASSERT_TRUE(config->AddUser("One", "1", "", false, 1));
    // Changing to "secret" must take effect: the next save is written under the new key.
    config->SetConfigPassword("secret");
    ASSERT_TRUE(config->AddUser("Two", "2", "", false, 1));
  }
  // This load has to come first: the failing one below moves the file aside, and nothing would be
  // left to read.
  EXPECT_TRUE(Loaded("secret")->CheckLogin("Two", "2"));
  EXPECT_TRUE(Log.empty());
  EXPECT_FALSE(Loaded("Secret")->CheckLogin("Two", "2"));
  EXPECT_TRUE(Logged(kCorrupt));
}

TEST_F(ConfigurationTest, AnEmptyConfigPasswordIsTheEngineDefaultPassword) {
  {
    auto config = Loaded("");
    ASSERT_TRUE(config->AddUser("One", "1", "", false, 1));
  }
  // A file saved with an empty password opens with the engine's default password given explicitly,
  // so both lead to the same key.
  EXPECT_TRUE(Loaded(engine.DefaultEncryptionPassword())->CheckLogin("One", "1"));
  EXPECT_TRUE(Log.empty());
}

TEST_F(ConfigurationTest, AddressesMatchAnAuthorizedPatternAndNoBlockedOne) {
  auto config = Loaded();
  TConfigSettings settings = config->GetConfig();
  settings.AuthorizedAddresses = {"192.168.*", "fe80::*"};
  settings.BlockedAddresses = {"192.168.1.5", "*.99"};
  config->SetConfig(settings);
  const struct {
    const char* Address;
    bool Allowed;
  } cases[] = {
      {"192.168.1.5", false}, {"192.168.1.6", true}, {"10.0.0.1", false}, {"192.168.0.99", false},
      {"FE80::1", true},      {"192.168.1.55", true}, {"", false},
  };
  // "FE80::1" shows that case is ignored, and the empty address that no match means no access.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Address);
    EXPECT_EQ(c.Allowed, config->IsAddressAllowed(c.Address));
  }
}

// The user name ignores case but not a trailing blank, and the password must match exactly.
TEST_F(ConfigurationTest, LoginsAndUserConnectionsFollowTheUsersEntries) {
  auto config = Loaded();
  ASSERT_TRUE(config->AddUser("One", "Pass", "", false, 1));
  const struct {
    const char* User;
    const char* Password;
    bool Valid;
  } logins[] = {
      {"One", "Pass", true}, {"ONE", "Pass", true}, {"One", "pass", false}, {"One", "", false},
      {"Nobody", "Pass", false}, {"One ", "Pass", false},
  };
  for (const auto& c : logins) {
    SCOPED_TRACE(std::string(c.User) + "/" + c.Password);
    EXPECT_EQ(c.Valid, config->CheckLogin(c.User, c.Password));
  }

  EXPECT_TRUE(config->AddUserConnection("one"));
  // The limit is 1 and both spellings are the same user, so the second connection is refused.
  EXPECT_FALSE(config->AddUserConnection("One"));
  EXPECT_EQ(1, config->UserConnectionCount("One"));
  config->RemoveUserConnection("One");
  config->RemoveUserConnection("One");
  EXPECT_EQ(0, config->UserConnectionCount("One")) << "never below 0";
  EXPECT_TRUE(config->AddUserConnection("One"));
  EXPECT_FALSE(config->AddUserConnection("Nobody"));
  // The count lives in memory only: it survives a change of the user and is never saved.
  ASSERT_TRUE(config->ModifyUser("One", "Pass", "", false, 2));
  EXPECT_EQ(1, config->UserConnectionCount("One"));
  EXPECT_TRUE(config->AddUserConnection("One"));
  EXPECT_EQ(0, Loaded()->UserConnectionCount("One"));
}

// An administrator has all rights. Other users get those of the entry with their own name, and
// failing that those of the first matching pattern in sorted order; without a match they get 0.
TEST_F(ConfigurationTest, AUsersOwnEntryDecidesTheRightsBeforeAnyPattern) {
  auto config = Loaded();
  bool failed;
  ASSERT_TRUE(config->AddUser("Kato", "k", "", false, 5));
  ASSERT_TRUE(config->AddUser("Abe", "a", "", false, 5));
  ASSERT_TRUE(config->AddUser("Root", "r", "", true, 5));
  ASSERT_TRUE(config->AddDatabase("Shared", "", "", failed));
  ASSERT_TRUE(config->AddDatabaseUser("Shared", "*", 1));
  ASSERT_TRUE(config->AddDatabase("Closed", "", Folder + "closed", failed));
  // 0x7FE is 0x7FF without its lowest bit, the access right, so the rest of the rights are of no
  // use for opening the database.
  ASSERT_TRUE(config->AddDatabaseUser("Closed", "*", 0x7FE));  // every right but access
  ASSERT_TRUE(config->AddDatabaseUser("Closed", "Kato", 0x7FF));
  ASSERT_TRUE(config->AddDatabaseUser("Closed", "A*", 1));
  ASSERT_TRUE(config->AddDatabaseUser("Closed", "Ab*", 3));
  ASSERT_TRUE(config->AddProcedure("Run", ""));
  ASSERT_TRUE(config->AddProcedureUser("Run", "*", 0));
  ASSERT_TRUE(config->AddProcedureUser("Run", "kato", 1));

  const struct {
    const char* User;
    const char* Database;
    LongWord Rights;
  } cases[] = {
      {"Kato", "Shared", 1},         {"Anyone", "Shared", 1},   {"Kato", "Closed", 0x7FF},
      {"Abe", "Closed", 0x7FE},  // "*" sorts before "A*" and "Ab*": the first match in list order wins
      {"Sato", "Closed", 0x7FE},     {"Root", "Closed", 0x7FF}, {"Root", "Missing", 0x7FF},
      {"Kato", "Missing", 0},
  };
  // "Abe" gets 0x7FE from "*", although "Ab*" fits more closely. "Root" gets 0x7FF even for a
  // database that does not exist.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.User) + " on " + c.Database);
    EXPECT_EQ(c.Rights, config->GetDatabaseRights(c.User, c.Database));
  }

  AnsiString directory;
  EXPECT_TRUE(config->GetDatabaseDirectory("Kato", "closed", directory));
  EXPECT_EQ(Folder + "closed", directory);
  EXPECT_FALSE(config->GetDatabaseDirectory("Sato", "Closed", directory));
  // Full rights do not help here, since a missing database has no directory to return.
  EXPECT_FALSE(config->GetDatabaseDirectory("Root", "Missing", directory));
  EXPECT_TRUE(config->CanExecuteProcedure("Kato", "Run"));
  EXPECT_FALSE(config->CanExecuteProcedure("Abe", "Run"));
  EXPECT_TRUE(config->CanExecuteProcedure("Root", "Run"));
  EXPECT_FALSE(config->CanExecuteProcedure("Root", "Missing"));

  TStringList names;
  config->GetUserDatabaseNames("Sato", true, &names);
  // With true the list holds just what the user may access: "Closed" drops out because the rights
  // of "*" lack the access bit.
  EXPECT_EQ("Shared", names.CommaText());
  config->GetUserDatabaseNames("Sato", false, &names);
  // The same list object is used again and its old content does not show, so the call replaces it.
  EXPECT_EQ("Closed,Shared", names.CommaText());
  config->GetUserDatabaseNames("Root", true, &names);
  EXPECT_EQ("Closed,Shared", names.CommaText());
  config->GetUserProcedureNames("Abe", true, &names);
  EXPECT_EQ(0, names.Count());
  ASSERT_TRUE(config->GetDatabaseUsers("Closed", &names));
  EXPECT_EQ("*,A*,Ab*,Kato", names.CommaText());
  EXPECT_FALSE(config->GetDatabaseUsers("Missing", &names));

  EXPECT_FALSE(config->AddDatabaseUser("Closed", "kato", 1)) << "listed already";
  EXPECT_TRUE(config->ModifyDatabaseUser("Closed", "KATO", 1));
  EXPECT_EQ(1u, config->GetDatabaseRights("Kato", "Closed"));
  EXPECT_TRUE(config->DeleteDatabaseUser("Closed", "Kato"));
  // With the own entry gone, "Kato" falls back to "*" and its 0x7FE.
  EXPECT_EQ(0x7FEu, config->GetDatabaseRights("Kato", "Closed"));
  EXPECT_FALSE(config->DeleteDatabaseUser("Closed", "Kato"));
}

// The flag tells two kinds of failure apart: true when the directory could not be made, false when
// the name was the problem.
TEST_F(ConfigurationTest, ADatabaseDirectoryIsMadeOrTheChangeFails) {
  auto config = Loaded();
  bool failed = true;
  ASSERT_TRUE(config->AddDatabase("A", "", Folder + "new/deep/dir", failed));
  EXPECT_FALSE(failed);
  EXPECT_TRUE(DirectoryExists(Folder + "new\\deep\\dir"));

  // A plain file stands where a folder would be needed, so "plain\sub" cannot be created.
  std::ofstream(HostPath(Folder + "plain")) << "x";
  EXPECT_FALSE(config->AddDatabase("B", "", Folder + "plain\\sub", failed));
  EXPECT_TRUE(failed);
  AnsiString description, directory;
  EXPECT_FALSE(config->GetDatabase("B", description, directory));
  EXPECT_FALSE(config->ModifyDatabase("A", "changed", Folder + "plain\\sub", failed));
  EXPECT_TRUE(failed);
  ASSERT_TRUE(config->GetDatabase("A", description, directory));
  EXPECT_EQ("", description) << "a failed modify changes nothing";
  // "a" is "A" to the list, so the call fails without any trouble with the directory.
  EXPECT_FALSE(config->AddDatabase("a", "", "", failed));
  EXPECT_FALSE(failed);
  EXPECT_TRUE(config->DeleteDatabase("A"));
  EXPECT_FALSE(config->DeleteDatabase("A"));
}

// For daily and monthly events the run time is the latest start time not after now; an hourly
// event takes the clock as it is.
TEST_F(ConfigurationTest, AnEventsRunTimeIsTheScheduledTimeOfTheRunUnderWay) {
  auto config = Loaded();
  TConfigEvent event;
  event.StartTime = 0.5;  // noon
  event.EndTime = 0.9;
  const struct {
    const char* Name;
    Byte RunType;
    TDateTime Now;
    TDateTime RunTime;
  } cases[] = {
      {"daily in the afternoon", kEventDaily, 46000.75, 46000.5},
      {"daily before noon: the run began yesterday", kEventDaily, 46000.25, 45999.5},
      {"monthly at noon", kEventMonthly, 46000.5, 46000.5},
      {"hourly: now", kEventHourly, 46000.25, 46000.25},
  };
  // With a start of 0.5, a clock of 46000.75 gives 46000.5, while 46000.25 is before noon and
  // gives 45999.5. At exactly 46000.5 the run counts as begun today.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    event.RunType = c.RunType;
    // Finds nothing in the first round, so the result is not checked; later it makes room for the
    // same name.
    config->DeleteEvent("E");
    ASSERT_TRUE(config->AddEvent("E", event));
    config->SetClock([&] { return c.Now; });
    ASSERT_TRUE(config->SetEventRunning("E", true));
    TConfigEvent got;
    ASSERT_TRUE(config->GetEvent("E", got));
    EXPECT_EQ(1, got.Running);
    EXPECT_DOUBLE_EQ(c.RunTime, got.RunTime);
    ASSERT_TRUE(config->SetEventRunning("E", false));
    ASSERT_TRUE(config->GetEvent("E", got));
    EXPECT_EQ(0, got.Running);
  }
  EXPECT_FALSE(config->SetEventRunning("Missing", true));
  EXPECT_FALSE(config->SetEventLastRun("Missing"));
  TStringList names;
  ASSERT_TRUE(config->AddEvent("b", event));
  ASSERT_TRUE(config->AddEvent("A", event));
  config->GetEventNames(&names);
  // "E" is left over from the last round, and the order again ignores case.
  EXPECT_EQ("A,b,E", names.CommaText());
}

}  // namespace
