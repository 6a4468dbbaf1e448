/*
 * Checks the target weight calculations and texts without opening a window: the suggested weight,
 * the warning, the rice note, the captions, the rounding of typed input and the body comment. The
 * tables put cases on and just beside each limit, so a changed comparison shows up as a failure.
 */
#include "app/clients/target_weight.h"

#include <gtest/gtest.h>

namespace {

TEST(TargetWeightTest, SuggestionMovesTwoKilogramsTowardTheStandard) {
  const struct {
    Single current, standard, expected;
  } cases[] = {{60.0f, 56.3f, 58.0f}, {60.0f, 61.5f, 60.0f}, {60.0f, 62.0f, 62.0f},
               {60.0f, 58.2f, 60.0f}, {60.0f, 60.0f, 60.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.standard);
    EXPECT_FLOAT_EQ(c.expected, SuggestTargetWeight(c.current, c.standard));
  }
}

// Both limits are exclusive. From 60 kg, a loss of 3 kg shows nothing and 3.5 kg the pale colour;
// 6 kg is still pale and 6.5 kg turns red.
TEST(TargetWeightTest, WarningAgainstLosingTooFast) {
  const struct {
    Single target;
    bool shown;
    Integer color;
  } cases[] = {{56.5f, true, 0xD0FFFF}, {53.5f, true, 0x0000FF}, {57.0f, false, 0},
               {54.0f, true, 0xD0FFFF}, {62.0f, false, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    const TWeightWarning w = WeightWarningOf(60.0f, c.target);
    EXPECT_EQ(c.shown, w.Shown);
    EXPECT_EQ(c.color, w.EndColor);
  }
}

TEST(TargetWeightTest, RiceNoteAndCaptions) {
  const auto rice = RiceNoteLines(60.0f, 58.0f, -300);
  EXPECT_EQ("現体重60.0Kｇ ⇒ 目標体重58.0Kｇ　には", rice[0]);
  // Both rice figures fit about 1.68 kcal a gram: 300 / 1.68 gives 179 and 100 / 1.68 gives 60.
  // The number is padded to four characters, sign included.
  EXPECT_EQ("1日のご飯に換算して　-179grに成ります。", rice[1]);
  EXPECT_EQ("1日のご飯に換算して　  60grに成ります。", RiceNoteLines(60, 61, 100)[1]);

  // The index counts from 0, whereas the window's buttons PMCm count from 1.
  EXPECT_EQ("現体重(60.0)Kg  ", WeightButtonCaptions(0, 60.0f, 1950.4f)[0]);
  EXPECT_EQ("　　　(1950)kcal", WeightButtonCaptions(0, 60.0f, 1950.4f)[1]);
  EXPECT_EQ("目標体重(58.0)Kg  ", WeightButtonCaptions(1, 58.0f, 1890)[0]);
  EXPECT_EQ("前回目標体重(57.5)Kg  ", WeightButtonCaptions(3, 57.5f, 0)[0]);
  EXPECT_EQ("  55.5", WeightEntryText(55.5f));
  EXPECT_EQ("山田花子 様の目標体重を設定して下さい。", TargetWeightTitle("山田花子"));
}

// Leading blanks are accepted, and text that is not a number counts as 0 instead of raising an
// error.
TEST(TargetWeightTest, EnteredWeightIsRoundedToWholeKilograms) {
  const struct {
    const char* text;
    Single expected;
  } cases[] = {{"55.5", 56.0f}, {"  54.2", 54.0f}, {"", 0.0f}, {"abc", 0.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_FLOAT_EQ(c.expected, WeightOfEnteredText(c.text));
  }
}

TBodyCommentValues Woman(Single Waist, Integer WaistFlag) {
  TBodyCommentValues v;
  v.Height = 158;
  v.Weight = 55;
  v.StdWeight = 54.9f;
  v.Bmi = 22.0f;
  v.BmiClass = 1;
  v.BmiClassText = "普通体重";
  v.EnergyCurrent = 1925;
  v.EnergyStd = 1921.5f;
  v.SexState = 1;
  v.Waist = Waist;
  v.WaistFlag = WaistFlag;
  v.Activity = 1;
  v.Portrait = 8;
  return v;
}

TEST(TargetWeightTest, BodyCommentTextsByWaistFlag) {
  TBodyComment c;
  ASSERT_TRUE(BodyCommentOf("山田花子", "普通", Woman(87.0f, 0), c));
  EXPECT_EQ("山田花子 様 　身長[ 158.0 ]Cm   現体重[ 55.0 ]Kg　・ 標準体重は[ 54.9 ]Kg", c.First[0]);
  EXPECT_EQ("", c.Second[0]);
  EXPECT_EQ(8, c.Picture[0]);
  EXPECT_EQ("活動強度「普通」時の", c.ActivityLabel);
  EXPECT_EQ(16, c.Picture[2]);
  EXPECT_EQ("現在メタボリックシンドロームへの、心配はありません。", c.First[3]);
  // The remainder is 89.9 - 87.0 = 2.9 cm.
  EXPECT_EQ("でも注意しないと、残り [  2.9 ] Cm で、仲間入りです。", c.Second[3]);
  EXPECT_EQ(13, c.Picture[3]);

  TBodyCommentValues fat = Woman(70.0f, 0);
  fat.BmiClass = 2;
  fat.Bmi = 26.5f;
  // A chosen target fills the second line of the first block, which was empty above.
  fat.ChosenTarget = 52;
  ASSERT_TRUE(BodyCommentOf("山田花子", "普通", fat, c));
  EXPECT_EQ("とはいえ、肥満度が [ 26.5 ] なのが気になります。", c.Second[3]);
  EXPECT_EQ("目標体重[ 52.0 ]Kgでｾｯﾄされました。", c.Second[0]);

  ASSERT_TRUE(BodyCommentOf("山田花子", "普通", Woman(90.0f, 1), c));
  EXPECT_EQ(14, c.Picture[3]);
  EXPECT_EQ("危険要因　1）2）3）のうち、2つ以上を持つ人を有病者、1つの人を予備軍と定義されています。", c.Second[3]);

  ASSERT_TRUE(BodyCommentOf("山田花子", "普通", Woman(80.0f, 2), c));
  EXPECT_EQ(0, c.Picture[3]);
  EXPECT_EQ("普段以上に食事のバランスと適正な運動が必要です。", c.Second[3]);

  // An empty name is refused, and the texts left in c by the previous call are cleared.
  EXPECT_FALSE(BodyCommentOf("", "普通", Woman(80.0f, 0), c));
  EXPECT_EQ("", c.First[0]);
}

}  // namespace
