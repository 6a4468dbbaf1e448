/*
 * Runs the text editor as a person would, with clicks, typed text, menu items and dialogs, and
 * checks the lines, settings, files and PDF pages that result. Each test gets its own program
 * folder, since the editor's settings are kept by program. Scripts for a window or dialog are
 * queued before the step that opens it, because that step blocks until the script has answered.
 */
#include "app/clients/text_editor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <QWidget>

#include "app/clients/dish_classes.h"
#include "app/clients/string_lines_test_util.h"
#include "base/folders.h"
#include "base/ini_settings.h"
#include "base/pdf_test_tools.h"
#include "base/text_files.h"
#include "platform/jvcl/jv_panel.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/files.h"
#include "platform/rtl/host_path.h"
#include "platform/rtl/string_list.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/test_harness.h"
#include "platform/vcl/user_input.h"
#include "services/yes_or_no3.h"

namespace {

// Replaces the list's contents and returns the same list, which still belongs to the caller.
TStringList* Fill(TStringList* list, const std::vector<AnsiString>& lines) {
  list->Clear();
  for (const AnsiString& l : lines) list->Add(l);
  return list;
}

// A program folder of the test's own, so that the editor's settings start afresh.
class TextEditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name is part of the path, so tests do not share settings.
    Folder = std::string("C:\\TextEditorTest_") + testing::UnitTest::GetInstance()->current_test_info()->name();
    // Clears what an interrupted earlier run may have left behind.
    std::filesystem::remove_all(HostPath(Folder));
    std::filesystem::create_directories(HostPath(Folder));
    // Has to come before an editor is created, because FormCreate already reads the settings.
    SetProgramFileName(Folder + "\\Tavelin.exe");
    DialogService().Reset();
  }
  void TearDown() override {
    DialogService().Reset();
    SetProgramFileName("");
    std::filesystem::remove_all(HostPath(Folder));
  }
  // Runs the editor over the lines with Action on it; the editor's answer.
  static bool Edit(TStringList* Lines, std::function<void(TPFEditF*)> Action) {
    DialogService().ActOnNextForm<TPFEditF>(Action);
    return PFEdit_Call(Lines);
  }
  // Relies on NewAction naming each menu item after its action, with "Item" added.
  static TMenuItem* Item(TPFEditF* e, const AnsiString& Name) { return Find<TMenuItem>(e, Name + "Item"); }
  AnsiString Folder;
};

TEST_F(TextEditorTest, OkHandsTheEditedLinesBackAndStoppingKeepsTheOldOnes) {
  TStringList lines;
  Fill(&lines, {"b", "a"});
  std::vector<AnsiString> edited;
  EXPECT_TRUE(Edit(&lines, [&](TPFEditF* e) {
    EXPECT_EQ("呼び出し元に結果を戻すには、OKボタンをおします。", e->StatusBar1->Panels()->Items(0)->Text());
    ClickAt(e->Memo1);
    CommitImeText(e->Memo1, "c");
    EXPECT_EQ("編集後の結果を戻すには、OKボタンを押します。", e->StatusBar1->Panels()->Items(0)->Text());
    // Taken before OK, because the form is gone once Edit returns.
    edited = Lines(e->Memo1->Lines());
    PressControl(e->OkBtn);
  }));
  // Makes sure that the typing really changed something; otherwise the next check would also pass
  // for an editor that ignores input.
  EXPECT_NE((std::vector<AnsiString>{"b", "a"}), edited);
  EXPECT_EQ(edited, Lines(&lines));

  EXPECT_FALSE(Edit(&lines, [](TPFEditF* e) {
    e->Memo1->Lines()->Clear();
    PressControl(e->NoBtn);
  }));
  EXPECT_EQ(edited, Lines(&lines));
}

// Closed by its frame after the lines were changed, the editor asks whether to hand them back: OK hands
// them back as its OK button does, NO keeps the old ones. Unchanged, it closes without a question.
TEST_F(TextEditorTest, ClosingByTheFrameAfterAChangeAsksWhetherToHandTheLinesBack) {
  const struct {
    const char* Name;
    const char* Typed;  // nullptr: nothing typed
    bool Ok;
    bool HandedBack;
  } cases[] = {{"OK", "c", true, true}, {"NO", "d", false, false}, {"nothing typed", nullptr, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TStringList lines;
    Fill(&lines, {"b", "a"});
    bool asked = false;
    std::vector<AnsiString> edited;
    const bool ok = Edit(&lines, [&](TPFEditF* e) {
      if (c.Typed != nullptr) {
        ClickAt(e->Memo1);
        CommitImeText(e->Memo1, c.Typed);
      }
      edited = Lines(e->Memo1->Lines());
      // Queued before close(), since the question opens inside that call.
      DialogService().ActOnNextForm<TYesOrNo3F>([&](TYesOrNo3F* q) {
        asked = true;
        EXPECT_NE(AnsiString::npos, q->CkPanel->Caption().find("反映しますか"));
        // The casts give both branches of the conditional the same pointer type.
        ClickAt(c.Ok ? static_cast<TControl*>(q->OkBtn) : static_cast<TControl*>(q->NoBtn));
      });
      // Closes the Qt window itself, which takes the path of the frame's close button and not that
      // of OK or 中止.
      e->Widget()->close();
    });
    EXPECT_EQ(c.Typed != nullptr, asked);
    // Without a question the script stays queued and would otherwise wait for some later form.
    if (!asked) DialogService().Reset();
    EXPECT_EQ(c.HandedBack, ok);
    EXPECT_EQ(c.HandedBack ? edited : (std::vector<AnsiString>{"b", "a"}), Lines(&lines));
  }
}

TEST_F(TextEditorTest, SortingOrdersTheLines) {
  TStringList lines;
  Fill(&lines, {"野菜,副菜", "肉類,主菜", "魚類,副菜", "肉類,主菜"});
  EXPECT_TRUE(Edit(&lines, [](TPFEditF* e) {
    PressControl(e->SootBtn);
    PressControl(e->OkBtn);
  }));
  // The expected order comes from TStringList's own sort, so the test does not fix a collation for
  // Japanese text. The line that occurs twice checks that duplicates survive.
  TStringList sorted;
  Fill(&sorted, {"野菜,副菜", "肉類,主菜", "魚類,副菜", "肉類,主菜"});
  sorted.Sort();
  EXPECT_EQ(Lines(&sorted), Lines(&lines));
}

TEST_F(TextEditorTest, TheFontSizeIsKeptInTheSettingsBetweenShowings) {
  TStringList lines;
  Edit(&lines, [](TPFEditF* e) {
    EXPECT_EQ(10, e->SpinEdit1->Value());
    EXPECT_EQ(10, e->Memo1->Font()->Size());
    e->SpinEdit1->SetValue(60);  // beyond the range: 50
    EXPECT_EQ(50, e->Memo1->Font()->Size());
    e->SpinEdit1->SetValue(14);
    EXPECT_EQ(14, e->Memo1->Font()->Size());
    PressControl(e->NoBtn);
  });
  // The size was stored although the editor was left with 中止. The default of 0 here shows that 14
  // really comes from the settings.
  EXPECT_EQ(14, IniReadInt("PFEditF", "SpinEdit1", 0));
  Edit(&lines, [](TPFEditF* e) {
    EXPECT_EQ(14, e->SpinEdit1->Value());
    EXPECT_EQ(14, e->Memo1->Font()->Size());
    PressControl(e->NoBtn);
  });
}

TEST_F(TextEditorTest, FilesAreOpenedAndSavedThroughTheFileDialogs) {
  const AnsiString source = Folder + "\\参照.Txt";
  const AnsiString target = Folder + "\\保存";
  {
    // Binary mode keeps the \r\n line ends exactly as written.
    std::ofstream out(HostPath(source), std::ios::binary);
    out << AnsiString("肉類,主菜\r\n魚類,副菜\r\n");
  }
  TStringList lines;
  Fill(&lines, {"old"});
  EXPECT_TRUE(Edit(&lines, [&](TPFEditF* e) {
    EXPECT_EQ("Text File|*.Txt|すべてのファイル (*.*)|*.*", e->OpenDialog1->Filter());
    EXPECT_EQ(e->OpenDialog1->Filter(), e->SaveDialog1->Filter());
    EXPECT_EQ("Sanshou", e->SaveDialog1->InitialDir());
    // Cancel changes nothing.
    DialogService().ActOnNextCommonDialog<TOpenDialog>(nullptr);
    // A null script stands for Cancel in the file dialog; one that returns true accepts it.
    Item(e, "FileOpen")->Click();
    EXPECT_EQ((std::vector<AnsiString>{"old"}), Lines(e->Memo1->Lines()));
    DialogService().ActOnNextCommonDialog<TOpenDialog>([&](TOpenDialog* d) {
      d->SetFileName(source);
      return true;
    });
    Item(e, "FileOpen")->Click();
    EXPECT_EQ((std::vector<AnsiString>{"肉類,主菜", "魚類,副菜"}), Lines(e->Memo1->Lines()));
    e->Memo1->Lines()->Add("野菜,汁物");
    // The save dialog starts from the file opened; the name chosen gets the text extension.
    DialogService().ActOnNextCommonDialog<TSaveDialog>([&](TSaveDialog* d) {
      EXPECT_EQ(source, d->FileName());
      // The name has no extension, so the file to look for afterwards is 保存.Txt.
      d->SetFileName(target);
      return true;
    });
    Item(e, "FileSaveAs")->Click();
    // Empties the memo after saving: the file must keep its three lines while the caller gets an
    // empty list back.
    Item(e, "FileNew")->Click();
    EXPECT_EQ(0, e->Memo1->Lines()->Count());
    PressControl(e->OkBtn);
  }));
  EXPECT_TRUE(lines.Count() == 0);
  TStringList saved;
  EXPECT_EQ(3, LoadTextFile(&saved, target + ".Txt", false));
  EXPECT_EQ("野菜,汁物", saved[2]);
}

TEST_F(TextEditorTest, DirSetPointsBothDialogsAtTheFolderAndLoadsTheFile) {
  // The editor is never shown here, as DirSet needs only the components the constructor makes.
  TPFEditF editor(nullptr);
  editor.DirSet(Folder, "Sanshou", "");
  EXPECT_EQ(Folder + "\\Sanshou", editor.OpenDialog1->InitialDir());
  EXPECT_EQ(Folder + "\\Sanshou", editor.SaveDialog1->InitialDir());
  EXPECT_TRUE(FolderExists(Folder + "\\Sanshou"));
  const AnsiString file = Folder + "\\Sanshou\\a.Txt";
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // DirSet loads it.
  std::ofstream(HostPath(file), std::ios::binary) << "x\r\ny\r\n";
  editor.DirSet(Folder, "Sanshou", file);
  EXPECT_EQ(file, editor.SaveDialog1->FileName());
  EXPECT_EQ((std::vector<AnsiString>{"x", "y"}), Lines(editor.Memo1->Lines()));
}

TEST_F(TextEditorTest, PrintingAsksFirstAndPrintsTheLinesOnAsManyPagesAsTheyFill) {
  const AnsiString pdf = Folder + "\\print\\memo.pdf";
  TStringList lines;
  // Enough lines to need a second page at the editor's default font size of 10.
  for (int i = 1; i <= 120; ++i) lines.Add("行" + std::to_string(i));
  pdf_test_tools::TPdfPrinter printer(pdf);
  Edit(&lines, [&](TPFEditF* e) {
    // The print dialog is cancelled first, and no file may appear.
    DialogService().ActOnNextCommonDialog<TPrintDialog>(nullptr);
    Item(e, "FilePrint")->Click();
    EXPECT_FALSE(FileExists(pdf));
    DialogService().ActOnNextCommonDialog<TPrintDialog>([](TPrintDialog*) { return true; });
    Item(e, "FilePrint")->Click();
    EXPECT_FALSE(Printer()->Printing());
    PressControl(e->NoBtn);
  });
  AnsiString words;
  if (!pdf_test_tools::PdfWords(pdf, {"-layout"}, words)) GTEST_SKIP() << "pdftotext is not available";
  // The line break after 行1 keeps it from matching 行10 or 行100.
  for (const char* w : {"行1\n", "行60", "行120"}) EXPECT_NE(AnsiString::npos, words.find(w)) << w;
  // Two pages: one page break between them.
  EXPECT_EQ(2, std::count(words.begin(), words.end(), '\f'));
}

TEST_F(TextEditorTest, APrinterFailureEndsThePrintWithAnInputOutputError) {
  // A file name of over 300 characters exceeds what common file systems allow, so the PDF cannot
  // be created.
  pdf_test_tools::TPdfPrinter printer(Folder + "\\no\\" + AnsiString(300, 'x') + ".pdf");
  TStringList lines;
  lines.Add("a");
  EXPECT_THROW(PrintTextLines(&lines, "ＭＳ ゴシック", 10, "題"), EInOutError);
  // After the failure no job may stay open, or the next print could not begin.
  EXPECT_FALSE(Printer()->Printing());
}

}  // namespace
