/*
 * Checks the glyph buttons at two levels. The first tests call ButtonLayoutRects and GlyphImage
 * directly, with rectangles and a painted bitmap whose results can be worked out by hand. The
 * later ones set up real controls and press them through PressControl or hand-made Qt mouse
 * events, then read back Kind, Down, State and the handlers' records. The SpeedButtons fixture
 * gives its tests one group of three buttons and a button of the same index on another parent,
 * which must stay untouched.
 */
#include "platform/vcl/buttons.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include <memory>
#include <vector>

#include "platform/vcl/forms.h"
#include "platform/vcl/panel.h"
#include "platform/vcl/test_harness.h"

namespace {

// Where the glyph is on the far side, the block is measured from that edge: for "right, centred"
// the glyph starts at 75 - 13 - 16 = 46 and the caption at 46 - 4 - 30 = 12. The odd pixel of free
// room thus changes sides with the layout.
TEST(ButtonLayout, GlyphAndCaptionStandWhereTheLayoutMarginAndSpacingPutThem) {
  // A 16 x 16 glyph and a 30 x 13 caption.
  const struct {
    const char* name;
    TRect client;
    TPoint textSize;
    TButtonLayout layout;
    Integer margin;
    Integer spacing;
    TPoint glyph;
    TRect text;
  } cases[] = {
      // (75 - (16 + 4 + 30) + 1) / 2 = 13 on each side; heights centred: (25 - 16 + 1) / 2, (25 - 13 + 1) / 2.
      {"left, centred", Rect(0, 0, 75, 25), Point(30, 13), blGlyphLeft, -1, 4, Point(13, 5), Rect(33, 6, 63, 19)},
      {"right, centred", Rect(0, 0, 75, 25), Point(30, 13), blGlyphRight, -1, 4, Point(46, 5), Rect(12, 6, 42, 19)},
      // (60 - (16 + 4 + 13) + 1) / 2 = 14 above and below.
      {"top, centred", Rect(0, 0, 60, 60), Point(30, 13), blGlyphTop, -1, 4, Point(22, 14), Rect(15, 34, 45, 47)},
      {"bottom, centred", Rect(0, 0, 60, 60), Point(30, 13), blGlyphBottom, -1, 4, Point(22, 30),
       Rect(15, 13, 45, 26)},
      // (75 - 46) / 3 = 9 before, between and after.
      {"spacing -1 shares the room", Rect(0, 0, 75, 25), Point(30, 13), blGlyphLeft, -1, -1, Point(9, 5),
       Rect(34, 6, 64, 19)},
      {"a margin from the left", Rect(0, 0, 75, 25), Point(30, 13), blGlyphLeft, 2, 4, Point(2, 5),
       Rect(22, 6, 52, 19)},
      // Without a caption the spacing counts for nothing: (75 - 16 + 1) / 2 = 30.
      {"no caption", Rect(0, 0, 75, 25), Point(0, 0), blGlyphLeft, -1, 4, Point(30, 5), Rect(46, 13, 46, 13)},
      // A client rectangle inside a frame: 71 x 21 moved by (2, 2).
      {"an inset client", Rect(2, 2, 73, 23), Point(30, 13), blGlyphLeft, -1, 4, Point(13, 5),
       Rect(33, 6, 63, 19)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TPoint glyph;
    TRect text;
    // The results are in the coordinates of the client's parent space, not relative to its corner:
    // for the inset client (71 - 50 + 1) / 2 = 11 plus its Left of 2 gives 13.
    ButtonLayoutRects(c.client, Point(16, 16), c.textSize, c.layout, c.margin, c.spacing, glyph, text);
    EXPECT_EQ(glyph, c.glyph);
    EXPECT_EQ(text, c.text);
  }
}

// A glyph of four 16 x 16 cells in red, blue, green and yellow on an olive ground that marks transparency.
std::unique_ptr<TBitmap> FourCellGlyph() {
  auto glyph = std::make_unique<TBitmap>();
  glyph->SetSize(64, 16);
  TCanvas* canvas = glyph->Canvas();
  // The ground fills the whole bitmap first, so the bottom-left pixel, which decides the
  // transparent colour, is olive and none of the squares may be.
  canvas->Brush()->SetColor(clOlive);
  canvas->FillRect(Rect(0, 0, 64, 16));
  const TColor colours[] = {clRed, clBlue, clLime, clYellow};
  for (int i = 0; i < 4; ++i) {
    canvas->Brush()->SetColor(colours[i]);
    // Each square leaves a border of 4 pixels in its cell, so (8, 8) of a cell is always picture
    // and its corners are always ground.
    canvas->FillRect(Rect(i * 16 + 4, 4, i * 16 + 12, 12));
  }
  return glyph;
}

TEST(ButtonGlyph, EachStateTakesItsCellAndTheBottomLeftColourIsClear) {
  const std::unique_ptr<TBitmap> glyph = FourCellGlyph();
  const struct {
    const char* name;
    TNumGlyphs cells;
    TButtonState state;
    TColor centre;
  } cases[] = {
      {"up", 4, bsUp, clRed},         {"disabled", 4, bsDisabled, clBlue}, {"pressed", 4, bsDown, clLime},
      {"down", 4, bsExclusive, clYellow}, {"one cell for every state", 1, bsDown, clRed},
      {"two cells: no pressed one", 2, bsDown, clRed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QImage image = GlyphImage(glyph.get(), c.cells, c.state);
    // With two cells the picture is 32 wide and holds the red and the blue square together; (8, 8)
    // is still red, which tells the first half from the second, whose square there is green.
    ASSERT_EQ(image.width(), 64 / c.cells);
    EXPECT_EQ(QColorToColor(image.pixelColor(8, 8)), c.centre);
    EXPECT_EQ(image.pixelColor(0, 15).alpha(), 0);
    EXPECT_EQ(image.pixelColor(8, 8).alpha(), 255);
  }
  // One cell and disabled: the picture is greyed.
  const QImage grey = GlyphImage(glyph.get(), 1, bsDisabled);
  // The shadow colour is a system colour, so it is resolved to plain RGB before it can equal a
  // colour read from a pixel.
  EXPECT_EQ(QColorToColor(grey.pixelColor(8, 8)), ColorToRGB(clBtnShadow));
}

TEST(BitBtn, AStockKindSetsCaptionResultAndKeysUntilOneOfThemChanges) {
  const struct {
    const char* name;
    TBitBtnKind kind;
    AnsiString caption;
    TModalResult result;
    bool isDefault;
    bool isCancel;
  } cases[] = {
      {"OK", bkOK, "OK", mrOk, true, false},
      {"cancel", bkCancel, "キャンセル", mrCancel, false, true},
      {"yes", bkYes, "はい(&Y)", mrYes, true, false},
      {"no", bkNo, "いいえ(&N)", mrNo, false, true},
      {"close", bkClose, "閉じる(&C)", mrNone, false, false},
      {"help", bkHelp, "ヘルプ(&H)", mrNone, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TBitBtn button(nullptr);
    button.SetKind(c.kind);
    EXPECT_EQ(button.Kind(), c.kind);
    EXPECT_EQ(button.Caption(), c.caption);
    EXPECT_EQ(button.ModalResult(), c.result);
    EXPECT_EQ(button.Default(), c.isDefault);
    EXPECT_EQ(button.Cancel(), c.isCancel);
    // mrRetry is the result of none of the kinds in the table, so this single change must turn
    // each of them into bkCustom.
    button.SetModalResult(mrRetry);
    EXPECT_EQ(button.Kind(), bkCustom);
  }
  TBitBtn button(nullptr);
  button.SetKind(bkOK);
  const std::unique_ptr<TBitmap> glyph = FourCellGlyph();
  // The glyph is 64 x 16, and 64 / 16 = 4, so setting it also sets NumGlyphs to 4 without a call
  // of SetNumGlyphs.
  button.SetGlyph(glyph.get());
  EXPECT_EQ(button.Kind(), bkCustom);
  EXPECT_EQ(button.NumGlyphs(), 4);
}

// A button says what it does by a caption that is more than blanks, a glyph, or a stock kind's picture.
TEST(BlankButton, OnlyAButtonWithNeitherCaptionNorPictureIsBlank) {
  const std::unique_ptr<TBitmap> glyph = FourCellGlyph();
  const struct {
    const char* Name;
    const char* Caption;
    bool Glyph;
    TBitBtnKind Kind;
    bool Blank;
  } cases[] = {
      {"nothing", "", false, bkCustom, true},
      {"blanks", " 　", false, bkCustom, true},
      {"caption", "？", false, bkCustom, false},
      {"glyph", "", true, bkCustom, false},
      {"stock kind without its caption", "", false, bkHelp, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TForm form(nullptr);
    auto* speed = new TSpeedButton(&form);
    auto* bit = new TBitBtn(&form);
    // The kind goes first because it sets a caption of its own; the caption of the case then
    // replaces it, which leaves bkHelp with its picture only.
    bit->SetKind(c.Kind);
    for (TControl* b : std::initializer_list<TControl*>{speed, bit}) b->SetCaption(c.Caption);
    if (c.Glyph) {
      speed->SetGlyph(glyph.get());
      bit->SetGlyph(glyph.get());
    }
    EXPECT_EQ(bit->BlankButton(), c.Blank);
    // A speed button has no kind, so the stock row says nothing about it.
    if (c.Kind == bkCustom) {
      EXPECT_EQ(speed->BlankButton(), c.Blank);
    }
    // A plain button has neither glyph nor kind, so only the caption rows apply to it.
    if (!c.Glyph && c.Kind == bkCustom) {
      TButton plain(&form);
      plain.SetCaption(c.Caption);
      EXPECT_EQ(plain.BlankButton(), c.Blank);
    }
  }
  TPanel panel(nullptr);
  EXPECT_FALSE(panel.BlankButton()) << "a panel is no button";
}

TEST(BitBtn, ACloseButtonClosesItsFormInsteadOfFiringOnClick) {
  TForm form(nullptr);
  auto* button = new TBitBtn(&form);
  button->SetParent(&form);
  button->SetKind(bkClose);
  int clicks = 0;
  // The handler is there to prove that it stays silent: a close that also fired OnClick would
  // leave clicks at 1.
  button->OnClick = [&](TObject*) { ++clicks; };
  bool closed = false;
  form.OnClose = [&](TObject*, TCloseAction&) { closed = true; };
  form.Show();
  PressControl(button);
  EXPECT_TRUE(closed);
  EXPECT_FALSE(form.Visible());
  EXPECT_EQ(clicks, 0);
}

// The form owns the buttons and the panel, so the raw pointers hold as long as form does. OnClick
// records Down at the moment of the click, which lets a test check the order of toggle and event
// as well as the number of clicks.
class SpeedButtons : public testing::Test {
 protected:
  void SetUp() override {
    form = std::make_unique<TForm>(nullptr);
    for (int i = 0; i < 3; ++i) {
      auto* button = new TSpeedButton(form.get());
      // The parent is set before the group index, since a group exists only among the controls of
      // one parent.
      button->SetParent(form.get());
      button->SetBounds(i * 30, 0, 25, 25);
      button->SetGroupIndex(1);
      button->OnClick = [this, button](TObject*) { downInClick.push_back(button->Down()); };
      buttons.push_back(button);
    }
    // The same group number on another parent is another group.
    auto* panel = new TPanel(form.get());
    panel->SetParent(form.get());
    panel->SetTop(40);
    stranger = new TSpeedButton(form.get());
    stranger->SetParent(panel);
    stranger->SetGroupIndex(1);
    stranger->SetDown(true);
    form->Show();
  }
  std::vector<bool> Downs() const {
    std::vector<bool> result;
    for (const TSpeedButton* b : buttons) result.push_back(b->Down());
    return result;
  }

  std::unique_ptr<TForm> form;
  std::vector<TSpeedButton*> buttons;
  TSpeedButton* stranger = nullptr;
  std::vector<bool> downInClick;
};

TEST_F(SpeedButtons, AtMostOneOfAGroupIsDownAndOnlyAllowAllUpLetsTheLastOneUp) {
  const struct {
    const char* name;
    std::function<void(std::vector<TSpeedButton*>&)> act;
    std::vector<bool> downs;
  } steps[] = {
      {"click the first", [](auto& b) { PressControl(b[0]); }, {true, false, false}},
      {"click the second", [](auto& b) { PressControl(b[1]); }, {false, true, false}},
      {"click the down one again", [](auto& b) { PressControl(b[1]); }, {false, true, false}},
      {"set it up in code without AllowAllUp", [](auto& b) { b[1]->SetDown(false); }, {false, true, false}},
      {"put the third down in code", [](auto& b) { b[2]->SetDown(true); }, {false, false, true}},
      {"AllowAllUp on one button", [](auto& b) { b[0]->SetAllowAllUp(true); }, {false, false, true}},
      {"now the down one comes up", [](auto& b) { PressControl(b[2]); }, {false, false, false}},
  };
  // The steps build on each other: each starts from the state the one before left, so their order
  // matters.
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    s.act(buttons);
    EXPECT_EQ(Downs(), s.downs);
  }
  // AllowAllUp went to the whole group; OnClick saw Down already changed.
  EXPECT_TRUE(buttons[1]->AllowAllUp());
  EXPECT_TRUE(buttons[2]->AllowAllUp());
  // Four of the seven steps are clicks, and only those are recorded; changes made in code fire no
  // OnClick. The last click finds the button already up.
  EXPECT_EQ(downInClick, (std::vector<bool>{true, true, true, false}));
  EXPECT_TRUE(stranger->Down());
}

TEST_F(SpeedButtons, AButtonWithoutAGroupNeverStaysDownAndAReleaseOutsideIsNoClick) {
  TSpeedButton* free = buttons[0];
  free->SetGroupIndex(0);
  free->SetDown(true);
  EXPECT_FALSE(free->Down());
  PressControl(free);
  EXPECT_FALSE(free->Down());
  // The click itself still arrives, once, with the button up.
  EXPECT_EQ(downInClick, std::vector<bool>{false});
  // Pressed inside, released outside: no click, no change.
  QWidget* widget = buttons[1]->Widget();
  const QPointF inside(10, 10);
  const QPointF outside(40, 40);
  // The events are sent by hand because press and release need different places: the button is 25
  // x 25, so (10, 10) is inside and (40, 40) outside. This button is still in group 1, so a
  // counted click would have put it down.
  QMouseEvent press(QEvent::MouseButtonPress, inside, widget->mapToGlobal(inside), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(widget, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, outside, widget->mapToGlobal(outside), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(widget, &release);
  EXPECT_FALSE(buttons[1]->Down());
  EXPECT_EQ(buttons[1]->State(), bsUp);
  // The one entry is the earlier click of the ungrouped button.
  EXPECT_EQ(downInClick.size(), 1u);
}

}  // namespace
