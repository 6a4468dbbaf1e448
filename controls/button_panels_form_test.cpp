// A confirmation dialog built the way the program's forms are: its controls made in the constructor between
// BeginLoading and EndLoading, then grabbed into a PNG file and read back.
#include <gtest/gtest.h>

#include <memory>

#include "controls/panel_group.h"
#include "controls/pl_button.h"
#include "controls/trans_panel.h"
#include "controls/win_place.h"
#include "platform/rtl/files.h"
#include "platform/vcl/bitmap.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/picture.h"
#include "platform/vcl/test_harness.h"
#include "platform/vcl/user_input.h"

namespace {

constexpr TColor kFormColor = static_cast<TColor>(16571328);
constexpr TColor kBegin = static_cast<TColor>(0x00FFFF);
constexpr TColor kEnd = static_cast<TColor>(0x800000);

class TAskPanelsForm : public TForm {
 public:
  explicit TAskPanelsForm(TComponent* AOwner) : TForm(AOwner) {
    BeginLoading();
    SetName("TestAskF");
    SetBounds(80, 80, 405, 260);
    SetColor(kFormColor);
    TaitolTx = new TplButton(this);
    TaitolTx->SetName("TaitolTx");
    TaitolTx->SetParent(this);
    TaitolTx->SetAlign(alTop);
    TaitolTx->SetHeight(33);
    TaitolTx->SetHasFocus(false);
    TaitolTx->CaptionA()->SetCaption("確　認");
    CkPanel = new TTransPanel(this);
    CkPanel->SetName("CkPanel");
    CkPanel->SetParent(this);
    CkPanel->SetBounds(10, 40, 185, 60);
    CkPanel->SetTransparent(true);
    CkPanel->SetShape(TTransPanel::stRectangle);
    CkPanel->ShapePen()->SetWidth(3);
    CkPanel->ShapePen()->SetStyle(psInsideFrame);
    CkPanel->SetShapeTransparent(true);
    CkPanel->ShapeBrush()->SetStyle(bsClear);
    CkPanel->SetCaption("保存しますか");
    Weeks = new TPanelCheckGroup(this);
    Weeks->SetName("Weeks");
    Weeks->SetParent(this);
    Weeks->SetBounds(205, 40, 190, 60);
    Weeks->SetColumns(3);
    Weeks->Items()->SetCommaText("1,2,3");
    Kind = new TPanelRadioGroup(this);
    Kind->SetName("Kind");
    Kind->SetParent(this);
    Kind->SetBounds(10, 105, 385, 80);
    Kind->SetColumns(2);
    Kind->SetItemIndex(2);
    Kind->Items()->SetCommaText("朝食,昼食,夕食,間食,夜食");
    OkBtn = new TplButton(this);
    OkBtn->SetName("OkBtn");
    OkBtn->SetParent(this);
    OkBtn->SetBounds(40, 200, 95, 36);
    OkBtn->SetButtonStyle(TplButtonStyle::bsRoundRect);
    OkBtn->SetModalResult(mrOk);
    OkBtn->CaptionA()->SetCaption("YES");
    NoBtn = new TplButton(this);
    NoBtn->SetName("NoBtn");
    NoBtn->SetParent(this);
    NoBtn->SetBounds(260, 200, 95, 36);
    NoBtn->SetButtonStyle(TplButtonStyle::bsRoundRectNoFrame);
    NoBtn->SetGradBeginColor(kBegin);
    NoBtn->SetGradEndColor(kEnd);
    NoBtn->SetModalResult(mrAbort);
    NoBtn->SetCancel(true);
    WinPlace1 = new TWinPlace(this);
    WinPlace1->SetName("WinPlace1");
    EndLoading();
  }

  TplButton* TaitolTx;
  TTransPanel* CkPanel;
  TPanelCheckGroup* Weeks;
  TPanelRadioGroup* Kind;
  TplButton* OkBtn;
  TplButton* NoBtn;
  TWinPlace* WinPlace1;
};

TEST(ButtonPanelsForm, TheGrabShowsRoundButtonsWithUnpaintedCornersAndTheirGradientRows) {
  TAskPanelsForm form(nullptr);
  // Loading restored the stored choice and built the buttons of both groups.
  EXPECT_EQ(form.Kind->ItemIndex(), 2);
  EXPECT_EQ(form.Kind->Count(), 5);
  EXPECT_TRUE(form.Kind->ButtonList()->GetButtonChecked(2));
  EXPECT_EQ(form.Weeks->Count(), 3);
  EXPECT_EQ(form.TaitolTx->Width(), 405);
  form.Show();
  ASSERT_TRUE(SavePng(&form, "grabs/button_panels.png"));
  TPicture png;
  png.LoadFromFile(IncludeTrailingPathDelimiter(GetCurrentDir()) + "grabs\\button_panels.png");
  TBitmap grab;
  grab.Assign(png.Graphic());
  ASSERT_EQ(grab.Width(), form.ClientWidth());
  auto at = [&grab](const TControl* Control, Integer X, Integer Y) {
    return grab.Canvas()->Pixels(Control->Left() + X, Control->Top() + Y);
  };

  for (const TplButton* button : {form.OkBtn, form.NoBtn}) {
    SCOPED_TRACE(button->Name().c_str());
    const Integer w = button->Width(), h = button->Height();
    EXPECT_EQ(at(button, 0, 0), kFormColor);
    EXPECT_EQ(at(button, w - 1, 0), kFormColor);
    EXPECT_EQ(at(button, 0, h - 1), kFormColor);
    EXPECT_NE(at(button, 5, 5), kFormColor);
  }
  // The frameless one shows its gradient's first and last rows in the begin and end colours.
  EXPECT_EQ(at(form.NoBtn, 47, 0), kBegin);
  EXPECT_EQ(at(form.NoBtn, 47, 35), kEnd);
  // Row y is begin + y x (end - begin) div 35 in each channel.
  EXPECT_EQ(at(form.NoBtn, 47, 1), RGB(255 - 7, 255 - 7, 3));
  // The framed one draws its round frame over the gradient, and white first under it.
  EXPECT_EQ(at(form.OkBtn, 47, 0), static_cast<TColor>(0x757575));
  EXPECT_EQ(at(form.OkBtn, 47, 1), RGB(254, 254, 254));
  // The transparent panel shows the form through its inside.
  EXPECT_EQ(at(form.CkPanel, 8, 30), kFormColor);
  // Escape answers with the cancel button's result.
  DialogService().ActOnNextForm<TAskPanelsForm>([](TAskPanelsForm*) { PressKey(VK_ESCAPE); });
  form.Hide();
  EXPECT_EQ(form.ShowModal(), mrAbort);
  DialogService().Reset();
}

}  // namespace
