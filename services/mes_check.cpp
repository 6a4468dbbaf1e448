/*
 * Builds and shows a modal confirmation box whose height follows its message. ShowMesCheck makes
 * the form, fills in the texts, chooses the default button and only then shows it, because
 * activation reads that choice to place the focus and the mouse pointer. The modal result goes
 * back to the caller after a sound that depends on whether it was mrOk. NoticeOk is the form with
 * a single button.
 */
#include "services/mes_check.h"

#include <cmath>
#include <memory>

#include "base/mouse_pointer.h"
#include "base/sounds.h"
#include "base/text_split.h"
#include "controls/trans_panel.h"
#include "platform/vcl/application.h"
#include "platform/vcl/buttons.h"
#include "platform/vcl/control_builder.h"
#include "platform/vcl/ext_ctrls_misc.h"
#include "platform/vcl/static_text.h"

namespace {

constexpr Integer kButtonTop = 7;

// SetKind gives the button its modal result along with a stock caption, so ShowMesCheck sets its
// own captions afterwards. NOBtn is of the abort kind and therefore ends the box with mrAbort, not
// mrNo.
TBitBtn* NewButton(TPMesCheckF* form, TWinControl* parent, const char* name, TBitBtnKind kind, Integer left) {
  auto* button = NewControl<TBitBtn>(form, parent, name, Bounds(left, kButtonTop, 97, 31));
  button->SetKind(kind);
  button->SetParentFont(false);
  button->Font()->SetName("ＭＳ ゴシック");
  button->Font()->SetHeight(-17);
  button->Font()->SetStyle(fsBold);
  return button;
}

}  // namespace

TPMesCheckF::TPMesCheckF(TComponent* AOwner) : TForm(AOwner) {
  BeginLoading();
  SetName("PMesCheckF");
  SetCaption("確　認");
  SetBorderStyle(bsNone);
  SetPosition(poScreenCenter);
  SetClientWidth(405);
  SetClientHeight(177);
  SetColor(static_cast<TColor>(16571328));

  CkPanel = new TTransPanel(this);
  CkPanel->SetName("CkPanel");
  CkPanel->SetParent(this);
  CkPanel->SetAlign(alClient);
  CkPanel->SetShape(TTransPanel::stRoundRect);
  CkPanel->SetTransparent(true);
  CkPanel->SetParentFont(false);
  CkPanel->Font()->SetName("ＭＳ Ｐゴシック");
  CkPanel->Font()->SetSize(14);
  CkPanel->SetCaption("");

  TaitolTx = new TStaticText(this);
  TaitolTx->SetName("TaitolTx");
  TaitolTx->SetParent(CkPanel);
  TaitolTx->SetBounds(16, 10, 120, 20);
  TaitolTx->SetCaption("確　認");

  TransPanel1 = new TTransPanel(this);
  TransPanel1->SetName("TransPanel1");
  TransPanel1->SetParent(CkPanel);
  TransPanel1->SetAlign(alBottom);
  TransPanel1->SetHeight(45);
  TransPanel1->SetTransparent(true);
  TransPanel1->SetCaption("");

  Image1 = new TImage(this);
  Image1->SetName("Image1");
  Image1->SetParent(TransPanel1);
  Image1->SetBounds(16, 6, 32, 32);

  NOBtn = NewButton(this, TransPanel1, "NOBtn", bkAbort, 90);
  OkBtn = NewButton(this, TransPanel1, "OkBtn", bkOK, 218);

  OnActivate = [this](TObject* sender) { FormActivate(sender); };
  EndLoading();
  DoCreate();
}

void TPMesCheckF::FormActivate(TObject*) { FormInit(); }

void TPMesCheckF::FormInit() {
  TBitBtn* button = DefaultButton();
  // Focusing a control that is hidden or disabled raises an exception in the VCL, hence the test
  // first.
  if (button->CanFocus()) button->SetFocus();
  MoveMouseToCentre(button);
}

// Turns the point size into pixels, adds 4 for each line's spacing and 100 for the title and
// button areas. Three lines at size 14 and 96 pixels per inch: 14 x 96 / 72 rounds to 19, so 3 x
// 23 + 100 = 169.
Integer MesCheckHeight(Integer lineCount, Integer fontSize, Integer pixelsPerInch) {
  const auto lineHeight = static_cast<Integer>(std::lround(fontSize * pixelsPerInch / 72.0));
  return lineCount * (lineHeight + 4) + 100;
}

TModalResult ShowMesCheck(const AnsiString& title, const AnsiString& commaText, const AnsiString& okCaption,
                          const AnsiString& noCaption, bool okIsDefault, bool showNo) {
  // Application is the owner, yet the pointer frees the form on return, also when ShowModal
  // throws.
  std::unique_ptr<TPMesCheckF> form(new TPMesCheckF(Application));
  if (!title.empty()) {
    form->TaitolTx->SetCaption(title);
    form->SetCaption(title);
  } else {
    form->TaitolTx->SetVisible(false);
  }
  // One line a comma field, blanks and empty fields kept: the message is laid out as written.
  const Integer lines = SplitByString(commaText, form->CkPanel->CaptionLines(), ",");
  form->SetHeight(MesCheckHeight(lines, form->CkPanel->Font()->Size(), Screen->PixelsPerInch()));
  form->OkBtn->SetCaption(okCaption);
  form->NOBtn->SetCaption(noCaption);
  form->NOBtn->SetVisible(showNo);
  if (showNo) {
    form->SetDefaultButton(okIsDefault ? 1 : 0);
  } else {
    // With NOBtn hidden, OkBtn moves from 218 to 278 and is the default whatever okIsDefault says,
    // since a hidden button cannot take the focus.
    form->OkBtn->SetLeft(form->OkBtn->Left() + 60);
    form->SetDefaultButton(1);
  }
  const TModalResult result = form->ShowModal();
  PlayOkSound(result == mrOk);
  return result;
}

// False means that the box was closed by something other than its OK button.
bool NoticeOk(const AnsiString& title, const AnsiString& commaText) {
  return ShowMesCheck(title, commaText, "OK", "", true, false) == mrOk;
}
