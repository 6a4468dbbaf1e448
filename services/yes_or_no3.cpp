/*
 * Builds a modal question dialog entirely in code and wraps it in small routines that differ in
 * captions, default button, opening sound and bottom label. Each of those routines ends in
 * ShowYesOrNo3, directly or through another one. It constructs the form, fills its controls, arms
 * the button layout and runs the form modally. The buttons and the Enter key answer by setting the
 * form's modal result, and only mrOk counts as yes. The order matters: the constructor restores
 * the saved placement while the layout is still disarmed, and ArmLayout must follow before the
 * dialog is shown.
 */
#include "services/yes_or_no3.h"

#include <memory>

#include "base/mouse_pointer.h"
#include "base/sounds.h"
#include "base/text_split.h"
#include "controls/pl_button.h"
#include "controls/win_place.h"
#include "platform/jvcl/gradient.h"
#include "platform/jvcl/jv_panel.h"
#include "platform/vcl/application.h"
#include "platform/vcl/control_builder.h"

namespace {

constexpr Integer kButtonWidth = 95;
constexpr Integer kButtonHeight = 36;

TplButton* NewButton(TYesOrNo3F* form, TWinControl* parent, const char* name, Integer tag, TModalResult result,
                     const char* caption, Integer left) {
  // The 51 is the height the constructor gives YesGrdPnL, so the two must change together: (51 -
  // 36) / 2 puts the button 7 pixels from the panel's top. The left position passed in holds only
  // until LayoutButtons moves the button.
  auto* button =
      NewControl<TplButton>(form, parent, name, Bounds(left, (51 - kButtonHeight) / 2, kButtonWidth, kButtonHeight));
  button->SetTag(tag);
  button->SetModalResult(result);
  button->SetButtonStyle(TplButtonStyle::bsRoundRect);
  button->Font()->SetHeight(-20);
  button->Font()->SetStyle(fsBold);
  button->CaptionA()->SetCaption(caption);
  button->OnClick = [form](TObject* sender) { form->CSeL_BtnClick(sender); };
  return button;
}

}  // namespace

TYesOrNo3F::TYesOrNo3F(TComponent* AOwner) : TForm(AOwner) {
  BeginLoading();
  SetName("YesOrNo3F");
  // The window is titled as its title line, never by its name.
  SetCaption("確　認");
  SetBorderStyle(bsSizeable);
  SetCaptionBar(false);
  SetClientWidth(340);
  SetClientHeight(281);
  Font()->SetName("ＭＳ Ｐゴシック");
  Font()->SetHeight(-15);

  TaitolTx = new TplButton(this);
  TaitolTx->SetName("TaitolTx");
  TaitolTx->SetParent(this);
  TaitolTx->SetAlign(alTop);
  TaitolTx->SetHeight(33);
  TaitolTx->SetHasFocus(false);
  TaitolTx->Font()->SetName("ＭＳ ゴシック");
  TaitolTx->Font()->SetHeight(-20);
  TaitolTx->Font()->SetStyle(fsBold);
  TaitolTx->CaptionA()->SetCaption("確　認");
  TaitolTx->OnMouseDown = [this](TObject* sender, TMouseButton button, TShiftState shift, Integer x, Integer y) {
    TaitolTxMouseDown(sender, button, shift, x, y);
  };

  YesGrdPnL = new TJvGradientHeaderPanel(this);
  YesGrdPnL->SetName("YesGrdPnL");
  YesGrdPnL->SetParent(this);
  YesGrdPnL->SetAlign(alBottom);
  YesGrdPnL->SetHeight(51);
  YesGrdPnL->SetGradientStyle(grVertical);
  YesGrdPnL->SetGradientStartColor(static_cast<TColor>(16773862));
  YesGrdPnL->SetGradientEndColor(static_cast<TColor>(13264128));
  YesGrdPnL->LabelFont()->SetColor(clRed);
  YesGrdPnL->LabelFont()->SetHeight(-13);
  YesGrdPnL->SetLabelAlignment(taLeftJustify);
  YesGrdPnL->SetLabelCaption(".");
  YesGrdPnL->OnKeyDown = [this](TObject* sender, Word& key, TShiftState shift) {
    YesGrdPnLKeyDown(sender, key, shift);
  };
  // The tags are what CSeL_BtnClick decides by: 1 answers OK, 2 answers NO. ShowYesOrNo3 replaces
  // both captions before the dialog is shown.
  NoBtn = NewButton(this, YesGrdPnL, "NoBtn", 2, mrAbort, "NO", 60);
  OkBtn = NewButton(this, YesGrdPnL, "OkBtn", 1, mrOk, "YES", 185);

  // The gradient stands on the form behind the transparent message panel, so that the panel's caption
  // is painted over it.
  JvGradient1 = new TJvGradient(this);
  JvGradient1->SetName("JvGradient1");
  JvGradient1->SetParent(this);
  JvGradient1->SetAlign(alClient);
  JvGradient1->SetStyle(grPyramid);
  JvGradient1->SetStartColor(static_cast<TColor>(16744448));
  JvGradient1->SetEndColor(static_cast<TColor>(10485760));
  JvGradient1->SetSteps(30);

  CkPanel = new TJvPanel(this);
  CkPanel->SetName("CkPanel");
  CkPanel->SetParent(this);
  CkPanel->SetAlign(alClient);
  // Needed because the message arrives as one caption with line breaks in it.
  CkPanel->SetMultiLine(true);
  CkPanel->SetTransparent(true);
  CkPanel->SetAlignment(taCenter);
  // Detached from the form's font first, so that the message keeps its own face, colour and style.
  CkPanel->SetParentFont(false);
  CkPanel->Font()->SetName("ＭＳ Ｐゴシック");
  CkPanel->Font()->SetHeight(-23);
  CkPanel->Font()->SetStyle(fsBold);
  CkPanel->Font()->SetColor(clYellow);
  CkPanel->SetCaption("");

  WinPlace1 = new TWinPlace(this);
  WinPlace1->SetName("WinPlace1");
  // One key serves every question, so whichever dialog closes last decides where the next one
  // opens.
  WinPlace1->SetKeyName("Software\\DeskApp\\Project1");

  // The handlers must be in place before DoCreate, which fires OnCreate, and WinPlace1 must exist
  // by then because FormCreate uses it.
  OnCreate = [this](TObject* sender) { FormCreate(sender); };
  OnActivate = [this](TObject* sender) { FormActivate(sender); };
  OnCanResize = [this](TObject* sender, Integer& width, Integer& height, bool& resize) {
    FormCanResize(sender, width, height, resize);
  };
  EndLoading();
  DoCreate();
}

// Any count other than 1 is taken as 2, and any default other than 0 as OkBtn. With a single
// button the default is forced to OkBtn, since NoBtn is then hidden and the pointer must not be
// sent to it.
void TYesOrNo3F::ArmLayout(Integer buttonCount, Integer defaultButton) {
  FButtonCount = buttonCount == 1 ? 1 : 2;
  FDefaultButton = FButtonCount == 1 ? 1 : (defaultButton == 0 ? 0 : 1);
  FLayoutArmed = true;
  LayoutButtons(Width());
}

TplButton* TYesOrNo3F::DefaultButton() const { return FDefaultButton == 0 ? NoBtn : OkBtn; }

void TYesOrNo3F::FormCreate(TObject*) {
  // While disarmed, a resize caused by restoring the placement leaves the buttons where they are.
  // ArmLayout later lays them out once, from the width the form ended up with.
  FLayoutArmed = false;
  WinPlace1->RestorePlacement();
}

// The pointer visits the panel first and comes to rest on the default button, so the order of the
// two moves decides where it stays. ArmLayout must have chosen the default by then.
void TYesOrNo3F::FormActivate(TObject*) {
  MoveMouseToCentre(YesGrdPnL);
  MoveMouseToCentre(DefaultButton());
}

// The buttons follow the width the form is about to take, so that they stay centred after every resize.
void TYesOrNo3F::FormCanResize(TObject*, Integer& NewWidth, Integer&, bool& Resize) {
  // Takes NewWidth rather than Width(), which still holds the old size at this point.
  if (FLayoutArmed) LayoutButtons(NewWidth);
  Resize = true;
}

void TYesOrNo3F::LayoutButtons(Integer width) {
  // For a width of 340 and two buttons of 95, spacing is 340 / 3 = 113: NO gets left 113 - 47 = 66
  // and OK gets 226 - 47 = 179. One button gets 170 - 47 = 123. All divisions drop the remainder.
  const Integer spacing = width / (FButtonCount + 1);
  if (FButtonCount == 1) {
    OkBtn->SetLeft(spacing - OkBtn->Width() / 2);
  } else {
    NoBtn->SetLeft(spacing - NoBtn->Width() / 2);
    OkBtn->SetLeft(2 * spacing - OkBtn->Width() / 2);
  }
}

void TYesOrNo3F::TaitolTxMouseDown(TObject*, TMouseButton Button, TShiftState, Integer, Integer) {
  if (Button == mbLeft) MoveByCaption();
}

// Setting a modal result is what ends ShowModal. A sender that is null or no component is ignored,
// and a tag other than 1 or 2 leaves the dialog open.
void TYesOrNo3F::CSeL_BtnClick(TObject* Sender) {
  const auto* button = dynamic_cast<const TComponent*>(Sender);
  if (button == nullptr) return;
  if (button->Tag() == 1) SetModalResult(mrOk);
  if (button->Tag() == 2) SetModalResult(mrAbort);
}

// Enter on the panel answers OK even when NO is the default button. Clearing Key marks the key as
// handled, so it is not processed any further.
void TYesOrNo3F::YesGrdPnLKeyDown(TObject*, Word& Key, TShiftState) {
  if (Key != VK_RETURN) return;
  SetModalResult(mrOk);
  Key = 0;
}

bool ShowYesOrNo3(const AnsiString& title, const AnsiString& commaText, Integer fontSize,
                  const AnsiString& okCaption, const AnsiString& noCaption, bool okIsDefault, bool showNo,
                  const AnsiString& header) {
  bool ok = false;
  {
    // Freed and the pointer put back on every way out, a failure of the dialog included.
    const TMousePosKeeper pointer;
    // Declared after the pointer keeper, so it is destroyed first: the form is gone before the
    // pointer returns to its old place.
    std::unique_ptr<TYesOrNo3F> form(new TYesOrNo3F(Application));
    if (!title.empty()) {
      form->TaitolTx->CaptionA()->SetCaption(title);
      form->SetCaption(title);
    } else {
      form->TaitolTx->SetVisible(false);
    }
    // Replaces the size the constructor chose; the face, bold style and yellow colour stay.
    form->CkPanel->Font()->SetSize(fontSize);
    form->CkPanel->SetCaption(CommaToLines(commaText));
    form->OkBtn->SetGradation(true);
    form->NoBtn->SetGradation(true);
    form->OkBtn->CaptionA()->SetCaption(okCaption);
    form->NoBtn->CaptionA()->SetCaption(noCaption);
    form->NoBtn->SetVisible(showNo);
    if (!header.empty()) form->YesGrdPnL->SetLabelCaption(header);
    // Comes before ShowModal because showing the form activates it, and FormActivate reads the
    // default button set here.
    form->ArmLayout(showNo ? 2 : 1, okIsDefault ? 1 : 0);
    // NO gives mrAbort and other ways of closing give other results; all of them count as false.
    ok = form->ShowModal() == mrOk;
    PlayOkSound(ok);
    // Done while the form still exists and whatever the answer was, so a dialog moved and then
    // refused is remembered too.
    form->WinPlace1->SavePlacement();
  }
  return ok;
}

bool AskOkNoAlert(const AnsiString& title, const AnsiString& commaText, Integer fontSize, const AnsiString& header) {
  // Played before the dialog is built, so it is heard ahead of the sounds of the pointer moves.
  PlaySoundNo(18);
  return ShowYesOrNo3(title, commaText, fontSize, "OK", "NO", false, true, header);
}

bool AskOkNoHeader(const AnsiString& title, const AnsiString& commaText, Integer fontSize, const AnsiString& header) {
  return ShowYesOrNo3(title, commaText, fontSize, "OK", "NO", true, true, header);
}

bool AskContinueStop(const AnsiString& title, const AnsiString& commaText, Integer fontSize) {
  return ShowYesOrNo3(title, commaText, fontSize, "続行", "中止", true, true, "");
}

void NoticeBox(const AnsiString& title, const AnsiString& commaText, Integer fontSize, const AnsiString& buttonCaption,
               const AnsiString& header) {
  PlaySoundNo(4);
  // The answer is dropped, as there is nothing to choose. The empty caption goes to the hidden
  // NoBtn.
  ShowYesOrNo3(title, commaText, fontSize, buttonCaption, "", true, false, header);
}

bool AskOkNo(const AnsiString& title, const AnsiString& commaText, Integer fontSize) {
  return ShowYesOrNo3(title, commaText, fontSize, "OK", "NO", true, true, "");
}

bool AskSaveSettings(const AnsiString& title) {
  // The commas split this into four fields: blank, first text, second text, blank. The spaces
  // before the second text are kept and shown.
  return AskOkNo(title, ",設 定 内 容 を,  登録しますか？,", 11);
}

bool AskClearSettings(const AnsiString& title) {
  return AskContinueStop(title, "設 定 内 容 を,クリア－します。,よろしいですか？", 11);
}
