/*
 * Sets up each control in code and reads back what it painted or where it put its parts: pixels
 * for bevels, shapes and image canvases, rectangles or positions for the rest. Most tests walk a
 * table of cases. The bevel, shape and picture placement tables build a new control per case,
 * while the radio group, scroll box and label tables work on one shared control. Painted results
 * come from GrabControl as a bitmap that the test holds in a unique_ptr. The last test lays out a
 * whole form, saves it as a PNG and checks a few pixels of the file read back.
 */
#include "platform/vcl/ext_ctrls_misc.h"

#include <gtest/gtest.h>

#include <QImage>

#include <iostream>
#include <memory>
#include <string>

#include "platform/vcl/bitmap.h"
#include "platform/vcl/buttons.h"
#include "platform/vcl/canvas.h"
#include "platform/vcl/check_lst.h"
#include "platform/vcl/com_ctrls_bars.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/mask_edit.h"
#include "platform/vcl/panel.h"
#include "platform/vcl/spin.h"
#include "platform/vcl/test_harness.h"
#include "platform/vcl/widget_test_util.h"

namespace {

// Two pixels per case are enough to tell shadow from highlight on the edges that a shape draws. In
// the frame cases the outer box runs from 0 to 48 and the inner one from 1 to 49, so the corners
// one pixel apart differ in colour.
TEST(Bevel, EachShapeDrawsItsShadowAndHighlightEdges) {
  // The button colours are system colours, so they are resolved to plain RGB before being compared
  // with grabbed pixels.
  const TColor shadow = ColorToRGB(clBtnShadow);
  const TColor light = ColorToRGB(clBtnHighlight);
  const struct {
    const char* name;
    TBevelShape shape;
    TBevelStyle style;
    int x1, y1;
    TColor c1;
    int x2, y2;
    TColor c2;
  } cases[] = {
      {"lowered box", bsBox, bsLowered, 0, 0, shadow, 49, 49, light},
      {"raised box", bsBox, bsRaised, 0, 0, light, 49, 49, shadow},
      {"lowered box's other corners", bsBox, bsLowered, 49, 0, shadow, 0, 49, shadow},
      {"top line", bsTopLine, bsLowered, 10, 0, shadow, 10, 1, light},
      {"bottom line", bsBottomLine, bsLowered, 10, 48, shadow, 10, 49, light},
      {"left line", bsLeftLine, bsLowered, 0, 10, shadow, 1, 10, light},
      {"right line", bsRightLine, bsRaised, 48, 10, light, 49, 10, shadow},
      {"frame: outer box in shadow, inner in highlight", bsFrame, bsLowered, 0, 0, shadow, 1, 1, light},
      {"frame: the two boxes' far corners", bsFrame, bsLowered, 48, 48, shadow, 49, 49, light},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // No bounds are set, so the table's coordinates rest on the bevel's default size: 49 is the
    // last pixel of a 50 x 50 control. A change of that default would fail these cases without any
    // fault in the drawing.
    TBevel bevel(nullptr);
    bevel.SetShape(c.shape);
    bevel.SetStyle(c.style);
    const std::unique_ptr<TBitmap> grab(GrabControl(&bevel));
    EXPECT_EQ(PixelAt(*grab, c.x1, c.y1), c.c1);
    EXPECT_EQ(PixelAt(*grab, c.x2, c.y2), c.c2);
    EXPECT_EQ(PixelAt(*grab, 25, 25), clWhite);  // the middle is left alone
  }
}

TEST(Shape, SquareKindsTakeTheShorterSideCentred) {
  // A 100 x 50 shape: the square kinds stand at 25..75.
  const struct {
    const char* name;
    TShapeType shape;
    TColor at10;   // (10, 25)
    // For the square kinds this is the left outline itself: the side is 50, so the figure starts
    // at (100 - 50) / 2 = 25 and the black pen shows. For the wide kinds the same point is inside
    // the fill.
    TColor at25;   // (25, 25)
    // Only the rectangle reaches the corner, so only there is the pen seen; the other kinds leave
    // the white background.
    TColor corner; // (0, 0)
  } cases[] = {
      {"rectangle", stRectangle, clRed, clRed, clBlack},
      {"square", stSquare, clWhite, clBlack, clWhite},
      {"ellipse", stEllipse, clRed, clRed, clWhite},
      {"circle", stCircle, clWhite, clBlack, clWhite},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TShape shape(nullptr);
    shape.SetBounds(0, 0, 100, 50);
    shape.SetShape(c.shape);
    // Only the brush is changed. The black expected on the outlines comes from the shape's default
    // pen.
    shape.Brush()->SetColor(clRed);
    const std::unique_ptr<TBitmap> grab(GrabControl(&shape));
    EXPECT_EQ(PixelAt(*grab, 10, 25), c.at10);
    EXPECT_EQ(PixelAt(*grab, 25, 25), c.at25);
    EXPECT_EQ(PixelAt(*grab, 0, 0), c.corner);
    // The centre lies inside all four figures, so it has the fill colour whatever the kind.
    EXPECT_EQ(PixelAt(*grab, 50, 25), clRed);
  }
}

// The expected rectangles follow from one scale for both sides. A 200 x 100 picture in proportion
// gets min(100 / 200, 100 / 100) = 0.5, giving 100 x 50, and centring puts its top at (100 - 50) /
// 2 = 25. Proportional alone only shrinks: 40 x 20 keeps its size, and it takes Stretch as well to
// enlarge it by min(100 / 40, 100 / 20) = 2.5 to 100 x 50.
TEST(Image, ThePictureIsPlacedByStretchProportionalAndCenter) {
  const struct {
    const char* name;
    Integer w, h;
    bool stretch, proportional, center;
    TRect expected;  // in a 100 x 100 image
  } cases[] = {
      {"as it is", 200, 100, false, false, false, Rect(0, 0, 200, 100)},
      {"stretched", 200, 100, true, false, false, Rect(0, 0, 100, 100)},
      {"too big, proportional", 200, 100, false, true, false, Rect(0, 0, 100, 50)},
      {"too big, proportional, centred", 200, 100, false, true, true, Rect(0, 25, 100, 75)},
      {"tall, stretched in proportion", 50, 100, true, true, false, Rect(0, 0, 50, 100)},
      {"small, centred", 40, 20, false, false, true, Rect(30, 40, 70, 60)},
      {"small, proportional: not enlarged", 40, 20, false, true, false, Rect(0, 0, 40, 20)},
      {"small, stretched in proportion", 40, 20, true, true, false, Rect(0, 0, 100, 50)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TImage image(nullptr);
    image.SetBounds(0, 0, 100, 100);
    // The bitmap is given a size but no content, since DestRect is compared as geometry and
    // nothing is painted.
    image.Picture()->Bitmap()->SetSize(c.w, c.h);
    image.SetStretch(c.stretch);
    image.SetProportional(c.proportional);
    image.SetCenter(c.center);
    EXPECT_EQ(image.DestRect(), c.expected);
  }
}

TEST(Image, ItsCanvasPaintsOnABitmapPictureAndRefusesAnyOtherKind) {
  TImage image(nullptr);
  image.SetBounds(0, 0, 40, 30);
  // Asking for the canvas is what gives the still empty picture a bitmap. It takes the control's
  // 40 x 30, so the bounds have to be set before this call.
  TCanvas* canvas = image.Canvas();
  ASSERT_NE(dynamic_cast<TBitmap*>(image.Picture()->Graphic()), nullptr);
  EXPECT_EQ(image.Picture()->Width(), 40);
  EXPECT_EQ(image.Picture()->Height(), 30);
  canvas->Brush()->SetColor(clBlue);
  canvas->FillRect(Rect(0, 0, 40, 30));
  const std::unique_ptr<TBitmap> grab(GrabControl(&image));
  EXPECT_EQ(PixelAt(*grab, 20, 15), clBlue);

  // The second image already holds a PNG graphic. Its canvas must be refused with an exception,
  // not by replacing the picture with a bitmap.
  TImage png(nullptr);
  TPngImage picture;
  QImage pixels(4, 4, QImage::Format_ARGB32);
  pixels.fill(Qt::red);
  picture.SetImage(pixels);
  png.Picture()->SetGraphic(&picture);
  EXPECT_THROW(png.Canvas(), EInvalidOperation);
}

TEST(RadioGroup, ItemIndexIsClampedFiresOnClickAndStaysWithinTheItems) {
  TForm form(nullptr);
  auto* group = new TRadioGroup(&form);
  group->SetParent(&form);
  for (const char* s : {"水分", "重量", "たんぱく質"}) group->Items()->Add(s);
  // Counts over all the steps and is not reset between them, so the table gives running totals.
  int clicks = 0;
  group->OnClick = [&](TObject*) { ++clicks; };
  // The steps depend on their order, each starting from the index that the one before it left.
  // With three items, 10 is clamped to 2 and fires once, setting 2 again fires nothing, and -5
  // becomes -1 without a click. Inserting an item keeps index 1 although another item now stands
  // there. Deleting the chosen last of four items moves the index from 3 to 2, again without a
  // click.
  const struct {
    const char* name;
    std::function<void()> act;
    Integer index;
    int clicks;
  } steps[] = {
      {"past the end", [&]() { group->SetItemIndex(10); }, 2, 1},
      {"the same again", [&]() { group->SetItemIndex(2); }, 2, 1},
      {"before the start", [&]() { group->SetItemIndex(-5); }, -1, 1},
      {"the second", [&]() { group->SetItemIndex(1); }, 1, 2},
      {"an item put in before it: the place stays", [&]() { group->Items()->Insert(0, "脂質"); }, 1, 2},
      {"the user clicks the last", [&]() { PressControl(group->Buttons(3), mbLeft, 0, 6, 6); }, 3, 3},
      {"the last item goes", [&]() { group->Items()->Delete(3); }, 2, 3},
      {"all items go", [&]() { group->Items()->Clear(); }, -1, 3},
  };
  form.Show();
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    s.act();
    EXPECT_EQ(group->ItemIndex(), s.index);
    EXPECT_EQ(clicks, s.clicks);
    // The buttons are checked against the items after each step, so an insert or delete must also
    // renew the captions. With index -1 no button may be checked.
    for (Integer i = 0; i < group->Items()->Count(); ++i) {
      EXPECT_EQ(group->Buttons(i)->Checked(), i == s.index) << i;
      EXPECT_EQ(group->Buttons(i)->Caption(), group->Items()->Strings(i));
    }
  }
}

TEST(RadioGroup, ButtonsGoDownTheColumnsOfEqualWidth) {
  TRadioGroup group(nullptr);
  group.SetBounds(0, 0, 185, 105);
  group.SetColumns(2);
  // The buttons fill a column before starting the next: five items in two columns need three rows,
  // so 400 and 300 go to the second column at 8 + 87 = 95. The odd pixel of 175 / 2 is dropped
  // from the width.
  for (const char* s : {"900", "700", "500", "400", "300"}) group.Items()->Add(s);
  // Three to a column, each (185 - 10) / 2 = 87 wide, from x = 8.
  const Integer lefts[] = {8, 8, 8, 95, 95};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(group.Buttons(i)->Left(), lefts[i]);
    EXPECT_EQ(group.Buttons(i)->Width(), 87);
  }
  // The fourth button opens the second column, so it is level with the first one.
  EXPECT_EQ(group.Buttons(3)->Top(), group.Buttons(0)->Top());
  EXPECT_GT(group.Buttons(1)->Top(), group.Buttons(0)->Top());
}

TEST(ScrollBox, ChildrenPastTheBoxShowABarAndScrollByMovingThem) {
  TForm form(nullptr);
  auto* box = new TScrollBox(&form);
  box->SetParent(&form);
  box->SetBounds(0, 0, 200, 200);  // 196 x 196 inside the border
  auto* child = new TPanel(&form);
  child->SetParent(box);
  // The child ends at 300 + 50 = 350 across, past the 196 available, but at 10 + 20 = 30 down.
  // Hence a horizontal bar with range 350 and no vertical one.
  child->SetBounds(300, 10, 50, 20);
  form.Show();
  EXPECT_TRUE(box->HorzScrollBar()->IsScrollBarVisible());
  EXPECT_FALSE(box->VertScrollBar()->IsScrollBarVisible());
  EXPECT_EQ(box->HorzScrollBar()->Range(), 350);
  const struct {
    const char* name;
    Integer position;
    Integer expectedPosition;
    Integer childLeft;
  } cases[] = {
      {"scrolled by 100", 100, 100, 200},
      {"as far as it goes: 350 - 196", 1000, 154, 146},
      {"back", -20, 0, 300},
  };
  // Positions are absolute and limited to 0..154, and the child's Left is always 300 minus the
  // position reached: 200, 146, then 300 again. The last case leaves the box at 0, which the
  // ScrollInView check below starts from.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    box->HorzScrollBar()->SetPosition(c.position);
    EXPECT_EQ(box->HorzScrollBar()->Position(), c.expectedPosition);
    EXPECT_EQ(child->Left(), c.childLeft);
  }
  // The box scrolls just far enough to show the child's right edge: 350 - 196 = 154, which puts
  // that edge at 196.
  box->ScrollInView(child);
  EXPECT_EQ(box->HorzScrollBar()->Position(), 154);
  EXPECT_EQ(child->Left() + child->Width(), 196);
}

TEST(LabeledEdit, TheLabelStandsBesideTheEditWhereLabelPositionSaysAndGoesWithIt) {
  TForm form(nullptr);
  auto* edit = new TLabeledEdit(&form);
  edit->SetParent(&form);
  edit->SetBounds(100, 50, 121, 21);
  TBoundLabel* label = edit->EditLabel();
  label->SetCaption("氏名");
  // The label is a child of the form, not of the edit, so the positions below are in the form's
  // coordinates.
  ASSERT_EQ(label->Parent(), &form);
  // The label's size depends on its caption and font, so it is measured after the caption is set
  // and the expected points are built from it.
  const Integer w = label->Width();
  const Integer h = label->Height();
  // A gap of 3 pixels separates label and edit on each side: below is 50 + 21 + 3 = 74 and right
  // is 100 + 121 + 3 = 224. At the sides the label is centred on the edit's height of 21.
  const struct {
    const char* name;
    TLabelPosition position;
    TPoint expected;
  } cases[] = {
      {"above", lpAbove, Point(100, 50 - h - 3)},
      {"below", lpBelow, Point(100, 74)},
      {"left", lpLeft, Point(100 - w - 3, 50 + (21 - h) / 2)},
      {"right", lpRight, Point(224, 50 + (21 - h) / 2)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    edit->SetLabelPosition(c.position);
    EXPECT_EQ(Point(label->Left(), label->Top()), c.expected);
  }
  // Above the edit the two share their left edge, so moving the edit to 10 must bring the label to
  // 10 as well.
  edit->SetLabelPosition(lpAbove);
  edit->SetLeft(10);
  EXPECT_EQ(label->Left(), 10);
  edit->Hide();
  EXPECT_FALSE(label->Visible());
}

// One of each standard control on a form, grabbed for a person to look at.
TEST(StandardControls, AFormWithOneOfEachIsGrabbedAsPng) {
  // The form owns the controls made with new below, so the test deletes none of them.
  TForm form(nullptr);
  form.SetCaption("標準コントロール");
  form.SetClientWidth(640);
  form.SetClientHeight(420);
  // Makes the form the parent, so the bounds are in form coordinates. Controls that belong inside
  // a box set their own parent instead.
  auto place = [&](TControl* c, Integer l, Integer t, Integer w, Integer h) {
    c->SetParent(&form);
    c->SetBounds(l, t, w, h);
  };
  auto* button = new TButton(&form);
  place(button, 8, 8, 75, 25);
  button->SetCaption("登録");
  button->SetDefault(true);
  auto* bitBtn = new TBitBtn(&form);
  place(bitBtn, 90, 8, 90, 25);
  bitBtn->SetKind(bkOK);
  auto* cancelBtn = new TBitBtn(&form);
  place(cancelBtn, 186, 8, 100, 25);
  cancelBtn->SetKind(bkCancel);
  TSpeedButton* speeds[3];
  for (int i = 0; i < 3; ++i) {
    speeds[i] = new TSpeedButton(&form);
    // A step of 26 for buttons 25 wide leaves one pixel between them: 296, 322 and 348.
    place(speeds[i], 296 + i * 26, 8, 25, 25);
    // The shared group index makes the three buttons exclusive, so only the one set down below
    // stays down.
    speeds[i]->SetGroupIndex(1);
    speeds[i]->SetCaption(i == 0 ? "朝" : i == 1 ? "昼" : "夕");
  }
  speeds[1]->SetDown(true);
  auto* check = new TCheckBox(&form);
  place(check, 8, 42, 120, 17);
  check->SetCaption("毎日記録する");
  check->SetChecked(true);
  auto* radio = new TRadioButton(&form);
  place(radio, 130, 42, 120, 17);
  radio->SetCaption("男性");
  radio->SetChecked(true);
  auto* edit = new TEdit(&form);
  place(edit, 8, 66, 160, 21);
  edit->SetText("山田　太郎");
  auto* labeled = new TLabeledEdit(&form);
  // The top of 82 leaves room for the label, which stands above the edit.
  place(labeled, 180, 82, 120, 21);
  labeled->EditLabel()->SetCaption("よみ");
  labeled->SetText("ﾔﾏﾀﾞ ﾀﾛｳ");
  auto* mask = new TMaskEdit(&form);
  place(mask, 310, 82, 90, 21);
  mask->SetEditMask("!99/99/99;1;_");
  mask->SetText("250401");
  auto* spin = new TSpinEdit(&form);
  place(spin, 410, 82, 70, 22);
  spin->SetMinValue(5);
  spin->SetMaxValue(15);
  spin->SetValue(10);
  auto* memo = new TMemo(&form);
  place(memo, 8, 112, 200, 70);
  memo->SetScrollBars(ssVertical);
  memo->Lines()->Add("朝食：ご飯、味噌汁");
  memo->Lines()->Add("昼食：うどん");
  for (const char* line : {"夕食：焼き魚", "間食：りんご", "水分：1.5L", "運動：散歩30分"}) memo->Lines()->Add(line);
  auto* combo = new TComboBox(&form);
  place(combo, 220, 112, 140, 21);
  for (const char* s : {"一般食", "減塩食", "腎食"}) combo->Items()->Add(s);
  combo->SetItemIndex(1);
  auto* drawn = new TComboBox(&form);
  place(drawn, 220, 140, 140, 22);
  // The owner-draw style is what makes the list call OnDrawItem for its items.
  drawn->SetStyle(csOwnerDrawFixed);
  for (const char* s : {"西暦", "令和", "平成"}) drawn->Items()->Add(s);
  drawn->SetItemIndex(1);
  drawn->OnDrawItem = [drawn](TWinControl*, Integer Index, const TRect& R, TOwnerDrawState) {
    TCanvas* canvas = drawn->Canvas();
    // This fill uses the brush as the canvas arrives, so it has to come before the brush turns
    // teal for the small swatch.
    canvas->FillRect(R);
    canvas->Brush()->SetColor(clTeal);
    canvas->FillRect(Rect(R.Left + 2, R.Top + 3, R.Left + 12, R.Bottom - 3));
    // Without a clear brush the text would get a teal background. It starts at 16, four pixels
    // past the swatch's right edge at 12.
    canvas->Brush()->SetStyle(bsClear);
    canvas->TextOut(R.Left + 16, R.Top + 2, drawn->Items()->Strings(Index));
  };
  auto* list = new TListBox(&form);
  place(list, 370, 112, 110, 70);
  for (const char* s : {"主食", "副菜", "主菜", "牛乳"}) list->Items()->Add(s);
  list->SetItemIndex(2);
  auto* checks = new TCheckListBox(&form);
  place(checks, 490, 112, 140, 70);
  for (const char* s : {"高血圧", "糖尿病", "痛風"}) checks->Items()->Add(s);
  checks->SetChecked(1, true);
  auto* group = new TGroupBox(&form);
  place(group, 8, 190, 200, 80);
  group->SetCaption("身体");
  auto* inGroup = new TCheckBox(&form);
  // The parent is the group box, so (10, 24) counts from the box and not from the form.
  inGroup->SetParent(group);
  inGroup->SetBounds(10, 24, 150, 17);
  inGroup->SetCaption("妊婦");
  auto* radios = new TRadioGroup(&form);
  place(radios, 220, 190, 200, 80);
  radios->SetCaption("縮小画像サイズ");
  radios->SetColumns(2);
  for (const char* s : {"900", "700", "500", "400"}) radios->Items()->Add(s);
  radios->SetItemIndex(2);
  auto* bevel = new TBevel(&form);
  place(bevel, 430, 190, 90, 80);
  auto* shape = new TShape(&form);
  place(shape, 530, 190, 100, 80);
  shape->SetShape(stRoundRect);
  shape->Brush()->SetColor(clAqua);
  auto* image = new TImage(&form);
  place(image, 8, 280, 100, 80);
  image->SetStretch(true);
  // The bitmap takes the control's size, so the canvas is asked for after the bounds are set. At
  // 100 x 80 in both, Stretch changes nothing in the drawing.
  TCanvas* picture = image->Canvas();
  picture->Brush()->SetColor(clYellow);
  picture->FillRect(Rect(0, 0, 100, 80));
  picture->Brush()->SetColor(clRed);
  picture->Ellipse(20, 10, 80, 70);
  auto* scroll = new TScrollBox(&form);
  place(scroll, 120, 280, 150, 80);
  auto* far = new TButton(&form);
  far->SetParent(scroll);
  // Ends at 200 + 75 = 275 in a box 150 wide, so the grab shows a scroll bar.
  far->SetBounds(200, 10, 75, 25);
  far->SetCaption("遠く");
  auto* progress = new TProgressBar(&form);
  place(progress, 280, 285, 200, 16);
  progress->SetPosition(60);
  auto* track = new TTrackBar(&form);
  place(track, 280, 310, 200, 45);
  track->SetPosition(3);
  form.Show();
  const std::string path = std::string(TAVELIN_TEST_SANDBOX) + "/grabs/basic_controls.png";
  ASSERT_TRUE(SavePng(&form, path));
  std::cout << "standard controls grab written to " << path << std::endl;
  // The pixels are read from the file and not from the form, so the saving is checked too.
  QImage written(QString::fromStdString(path));
  ASSERT_FALSE(written.isNull());
  // The painted controls show where they stand: the shape's fill and the image's picture.
  EXPECT_EQ(QColorToColor(written.pixelColor(580, 230)), clAqua);
  // The image stands at (8, 280), so this is its point (2, 3), outside the ellipse and still
  // yellow. The next one is its point (50, 40), the middle of the red ellipse.
  EXPECT_EQ(QColorToColor(written.pixelColor(10, 283)), clYellow);
  EXPECT_EQ(QColorToColor(written.pixelColor(58, 320)), clRed);
}

}  // namespace
