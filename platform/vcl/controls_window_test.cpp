// What controls and forms have of the window system: round window shapes, input-method commits, the kept
// pointer clip and input modes, F1 help, captionless forms moved by a control, and a form's restored bounds.
#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "platform/os/html_help.h"
#include "platform/rtl/files.h"
#include "platform/rtl/streams.h"
#include "platform/vcl/application.h"
#include "platform/vcl/bitmap.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/panel.h"
#include "platform/vcl/std_edit.h"
#include "platform/vcl/test_harness.h"

namespace {

class WindowTest : public testing::Test {
 protected:
  void SetUp() override {
    form = std::make_unique<TForm>(nullptr);
    form->SetBounds(40, 30, 300, 200);
    form->SetColor(clBlue);
  }
  void TearDown() override {
    form.reset();
    DialogService().Reset();
  }

  TPanel* NewPanel(TWinControl* Parent, const TRect& Bounds) {
    auto* panel = new TPanel(form.get());
    panel->SetParent(Parent);
    panel->SetBevelOuter(bvNone);
    panel->SetBoundsRect(Bounds);
    return panel;
  }

  std::unique_ptr<TForm> form;
};

TEST_F(WindowTest, ARoundRectRegionShowsTheParentInTheCornersAndTakesNoPointThere) {
  TPanel* button = NewPanel(form.get(), Rect(20, 20, 120, 60));
  button->SetColor(clRed);
  form->Show();
  // As a round button shapes itself: one pixel past its size, corners of 10 by 10.
  button->SetRoundRectRegion(Rect(0, 0, 101, 41), 10, 10);
  EXPECT_TRUE(button->HasWindowRegion());
  std::unique_ptr<TBitmap> shot(GrabControl(form.get()));
  const QImage& image = shot->Image();
  EXPECT_EQ(QColor(image.pixel(20, 20)), QColor(Qt::blue));   // the corner shows the form
  EXPECT_EQ(QColor(image.pixel(70, 40)), QColor(Qt::red));    // the middle is the button
  EXPECT_EQ(QColor(image.pixel(70, 20)), QColor(Qt::red));    // so is the middle of its top edge
  EXPECT_FALSE(button->PtInWindowRegion(Point(0, 0)));
  EXPECT_TRUE(button->PtInWindowRegion(Point(50, 20)));
  EXPECT_TRUE(button->PtInWindowRegion(Point(5, 20)));

  button->ClearWindowRegion();
  EXPECT_FALSE(button->HasWindowRegion());
  EXPECT_TRUE(button->PtInWindowRegion(Point(0, 0)));
  shot.reset(GrabControl(form.get()));
  EXPECT_EQ(QColor(shot->Image().pixel(20, 20)), QColor(Qt::red));
}

TEST_F(WindowTest, EachTextAnInputMethodCommitsIntoAnEditFiresTheEventOnce) {
  auto* edit = new TEdit(form.get());
  edit->SetParent(form.get());
  form->Show();
  std::vector<AnsiString> commits;
  edit->OnImeCommit = [&](TObject* Sender, const AnsiString& Text) {
    EXPECT_EQ(Sender, edit);
    EXPECT_EQ(edit->Text().find(Text) != AnsiString::npos, true);  // already in the edit
    commits.push_back(Text);
  };
  CommitImeText(edit, "山田");
  CommitImeText(edit, "花子");
  EXPECT_EQ(edit->Text(), "山田花子");
  EXPECT_EQ(commits, (std::vector<AnsiString>{"山田", "花子"}));
  // Keys typed without the input method, and a commit that puts nothing in, fire nothing.
  SendKey(edit, 'A');
  edit->SetReadOnly(true);
  CommitImeText(edit, "太郎");
  EXPECT_EQ(edit->Text(), "山田花子a");
  EXPECT_EQ(commits.size(), 2u);
}

TEST_F(WindowTest, PointerClipAndInputModesAreKeptForThoseWhoAsk) {
  const TRect screen = Rect(0, 0, Screen->Width(), Screen->Height());
  TRect clip;
  ASSERT_TRUE(GetClipCursor(clip));
  EXPECT_EQ(clip, screen);
  const TRect inside = Rect(10, 20, 110, 70);
  ASSERT_TRUE(ClipCursor(&inside));
  GetClipCursor(clip);
  EXPECT_EQ(clip, inside);
  // Past the screen's edge the rectangle is cut to it.
  const TRect past = Rect(-50, 10, screen.Right + 50, 30);
  ClipCursor(&past);
  GetClipCursor(clip);
  EXPECT_EQ(clip, Rect(0, 10, screen.Right, 30));
  ClipCursor(nullptr);
  GetClipCursor(clip);
  EXPECT_EQ(clip, screen);

  auto* edit = new TEdit(form.get());
  edit->SetParent(form.get());
  EXPECT_EQ(edit->AppliedImeMode(), imDontCare);
  edit->SetImeMode(imSKata);
  EXPECT_EQ(edit->AppliedImeMode(), imSKata);
  ApplyImeMode(form.get(), imHira);
  EXPECT_EQ(form->AppliedImeMode(), imHira);
}

TEST_F(WindowTest, F1OpensTheNearestHelpContextFromTheFocusedControlUp) {
  TPanel* panel = NewPanel(form.get(), Rect(0, 0, 200, 100));
  auto* edit = new TEdit(form.get());
  edit->SetParent(panel);
  form->Show();
  form->SetActiveControl(edit);
  std::vector<Integer> asked;
  Application->OnHelp = [&](Word Command, Integer Data, bool& CallHelp) {
    EXPECT_EQ(Command, HELP_CONTEXT);
    asked.push_back(Data);
    CallHelp = false;
    return true;
  };
  SendKey(edit, VK_F1);  // no context anywhere
  form->SetHelpContext(10);
  SendKey(edit, VK_F1);
  panel->SetHelpContext(24);
  SendKey(edit, VK_F1);
  edit->SetHelpContext(46);
  SendKey(edit, VK_F1);
  SendKey(edit, VK_F1, ssShift);  // only a plain F1 asks
  // A handler that takes the key keeps the help shut.
  edit->OnKeyDown = [](TObject*, Word& Key, TShiftState) { Key = 0; };
  SendKey(edit, VK_F1);
  EXPECT_EQ(asked, (std::vector<Integer>{10, 24, 46}));

  // Through the viewer: the help file opens when there is one.
  Application->OnHelp = nullptr;
  std::vector<AnsiString> opened;
  SetHtmlHelpLauncher([&](const AnsiString&, const std::vector<AnsiString>& Args) {
    opened.insert(opened.end(), Args.begin(), Args.end());
    return true;
  });
  { TFileStream help("C:\\TavHlp.chm", fmCreate); }
  Application->SetHelpFile("C:\\TavHlp.chm");
  edit->OnKeyDown = nullptr;
  SendKey(edit, VK_F1);
  Application->SetHelpFile("");
  SetHtmlHelpLauncher(nullptr);
  EXPECT_EQ(opened.size(), 1u);
  EXPECT_FALSE(Application->HelpContext(46));
}

TEST_F(WindowTest, ACaptionlessFormIsMovedByItsTitleControl) {
  form->SetCaptionBar(false);
  TPanel* title = NewPanel(form.get(), Rect(0, 0, 300, 30));
  title->OnMouseDown = [&](TObject*, TMouseButton Button, TShiftState, Integer, Integer) {
    if (Button == mbLeft) form->MoveByCaption();
  };
  form->Show();
  EXPECT_FALSE(form->Widget()->windowFlags() & Qt::WindowTitleHint);
  EXPECT_EQ(form->BorderStyle(), bsSizeable);
  DragMouse(title, Point(10, 10), Point(40, 25));
  EXPECT_EQ(form->Left(), 40 + 30);
  EXPECT_EQ(form->Top(), 30 + 15);
  EXPECT_EQ(form->Width(), 300);
  EXPECT_FALSE(form->MovingByCaption());

  form->SetCaptionBar(true);
  EXPECT_TRUE(form->Widget()->windowFlags() & Qt::WindowTitleHint);
}

TEST_F(WindowTest, AMaximisedOrMinimisedFormKeepsItsRestoredBounds) {
  const TRect normal = Rect(40, 30, 340, 230);
  form->Show();
  EXPECT_EQ(form->RestoredBounds(), normal);
  form->SetWindowState(wsMaximized);
  EXPECT_EQ(form->RestoredBounds(), normal);
  // Set while maximised, the restored bounds wait for the form to come back.
  const TRect moved = Rect(60, 50, 460, 350);
  form->SetRestoredBounds(moved);
  EXPECT_EQ(form->WindowState(), wsMaximized);
  EXPECT_EQ(form->RestoredBounds(), moved);
  form->SetWindowState(wsNormal);
  EXPECT_EQ(form->BoundsRect(), moved);
  EXPECT_EQ(form->RestoredBounds(), moved);

  form->SetWindowState(wsMinimized);
  EXPECT_EQ(form->RestoredBounds(), moved);
  form->SetWindowState(wsNormal);
  EXPECT_EQ(form->BoundsRect(), moved);

  // A hidden form's bounds are its restored bounds, whatever state it will show in.
  TForm hidden(nullptr);
  hidden.SetWindowState(wsMaximized);
  hidden.SetBounds(5, 6, 200, 100);
  EXPECT_EQ(hidden.RestoredBounds(), Rect(5, 6, 205, 106));
  hidden.Show();
  EXPECT_EQ(hidden.RestoredBounds(), Rect(5, 6, 205, 106));
}

}  // namespace
