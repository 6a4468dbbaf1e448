/*
 * Checks the sound and pointer routines without a sound device. The fixture installs a player that
 * records file names, so a test reads from heard_ what would have been played and in which order.
 * The switch and the sound folder are program-wide, so the fixture saves them before each test and
 * puts them back afterwards. The pointer tests use real forms and compare screen positions.
 */
#include "mail/mail_sounds.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "base/folders.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/sound.h"
#include "platform/vcl/std_ctrls.h"

namespace {

// Hears every sound instead of the device; a file whose name contains "missing" cannot be played.
class MailSoundTest : public testing::Test {
 protected:
  void SetUp() override {
    savedSwitch_ = SoundSwitch;
    savedFolder_ = SoundFolder;
    SoundFolder = "C:\\Prog\\Sound";
    // The return value decides what follows: false stands for a file that cannot be played and
    // makes PlayWaveFileInMail fall back to the default sound.
    SetSoundPlayer([this](const AnsiString& file, bool async) {
      heard_.push_back(file);
      EXPECT_TRUE(async);
      return file.find("missing") == AnsiString::npos;
    });
  }
  void TearDown() override {
    // The recorder holds a pointer to this fixture, so it must be gone before the fixture is
    // destroyed.
    SetSoundPlayer(nullptr);
    SoundSwitch = savedSwitch_;
    SoundFolder = savedFolder_;
  }
  std::vector<AnsiString> heard_;
  bool savedSwitch_ = false;
  AnsiString savedFolder_;
};

TEST_F(MailSoundTest, NumberedSoundsPlayTheirFilesFromTheSoundFolder) {
  SoundSwitch = true;
  // The last two rows, 14 and -1, lie outside the numbered cases and reach the default name.
  const struct {
    Integer No;
    const char* File;
  } cases[] = {{0, "wNO.wav"},       {1, "wOK.wav"},       {2, "wClose.wav"},   {3, "wquest.wav"},
               {4, "wArara.wav"},    {5, "wclik.wav"},     {6, "wStart.wav"},   {7, "wDING.wav"},
               {8, "wSubStart.WAV"}, {9, "wSubStart.WAV"}, {10, "WQui.wav"},    {11, "type.wav"},
               {12, "newalert.wav"}, {13, "online.wav"},   {14, "clickerx.wav"}, {-1, "clickerx.wav"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.No);
    // Emptied for each row, so that the size check counts this row's sound alone.
    heard_.clear();
    PlaySoundNoInMail(c.No);
    ASSERT_EQ(heard_.size(), 1u);
    EXPECT_EQ(heard_[0], AnsiString("C:\\Prog\\Sound\\") + c.File);
  }
}

TEST_F(MailSoundTest, SwitchOffSilencesNumberedSoundsButNotPlayWaveFile) {
  SoundSwitch = false;
  PlaySoundNoInMail(1);
  PlayOkSoundInMail(true);
  EXPECT_TRUE(heard_.empty());
  // The same file that stayed silent as sound 1 is heard here, because this call does not consult
  // the switch.
  PlayWaveFileInMail("wOK.wav");
  ASSERT_EQ(heard_.size(), 1u);
  EXPECT_EQ(heard_[0], "C:\\Prog\\Sound\\wOK.wav");
}

TEST_F(MailSoundTest, OkSoundFollowsTheFlag) {
  SoundSwitch = true;
  PlayOkSoundInMail(true);
  PlayOkSoundInMail(false);
  ASSERT_EQ(heard_.size(), 2u);
  EXPECT_EQ(heard_[0], "C:\\Prog\\Sound\\wOK.wav");
  EXPECT_EQ(heard_[1], "C:\\Prog\\Sound\\wNO.wav");
}

TEST_F(MailSoundTest, FileThatCannotPlayGivesTheDefaultSound) {
  PlayWaveFileInMail("missing.wav");
  // The refused file is recorded before the player returns false, so it stands first and the
  // fallback second.
  ASSERT_EQ(heard_.size(), 2u);
  EXPECT_EQ(heard_[0], "C:\\Prog\\Sound\\missing.wav");
  EXPECT_EQ(heard_[1], "");  // the default sound
}

TEST_F(MailSoundTest, PointerGoesToThePlaceOfEachKindAndTheControlTakesTheFocus) {
  std::unique_ptr<TForm> form(new TForm(nullptr));
  form->SetBounds(100, 100, 300, 200);
  auto* button = new TButton(form.get());
  button->SetParent(form.get());
  button->SetBounds(20, 30, 100, 40);
  auto* other = new TButton(form.get());
  other->SetParent(form.get());
  other->SetBounds(20, 100, 100, 40);
  form->Show();
  other->SetFocus();
  const struct {
    Integer Kind;
    // For a button of 100 by 40: half width is 50, the middle is 40 / 2 = 20, 15 above the bottom
    // is 40 - 15 = 25, and 10 right of the edge is 100 + 10 = 110.
    TPoint Client;
  } cases[] = {{0, {50, 15}}, {1, {50, 20}}, {2, {50, 25}}, {3, {110, 20}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Kind);
    // The focus goes back to the other button each time, so Focused() below proves that this very
    // call moved it.
    other->SetFocus();
    MoveMouseToControlInMail(button, 3, c.Kind);
    EXPECT_EQ(Mouse->CursorPos(), button->ClientToScreen(c.Client));
    EXPECT_TRUE(button->Focused());
  }
}

TEST_F(MailSoundTest, ControlThatCannotTakeTheFocusStillGetsThePointer) {
  std::unique_ptr<TForm> form(new TForm(nullptr));
  auto* button = new TButton(form.get());
  button->SetParent(form.get());
  button->SetBounds(10, 10, 60, 30);
  // A disabled control cannot take the focus; the pointer must still reach its middle, (30, 15)
  // for 60 by 30.
  button->SetEnabled(false);
  form->Show();
  EXPECT_NO_THROW(MoveMouseToControlInMail(button, 1, 1));
  EXPECT_EQ(Mouse->CursorPos(), button->ClientToScreen(Point(30, 15)));
}

TEST_F(MailSoundTest, HighlightRemembersTheColourAndClicks) {
  SoundSwitch = true;
  TButton button(nullptr);
  button.SetColor(clYellow);
  HighlightControl(&button);
  EXPECT_EQ(HighlightedControlColor, clYellow);
  EXPECT_EQ(button.Color(), kHighlightColorInMail);
  ASSERT_EQ(heard_.size(), 1u);
  EXPECT_EQ(heard_[0], "C:\\Prog\\Sound\\wclik.wav");
}

}  // namespace
