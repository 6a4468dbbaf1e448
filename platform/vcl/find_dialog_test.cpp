/*
 * Drives the find dialog in two ways: by scripts queued in the dialog service, and by operating
 * the real Qt window. The fixture records each OnFind and counts each OnClose, and the tests
 * compare these with the dialog's state. The service is shared, so it is reset before and after
 * each test.
 */
#include "platform/vcl/find_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <vector>

#include "platform/vcl/dialogs.h"
#include "platform/vcl/qt_text.h"

namespace {

class FindDialogTest : public testing::Test {
 protected:
  void SetUp() override {
    DialogService().Reset();
    // Copies the text and options at the moment of firing, since the next press overwrites them in
    // the dialog.
    Dialog.OnFind = [this](TObject*) { Finds.push_back({Dialog.FindText(), Dialog.Options()}); };
    Dialog.OnClose = [this](TObject*) { ++Closes; };
  }
  void TearDown() override { DialogService().Reset(); }

  struct TFind {
    AnsiString Text;
    TFindOptions Options;
  };
  TFindDialog Dialog{nullptr};
  std::vector<TFind> Finds;
  int Closes = 0;
};

TEST_F(FindDialogTest, AScriptPressesFindNextWithTextAndDirectionAndTheDialogStaysOpen) {
  Dialog.SetOptions(frDown | frMatchCase);
  DialogService().ActOnNextCommonDialog<TFindDialog>([](TFindDialog* d) {
    d->FindNext("朝食", true);
    d->FindNext("昼", false);
    return true;
  });
  EXPECT_TRUE(Dialog.Execute());
  ASSERT_EQ(Finds.size(), 2u);
  EXPECT_EQ(Finds[0].Text, "朝食");
  EXPECT_EQ(Finds[0].Options, static_cast<TFindOptions>(frDown | frMatchCase | frFindNext));
  EXPECT_EQ(Finds[1].Text, "昼");
  // The upward press drops frDown and keeps frMatchCase.
  EXPECT_EQ(Finds[1].Options, static_cast<TFindOptions>(frMatchCase | frFindNext));
  EXPECT_EQ(DialogService().LastRequest().FormClass, "TFindDialog");
  EXPECT_EQ(DialogService().LastRequest().Caption, "検索");
  EXPECT_EQ(Closes, 0);

  // Open, it takes further presses, and a second Execute only brings it forward.
  EXPECT_TRUE(Dialog.IsOpen());
  Dialog.FindNext("夕食", true);
  EXPECT_EQ(Finds.back().Text, "夕食");
  EXPECT_TRUE(Dialog.Execute());
  // Still one request: the second Execute did not go through the service.
  EXPECT_EQ(DialogService().Requests().size(), 1u);

  Dialog.CloseDialog();
  // The second close must do nothing, so OnClose is counted once.
  Dialog.CloseDialog();
  EXPECT_EQ(Closes, 1);
  EXPECT_FALSE(Dialog.IsOpen());
  EXPECT_THROW(Dialog.FindNext("x", true), EUnscriptedDialog);
}

TEST_F(FindDialogTest, AScriptThatClosesItOrNoScriptLeavesItClosed) {
  DialogService().ActOnNextCommonDialog<TFindDialog>([](TFindDialog* d) {
    d->FindNext("a", true);
    return false;
  });
  EXPECT_FALSE(Dialog.Execute());
  EXPECT_EQ(Finds.size(), 1u);
  EXPECT_EQ(Closes, 1);
  EXPECT_FALSE(Dialog.IsOpen());
  EXPECT_EQ(DialogService().LastRequest().Result, mrCancel);

  // The script above is used up, so this opening has none and throws. The dialog must not be left
  // marked as open.
  EXPECT_THROW(Dialog.Execute(), EUnscriptedDialog);
  EXPECT_FALSE(Dialog.IsOpen());
}

TEST_F(FindDialogTest, TheLiveDialogFindsWithWhatThePersonSetAndCloses) {
  // Unattended mode is off only around Execute, so that it shows the real window without a script.
  DialogService().SetUnattended(false);
  Dialog.SetFindText("主食");
  Dialog.SetOptions(frHideWholeWord);
  EXPECT_TRUE(Dialog.Execute());
  DialogService().SetUnattended(true);
  QDialog* live = nullptr;
  // The dialog keeps its window private, so it is looked up as the visible top-level dialog with a
  // line edit.
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* d = qobject_cast<QDialog*>(w); d != nullptr && d->isVisible() && d->findChild<QLineEdit*>()) live = d;
  }
  ASSERT_NE(live, nullptr);
  EXPECT_EQ(live->windowTitle(), ToQString("検索"));
  auto* edit = live->findChild<QLineEdit*>();
  EXPECT_EQ(edit->text(), ToQString("主食"));
  // SetOptions replaced the whole set, default frDown included, so the direction shown is up.
  EXPECT_TRUE(live->findChild<QRadioButton*>("UpButton")->isChecked());
  EXPECT_TRUE(live->findChild<QCheckBox*>("WholeWordBox")->isHidden());
  edit->setText(ToQString("副菜"));
  live->findChild<QCheckBox*>("MatchCaseBox")->setChecked(true);
  live->findChild<QRadioButton*>("DownButton")->setChecked(true);
  QPushButton* find = nullptr;
  QPushButton* cancel = nullptr;
  // The find button is the default one, which tells the two apart without their captions.
  for (QPushButton* b : live->findChildren<QPushButton*>()) (b->isDefault() ? find : cancel) = b;
  ASSERT_NE(find, nullptr);
  find->click();
  ASSERT_EQ(Finds.size(), 1u);
  EXPECT_EQ(Finds[0].Text, "副菜");
  // The Hide option survives the press, while the ticked box and the chosen direction are added.
  EXPECT_EQ(Finds[0].Options, static_cast<TFindOptions>(frHideWholeWord | frMatchCase | frDown | frFindNext));
  cancel->click();
  EXPECT_FALSE(Dialog.IsOpen());
  EXPECT_FALSE(live->isVisible());
  EXPECT_EQ(Closes, 1);
}

}  // namespace
