/*
 * Runs the file functions under GoogleTest against real files and folders below drive C:. The
 * helpers build and inspect the tree through host paths, while the functions under test get
 * Windows names, so a wrong mapping between the two shows up as a mismatch. A file test starts
 * from FreshFolder, writes its entries with WriteHost, calls the function and then checks both the
 * result and what is left on the host. The characters 表, ソ and 能 recur because their second CP932
 * byte is 0x5C, the code of '\'; they pass through Cp932ToUtf8 before they name a host file. The
 * current folder and the command line belong to the whole process, and two tests change them.
 */
#include "platform/rtl/files.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/host_path.h"
#include "platform/rtl/text_codec.h"

namespace {

// A new, empty folder "C:\files_test\<name>" of this test (tests of the binary run side by side).
AnsiString FreshFolder(const AnsiString& name) {
  // Two tests that pass the same name get the same folder, and the later call empties it.
  const AnsiString win = "C:\\files_test\\" + name;
  const std::string host = HostPath(win);
  // Removal comes first so that entries left by an earlier run cannot satisfy or upset a check.
  // Both calls throw on failure, which ends the test.
  std::filesystem::remove_all(host);
  std::filesystem::create_directories(host);
  return win;
}

// An existing file is truncated. The temporary stream closes at the end of the statement, so the
// content is on disk before the next call looks at it. A file that cannot be opened is not
// reported here.
void WriteHost(const std::string& host, const std::string& content) { std::ofstream(host) << content; }

// Returns "" for a missing file as well as for an empty one, so only a comparison with non-empty
// text proves that the file exists.
std::string ReadHost(const std::string& host) {
  std::ifstream in(host);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Takes the calendar values as people write them; struct tm counts years from 1900 and months from
// 0, so April 2023 becomes 123 and 3.
time_t LocalTime(int year, int month, int day, int hour, int minute, int second) {
  struct tm tm = {};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // -1 lets mktime decide whether daylight saving time applies on that date. A fixed 0 would move
  // summer dates by an hour in zones that have it, and FileAge, which reports local time, would no
  // longer match.
  tm.tm_isdst = -1;
  return mktime(&tm);
}

// Sets access and modification time alike. ASSERT_EQ needs a function returning void, and its
// failure leaves only this helper: the calling test is marked as failed but runs on.
void SetModified(const std::string& host, time_t when) {
  const struct timespec times[2] = {{when, 0}, {when, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, host.c_str(), times, 0), 0);
}

// Runs a whole search and returns the names in sorted order, so that no test depends on the order
// in which the folder is read. The code that ends the loop is dropped: a missing folder and a mask
// without matches both give an empty list. FindClose also runs after a failed FindFirst, which its
// contract allows.
std::vector<AnsiString> FindAll(const AnsiString& path, Integer attr) {
  std::vector<AnsiString> names;
  TSearchRec sr;
  for (Integer rc = FindFirst(path, attr, sr); rc == 0; rc = FindNext(sr)) names.push_back(sr.Name);
  FindClose(sr);
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<AnsiString> Sorted(std::vector<AnsiString> names) {
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

// ---- path strings ----

TEST(PathStrings, SplitsNamesWithoutTakingTrailBytesForSeparators) {
  // The folder keeps its '\' only when it is a root: "C:\a.txt" gives "C:\", but "dir\arc.tar.gz"
  // gives "dir". The extension starts at the last dot of the file name alone, so "arc.tar.gz" has
  // ".gz" and "Z:\a.b\c" has none, as its dot belongs to the folder.
  struct Case {
    const char* name;
    const char* path;
    const char* dir;
    const char* file;
    const char* ext;
    const char* drive;
  } cases[] = {
      {"C:\\表\\a.txt", "C:\\表\\", "C:\\表", "a.txt", ".txt", "C:"},
      {"C:\\ソ\\能.txt", "C:\\ソ\\", "C:\\ソ", "能.txt", ".txt", "C:"},
      {"C:\\表", "C:\\", "C:\\", "表", "", "C:"},  // the name ends in the byte 0x5C
      {"Z:\\a.b\\c", "Z:\\a.b\\", "Z:\\a.b", "c", "", "Z:"},
      {"\\\\srv\\share\\x.txt", "\\\\srv\\share\\", "\\\\srv\\share", "x.txt", ".txt", "\\\\srv\\share"},
      {"C:", "C:", "C:", "", "", "C:"},
      {"C:\\a.txt", "C:\\", "C:\\", "a.txt", ".txt", "C:"},
      {"C:a.txt", "C:", "C:", "a.txt", ".txt", "C:"},
      {"能", "", "", "能", "", ""},
      {"dir\\arc.tar.gz", "dir\\", "dir", "arc.tar.gz", ".gz", ""},
      {"\\top.ini", "\\", "\\", "top.ini", ".ini", ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(ExtractFilePath(k.name), k.path);
    EXPECT_EQ(ExtractFileDir(k.name), k.dir);
    EXPECT_EQ(ExtractFileName(k.name), k.file);
    EXPECT_EQ(ExtractFileExt(k.name), k.ext);
    EXPECT_EQ(ExtractFileDrive(k.name), k.drive);
  }
}

TEST(PathStrings, TrailingDelimitersAndExtensionsRespectDoubleByteCharacters) {
  // The dot in the folder "a.b" is not the start of an extension, so ".txt" is appended instead of
  // replacing ".b\c".
  EXPECT_EQ(ChangeFileExt("C:\\a.b\\c", ".txt"), "C:\\a.b\\c.txt");
  EXPECT_EQ(ChangeFileExt("C:\\表\\a.txt", ".bak"), "C:\\表\\a.bak");
  EXPECT_EQ(ChangeFileExt("能", ".txt"), "能.txt");
  EXPECT_EQ(ChangeFileExt("a.txt", ""), "a");

  // The last byte of 表 is 0x5C, yet it is half of a character: the delimiter must still be added
  // here, and must not be cut off below.
  EXPECT_EQ(IncludeTrailingPathDelimiter("C:\\表"), "C:\\表\\");
  EXPECT_EQ(IncludeTrailingPathDelimiter("C:\\dir\\"), "C:\\dir\\");
  EXPECT_EQ(IncludeTrailingBackslash(""), "\\");
  EXPECT_EQ(ExcludeTrailingPathDelimiter("C:\\表"), "C:\\表");
  EXPECT_EQ(ExcludeTrailingPathDelimiter("C:\\dir\\"), "C:\\dir");
  // Unlike ExtractFileDir, this also strips the '\' of a drive root.
  EXPECT_EQ(ExcludeTrailingBackslash("C:\\"), "C:");

  // Index 3 is the real delimiter and 5 the trail byte of 表. With a length of 5, indexes 0 and 6
  // lie just outside the string and must give false.
  const AnsiString s = "C:\\表";  // bytes: C : \ 0x95 0x5C
  EXPECT_TRUE(IsPathDelimiter(s, 3));
  EXPECT_FALSE(IsPathDelimiter(s, 5));
  EXPECT_FALSE(IsPathDelimiter(s, 0));
  EXPECT_FALSE(IsPathDelimiter(s, 6));
}

TEST(PathStrings, ExpandFileNameResolvesDotsAndTheCurrentFolder) {
  // The variable has to be set before the test runs, since a null pointer must not be used to
  // build a std::string. It holds the host folder that stands for C:.
  const std::string host = std::getenv("ZIMRA_DRIVE_C");
  // Must come before the table is built, because the relative cases are expected to start from
  // this folder. It stays the current folder of the process afterwards.
  ASSERT_TRUE(SetCurrentDir("C:\\"));
  // Z: stands for the host's root, so the current folder is reported as "Z:" plus the host path
  // with '\' for '/', and not as "C:\".
  AnsiString cwd = "Z:" + host;
  std::replace(cwd.begin(), cwd.end(), '/', '\\');
  EXPECT_EQ(GetCurrentDir(), cwd);
  const AnsiString parent = cwd.substr(0, cwd.rfind('\\'));

  // ".." stops at the root, which is "C:\" for a drive and "\\srv\share" for a network name. A
  // trailing delimiter and the case of the drive letter are kept, and a name that starts with '\'
  // but has no drive lands on Z:, the drive of the current folder.
  struct Case {
    const char* name;
    AnsiString full;
  } cases[] = {
      {"C:\\a\\.\\b\\..\\c.txt", "C:\\a\\c.txt"},
      {"C:\\..\\x", "C:\\x"},
      {"c:/a/b/", "c:\\a\\b\\"},
      {"C:\\表\\..\\ソ", "C:\\ソ"},
      {"C:\\a\\..", "C:\\"},
      {"\\\\srv\\share\\a\\..\\b", "\\\\srv\\share\\b"},
      {"\\\\srv\\share\\..\\x", "\\\\srv\\share\\x"},
      {"x\\表.txt", cwd + "\\x\\表.txt"},
      {"..\\up", parent + "\\up"},
      {".", cwd},
      {"\\abs", "Z:\\abs"},
      {"", ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(ExpandFileName(k.name), k.full);
  }
  // A failed change must leave the current folder as it was.
  EXPECT_FALSE(SetCurrentDir("C:\\no such folder"));
  EXPECT_EQ(GetCurrentDir(), cwd);
}

TEST(PathStrings, ExtractRelativePathClimbsFromTheBaseFolder) {
  // The common part is "C:\a\"; the one base folder left, "b", becomes "..", and "c\x.txt"
  // follows.
  EXPECT_EQ(ExtractRelativePath("C:\\a\\b\\", "C:\\a\\c\\x.txt"), "..\\c\\x.txt");
  // Without a trailing '\', "base.txt" counts as a file name and is ignored. The folders "a" and
  // "A" are equal, so nothing has to be climbed.
  EXPECT_EQ(ExtractRelativePath("C:\\a\\base.txt", "C:\\A\\x.txt"), "x.txt");
  // Taking the trail byte of ソ for a delimiter would add a second "..".
  EXPECT_EQ(ExtractRelativePath("C:\\表\\ソ\\", "C:\\表\\能.txt"), "..\\能.txt");
  EXPECT_EQ(ExtractRelativePath("C:\\a\\", "D:\\x.txt"), "D:\\x.txt");
}

// ---- dates ----

TEST(FileDates, PackedDatesConvertBothWays) {
  // For 2023-04-05 06:07:08 the parts are 43<<25, 4<<21, 5<<16, 6<<11, 7<<5 and 8/2, which add up
  // to 1451569380; the day fraction is 6*3600 + 7*60 + 8 = 22028 seconds. Years from 2044 on
  // (64<<25) set the sign bit, so the packed 2107 date is negative although valid.
  struct Case {
    const char* what;
    Integer packed;
    TDateTime date;
  } cases[] = {
      {"1980-01-01 00:00:00", 2162688, 29221},
      {"2023-04-05 06:07:08", 1451569380, 45021 + 22028 / 86400.0},
      {"2024-02-29 12:00:00", 1482514432, 45351.5},
      {"2107-12-31 23:59:58", -6307971, 75971 + 86398 / 86400.0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // The tolerance is in days, about 0.09 milliseconds, and absorbs only floating-point rounding.
    EXPECT_NEAR(FileDateToDateTime(k.packed), k.date, 1e-9);
    EXPECT_EQ(DateTimeToFileDate(k.date), k.packed);
  }
  // Odd seconds are cut to the even second below; a time that rounds to midnight belongs to the next day.
  EXPECT_EQ(DateTimeToFileDate(45021 + 22029 / 86400.0), 1451569380);
  EXPECT_EQ(DateTimeToFileDate(45021 + 86399.9996 / 86400.0), 1451622400);  // 2023-04-06 00:00:00
  // 0 cannot be mistaken for a date, because a valid one has a month and a day of at least 1.
  EXPECT_EQ(DateTimeToFileDate(29220.5), 0);                                // 1979-12-31
  EXPECT_EQ(DateTimeToFileDate(75972), 0);                                  // 2108-01-01
}

TEST(FileDates, InvalidPackedDatesRaise) {
  const Integer month13 = 43 << 25 | 13 << 21 | 1 << 16;
  const Integer feb30 = 43 << 25 | 2 << 21 | 30 << 16;
  // The low five bits hold seconds divided by 2, so 30 means second 60, one step past the largest
  // valid value, 29. The packed value -1 has all bits set and so names month 15.
  const Integer second60 = 43 << 25 | 1 << 21 | 1 << 16 | 30;
  EXPECT_THROW(FileDateToDateTime(month13), EConvertError);
  EXPECT_THROW(FileDateToDateTime(feb30), EConvertError);
  EXPECT_THROW(FileDateToDateTime(second60), EConvertError);
  EXPECT_THROW(FileDateToDateTime(-1), EConvertError);
}

TEST(FileDates, FileAgeIsTheLocalModificationTimeAndRoundTrips) {
  const AnsiString dir = FreshFolder("FileAge");
  const std::string host = HostPath(dir) + "/age.dat";
  WriteHost(host, "x");
  // Second 9 is odd on purpose: it is stored as 9/2 = 4 and comes back as 8, which gives the
  // packed value for 06:07:08.
  SetModified(host, LocalTime(2023, 4, 5, 6, 7, 9));
  const Integer age = FileAge(dir + "\\AGE.DAT");
  EXPECT_EQ(age, 1451569380);
  EXPECT_NEAR(FileDateToDateTime(age), 45021 + 22028 / 86400.0, 1e-9);
  EXPECT_EQ(FileAge(dir), -1);
  EXPECT_EQ(FileAge(dir + "\\missing.dat"), -1);
}

// ---- files and folders ----

TEST(Files, NamesAreFoundWithoutRegardToCase) {
  const AnsiString dir = FreshFolder("CaseOpen");
  std::filesystem::create_directory(HostPath(dir) + "/dir");
  WriteHost(HostPath(dir) + "/dir/File.txt", "hello");
  EXPECT_TRUE(FileExists(dir + "\\DIR\\FILE.TXT"));
  EXPECT_TRUE(DirectoryExists(dir + "\\Dir"));
  EXPECT_EQ(FileGetSize(dir + "\\DIR\\file.txt"), 5);
  EXPECT_NE(FileAge(dir + "\\dir\\FILE.txt"), -1);
  // The mask is in upper case, but the search reports the name as stored on the host.
  EXPECT_EQ(FindAll(dir + "\\DIR\\FILE.TXT", 0), std::vector<AnsiString>{"File.txt"});

  EXPECT_FALSE(FileExists(dir + "\\dir"));           // a folder is not a file
  EXPECT_FALSE(DirectoryExists(dir + "\\dir\\file.txt"));
  EXPECT_FALSE(FileExists(dir + "\\dir\\file.txt\\"));
  EXPECT_FALSE(FileExists(""));
  EXPECT_FALSE(DirectoryExists(""));
}

TEST(Files, ForceDirectoriesCreatesEveryMissingFolderOnce) {
  const AnsiString dir = FreshFolder("Force");
  std::filesystem::create_directory(HostPath(dir) + "/Top");
  // "TOP" has to resolve to the existing "Top", with the two missing folders created inside it.
  // The trail bytes of 表 and ソ must not split the path any further.
  EXPECT_TRUE(ForceDirectories(dir + "\\TOP\\表\\ソ\\"));
  EXPECT_TRUE(std::filesystem::is_directory(HostPath(dir) + "/Top/" + Cp932ToUtf8("表") + "/" + Cp932ToUtf8("ソ")));
  EXPECT_FALSE(std::filesystem::exists(HostPath(dir) + "/TOP"));  // no second folder differing in case
  EXPECT_TRUE(ForceDirectories(dir + "\\top"));                    // already there

  // A plain file stands where a folder is needed, so nothing can be created below it.
  WriteHost(HostPath(dir) + "/plain", "");
  EXPECT_FALSE(ForceDirectories(dir + "\\plain\\sub"));
  // Written out instead of using EXPECT_THROW because the message is checked too.
  try {
    ForceDirectories("");
    ADD_FAILURE() << "no exception for an empty name";
  } catch (const EInOutError& e) {
    EXPECT_EQ(e.Message(), "Unable to create directory");
  }
}

TEST(Files, CreateRemoveAndDeleteRefuseTheWrongKindOfEntry) {
  const AnsiString dir = FreshFolder("CreateRemove");
  EXPECT_TRUE(CreateDir(dir + "\\new"));
  EXPECT_FALSE(CreateDir(dir + "\\NEW"));
  EXPECT_FALSE(CreateDir(dir + "\\missing\\new"));
  WriteHost(HostPath(dir) + "/new/f.txt", "x");
  EXPECT_FALSE(RemoveDir(dir + "\\new"));        // not empty
  EXPECT_FALSE(DeleteFile(dir + "\\new"));       // a folder
  // The read-only state alone makes the next deletion fail; once it is cleared, the same call
  // succeeds. Deleting the file also empties the folder, which RemoveDir below depends on.
  EXPECT_EQ(FileSetAttr(dir + "\\new\\f.txt", faReadOnly), 0);
  EXPECT_FALSE(DeleteFile(dir + "\\new\\F.TXT"));  // read-only, as Windows refuses
  EXPECT_EQ(FileSetAttr(dir + "\\new\\f.txt", 0), 0);
  EXPECT_TRUE(DeleteFile(dir + "\\new\\F.TXT"));
  EXPECT_FALSE(DeleteFile(dir + "\\new\\f.txt"));
  EXPECT_TRUE(RemoveDir(dir + "\\New"));
  EXPECT_FALSE(DirectoryExists(dir + "\\new"));
}

TEST(Files, CopyFileHonoursFailIfExistsAndKeepsTheDate) {
  const AnsiString dir = FreshFolder("Copy");
  const std::string host = HostPath(dir);
  WriteHost(host + "/src.txt", "source data");
  // An old date makes the comparison of ages meaningful: a copy that took the current time would
  // differ.
  SetModified(host + "/src.txt", LocalTime(2020, 1, 2, 3, 4, 6));

  EXPECT_TRUE(CopyFile(dir + "\\SRC.TXT", dir + "\\dst.txt", true));
  EXPECT_EQ(ReadHost(host + "/dst.txt"), "source data");
  EXPECT_EQ(FileAge(dir + "\\dst.txt"), FileAge(dir + "\\src.txt"));

  WriteHost(host + "/dst.txt", "kept");
  EXPECT_FALSE(CopyFile(dir + "\\src.txt", dir + "\\DST.TXT", true));
  EXPECT_EQ(ReadHost(host + "/dst.txt"), "kept");
  EXPECT_TRUE(CopyFile(dir + "\\src.txt", dir + "\\DST.TXT", false));
  EXPECT_EQ(ReadHost(host + "/dst.txt"), "source data");
  // Overwriting must reuse the existing "dst.txt", not create a second file that differs only in
  // case.
  EXPECT_FALSE(std::filesystem::exists(host + "/DST.TXT"));

  // Copying a file onto itself must not truncate it.
  EXPECT_FALSE(CopyFile(dir + "\\src.txt", dir + "\\Src.Txt", false));
  EXPECT_EQ(ReadHost(host + "/src.txt"), "source data");

  EXPECT_FALSE(CopyFile(dir + "\\missing.txt", dir + "\\out.txt", false));
  EXPECT_FALSE(std::filesystem::exists(host + "/out.txt"));
  std::filesystem::create_directory(host + "/folder");
  EXPECT_FALSE(CopyFile(dir + "\\folder", dir + "\\out.txt", false));

  // This comes last because the source stays read-only. A later FreshFolder can still remove it,
  // since a POSIX host checks the folder's write permission for that, not the file's.
  EXPECT_EQ(FileSetAttr(dir + "\\src.txt", faReadOnly), 0);
  EXPECT_TRUE(CopyFile(dir + "\\src.txt", dir + "\\ro.txt", true));
  EXPECT_EQ(FileGetAttr(dir + "\\ro.txt") & faReadOnly, faReadOnly);
}

TEST(Files, RenameFileRefusesAnExistingTarget) {
  const AnsiString dir = FreshFolder("Rename");
  const std::string host = HostPath(dir);
  WriteHost(host + "/a.txt", "A");
  WriteHost(host + "/b.txt", "B");

  // A plain POSIX rename would silently replace b.txt, so both contents are checked after the
  // refusals.
  EXPECT_FALSE(RenameFile(dir + "\\a.txt", dir + "\\b.txt"));
  EXPECT_FALSE(RenameFile(dir + "\\a.txt", dir + "\\B.TXT"));
  EXPECT_EQ(ReadHost(host + "/a.txt"), "A");
  EXPECT_EQ(ReadHost(host + "/b.txt"), "B");

  EXPECT_TRUE(RenameFile(dir + "\\A.TXT", dir + "\\c.txt"));
  EXPECT_FALSE(std::filesystem::exists(host + "/a.txt"));
  EXPECT_EQ(ReadHost(host + "/c.txt"), "A");

  // The new name finds the old file when case is ignored, so the check for an existing target must
  // recognise it as the same entry.
  EXPECT_TRUE(RenameFile(dir + "\\c.txt", dir + "\\C.TXT"));  // a change of case only
  EXPECT_EQ(ReadHost(host + "/C.TXT"), "A");
  EXPECT_FALSE(std::filesystem::exists(host + "/c.txt"));

  EXPECT_FALSE(RenameFile(dir + "\\missing.txt", dir + "\\d.txt"));
  EXPECT_FALSE(RenameFile(dir + "\\b.txt", dir + "\\nofolder\\b.txt"));
  EXPECT_TRUE(CreateDir(dir + "\\sub"));
  // A move into another folder: "SUB" resolves to "sub", while the new file name is stored as
  // given.
  EXPECT_TRUE(RenameFile(dir + "\\b.txt", dir + "\\SUB\\表.txt"));
  EXPECT_EQ(ReadHost(host + "/sub/" + Cp932ToUtf8("表.txt")), "B");
}

TEST(Files, AttributesMapReadOnlyHiddenAndFolders) {
  const AnsiString dir = FreshFolder("Attr");
  const std::string host = HostPath(dir);
  WriteHost(host + "/plain.txt", "");
  WriteHost(host + "/.hidden", "");
  EXPECT_EQ(FileGetAttr(dir + "\\plain.txt"), faArchive);
  EXPECT_EQ(FileGetAttr(dir + "\\.hidden"), faArchive | faHidden);
  EXPECT_EQ(FileGetAttr(dir), faDirectory);
  EXPECT_EQ(FileGetAttr(dir + "\\missing"), -1);

  // Only the read-only bit sticks. Hidden follows from a leading '.' in the name, so it does not
  // appear in the result below.
  EXPECT_EQ(FileSetAttr(dir + "\\PLAIN.TXT", faReadOnly | faHidden), 0);
  EXPECT_EQ(FileGetAttr(dir + "\\plain.txt"), faArchive | faReadOnly);
  // faArchive lacks the read-only bit, so this call makes the file writable again.
  EXPECT_EQ(FileSetAttr(dir + "\\plain.txt", faArchive), 0);
  EXPECT_EQ(FileGetAttr(dir + "\\plain.txt"), faArchive);
  // 2 means that the folder exists but the name does not, 3 that the folder itself is missing.
  EXPECT_EQ(FileSetAttr(dir + "\\missing", 0), 2);
  EXPECT_EQ(FileSetAttr(dir + "\\nofolder\\x", 0), 3);
}

// ---- searches ----

class FindFirstTest : public testing::Test {
 protected:
  // GoogleTest calls this before each test of the fixture, so the tree is rebuilt even after a
  // test that deletes from it. It has five ordinary files, one hidden file and one folder, so each
  // attribute filter changes the result.
  void SetUp() override {
    dir = FreshFolder("Find");
    const std::string host = HostPath(dir);
    WriteHost(host + "/File.txt", "hello");
    WriteHost(host + "/other.TXT", "");
    WriteHost(host + "/noext", "");
    WriteHost(host + "/a.b.c", "");
    WriteHost(host + "/" + Cp932ToUtf8("表.txt"), "");
    WriteHost(host + "/.hidden", "");
    std::filesystem::create_directory(host + "/Sub");
  }
  AnsiString dir;
};

TEST_F(FindFirstTest, MasksMatchWholeNamesWithoutRegardToCase) {
  // "*.*" also matches names without a dot, such as "noext", and "*." matches only those, apart
  // from the "." and ".." entries. A mask must cover the whole name, so "*.b" does not find
  // "a.b.c". Hidden and folder entries appear only when attr asks for them.
  struct Case {
    const char* mask;
    Integer attr;
    std::vector<AnsiString> names;
  } cases[] = {
      {"*.*", 0, {"File.txt", "a.b.c", "noext", "other.TXT", "表.txt"}},
      {"*", faDirectory, {".", "..", "File.txt", "Sub", "a.b.c", "noext", "other.TXT", "表.txt"}},
      {"*", faHidden, {".hidden", "File.txt", "a.b.c", "noext", "other.TXT", "表.txt"}},
      {"*.txt", faAnyFile, {"File.txt", "other.TXT", "表.txt"}},
      {"?ILE.TXT", 0, {"File.txt"}},
      {"?.txt", 0, {"表.txt"}},  // '?' is one character of either width
      {"表.*", 0, {"表.txt"}},
      {"*.", faDirectory, {".", "..", "Sub", "noext"}},
      {"a.*", 0, {"a.b.c"}},
      {"*.b", 0, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.mask);
    EXPECT_EQ(FindAll(dir + "\\" + k.mask, k.attr), Sorted(k.names));
  }
}

TEST_F(FindFirstTest, ReportsEntryDetailsAndErrorCodes) {
  const std::string host = HostPath(dir);
  SetModified(host + "/File.txt", LocalTime(2023, 4, 5, 6, 7, 8));
  TSearchRec sr;
  ASSERT_EQ(FindFirst(dir + "\\file.txt", faAnyFile, sr), 0);
  EXPECT_EQ(sr.Name, "File.txt");
  EXPECT_EQ(sr.Size, 5);
  EXPECT_EQ(sr.Attr, faArchive);
  EXPECT_EQ(sr.Time, 1451569380);
  // Asking again after the end keeps giving the same code, and closing twice does no harm.
  EXPECT_EQ(FindNext(sr), kFindNoMoreFiles);
  EXPECT_EQ(FindNext(sr), kFindNoMoreFiles);
  FindClose(sr);
  FindClose(sr);

  ASSERT_EQ(FindFirst(dir + "\\sub", faDirectory, sr), 0);
  EXPECT_EQ(sr.Attr, faDirectory);
  FindClose(sr);

  EXPECT_EQ(FindFirst(dir + "\\nofolder\\*", faAnyFile, sr), kFindPathNotFound);
  EXPECT_EQ(FindFirst(dir + "\\*.none", faAnyFile, sr), kFindFileNotFound);
  EXPECT_EQ(FindFirst(dir + "\\Sub", 0, sr), kFindNoMoreFiles);  // the name matches, the attributes do not
  // The failed FindFirst left no open search in sr, so this differs from the code for reaching the
  // end.
  EXPECT_EQ(FindNext(sr), kFindInvalidHandle);
}

TEST_F(FindFirstTest, DriveRootHasNoDotEntries) {
  const std::vector<AnsiString> names = FindAll("C:\\*", faDirectory);
  // Finding the folder made by the fixture proves that the search really ran; otherwise an empty
  // list would pass the two checks below.
  EXPECT_NE(std::find(names.begin(), names.end(), "files_test"), names.end());
  EXPECT_EQ(std::find(names.begin(), names.end(), "."), names.end());
  EXPECT_EQ(std::find(names.begin(), names.end(), ".."), names.end());
}

TEST_F(FindFirstTest, EntriesDeletedDuringTheLoopDoNotStopIt) {
  std::vector<AnsiString> seen;
  TSearchRec sr;
  // The entries are read when the search starts, so deleting the current file neither skips nor
  // repeats a later one. Attribute 0 leaves out ".hidden" and "Sub", which makes five names.
  for (Integer rc = FindFirst(dir + "\\*.*", 0, sr); rc == 0; rc = FindNext(sr)) {
    seen.push_back(sr.Name);
    EXPECT_TRUE(DeleteFile(dir + "\\" + sr.Name));
  }
  FindClose(sr);
  EXPECT_EQ(seen.size(), 5u);
  EXPECT_EQ(FindAll(dir + "\\*.*", 0), std::vector<AnsiString>{});
}

// ---- command line ----

TEST(CommandLine, ParamStrGivesCp932ArgumentsAndTheExecutable) {
  // Read before SetCommandLine so that the last check can show that "prog" in argv[0] does not
  // replace the real executable.
  const AnsiString exe = ParamStr(0);
  EXPECT_EQ(exe.substr(0, 3), "Z:\\");
  EXPECT_EQ(ExtractFileName(exe), "platform_rtl_tests");

  // Kept in a named variable because argv holds a pointer into it, which must stay valid during
  // the call.
  const std::string arg1 = Cp932ToUtf8("表.txt");
  const char* argv[] = {"prog", arg1.c_str(), "-x"};
  SetCommandLine(3, argv);
  // The program name is not counted, so three entries give two parameters.
  EXPECT_EQ(ParamCount(), 2);
  EXPECT_EQ(ParamStr(1), "表.txt");
  EXPECT_EQ(ParamStr(2), "-x");
  EXPECT_EQ(ParamStr(3), "");
  EXPECT_EQ(ParamStr(-1), "");
  EXPECT_EQ(ParamStr(0), exe);
}
