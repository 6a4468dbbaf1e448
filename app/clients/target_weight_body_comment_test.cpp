#include "app/clients/target_weight_body_comment.h"

#include <gtest/gtest.h>

#include <memory>

#include "app/body_metrics.h"
#include "controls/pl_button.h"
#include "platform/vcl/canvas.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/label.h"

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

// A narrower frame (the balance settings' side panel) keeps each bar's lines within the bar; a wide one
// keeps the bars' own sizes.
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
      EXPECT_LE(measure.TextWidth(frame->Pc[i]->CaptionA()->Caption()), width - 8);
      EXPECT_LE(measure.TextWidth(frame->Pc[i]->CaptionB()->Caption()), width - 8);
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

}  // namespace
