/*
 * Answers the dialogs by script: the dialog tests queue an action with ActOnNextCommonDialog and
 * then call the function, and the action checks how the dialog was set up before it picks a path
 * or cancels. The files lie in a scratch folder, C:\DlgTest, that is made afresh before a test and
 * removed after it.
 */
#include "base/file_dialogs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/rtl/host_path.h"
#include "platform/vcl/bitmap.h"
#include "platform/vcl/common_dialogs.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/picture.h"

namespace {

class FileDialogsTest : public testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::remove_all(HostPath("C:\\DlgTest"));
    std::filesystem::create_directories(HostPath("C:\\DlgTest\\btext"));
  }
  void TearDown() override {
    // A script still waiting means that a dialog the test expected was never opened. The count is
    // read before Reset so that the test that queued the script is the one that fails.
    EXPECT_EQ(DialogService().PendingCommonDialogScripts(), 0u);
    DialogService().Reset();
    std::filesystem::remove_all(HostPath("C:\\DlgTest"));
  }
};

TEST_F(FileDialogsTest, FileDialogsStartAsAskedAndGiveTheChoiceOrNothing) {
  const AnsiString filter = "ツリーファイル|*.tvt|すべて|*.*";
  for (bool save : {false, true}) {
    for (bool ok : {true, false}) {
      SCOPED_TRACE(testing::Message() << (save ? "save" : "open") << (ok ? " chosen" : " cancelled"));
      // Takes the base class TOpenDialog so that one set of checks serves both dialogs. Its result
      // is the user's answer, true for a choice and false for a cancel.
      auto act = [&](TOpenDialog* d) {
        EXPECT_EQ(d->InitialDir(), "C:\\DlgTest\\btext");
        EXPECT_EQ(d->Filter(), filter);
        EXPECT_EQ(d->DefaultExt(), "tvt");
        EXPECT_EQ(d->FileName(), "料理分類.tvt");
        EXPECT_NE(d->Options() & ofOverwritePrompt, 0u);
        // Set even when the answer is a cancel, so the expected "" shows that the name is dropped
        // then.
        d->SetFileName("C:\\DlgTest\\btext\\新分類.tvt");
        return ok;
      };
      AnsiString chosen;
      if (save) {
        DialogService().ActOnNextCommonDialog<TSaveDialog>([&](TSaveDialog* d) { return act(d); });
        chosen = SaveFileDialog("C:\\DlgTest\\btext", filter, "tvt", "料理分類.tvt");
      } else {
        DialogService().ActOnNextCommonDialog<TOpenDialog>([&](TOpenDialog* d) { return act(d); });
        chosen = OpenFileDialog("C:\\DlgTest\\btext", filter, "tvt", "料理分類.tvt");
      }
      EXPECT_EQ(chosen, ok ? "C:\\DlgTest\\btext\\新分類.tvt" : "");
    }
  }
}

TEST_F(FileDialogsTest, FolderBrowserGivesAnExistingChoiceNothingForAMissingOneAndTheDefaultOnCancel) {
  const struct {
    const char* Chosen;  // nullptr: cancelled
    const char* Result;
  } cases[] = {
      {"C:\\DlgTest\\btext", "C:\\DlgTest\\btext"},
      {"C:\\DlgTest\\nowhere", ""},
      {nullptr, "C:\\DlgTest\\DBSJ"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Chosen != nullptr ? c.Chosen : "cancelled");
    DialogService().ActOnNextCommonDialog<TSelectDirectoryDialog>([&](TSelectDirectoryDialog* d) {
      EXPECT_EQ(d->Title(), "ﾃﾞﾚｸﾄﾘ-の指定");
      EXPECT_EQ(d->Directory(), "C:\\DlgTest\\DBSJ");
      // SetUp does not create the DBSJ folder, so the cancel case also shows that the default
      // comes back without a check that it exists.
      if (c.Chosen == nullptr) return false;
      d->SetDirectory(c.Chosen);
      return true;
    });
    EXPECT_EQ(SelectFolderDialog("ﾃﾞﾚｸﾄﾘ-の指定", "", "C:\\DlgTest\\DBSJ"), c.Result);
  }
}

TEST_F(FileDialogsTest, APictureIsLoadedOnlyFromAFileThatExists) {
  TBitmap bitmap;
  bitmap.SetSize(3, 2);
  bitmap.SaveToFile("C:\\DlgTest\\btext\\dish.bmp");
  TPicture picture;
  EXPECT_FALSE(LoadPictureIfExists(&picture, "C:\\DlgTest\\btext\\none.bmp"));
  EXPECT_EQ(picture.Graphic(), nullptr);
  EXPECT_FALSE(LoadPictureIfExists(&picture, ""));
  ASSERT_TRUE(LoadPictureIfExists(&picture, "C:\\DlgTest\\btext\\dish.bmp"));
  EXPECT_EQ(picture.Width(), 3);
  // A later missing file leaves the picture shown.
  EXPECT_FALSE(LoadPictureIfExists(&picture, "C:\\DlgTest\\btext\\none.bmp"));
  // The height is still that of the 3 by 2 bitmap loaded before.
  EXPECT_EQ(picture.Height(), 2);
}

}  // namespace
