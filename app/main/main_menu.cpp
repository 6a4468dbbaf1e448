/*
 * Builds the main menu form in code, wires its buttons to handlers and carries the menu's settings
 * from the settings file into program-wide variables and back. The constructor only creates and
 * places controls; FormCreate then reads the settings and loads the glyphs, FormActivate refreshes
 * what depends on them, and FormDestroy writes them out. A click goes through a small handler to
 * the screen it opens, with the record table and the system settings reached through the
 * replaceable MenuOpeners. Handlers and other screens share state such as SoundSwitch and
 * Sys_SelEiyou, so the menu derives its display from them again after a screen returns.
 */
#include "app/main/main_menu.h"

#include <memory>

#include "app/clients/balance_guide.h"
#include "app/clients/client_master.h"
#include "app/clients/client_select.h"
#include "app/clients/dish_master.h"
#include "app/clients/goal_help.h"
#include "app/clients/goal_wizard.h"
#include "app/clients/yes_select.h"
#include "app/data_module.h"
#include "app/days/daily_record.h"
#include "app/days/input_dialog.h"
#include "app/days/monthly_record.h"
#include "app/meal_record_eval.h"
#include "app/meal_record_rows.h"
#include "app/settings/system_settings.h"
#include "base/cursors.h"
#include "base/file_dialogs.h"
#include "base/folders.h"
#include "services/form_print.h"
#include "services/shared_records.h"
#include "base/help.h"
#include "base/ini_settings.h"
#include "base/mouse_pointer.h"
#include "base/screen_services.h"
#include "base/shipped_glyphs.h"
#include "base/sounds.h"
#include "controls/grad_box.h"
#include "controls/pl_button.h"
#include "controls/shine_speed_button.h"
#include "controls/win_place.h"
#include "platform/jvcl/balloon_hint.h"
#include "platform/rtl/files.h"
#include "platform/rtl/format.h"
#include "platform/vcl/application.h"
#include "platform/vcl/buttons.h"
#include "platform/vcl/ext_ctrls_misc.h"
#include "platform/vcl/label.h"
#include "platform/vcl/std_ctrls.h"

// ProgDesc and HelpFileName start empty and are copied once in FormCreate, so they have to be
// filled before the form is created; a later change does not reach the caption or the help path.
AnsiString ProgDesc;
AnsiString HelpFileName;
AnsiString VersionText;
bool SmallScreen = false;
AnsiString ChosenNutrientName;
TRy_Menue1F* Ry_Menue1F = nullptr;

// The extern declaration in the header gives this constant external linkage; a const at namespace
// scope would otherwise be private to this source.
const char* const kMenuSection = "Ry_Menue1F";

namespace {

constexpr Integer kDefaultSelEiyou = 5;
// 0xFF6C6C in the blue-green-red order of TColor: blue 255, green and red 108.
constexpr TColor kMenuGradientEnd = 16739436;

// Shared by the utility button and the third master choice. Calling an empty std::function throws,
// hence the test first.
void OpenSysMas() {
  if (MenuOpeners().SysMas) MenuOpeners().SysMas();
}

}  // namespace

// Applied on reading, on activation and on writing, because Sys_SelEiyou is a plain variable that
// can change in between and is used as an index into NutrientNames. With a highest index of 6, a
// stored 6 stays 6, while 7 and -1 both become 5.
Integer SelEiyouInRange(Integer Stored) {
  return Stored >= 0 && Stored <= kNutrientNamesHigh ? Stored : kDefaultSelEiyou;
}

AnsiString LettrioProgram() { return ProgramFolder + "\\Lettrio.exe"; }

std::vector<AnsiString> LettrioReceiveArgs() { return {"dpath", Format("1,%s,%d,%d", {"2", 3, 4})}; }

// The comparison is strict: a height of 899 sets the flag, 900 does not. Call it before the menu
// is first activated, since FormActivate reads the result.
void NoteScreenSize() { SmallScreen = Screen->Height() < kMenuSmallScreenHeight; }

// The static is built on the first call, so no initialisation order between sources matters. The
// reference lets a caller replace an opener, and the replacement stays in force for later clicks
// until it is set again.
TMenuOpeners& MenuOpeners() {
  static TMenuOpeners openers{
      [](const AnsiString& Code, Integer Mode, TDateTime Date) { CkMonth_Call(Code, Mode, Date); }, SysMas_Call};
  return openers;
}

// Every control gets the form as its owner, which frees it, so the destructor deletes none of
// them. Nothing here reads settings; that waits for the OnCreate handler attached at the end.
TRy_Menue1F::TRy_Menue1F(TComponent* AOwner) : TForm(AOwner) {
  SetName("Ry_Menue1F");
  SetPosition(poScreenCenter);
  SetClientWidth(560);
  SetClientHeight(420);
  Font()->SetName("ＭＳ Ｐゴシック");
  Font()->SetHeight(-12);
  SetShowHint(true);

  // The gradient first, so that the buttons paint over it.
  MainMGBox = new TGradBox(this);
  MainMGBox->SetName("MainMGBox");
  MainMGBox->SetParent(this);
  MainMGBox->SetAlign(alClient);

  plButton1 = new TplButton(this);
  plButton1->SetName("plButton1");
  plButton1->SetParent(this);
  plButton1->SetAlign(alTop);
  plButton1->SetHeight(40);
  plButton1->SetHasFocus(false);
  plButton1->Font()->SetSize(14);

  NameLbl = new TLabel(this);
  NameLbl->SetName("NameLbl");
  NameLbl->SetParent(this);
  NameLbl->SetBounds(440, 52, 100, 16);
  NameLbl->SetTransparent(true);

  Sb0 = NewShineButton("Sb0", "ガイダンス", "「食事バランス」 初めての方へ解説します。", 24, 60, 220, 52);
  Sb1 = NewShineButton("Sb1", "適量の設定", "目標体重と食事の目標量を設定します。", 24, 124, 220, 52);
  Sb2 = NewShineButton("Sb2", "食事記録", "日々の食事を記録します。", 24, 188, 220, 52);
  Sb3 = NewShineButton("Sb3", "記録表",
                       "体重と食事の記録を見ます。\r\n記録画面に入ることもできます。\r\nメ－ルを使った送信もここからします。",
                       24, 252, 220, 52);
  // The position in this array becomes the Tag that MenuBtn_Click switches on, so the order must
  // match its cases: Sb2 gets 2 and opens the daily record.
  TShineSpeedButton* const menu[] = {Sb0, Sb1, Sb2, Sb3};
  for (Integer i = 0; i < 4; ++i) {
    menu[i]->SetTag(i);
    menu[i]->Font()->SetSize(14);
    menu[i]->OnClick = [this](TObject* s) { MenuBtn_Click(s); };
  }
  MCall_Btn = NewShineButton("MCall_Btn", "マスタ－管理", "プログラム運用の基本デ－タを管理します。", 280, 88, 140, 36);
  MCall_Btn->OnClick = [this](TObject* s) { MCall_BtnClick(s); };
  UCall_Btn = NewShineButton("UCall_Btn", "ﾕ-ﾃｨﾘﾃｨ-", "", 280, 132, 140, 36);
  UCall_Btn->OnClick = [this](TObject* s) { UCall_BtnClick(s); };
  // This button and the greeting button have no caption; FormCreate gives them their glyphs.
  RecvBtn = NewShineButton("RecvBtn", "", "メ-ル受信", 280, 188, 64, 52);
  RecvBtn->OnClick = [this](TObject* s) { RecvBtnClick(s); };
  Ap_IniMsjBtn = NewShineButton("Ap_IniMsjBtn", "", "ご挨拶", 356, 188, 64, 52);
  Ap_IniMsjBtn->OnClick = [this](TObject* s) { Ap_IniMsjBtnClick(s); };
  SbEnd = NewShineButton("SbEnd", "終　了", "", 280, 252, 140, 52);
  SbEnd->Font()->SetSize(14);
  SbEnd->OnClick = [this](TObject* s) { SbEndClick(s); };

  HelpBtn = NewSpeedButton("HelpBtn", "？", "Ｈｅｌｐ", 24, 340);
  HelpBtn->OnClick = [this](TObject* s) { HelpBtnClick(s); };
  ScCopyBtn = NewSpeedButton("ScCopyBtn", "印", "画面のイメ-ジを印刷します。", 60, 340);
  ScCopyBtn->OnClick = [this](TObject* s) { ScCopyBtnClick(s); };
  SoundBtn = NewSpeedButton("SoundBtn", "", "音を消したり\r\n出したりします。", 96, 340);
  SoundBtn->OnClick = [this](TObject* s) { SoundBtnClick(s); };
  DBaseDirChagBtn = NewSpeedButton("DBaseDirChagBtn", "DB", "デ－タベ-スの場所を　\r\n指定します。", 132, 340);
  DBaseDirChagBtn->OnClick = [this](TObject* s) { DBaseDirChagBtnClick(s); };
  MyMail = NewSpeedButton("MyMail", "＠", "メ－ルで質問", 168, 340);
  MyMail->OnClick = [this](TObject* s) { MyMailClick(s); };
  MyHP = NewSpeedButton("MyHP", "HP", "Ｍｙ　ＨｏｍｅＰａｇｅへ\r\nプログラムが新しくなっているかも", 204, 340);
  MyHP->OnClick = [this](TObject* s) { MyHPClick(s); };

  Image2 = new TImage(this);
  Image2->SetName("Image2");
  Image2->SetParent(this);
  Image2->SetBounds(440, 80, 96, 96);
  Image2->SetHint("プログラムについて");
  Image2->SetShowHint(true);
  Image2->OnClick = [this](TObject* s) { Image2Click(s); };
  Image3 = new TImage(this);
  Image3->SetName("Image3");
  Image3->SetParent(this);
  Image3->SetBounds(440, 200, 96, 96);
  Image3->OnClick = [this](TObject* s) { Image3Click(s); };

  // Left over from the form's design; it does nothing and stays out of sight.
  Button1 = new TButton(this);
  Button1->SetName("Button1");
  Button1->SetParent(this);
  Button1->SetBounds(440, 340, 75, 25);
  Button1->SetCaption("Button1");
  Button1->SetVisible(false);
  Button1->OnClick = [this](TObject* s) { Button1Click(s); };

  // FormCreate restores the window's placement through this component and FormDestroy saves it.
  WinPlace1 = new TWinPlace(this);
  WinPlace1->SetName("WinPlace1");
  WinPlace1->SetKeyName("Software\\DeskApp\\Project1");
  JvBalloonHint1 = new TJvBalloonHint(this);
  JvBalloonHint1->SetName("JvBalloonHint1");

  OnCreate = [this](TObject* s) { FormCreate(s); };
  OnActivate = [this](TObject* s) { FormActivate(s); };
  OnDestroy = [this](TObject* s) { FormDestroy(s); };
  OnCanResize = [this](TObject* s, Integer& w, Integer& h, bool& r) { FormCanResize(s, w, h, r); };
  Ry_Menue1F = this;
}

TRy_Menue1F::~TRy_Menue1F() {
  // Run here rather than left to the base class: FormDestroy is a method of this class and uses
  // its members, which are gone once this destructor has finished.
  DoDestroy();
  // A newer menu may already have taken the pointer. When a smart pointer is reset with a new
  // form, the new one is constructed before the old one is deleted, and an unconditional clear
  // would lose it.
  if (Ry_Menue1F == this) Ry_Menue1F = nullptr;
}

TShineSpeedButton* TRy_Menue1F::NewShineButton(const char* Name, const char* Caption, const char* Hint,
                                               Integer Left, Integer Top, Integer Width, Integer Height) {
  auto* b = new TShineSpeedButton(this);
  b->SetName(Name);
  b->SetParent(this);
  b->SetBounds(Left, Top, Width, Height);
  b->SetCaption(Caption);
  b->SetHint(Hint);
  b->SetShowHint(true);
  return b;
}

// The size is fixed at 32 by 32; callers step Left by 36, which leaves a gap of 4 pixels.
TSpeedButton* TRy_Menue1F::NewSpeedButton(const char* Name, const char* Caption, const char* Hint, Integer Left,
                                          Integer Top) {
  auto* b = new TSpeedButton(this);
  b->SetName(Name);
  b->SetParent(this);
  b->SetBounds(Left, Top, 32, 32);
  b->SetCaption(Caption);
  b->SetHint(Hint);
  b->SetShowHint(true);
  return b;
}

// The order matters: EnsureProgramFolders comes before ProgramFolder is used for the help path,
// and SoundSwitch is read before the sound button shows its state.
void TRy_Menue1F::FormCreate(TObject*) {
  NameLbl->SetCaption("ミモリン");
  RecvBtn->SetVisible(true);
  Sb3->SetVisible(true);
  MyMail->SetVisible(true);
  MainMGBox->SetStartColor(0xFFFFFF);
  MainMGBox->SetEndColor(kMenuGradientEnd);
  EnsureProgramFolders();
  Application->SetHelpFile(ProgramFolder + "\\" + HelpFileName);
  SetApplicationHelpFile(Application->HelpFile());
  ApFirstIniF = IniReadBool(kMenuSection, "ApFirstIniF", false);
  SoundSwitch = IniReadBool(kMenuSection, "SoundOnFlg", true);
  LoadShippedGlyph(RecvBtn, kMenuRecvGlyph, "受信");
  LoadShippedGlyph(Ap_IniMsjBtn, kMenuGreetGlyph, "ご挨拶");
  LoadSoundSwitchGlyph(SoundBtn);
  ShowSoundSwitch(SoundBtn);
  SetCaption(ProgDesc);
  plButton1->CaptionA()->SetCaption(Application->Title());
  WinPlace1->RestorePlacement();
  LoadProgramCursors(5);
  // FormDestroy writes these lists back even when unchanged, so the defaults given here end up in
  // the settings file after the first run; changing them later affects only settings without the
  // key.
  SaveTaitStr = IniReadStr(kMenuSection, "SaveTaitStr", "一般食,減塩食,腎食,糖尿食,介護食");
  TeishokuStr = IniReadStr(kMenuSection, "TeishokuStr", "朝定,和定,洋定,中定,作成中です");
  Sys_SelEiyou = SelEiyouInRange(IniReadInt(kMenuSection, "Sys_SelEiyou", kDefaultSelEiyou));
  JpgYokoSizIdx = IniReadInt(kMenuSection, "JpgYokoSizIdx", 3);
  // The support addresses belong to whoever hands the program out: none unless the settings give them.
  SupportMailAddress = IniReadStr(kMenuSection, "SupportMailAddress", "");
  SupportHomePage = IniReadStr(kMenuSection, "SupportHomePage", "");
  UseCurTargets = false;
  MokMode = 0;
  MCall_Btn->SetVisible(true);
  UCall_Btn->SetVisible(true);
  DBaseDirChagBtn->SetVisible(true);
}

void TRy_Menue1F::FormActivate(TObject*) {
  KnjCodeKind = 1;
  // Looked up again on each activation, so an index changed by another screen takes effect when
  // the menu comes back.
  ChosenNutrientName = NutrientNames[SelEiyouInRange(Sys_SelEiyou)];
  MoveMouseToControl(Sb2, 3, 3);
  if (SmallScreen) HideTaskBar();
  if (!ApFirstIniF) {
    // Set before the greeting opens, so that an activation raised when it closes cannot start it a
    // second time. The flag reaches the settings file only in FormDestroy.
    ApFirstIniF = true;
    Ap_IniMsjBtnClick(this);
  }
}

// Saves what FormCreate read, except the support addresses, which the menu only reads.
void TRy_Menue1F::FormDestroy(TObject*) {
  WinPlace1->SavePlacement();
  IniWriteStr(kMenuSection, "SaveTaitStr", SaveTaitStr);
  IniWriteStr(kMenuSection, "TeishokuStr", TeishokuStr);
  IniWriteInt(kMenuSection, "Sys_SelEiyou", SelEiyouInRange(Sys_SelEiyou));
  IniWriteInt(kMenuSection, "JpgYokoSizIdx", JpgYokoSizIdx);
  PlaySoundNo(4);
  IniWriteBool(kMenuSection, "ApFirstIniF", ApFirstIniF);
  IniWriteBool(kMenuSection, "SoundOnFlg", SoundSwitch);
  RestoreSystemCursors();
}

void TRy_Menue1F::FormCanResize(TObject*, Integer&, Integer&, bool& Resize) { Resize = true; }

void TRy_Menue1F::MenuBtn_Click(TObject* Sender) {
  const auto* button = dynamic_cast<TControl*>(Sender);
  if (button == nullptr) return;
  {
    // Lives only for this block, so it is released as soon as the opened screen has returned.
    const TMousePosKeeper pointer;
    switch (button->Tag()) {
      case 0: Guidance_Call(); break;
      case 1: Mokuhyou_Call(); break;
      case 2: CkDay_Call("", 1, 0); break;
      case 3:
        // Unlike the daily record, which is called with an empty code and asks for the client, the
        // record table gets the current client's code.
        if (MenuOpeners().CkMonth) MenuOpeners().CkMonth(CurKojin.Kcode, 1, CkMonthScreenDate());
        break;
      default: break;
    }
  }
  // SoundSwitch is program-wide and may have been changed in the screen just closed, so the button
  // is brought up to date.
  ShowSoundSwitch(SoundBtn);
}

void TRy_Menue1F::SbEndClick(TObject*) { Close(); }

void TRy_Menue1F::MCall_BtnClick(TObject*) {
  // The result is the index of the chosen item, so the comma-separated list and the cases must
  // keep the same order. Leaving without a choice falls to the default and opens nothing.
  switch (YesSel_Call("マスタ－管理", "料理マスタ－,利用者マスタ－,システムコ－ド", 14, 0, -1)) {
    case 0: {
      // A fresh form for each opening, freed when the block ends instead of staying with its owner
      // Application.
      std::unique_ptr<TRy_RMasF> form(new TRy_RMasF(Application));
      form->ShowModal();
      break;
    }
    case 1: MasKnj_Call(); break;
    case 2: OpenSysMas(); break;
    default: break;
  }
  ShowSoundSwitch(SoundBtn);
}

void TRy_Menue1F::UCall_BtnClick(TObject*) { OpenSysMas(); }

void TRy_Menue1F::RecvBtnClick(TObject*) {
  // The menu stays hidden while the mail program runs and is shown again whatever the outcome,
  // even if the program could not start.
  Hide();
  // The exit code tells nothing the menu acts on; a program that cannot start gives -1 all the same.
  RunAndWait(LettrioProgram(), LettrioReceiveArgs(), 1);
  Show();
}

void TRy_Menue1F::Ap_IniMsjBtnClick(TObject*) {
  // The answer only decides where the mouse pointer goes: to the guide button on true, to the exit
  // button on false. The program is not closed here.
  if (KjinJp_Call("Tavelin.Dfn", "ご挨拶,製品v", "ご挨拶", false, true, 16515050)) {
    MoveMouseToControl(Sb0, 3, 3);
  } else {
    MoveMouseToControl(SbEnd, 3, 3);
  }
}

void TRy_Menue1F::HelpBtnClick(TObject*) { ShowHelpContext(0, "10"); }

void TRy_Menue1F::ScCopyBtnClick(TObject*) { PrintFormImage(this, poLandscape); }

// Flips SoundSwitch and redraws the button; the new state is saved in FormDestroy.
void TRy_Menue1F::SoundBtnClick(TObject*) { ToggleSoundSwitch(SoundBtn); }

void TRy_Menue1F::DBaseDirChagBtnClick(TObject*) {
  const AnsiString folder = SelectFolderDialog("ﾃﾞﾚｸﾄﾘ-の指定", "", "");
  // A cancelled dialog gives an empty name. That, a folder that does not exist, or a data module
  // not yet made leaves the present connection as it is.
  if (!folder.empty() && DirectoryExists(folder) && D_M1 != nullptr) D_M1->MyDatabaseConnect_Call(folder);
}

// The recipient is SupportMailAddress; while that is empty the mail still opens, with its subject
// filled in and no recipient.
void TRy_Menue1F::MyMailClick(TObject*) { MailToContact(ProgDesc + "について質問", ""); }

void TRy_Menue1F::MyHPClick(TObject*) { OpenWebPage(SupportHomePage); }

void TRy_Menue1F::Image2Click(TObject*) { ShowHelpContext(0, "82"); }

void TRy_Menue1F::Image3Click(TObject*) { ShowHelpContext(0, "80"); }

void TRy_Menue1F::Button1Click(TObject*) {}

void TRy_Menue1F::AppHint1Hint(TObject*) {}
