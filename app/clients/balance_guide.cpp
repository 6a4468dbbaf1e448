/*
 * Builds and runs a modal window that explains five food groups with a picture, texts and links
 * onward. The constructor creates the controls and attaches the form's own events last; FormCreate
 * then restores the stored sizes and zoom, and FormActivate shows the first group. A group's index
 * selects from the parallel tables below: hovering leads through MsegDisp to the text, clicking
 * leads through SbClick to the dish selection. Two globals outlive the window, one making openings
 * alternate between the pictures, the other sparing a reload of the text already shown.
 * FormDestroy writes back the settings that FormCreate reads.
 */
#include "app/clients/balance_guide.h"

#include <algorithm>
#include <memory>

#include "app/clients/dish_select.h"
#include "app/clients/goal_help.h"
#include "app/clients/goal_wizard.h"
#include "base/folders.h"
#include "services/form_print.h"
#include "services/help_dfn.h"
#include "base/help_by_name.h"
#include "base/ini_settings.h"
#include "base/mouse_pointer.h"
#include "base/screen_services.h"
#include "controls/pl_button.h"
#include "controls/shine_speed_button.h"
#include "controls/win_place.h"
#include "platform/jvcl/gif_animator.h"
#include "platform/jvcl/items_panel.h"
#include "platform/jvcl/jv_rich_edit.h"
#include "platform/rtl/files.h"
#include "platform/rtl/numbers.h"
#include "platform/rtl/strings.h"
#include "platform/vcl/application.h"
#include "platform/vcl/buttons.h"
#include "platform/vcl/canvas.h"
#include "platform/vcl/label.h"
#include "platform/vcl/panel.h"
#include "platform/vcl/picture.h"
#include "platform/vcl/spin.h"
#include "platform/vcl/status_bar.h"
#include "platform/vcl/std_edit.h"

// Starts true because the first creation flips it before loading: the first opening of a run
// therefore shows "Koma0.gif" with its label and note.
bool GuidePictureOn = true;
Integer GuideShownGroup = -1;

namespace {

const char* const kGuideSection = "Ry_guidanceF";
// This and the other kGuideGroups tables are parallel: index i is the button Sb[i] and its tag. A
// change of order has to be made in all of them. These texts also name the sections that MsegDisp
// loads from the definition file.
const char* const kGuideGroupClasses[kGuideGroups] = {"主食", "副菜", "主菜", "乳", "果物"};
const char* const kGuideGroupCaptions[kGuideGroups] = {
    "主食\r\nご飯・パン・麺", "副采\r\n野菜・きのこ・芋・海草料理", "主采\r\n肉・魚・卵・大豆料理",
    "牛乳・乳製品\r\n牛乳・チ－ズ・ヨ-グルト", "果物\r\nみかん・キウイ・りんご"};
const char* const kGuideGroupHints[kGuideGroups] = {"主食に含まれる料理", "副菜に含まれる料理",
                                                    "主菜に含まれる料理", "乳製品", "果物"};
// The face and, under the pointer, the gradient colour of each group's button.
const TColor kGuideGroupColors[kGuideGroups] = {0xCFFEFC, 0xCEFFCA, 0xFFF0FF, 0xFFDDDD, 0xFED8B6};
const TColor kGuideGroupActiveColors[kGuideGroups] = {0x9FFDF9, 0x9DFF95, 0xFFD0FF, 0xFFBBBB, 0xFDB16D};
const char* const kGuideItems[3] = {"食事バランスについて", "コマの意味？", "使用上のお願い"};
// Section names in the order of kGuideItems; the clicked item's index selects from here, so both
// lists must stay in step.
const char* const kGuideItemSections[3] = {"食事バランスガイド", "イラスト", "お願い"};
const char* const kGuideClickText = "ｸﾘｯｸすると、料理を確認できます。";

// A function-local static is constructed at the first call, so SetGuideDishSelect works even
// during the start-up of other globals. A default-constructed, empty function means that SbClick
// uses LSelKon_Call.
TGuideDishSelect& GuideDishSelect() {
  static TGuideDishSelect opener;
  return opener;
}

}  // namespace

// The range is tested before the table is read: 4 gives "果物", while 5 and -1 give "-".
AnsiString GuideGroupClass(Integer Tag) {
  return Tag >= 0 && Tag < kGuideGroups ? AnsiString(kGuideGroupClasses[Tag]) : AnsiString("-");
}

void SetGuideDishSelect(TGuideDishSelect Opener) { GuideDishSelect() = std::move(Opener); }

// The controls are created with this form as owner, which frees them with it; the pointers kept in
// the members must not be deleted separately.
TRy_guidanceF::TRy_guidanceF(TComponent* AOwner) : TForm(AOwner) {
  BeginLoading();
  SetName("Ry_guidanceF");
  SetCaption("食事バランスガイド");
  SetBorderStyle(bsNone);
  SetClientWidth(900);
  SetClientHeight(640);
  Font()->SetName("ＭＳ Ｐゴシック");
  Font()->SetHeight(-13);

  plButton1 = new TplButton(this);
  plButton1->SetName("plButton1");
  plButton1->SetParent(this);
  plButton1->SetAlign(alTop);
  plButton1->SetHeight(32);
  plButton1->SetHasFocus(false);
  // With bsNone the window has no caption of its own, so a left press on this bar moves it
  // instead.
  plButton1->OnMouseDown = [this](TObject*, TMouseButton b, TShiftState, Integer, Integer) {
    if (b == mbLeft) MoveByCaption();
  };
  GifChgBtn = NewSpeedButton(this, plButton1, "GifChgBtn", "Clk", 300, 4, 40);
  GifChgBtn->SetHint("動作切り替え");
  GifChgBtn->SetShowHint(true);
  GifChgBtn->OnClick = [this](TObject* s) { GifChgBtnClick(s); };
  SpinEdit1 = new TSpinEdit(this);
  SpinEdit1->SetName("SpinEdit1");
  SpinEdit1->SetParent(plButton1);
  SpinEdit1->SetBounds(620, 4, 50, 24);
  // The zoom is ten times this value, so 5 to 15 stands for 50 to 150 percent. FormCreate clamps
  // the stored value to the same limits; change both together.
  SpinEdit1->SetMinValue(5);
  SpinEdit1->SetMaxValue(15);
  SpinEdit1->SetValue(10);
  ScCopyBtn = NewSpeedButton(this, plButton1, "ScCopyBtn", "印", 680, 4, 24);
  ScCopyBtn->SetEnabled(false);
  ScCopyBtn->OnClick = [this](TObject*) { PrintFormImage(this, poLandscape); };
  HelpBtn = NewSpeedButton(this, plButton1, "HelpBtn", "？", 710, 4, 24);
  HelpBtn->SetHint("Ｈｅｌｐ");
  HelpBtn->SetShowHint(true);
  HelpBtn->OnClick = [](TObject*) { ShowHelpByName(0, "12"); };
  FmCloseBtn = NewSpeedButton(this, plButton1, "FmCloseBtn", "戻る", 800, 4, 90);
  FmCloseBtn->SetHint("もどります。");
  FmCloseBtn->SetShowHint(true);
  FmCloseBtn->OnClick = [this](TObject*) { Close(); };
  // The bar's tools keep to its right end, however wide the form becomes.
  for (TControl* c : std::initializer_list<TControl*>{SpinEdit1, ScCopyBtn, HelpBtn, FmCloseBtn}) {
    c->SetAnchors(akTop | akRight);
  }

  plButton3 = new TplButton(this);
  plButton3->SetName("plButton3");
  plButton3->SetParent(this);
  plButton3->SetAlign(alTop);
  plButton3->SetHeight(44);
  plButton3->SetHasFocus(false);
  plButton3->CaptionA()->SetCaption(" あなたの食事は大丈夫 ？ 食事をチェックし、");
  plButton3->CaptionB()->SetCaption("バランスの取れた食生活へのアドバイスをします。");

  StatusBar1 = new TStatusBar(this);
  StatusBar1->SetName("StatusBar1");
  StatusBar1->SetParent(this);
  StatusBar1->Panels()->Add()->SetWidth(400);
  StatusBar1->Panels()->Add()->SetWidth(300);

  // The right-hand panel: the introduction, the explanation list and the way on.
  RightPnL = new TPanel(this);
  RightPnL->SetName("RightPnL");
  RightPnL->SetParent(this);
  RightPnL->SetAlign(alRight);
  RightPnL->SetWidth(300);
  RightPnL->SetCaption("");
  RichEdit1 = new TJvRichEdit(this);
  RichEdit1->SetName("RichEdit1");
  RichEdit1->SetParent(RightPnL);
  RichEdit1->SetAlign(alClient);
  RichEdit1->SetReadOnly(true);
  for (const char* line : {"", "ここでは『主食・副菜・主菜・乳製品・果物』の役割と", "バランスの必要性を解説しています。",
                           "入力したり、決定する事は、ありません。", "",
                           "インタ－ネットにアクセスできますのでご活用下さい。",
                           "きちんとすると、1時間位かかります。", "お急ぎの時は、読み飛ばして次回にでも",
                           "ﾊﾞﾗﾝｽが悪いとコマがうまく回らないと覚えていて下さい。", "",
                           "次は「目標量の設定」　ボタンを押します。"})
    RichEdit1->Lines()->Add(line);
  JvItemsPanel1 = new TJvItemsPanel(this);
  JvItemsPanel1->SetName("JvItemsPanel1");
  JvItemsPanel1->SetParent(RightPnL);
  JvItemsPanel1->SetAlign(alBottom);
  JvItemsPanel1->SetHeight(96);
  JvItemsPanel1->SetHint("ｸﾘｯｸすると解説します。");
  JvItemsPanel1->SetShowHint(true);
  // The items are added in table order, so the index that OnItemClick reports fits
  // kGuideItemSections.
  TStringList items;
  for (const char* item : kGuideItems) items.Add(item);
  JvItemsPanel1->SetItems(&items);
  JvItemsPanel1->OnItemClick = [this](TObject* s, Integer i) { JvItemsPanel1ItemClick(s, i); };
  auto* buttons = new TPanel(this);
  buttons->SetName("BtnPnL");
  buttons->SetParent(RightPnL);
  buttons->SetAlign(alBottom);
  buttons->SetHeight(44);
  buttons->SetCaption("");
  NextBtn = NewSpeedButton(this, buttons, "NextBtn", "目標量の設定へ", 8, 8, 150, 28);
  NextBtn->SetHint("次へ進みます");
  NextBtn->SetShowHint(true);
  NextBtn->OnClick = [this](TObject* s) { NextBtnClick(s); };
  RetBtn = NewSpeedButton(this, buttons, "RetBtn", "戻る", 170, 8, 110, 28);
  RetBtn->SetHint("メニュ－へもどります。");
  RetBtn->SetShowHint(true);
  RetBtn->OnClick = [this](TObject*) { Close(); };

  // The picture, the group buttons and the group text.
  Panel1 = new TPanel(this);
  Panel1->SetName("Panel1");
  Panel1->SetParent(this);
  Panel1->SetAlign(alClient);
  Panel1->SetCaption("");
  GifAnim = new TJvGIFAnimator(this);
  GifAnim->SetName("GifAnim");
  GifAnim->SetParent(Panel1);
  GifAnim->SetBounds(8, 8, 300, 300);
  Label1 = new TLabel(this);
  Label1->SetName("Label1");
  Label1->SetParent(Panel1);
  Label1->SetCaption("1日分　2200±200Kcalの場合");
  Label1->SetBounds(330, 8, 200, 16);
  Memo1 = new TMemo(this);
  Memo1->SetName("Memo1");
  Memo1->SetParent(Panel1);
  Memo1->SetReadOnly(true);
  Memo1->SetBounds(330, 240, 260, 72);
  for (const char* line : {"このコマは、", "厚生省労働省・農林水産省が", "決定した「食事バランスガイド」に",
                           "基づき、Ｚｉｍｒａが作成したものです。"})
    Memo1->Lines()->Add(line);
  // The group buttons stand side by side, each as wide as the widest of their captions (112 at least); the
  // text below spans them, and the form is as wide as that row and the right-hand panel need.
  Integer buttonWidth = 112;
  {
    TCanvas measure;
    measure.SetFont(Font());
    for (const char* caption : kGuideGroupCaptions) {
      TRect r = Rect(0, 0, 0, 0);
      // DT_CALCRECT only measures: it enlarges r to the caption's extent and draws nothing. The
      // form's font is set on the canvas first, as the width depends on it.
      measure.DrawText(caption, r, DT_CALCRECT | DT_NOPREFIX);
      // The 8 pixels are room around the text: a caption 120 wide asks for a button of 128, one of
      // 90 leaves the minimum of 112.
      buttonWidth = std::max<Integer>(buttonWidth, r.Width() + 8);
    }
  }
  // Five buttons with four gaps of 4: at 112 each the row is 5 * 112 + 16 = 576 wide.
  const Integer rowWidth = kGuideGroups * buttonWidth + (kGuideGroups - 1) * 4;
  // Left margin, row, gap and right-hand panel: 8 + 576 + 12 + 300 = 896 fits into the 900 set
  // above, so the form stays as it is; buttons of 113 need 901 and widen it.
  SetClientWidth(std::max<Integer>(ClientWidth(), 8 + rowWidth + 12 + RightPnL->Width()));
  for (Integer i = 0; i < kGuideGroups; ++i) {
    auto* b = new TShineSpeedButton(this);
    b->SetName("Sb" + IntToStr(i + 1));
    b->SetParent(Panel1);
    // At a width of 112 the last button starts at 8 + 4 * 116 = 472 and ends at 584, level with
    // the right edge of Redit below.
    b->SetBounds(8 + i * (buttonWidth + 4), 316, buttonWidth, 48);
    // SbClick finds the group through this tag alone, so it must equal the table index.
    b->SetTag(i);
    b->SetCaption(kGuideGroupCaptions[i]);
    b->SetHint(kGuideGroupHints[i]);
    b->SetShowHint(true);
    b->Colors()->SetColor(kGuideGroupColors[i]);
    b->ActiveColors()->SetColor(kGuideGroupColors[i]);
    b->ActiveColors()->SetGradColor(kGuideGroupActiveColors[i]);
    b->ActiveColors()->SetGradation(true);
    b->SetActiveColorsEnabled(true);
    // i is captured by value, since the loop variable is gone by the time the pointer enters the
    // button.
    b->OnMouseEnter = [this, i](TObject*, TShiftState, Integer, Integer) { MsegDisp(i); };
    // Leaving clears only the status line; the group's text stays readable and GuideShownGroup
    // stays valid.
    b->OnMouseLeave = [this](TObject*, TShiftState, Integer, Integer) { StatusText(""); };
    b->OnClick = [this](TObject* s) { SbClick(s); };
    Sb[i] = b;
  }
  Redit = new TJvRichEdit(this);
  Redit->SetName("Redit");
  Redit->SetParent(Panel1);
  Redit->SetBounds(8, 372, rowWidth, 100);
  Redit->SetReadOnly(true);
  Redit->OnURLClick = [this](TObject* s, const AnsiString& u, TMouseButton) { ReditURLClick(s, u); };

  for (TSpeedButton* b : {FmCloseBtn, RetBtn})
    b->OnMouseEnter = [this](TObject*) { StatusText("メニュ－に、戻ります。"); };
  NextBtn->OnMouseEnter = [this](TObject*) { StatusText("次のステップへ、移ります。"); };
  for (TSpeedButton* b : {FmCloseBtn, RetBtn, NextBtn}) b->OnMouseLeave = [this](TObject*) { StatusText(""); };

  WinPlace1 = new TWinPlace(this);
  WinPlace1->SetName("WinPlace1");

  // Attached only now because the handler uses Redit, which did not exist yet when the spin edit
  // received its first value.
  SpinEdit1->OnChange = [this](TObject* s) { SpinEdit1Change(s); };
  OnCreate = [this](TObject* s) { FormCreate(s); };
  OnActivate = [this](TObject* s) { FormActivate(s); };
  OnDestroy = [this](TObject* s) { FormDestroy(s); };
  OnResize = [this](TObject* s) { FormResize(s); };
  EndLoading();
}

// FormDestroy reads this class's members, so the destroy event has to be raised here, before the
// base class destructor runs.
TRy_guidanceF::~TRy_guidanceF() { DoDestroy(); }

void TRy_guidanceF::FormCreate(TObject* Sender) {
  // The new window's Redit is empty. Without this reset, a group 0 left over from the last opening
  // would make MsegDisp(0) skip the loading.
  GuideShownGroup = -1;
  // Used here as the loader: it flips the flag and then sets up picture, label and note, which
  // gives each opening the other animation.
  GifChgBtnClick(Sender);
  WinPlace1->RestorePlacement();
  // A stored value outside the range is pulled in: 3 becomes 5 and 20 becomes 15. Without an entry
  // it is 10.
  SpinEdit1->SetValue(std::clamp<Integer>(IniReadInt(kGuideSection, "SpinEdit", 10), 5, 15));
  RightPnL->SetWidth(IniReadInt(kGuideSection, "RightPnL", 300));
  Redit->SetHeight(IniReadInt(kGuideSection, "ReditH", 100));
  // Set directly, so that the zoom is right even when the stored value equals the initial 10 and
  // the spin edit has no change to report.
  Redit->SetZoom(SpinEdit1->Value() * 10);
}

// Runs at every activation, not just the first: coming back to the window returns the text to
// group 0, or leaves it untouched if group 0 is still shown.
void TRy_guidanceF::FormActivate(TObject*) {
  plButton1->CaptionA()->SetCaption("食事バランスガイド");
  GifAnim->SetAnimate(true);
  MoveMouseToControl(GifChgBtn, 3, 1);
  MsegDisp(0);
}

// Saves under the same keys that FormCreate reads, while the controls still exist. The animation
// is stopped before its image is taken away.
void TRy_guidanceF::FormDestroy(TObject*) {
  WinPlace1->SavePlacement();
  IniWriteInt(kGuideSection, "SpinEdit", SpinEdit1->Value());
  IniWriteInt(kGuideSection, "RightPnL", RightPnL->Width());
  IniWriteInt(kGuideSection, "ReditH", Redit->Height());
  GifAnim->SetAnimate(false);
  GifAnim->SetImage(nullptr);
}

void TRy_guidanceF::FormResize(TObject*) {
  // Keeps 30 pixels free at the right: in a panel 600 wide, a label 200 wide starts at 370.
  Label1->SetLeft(Panel1->Width() - Label1->Width() - 30);
  // The note stands over the group buttons, never on them.
  Memo1->SetTop(Sb[0]->Top() - Memo1->Height() - 4);
}

// Sender is not used, which lets FormCreate call this as well as the button. The flag is flipped
// before the path is chosen, so everything below already speaks of the new picture.
void TRy_guidanceF::GifChgBtnClick(TObject*) {
  GuidePictureOn = !GuidePictureOn;
  const AnsiString path = BTextFolder + (GuidePictureOn ? "\\Tavelin0.gif" : "\\Koma0.gif");
  TGIFImage picture;
  bool loaded = false;
  if (FileExists(path)) {
    try {
      picture.LoadFromFile(path);
      loaded = true;
    } catch (const Exception&) {
      // A file that is no picture leaves the animator empty, as a missing one does.
    }
  }
  GifAnim->SetImage(loaded ? &picture : nullptr);
  GifAnim->SetAnimate(true);
  GifAnim->SetLoop(GifAnim->Image()->Looping());
  // An animator without a picture has no frame 0 to go to.
  if (GifAnim->Image()->FrameCount() > 0) GifAnim->SetFrameIndex(0);
  // Label and note belong to "Koma0.gif" and follow the flag, not the loading: they appear even if
  // that file is missing.
  Label1->SetVisible(!GuidePictureOn);
  Memo1->SetVisible(!GuidePictureOn);
}

// Entering a button again after leaving it loads nothing, so the reader keeps the place in the
// text. The status line is written in either case, because leaving the button has cleared it.
void TRy_guidanceF::MsegDisp(Integer Index) {
  if (Index < 0 || Index >= kGuideGroups) return;
  if (Index != GuideShownGroup) {
    DfnSectionToRichEdit(kMainDfnFile, GuideGroupClass(Index), Redit);
    // The background takes the colour the button shows under the pointer, which ties the text to
    // its group.
    Redit->SetColor(Sb[Index]->ActiveColors()->GradColor());
    Redit->SetZoom(SpinEdit1->Value() * 10);
    GuideShownGroup = Index;
  }
  StatusText(kGuideClickText);
}

// Sender must be a component whose tag is a group index, as the constructor sets it. What the dish
// selection returns is not used.
void TRy_guidanceF::SbClick(TObject* Sender) {
  const AnsiString classText = GuideGroupClass(static_cast<TComponent*>(Sender)->Tag());
  if (GuideDishSelect()) {
    GuideDishSelect()(classText, "", true);
  } else {
    LSelKon_Call(classText, "", true);
  }
}

void TRy_guidanceF::JvItemsPanel1ItemClick(TObject*, Integer ItemIndex) {
  if (ItemIndex >= 0 && ItemIndex < 3) ShowDfnHelp(kGuideItemSections[ItemIndex], 2);
}

// The guide stays open behind the wizard and closes once Mokuhyou_Call has returned, whatever the
// outcome there.
void TRy_guidanceF::NextBtnClick(TObject*) {
  Mokuhyou_Call();
  Close();
}

void TRy_guidanceF::SpinEdit1Change(TObject*) { Redit->SetZoom(SpinEdit1->Value() * 10); }

// A link that IsDfnLinkAllowed turns down is ignored without a message.
void TRy_guidanceF::ReditURLClick(TObject*, const AnsiString& URLText) {
  if (IsDfnLinkAllowed(URLText)) OpenWebPage(Trim(URLText));
}

// Writes to the first of the two status panels, which the constructor must have added before any
// handler runs.
void TRy_guidanceF::StatusText(const AnsiString& Text) { StatusBar1->Panels()->Items(0)->SetText(Text); }

// The result is read before the unique_ptr deletes the form; that deletion also saves the
// settings, so they are stored when this returns.
TModalResult Guidance_Call() {
  std::unique_ptr<TRy_guidanceF> form(new TRy_guidanceF(Application));
  return form->ShowModal();
}
