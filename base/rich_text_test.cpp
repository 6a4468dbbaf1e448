/*
 * Checks that text inserted from one rich edit into another replaces only the selection and keeps
 * its formatting, and that a null control on either side raises an exception. Each test gets a
 * fresh form with two edits.
 */
#include "base/rich_text.h"

#include <gtest/gtest.h>

#include "platform/rtl/exceptions.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/rich_edit.h"

namespace {

class RichTextTest : public testing::Test {
 protected:
  void SetUp() override {
    // The form given to the constructor owns the edits and frees them, so the fixture keeps plain
    // pointers and deletes nothing.
    Source = new TRichEdit(&Form);
    Target = new TRichEdit(&Form);
    Source->SetParent(&Form);
    Target->SetParent(&Form);
  }
  TForm Form{nullptr};
  TRichEdit* Source = nullptr;
  TRichEdit* Target = nullptr;
};

TEST_F(RichTextTest, TheSourceGoesInAtTheSelectionWithItsFontsAndColours) {
  Source->SetText("朝食表示");
  Source->SetSelStart(0);
  Source->SetSelLength(2);
  Source->SelAttributes()->SetStyle(fsBold);
  Source->SelAttributes()->SetColor(clRed);
  Source->SelAttributes()->SetSize(16);
  Target->SetText("AB");
  Target->SetZoom(200);
  Target->SetSelStart(1);
  Target->SetSelLength(1);  // "B" is replaced
  AppendRtf(Source, Target);
  EXPECT_EQ(Target->Text(), "A朝食表示");
  Target->SetSelStart(1);
  Target->SetSelLength(2);
  EXPECT_EQ(Target->SelAttributes()->Style(), static_cast<TFontStyles>(fsBold));
  EXPECT_EQ(Target->SelAttributes()->Color(), clRed);
  EXPECT_EQ(Target->SelAttributes()->Size(), 16);  // the size held, whatever the target's zoom
  // The second half of the source was left plain, so the bold of the first half must not spread
  // into it.
  Target->SetSelStart(3);
  Target->SetSelLength(2);
  EXPECT_EQ(Target->SelAttributes()->Style(), 0u);
  EXPECT_EQ(Source->Text(), "朝食表示");
}

TEST_F(RichTextTest, AMissingControlIsTheAppendError) {
  try {
    AppendRtf(nullptr, Target);
    // Without this line a call that throws nothing would pass the test.
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Error appending RTF data.");
  }
  EXPECT_THROW(AppendRtf(Source, nullptr), Exception);
}

}  // namespace
