/*
 * Checks that text and pictures survive a trip through the clipboard and that watchers hear of
 * changes. All tests share the one Clipboard() object, so contents and handlers carry over between
 * them.
 */
#include "platform/vcl/clipboard.h"

#include <gtest/gtest.h>

#include "platform/vcl/bitmap.h"
#include "platform/vcl/picture.h"

TEST(ClipboardText, JapaneseTextRoundTripsAndIsReportedAsText) {
  TClipboard* cb = Clipboard();
  struct Case {
    const char* name;
    AnsiString text;
  };
  // 表 and ソ end in the byte 0x5C, which a careless conversion takes for a backslash.
  for (const Case& c : {Case{"kanji with 0x5C trail bytes", "表示ソフト"}, Case{"half-width kana", "ｶﾅ ﾃｽﾄ"},
                        Case{"lines", "一行目\r\n二行目"}, Case{"plain", "abc"}}) {
    SCOPED_TRACE(c.name);
    cb->SetAsText(c.text);
    EXPECT_EQ(c.text, cb->AsText());
    EXPECT_TRUE(cb->HasFormat(CF_TEXT));
    EXPECT_FALSE(cb->HasFormat(CF_BITMAP));
  }
  cb->Clear();
  EXPECT_EQ("", cb->AsText());
  EXPECT_FALSE(cb->HasFormat(CF_TEXT));
}

TEST(ClipboardPicture, BitmapPutAndTakenBackKeepsPixels) {
  TBitmap bmp;
  bmp.SetSize(3, 2);
  bmp.Canvas()->Brush()->SetColor(clYellow);
  bmp.Canvas()->FillRect(Rect(0, 0, 3, 2));
  bmp.Canvas()->SetPixels(2, 1, clNavy);
  Clipboard()->Assign(&bmp);
  EXPECT_TRUE(Clipboard()->HasFormat(CF_BITMAP));

  TBitmap back;
  back.Assign(Clipboard());
  ASSERT_EQ(3, back.Width());
  EXPECT_EQ(clYellow, back.Canvas()->Pixels(0, 0));
  EXPECT_EQ(clNavy, back.Canvas()->Pixels(2, 1));

  TPicture pic;
  pic.Assign(Clipboard());
  EXPECT_EQ(2, pic.Height());

  // Text replaces the picture; a bitmap then assigned from the clipboard must end up empty, not
  // keep its old pixels.
  Clipboard()->SetAsText("x");
  back.Assign(Clipboard());
  EXPECT_TRUE(back.Empty());
}

TEST(ClipboardChange, WatchersHearEveryChangeUntilRemoved) {
  TClipboard* cb = Clipboard();
  int onChange = 0, listener = 0;
  cb->OnChange = [&](TObject*) { ++onChange; };
  const int id = cb->AddChangeListener([&](TObject*) { ++listener; });
  cb->SetAsText("一");
  cb->SetAsText("二");
  // Read straight after the puts, so the events must have arrived before SetAsText returned.
  EXPECT_EQ(2, onChange);
  EXPECT_EQ(2, listener);
  cb->RemoveChangeListener(id);
  cb->SetAsText("三");
  EXPECT_EQ(3, onChange);
  EXPECT_EQ(2, listener);
  // The clipboard outlives this test while the handler refers to its local counters, so it is
  // unset before they go.
  cb->OnChange = nullptr;
}
