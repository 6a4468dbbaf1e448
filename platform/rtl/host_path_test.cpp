#include "platform/rtl/host_path.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "platform/rtl/text_codec.h"

namespace {

std::string DriveC() { return std::getenv("ZIMRA_DRIVE_C"); }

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

TEST(WinPath, GivesZDriveForm) {
  EXPECT_EQ(WinPath("/home/me/x.txt"), "Z:\\home\\me\\x.txt");
  EXPECT_EQ(WinPath("/"), "Z:\\");
  EXPECT_EQ(WinPath("/a/./b/../c"), "Z:\\a\\c");
  EXPECT_EQ(WinPath("/tmp/" + Cp932ToUtf8("表")), "Z:\\tmp\\表");
  EXPECT_EQ(HostPath(WinPath("/var/tmp")), "/var/tmp");
}
