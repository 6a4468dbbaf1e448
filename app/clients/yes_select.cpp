/*
 * Builds the choice menu in code, runs it modally and turns the way it was left into an index.
 * YesSel_Call makes the form, fills it and reads SelIndex back; the two other openers go through
 * it with item lists of their own. SelIndex carries data both ways, the preselected index in and
 * the clicked one out, and the modal result tells which of the two it holds. Items and SelIndex
 * must be set before ShowModal, since activation already uses both.
 */
#include "app/clients/yes_select.h"

#include <memory>

#include "app/clients/client_select.h"
#include "app/clients/client_select_rules.h"
#include "app/meal_record_eval.h"
#include "base/help_by_name.h"
#include "base/mouse_pointer.h"
#include "base/sounds.h"
#include "controls/win_place.h"
#include "platform/rtl/numbers.h"
#include "platform/rtl/string_list.h"
#include "platform/vcl/application.h"

AnsiString SelKnjCode;
bool NewMokuhyouFlg = false;

TYesSelF::TYesSelF(TComponent* AOwner) : TForm(AOwner) {
  BeginLoading();
  SetName("YesSelF");
  // The window's title is the choice's title, set by its opening; never its name.
  SetCaption("");
  SetBorderStyle(bsNone);
  SetClientWidth(300);
  SetClientHeight(260);
  Font()->SetName("ＭＳ Ｐゴシック");
  Font()->SetHeight(-15);

  TaitolTx = new TplButton(this);
  TaitolTx->SetName("TaitolTx");
  TaitolTx->SetParent(this);
  TaitolTx->SetAlign(alTop);
  TaitolTx->SetHeight(33);
  TaitolTx->SetHasFocus(false);
  TaitolTx->Font()->SetHeight(-18);
  TaitolTx->Font()->SetStyle(fsBold);
  TaitolTx->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, Integer x, Integer y) {
    TaitolTxMouseDown(s, b, sh, x, y);
  };
  TaitolTx->OnDblClick = [this](TObject* s) { TaitolTxDblClick(s); };

  RetBtn = new TSpeedButton(this);
  RetBtn->SetName("RetBtn");
  RetBtn->SetParent(this);
  RetBtn->SetBounds(220, 228, 70, 26);
  RetBtn->SetCaption("戻る");
  RetBtn->SetHint("戻る");
  RetBtn->OnClick = [this](TObject* s) { RetBtnClick(s); };
  HelpBtn = new TSpeedButton(this);
  HelpBtn->SetName("HelpBtn");
  HelpBtn->SetParent(this);
  HelpBtn->SetBounds(10, 228, 26, 26);
  HelpBtn->SetCaption("？");
  HelpBtn->SetHint("Ｈｅｌｐ");
  HelpBtn->OnClick = [this](TObject* s) { HelpBtnClick(s); };

  SeLMenue = new TJvItemsPanel(this);
  SeLMenue->SetName("SeLMenue");
  SeLMenue->SetParent(this);
  SeLMenue->SetBounds(10, 40, 280, 182);
  SeLMenue->OnItemClick = [this](TObject* s, Integer i) { SeLMenueItemClick(s, i); };

  WinPlace1 = new TWinPlace(this);
  WinPlace1->SetName("WinPlace1");

  OnCreate = [this](TObject* s) { FormCreate(s); };
  OnActivate = [this](TObject* s) { FormActivate(s); };
  OnResize = [this](TObject* s) { FormResize(s); };
  EndLoading();
}

TYesSelF::~TYesSelF() { DoDestroy(); }

void TYesSelF::FormCreate(TObject*) {
  // Comes before the region is cut: the shape is taken from the current width and height, which
  // the restored placement may change.
  WinPlace1->RestorePlacement();
  SetRoundRectRegion(TRect{0, 0, Width(), Height()}, 30, 30);
  BorderOn = false;
}

void TYesSelF::FormActivate(TObject*) {
  // Puts the pointer on item SelIndex, so that a plain click takes the preselected choice: with
  // index 1 of "a,b" that is "b".
  MoveMouseToPanelItem(SeLMenue, SeLMenue->Items()->Count(), SelIndex);
  SeLMenue->Invalidate();
}

void TYesSelF::FormResize(TObject*) {
  // The rounded shape follows the window's size, so that a widened chooser keeps its items inside it.
  SetRoundRectRegion(TRect{0, 0, Width(), Height()}, 30, 30);
  SeLMenue->Invalidate();
}

void TYesSelF::SeLMenueItemClick(TObject*, Integer ItemIndex) {
  SelIndex = ItemIndex;
  SetModalResult(mrOk);
}

// A result other than mrOk makes YesSel_Call return -1, so SelIndex needs no reset here.
void TYesSelF::RetBtnClick(TObject*) { SetModalResult(mrAbort); }

void TYesSelF::HelpBtnClick(TObject*) {
  ShowHelpByName(0, IntToStr(HelpNo > 0 ? HelpNo : 1001));
}

void TYesSelF::TaitolTxMouseDown(TObject*, TMouseButton Button, TShiftState, Integer, Integer) {
  if (Button == mbLeft) MoveByCaption();
}

void TYesSelF::TaitolTxDblClick(TObject*) {
  // Toggled before it is read, so BorderOn names the state being entered: the first double click
  // gives a sizing border, the next takes it away.
  BorderOn = !BorderOn;
  SetBorderStyle(BorderOn ? bsSizeToolWin : bsNone);
}

Integer YesSel_Call(const AnsiString& Title, const AnsiString& Items, Integer FontSize, Integer HelpNo,
                    Integer Preselected) {
  // Declared before the form: the pointer goes back after the form is freed, also when the dialog fails.
  const TMousePosKeeper pointer;
  std::unique_ptr<TYesSelF> form(new TYesSelF(Application));
  form->SelIndex = Preselected;
  form->TaitolTx->CaptionA()->SetCaption(Title);
  form->SetCaption(Title);
  TStringList items;
  // Comma text: a,"b c",d gives three items, the quotes keeping the blank inside the second.
  items.SetCommaText(Items);
  form->SeLMenue->SetItems(&items);
  form->SeLMenue->Font()->SetSize(FontSize);
  form->HelpNo = HelpNo;
  form->HelpBtn->SetVisible(HelpNo > 0);
  const bool ok = form->ShowModal() == mrOk;
  // SelIndex still holds Preselected when nothing was clicked; without the test on mrOk, leaving a
  // menu opened with 0 would pass for a click on the first item.
  const Integer result = ok ? form->SelIndex : -1;
  PlayYesNoSound(ok);
  form->WinPlace1->SavePlacement();
  return result;
}

Integer YesSelMenu_Call(const AnsiString& Title, const AnsiString& Items, bool Continue, Integer HelpNo) {
  return YesSel_Call(Title, MenuWithReturnItems(Items, Continue), 14, HelpNo, 0);
}

Integer SeleKokyakuChoice_Call(bool Continue) {
  const Integer chosen = YesSel_Call("利用者の選択", ClientChoiceItems(Continue), 14, 16, 0);
  // The list has four items with Continue and three without, so index 2 is "継続" (9) in the one and
  // the way back (4) in the other; the flag must match the one the items were built with.
  const Integer result = ClientChoiceResult(
      chosen, Continue,
      [] {
        AnsiString code;
        SeleKokyaku_Call(code);
        return code;
      },
      SelKnjCode);
  if (result != 9) {
    NewMokuhyouFlg = false;
    UseCurTargets = false;
  }
  return result;
}
