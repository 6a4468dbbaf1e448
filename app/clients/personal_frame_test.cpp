// The personal-data frame's rules: which entry the check stops at (the first empty one, then the first out
// of its range), what a complete set of entries puts into the record, and the birthday an age typed over
// another birthday gives, at the turn of the year.
#include "app/clients/personal_frame.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/body_metrics.h"
#include "base/ages.h"
#include "base/date_texts.h"
#include "controls/pl_date_edit.h"
#include "platform/vcl/buttons.h"
#include "platform/vcl/label.h"
#include "platform/vcl/panel.h"
#include "platform/vcl/static_text.h"
#include "platform/vcl/test_harness.h"
#include "platform/vcl/std_edit.h"
#include "platform/vcl/std_lists.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/strings.h"

namespace {

// Day number of a calendar date: the cast drops the time fraction of the TDateTime, giving the
// whole number that BirthDayForTypedAge takes and returns.
Integer Day(Word y, Word m, Word d) { return static_cast<Integer>(EncodeDate(y, m, d)); }

// One set of entries that passes every check. The cases below each spoil a fresh copy of it, so a
// failure can only come from the entry that was changed.
TKnjEntries Filled() {
  TKnjEntries e;
  e.Name = "やまだ";
  e.Age = "45";
  e.SexIndex = 1;
  e.ActivityIndex = 1;
  e.Height = "160";
  e.Weight = "60";
  e.Waist = "80";
  return e;
}

TEST(PersonalFrameCheck, StopsAtTheFirstEmptyOrOutOfRangeEntry) {
  struct Case {
    const char* What;
    void (*Change)(TKnjEntries&);
    Integer Expected;
  };
  // Index -1 counts as an empty entry while 6 for sex or 3 for activity is out of range, yet both
  // kinds report the same entry number. Limits are tried on both sides where they matter: age 120
  // passes and 121 fails, and waist 200 is still valid. Age 300 is there because squeezed into one
  // byte it would become 300 - 256 = 44, a valid age, so the range has to be tested before any
  // narrowing.
  const Case cases[] = {
      {"all valid", [](TKnjEntries&) {}, keOk},
      {"blank name", [](TKnjEntries& e) { e.Name = "  "; }, keName},
      {"empty age before empty waist", [](TKnjEntries& e) { e.Age = ""; e.Waist = ""; }, keAge},
      {"no sex chosen", [](TKnjEntries& e) { e.SexIndex = -1; }, keSex},
      {"no activity chosen", [](TKnjEntries& e) { e.ActivityIndex = -1; }, keActivity},
      {"empty waist", [](TKnjEntries& e) { e.Waist = ""; }, keWaist},
      {"waist 5", [](TKnjEntries& e) { e.Waist = "5"; }, keWaist},
      {"waist 200", [](TKnjEntries& e) { e.Waist = "200"; }, keOk},
      {"height 230", [](TKnjEntries& e) { e.Height = "230"; }, keHeight},
      {"height not a number", [](TKnjEntries& e) { e.Height = "abc"; }, keHeight},
      {"weight 251", [](TKnjEntries& e) { e.Weight = "251"; }, keWeight},
      {"age 0", [](TKnjEntries& e) { e.Age = "0"; }, keAge},
      {"age 121", [](TKnjEntries& e) { e.Age = "121"; }, keAge},
      {"age 300 must not wrap", [](TKnjEntries& e) { e.Age = "300"; }, keAge},
      {"age 120", [](TKnjEntries& e) { e.Age = "120"; }, keOk},
      {"sex stage 6", [](TKnjEntries& e) { e.SexIndex = 6; }, keSex},
      {"activity 3", [](TKnjEntries& e) { e.ActivityIndex = 3; }, keActivity},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    TKnjEntries e = Filled();
    c.Change(e);
    // A new record for each case, so values read for an earlier case cannot hide a failure in this
    // one.
    TKojinKoz k;
    EXPECT_EQ(c.Expected, KjInpEntryCheck(e, k));
  }
}

// The code is set beforehand and compared at the end, because the check may write only the fields
// that have an entry.
TEST(PersonalFrameCheck, ValidEntriesAreReadIntoTheRecord) {
  TKojinKoz k;
  k.Kcode = "0112100001";
  // ASSERT stops the test here, since the values below mean nothing unless the check accepted the
  // entries.
  ASSERT_EQ(keOk, KjInpEntryCheck(Filled(), k));
  EXPECT_EQ("やまだ", k.Name);
  EXPECT_EQ(45, k.Age);
  EXPECT_EQ(1, k.SexState);
  EXPECT_EQ(1, k.Activity);
  EXPECT_FLOAT_EQ(160, k.Height);
  EXPECT_FLOAT_EQ(60, k.Weight);
  EXPECT_FLOAT_EQ(80, k.Waist);
  EXPECT_EQ("0112100001", k.Kcode);
}

// The date set as today outlives a single test. Resetting it in the destructor also covers a test
// that stops at a failed assertion.
class TypedAgeTest : public ::testing::Test {
 protected:
  ~TypedAgeTest() override { SetTodayDate(0); }
};

TEST_F(TypedAgeTest, AnAgeThatDiffersFromTheBirthdayMovesItToAYearEnd) {
  struct Case {
    const char* What;
    Integer Today, Age, Birth, Expected;
  };
  // In the "day short" case someone born 1995-01-01 is still 29 on 2024-12-31, so typing 30 moves
  // the birthday. The step back of 30 years has to land in 1995 for the year before to end on
  // 1994-12-31; landing on 1994-12-31 itself would lead to 1993-12-31, and that birthday already
  // gives 31.
  const Case cases[] = {
      // 45 years are 16,436 days back from 2024-06-15: 1979-06-15, so the year before ends 1978-12-31.
      {"other age", Day(2024, 6, 15), 45, Day(1990, 5, 1), Day(1978, 12, 31)},
      {"no birthday", Day(2024, 6, 15), 45, 0, Day(1978, 12, 31)},
      {"same age keeps the birthday", Day(2024, 6, 15), 34, Day(1990, 5, 1), Day(1990, 5, 1)},
      // On 31 December a birthday of that day counts; on 1 January the new year has begun.
      {"31 December, birthday today", Day(2024, 12, 31), 30, Day(1994, 12, 31), Day(1994, 12, 31)},
      {"31 December, a day short", Day(2024, 12, 31), 30, Day(1995, 1, 1), Day(1994, 12, 31)},
      {"1 January", Day(2025, 1, 1), 30, Day(1994, 12, 31), Day(1994, 12, 31)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    // Today has to be set before either call below, as both results depend on it.
    SetTodayDate(c.Today);
    EXPECT_EQ(c.Expected, BirthDayForTypedAge(c.Age, c.Birth));
    // The round trip matters more than the exact date: the new birthday must give back the typed
    // age. For 45 on 2024-06-15, 1978-12-31 gives 2024 - 1978 = 46, less one because the birthday
    // is still to come this year.
    EXPECT_EQ(c.Age, AgeToday(false, BirthDayForTypedAge(c.Age, c.Birth)));
  }
}

}  // namespace

namespace {

// The frame on a shown form, as the host forms place it, with today fixed.
class KnjFrameTest : public ::testing::Test {
 protected:
  // Today is fixed before the frame exists, so nothing in it can pick up the real date. The form
  // has to be shown as well, because the tests move the focus and a control on a hidden form
  // cannot take it.
  KnjFrameTest() {
    InstallBodyMetrics();  // as the main program installs it
    SetTodayDate(EncodeDate(2024, 6, 15));
    Host = std::make_unique<TForm>(nullptr);
    Host->SetBounds(0, 0, 600, 300);
    // The form is the owner of the frame and deletes it, so Frame stays a plain pointer that must
    // not be deleted or used after Host is gone.
    Frame = new TKnjFM(Host.get());
    Frame->SetParent(Host.get());
    Host->Show();
  }
  ~KnjFrameTest() override {
    Host.reset();
    SetTodayDate(0);
  }
  // The values of Filled(), put into the controls. The birthday is left alone, since it is not
  // among the checked entries.
  void FillValid() {
    Frame->E_Name->SetText("やまだ");
    Frame->E_Tosi->SetText("45");
    Frame->E_Sex->SetItemIndex(1);
    Frame->E_Kyoud->SetItemIndex(1);
    Frame->E_Sinchou->SetText("160");
    Frame->E_GTaijyu->SetText("60");
    Frame->E_Fukui->SetText("80");
  }
  std::unique_ptr<TForm> Host;
  TKnjFM* Frame = nullptr;
};

TEST_F(KnjFrameTest, CheckFocusesTheOffendingInputAndShowsStandardWeightAndBmi) {
  struct Case {
    const char* What;
    const char* Waist;
    const char* Height;
    const char* FocusName;
  };
  const Case cases[] = {
      {"empty waist", "", "160", "E_Fukui"},
      {"waist 5", "5", "160", "E_Fukui"},
      {"height 230", "80", "230", "E_Sinchou"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    // Refilled for each case, so the input spoiled by the case before is valid again and only one
    // is wrong.
    FillValid();
    Frame->E_Fukui->SetText(c.Waist);
    Frame->E_Sinchou->SetText(c.Height);
    EXPECT_FALSE(Frame->Knj_JyouHouSetCheck());
    // Guards the dereference in the next expectation: with no focused control the test stops here
    // instead of crashing.
    ASSERT_NE(nullptr, Host->ActiveControl());
    EXPECT_EQ(c.FocusName, Host->ActiveControl()->Name());
    EXPECT_FALSE(Frame->MtaijyuuCallBtn->Visible());
  }
  FillValid();
  EXPECT_TRUE(Frame->Knj_JyouHouSetCheck());
  // 160 cm gives 1.6 × 1.6 × 22 = 56.32 kg and 60 kg gives 60 / 2.56 = 23.44. Both texts are
  // padded to five characters, hence the leading space.
  EXPECT_EQ(" 56.3", Frame->E_HTaijyu->Text());
  EXPECT_EQ(" 23.4", Frame->E_BMI->Text());
  EXPECT_TRUE(Frame->MtaijyuuCallBtn->Visible());
  // Complete entries alone do not show this button: HakariBtnFlg is still false, as the host has
  // not allowed it.
  EXPECT_FALSE(Frame->HakariBtn->Visible());
  TKojinKoz k;
  Frame->Frame2Knj(k);
  EXPECT_EQ(45, k.Age);
  EXPECT_EQ(1, k.SexState);
  EXPECT_EQ("女", k.SexText);
  EXPECT_FLOAT_EQ(160 * 160 * 22 / 10000.0f, k.StdWeight);
  EXPECT_EQ(0, k.BodyDate);
}

TEST_F(KnjFrameTest, AgeAndBirthdayFollowEachOther) {
  // A record with no birth date but an age shows the year end before the day that many years ago.
  TKojinKoz k;
  InitKojinKoz(k);
  k.Name = "やまだ";
  k.Age = 30;
  k.BirthDay = 0;
  Frame->Knj2Frame(k);
  // Thirty years before 2024-06-15 falls in 1994, so the year before ends on 1993-12-31, a
  // birthday that still gives 30 today.
  EXPECT_EQ(EncodeDate(1993, 12, 31), Frame->E_Bday->GetDateTime());
  EXPECT_EQ("30", Frame->E_Tosi->Text());

  // Typing 45 over it moves the birthday when the edit is left.
  Frame->E_Tosi->SetText("45");
  // The handler is called directly because setting the text does not move the focus, and the
  // birthday follows only when the edit is left.
  Frame->E_Exit(Frame->E_Tosi);
  EXPECT_EQ(EncodeDate(1978, 12, 31), Frame->E_Bday->GetDateTime());

  // Leaving the birthday gives the age of it today.
  Frame->E_Bday->SetDateTime(EncodeDate(1990, 6, 16));
  // Born on 16 June, the client turns 34 one day after the fixed today, so the age is still 33.
  Frame->E_BdayExit(Frame->E_Bday);
  EXPECT_EQ("33", Frame->E_Tosi->Text());
}

TEST_F(KnjFrameTest, EnteringAnInputShowsItsHintInInputModeOnly) {
  struct Case {
    const char* What;
    TWinControl* (*Control)(TKnjFM*);
    const char* Hint;
  };
  // The waist comes last: leaving it checks the entries and moves the focus onto the first one missing.
  const Case cases[] = {
      {"name", [](TKnjFM* f) -> TWinControl* { return f->E_Name; },
       "氏名項目から,食事量設定の為の\r\n必須項目を入力します。\r\n\r\nマ－ク色の項目は　入力必須です。"},
      {"age", [](TKnjFM* f) -> TWinControl* { return f->E_Tosi; },
       "誕生日は正確でなくてもかまいません。\r\n（　悪用を避ける為　）\r\n\r\nマ－ク色の項目は　入力必須です。"},
      {"target weight", [](TKnjFM* f) -> TWinControl* { return f->E_MTaijyu; },
       "貴方が今後目標とする体重です。\r\n『目標体重』ﾎﾞﾀﾝで再設定できます。\r\n\r\nマ－ク色の項目は　入力必須です。"},
      {"waist", [](TKnjFM* f) -> TWinControl* { return f->E_Fukui; },
       "『身体測定ボタン』を押せば、\r\n標準的な測定の解説が表示されます。\r\n\r\nマ－ク色の項目は　入力必須です。"},
  };
  // Input mode is still off here, so entering an input must leave the hint empty.
  Frame->E_Sinchou->SetFocus();
  EXPECT_EQ("", Frame->Stxt->Caption());
  Frame->InputComentoOnOff(true);
  Frame->Knj_InpStart(true);
  EXPECT_TRUE(Frame->KPnL2->Visible());
  EXPECT_EQ(Frame->KnjCPnL->Height() + Frame->KnjPnL->Height() + Frame->KPnL2->Height(), Frame->Height());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    // Taking the focus runs the enter handler, which writes the hint; the test never sets the text
    // itself.
    c.Control(Frame)->SetFocus();
    EXPECT_EQ(c.Hint, Frame->Stxt->Caption());
  }
  // Away from the waist while entries are missing (complete, leaving it would go on to the target weight).
  Frame->E_Name->SetFocus();
  // Once the entries are complete the default hint asks for changes.
  FillValid();
  // The completeness found by this check selects the second line of the default hint, so it has to
  // run before the reading is entered.
  ASSERT_TRUE(Frame->Knj_JyouHouSetCheck());
  Frame->E_Yomi->SetFocus();
  EXPECT_EQ("食事量設定の為の \r\n項目の変更・編集をします。\r\n\r\nマ－ク色の項目は　入力必須です。",
            Frame->Stxt->Caption());
  SavePng(Host.get(), std::string(TAVELIN_TEST_SANDBOX) + "/grabs/personal_frame.png");
  Frame->Knj_InpEnd();
  EXPECT_FALSE(Frame->KPnL2->Visible());
  // Outside input mode the hint is neither replaced nor cleared: the age has its own text, yet the
  // one from the reading is still there.
  Frame->E_Tosi->SetFocus();
  EXPECT_NE(AnsiString::npos, Frame->Stxt->Caption().find("項目の変更"));
}

TEST_F(KnjFrameTest, ANewClientHidesTheRecordFieldsAndNumbersTakeOnlyDigits) {
  Frame->NewKnjDpOnOff(true);
  EXPECT_FALSE(Frame->E_Id->Visible());
  EXPECT_FALSE(Frame->E_Code->Visible());
  EXPECT_FALSE(Frame->Label22->Visible());
  // A TColor holds blue, green and red from the high byte down, so 0x3CEC00 is a strong green and
  // 0xF2C8C6 below a pale blue.
  EXPECT_EQ(static_cast<TColor>(0x3CEC00), Frame->KPnL2->Color());
  Frame->NewKnjDpOnOff(false);
  EXPECT_TRUE(Frame->E_Code->Visible());
  EXPECT_EQ(static_cast<TColor>(0xF2C8C6), Frame->KPnL2->Color());

  Frame->E_Sinchou->SetFocus();
  // The letter is refused and the backspace takes away the 6: "1", "1", "16", "1", "15".
  for (Word key : {Word('1'), Word('A'), Word('6'), Word(VK_BACK), Word('5')}) SendKey(Frame->E_Sinchou, key);
  EXPECT_EQ("15", Frame->E_Sinchou->Text());
  // Return acts as a move to the next input, here from height to weight.
  SendKey(Frame->E_Sinchou, VK_RETURN);
  EXPECT_EQ(Frame->E_GTaijyu, Host->ActiveControl());
  Frame->E_Name->SetFocus();
  // The name takes letters, unlike the number edits. Lower-casing keeps the test independent of
  // the case the sent key produces.
  SendKey(Frame->E_Name, 'A');
  EXPECT_EQ("a", LowerCase(Frame->E_Name->Text()));
}

TEST_F(KnjFrameTest, TheActivityReferenceHandsOverTheItemAndTakesThePick) {
  struct Call {
    Integer Page, Count, Index;
  };
  std::vector<Call> calls;
  Integer answer = 2;
  // The lambda holds answer by reference, so the test can change the reply between presses without
  // binding it again.
  Frame->OnMokuhyouSub = [&](Integer Page, Integer Count, Integer Index) {
    calls.push_back({Page, Count, Index});
    return answer;
  };
  Frame->E_Kyoud->SetItemIndex(1);
  // The preselected item is the list's current one, 1 of 3. The reply 2 is taken over and the
  // focus goes on to the height.
  PressControl(Frame->HelpKyoud);
  EXPECT_EQ(2, Frame->E_Kyoud->ItemIndex());
  EXPECT_EQ(Frame->E_Sinchou, Host->ActiveControl());
  // A reply of -1 means nothing was picked: the list keeps item 2 and gets the focus back.
  answer = -1;
  PressControl(Frame->HelpKyoud);
  EXPECT_EQ(2, Frame->E_Kyoud->ItemIndex());
  EXPECT_EQ(Frame->E_Kyoud, Host->ActiveControl());
  PressControl(Frame->SansBtn2);
  EXPECT_EQ(Frame->E_Sinchou, Host->ActiveControl());
  // Checked before the elements are read, as indexing a shorter vector would be undefined.
  ASSERT_EQ(3u, calls.size());
  EXPECT_EQ(0, calls[0].Page);
  EXPECT_EQ(3, calls[0].Count);
  EXPECT_EQ(1, calls[0].Index);
  EXPECT_EQ(1, calls[2].Page);
}

}  // namespace
