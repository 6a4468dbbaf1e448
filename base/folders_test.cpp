/*
 * Checks the folder paths, the file helpers and the folder copy against real files in a sandbox
 * that serves as drive C. The fixture only names a program file in C:\Zimra\ZimData and does not
 * create it, since the paths come from its name alone. Expected values are Windows paths, and
 * HostPath leads to the same places for the standard file library.
 */
#include "base/folders.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/files.h"
#include "platform/rtl/host_path.h"

namespace {

// The program lies in C:\Zimra\ZimData on the test's own drive C; the temporary folder is inside the
// sandbox too.
class FoldersTest : public testing::Test {
 protected:
  // Removes what an earlier run may have left, then puts the globals of base/folders.h into a
  // known state. Clearing ProgramFolder is what lets EnsureProgramFolders build the paths again,
  // as it does so only while that text is empty.
  void SetUp() override {
    FDriveC = DriveRoot('C');
    std::filesystem::remove_all(FDriveC + "/Zimra");
    std::filesystem::create_directories(FDriveC + "/Zimra/ZimData");
    std::filesystem::create_directories(FDriveC + "/tmp");
    // The temporary folder follows TMPDIR here, so MailBoxFolder is made inside the sandbox and
    // not in the machine's own temporary folder.
    setenv("TMPDIR", (FDriveC + "/tmp").c_str(), 1);
    SetProgramFileName("C:\\Zimra\\ZimData\\Tavelin.exe");
    ProgramFolder.clear();
    DataRootName = "ZimData";
  }
  void TearDown() override {
    // An empty name makes ProgramFileName fall back to ParamStr(0).
    SetProgramFileName("");
    ProgramFolder.clear();
    DataRootName = "ZimData";
    std::filesystem::remove_all(FDriveC + "/Zimra");
  }
  // Takes a Windows path and creates the missing parent folders first, since an ofstream creates
  // none.
  void WriteFile(const AnsiString& winPath, const std::string& body) {
    std::filesystem::create_directories(std::filesystem::path(HostPath(winPath)).parent_path());
    std::ofstream(HostPath(winPath)) << body;
  }
  std::string FDriveC;
};

TEST_F(FoldersTest, SetProgramFoldersBuildsEveryPathAndCreatesOnlyTheMarkedOnes) {
  SetProgramFolders();
  // Path refers to the global itself, and Created tells whether the folder must exist afterwards.
  // That is also true of folders SetUp made, such as ParentFolder. Since the program folder is the
  // data root as well here, both ScrJpg rows expect the same path.
  struct Case {
    const char* Name;
    const AnsiString& Path;
    AnsiString Expected;
    bool Created;
  };
  const Case cases[] = {
      {"ProgramFolder", ProgramFolder, "C:\\Zimra\\ZimData", true},
      {"ParentFolder", ParentFolder, "C:\\Zimra\\", true},
      {"BDataFolder", BDataFolder, "C:\\Zimra\\ZimData\\bdata", true},
      {"BTextFolder", BTextFolder, "C:\\Zimra\\ZimData\\btext", true},
      {"ScrJpgFolder", ScrJpgFolder, "C:\\Zimra\\ZimData\\ScrJpg", false},
      {"BZipFolder", BZipFolder, "C:\\Zimra\\ZimData\\bZip", true},
      {"BDatFolder", BDatFolder, "C:\\Zimra\\ZimData\\bDat", true},
      {"DataRoot", DataRoot, "C:\\Zimra\\ZimData", true},
      {"SoundFolder", SoundFolder, "C:\\Zimra\\ZimData\\Sound", false},
      {"SystmFolder", SystmFolder, "C:\\Zimra\\ZimData\\Systm", false},
      {"DataScrJpgFolder", DataScrJpgFolder, "C:\\Zimra\\ZimData\\ScrJpg", false},
      {"FoodBmpFolder", FoodBmpFolder, "C:\\Zimra\\ZimData\\FoodBmp", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(c.Expected, c.Path);
    EXPECT_EQ(c.Created, DirectoryExists(c.Path));
  }
  // Compared outside the table because the expected text depends on where the sandbox lies.
  EXPECT_EQ(WinPath(FDriveC + "/tmp") + "\\MyMLBOX", MailBoxFolder);
  EXPECT_TRUE(DirectoryExists(MailBoxFolder));
}

TEST_F(FoldersTest, DataRootIsBesideTheProgramFolder) {
  // The program folder is not the data root now, which tells the paths built on one from those
  // built on the other: the two ScrJpg folders differ.
  SetProgramFileName("C:\\Zimra\\Prog\\Tavelin.exe");
  DataRootName = "OtherData";
  SetProgramFolders();
  EXPECT_EQ("C:\\Zimra\\OtherData", DataRoot);
  EXPECT_EQ("C:\\Zimra\\OtherData\\Sound", SoundFolder);
  EXPECT_EQ("C:\\Zimra\\OtherData\\ScrJpg", DataScrJpgFolder);
  EXPECT_EQ("C:\\Zimra\\Prog\\ScrJpg", ScrJpgFolder);
  EXPECT_TRUE(DirectoryExists("C:\\Zimra\\OtherData\\FoodBmp"));
}

TEST_F(FoldersTest, ParentFolderIsFoundByCharacterNotByTrailByte) {
  // 表 and ソ end in the byte 0x5C.
  SetProgramFileName("C:\\Zimra\\表ソ\\Tavelin.exe");
  // A search by bytes would take the second byte of ソ for the last "\" and cut the parent folder
  // inside the name.
  SetProgramFolders();
  EXPECT_EQ("C:\\Zimra\\表ソ", ProgramFolder);
  EXPECT_EQ("C:\\Zimra\\", ParentFolder);
  EXPECT_EQ("C:\\Zimra\\ZimData", DataRoot);
}

TEST_F(FoldersTest, EnsureProgramFoldersSetsThemOnce) {
  EnsureProgramFolders();
  EXPECT_EQ("C:\\Zimra\\ZimData", ProgramFolder);
  // The new root name must not show until SetProgramFolders is called outright.
  DataRootName = "Later";
  EnsureProgramFolders();
  EXPECT_EQ("C:\\Zimra\\ZimData", DataRoot);
  SetProgramFolders();
  EXPECT_EQ("C:\\Zimra\\Later", DataRoot);
}

TEST_F(FoldersTest, ForceFolderCreatesParentsOrRaises) {
  EXPECT_EQ("C:\\Zimra\\a\\b\\c", ForceFolder("C:\\Zimra\\a\\b\\c"));
  EXPECT_TRUE(DirectoryExists("C:\\Zimra\\a\\b\\c"));
  // A plain file standing where a parent folder is needed makes the creation fail.
  WriteFile("C:\\Zimra\\file", "x");
  try {
    ForceFolder("C:\\Zimra\\file\\sub");
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ("Cannot create [C:\\Zimra\\file\\sub]", e.Message());
  }
  EXPECT_THROW(ForceFolder(""), Exception);
  EXPECT_EQ("C:\\Zimra\\ZimData\\sub", ForceSubFolder("", "sub"));
  EXPECT_EQ("C:\\Zimra\\x", ForceSubFolder("C:\\Zimra\\x", ""));
  EXPECT_EQ("C:\\Zimra\\y", ForceSubFolder("C:\\Zimra\\", "y"));
  EXPECT_EQ("C:\\Zimra\\ZimData\\Tavelin.INI", ProgramPath("Tavelin.INI"));
}

TEST_F(FoldersTest, FileHelpers) {
  WriteFile("C:\\Zimra\\a.txt", "12345");
  EXPECT_TRUE(FileExistsSafe("C:\\Zimra\\a.txt"));
  EXPECT_FALSE(FileExistsSafe(""));
  EXPECT_EQ(5, FileSizeOf("C:\\Zimra\\a.txt"));
  EXPECT_EQ(5, FileSizeOf("C:\\Zimra\\*.txt"));
  EXPECT_EQ(0, FileSizeOf("C:\\Zimra\\none.txt"));
  EXPECT_TRUE(CopyFileIfExists("C:\\Zimra\\a.txt", "C:\\Zimra\\b.txt"));
  EXPECT_EQ(5, FileSizeOf("C:\\Zimra\\b.txt"));
  EXPECT_FALSE(CopyFileIfExists("C:\\Zimra\\none.txt", "C:\\Zimra\\c.txt"));
  EXPECT_FALSE(FileExistsSafe("C:\\Zimra\\c.txt"));
  EXPECT_TRUE(DeleteFileByName("C:\\Zimra\\b.txt"));
  EXPECT_FALSE(DeleteFileByName("C:\\Zimra\\b.txt"));
  EXPECT_TRUE(FolderExists("C:\\Zimra"));
  EXPECT_FALSE(FolderExists(""));
}

TEST_F(FoldersTest, NameParts) {
  EXPECT_EQ("写真", FileBaseName("C:\\表\\写真.jpg"));
  EXPECT_EQ("a.b", FileBaseName("a.b.c"));
  EXPECT_EQ("photo.jpg", DefaultJpgExt("photo"));
  EXPECT_EQ("photo.png", DefaultJpgExt("photo.png"));
  SplitPathParts("C:\\Zimra\\表\\写真.jpg");
  EXPECT_EQ("C:\\Zimra\\表\\写真.jpg", PathParts.FullPath);
  EXPECT_EQ("C:\\Zimra\\表\\", PathParts.Folder);
  EXPECT_EQ("写真.jpg", PathParts.FileName);
  EXPECT_EQ("写真", PathParts.BaseName);
  EXPECT_EQ(".jpg", PathParts.Extension);
  EXPECT_EQ("C:", PathParts.Drive);
  EXPECT_EQ("\\Zimra\\表\\", PathParts.FolderTail);
}

TEST_F(FoldersTest, CopyFolderShellCopiesAWholeFolderOrOneFile) {
  // One file lies in a subfolder and one at the top, so the copy has to descend as well as copy
  // the first level.
  WriteFile("C:\\Zimra\\Src\\DBSJ\\K_Karada.dat", "k");
  WriteFile("C:\\Zimra\\Src\\top.txt", "t");
  // A missing target becomes the copy.
  EXPECT_TRUE(CopyFolderShell(0, "C:\\Zimra\\Src", "C:\\Zimra\\Data"));
  EXPECT_TRUE(FileExists("C:\\Zimra\\Data\\DBSJ\\K_Karada.dat"));
  EXPECT_TRUE(FileExists("C:\\Zimra\\Data\\top.txt"));
  // An existing target receives the folder under its own name.
  std::filesystem::create_directories(HostPath("C:\\Zimra\\Other"));
  EXPECT_TRUE(CopyFolderShell(0, "C:\\Zimra\\Src\\DBSJ", "C:\\Zimra\\Other"));
  EXPECT_TRUE(FileExists("C:\\Zimra\\Other\\DBSJ\\K_Karada.dat"));
  EXPECT_TRUE(CopyFolderShell(0, "C:\\Zimra\\Src\\top.txt", "C:\\Zimra\\Other"));
  EXPECT_TRUE(FileExists("C:\\Zimra\\Other\\top.txt"));
  EXPECT_FALSE(CopyFolderShell(0, "C:\\Zimra\\Missing", "C:\\Zimra\\Other"));
  // Into itself would never end.
  EXPECT_FALSE(CopyFolderShell(0, "C:\\Zimra\\Src", "C:\\Zimra\\Src\\Inner"));
}

}  // namespace
