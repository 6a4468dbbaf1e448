/*
 * Exercises the shared Application and Screen objects: exceptions, message boxes, idle turns,
 * ownership of forms and data modules, hints, pointers and exit procedures. A test that expects a
 * box queues its answer with AnswerNextMessage first, makes the call, then reads the request the
 * dialog service recorded. Both objects outlive each test, so whatever one test sets on them
 * reaches the next unless TearDown or the test itself puts it back. Forms made through CreateForm
 * must be freed for the same reason, or they would still count as the application's own.
 */
#include "platform/vcl/application.h"

#include <gtest/gtest.h>

#include <QCursor>
#include <QGuiApplication>
#include <QTimer>

#include <QWidget>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/host_path.h"
#include "platform/vcl/data_module.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/panel.h"
#include "platform/vcl/test_harness.h"

namespace {

// Clears the state that tests share through Application and the dialog service, so that they can
// run in any order.
class ApplicationTest : public testing::Test {
 protected:
  // The handlers capture locals of the test body that has just ended, so they are dropped here
  // before anything can call them. OnHint goes before the hint is emptied, so that this change is
  // not reported.
  void TearDown() override {
    // An answer still queued means that a box the test expected was not shown. It is checked
    // before Reset clears the service.
    EXPECT_EQ(DialogService().PendingMessageAnswers(), 0u);
    DialogService().Reset();
    Application->OnException = nullptr;
    Application->OnIdle = nullptr;
    Application->OnHint = nullptr;
    Application->SetHint("");
  }
};

// The first click throws inside Run, and the second can only be handled if the loop survived the
// first. Run returns because the second click calls Terminate.
TEST_F(ApplicationTest, AnExceptionInAClickReachesTheDefaultHandlerAndTheLoopGoesOn) {
  TForm* main = nullptr;
  Application->CreateForm(main);
  auto* failing = new TPanel(main);
  failing->SetParent(main);
  failing->OnClick = [](TObject*) { throw Exception("保存できません"); };
  auto* closing = new TPanel(main);
  closing->SetParent(main);
  // Ten pixels below the first panel, so the two do not overlap.
  closing->SetTop(failing->Height() + 10);
  bool secondClick = false;
  closing->OnClick = [&](TObject*) {
    secondClick = true;
    Application->Terminate();
  };
  // Queued before Run, because the box opens inside the loop, where the test has no turn to answer
  // it.
  DialogService().AnswerNextMessage(IDOK);
  // Both presses arrive through the loop, one after the other.
  QTimer::singleShot(0, [&] { PressControl(failing); });
  QTimer::singleShot(0, [&] { PressControl(closing); });
  Application->Run();
  EXPECT_TRUE(secondClick);
  ASSERT_EQ(DialogService().Requests().size(), 1u);
  const TDialogRequest& box = DialogService().LastRequest();
  EXPECT_EQ(box.Text, "保存できません.");
  EXPECT_EQ(box.Caption, Application->Title());
  EXPECT_EQ(box.DlgType, mtError);
  EXPECT_EQ(box.Buttons, std::vector<TModalResult>{IDOK});
  // Freed by hand, since a form left behind would remain MainForm and the data module test starts
  // from having none.
  delete main;
}

// The rule compares character codes, not punctuation: '!' (0x21) is below '.' (0x2E) and stays as
// it is, while '>' (0x3E) is above and gets a period. A final '.' is not above itself, and an
// empty message has no last character to compare.
TEST_F(ApplicationTest, TheErrorBoxEndsTheMessageWithAPeriodUnlessItsLastCharacterIsBelowOne) {
  const struct {
    const char* message;
    const char* shown;
  } cases[] = {
      {"Disk full", "Disk full."}, {"Disk full.", "Disk full."}, {"Stop!", "Stop!"},
      {"Bad value <x>", "Bad value <x>."}, {"在庫なし", "在庫なし."}, {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    DialogService().AnswerNextMessage(IDOK);
    Application->ShowException(Exception(c.message));
    EXPECT_EQ(DialogService().LastRequest().Text, c.shown);
  }
}

// HandleException works on the exception being handled at that moment, so each call sits inside a
// catch block. An abort leaves no box, and a handler that takes an exception replaces the box.
TEST_F(ApplicationTest, AnAbortIsSilentAndAnOnExceptionHandlerTakesTheRest) {
  try {
    Abort();
  } catch (...) {
    Application->HandleException(nullptr);
  }
  EXPECT_TRUE(DialogService().Requests().empty());

  std::vector<std::string> heard;
  Application->OnException = [&](TObject*, const Exception& E) { heard.push_back("application " + E.Message()); };
  // Made without an owner, so that the reset below decides exactly when it stops listening.
  auto events = std::make_unique<TApplicationEvents>(nullptr);
  events->OnException = [&](TObject*, const Exception& E) { heard.push_back("events " + E.Message()); };
  try {
    throw EConvertError("bad");
  } catch (...) {
    Application->HandleException(nullptr);
  }
  events.reset();
  try {
    // Not one of the library's own exceptions, yet the handler receives it as an Exception with
    // the same text.
    throw std::runtime_error("plain");
  } catch (...) {
    Application->HandleException(nullptr);
  }
  // The application's own handler hears an exception before the TApplicationEvents object does.
  // The last entry has no partner because that object was freed by then.
  EXPECT_EQ(heard, (std::vector<std::string>{"application bad", "events bad", "application plain"}));
  EXPECT_TRUE(DialogService().Requests().empty());
}

// Code below the visual layer hands its caught exceptions to the runtime's hook: it reaches the newest
// application object, with the sender, also while that object frees its data modules, and falls back to the
// older one when that object has gone.
TEST_F(ApplicationTest, TheRuntimeExceptionHookReachesTheNewestApplicationObject) {
  std::vector<std::string> heard;
  // Calls the hook from within the catch block, as runtime code would, so the exception is still
  // current when the application object looks at it.
  auto raiseThroughHook = [](TObject* Sender, const char* Text) {
    try {
      throw Exception(Text);
    } catch (...) {
      ApplicationHandleException(Sender);
    }
  };
  TComponent sender(nullptr);
  Application->OnException = [&](TObject* Sender, const Exception& E) {
    heard.push_back((Sender == &sender ? "program " : "program, other sender ") + E.Message());
  };
  raiseThroughHook(&sender, "one");
  {
    // Becomes the newest application object until the block ends, after which the hook must find
    // the global one again.
    TApplication local(nullptr);
    local.OnException = [&](TObject*, const Exception& E) { heard.push_back("local " + E.Message()); };
    raiseThroughHook(&sender, "two");
    // Owned by local and so freed during its destruction. The exception raised from OnDestroy must
    // still reach local's handler, not the older object's.
    auto* module = new TDataModule(&local);
    module->OnDestroy = [&](TObject*) { raiseThroughHook(&sender, "freeing"); };
  }
  raiseThroughHook(&sender, "three");
  EXPECT_EQ(heard, (std::vector<std::string>{"program one", "local two", "local freeing", "program three"}));
  EXPECT_TRUE(DialogService().Requests().empty());
}

// One flags value packs three choices: MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2 is 0x04 + 0x20 +
// 0x100 = 0x124, giving Yes and No, the question icon and No as default. IDCANCEL is the cancel
// button where the set has one, a lone OK serves as its own, and the other sets have none. A
// default past the end, the third of two buttons, falls on the last one.
TEST_F(ApplicationTest, MessageBoxFlagsChooseButtonsIconAndDefault) {
  const struct {
    const char* name;
    Cardinal flags;
    std::vector<TModalResult> buttons;
    TModalResult defaultButton;
    TModalResult cancelButton;
    TMsgDlgType type;
    TModalResult answer;
  } cases[] = {
      {"ok", MB_OK, {IDOK}, IDOK, IDOK, mtCustom, IDOK},
      {"yes no, second default", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, {IDYES, IDNO}, IDNO, mrNone,
       mtConfirmation, IDYES},
      {"ok cancel warning", MB_OKCANCEL | MB_ICONEXCLAMATION, {IDOK, IDCANCEL}, IDOK, IDCANCEL, mtWarning, IDCANCEL},
      {"abort retry ignore, third", MB_ABORTRETRYIGNORE | MB_ICONSTOP | MB_DEFBUTTON3, {IDABORT, IDRETRY, IDIGNORE},
       IDIGNORE, mrNone, mtError, IDRETRY},
      {"yes no cancel", MB_YESNOCANCEL | MB_ICONINFORMATION, {IDYES, IDNO, IDCANCEL}, IDYES, IDCANCEL, mtInformation,
       IDNO},
      {"retry cancel, default past the end", MB_RETRYCANCEL | MB_DEFBUTTON3, {IDRETRY, IDCANCEL}, IDCANCEL, IDCANCEL,
       mtCustom, IDRETRY},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DialogService().AnswerNextMessage(c.answer);
    // Apart from the lone OK, each case answers with a button other than the default, so returning
    // the default by mistake would fail.
    EXPECT_EQ(Application->MessageBox("本文", "題", c.flags), c.answer);
    const TDialogRequest& box = DialogService().LastRequest();
    EXPECT_EQ(box.Caption, "題");
    EXPECT_EQ(box.Text, "本文");
    EXPECT_EQ(box.Buttons, c.buttons);
    EXPECT_EQ(box.DefaultButton, c.defaultButton);
    EXPECT_EQ(box.CancelButton, c.cancelButton);
    EXPECT_EQ(box.DlgType, c.type);
  }
}

// Turns one and two leave Done false and are followed at once by another. The third sets it true
// and terminates, so Run must notice the end after an idle turn, without an event to wake it.
TEST_F(ApplicationTest, IdleRunsWhenTheQueueIsEmptyAndCanEndTheLoop) {
  TForm* main = nullptr;
  Application->CreateForm(main);
  int idles = 0;
  Application->OnIdle = [&](TObject*, bool& Done) {
    ++idles;
    Done = idles >= 3;  // not done: called again without waiting
    if (idles == 3) Application->Terminate();
  };
  Application->Run();
  EXPECT_EQ(idles, 3);
  delete main;
}

TEST_F(ApplicationTest, CreateFormMakesTheFirstFormTheMainOneAndRunsOnCreateOnce) {
  struct TCounted : TForm {
    // Runs OnCreate from the constructor through DoCreate. CreateForm also sees to OnCreate, so a
    // count of one shows that the two do not add up.
    explicit TCounted(TComponent* AOwner) : TForm(AOwner) {
      OnCreate = [this](TObject*) { ++Creates; };
      DoCreate();
    }
    int Creates = 0;
  };
  TCounted* first = nullptr;
  TCounted* second = nullptr;
  Application->CreateForm(first);
  Application->CreateForm(second);
  EXPECT_EQ(first->Owner(), Application);
  EXPECT_EQ(Application->MainForm(), first);
  EXPECT_EQ(first->Creates, 1);
  EXPECT_EQ(second->Creates, 1);
  delete first;
  // The second form still exists but is not promoted when the main form goes.
  EXPECT_EQ(Application->MainForm(), nullptr);
  delete second;
}

TEST_F(ApplicationTest, ADataModuleMadeByCreateFormIsCreatedButNeverTheMainFormAndIsFreedWithTheRest) {
  std::vector<std::string> log;
  struct TModule : TDataModule {
    TModule(TComponent* AOwner) : TDataModule(AOwner) {}
  };
  TModule* module = nullptr;
  Application->CreateForm(module);
  EXPECT_EQ(Application->MainForm(), nullptr);
  module->OnDestroy = [&](TObject*) { log.push_back("module destroy"); };
  TForm* form = nullptr;
  Application->CreateForm(form);
  EXPECT_EQ(Application->MainForm(), form);
  form->OnDestroy = [&](TObject*) { log.push_back("form destroy"); };
  // The form was made after the module, so it goes first, and each OnDestroy runs while its object
  // is still whole.
  Application->DestroyForms();
  EXPECT_EQ(Application->ComponentCount(), 0);
  EXPECT_EQ(Application->MainForm(), nullptr);
  EXPECT_EQ(log, (std::vector<std::string>{"form destroy", "module destroy"}));
}

TEST_F(ApplicationTest, TheTitleIsTheProgramNameUntilSet) {
  EXPECT_EQ(Application->Title(), "platform_vcl_tests");
  Application->SetTitle("Tavelin 2.0");
  EXPECT_EQ(Application->Title(), "Tavelin 2.0");
  // SetTitle has no way back to the unset state, so the same text is stored for the tests that
  // follow.
  Application->SetTitle("platform_vcl_tests");
}

// The hint starts empty, so "a" and "b" each count as a change, while the repeated "a" does not.
TEST_F(ApplicationTest, OnHintFiresWhenTheHintChanges) {
  int hints = 0;
  Application->OnHint = [&](TObject*) { ++hints; };
  Application->SetHint("a");
  Application->SetHint("a");
  Application->SetHint("b");
  EXPECT_EQ(hints, 2);
}

TEST_F(ApplicationTest, TheScreenCursorOverridesEveryControlUntilDefaultAgain) {
  Screen->SetCursor(crHourGlass);
  ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
  Screen->SetCursor(crDefault);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_EQ(Screen->Cursors(crHandPoint).shape(), Qt::PointingHandCursor);
  Screen->SetCursors(1, QCursor(Qt::CrossCursor));
  EXPECT_EQ(Screen->Cursors(1).shape(), Qt::CrossCursor);
  // Index 2 was not registered, so it gives the arrow.
  EXPECT_EQ(Screen->Cursors(2).shape(), Qt::ArrowCursor);
}

// A 32 x 32 pointer file with its hot spot at (3, 4): directory, one entry, a bottom-up 32-bit bitmap of
// twice the height and its AND mask.
std::string PointerFileBytes() {
  std::string b;
  auto word = [&b](int v) { b += static_cast<char>(v & 0xFF); b += static_cast<char>((v >> 8) & 0xFF); };
  auto dword = [&](int v) { word(v & 0xFFFF); word((v >> 16) & 0xFFFF); };
  // Four bytes for each of 1024 pixels make 4096; the mask has one bit per pixel, 4 bytes a row,
  // 128 in all.
  const int pixels = 32 * 32 * 4, mask = 32 * 4;
  word(0); word(2); word(1);
  b += '\x20'; b += '\x20'; b += '\0'; b += '\0';
  // A pointer's directory entry holds the hot spot where an icon's has planes and bit count. Then
  // come the data size, 40 + 4096 + 128 = 4264, and its offset, 22, just past the 6-byte directory
  // and this 16-byte entry.
  word(3); word(4); dword(40 + pixels + mask); dword(6 + 16);
  dword(40); dword(32); dword(64); word(1); word(32);
  dword(0); dword(pixels + mask); dword(0); dword(0); dword(0); dword(0);
  b += std::string(pixels, '\x7F');
  b += std::string(mask, '\0');
  return b;
}

TEST_F(ApplicationTest, APointerFileKeepsItsHotSpot) {
  const AnsiString file = "C:\\pointer_test.cur";
  // The temporary stream closes at the end of the statement, so the file is complete before it is
  // loaded.
  std::ofstream(HostPath(file), std::ios::binary) << PointerFileBytes();
  ASSERT_TRUE(Screen->LoadCursorFromFile(3, file));
  EXPECT_EQ(Screen->Cursors(3).shape(), Qt::BitmapCursor);
  EXPECT_EQ(Screen->Cursors(3).hotSpot(), QPoint(3, 4));
  EXPECT_FALSE(Screen->LoadCursorFromFile(4, "C:\\no_such_pointer.cur"));
  Screen->ResetCursors(3);
  EXPECT_FALSE(Screen->HasOwnCursor(3));
}

// One form is made before the pointer is set and one after, since both existing and new forms must
// show it.
TEST_F(ApplicationTest, TheProgramsDefaultPointerShowsOnItsFormsOnlyUntilReset) {
  TForm before(nullptr);
  TForm own(nullptr);
  own.SetCursor(crHandPoint);
  Screen->SetCursors(crDefault, QCursor(Qt::CrossCursor));
  TForm after(nullptr);
  EXPECT_EQ(before.Widget()->cursor().shape(), Qt::CrossCursor);
  EXPECT_EQ(after.Widget()->cursor().shape(), Qt::CrossCursor);
  EXPECT_EQ(own.Widget()->cursor().shape(), Qt::PointingHandCursor);  // a pointer of its own stays
  own.SetCursor(crDefault);
  EXPECT_EQ(own.Widget()->cursor().shape(), Qt::CrossCursor);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);  // nothing beyond the program's windows
  // The Screen object outlives the test, so the default pointer has to be given back here.
  Screen->ResetCursors(crDefault);
  EXPECT_EQ(before.Widget()->cursor().shape(), Qt::ArrowCursor);
  EXPECT_EQ(own.Widget()->cursor().shape(), Qt::ArrowCursor);
}

}  // namespace

namespace {

// The middle procedure raises, which must neither stop the one added first nor be lost. The second
// RunExitProcs finds an empty list, so the count stays at two.
TEST_F(ApplicationTest, ExitProceduresRunOnceLastAddedFirstPastOneThatRaises) {
  std::vector<std::string> ran;
  std::vector<std::string> errors;
  Application->OnException = [&](TObject*, const Exception& E) { errors.push_back(E.Message()); };
  AddExitProc([&] { ran.push_back("first"); });
  AddExitProc([&] { throw Exception("fonts not written"); });
  AddExitProc([&] { ran.push_back("last"); });
  RunExitProcs();
  EXPECT_EQ(ran, (std::vector<std::string>{"last", "first"}));
  EXPECT_EQ(errors, std::vector<std::string>{"fonts not written"});
  RunExitProcs();
  EXPECT_EQ(ran.size(), 2u);
}

}  // namespace
