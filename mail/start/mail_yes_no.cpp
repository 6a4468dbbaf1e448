/*
 * Shows the mail program's modal questions in two kinds of borderless window and returns true for
 * the OK button alone. AskInYesOrNo3 and AskChoice4 go through AskThrough, which creates a dialog,
 * fills it, runs it, plays the answer's sound and stores the window's placement; the other
 * wrappers just fix captions and flags. AskYesNoBox does the same for the small TYesNoF, which
 * sizes itself to its message on activation and stores no placement. In both kinds, texts must be
 * set before ShowModal, because activation reads them to place the mouse pointer or measure the
 * box.
 */
#include "mail/start/mail_yes_no.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "base/mouse_pointer.h"
#include "base/text_split.h"
#include "controls/win_place.h"
#include "mail/mail_sounds.h"
#include "platform/vcl/application.h"
#include "platform/vcl/canvas.h"
#include "platform/vcl/label.h"
#include "platform/vcl/panel.h"
#include "platform/vcl/std_ctrls.h"

namespace {

constexpr Integer kButtonWidth = 110;
constexpr Integer kButtonHeight = 32;
// The band of TYesNoF above its message, the title in its middle.
constexpr Integer kTitleBand = 24;

// A click closes the modal form with Result. The left edge of 0 is provisional, as the forms place
// their buttons later; the top of 8 centres the 32 pixel button in the 48 pixel ButtonPanel.
TButton* NewResultButton(TForm* Form, TWinControl* Parent, const char* Name, TModalResult Result) {
  auto* button = new TButton(Form);
  button->SetName(Name);
  button->SetParent(Parent);
  button->SetModalResult(Result);
  button->SetBounds(0, 8, kButtonWidth, kButtonHeight);
  return button;
}

// The fields of a comma text, one per line as CommaToLines shows them.
std::vector<AnsiString> CommaFields(const AnsiString& Text) {
  // Starting with one empty field means an empty text still counts as one line, and ",a," gives
  // three: blank, "a", blank.
  std::vector<AnsiString> fields(1);
  for (const char c : Text) {
    if (c == ',') {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

// The name a new dialog takes under its owner: its own, or while another component of the owner holds that
// one (the start-up dialog "YesOrNo3F" lives under the application for the whole run) the first free of
// Name + "_1", "_2", ...
AnsiString FreeDialogName(const TComponent* Owner, const AnsiString& Name) {
  if (Owner == nullptr || Owner->FindComponent(Name) == nullptr) return Name;
  for (Integer n = 1;; ++n) {
    const AnsiString candidate = Name + "_" + std::to_string(n);
    if (Owner->FindComponent(candidate) == nullptr) return candidate;
  }
}

}  // namespace

// Gives the x positions of the button middles, not their left edges. A width of 360 gives 180 for
// one button, or 120 and 240 for two. Doubling before the division loses less to rounding.
void QuestionButtonCentres(Integer Width, Integer ButtonCount, Integer& First, Integer& Second) {
  if (ButtonCount <= 1) {
    First = Width / 2;
    Second = Width / 2;
  } else {
    First = Width / 3;
    Second = 2 * Width / 3;
  }
}

// Derives the box from the measured text. A widest line of 200 pixels scales to 340 and gives a
// width of 390; one of 100 scales to 170, is raised to 200 and gives 250. Three lines at a font
// height of 12 add 12 to the fixed 90, so the height is 102. FormActivate raises that height when
// the lines need more.
TYesNoBoxSize YesNoBoxSize(Integer WidestLineWidth, Integer LineCount, Integer FontPixelHeight) {
  TYesNoBoxSize size;
  const auto scaled = static_cast<Integer>(std::lround(1.7 * WidestLineWidth));
  size.Width = std::max<Integer>(scaled, 200) + 50;
  size.Height = static_cast<Integer>(std::lround(LineCount * FontPixelHeight / 3.0)) + 90;
  return size;
}

// ---- TYesOrNo3F (mail edition) and TYesOrNo4F ------------------------------------------------------------
TYesOrNo3InMailF::TYesOrNo3InMailF(TComponent* AOwner) : TYesOrNo3InMailF(AOwner, "YesOrNo3F", 40, 20, true) {}

// Builds the window shared by both dialogs; the corner sizes and the Enter rule are what the two
// public constructors vary besides the name.
TYesOrNo3InMailF::TYesOrNo3InMailF(TComponent* AOwner, const char* Name, Integer CornerWidth, Integer CornerHeight,
                                   bool EnterAnswersOk)
    : TForm(AOwner), FCornerWidth(CornerWidth), FCornerHeight(CornerHeight), FEnterAnswersOk(EnterAnswersOk) {
  SetName(FreeDialogName(AOwner, Name));
  // The window is titled as its title line (Fill), never by its name.
  SetCaption("");
  SetBorderStyle(bsNone);
  SetClientWidth(360);
  SetClientHeight(220);
  // TColor holds blue in the high byte and red in the low one, so this is a pale blue and the
  // title's 0x804000 a dark one.
  SetColor(static_cast<TColor>(0xFFF4E6));
  Font()->SetName("ＭＳ Ｐゴシック");
  Font()->SetHeight(-15);

  TitlePanel = new TPanel(this);
  TitlePanel->SetName("TitlePanel");
  TitlePanel->SetParent(this);
  TitlePanel->SetAlign(alTop);
  TitlePanel->SetHeight(30);
  TitlePanel->SetColor(static_cast<TColor>(0x804000));
  TitlePanel->Font()->SetColor(clWhite);
  TitlePanel->Font()->SetStyle(fsBold);
  TitlePanel->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, Integer x, Integer y) {
    TitlePanelMouseDown(s, b, sh, x, y);
  };
  TitlePanel->OnDblClick = [this](TObject* s) { TitlePanelDblClick(s); };

  ButtonPanel = new TPanel(this);
  ButtonPanel->SetName("ButtonPanel");
  ButtonPanel->SetParent(this);
  ButtonPanel->SetAlign(alBottom);
  ButtonPanel->SetHeight(48);
  // Cleared after SetName, since a panel can take its name as its caption.
  ButtonPanel->SetCaption("");
  ButtonPanel->OnKeyDown = [this](TObject* s, Word& k, TShiftState sh) { ButtonPanelKeyDown(s, k, sh); };
  SecondBtn = NewResultButton(this, ButtonPanel, "SecondBtn", mrAbort);
  OkBtn = NewResultButton(this, ButtonPanel, "OkBtn", mrOk);

  MessageLabel = new TLabel(this);
  MessageLabel->SetName("MessageLabel");
  MessageLabel->SetParent(this);
  MessageLabel->SetAlign(alClient);
  MessageLabel->SetAlignment(taCenter);
  MessageLabel->SetLayout(tlCenter);
  MessageLabel->SetWordWrap(true);
  MessageLabel->SetParentFont(false);
  MessageLabel->Font()->SetName("ＭＳ Ｐゴシック");
  MessageLabel->Font()->SetStyle(fsBold);

  WinPlace1 = new TWinPlace(this);
  WinPlace1->SetName("WinPlace1");
  // The key must be known before RestorePlacement reads from it below.
  WinPlace1->SetKeyName("Software\\Lettrio\\Dialogs");

  OnActivate = [this](TObject* s) { FormActivate(s); };
  OnResize = [this](TObject* s) { FormResize(s); };
  WinPlace1->RestorePlacement();
  // Called directly, because restoring the placement need not change the size, and the buttons and
  // the rounded region have to be set in that case too.
  FormResize(this);
}

// Differs from its base in rounder corners and in leaving the Enter key alone, so a choice between
// two equal ways is not answered by a stray Return through the panel.
TYesOrNo4F::TYesOrNo4F(TComponent* AOwner) : TYesOrNo3InMailF(AOwner, "YesOrNo4F", 80, 40, false) {}

// Sets the texts and flags of one question; call it before ShowModal. An empty title hides the
// title panel, and with it the means to drag the window.
void TYesOrNo3InMailF::Fill(const AnsiString& Title, const AnsiString& Message, Integer FontSize, bool ShowSecond,
                            bool DefaultOk, const AnsiString& SecondCaption, const AnsiString& OkCaption) {
  TitlePanel->SetCaption(Title);
  TitlePanel->SetVisible(!Title.empty());
  SetCaption(Title);
  MessageLabel->Font()->SetSize(FontSize);
  MessageLabel->SetCaption(CommaToLines(Message));
  SecondBtn->SetCaption(SecondCaption);
  SecondBtn->SetVisible(ShowSecond);
  OkBtn->SetCaption(OkCaption);
  // With a single button OK is the default whatever the caller passed, so the pointer is not sent
  // to a hidden button.
  FDefaultOk = DefaultOk || !ShowSecond;
  // Showing or hiding SecondBtn moves OkBtn: at a width of 360 its left edge is 185 beside a
  // second button and 125 alone.
  FormResize(this);
}

// The default decides where FormActivate puts the mouse pointer; it does not change what Enter
// does in ButtonPanelKeyDown.
TButton* TYesOrNo3InMailF::DefaultButton() const { return FDefaultOk ? OkBtn : SecondBtn; }

void TYesOrNo3InMailF::FormActivate(TObject*) { PutPointerOnControl(DefaultButton(), 3); }

void TYesOrNo3InMailF::FormResize(TObject*) {
  Integer first = 0;
  Integer second = 0;
  const bool two = SecondBtn->Visible();
  QuestionButtonCentres(ClientWidth(), two ? 2 : 1, first, second);
  if (two) {
    SecondBtn->SetLeft(first - SecondBtn->Width() / 2);
    OkBtn->SetLeft(second - OkBtn->Width() / 2);
  } else {
    OkBtn->SetLeft(first - OkBtn->Width() / 2);
  }
  // The region is cut to the window's size, so it has to be made anew after each resize.
  ApplyRegion();
}

// Rounds the corners while the window is borderless. With a border the region is removed, as it
// would cut into the frame.
void TYesOrNo3InMailF::ApplyRegion() {
  if (BorderStyle() == bsNone) {
    SetRoundRectRegion(Rect(0, 0, Width(), Height()), FCornerWidth, FCornerHeight);
  } else {
    ClearWindowRegion();
  }
}

void TYesOrNo3InMailF::TitlePanelMouseDown(TObject*, TMouseButton Button, TShiftState, Integer, Integer) {
  // Without a border there is no caption bar to drag, so the title panel stands in for it.
  if (Button == mbLeft) MoveByCaption();
}

// Switches between the borderless look and a sizable tool window, which lets the user change the
// size. The region is updated here directly, so it follows the style even if no resize event comes
// with the change.
void TYesOrNo3InMailF::TitlePanelDblClick(TObject*) {
  SetBorderStyle(BorderStyle() == bsNone ? bsSizeToolWin : bsNone);
  ApplyRegion();
}

// Answers OK on Return whichever button is the default. Setting Key to 0 marks the key as handled.
void TYesOrNo3InMailF::ButtonPanelKeyDown(TObject*, Word& Key, TShiftState) {
  if (!FEnterAnswersOk || Key != VK_RETURN) return;
  SetModalResult(mrOk);
  Key = 0;
}

namespace {

template <class TDialog>
bool AskThrough(const AnsiString& Title, const AnsiString& Message, Integer FontSize, bool ShowSecond,
                bool DefaultOk, const AnsiString& SecondCaption, const AnsiString& OkCaption) {
  // Declared before the form and therefore destroyed after it, when the dialog is already gone.
  const TMousePosKeeper pointer;
  // Application owns the form as well, but deleting a component takes it off its owner's list, so
  // it is not freed twice. Its name becomes free again for the next dialog.
  std::unique_ptr<TDialog> form(new TDialog(Application));
  form->Fill(Title, Message, FontSize, ShowSecond, DefaultOk, SecondCaption, OkCaption);
  const bool ok = form->ShowModal() == mrOk;
  PlayOkSoundInMail(ok);
  // Runs for either answer, and must come while the form still exists.
  form->WinPlace1->SavePlacement();
  return ok;
}

}  // namespace

bool AskInYesOrNo3(const AnsiString& Title, const AnsiString& Message, Integer FontSize, bool ShowSecond,
                   bool DefaultOk, const AnsiString& SecondCaption, const AnsiString& OkCaption) {
  return AskThrough<TYesOrNo3InMailF>(Title, Message, FontSize, ShowSecond, DefaultOk, SecondCaption, OkCaption);
}

bool AskChoice4(const AnsiString& Title, const AnsiString& Message, Integer FontSize, bool ShowSecond,
                bool DefaultOk, const AnsiString& SecondCaption, const AnsiString& OkCaption) {
  return AskThrough<TYesOrNo4F>(Title, Message, FontSize, ShowSecond, DefaultOk, SecondCaption, OkCaption);
}

bool ShowContinueInMail(const AnsiString& Title, const AnsiString& Message, Integer FontSize) {
  return AskInYesOrNo3(Title, Message, FontSize, true, true, "中止", "続行");
}

// The commas are line breaks: the message has four lines, of which the first and the last are
// blank and serve as margins.
bool AskSaveSettingsInMail(const AnsiString& Title) {
  return AskInYesOrNo3(Title, ",設 定 内 容 を,  登録しますか？,", 11, true, true, "NO", "OK");
}

// True means the trial was picked. False stands for the setup button and for any other way of
// closing the dialog.
bool ShowSetupOrTrial(const AnsiString& Title, const AnsiString& Message, Integer FontSize) {
  return AskChoice4(Title, Message, FontSize, true, true, "今、設定する", "お試しを使う");
}

// ---- TYesNoF ---------------------------------------------------------------------------------------------
TYesNoF::TYesNoF(TComponent* AOwner) : TForm(AOwner) {
  SetName(FreeDialogName(AOwner, "YesNoF"));
  SetCaption("");
  SetBorderStyle(bsNone);
  SetClientWidth(250);
  SetClientHeight(120);
  SetColor(static_cast<TColor>(0xE6F4FF));
  Font()->SetName("ＭＳ Ｐゴシック");
  Font()->SetHeight(-15);

  TitleLabel = new TLabel(this);
  TitleLabel->SetName("TitleLabel");
  TitleLabel->SetParent(this);
  TitleLabel->SetAlign(alTop);
  TitleLabel->SetAlignment(taCenter);
  TitleLabel->Font()->SetStyle(fsBold);
  // The title stands in the middle of the band above the message: at the very top its letters would touch
  // the box's edge and look cut off.
  TitleLabel->SetAutoSize(false);
  TitleLabel->SetLayout(tlCenter);
  TitleLabel->SetHeight(kTitleBand);

  MessageLabel = new TLabel(this);
  MessageLabel->SetName("MessageLabel");
  MessageLabel->SetParent(this);
  MessageLabel->SetAlignment(taCenter);
  MessageLabel->SetParentFont(false);
  MessageLabel->Font()->SetName("ＭＳ Ｐゴシック");

  OkBtn = NewResultButton(this, this, "OkBtn", mrOk);
  OkBtn->SetCaption("OK");
  NoBtn = NewResultButton(this, this, "NoBtn", mrNo);
  NoBtn->SetCaption("NO");
  // Narrower than the shared width, so that two buttons fit the smallest box of 250; FormActivate
  // keeps these widths.
  OkBtn->SetWidth(75);
  NoBtn->SetWidth(75);

  OnActivate = [this](TObject* s) { FormActivate(s); };
  OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, Integer x, Integer y) {
    FormMouseDown(s, b, sh, x, y);
  };
}

// Lays the box out from the raw MessageText. With a widest line of 100 pixels, two lines, and a
// font height and line height of 15, the rule gives 250 by 100; the text needs 24 + 30 + 48 = 102,
// so the height becomes 102. OkBtn then starts at 40 and NoBtn at 135.
void TYesNoF::FormActivate(TObject*) {
  // The canvas must carry the label's font before any measuring, or the widths would belong to
  // another font.
  Canvas()->Font()->Assign(MessageLabel->Font());
  Integer widest = 0;
  const std::vector<AnsiString> lines = CommaFields(MessageText);
  for (const AnsiString& line : lines) widest = std::max(widest, Canvas()->TextWidth(line));
  // A font height is negative when it stands for the character height, as it does after SetSize.
  const Integer pixelHeight = std::abs(MessageLabel->Font()->Height());
  TYesNoBoxSize size = YesNoBoxSize(widest, static_cast<Integer>(lines.size()), pixelHeight);
  // The box grows to the message where the rule leaves its lines too little room between the title and the
  // buttons.
  const Integer lineHeight = Canvas()->TextHeight("0");
  size.Height = std::max<Integer>(size.Height, kTitleBand + static_cast<Integer>(lines.size()) * lineHeight + 48);
  SetClientWidth(size.Width);
  SetClientHeight(size.Height);
  MessageLabel->SetBounds(0, kTitleBand, size.Width, size.Height - kTitleBand - 48);
  // The bottom 48 pixels belong to the buttons: 8 above them, 32 for the button and 8 below.
  const Integer buttonTop = size.Height - 40;
  NoBtn->SetBounds(size.Width / 2 + 10, buttonTop, NoBtn->Width(), NoBtn->Height());
  OkBtn->SetBounds(size.Width / 2 - 10 - OkBtn->Width(), buttonTop, OkBtn->Width(), OkBtn->Height());
  if (!NoBtn->Visible()) OkBtn->SetLeft(OkBtn->Left() + 60);
  // Comes after the client size is set, because the region is cut to the final width and height.
  SetRoundRectRegion(Rect(0, 0, Width(), Height()), 10, 10);
  PutPointerOnControl(DefaultOk || !NoBtn->Visible() ? OkBtn : NoBtn, 3);
}

void TYesNoF::FormMouseDown(TObject*, TMouseButton Button, TShiftState, Integer, Integer) {
  if (Button == mbLeft) MoveByCaption();
}

bool AskYesNoBox(const AnsiString& Message, const AnsiString& Title, bool DefaultOk, Integer FontSize) {
  const TMousePosKeeper pointer;
  std::unique_ptr<TYesNoF> form(new TYesNoF(Application));
  form->TitleLabel->SetCaption(Title);
  form->SetCaption(Title);
  form->MessageLabel->Font()->SetSize(FontSize);
  form->MessageLabel->SetCaption(CommaToLines(Message));
  // Keeps the comma form beside the label's line form: FormActivate splits this text to count and
  // measure the lines the label shows.
  form->MessageText = Message;
  // Chooses the button that gets the mouse pointer; the result still depends on the button
  // pressed.
  form->DefaultOk = DefaultOk;
  const bool ok = form->ShowModal() == mrOk;
  PlayOkSoundInMail(ok);
  return ok;
}
