/*
 * Checks that one call keeps the memo's text, adds exactly one second line and leaves the caret
 * behind the last character.
 */
#include "mail/mail_memo.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/vcl/forms.h"

namespace {

TEST(AppendMemoLine, AddsABlankLineAndPutsTheCaretAtTheEnd) {
  std::unique_ptr<TForm> form(new TForm(nullptr));
  auto* memo = new TMemo(form.get());
  memo->SetParent(form.get());
  memo->SetText("本文");
  AppendMemoLine(memo);
  EXPECT_EQ(memo->Text(), "本文\r\n ");
  EXPECT_EQ(memo->Lines()->Count(), 2);
  EXPECT_EQ(memo->SelStart(), static_cast<Integer>(memo->Text().size()));
}

}  // namespace
