#include "app/clients/target_weight_body_comment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "app/body_metrics.h"
#include "controls/pl_button.h"
#include "platform/vcl/bitmap.h"
#include "platform/vcl/canvas.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/label.h"
#include "platform/vcl/test_harness.h"

namespace {

TKojinKoz Woman(Single Waist) {
  TKojinKoz k;
  k.Name = "山田花子";
  k.SexState = 1;
  k.Age = 40;
  k.Activity = 1;
  k.Height = 158;
  k.Weight = 55;
  k.Waist = Waist;
  return k;
}

class BodyCommentFrameTest : public testing::Test {
 protected:
  void SetUp() override {
    form = std::make_unique<TForm>(nullptr);
    frame = new TTKaradaComFm(form.get());
    frame->SetParent(form.get());
    frame->KaradaCom_Init();
  }
  std::unique_ptr<TForm> form;
  TTKaradaComFm* frame = nullptr;
};

TEST_F(BodyCommentFrameTest, FillsTheBarsFromTheCurrentBodyValues) {
  ASSERT_TRUE(CalcKaradaFromKojin(Woman(87.0f)));
  EXPECT_EQ(13, frame->KaradaCom_set("山田花子", "普通"));
  EXPECT_EQ("でも注意しないと、残り [  2.9 ] Cm で、仲間入りです。", frame->Pc[3]->CaptionB()->Caption());
  EXPECT_EQ("活動強度「普通」時の", frame->KyoudoLv->Caption());
  EXPECT_EQ(16, frame->PcPicture[2]);
  EXPECT_EQ(-1, frame->PcPicture[1]);
  EXPECT_TRUE(frame->Enabled());

  ASSERT_TRUE(CalcKaradaFromKojin(Woman(90.0f)));
  EXPECT_EQ(14, frame->KaradaCom_set("山田花子", "普通"));
  EXPECT_EQ("メタボリックシンドロームの疑いがあります。　　　危険要因「1.高血糖・2.高血圧・3.脂質異常」",
            frame->Pc[3]->CaptionA()->Caption());

  // An empty name leaves the bars as they are; clearing empties them with the fonts per bar.
  EXPECT_EQ(-1, frame->KaradaCom_set("", "普通"));
  EXPECT_NE("", frame->Pc[3]->CaptionA()->Caption());
  frame->KaradaCom_Clear();
  const Integer sizes[4] = {10, 8, 9, 8};
  for (Integer i = 0; i < 4; ++i) {
    EXPECT_EQ("", frame->Pc[i]->CaptionA()->Caption());
    EXPECT_EQ(sizes[i], frame->Pc[i]->Font()->Size());
  }
}

// A narrower frame (the balance settings' side panel) keeps each bar's lines inside the bar's bevel; a wide
// one keeps the bars' own sizes.
TEST_F(BodyCommentFrameTest, EachBarsLinesKeepToItsWidth) {
  ASSERT_TRUE(CalcKaradaFromKojin(Woman(90.0f)));
  for (const Integer width : {900, 450, 400}) {
    SCOPED_TRACE(width);
    frame->SetBounds(0, 0, width, 160);
    frame->KaradaCom_set("山田花子", "普通");
    TCanvas measure;
    const Integer sizes[4] = {10, 8, 9, 8};
    for (Integer i = 0; i < 4; ++i) {
      SCOPED_TRACE(i);
      measure.SetFont(frame->Pc[i]->Font());
      // Inside the bevel with four pixels to spare either side.
      const Integer room = frame->Pc[i]->CaptionRoom().Width() - 8;
      // The third bar's first line begins with the activity label.
      const Integer lead = i == 2 ? measure.TextWidth(frame->KyoudoLv->Caption()) : 0;
      EXPECT_LE(lead + measure.TextWidth(frame->Pc[i]->CaptionA()->Caption()), room);
      EXPECT_LE(measure.TextWidth(frame->Pc[i]->CaptionB()->Caption()), room);
      if (width == 900) {
        EXPECT_EQ(sizes[i], frame->Pc[i]->Font()->Size());
      }
    }
  }
}

TEST_F(BodyCommentFrameTest, BarsShareTheHeight) {
  frame->SetBounds(0, 0, 400, 200);
  for (Integer i = 0; i < 4; ++i) {
    EXPECT_EQ(50, frame->Pc[i]->Height());
    EXPECT_EQ(i * 50, frame->Pc[i]->Top());
  }
}

// The third bar's first line begins with the activity label: the label and the line's caption stand one
// after the other, the two together inside the bar's bevel, whatever the frame's width.
TEST_F(BodyCommentFrameTest, TheActivityLabelBeginsTheThirdBarsFirstLineInsideTheBevel) {
  ASSERT_TRUE(CalcKaradaFromKojin(Woman(90.0f)));
  form->Show();
  for (const Integer width : {900, 498, 450}) {
    SCOPED_TRACE(width);
    frame->SetBounds(0, 0, width, 144);
    frame->KaradaCom_set("山田花子", "普通");
    TplButton* bar = frame->Pc[2];
    ASSERT_NE("", frame->KyoudoLv->Caption());
    std::unique_ptr<TBitmap> grab(GrabControl(bar));
    // The columns inside the bevel with ink in the upper half, where the first line stands.
    const TRect room = bar->CaptionRoom();
    Integer left = room.Right, right = room.Left - 1;
    for (Integer y = room.Top; y < bar->Height() / 2; ++y) {
      for (Integer x = room.Left; x < room.Right; ++x) {
        const TColor c = ColorToRGB(grab->Canvas()->Pixels(x, y));
        if (GetRValue(c) + GetGValue(c) + GetBValue(c) >= 3 * 100) continue;
        left = std::min(left, x);
        right = std::max(right, x);
      }
    }
    TCanvas measure;
    measure.SetFont(bar->Font());
    const Integer line = measure.TextWidth(frame->KyoudoLv->Caption()) + measure.TextWidth(bar->CaptionA()->Caption());
    // The two texts side by side: the line's ink is as wide as both (less the glyphs' side bearings).
    EXPECT_GE(right - left + 1, line - 4) << "the label covers a part of the caption";
    EXPECT_GE(left, room.Left + 4) << "the line runs up to the bevel";
    EXPECT_LE(right, room.Right - 5) << "the line runs up to the bevel";
  }
}

}  // namespace
