/*
 * Tests the shared records: reading a package header, copying and initialising client blocks,
 * parsing a dish's values, and the ownership of list items and fonts. The header tests build their
 * lines with WritePackageHeader and vary one or a few fields of them. Some tests change
 * process-wide state, such as today's date, the body value hook and CurTensou, so they put back or
 * clear what they set.
 */
#include "services/shared_records.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "base/date_texts.h"
#include "services/kankyou_data.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/files.h"
#include "platform/rtl/host_path.h"
#include "platform/rtl/seams.h"
#include "platform/vcl/graphics.h"

namespace {

// A week package's first lines as the mail program writes them.
void WritePackageHeader(TStringList& Lines, const AnsiString& SexState, const AnsiString& Age,
                        const AnsiString& RegDate) {
  Lines.Clear();
  Lines.Add("A1234090601.csv");
  Lines.Add("1,山田花子," + SexState + ",女," + Age + "," + RegDate);
  Lines.Add("1,131016");
  Lines.Add("高血圧");
  Lines.Add("糖尿病,父");
  Lines.Add("喫煙");
  Lines.Add("運動不足");
  Lines.Add("2009/06/01,ふつう,158.5,50.0,70.2,21.3");
  Lines.Add("39965,80,4～5");
}

class PackageTest : public ::testing::Test {
 protected:
  // The process id in the name keeps test processes running side by side out of each other's
  // folder.
  PackageTest() : folder("C:\\package_" + std::to_string(getpid())) { ForceDirectories(folder); }
  ~PackageTest() override {
    // With an error code remove_all reports a failed removal there instead of throwing, which a
    // destructor must not do.
    std::error_code ignored;
    std::filesystem::remove_all(HostPath(folder), ignored);
  }
  AnsiString folder;
};

TEST_F(PackageTest, HeaderWrittenToAFileIsReadBack) {
  TStringList written;
  WritePackageHeader(written, "3", "28", "2009/04/01");
  const AnsiString file = folder + "\\A1234090601.csv";
  // Going through a real file also puts the Japanese texts through the list's saving and loading.
  written.SaveToFile(file);
  TStringList lines;
  lines.LoadFromFile(file);

  const TKokyakuKoz block = TensouKozFromLines(&lines, "A1234");
  EXPECT_EQ("A1234", block.Kojin.Kcode);
  EXPECT_EQ("山田花子", block.Kojin.Name);
  EXPECT_EQ(3, block.Kojin.SexState);
  EXPECT_EQ("女", block.Kojin.SexText);
  EXPECT_EQ(28, block.Kojin.Age);
  EXPECT_EQ(EncodeDate(2009, 4, 1), block.Kojin.RegDate);
  EXPECT_EQ("131016", block.Chikucood);
  EXPECT_EQ("高血圧", block.Br0);
  // The comma survives because this line is not split into fields.
  EXPECT_EQ("糖尿病,父", block.Br1);
  EXPECT_EQ("運動不足", block.Br3);
  EXPECT_EQ(EncodeDate(2009, 6, 1), block.Kojin.BodyDate);
  EXPECT_EQ("ふつう", block.Kojin.ActivityText);
  EXPECT_FLOAT_EQ(158.5f, block.Kojin.Height);
  EXPECT_FLOAT_EQ(50.0f, block.Kojin.TargetWeight);
  EXPECT_FLOAT_EQ(70.2f, block.Kojin.Waist);
  EXPECT_FLOAT_EQ(21.3f, block.Kojin.BMI);
  // The header carries the activity as text alone, so the number stays at its unset value.
  EXPECT_EQ(-1, block.Kojin.Activity);
  ASSERT_NE(nullptr, block.List);
}

TEST(TensouKozFromLinesTest, BadHeaderValuesRaiseTheirErrors) {
  // Each case spoils one field of an otherwise good header: the date twice, the sex code one above
  // its limit, the age one below, and a sex code that is no number.
  struct {
    const char* SexState;
    const char* Age;
    const char* RegDate;
    bool Range;  // else a conversion error
  } cases[] = {
      {"1", "30", "2009/13/45", false}, {"1", "30", "", false},   {"128", "30", "2009/04/01", true},
      {"1", "-129", "2009/04/01", true}, {"x", "30", "2009/04/01", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(AnsiString(c.SexState) + " " + c.Age + " " + c.RegDate);
    TStringList lines;
    WritePackageHeader(lines, c.SexState, c.Age, c.RegDate);
    // EXPECT_THROW needs its exception type at compile time, so the expected error is chosen by a
    // branch and not held in the table.
    if (c.Range) {
      EXPECT_THROW(TensouKozFromLines(&lines, "A1234"), ERangeError);
    } else {
      EXPECT_THROW(TensouKozFromLines(&lines, "A1234"), EConvertError);
    }
  }
  // The limits themselves are kept.
  TStringList lines;
  WritePackageHeader(lines, "-128", "127", "2009/04/01");
  const TKokyakuKoz block = TensouKozFromLines(&lines, "A1234");
  EXPECT_EQ(-128, block.Kojin.SexState);
  EXPECT_EQ(127, block.Kojin.Age);
  // A package cut short is refused rather than read past its end.
  lines.Delete(7);
  EXPECT_THROW(TensouKozFromLines(&lines, "A1234"), EConvertError);
}

TEST(TensouKozFromLinesTest, LongTextsAreCutOnACharacterBoundary) {
  TStringList lines;
  WritePackageHeader(lines, "1", "30", "2009/04/01");
  // 33 bytes: a cut at 30 bytes would split the fifteenth double-byte character.
  lines.Put(1, "1,a山田花子山田花子山田花子山田花子,1,女,30,2009/04/01");
  const TKokyakuKoz block = TensouKozFromLines(&lines, "ABCDEFGHIJKL");
  // The leading single byte and fourteen double-byte characters make 29 bytes; the next character
  // would need bytes 30 and 31, so it is dropped whole.
  EXPECT_EQ("a山田花子山田花子山田花子山田", block.Kojin.Name);
  EXPECT_EQ("ABCDEFGHIJ", block.Kojin.Kcode);
}

TEST(ClientBlockTest, CopiesHaveLinesOfTheirOwn) {
  TKokyakuKoz block;
  InitTensouKozBody(block);
  block.ICode = "A1234";
  block.List->Add("first");

  // This goes through the copy constructor, and the assignment further down through operator=;
  // both must give the copy a list of its own.
  TKokyakuKoz copy = block;
  TtensouKoz tensou = MakeTensouKoz(block, 7, EncodeDate(2009, 6, 1) + 0.75);
  // The added 0.75 is six in the evening of 1 June 2009, which makes the two derived values
  // differ: StartDay rounds up to 2 June, while the base name is written from the date and keeps
  // 090601.
  block.List->Add("second");
  block.List->Put(0, "changed");
  EXPECT_EQ(1, copy.List->Count());
  EXPECT_EQ("first", copy.List->Strings(0));
  EXPECT_EQ(1, tensou.Block.List->Count());
  EXPECT_EQ("first", tensou.Block.List->Strings(0));

  copy = block;
  EXPECT_EQ(2, copy.List->Count());
  // Emptying the source after the assignment shows that the lists are separate and not just equal.
  block.List->Clear();
  EXPECT_EQ(2, copy.List->Count());

  EXPECT_EQ("A1234090601", tensou.BaseName);
  // Five bytes of code and six of date.
  EXPECT_EQ(11u, tensou.BaseName.size());
  EXPECT_EQ(static_cast<Integer>(EncodeDate(2009, 6, 2)), tensou.StartDay);  // rounded
  EXPECT_EQ(7, tensou.Days);

  CurTensou = tensou;
  ClearTensouKoz(CurTensou);
  EXPECT_EQ(0, CurTensou.Days);
  EXPECT_EQ("", CurTensou.BaseName);
  EXPECT_EQ(0, CurTensou.Block.List->Count());
}

TEST(ClientBlockTest, MakeTensouKozRefusesCodesThatLeaveTheFolder) {
  // The cases cover a backslash, a slash, a drive colon, and two dots without a separator.
  for (const char* code : {"..\\x", "a/b", "C:abc", ".."}) {
    SCOPED_TRACE(code);
    TKokyakuKoz block;
    block.ICode = code;
    EXPECT_THROW(MakeTensouKoz(block, 7, EncodeDate(2009, 6, 1)), EConvertError);
  }
}

TEST(ClientBlockTest, InitKojinKozSetsTheStartValuesAndResetsTheBodyValues) {
  int resets = 0;
  SetClearKaradaValuesHook([&] { ++resets; });
  SetTodayDate(EncodeDate(2009, 6, 1));
  TKojinKoz k;
  // Name and Height are set beforehand, so that the zero and empty values checked later prove a
  // reset.
  k.Name = "x";
  k.Height = 170;
  InitKojinKoz(k);
  SetTodayDate(0);
  // The hook holds a reference to the local counter, so it must be gone before the test returns.
  SetClearKaradaValuesHook(nullptr);
  EXPECT_EQ(1, resets);
  EXPECT_EQ("", k.Name);
  EXPECT_EQ(0, k.Height);
  EXPECT_EQ(-1, k.SexState);
  EXPECT_EQ(-1, k.Activity);
  EXPECT_EQ(0, k.Age);
  EXPECT_EQ(EncodeDate(2009, 6, 1), k.RegDate);
  EXPECT_EQ(EncodeDate(2009, 6, 1), k.BodyDate);
  EXPECT_EQ(EncodeDate(2009, 6, 1), k.BirthDay);
  // With the hook removed the call must still work, and the counter stays at 1.
  InitKojinKoz(k);  // with no hook set
  EXPECT_EQ(1, resets);
}

// The body values' reset is the program's to install: a test that initialises a record without it is told so.
TEST(ClientBlockTest, InitKojinKozWithoutTheResetInstalledSaysSoInATestRun) {
  for (const bool installed : {false, true}) {
    SCOPED_TRACE(installed);
    // Drops what an earlier use has noted, so that each round starts with no seam reported.
    ForgetNotedSeams();
    // An empty function that does nothing still counts as installed; a null one does not.
    SetClearKaradaValuesHook(installed ? std::function<void()>([] {}) : nullptr);
    TKojinKoz k;
    testing::internal::CaptureStderr();
    InitKojinKoz(k);
    const std::string text = testing::internal::GetCapturedStderr();
    SetClearKaradaValuesHook(nullptr);
    EXPECT_EQ(!installed, text.find("the seam ClearKaradaValues was used before it was installed") != std::string::npos)
        << text;
  }
}

TEST(DishRecordsTest, SelRyouri0ToRyouriValParsesTheValueTexts) {
  TSelRyouri0 dish;
  dish.Id = 9;
  dish.Rcode = "A001005";
  dish.Rname = "ご飯";
  // The eighth text, 252, lands in Val[8], the empty tenth gives 0 in Val[10], and the sixteenth,
  // 51, is the last value before the picture.
  dish.Values = "1.5,0,0,0,0,0,0,252,0,,150,3.8,0.5,55.7,44,51,gohan.jpg,";
  const TRyouriVal r = SelRyouri0ToRyouriVal(dish);
  EXPECT_EQ(9, r.Id);
  EXPECT_EQ("ご飯", r.Rname);
  EXPECT_DOUBLE_EQ(1.5, r.Val[1]);
  EXPECT_DOUBLE_EQ(252, r.Val[8]);
  EXPECT_DOUBLE_EQ(0, r.Val[10]);
  EXPECT_DOUBLE_EQ(150, r.Val[11]);
  EXPECT_DOUBLE_EQ(51, r.Val[16]);
  EXPECT_EQ("gohan.jpg", r.Gazou);
  EXPECT_DOUBLE_EQ(0, r.Val[0]);
  for (Integer i = 17; i <= kRyouriValHigh; ++i) EXPECT_DOUBLE_EQ(0, r.Val[i]);
}

// Counts its living objects in the caller's variable, so a missed or doubled delete shows as a
// count other than zero.
struct TCounted {
  explicit TCounted(int& Count) : C(Count) { ++C; }
  ~TCounted() { --C; }
  int& C;
};

TEST(ReciListTest, ClearAndDestroyFreeEveryItem) {
  int alive = 0;
  {
    TReci_list list;
    list.Add(new TCounted(alive));
    list.Add(new TCounted(alive));
    EXPECT_EQ(2, alive);
    list.Clear();
    EXPECT_EQ(0, alive);
    EXPECT_EQ(0, list.Count());
    // Added after Clear and left in the list, so that the destructor has an item to free as well.
    list.Add(new TCounted(alive));
  }
  EXPECT_EQ(0, alive);
}

TEST(KankyouDataTest, CopiesHaveFontsOfTheirOwn) {
  TKankyouData a;
  a.TreeSize = 12;
  a.TreeFont->SetSize(14);
  TKankyouData b = a;
  // Changed after the copy was made: a shared font would show 20 in b too.
  a.TreeFont->SetSize(20);
  EXPECT_EQ(12, b.TreeSize);
  EXPECT_EQ(14, b.TreeFont->Size());
  EXPECT_NE(a.TreeFont.get(), b.TreeFont.get());
}

}  // namespace
