/*
 * Drives the date editor on a real form: each test gets a fresh form with one editor and a plain
 * edit behind it, fills the parts directly or by simulated keys and clicks, and compares the value
 * read, the texts shown, the focus and the message boxes. Put and Shown carry a TFields to and
 * from the parts, and Refusal wraps a read that must end in EAbort. The dialog service answers and
 * records the messages and is reset after each test. Tables of cases run on the same editor one
 * after another, so the order of the setters inside the loops matters.
 */
#include "controls/pl_date_edit.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/date_time.h"
#include "platform/vcl/bitmap.h"
#include "platform/vcl/canvas.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/std_edit.h"
#include "platform/vcl/std_lists.h"
#include "platform/vcl/test_harness.h"
#include "platform/vcl/user_input.h"

namespace {

// What the fields show: era (empty: none chosen), year, month, day, AM/PM (empty: none), hour, minute,
// second.
struct TFields {
  std::string Era, Year, Month, Day, Ampm, Hour, Minute, Second;
};

TFields Ymd(const std::string& Era, const std::string& Year, const std::string& Month, const std::string& Day) {
  return TFields{Era, Year, Month, Day, "", "", "", ""};
}

// A form with one date editor and an edit after it, built as the program's forms build them.
class DateEditTest : public testing::Test {
 protected:
  // The editor gets its parent between BeginLoading and EndLoading, so its parts are made while it
  // is loading and laid out again by Loaded. The form is shown because the tests move the focus.
  void SetUp() override {
    form = std::make_unique<TForm>(nullptr);
    edit = new TplDateEdit(form.get());
    next = new TEdit(form.get());
    form->BeginLoading();
    form->SetClientWidth(500);
    form->SetClientHeight(200);
    edit->SetParent(form.get());
    edit->SetLeft(10);
    edit->SetTop(10);
    next->SetParent(form.get());
    next->SetBounds(10, 120, 80, 21);
    form->EndLoading();
    form->Show();
  }
  // The form owns both controls, so freeing it frees them. The service is reset so that a queued
  // answer or a recorded request does not reach the next test.
  void TearDown() override {
    form.reset();
    DialogService().Reset();
  }

  void Put(const TFields& f) {
    TComboBox* era = edit->GengoBox();
    era->SetItemIndex(f.Era.empty() ? -1 : era->Items()->IndexOf(f.Era));
    edit->AmpmBox()->SetItemIndex(f.Ampm.empty() ? -1 : edit->AmpmBox()->Items()->IndexOf(f.Ampm));
    // Indexed by TplDatePart, so the null entries 0 and 4 hold the places of the two drop-downs:
    // dpHour is 5 and finds f.Hour.
    const std::string* texts[] = {nullptr, &f.Year, &f.Month, &f.Day, nullptr, &f.Hour, &f.Minute, &f.Second};
    for (TplDatePart p : {dpYear, dpMonth, dpDay, dpHour, dpMinute, dpSecond}) edit->Field(p)->SetText(*texts[p]);
  }

  // Reads all eight parts, hidden ones included, so the day that a style without a day fills in
  // shows up too.
  TFields Shown() const {
    auto text = [this](TplDatePart p) { return std::string(edit->Part(p)->Text()); };
    return {text(dpGengo), text(dpYear), text(dpMonth), text(dpDay), text(dpAmpm), text(dpHour),
            text(dpMinute), text(dpSecond)};
  }

  std::string ShownText() const {
    const TFields f = Shown();
    return f.Era + " " + f.Year + "/" + f.Month + "/" + f.Day + " " + f.Ampm + " " + f.Hour + ":" + f.Minute + ":" +
           f.Second;
  }

  // GetDateTime expecting a refusal: the message it showed (empty when it showed none).
  std::string Refusal() {
    // Compared with the count afterwards, this tells a silent refusal from one with a message. The
    // answer is queued before the call, since the box asks for it during the call; after a silent
    // refusal it stays queued.
    const size_t asked = DialogService().Requests().size();
    DialogService().AnswerNextMessage(mrOk);
    EXPECT_THROW(edit->GetDateTime(), EAbort);
    if (DialogService().Requests().size() == asked) return "";
    EXPECT_EQ(DialogService().LastRequest().Caption, edit->DialogCaption());
    EXPECT_EQ(DialogService().LastRequest().DlgType, mtInformation);
    return DialogService().LastRequest().Text;
  }

  std::unique_ptr<TForm> form;
  TplDateEdit* edit = nullptr;
  TEdit* next = nullptr;
};

TEST_F(DateEditTest, TheEraListIsWesternFirstThenTheCalendarsEras) {
  TStrings* items = edit->GengoBox()->Items();
  ASSERT_EQ(items->Count(), 6);
  const char* expected[] = {"西暦", "明治", "大正", "昭和", "平成", "令和"};
  for (Integer i = 0; i < 6; ++i) EXPECT_EQ(items->Strings(i), expected[i]);
  EXPECT_EQ(edit->AmpmBox()->Items()->Strings(0), "午前");
  EXPECT_EQ(edit->AmpmBox()->Items()->Strings(1), "午後");
}

TEST_F(DateEditTest, ValidateReadsErasYearsAndTimesAndRefusesWhatCannotBe) {
  // The two-digit case expects the current century, so this is worked out from today: in 2031 it
  // is 2000, and a typed 5 means 2005.
  const Integer century = YearOf(Date()) / 100 * 100;
  struct Case {
    const char* Name;
    TplDateEditStyle Style;
    bool Gengo, Ampm, TwoDigits;
    TFields Typed;
    TDateTime Expected;     // when accepted
    const char* Message;    // when refused
    TplDatePart Focus;
  };
  // Sums behind some rows: 平成20 is 1988 + 20 = 2008, and 令和70 is 2018 + 70 = 2088, the first year
  // the era limit refuses. With the eras off, 2088 is accepted. 午後 11 is 11 + 12 = 23, while 午前 12
  // is past the 11 allowed with AM/PM. A second of 60 expects the hour message and the focus on
  // the minute.
  const Case cases[] = {
      {"平成20/4/1", desYearMonthDay, true, false, false, Ymd("平成", "20", "4", "1"), EncodeDate(2008, 4, 1),
       nullptr, dpYear},
      {"1872 in Western years", desYearMonthDay, true, false, false, Ymd("西暦", "1872", "12", "31"), 0,
       pl_date_msg::SBeforeMinimum, dpYear},
      {"1873-01-01", desYearMonthDay, true, false, false, Ymd("西暦", "1873", "1", "1"), EncodeDate(1873, 1, 1),
       nullptr, dpYear},
      {"2088 with eras", desYearMonthDay, true, false, false, Ymd("西暦", "2088", "12", "31"), 0,
       pl_date_msg::SEraLimit, dpYear},
      {"令和70 is 2088", desYearMonthDay, true, false, false, Ymd("令和", "70", "1", "1"), 0, pl_date_msg::SEraLimit,
       dpYear},
      {"2088 without eras", desYearMonthDay, false, false, false, Ymd("西暦", "2088", "1", "1"), EncodeDate(2088, 1, 1),
       nullptr, dpYear},
      {"two digits without an era", desYearMonthDay, false, false, true, Ymd("", "5", "6", "7"),
       EncodeDate(static_cast<Word>(century + 5), 6, 7), nullptr, dpYear},
      {"no era chosen reads a Western year", desYearMonthDay, true, false, false, Ymd("", "2008", "4", "1"),
       EncodeDate(2008, 4, 1), nullptr, dpYear},
      {"no such day", desYearMonthDay, true, false, false, Ymd("西暦", "2008", "2", "30"), 0, pl_date_msg::SBadDate,
       dpYear},
      {"only the day empty", desYearMonthDay, true, false, false, Ymd("平成", "20", "4", ""), 0,
       pl_date_msg::SBlankField, dpDay},
      {"午前 12", desYearMonthDayHMS, true, true, false, {"西暦", "2008", "4", "1", "午前", "12", "0", "0"}, 0,
       pl_date_msg::SHourLimit11, dpHour},
      {"午後 11:59:59", desYearMonthDayHMS, true, true, false, {"西暦", "2008", "4", "1", "午後", "11", "59", "59"},
       EncodeDateTime(2008, 4, 1, 23, 59, 59, 0), nullptr, dpYear},
      {"23 without AM/PM", desHourMinuteSecond, true, false, false, {"", "", "", "", "", "23", "0", "0"},
       EncodeTime(23, 0, 0, 0), nullptr, dpYear},
      {"24 without AM/PM", desHourMinuteSecond, true, false, false, {"", "", "", "", "", "24", "0", "0"}, 0,
       pl_date_msg::SHourLimit23, dpHour},
      {"a second of 60", desHourMinuteSecond, true, false, false, {"", "", "", "", "", "10", "0", "60"}, 0,
       pl_date_msg::SHourLimit23, dpMinute},
      {"no AM/PM chosen", desHourMinute, true, true, false, {"", "", "", "", "", "10", "0", ""}, 0,
       pl_date_msg::SBlankField, dpAmpm},
      // Before 1899-12-30 the runtime counts the time back from the day.
      {"1880 with a time", desYearMonthDayHMS, false, false, false, {"西暦", "1880", "5", "1", "", "13", "0", "0"},
       EncodeDateTime(1880, 5, 1, 13, 0, 0, 0), nullptr, dpYear},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // The style comes first, as it empties the fields: SetGengo validates at once and would stop
    // on a refused row's leftovers. EditGengo must be on before SetGengo(true), and Put comes last
    // so that nothing rewrites or clears what it entered.
    edit->SetEditStyle(c.Style);
    edit->SetEditGengo(true);
    edit->SetGengo(c.Gengo);
    edit->SetEditAmpm(c.Ampm);
    edit->SetYeardigit(c.TwoDigits ? yddigit2 : yddigit4);
    Put(c.Typed);
    if (c.Message == nullptr) {
      EXPECT_EQ(edit->GetDateTime(), c.Expected);
      EXPECT_EQ(edit->ErrorState(), deNone);
      EXPECT_FALSE(edit->IsEmpty());
    } else {
      EXPECT_EQ(Refusal(), c.Message);
      EXPECT_EQ(form->ActiveControl(), edit->Part(c.Focus));
      EXPECT_NE(edit->ErrorState(), deNone);
    }
  }
}

TEST_F(DateEditTest, AllFieldsEmptyReadAsZeroOrAreRefused) {
  // The empty value reads as 0 (the control keeps the day before 1873-01-01 inside).
  EXPECT_EQ(edit->GetDateTime(), 0);
  EXPECT_TRUE(edit->IsEmpty());
  edit->SetDateTime(EncodeDate(2008, 4, 1));
  Put(Ymd("", "", "", ""));
  EXPECT_EQ(edit->GetDateTime(), 0);
  EXPECT_TRUE(edit->IsEmpty());

  edit->SetCanEmpty(false);
  EXPECT_EQ(Refusal(), pl_date_msg::SAllEmpty);
  EXPECT_EQ(edit->ErrorState(), deAllEmpty);
  EXPECT_EQ(form->ActiveControl(), edit->GengoBox());

  // Without DisplayError the refusal is silent, and still stops the caller.
  edit->SetDisplayError(false);
  EXPECT_EQ(Refusal(), "");
  DialogService().Reset();
}

TEST_F(DateEditTest, EraBoundariesShowAndReadBack) {
  struct Case {
    Word Year, Month, Day;
    const char* Era;
    const char* EraYear;
  };
  // Both sides of two era changes, and the earliest day allowed. 昭和 counts from 1925, so 1989 is
  // 64; 平成 from 1988, so 2019 is 31 until the end of April; 明治 from 1867, so 1873 is 6.
  const Case cases[] = {{1989, 1, 7, "昭和", "64"}, {1989, 1, 8, "平成", "1"}, {2019, 4, 30, "平成", "31"},
                        {2019, 5, 1, "令和", "1"},  {1873, 1, 1, "明治", "6"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Era) + c.EraYear);
    const TDateTime day = EncodeDate(c.Year, c.Month, c.Day);
    edit->SetDateTime(day);
    EXPECT_EQ(Shown().Era, c.Era);
    EXPECT_EQ(Shown().Year, c.EraYear);
    EXPECT_EQ(Shown().Month, std::to_string(c.Month));
    EXPECT_EQ(Shown().Day, std::to_string(c.Day));
    EXPECT_EQ(edit->GetDateTime(), day);
  }
  // The last row's 1873-01-01 is still set: the same value now shows as a Western year, and with
  // two digits as 1873 mod 100 = 73.
  edit->SetGengo(false);
  EXPECT_EQ(ShownText(), "西暦 1873/1/1  ::");
  edit->SetYeardigit(yddigit2);
  EXPECT_EQ(Shown().Year, "73");
}

TEST_F(DateEditTest, SetDateTimeKeepsWhatTheStyleShowsAndZeroEmpties) {
  struct Case {
    TplDateEditStyle Style;
    TDateTime Set;
    TDateTime Read;
    const char* Shows;
  };
  const TDateTime noon = EncodeDateTime(2008, 4, 1, 12, 30, 15, 0);
  const TDateTime midnight = EncodeDate(2008, 4, 2);
  // A date style drops the time and a time style drops the day. desYearMonth hides the day field,
  // yet ShownText shows its 1, and the value reads as the first of the month.
  const Case cases[] = {
      {desYearMonthDay, noon, EncodeDate(2008, 4, 1), "平成 20/4/1  ::"},
      {desHourMinuteSecond, noon, EncodeTime(12, 30, 15, 0), " //  12:30:15"},
      {desYearMonthDayHMS, noon, noon, "平成 20/4/1  12:30:15"},
      // Midnight shows its time as 0:00:00 (the fields are not left as they were).
      {desYearMonthDayHMS, midnight, midnight, "平成 20/4/2  0:0:0"},
      {desYearMonth, noon, EncodeDate(2008, 4, 1), "平成 20/4/1  ::"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Shows);
    // Setting the style empties the editor, so no row meets the value left by the one before;
    // SetDateTime ignores a value it already has.
    edit->SetEditStyle(c.Style);
    edit->SetDateTime(c.Set);
    EXPECT_EQ(ShownText(), c.Shows);
    EXPECT_EQ(edit->GetDateTime(), c.Read);
  }
  edit->SetEditStyle(desYearMonthDay);
  edit->SetDateTime(noon);
  edit->SetDateTime(0);
  EXPECT_TRUE(edit->IsEmpty());
  EXPECT_EQ(ShownText(), " //  ::");
  EXPECT_EQ(edit->GetDateTime(), 0);
}

TEST_F(DateEditTest, SetDateTimeRefusesAValueItCannotShowAndIgnoresTheSameValue) {
  const TDateTime day = EncodeDate(2008, 4, 1);
  edit->SetDateTime(day);
  int changes = 0;
  edit->OnChange = [&changes](TObject*) { ++changes; };
  edit->SetDateTime(day);
  EXPECT_EQ(changes, 0);

  DialogService().AnswerNextMessage(mrOk);
  // A thousand million days lie far beyond year 9999, the last a TDateTime can show. After the
  // refusal the old day still reads back.
  EXPECT_THROW(edit->SetDateTime(1e9), EAbort);
  EXPECT_EQ(DialogService().LastRequest().Text, pl_date_msg::SBadSetValue);
  EXPECT_EQ(edit->ErrorState(), deBadSetValue);
  EXPECT_EQ(edit->GetDateTime(), day);
}

TEST_F(DateEditTest, FieldsTakeDigitsOnlyAndEnterMovesOn) {
  edit->SetFocus();
  EXPECT_EQ(form->ActiveControl(), edit->GengoBox());
  EXPECT_TRUE(edit->Inside());
  TEdit* year = edit->Field(dpYear);
  year->SetFocus();
  // A and Space are dropped by the key handler, and 9 is the fifth digit in a field that holds
  // four, so 2008 remains.
  for (Word key : {Word('2'), Word('A'), Word(VK_SPACE), Word('0'), Word('0'), Word('8'), Word('9')}) {
    SendKey(year, key);
  }
  EXPECT_EQ(year->Text(), "2008");
  SendKey(year, VK_BACK);
  EXPECT_EQ(year->Text(), "200");
  // Enter goes on as Tab would, past the label between; with Shift it goes back. The day is the
  // last shown part of this style, so Enter there leaves the editor.
  SendKey(year, VK_RETURN);
  EXPECT_EQ(form->ActiveControl(), edit->Field(dpMonth));
  SendKey(edit->Field(dpMonth), VK_RETURN, ssShift);
  EXPECT_EQ(form->ActiveControl(), year);
  edit->Field(dpDay)->SetFocus();
  SendKey(edit->Field(dpDay), VK_RETURN);
  EXPECT_EQ(form->ActiveControl(), next);
  EXPECT_FALSE(edit->Inside());

  // Without EnterNext, Enter stays.
  edit->SetEnterNext(false);
  year->SetFocus();
  SendKey(year, VK_RETURN);
  EXPECT_EQ(form->ActiveControl(), year);
}

TEST_F(DateEditTest, DropDownsTakeNoCharactersOpenWithDownAndClearWithDelete) {
  TComboBox* era = edit->GengoBox();
  era->SetFocus();
  era->SetItemIndex(4);
  SendKey(era, 'A');
  EXPECT_EQ(era->ItemIndex(), 4);
  std::vector<TObject*> senders;
  edit->OnChange = [&senders](TObject* Sender) { senders.push_back(Sender); };
  SendKey(era, VK_DELETE);
  EXPECT_EQ(era->ItemIndex(), -1);
  // Nothing is chosen any more, so the second Delete sends no change and the list keeps one
  // sender.
  SendKey(era, VK_DELETE);
  EXPECT_EQ(senders, std::vector<TObject*>{era});
  SendKey(era, VK_DOWN);
  EXPECT_TRUE(era->DroppedDown());
  era->SetDroppedDown(false);
}

TEST_F(DateEditTest, PartsStandByTheStyleWithTheirLabels) {
  struct Case {
    TplDateEditStyle Style;
    bool Ampm;
    const char* Parts;  // G Y M D A h m s, a dash for a hidden one
  };
  const Case cases[] = {
      {desYearMonthDayHMS, false, "GYMD-hms"}, {desYearMonthDayHM, true, "GYMDAhm-"},
      {desYearMonthDayH, false, "GYMD-h--"},   {desYearMonthDay, true, "GYMD----"},
      {desYearMonth, false, "GYM-----"},       {desYear, false, "GY------"},
      {desHourMinuteSecond, true, "----Ahms"}, {desHourMinute, false, "-----hm-"},
      {desHour, false, "-----h--"},
  };
  const char letters[] = "GYMDAhms";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Parts);
    edit->SetEditAmpm(c.Ampm);
    edit->SetEditStyle(c.Style);
    std::string parts;
    // Collects the rightmost edge of the visible parts and labels, which must be the control's
    // width: nothing is cut off and nothing is left over.
    Integer right = 0;
    for (int p = dpGengo; p <= dpSecond; ++p) {
      TWinControl* part = edit->Part(static_cast<TplDatePart>(p));
      parts += part->Visible() ? letters[p] : '-';
      if (part->Visible()) right = std::max(right, part->Left() + part->Width());
    }
    EXPECT_EQ(parts, c.Parts);
    for (int l = 1; l <= 6; ++l) {
      if (edit->Label(l)->Visible()) right = std::max(right, edit->Label(l)->BoundsRect().Right);
    }
    EXPECT_EQ(edit->Width(), right);
  }
  // The year field follows the era; each later field starts 3 pixels inside the label before it.
  edit->SetEditStyle(desYearMonthDayHMS);
  EXPECT_EQ(edit->Field(dpYear)->Left(), edit->GengoBox()->BoundsRect().Right);
  EXPECT_EQ(edit->Label(1)->Left(), edit->Field(dpYear)->BoundsRect().Right);
  EXPECT_EQ(edit->Field(dpMonth)->Left(), edit->Label(1)->BoundsRect().Right - 3);
  // The hour does not overlap the label before it, as the month does: the default gap of 7 counts
  // from the day label's full right edge.
  EXPECT_EQ(edit->Field(dpHour)->Left(), edit->Label(3)->BoundsRect().Right + 7);
  EXPECT_EQ(edit->Field(dpYear)->MaxLength(), 4);
  edit->SetYeardigit(yddigit2);
  EXPECT_EQ(edit->Field(dpYear)->MaxLength(), 2);
  const Integer line = edit->Height();
  // Negative, so the time moves to a second line: with a line of 21 it starts at 25 and the height
  // is 2 * 21 + 4 = 46.
  edit->SetSpaceWidth(-4);
  EXPECT_EQ(edit->Height(), 2 * line + 4);
  EXPECT_EQ(edit->Field(dpHour)->Left(), 0);
  EXPECT_EQ(edit->Field(dpHour)->Top(), line + 4);

  // Labels, and only the layout sizes the control.
  edit->SetLabelYear("ねん");
  EXPECT_EQ(edit->Label(1)->Caption(), "ねん");
  const Integer width = edit->Width();
  edit->SetWidth(width + 50);
  EXPECT_EQ(edit->Width(), width);
  edit->SetLeft(30);
  EXPECT_EQ(edit->Left(), 30);
  // A size asked with a move is the layout's own; the move holds.
  const Integer height = edit->Height();
  edit->SetBounds(430, 4, 160, 24);
  EXPECT_EQ(edit->Left(), 430);
  EXPECT_EQ(edit->Top(), 4);
  EXPECT_EQ(edit->Width(), width);
  EXPECT_EQ(edit->Height(), height);
}

TEST_F(DateEditTest, ALabelIsPaintedFlatOnItsOwnColour) {
  TplDateEditLabel* label = edit->Label(1);
  // The corner pixel lies on the frame and (1, 1) just inside its one-pixel edge. The caller owns
  // the image GrabControl returns.
  const std::unique_ptr<TBitmap> image(GrabControl(label));
  EXPECT_EQ(image->Canvas()->Pixels(0, 0), ColorToRGB(clBtnShadow));
  EXPECT_EQ(image->Canvas()->Pixels(1, 1), 0xE4E4E4);
  EXPECT_FALSE(label->ControlStyle() & csAcceptsControls);
  EXPECT_EQ(label->Editor(), edit);
}

TEST_F(DateEditTest, AFormSettingTheStyleWhileLoadingGetsItsPartsAfterwards) {
  auto* later = new TplDateEdit(form.get());
  form->BeginLoading();
  later->SetParent(form.get());
  // Only stored while loading, so the year made with the default style still shows below. The
  // value set next is ignored and does not come back after loading, which is why the hour ends
  // empty.
  later->SetEditStyle(desHourMinute);
  later->SetDateTime(EncodeTime(10, 0, 0, 0));
  EXPECT_EQ(later->GetDateTime(), 0);
  EXPECT_TRUE(later->Field(dpYear)->Visible());
  form->EndLoading();
  EXPECT_FALSE(later->Field(dpYear)->Visible());
  EXPECT_TRUE(later->Field(dpMinute)->Visible());
  EXPECT_EQ(later->Field(dpHour)->Text(), "");
}

TEST_F(DateEditTest, DisablingGreysTheFieldsAndEnablingGivesEverythingBack) {
  edit->SetEditAmpm(true);
  edit->SetEditStyle(desYearMonthDayHM);
  edit->SetEnabled(false);
  EXPECT_FALSE(edit->AmpmBox()->Enabled());
  EXPECT_FALSE(edit->GengoBox()->Enabled());
  EXPECT_EQ(edit->Field(dpYear)->Color(), clGray);
  EXPECT_EQ(edit->Field(dpYear)->Font()->Color(), clWhite);
  EXPECT_EQ(edit->GengoBox()->Color(), clGray);
  edit->SetEnabled(true);
  EXPECT_TRUE(edit->AmpmBox()->Enabled());
  EXPECT_TRUE(edit->GengoBox()->Enabled());
  // White comes from CreateParts, which sets it while the parent's colour is in force; the font
  // colour returns from the control's own font, which disabling leaves alone.
  EXPECT_EQ(edit->Field(dpYear)->Color(), clWhite);
  EXPECT_EQ(edit->Field(dpYear)->Font()->Color(), edit->Font()->Color());
  edit->AmpmBox()->SetFocus();
  EXPECT_EQ(form->ActiveControl(), edit->AmpmBox());
}

TEST_F(DateEditTest, EnteringAPartColoursItAndOpensTheTabOrderForTheTimeInside) {
  edit->SetTabStop(false);
  EXPECT_FALSE(edit->Field(dpMonth)->TabStop());
  EXPECT_FALSE(edit->TWinControl::TabStop());
  edit->Field(dpYear)->SetFocus();
  EXPECT_EQ(edit->Field(dpYear)->Color(), clAqua);
  // Entering one part opened the tab stops of the others; otherwise the Tab below would skip to
  // the next control. Leaving for next closes them again.
  EXPECT_TRUE(edit->Field(dpMonth)->TabStop());
  SendKey(edit->Field(dpYear), VK_TAB);
  EXPECT_EQ(form->ActiveControl(), edit->Field(dpMonth));
  EXPECT_EQ(edit->Field(dpYear)->Color(), clWhite);
  next->SetFocus();
  EXPECT_FALSE(edit->Field(dpMonth)->TabStop());
  EXPECT_EQ(edit->Field(dpMonth)->Color(), clWhite);
}

TEST_F(DateEditTest, ExitCheckKeepsTheFocusOnARefusedPart) {
  edit->SetExitCheck(true);
  Put(Ymd("平成", "20", "", "1"));
  // The blank is the month while the focus is on the day, so the refusal visibly moves the focus
  // back. The EAbort passes through next->SetFocus, and next does not get the focus.
  edit->Field(dpDay)->SetFocus();
  DialogService().AnswerNextMessage(mrOk);
  EXPECT_THROW(next->SetFocus(), EAbort);
  EXPECT_EQ(DialogService().LastRequest().Text, pl_date_msg::SBlankField);
  EXPECT_EQ(form->ActiveControl(), edit->Field(dpMonth));
  Put(Ymd("平成", "20", "4", "1"));
  next->SetFocus();
  EXPECT_EQ(form->ActiveControl(), next);
  EXPECT_EQ(edit->GetDateTime(), EncodeDate(2008, 4, 1));
}

// A part clicked into, as a person does, is selected whole, so that typing replaces it; Ctrl+A selects it
// whole again after the caret was moved. A 昭和 year of 8 retyped as 40 reads as 昭和40.
TEST_F(DateEditTest, APartClickedIntoIsSelectedAndTypingReplacesIt) {
  edit->SetGengo(true);
  // Each row replaces one part of 1933-05-06, which is 昭和8: year 40 gives 1925 + 40 = 1965, and
  // the other parts keep their values.
  const struct {
    TplDatePart Part;
    const char* Typed;
    TDateTime Read;
  } cases[] = {{dpYear, "40", EncodeDate(1965, 5, 6)},
               {dpMonth, "11", EncodeDate(1933, 11, 6)},
               {dpDay, "21", EncodeDate(1933, 5, 21)}};
  for (bool ctrlA : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(::testing::Message() << c.Part << (ctrlA ? " Ctrl+A" : " click"));
      // Emptied first, so the date is shown afresh even if the last read left the same value.
      edit->SetDateTime(0);
      edit->SetDateTime(EncodeDate(1933, 5, 6));
      ASSERT_EQ("昭和", std::string(edit->GengoBox()->Text()));
      ASSERT_EQ("8", std::string(edit->Field(dpYear)->Text()));
      TEdit* part = edit->Field(c.Part);
      ClickAt(part);
      ASSERT_EQ(part, FocusedControl());
      if (ctrlA) {
        // End drops the selection and puts the caret behind the digits, where 40 would follow the
        // 8; Ctrl+A has to select the 8 again.
        PressKey(VK_END);
        PressKey('A', ssCtrl);
      }
      TypeText(c.Typed);
      EXPECT_EQ(c.Typed, std::string(part->Text()));
      EXPECT_EQ(c.Read, edit->GetDateTime());
      ClickAt(next);
    }
  }
}

}  // namespace
