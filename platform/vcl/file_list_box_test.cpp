// TFileListBox over a folder of its own: the files of a CP932 folder path, in the file system's order or the
// list's sorted order, without sub-folders; the chosen file's path; a refresh that keeps the choice while the
// file stays; a missing or empty folder gives an empty list.
#include "platform/vcl/file_list_box.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/rtl/host_path.h"
#include "platform/vcl/forms.h"

namespace {

class FileListBoxTest : public ::testing::Test {
 protected:
  FileListBoxTest() {
    const std::filesystem::path base = std::filesystem::temp_directory_path() /
                                       ("file_list_box_" + std::to_string(::getpid()));
    std::filesystem::remove_all(base);
    std::filesystem::create_directories(base);
    FBase = base.string();
    // "受信\Temp": a CP932 folder name on the Windows side.
    Folder = WinPath(FBase) + "\\\x8e\xf3\x90\x4d\\Temp";
    std::filesystem::create_directories(HostPath(Folder));
    Box = new TFileListBox(&Form);
    Box->SetParent(&Form);
  }
  ~FileListBoxTest() override { std::filesystem::remove_all(FBase); }

  void Touch(const AnsiString& Name) const { std::ofstream(HostPath(Folder + "\\" + Name)) << "x"; }
  static std::vector<AnsiString> Names(const TFileListBox* Box) {
    std::vector<AnsiString> names;
    for (Integer i = 0; i < Box->Items()->Count(); ++i) names.push_back(Box->Items()->Strings(i));
    return names;
  }

  TForm Form{nullptr};
  TFileListBox* Box = nullptr;
  AnsiString Folder;

 private:
  std::string FBase;
};

TEST_F(FileListBoxTest, ListsTheFolderFilesInFileSystemOrderOrSorted) {
  // "表.jpg" has a lead byte above every ASCII name; "_x.txt" sorts after the letters in the file system.
  for (const char* name : {"b.csv", "\x95\x5c.jpg", "A.jpg", "_x.txt"}) Touch(name);
  std::filesystem::create_directories(HostPath(Folder + "\\sub"));
  Box->SetDirectory(Folder);
  EXPECT_EQ(Folder, Box->Directory());
  EXPECT_EQ(Names(Box), (std::vector<AnsiString>{"A.jpg", "b.csv", "_x.txt", "\x95\x5c.jpg"}));
  Box->SetSorted(true);
  Box->RefreshFiles();
  // The list's own order puts the underscore before the letters.
  EXPECT_EQ(Names(Box), (std::vector<AnsiString>{"_x.txt", "A.jpg", "b.csv", "\x95\x5c.jpg"}));
}

TEST_F(FileListBoxTest, TheChosenFileIsAPathAndARefreshKeepsItWhileItStays) {
  Touch("a.jpg");
  Touch("b.csv");
  Box->SetDirectory(Folder + "\\");
  EXPECT_EQ("", Box->FileName());
  Box->SetItemIndex(1);
  EXPECT_EQ(Folder + "\\b.csv", Box->FileName());
  Touch("0.txt");
  Box->RefreshFiles();
  EXPECT_EQ(3, Box->Items()->Count());
  EXPECT_EQ(Folder + "\\b.csv", Box->FileName());
  std::filesystem::remove(HostPath(Folder + "\\b.csv"));
  Box->RefreshFiles();
  EXPECT_EQ(-1, Box->ItemIndex());
  EXPECT_EQ("", Box->FileName());
  // Another folder starts without a choice.
  Box->SetItemIndex(0);
  Box->SetDirectory(Folder);
  EXPECT_EQ(-1, Box->ItemIndex());
}

TEST_F(FileListBoxTest, AMissingOrEmptyFolderGivesAnEmptyList) {
  Touch("a.jpg");
  Box->SetDirectory(Folder);
  ASSERT_EQ(1, Box->Items()->Count());
  for (const AnsiString& folder : {Folder + "\\none", AnsiString()}) {
    Box->SetDirectory(folder);
    EXPECT_EQ(0, Box->Items()->Count()) << folder;
    EXPECT_EQ("", Box->FileName());
  }
}

}  // namespace
