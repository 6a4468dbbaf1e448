// A form that holds one of each of the layer's controls, laid out as the confirmation dialog and the record
// screens use them, grabbed into a PNG.
#include <gtest/gtest.h>

#include <QImage>

#include "platform/jvcl/balloon_hint.h"
#include "platform/jvcl/caption_panel.h"
#include "platform/jvcl/gif_animator.h"
#include "platform/jvcl/gradient.h"
#include "platform/jvcl/items_panel.h"
#include "platform/jvcl/jv_panel.h"
#include "platform/jvcl/jv_rich_edit.h"
#include "platform/jvcl/roll_out.h"
#include "platform/jvcl/transparent_button.h"
#include "platform/rtl/streams.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/gif_test_util.h"
#include "platform/vcl/picture.h"
#include "platform/vcl/test_harness.h"

namespace {

// A TColor keeps blue in its high byte and red in its low one: 16744448 is 0xFF8000, blue 255,
// green 128, red 0.
constexpr TColor kPyramidStart = 16744448;  // the confirmation's gradient: light blue at the edges
constexpr TColor kPyramidEnd = 10485760;    // and dark blue in the middle

// Builds the whole layout in its constructor, in two halves: Dialog takes 340 pixels at the left,
// Record the rest. Each control is created with the form as its owner, which frees it, while
// SetParent decides where it is shown and whose coordinates its bounds use. The test therefore
// adds 340 to the left of anything placed directly in Record.
class TJvclForm : public TForm {
 public:
  explicit TJvclForm(TComponent* AOwner) : TForm(AOwner) {
    SetName("JvclForm");
    SetBounds(0, 0, 700, 281);

    // Left: the confirmation dialog's middle over its pyramid, its title and its button bar.
    Dialog = new TJvPanel(this);
    Dialog->SetParent(this);
    Dialog->SetBevelOuter(bvNone);
    Dialog->SetCaption("");
    Dialog->SetWidth(340);
    Dialog->SetAlign(alLeft);
    Title = new TJvPanel(this);
    Title->SetParent(Dialog);
    // An alTop control keeps its own height and takes its width from the parent, so only the
    // height is set; Header does the same at the bottom.
    Title->SetHeight(33);
    Title->SetAlign(alTop);
    Title->SetCaption("確　認");
    Header = new TJvGradientHeaderPanel(this);
    Header->SetName("YesGrdPnL");
    Header->SetParent(Dialog);
    Header->SetHeight(51);
    Header->SetAlign(alBottom);
    Header->SetGradientStyle(grVertical);
    Header->SetGradientStartColor(16773862);
    Header->SetGradientEndColor(13264128);
    Header->LabelFont()->SetColor(clRed);
    Header->SetLabelCaption(".");
    OkBtn = new TJvTransparentButton(this);
    OkBtn->SetParent(Header);
    OkBtn->SetBounds(230, 8, 95, 36);
    OkBtn->SetCaption("YES");
    // Gets no alignment here, yet the test expects it to fill what Title and Header leave of
    // Dialog.
    Gradient = new TJvGradient(this);
    Gradient->SetName("JvGradient1");
    Gradient->SetParent(Dialog);
    Gradient->SetStyle(grPyramid);
    Gradient->SetStartColor(kPyramidStart);
    Gradient->SetEndColor(kPyramidEnd);
    Gradient->SetSteps(30);
    // Covers the same rectangle as Gradient, so it has to be transparent for the pyramid to be
    // seen.
    CkPanel = new TJvPanel(this);
    CkPanel->SetName("CkPanel");
    CkPanel->SetParent(Dialog);
    CkPanel->SetAlign(alClient);
    CkPanel->SetBevelOuter(bvNone);
    CkPanel->SetMultiLine(true);
    CkPanel->SetTransparent(true);
    CkPanel->Font()->SetColor(clYellow);
    CkPanel->Font()->SetStyle(fsBold);
    // A negative font height measures the characters themselves, in pixels, without the internal
    // leading.
    CkPanel->Font()->SetHeight(-23);
    // The empty lines keep the middle of the pyramid free of text.
    CkPanel->SetCaption("削除します\r\n\r\n\r\nよろしいですか");

    // Right: a record screen's pieces.
    Record = new TJvPanel(this);
    Record->SetParent(this);
    Record->SetBevelOuter(bvNone);
    Record->SetCaption("");
    Record->SetAlign(alClient);
    RollOut = new TJvRollOut(this);
    RollOut->SetName("JvRollOut1");
    RollOut->SetParent(Record);
    RollOut->SetAlign(alTop);
    RollOut->SetHeight(120);
    RollOut->SetCaption("        バランスチェック");
    Redit = new TJvRichEdit(this);
    Redit->SetParent(RollOut);
    Redit->SetAlign(alClient);
    Redit->SetReadOnly(true);
    // The colour table starts with an empty entry for the default colour, so \cf1 is the red one
    // and \cf0 goes back to the default after the bold word.
    TStringStream rtf("{\\rtf1\\ansi\\ansicpg932{\\colortbl ;\\red255\\green0\\blue0;}\\b\\cf1 \\'8e\\'e5\\'90\\'48\\b0\\cf0 "
                      "\\'82\\'c6\\'95\\'9b\\'8d\\'d8}");
    Redit->Lines()->LoadFromStream(&rtf);
    Items = new TJvItemsPanel(this);
    Items->SetParent(Record);
    Items->SetAlign(alLeft);
    Items->SetWidth(120);
    // Comma text is split at the commas, which gives six items.
    Items->Items()->SetCommaText("1,2,3,4,5,6");
    ComePL0 = new TJvCaptionPanel(this);
    ComePL0->SetName("ComePL0");
    ComePL0->SetParent(Record);
    ComePL0->SetBounds(140, 130, 200, 80);
    ComePL0->SetCaption("献立");
    ComePL0->SetButtons(capClose | capMin);
    GifAnim = new TJvGIFAnimator(this);
    GifAnim->SetName("GifAnim");
    GifAnim->SetParent(Record);
    GifAnim->SetBounds(140, 230, 32, 32);
    TGIFImage gif;
    TStringStream frames(AnimatedGif({{10, false}, {10, true}}, 0));
    gif.LoadFromStream(&frames);
    GifAnim->SetImage(&gif);
    GifAnim->SetAnimate(true);
    // The loop setting is taken from the loaded image rather than fixed here.
    GifAnim->SetLoop(gif.Looping());
    // Has no parent and no bounds: it is here to be created and freed along with the others.
    Balloon = new TJvBalloonHint(this);
    Balloon->SetName("JvBalloonHint1");
  }

  // Plain pointers into controls the form owns; they are valid as long as the form is and must not
  // be deleted separately.
  TJvPanel* Dialog;
  TJvPanel* Title;
  TJvGradientHeaderPanel* Header;
  TJvTransparentButton* OkBtn;
  TJvGradient* Gradient;
  TJvPanel* CkPanel;
  TJvPanel* Record;
  TJvRollOut* RollOut;
  TJvRichEdit* Redit;
  TJvItemsPanel* Items;
  TJvCaptionPanel* ComePL0;
  TJvGIFAnimator* GifAnim;
  TJvBalloonHint* Balloon;
};

TEST(JvclControls, AFormWithEachControlIsGrabbedWithThePyramidsCentreAndCornerColours) {
  TJvclForm form(nullptr);
  // Title takes the top 33 rows and Header the bottom 51, and Gradient has everything between them
  // across the 340 pixels.
  EXPECT_EQ(form.Gradient->BoundsRect(), Rect(0, 33, 340, form.ClientHeight() - 51));
  EXPECT_EQ(form.CkPanel->BoundsRect(), form.Gradient->BoundsRect());
  // The pixels are checked in the saved file, read back from disk, so saving and loading are part
  // of the test; without the file there is nothing to sample, hence ASSERT.
  ASSERT_TRUE(SavePng(&form, "grabs/jvcl_controls.png"));
  QImage png;
  ASSERT_TRUE(png.load("grabs/jvcl_controls.png", "PNG"));
  auto at = [&png](Integer X, Integer Y) { return QColorToColor(png.pixelColor(X, Y)); };

  const TRect g = form.Gradient->BoundsRect();
  // The middle column is (0 + 340) / 2 = 170. The caption's empty lines leave this spot to the
  // gradient's end colour.
  EXPECT_EQ(at((g.Left + g.Right) / 2, (g.Top + g.Bottom) / 2), kPyramidEnd);
  EXPECT_EQ(at(g.Left, g.Top), kPyramidStart);
  // Right and Bottom lie just outside the rectangle, so the last pixel is one less in each
  // direction.
  EXPECT_EQ(at(g.Right - 1, g.Bottom - 1), kPyramidStart);
  // The transparent message panel's yellow text stands over the gradient.
  bool yellow = false;
  // Looks for one pixel of exactly clYellow and stops at the first, so the test does not depend on
  // where the font puts its strokes.
  for (Integer y = g.Top; y < g.Bottom && !yellow; ++y) {
    for (Integer x = g.Left; x < g.Right && !yellow; ++x) yellow = at(x, y) == clYellow;
  }
  EXPECT_TRUE(yellow);
  // The header's vertical gradient, and the floating caption panel's bar.
  EXPECT_EQ(at(10, form.ClientHeight() - 51), 16773862);
  // The header runs from ClientHeight() - 51 to ClientHeight() - 1, so these two rows show its
  // start and end colours. Column 10 is well left of the button, which begins at 230.
  EXPECT_EQ(at(10, form.ClientHeight() - 1), 13264128);
  // The point is 340 + 140 + 60 = 540 across and 130 + 3 = 133 down. clActiveCaption names a
  // system colour, so ColorToRGB resolves it before it is compared with a pixel.
  EXPECT_EQ(at(340 + form.ComePL0->Left() + 60, form.ComePL0->Top() + 3), ColorToRGB(clActiveCaption));
  // The animation's first frame: red, then black.
  EXPECT_EQ(at(340 + 140, 230), clRed);
  // The animator stands at 140, 230 in Record, so its first two pixels are at 480 and 481 in the
  // form.
  EXPECT_EQ(at(340 + 141, 230), clBlack);

  // Rolled up, the roll-out leaves only its bar.
  form.RollOut->Collapse();
  EXPECT_EQ(form.RollOut->Height(), form.RollOut->ButtonHeight());
  // Items is aligned left in what the roll-out leaves of Record, so its top follows the bar up.
  EXPECT_EQ(form.Items->Top(), form.RollOut->ButtonHeight());
}

}  // namespace
