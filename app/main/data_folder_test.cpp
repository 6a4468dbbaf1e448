// The data folder on the fixed drive as the first start prepares it: copied whole from beside the program
// folder when missing, only its database folder when it is there without one, left alone when complete, and
// nothing copied from a source kind that names none.
#include "app/main/data_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/folders.h"
#include "platform/rtl/host_path.h"

namespace {

namespace fs = std::filesystem;

class DataFolderTest : public testing::Test {
 protected:
  void SetUp() override {
    Remove();
    FSavedProgram = ProgramFolder;
    FSavedParent = ParentFolder;
    FSavedRoot = DataRootName;
    // The shipped folder beside the program: the program stands in it, as when it is installed.
    Write("C:\\Ship Here\\ZimData\\DBSJ\\K_Karada.dat");
    Write("C:\\Ship Here\\ZimData\\btext\\Tavelin.Dfn");
    SetProgramFileName("C:\\Ship Here\\ZimData\\Tavelin.exe");
    ProgramFolder.clear();
  }
  void TearDown() override {
    Remove();
    SetProgramFileName("");
    ProgramFolder = FSavedProgram;
    ParentFolder = FSavedParent;
    DataRootName = FSavedRoot;
  }
  static void Remove() {
    std::error_code ignored;
    fs::remove_all(HostPath("C:\\Ship Here"), ignored);
    fs::remove_all(HostPath("C:\\Zimra"), ignored);
  }
  static void Write(const AnsiString& File) {
    fs::create_directories(fs::path(HostPath(File)).parent_path());
    std::ofstream(HostPath(File)) << File;
  }
  static bool Exists(const AnsiString& File) { return fs::exists(HostPath(File)); }

 private:
  AnsiString FSavedProgram, FSavedParent, FSavedRoot;
};

TEST_F(DataFolderTest, TheFirstStartCopiesWhatTheFixedDriveLacks) {
  const struct Case {
    const char* Name;
    std::vector<AnsiString> Before;  // files on the fixed drive before the start
    Integer Kind;
    std::vector<AnsiString> There, Missing;
  } cases[] = {
      {"no data folder: all of it", {}, 0,
       {"C:\\Zimra\\ZimData\\DBSJ\\K_Karada.dat", "C:\\Zimra\\ZimData\\btext\\Tavelin.Dfn"}, {}},
      {"no database folder: only it", {"C:\\Zimra\\ZimData\\btext\\Mine.txt"}, 0,
       {"C:\\Zimra\\ZimData\\DBSJ\\K_Karada.dat", "C:\\Zimra\\ZimData\\btext\\Mine.txt"},
       {"C:\\Zimra\\ZimData\\btext\\Tavelin.Dfn"}},
      {"complete: nothing", {"C:\\Zimra\\ZimData\\DBSJ\\Mine.dat"}, 0, {"C:\\Zimra\\ZimData\\DBSJ\\Mine.dat"},
       {"C:\\Zimra\\ZimData\\DBSJ\\K_Karada.dat", "C:\\Zimra\\ZimData\\btext\\Tavelin.Dfn"}},
      {"the program folder as the source", {}, 1, {"C:\\Zimra\\ZimData\\DBSJ\\K_Karada.dat"}, {}},
      {"no source", {}, 2, {}, {"C:\\Zimra\\ZimData"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    std::error_code ignored;
    fs::remove_all(HostPath("C:\\Zimra"), ignored);
    for (const AnsiString& file : c.Before) Write(file);
    ProgramFolder.clear();
    PrepareDataFolder("ZimData", "DBSJ", c.Kind);
    EXPECT_EQ(DataFolder, "C:\\Zimra\\ZimData");
    EXPECT_EQ(DataRootName, "ZimData");
    EXPECT_EQ(ProgramFolder, "C:\\Ship Here\\ZimData");
    for (const AnsiString& file : c.There) EXPECT_TRUE(Exists(file)) << file;
    for (const AnsiString& file : c.Missing) EXPECT_FALSE(Exists(file)) << file;
  }
}

}  // namespace
