/*
 * Drives the common dialogs without a person: each test queues a lambda on the dialog service,
 * calls Execute or SelectDirectory, then checks the dialog's properties and the request the
 * service recorded. The lambda plays the person, setting properties on the dialog it is handed and
 * returning true for OK or false for Cancel. Scripts wait in the service, which the tests share,
 * so a script has to be queued before the dialog that takes it runs. The fixture checks after each
 * of its tests that none is left over.
 */
#include "platform/vcl/common_dialogs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/vcl/dialogs.h"

namespace {

class CommonDialogsTest : public testing::Test {
 protected:
  // The count is read before Reset, so a script that was queued but that no dialog took fails the
  // test that queued it.
  void TearDown() override {
    EXPECT_EQ(DialogService().PendingCommonDialogScripts(), 0u);
    DialogService().Reset();
  }
};

// Needs no fixture, as nothing here queues a script. "odd|*.a|tail" gives one pair, because "tail"
// has no patterns after it.
TEST(DialogFilter, PairsSplitAtBarsOutsideDoubleByteCharacters) {
  const struct {
    const char* filter;
    std::vector<TFilterPart> parts;
  } cases[] = {
      {"Text File|*.Txt|すべてのファイル (*.*)|*.*", {{"Text File", "*.Txt"}, {"すべてのファイル (*.*)", "*.*"}}},
      {"DFn files (*.dfn)|*.dfn|nnaファイル(*.nna)|*.nna", {{"DFn files (*.dfn)", "*.dfn"}, {"nnaファイル(*.nna)", "*.nna"}}},
      {"ポスター|*.jpg;*.jpeg", {{"ポスター", "*.jpg;*.jpeg"}}},  // ポ ends in 0x7C, the bar's byte
      {"odd|*.a|tail", {{"odd", "*.a"}}},
      {"", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filter);
    EXPECT_EQ(SplitDialogFilter(c.filter), c.parts);
  }
}

TEST_F(CommonDialogsTest, ASaveDialogReturnsTheScriptedNameWithTheDefaultExtension) {
  TSaveDialog dialog(nullptr);
  dialog.SetTitle("名前をつけて保存");
  dialog.SetFilter("Text File|*.Txt|すべてのファイル (*.*)|*.*");
  dialog.SetDefaultExt("*.Txt");
  dialog.SetInitialDir("C:\\Zimra\\Sanshou");
  std::vector<std::string> events;
  // The handlers and the script append to one vector, so its final content proves their order as
  // well as that each ran once.
  dialog.OnShow = [&](TObject*) { events.push_back("show"); };
  dialog.OnClose = [&](TObject*) { events.push_back("close"); };
  DialogService().ActOnNextCommonDialog<TSaveDialog>([&](TSaveDialog* d) {
    events.push_back("script");
    EXPECT_EQ(d->InitialDir(), "C:\\Zimra\\Sanshou");
    d->SetFileName("C:\\Zimra\\Sanshou\\メモ");
    // The index is 1-based, so 2 is the "*.*" pair. The name still gets ".Txt", which shows that
    // the extension comes from DefaultExt and not from the chosen filter.
    d->SetFilterIndex(2);
    return true;
  });
  ASSERT_TRUE(dialog.Execute());
  EXPECT_EQ(dialog.FileName(), "C:\\Zimra\\Sanshou\\メモ.Txt");
  // Asserted rather than expected, so that Strings(0) below is not read from an empty list.
  ASSERT_EQ(dialog.Files()->Count(), 1);
  EXPECT_EQ(dialog.Files()->Strings(0), dialog.FileName());
  EXPECT_EQ(dialog.FilterIndex(), 2);
  EXPECT_EQ(dialog.Options() & ofExtensionDifferent, 0u);
  EXPECT_EQ(events, (std::vector<std::string>{"show", "script", "close"}));
  const TDialogRequest& request = DialogService().LastRequest();
  EXPECT_EQ(request.Kind, dkCommonDialog);
  EXPECT_EQ(request.FormClass, "TSaveDialog");
  EXPECT_EQ(request.Caption, "名前をつけて保存");
  EXPECT_EQ(request.Result, mrOk);
}

TEST_F(CommonDialogsTest, TheDefaultExtensionGoesOnlyOnNamesWithoutOne) {
  const struct {
    const char* ext;
    const char* chosen;
    const char* result;
    bool different;
  } cases[] = {
      {"dfn", "C:\\data\\help", "C:\\data\\help.dfn", false},
      {".dfn", "C:\\data\\help", "C:\\data\\help.dfn", false},
      {"*.dfn", "C:\\data\\help.nna", "C:\\data\\help.nna", true},
      {"dfn", "C:\\my.folder\\help", "C:\\my.folder\\help.dfn", false},  // a dot in a folder is no extension
      {"dfn", "C:\\x\\help.表", "C:\\x\\help.表", true},                // 表 ends in 0x5C, no separator
      {"", "C:\\x\\help", "C:\\x\\help", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chosen);
    // A new dialog for each case, so an ofExtensionDifferent set by one case cannot be seen by the
    // next.
    TOpenDialog dialog(nullptr);
    dialog.SetDefaultExt(c.ext);
    DialogService().ActOnNextCommonDialog<TOpenDialog>([&](TOpenDialog* d) {
      d->SetFileName(c.chosen);
      return true;
    });
    ASSERT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.FileName(), c.result);
    // The masked flag is 128 when set, not 1, so it is made a bool before it is compared.
    EXPECT_EQ((dialog.Options() & ofExtensionDifferent) != 0, c.different);
  }
}

TEST_F(CommonDialogsTest, CancelKeepsTheNameAndEveryFileOfAMultipleChoiceComesBack) {
  TOpenDialog dialog(nullptr);
  dialog.SetFileName("C:\\before.txt");
  DialogService().ActOnNextCommonDialog<TOpenDialog>([](TOpenDialog* d) {
    d->SetFileName("C:\\other.txt");
    return false;
  });
  EXPECT_FALSE(dialog.Execute());
  EXPECT_EQ(DialogService().LastRequest().Result, mrCancel);
  dialog.SetOptions(dialog.Options() | ofAllowMultiSelect);
  // The script fills only Files; FileName must then come from the first entry, "Z:\tmp\a.jpg".
  DialogService().ActOnNextCommonDialog<TOpenDialog>([](TOpenDialog* d) {
    d->Files()->Add("Z:\\tmp\\a.jpg");
    d->Files()->Add("Z:\\tmp\\b.jpg");
    return true;
  });
  ASSERT_TRUE(dialog.Execute());
  EXPECT_EQ(dialog.Files()->Count(), 2);
  EXPECT_EQ(dialog.FileName(), "Z:\\tmp\\a.jpg");
}

TEST_F(CommonDialogsTest, ADialogNobodyScriptedOrScriptedForAnotherClassFails) {
  TOpenDialog open(nullptr);
  EXPECT_THROW(open.Execute(), EUnscriptedDialog);
  // The request is recorded even though Execute threw.
  EXPECT_EQ(DialogService().LastRequest().FormClass, "TOpenDialog");
  TOpenPictureDialog picture(nullptr);
  // TOpenPictureDialog derives from TOpenDialog, yet a script for the base class does not answer
  // it: the class must match exactly.
  DialogService().ActOnNextCommonDialog<TOpenDialog>([](TOpenDialog*) { return true; });
  EXPECT_THROW(picture.Execute(), EUnscriptedDialog);
  EXPECT_TRUE(open.Execute());  // the script was for an open dialog and is still there
  EXPECT_FALSE(SplitDialogFilter(picture.Filter()).empty());
}

TEST_F(CommonDialogsTest, ColourFontAndPrintDialogsGiveBackWhatWasChosen) {
  TColorDialog colour(nullptr);
  DialogService().ActOnNextCommonDialog<TColorDialog>([](TColorDialog* d) {
    d->SetColor(RGB(128, 128, 255));
    return true;
  });
  ASSERT_TRUE(colour.Execute());
  EXPECT_EQ(colour.Color(), RGB(128, 128, 255));

  TFontDialog font(nullptr);
  // The limit counts only with fdLimitSize, which is added to the default options. MinFontSize
  // stays 0, no lower limit, so the scripted size 40 comes back as 20.
  font.SetOptions(font.Options() | fdLimitSize);
  font.SetMaxFontSize(20);
  DialogService().ActOnNextCommonDialog<TFontDialog>([](TFontDialog* d) {
    d->Font()->SetName("ＭＳ ゴシック");
    d->Font()->SetSize(40);
    return true;
  });
  ASSERT_TRUE(font.Execute());
  EXPECT_EQ(font.Font()->Name(), "ＭＳ ゴシック");
  EXPECT_EQ(font.Font()->Size(), 20);

  TPrintDialog print(nullptr);
  DialogService().ActOnNextCommonDialog<TPrintDialog>([](TPrintDialog* d) {
    d->SetCopies(2);
    return false;
  });
  EXPECT_FALSE(print.Execute());
}

TEST_F(CommonDialogsTest, SelectDirectoryGivesTheFolderWithoutItsFinalBackslash) {
  AnsiString folder = "C:\\Zimra";
  DialogService().ActOnNextCommonDialog<TSelectDirectoryDialog>([](TSelectDirectoryDialog* d) {
    // The caller's folder goes in as the dialog's starting Directory.
    EXPECT_EQ(d->Directory(), "C:\\Zimra");
    d->SetDirectory("Z:\\home\\me\\データ\\");
    return true;
  });
  ASSERT_TRUE(SelectDirectory("フォルダの選択", "", folder));
  EXPECT_EQ(folder, "Z:\\home\\me\\データ");
  EXPECT_EQ(DialogService().LastRequest().Caption, "フォルダの選択");
  // A null script answers as Cancel, so folder keeps the value from the call before.
  DialogService().ActOnNextCommonDialog<TSelectDirectoryDialog>(nullptr);
  EXPECT_FALSE(SelectDirectory("フォルダの選択", "", folder));
  EXPECT_EQ(folder, "Z:\\home\\me\\データ");
}

}  // namespace
