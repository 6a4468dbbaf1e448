/*
 * Runs the file routines on real files and folders, which are named by Windows paths and reached
 * on the host through HostPath. The tests remove nothing when they end, so they keep to separate
 * roots, and the expected counts hold only where a root starts without other content. Listings are
 * sorted before they are compared, because the order in which a folder yields its entries is not
 * part of what is tested.
 */
#include "mail/mail_files.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/files.h"
#include "platform/rtl/host_path.h"

namespace {

// Creates the parent folders first, so a test can build a deep tree by naming its files alone. The
// content passes through a string list, which ends the line with a line break, so the file is
// longer than the given text.
void WriteFile(const AnsiString& name, const AnsiString& content = "x") {
  ForceDirectories(ExtractFileDir(name));
  TStringList lines;
  lines.SetText(content);
  lines.SaveToFile(name);
}

// Sorts the caller's list in place, then gives its items joined by commas.
AnsiString Sorted(TStringList& list) {
  list.Sort();
  return list.CommaText();
}

TEST(MailFilesTest, ListsFilesByExtensionAndSubfolders) {
  const AnsiString root = "C:\\lists";
  WriteFile(root + "\\a.CSV");
  WriteFile(root + "\\e.txt");
  WriteFile(root + "\\sub\\b.csv");
  WriteFile(root + "\\sub\\c.txt");
  WriteFile(root + "\\sub\\deep\\d.csv");

  TStringList list;
  // This item has to survive the recursive listing, which adds to the list without clearing it.
  list.Add("kept");
  ListFilesRecursive(root, ".csv", &list);
  EXPECT_EQ(Sorted(list), "C:\\lists\\a.CSV,C:\\lists\\sub\\b.csv,C:\\lists\\sub\\deep\\d.csv,kept");
  list.Clear();
  // The trailing backslash must not be doubled in the paths. An empty extension takes all five
  // files: two in the root, two in sub and one in deep.
  ListFilesRecursive(root + "\\", "", &list);
  EXPECT_EQ(list.Count(), 5);

  // Directly in the folder, the extension compared exactly; folders are no files.
  ListFilesInFolder(root, ".csv", &list);
  EXPECT_EQ(list.Count(), 0);
  ListFilesInFolder(root, "", &list);
  EXPECT_EQ(Sorted(list), "a.CSV,e.txt");
  ListFilesInFolder(root + "\\sub", ".csv", &list);
  EXPECT_EQ(Sorted(list), "b.csv");

  ListSubfolders(root, &list);
  EXPECT_EQ(Sorted(list), "sub");
}

TEST(MailFilesTest, UniqueFolderTakesTheFirstFreeNumberUpTo99) {
  const AnsiString base = "C:\\mails\\S240305140709";
  AnsiString path;
  MakeUniqueFolder(base, path);
  EXPECT_EQ(path, base);
  EXPECT_FALSE(DirectoryExists(base)) << "the base itself is not created";

  ForceDirectories(base);
  MakeUniqueFolder(base, path);
  EXPECT_EQ(path, base + "01");
  EXPECT_TRUE(DirectoryExists(path));

  // Number 01 exists from the call above, so filling 02 to 98 leaves 99 as the only free one.
  for (int n = 2; n <= 98; ++n) ForceDirectories(base + (n < 10 ? "0" : "") + std::to_string(n));
  MakeUniqueFolder(base, path);
  EXPECT_EQ(path, base + "99");
  EXPECT_TRUE(DirectoryExists(path));

  // All taken: the form 99 again, and nothing new.
  TStringList before;
  // The path alone could not tell an existing 99 from a newly made folder; equal counts before and
  // after show that none was added.
  ListSubfolders("C:\\mails", &before);
  MakeUniqueFolder(base, path);
  EXPECT_EQ(path, base + "99");
  TStringList after;
  ListSubfolders("C:\\mails", &after);
  EXPECT_EQ(after.Count(), before.Count());
}

TEST(MailFilesTest, FolderTreeGoesWholeButNeverThroughALink) {
  const AnsiString tree = "C:\\tree";
  WriteFile(tree + "\\a.txt");
  WriteFile(tree + "\\sub\\deep\\b.txt");
  WriteFile(tree + "\\readonly.txt");
  // A read-only file must not stop the removal of the tree.
  FileSetAttr(tree + "\\readonly.txt", faReadOnly);
  WriteFile("C:\\outside\\keep.txt");
  // The link leads out of the tree to the folder holding keep.txt, so removing the tree must take
  // the link and leave that file.
  std::filesystem::create_directory_symlink(HostPath("C:\\outside"), HostPath(tree) + "/link");

  EXPECT_TRUE(DeleteFolderTree(tree));
  EXPECT_FALSE(DirectoryExists(tree));
  EXPECT_TRUE(FileExists("C:\\outside\\keep.txt")) << "the link was followed";

  // The missing folder is created and removed within the call, hence true. The empty name is
  // refused before either step.
  EXPECT_TRUE(DeleteFolderTree("C:\\never_there"));
  EXPECT_FALSE(DeleteFolderTree(""));
}

TEST(MailFilesTest, EmptyFolderLeavesTheFolderEmpty) {
  WriteFile("C:\\work\\a.txt");
  WriteFile("C:\\work\\sub\\b.txt");
  EXPECT_TRUE(EmptyFolderOk("C:\\work"));
  TStringList list;
  ListFilesRecursive("C:\\work", "", &list);
  EXPECT_EQ(list.Count(), 0);
  // The recursive listing gives files only, so an empty subfolder left behind would show up just
  // here.
  ListSubfolders("C:\\work", &list);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_TRUE(DirectoryExists("C:\\work"));
}

TEST(MailFilesTest, DeleteFilesExceptKeepsTheExtensionsInAnyCase) {
  const AnsiString folder = "C:\\Temp";
  // Of these five, b.txt, d and e.cab go: two have extensions that are not in the kept list and d
  // has none. Three deletions make one notice, whose list still counts all five files.
  for (const char* name : {"a.JPG", "b.txt", "c.csv", "d", "e.cab"}) WriteFile(folder + "\\" + name);
  int notices = 0;
  AnsiString noticed;
  DeleteFilesExcept(folder, ".jpg,.csv", [&](const AnsiString& where, TStrings* files_before) {
    ++notices;
    noticed = where + ":" + AnsiString(files_before->Count() == 5 ? "5" : "?");
  });
  TStringList left;
  ListFilesInFolder(folder, "", &left);
  EXPECT_EQ(Sorted(left), "a.JPG,c.csv");
  EXPECT_EQ(notices, 1);
  EXPECT_EQ(noticed, "C:\\Temp:5");

  // One file deleted: no notice.
  WriteFile(folder + "\\f.txt");
  // The folder now holds a.JPG, c.csv and f.txt. Only f.txt goes, and a count of 1 is below what
  // the notice needs.
  notices = 0;
  DeleteFilesExcept(folder, ".jpg,.csv", [&](const AnsiString&, TStrings*) { ++notices; });
  EXPECT_EQ(notices, 0);
  EXPECT_FALSE(FileExists(folder + "\\f.txt"));
}

TEST(MailFilesTest, CopyAndSizeOfFiles) {
  WriteFile("C:\\copy\\a.jpg", "12345");  // five bytes and a line break
  EXPECT_TRUE(CopyFileIfExistsInMail("C:\\copy\\a.jpg", "C:\\copy\\b.jpg"));
  // The text's 5 bytes and the 2 bytes of CR LF make 7, and the copy has the same size.
  EXPECT_EQ(FileSizeInMail("C:\\copy\\b.jpg"), 7);
  EXPECT_FALSE(CopyFileIfExistsInMail("C:\\copy\\missing.jpg", "C:\\copy\\c.jpg"));
  EXPECT_FALSE(FileExists("C:\\copy\\c.jpg"));
  EXPECT_THROW(FileSizeInMail("C:\\copy\\missing.jpg"), EInOutError);
}

TEST(MailFilesTest, ArchiveNamesPrepareAnEmptyWorkFolder) {
  // Writing old.txt also creates the work folder, so the call below takes the branch that empties
  // an existing folder.
  WriteFile("C:\\pack\\K0001240101work\\old.txt");
  TKLZHFnameRec record;
  PrepareArchiveNames("C:\\pack\\K0001240101", "C:\\pack\\K0001240101.cab", record);
  EXPECT_EQ(record.ArchiveName, "C:\\pack\\K0001240101.cab");
  EXPECT_EQ(record.WorkFolder, "C:\\pack\\K0001240101work");
  EXPECT_EQ(record.ListFile, "C:\\pack\\K0001240101work\\K0001240101.txt");
  EXPECT_TRUE(DirectoryExists(record.WorkFolder));
  EXPECT_FALSE(FileExists("C:\\pack\\K0001240101work\\old.txt"));

  // A file where the work folder belongs: the folder cannot be made.
  WriteFile("C:\\pack\\Bwork");
  // The exception is caught by hand because its message is checked too. FAIL records a failure and
  // leaves the test without throwing, so the handler does not catch it.
  try {
    PrepareArchiveNames("C:\\pack\\B", "B.cab", record);
    FAIL() << "no error raised";
  } catch (const Exception& error) {
    EXPECT_EQ(error.Message(), "Cannot create C:\\pack\\Bwork");
  }
}

}  // namespace
