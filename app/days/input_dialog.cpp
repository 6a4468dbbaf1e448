#include "app/days/input_dialog.h"

#include <memory>

#include "base/input_fields.h"
#include "base/mouse_pointer.h"
#include "base/sounds.h"
#include "base/text_split.h"
#include "controls/pl_button.h"
#include "controls/win_place.h"
#include "platform/jvcl/gradient.h"
#include "platform/jvcl/jv_panel.h"
#include "platform/rtl/strings.h"
#include "platform/vcl/application.h"
#include "platform/vcl/panel.h"

AnsiString YesInpTitle;
AnsiString YesInpMessage;
AnsiString SaveTaitStr = "一般食,減塩食,腎食,糖尿食,介護食";

namespace {

// How far a lone OK button stands left of its place beside NO.
constexpr Integer kLoneOkShift = 80;

}  // namespace

void HistoryAdd(TStrings* Items, const AnsiString& Text) {
  const AnsiString text = Trim(Text);
  if (text.empty()) return;
  const Integer old = Items->IndexOf(text);
  if (old >= 0) Items->Delete(old);
  Items->Insert(0, text);
}

bool HistoryKeyDown(TCustomComboBox* Combo, Word Key, TShiftState Shift) {
  if (Key == VK_RETURN) {
    const AnsiString text = Combo->Text();
    HistoryAdd(Combo->Items(), text);
    Combo->SetText(Trim(text));
    return true;
  }
  if (Key == VK_DELETE && (Shift & ssShift) && Combo->DroppedDown()) {
    const Integer i = Combo->ItemIndex();
    if (i >= 0 && i < Combo->Items()->Count()) Combo->Items()->Delete(i);
    return true;
  }
  return false;
}

TYesInpF::TYesInpF(TComponent* AOwner) : TForm(AOwner) {
  BeginLoading();
  SetName("YesInpF");
  // The window is titled as its title line, never by its name.
  SetCaption("確　認");
  SetBorderStyle(bsNone);
  SetClientWidth(362);
  SetClientHeight(301);
  Font()->SetName("ＭＳ Ｐゴシック");
  Font()->SetHeight(-12);

  JvGradient1 = new TJvGradient(this);
  JvGradient1->SetName("JvGradient1");
  JvGradient1->SetParent(this);
  JvGradient1->SetStyle(grVertical);
  JvGradient1->SetStartColor(static_cast<TColor>(0x8B4000));
  JvGradient1->SetEndColor(static_cast<TColor>(0xF0C080));

  TaitolTx = new TplButton(this);
  TaitolTx->SetName("TaitolTx");
  TaitolTx->SetParent(this);
  TaitolTx->SetAlign(alTop);
  TaitolTx->SetHeight(34);
  TaitolTx->SetHasFocus(false);
  TaitolTx->CaptionA()->SetCaption("確　認");
  TaitolTx->Font()->SetColor(clBlue);
  TaitolTx->Font()->SetHeight(-22);
  TaitolTx->Font()->SetStyle(fsBold);
  TaitolTx->OnDblClick = [this](TObject* s) { TaitolTxDblClick(s); };
  TaitolTx->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, Integer x, Integer y) {
    TaitolTxMouseDown(s, b, sh, x, y);
  };

  SizEbleBtn = new TSpeedButton(this);
  SizEbleBtn->SetName("SizEbleBtn");
  SizEbleBtn->SetParent(TaitolTx);
  SizEbleBtn->SetBounds(330, 6, 22, 22);
  SizEbleBtn->SetCaption("枠");
  // The form's font, not the title's large one, so that the caption fits the small button.
  SizEbleBtn->SetFont(Font());
  SizEbleBtn->SetFlat(true);
  SizEbleBtn->OnClick = [this](TObject* s) { TaitolTxDblClick(s); };

  BtnPnL = new TPanel(this);
  BtnPnL->SetName("BtnPnL");
  BtnPnL->SetParent(this);
  BtnPnL->SetAlign(alBottom);
  BtnPnL->SetHeight(48);
  BtnPnL->SetCaption("");
  BtnPnL->SetBevelOuter(bvNone);

  NOBtn = new TButton(this);
  NOBtn->SetName("NOBtn");
  NOBtn->SetParent(BtnPnL);
  NOBtn->SetBounds(60, 8, 100, 32);
  NOBtn->SetCaption("NO");
  NOBtn->SetTag(2);
  NOBtn->SetModalResult(mrAbort);
  NOBtn->OnClick = [this](TObject* s) { OkBtnClick(s); };

  OkBtn = new TButton(this);
  OkBtn->SetName("OkBtn");
  OkBtn->SetParent(BtnPnL);
  OkBtn->SetBounds(200, 8, 100, 32);
  OkBtn->SetCaption("OK");
  OkBtn->SetTag(1);
  OkBtn->SetModalResult(mrOk);
  OkBtn->OnClick = [this](TObject* s) { OkBtnClick(s); };

  InpPnL = new TPanel(this);
  InpPnL->SetName("InpPnL");
  InpPnL->SetParent(this);
  InpPnL->SetAlign(alBottom);
  InpPnL->SetHeight(40);
  InpPnL->SetCaption("");
  InpPnL->SetBevelOuter(bvNone);

  InpCbx = new TComboBox(this);
  InpCbx->SetName("InpCbx");
  InpCbx->SetParent(InpPnL);
  InpCbx->SetBounds(30, 8, 270, 24);
  InpCbx->SetImeMode(imHira);
  InpCbx->SetDropDownCount(12);
  InpCbx->OnSelect = [this](TObject* s) { InpCbxSelect(s); };
  InpCbx->OnKeyDown = [this](TObject* s, Word& k, TShiftState sh) { InpCbxKeyDown(s, k, sh); };

  ClearBtn = new TSpeedButton(this);
  ClearBtn->SetName("ClearBtn");
  ClearBtn->SetParent(InpPnL);
  ClearBtn->SetBounds(306, 8, 24, 24);
  ClearBtn->SetCaption("×");
  ClearBtn->SetHint("クリア－");
  ClearBtn->SetShowHint(true);
  ClearBtn->OnClick = [this](TObject* s) { ClearBtnClick(s); };

  JvPanel1 = new TJvPanel(this);
  JvPanel1->SetName("JvPanel1");
  JvPanel1->SetCaption("");
  JvPanel1->SetParent(this);
  JvPanel1->SetAlign(alClient);
  JvPanel1->SetMultiLine(true);
  JvPanel1->SetTransparent(true);
  JvPanel1->SetBevelOuter(bvNone);
  JvPanel1->Font()->SetColor(clYellow);
  JvPanel1->Font()->SetHeight(-20);
  JvPanel1->Font()->SetStyle(fsBold);

  WinPlace1 = new TWinPlace(this);
  WinPlace1->SetName("WinPlace1");

  OnCreate = [this](TObject* s) { FormCreate(s); };
  OnActivate = [this](TObject* s) { FormActivate(s); };
  OnCanResize = [this](TObject* s, Integer& w, Integer& h, bool& r) { FormCanResize(s, w, h, r); };
  EndLoading();
  DoCreate();
}

TYesInpF::~TYesInpF() { DoDestroy(); }

void TYesInpF::FormCreate(TObject*) {
  ResizeFlg = false;
  WinPlace1->RestorePlacement();
  SetRoundRectRegion(TRect{0, 0, Width(), Height()}, 200, 80);
  // The rounded shape follows the window's size: a dialog made wider keeps its buttons inside its shape.
  OnResize = [this](TObject*) { SetRoundRectRegion(TRect{0, 0, Width(), Height()}, 200, 80); };
}

void TYesInpF::FormActivate(TObject*) {
  PutPointerOnControl(FocusFlg == 0 && NOBtn->Visible() ? static_cast<TControl*>(NOBtn) : OkBtn, 1);
  if (InpCbx->CanFocus()) InpCbx->SetFocus();
  if (OpenList) DropDownCombo(InpCbx);
}

void TYesInpF::CentreButtons(Integer FormWidth) {
  const Integer w = FormWidth / (BtnCount + 1);
  if (BtnCount <= 1) {
    OkBtn->SetLeft(w - OkBtn->Width() / 2);
    return;
  }
  NOBtn->SetLeft(w - NOBtn->Width() / 2);
  OkBtn->SetLeft(2 * w - OkBtn->Width() / 2 - (NOBtn->Visible() ? 0 : kLoneOkShift));
}

void TYesInpF::FormCanResize(TObject*, Integer& NewWidth, Integer&, bool&) {
  if (ResizeFlg) CentreButtons(NewWidth);
}

void TYesInpF::TaitolTxDblClick(TObject*) {
  SetBorderStyle(BorderStyle() == bsNone ? bsSizeToolWin : bsNone);
}

void TYesInpF::TaitolTxMouseDown(TObject*, TMouseButton Button, TShiftState, Integer, Integer) {
  if (Button == mbLeft) MoveByCaption();
}

void TYesInpF::InpCbxSelect(TObject*) { MoveMouseToControl(OkBtn, 3, 1); }

void TYesInpF::OkBtnClick(TObject* Sender) {
  const auto* button = dynamic_cast<const TComponent*>(Sender);
  if (!button) return;
  if (button->Tag() == 1) SetModalResult(mrOk);
  if (button->Tag() == 2) SetModalResult(mrAbort);
}

void TYesInpF::ClearBtnClick(TObject*) { InpCbx->SetText(""); }

void TYesInpF::InpCbxKeyDown(TObject*, Word& Key, TShiftState Shift) {
  if (HistoryKeyDown(InpCbx, Key, Shift)) Key = 0;
}

bool YesInp_Call(AnsiString& History, AnsiString& Text, Integer /*FontSize*/, bool OpenList, bool TwoButtons,
                 Integer FocusOk, const AnsiString& NoCaption, const AnsiString& OkCaption) {
  // Declared before the form: the pointer goes back after the form is freed, also when the dialog fails.
  const TMousePosKeeper pointer;
  std::unique_ptr<TYesInpF> form(new TYesInpF(Application));
  form->TaitolTx->CaptionA()->SetCaption(YesInpTitle);
  if (!YesInpTitle.empty()) form->SetCaption(YesInpTitle);
  form->TaitolTx->SetVisible(!YesInpTitle.empty());
  // The message is drawn 20 px high whatever size the caller asks for.
  form->JvPanel1->SetCaption(CommaToLines(YesInpMessage));
  form->InpCbx->SetText(Text);
  SetCommaTextKeepBlanks(form->InpCbx->Items(), History);
  form->OkBtn->SetCaption(OkCaption);
  form->NOBtn->SetCaption(NoCaption);
  form->NOBtn->SetVisible(TwoButtons);
  form->FocusFlg = TwoButtons ? FocusOk : 1;
  form->OpenList = OpenList;
  form->BtnCount = 2;
  form->ResizeFlg = true;
  form->CentreButtons(form->Width());
  const bool ok = form->ShowModal() == mrOk;
  const AnsiString text = form->InpCbx->Text();
  const bool result = ok && !text.empty();
  if (result) {
    History = form->InpCbx->Items()->CommaText();
    Text = text;
  }
  PlayOkSound(result);
  form->WinPlace1->SavePlacement();
  return result;
}

bool YesInpSaveLabel_Call(AnsiString& History, AnsiString& Text, Integer FontSize) {
  YesInpTitle = "登録チェック";
  YesInpMessage = ",設 定 内 容を  ,   登録しますか　？  ,";
  return YesInp_Call(History, Text, FontSize, false, true, 1, "NO", "OK");
}

bool YesInpNewName_Call(AnsiString& History, AnsiString& Text, const AnsiString& Title) {
  YesInpTitle = Title;
  YesInpMessage = "新しい,登 録 名 を  ,   入力します,";
  return YesInp_Call(History, Text, 11, false, true, 1, "NO", "OK");
}
