// One of each decoration control on a form, grabbed as a person would see it.
#include <gtest/gtest.h>

#include <memory>

#include "controls/arrow_line.h"
#include "controls/collapse_panel.h"
#include "controls/cute_button.h"
#include "controls/cute_splitter.h"
#include "controls/grad_box.h"
#include "controls/many_btn.h"
#include "controls/shine_speed_button.h"
#include "controls/tab_control_ex.h"
#include "platform/vcl/bitmap.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/test_harness.h"

namespace {

// The form as the screens build theirs: the controls first, their properties between BeginLoading and
// EndLoading.
class TDecorationForm : public TForm {
 public:
  TDecorationForm() : TForm(nullptr) {
    Back = new TGradBox(this);
    Shine = new TShineSpeedButton(this);
    Cute = new TCuteButton(this);
    Keys = new TManyBtn(this);
    Arrow = new TArrowLIne(this);
    Host = new TPanel(this);
    Side = new TPanel(this);
    Splitter = new TCuteSplitter(this);
    Rest = new TPanel(this);
    Tabs = new TTabControlEx(this);
    Pages = new TPageControlEx(this);
    Memo = new TCollapsePanel(this);
    auto* page1 = new TTabSheet(this);
    auto* page2 = new TTabSheet(this);

    BeginLoading();
    SetBounds(0, 0, 640, 420);
    SetCaption("飾り");
    Back->SetParent(this);
    Back->SetBounds(10, 10, 100, 150);
    Back->SetStartColor(clWhite);
    Back->SetEndColor(clNavy);
    Back->SetGradStep(7);

    TBitmap glyph;
    glyph.SetSize(12, 12);
    glyph.Canvas()->Brush()->SetColor(clOlive);
    glyph.Canvas()->FillRect(Rect(0, 0, 12, 12));
    glyph.Canvas()->Brush()->SetColor(clRed);
    glyph.Canvas()->FillRect(Rect(3, 3, 9, 9));
    Shine->SetParent(this);
    Shine->SetBounds(120, 10, 100, 28);
    Shine->SetCaption("登録(&S)");
    Shine->SetGlyph(&glyph);
    Shine->SetShineColor(clYellow);

    Cute->SetParent(this);
    Cute->SetBounds(230, 10, 75, 25);
    Cute->SetCaption("閉じる");

    Keys->SetParent(this);
    Keys->SetBounds(120, 50, 150, 110);
    Keys->SetCells(15);
    Keys->SetCols(3);
    Keys->SetIsAutoCaption(acAngou);

    Arrow->SetParent(this);
    Arrow->SetBounds(280, 50, 90, 90);
    Arrow->SetArrowStyle(lsdouble);

    Host->SetParent(this);
    Host->SetBounds(10, 180, 250, 120);
    Side->SetParent(Host);
    Side->SetWidth(80);
    Side->SetAlign(alLeft);
    Splitter->SetParent(Host);
    Splitter->SetLeft(90);
    Splitter->SetAlign(alLeft);
    Splitter->SetBandType(cbtOrangeLED);
    Splitter->SetBandWidth(60);
    Rest->SetParent(Host);
    Rest->SetAlign(alClient);

    Tabs->SetParent(this);
    Tabs->SetBounds(270, 180, 200, 110);
    for (const char* tab : {"全", "ｱ", "ｶ", "ｻ"}) Tabs->Tabs()->Add(tab);
    Tabs->SetOwnerDraw(true);

    Pages->SetParent(this);
    Pages->SetBounds(480, 10, 150, 150);
    page1->SetPageControl(Pages);
    page1->SetCaption("食事");
    page2->SetPageControl(Pages);
    page2->SetCaption("目標");
    Pages->SetTabPosition(tpeRight);

    Memo->SetParent(this);
    Memo->SetBounds(10, 310, 460, 100);
    Memo->SetLabelCaption("指導用メモ");
    EndLoading();
  }

  TGradBox* Back;
  TShineSpeedButton* Shine;
  TCuteButton* Cute;
  TManyBtn* Keys;
  TArrowLIne* Arrow;
  TPanel* Host;
  TPanel* Side;
  TCuteSplitter* Splitter;
  TPanel* Rest;
  TTabControlEx* Tabs;
  TPageControlEx* Pages;
  TCollapsePanel* Memo;
};

TEST(DecorationForm, AGrabOfTheFormShowsEachControlAsItPaintsItself) {
  TDecorationForm form;
  form.Show();
  MouseEnterControl(form.Shine);
  EXPECT_TRUE(SavePng(&form, "decoration_form.png"));
  const std::unique_ptr<TBitmap> grab(GrabControl(&form));
  TCanvas* at = grab->Canvas();
  const TPoint origin = form.ClientOrigin();
  const auto pixel = [&](TControl* Control, Integer X, Integer Y) {
    const TPoint p = Control->ClientToScreen(Point(X, Y));
    return at->Pixels(p.X - origin.X, p.Y - origin.Y);
  };
  // The gradient box: white on its first row; its last rows in the eighth band, 7/8 of the way to navy.
  EXPECT_EQ(pixel(form.Back, 50, 0), clWhite);
  EXPECT_EQ(pixel(form.Back, 50, 149), RGB(32, 32, 144));
  // The hot shine button rings its red glyph in yellow: left of the glyph's first red pixel on a row.
  bool ringed = false;
  for (Integer y = 0; y < form.Shine->Height() && !ringed; ++y) {
    for (Integer x = 1; x < form.Shine->Width(); ++x) {
      if (pixel(form.Shine, x, y) != clRed) continue;
      ringed = pixel(form.Shine, x - 1, y) == clYellow;
      break;
    }
  }
  EXPECT_TRUE(ringed);
  // The arrow line runs through the middle of its box.
  EXPECT_EQ(pixel(form.Arrow, 45, 45), clBlack);
  // The splitter's band is lit in its LED colour somewhere along its grip.
  bool led = false;
  const TRect band = form.Splitter->BandRect();
  for (Integer y = band.Top; y < band.Bottom && !led; ++y) led = pixel(form.Splitter, 3, y) == 419739;
  EXPECT_TRUE(led);
  EXPECT_EQ(form.Memo->HeaderButton()->Caption(), "指導用メモ");
}

}  // namespace
