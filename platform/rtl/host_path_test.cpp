#include "platform/rtl/host_path.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>

#include "platform/rtl/text_codec.h"

namespace {

std::string DriveC() { return std::getenv("ZIMRA_DRIVE_C"); }

// Runs Change in a child process and waits for it to end.
void InAnotherProcess(const std::function<void()>& Change) {
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    Change();
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// Looks up Win until a lookup takes the folder's kept listing instead of reading it (a listing is kept once
// the folder's last change is a few clock ticks old), and gives the host path found.
std::string SettledLookup(const AnsiString& Win) {
  for (int i = 0; i < 2000; ++i) {
    const std::uint64_t before = HostPathListingsRead();
    const std::string host = HostPath(Win);
    if (HostPathListingsRead() == before) return host;
    const timespec pause{0, 1000000};
    nanosleep(&pause, nullptr);
  }
  ADD_FAILURE() << "the listing of the folder of " << Win << " is never kept";
  return {};
}

}  // namespace

TEST(HostPath, MapsDrivesAndSeparators) {
  const std::string c = DriveC();
  const std::string parent = c.substr(0, c.rfind('/'));
  struct Case {
    const char* win;
    std::string host;
  } cases[] = {
      {"Z:\\home\\me\\x.txt", "/home/me/x.txt"},
      {"z:/home//me/", "/home/me"},
      {"Z:\\", "/"},
      {"\\usr\\lib", "/usr/lib"},
      {"C:\\Zimra\\ZimData", c + "/Zimra/ZimData"},
      {"c:\\", c},
      {"D:\\data", parent + "/drive_d/data"},
      {"C:\\a\\.\\b\\..\\c", c + "/a/c"},
      {"C:\\..\\..\\x", c + "/x"},  // never climbs above the drive
      {"sub\\file.dat", "sub/file.dat"},
      {"..\\up", "../up"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.win);
    EXPECT_EQ(HostPath(k.win), k.host);
  }
}

TEST(HostPath, TrailByte5CIsNotASeparator) {
  // 表 is 0x95 0x5C: the second byte is the code of '\'.
  EXPECT_EQ(HostPath("Z:\\tmp\\表\\ソ能.txt"), "/tmp/" + Cp932ToUtf8("表") + "/" + Cp932ToUtf8("ソ能.txt"));
}

TEST(HostPath, FindsExistingNameDifferingOnlyInCase) {
  const std::string c = DriveC();
  mkdir((c + "/CaseDir").c_str(), 0755);
  std::ofstream(c + "/CaseDir/Data.DAT") << "x";
  EXPECT_EQ(HostPath("C:\\casedir\\data.dat"), c + "/CaseDir/Data.DAT");
  EXPECT_EQ(HostPath("C:\\CASEDIR\\missing\\Data.dat"), c + "/CaseDir/missing/Data.dat");
}

TEST(HostPath, OfNamesDifferingOnlyInCaseTheSmallestInByteOrderWins) {
  // Whatever order the folder lists them in, the same one is taken every time.
  const std::string dir = DriveC() + "/CaseTwins";
  mkdir(dir.c_str(), 0755);
  for (const char* name : {"aB", "ab", "Ab"}) mkdir((dir + "/" + name).c_str(), 0755);
  EXPECT_EQ(HostPath("C:\\casetwins\\AB"), dir + "/Ab");
  EXPECT_EQ(HostPath("C:\\casetwins\\ab"), dir + "/ab");  // the exact name first
}

TEST(HostPath, SeesNamesAnotherProcessMadeRenamedOrRemovedInAFolderItListedBefore) {
  const std::string c = DriveC();
  const std::string dir = c + "/Watched";
  mkdir(dir.c_str(), 0755);
  const AnsiString probe = "C:\\Watched\\note.alt";
  // A name probed for and missing, as a table's open probes for a left-over alteration.
  EXPECT_EQ(SettledLookup(probe), dir + "/note.alt");
  struct Step {
    const char* what;
    std::function<void()> change;
    std::string found;
  } steps[] = {
      {"made", [&] { std::ofstream(dir + "/Note.ALT") << "x"; }, dir + "/Note.ALT"},
      {"renamed", [&] { std::rename((dir + "/Note.ALT").c_str(), (dir + "/NOTE.alt").c_str()); }, dir + "/NOTE.alt"},
      {"a smaller twin made", [&] { std::ofstream(dir + "/NOTE.ALT") << "x"; }, dir + "/NOTE.ALT"},
      {"removed", [&] {
         std::remove((dir + "/NOTE.ALT").c_str());
         std::remove((dir + "/NOTE.alt").c_str());
       }, dir + "/note.alt"},
      {"the folder replaced", [&] {
         std::rename(dir.c_str(), (c + "/WatchedOld").c_str());
         mkdir(dir.c_str(), 0755);
         std::ofstream(dir + "/NoTe.AlT") << "x";
       }, dir + "/NoTe.AlT"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    // The folder's listing is kept before the change and looked at the moment after it.
    SettledLookup(probe);
    InAnotherProcess(step.change);
    EXPECT_EQ(HostPath(probe), step.found);
  }
  // A change a moment after the folder's last one, whose time may equal it on a coarse clock.
  InAnotherProcess([&] {
    std::remove((dir + "/NoTe.AlT").c_str());
    std::ofstream(dir + "/nOtE.aLt") << "x";
  });
  EXPECT_EQ(HostPath(probe), dir + "/nOtE.aLt");
  InAnotherProcess([&] { std::rename((dir + "/nOtE.aLt").c_str(), (dir + "/NOTe.alt").c_str()); });
  EXPECT_EQ(HostPath(probe), dir + "/NOTe.alt");
}

TEST(HostPath, AFolderUnchangedIsNotListedAgain) {
  const std::string dir = DriveC() + "/Unchanged";
  mkdir(dir.c_str(), 0755);
  std::ofstream(dir + "/Kept.Txt") << "x";
  SettledLookup("C:\\Unchanged\\missing.dat");
  const std::uint64_t before = HostPathListingsRead();
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(HostPath("C:\\Unchanged\\missing.dat"), dir + "/missing.dat");
    EXPECT_EQ(HostPath("C:\\Unchanged\\KEPT.TXT"), dir + "/Kept.Txt");
  }
  EXPECT_EQ(HostPathListingsRead(), before);
}

TEST(HostPath, TellsANameMissingOnlyWhenItsFolderHoldsNoneOfItsSpellings) {
  const std::string c = DriveC();
  mkdir((c + "/Told").c_str(), 0755);
  std::ofstream(c + "/Told/Here.dat") << "x";
  symlink((c + "/Told/nowhere").c_str(), (c + "/Told/dangling").c_str());
  struct Case {
    const char* win;
    std::string host;
    bool missing;
  } cases[] = {
      {"C:\\Told\\Here.dat", c + "/Told/Here.dat", false},
      {"C:\\told\\HERE.DAT", c + "/Told/Here.dat", false},
      {"C:\\Told\\gone.dat", c + "/Told/gone.dat", true},
      {"C:\\Told\\dangling", c + "/Told/dangling", false},  // a name, though a stat finds nothing
      {"C:\\NoFolder\\gone.dat", c + "/NoFolder/gone.dat", false},  // not looked for
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.win);
    bool missing = !k.missing;
    EXPECT_EQ(HostPath(k.win, missing), k.host);
    EXPECT_EQ(missing, k.missing);
  }
}

TEST(HostPath, FindsAHostNameWhoseCharactersCp932Lacks) {
  // WinPath spells such a character '?', which no Windows name holds; the way back must reach the file.
  const std::string dir = DriveC() + "/Lossy";
  mkdir(dir.c_str(), 0755);
  const std::string host = dir + "/caf\xC3\xA9 \xE2\x98\x83.txt";  // "café ☃.txt"
  std::ofstream(host) << "x";
  const AnsiString win = WinPath(host);
  EXPECT_EQ(win.substr(win.size() - 10), "caf? ?.txt");
  EXPECT_EQ(HostPath(win), host);
  EXPECT_EQ(HostPath("C:\\LOSSY\\CAF? ?.TXT"), host);
  EXPECT_EQ(HostPath("C:\\Lossy\\caf?.txt"), dir + "/caf?.txt");  // one '?' stands for one character
}

TEST(HostPath, TellsANameThatSharesItsHostSpellingWithAnother) {
  const struct {
    const char* Name;
    bool Keeps;
  } cases[] = {
      {"visits", true},       {"表示", true},
      {"\x80\x80", false},    // bytes CP932 lacks: spelt "??" on the host, as "??" is
      {"\xED\x40", false},    // the NEC row of 纊, whose host character comes back in the IBM row
      {"\xFA\x5C", true},     // that IBM row itself
      {"\x87\x90", false},    // the NEC row's ≒, which comes back as the JIS one
      {"a\x81", false},        // a lead byte without its trail byte
  };
  for (const auto& c : cases) EXPECT_EQ(KeepsSpellingOnHost(c.Name), c.Keeps) << c.Name;
}

TEST(WinPath, GivesZDriveForm) {
  EXPECT_EQ(WinPath("/home/me/x.txt"), "Z:\\home\\me\\x.txt");
  EXPECT_EQ(WinPath("/"), "Z:\\");
  EXPECT_EQ(WinPath("/a/./b/../c"), "Z:\\a\\c");
  EXPECT_EQ(WinPath("/tmp/" + Cp932ToUtf8("表")), "Z:\\tmp\\表");
  EXPECT_EQ(HostPath(WinPath("/var/tmp")), "/var/tmp");
}

TEST(HostPath, CreatesADriveFolderWhoseHostNameIsJapanese) {
  // The UTF-8 bytes of あ (E3 81 82) end in a byte that is a CP932 lead byte; the '/' after it still separates.
  const std::string saved = DriveC();
  const std::string parent = saved + "/" + Cp932ToUtf8("あ");
  const std::string root = parent + "/drive_c";
  setenv("ZIMRA_DRIVE_C", root.c_str(), 1);
  const std::string mapped = HostPath("C:\\x");
  setenv("ZIMRA_DRIVE_C", saved.c_str(), 1);
  EXPECT_EQ(mapped, root + "/x");
  struct stat st;
  EXPECT_TRUE(stat(root.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
  rmdir(root.c_str());
  rmdir(parent.c_str());
}
