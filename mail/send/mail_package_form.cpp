// The request form TMail_PakF: the client and period on "送信情報" with the default contact, the package
// lines on "送信内容", and the "指導依頼" button that writes the package and opens the send form.
#include <memory>

#include "app/data_module.h"
#include "app/meal_record.h"
#include "db/components/table_component.h"
#include "base/folders.h"
#include "services/form_print.h"
#include "services/table_helpers.h"
#include "base/help.h"
#include "base/text_utils.h"
#include "controls/win_place.h"
#include "mail/start/mail_accounts.h"
#include "mail/send/mail_cabinet.h"
#include "mail/start/mail_config_opener.h"
#include "mail/mail_dialogs.h"
#include "mail/mail_dates.h"
#include "mail/mail_files.h"
#include "mail/send/mail_package.h"
#include "mail/mail_program.h"
#include "mail/send/mail_send.h"
#include "mail/mail_sounds.h"
#include "mail/start/lettrio_jobs.h"
#include "platform/rtl/format.h"
#include "platform/rtl/strings.h"
#include "platform/vcl/application.h"
#include "platform/vcl/com_ctrls.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/label.h"
#include "platform/vcl/rich_edit.h"
#include "platform/vcl/std_ctrls.h"

// Shared by the two steps behind "指導依頼": TensouFileMake fills it through PrepareArchiveNames, and
// SidouIraiBtnClick then takes the cabinet path from it for the mail. Before that, MailPak_Call
// has put the request into CurTensou and FormActivate has built PackageLines from it, so the names
// hold for the request whose package was written last.
TKLZHFnameRec CurPackageNames;

std::function<bool()>& PakSendOpener() {
  // A local static is built on the first call, so the opener can be fetched or replaced at any
  // point of the program start. The reference lets a caller assign another one, which stays until
  // it is put back.
  static std::function<bool()> opener = [] { return MailSend_Call(); };
  return opener;
}

namespace {

TButton* PakButton(TComponent* Owner, TWinControl* Parent, const char* Name, const AnsiString& Caption, Integer Left,
                   Integer Top, Integer Width) {
  auto* button = new TButton(Owner);
  button->SetName(Name);
  button->SetParent(Parent);
  button->SetCaption(Caption);
  button->SetBounds(Left, Top, Width, 28);
  return button;
}

TLabel* PakLabel(TComponent* Owner, TWinControl* Parent, const char* Name, const AnsiString& Caption, Integer Left,
                 Integer Top, Integer Width) {
  auto* label = new TLabel(Owner);
  // The fixed captions pass an empty Name and stay unnamed; the labels whose text changes get one.
  if (Name[0] != '\0') label->SetName(Name);
  label->SetParent(Parent);
  label->SetCaption(Caption);
  label->SetBounds(Left, Top, Width, 20);
  return label;
}

// The first and last day with their weekdays, joined by "～"; one day alone when both are the same.
AnsiString PakDayRangeText(Integer First, Integer Last) {
  AnsiString first;
  FormatDateWithWeekdayInMail(101, first, First);
  // A request of one day shows that day alone, while 40638 to 40644 gives "04/05 火～04/11 月".
  if (First == Last) return first;
  AnsiString last;
  FormatDateWithWeekdayInMail(101, last, Last);
  return first + "～" + last;
}

// The client block of the code as a package carries it: a client that is not found gets the default profile,
// and one without body data an empty body date, activity and zero values.
TKokyakuKoz PackageClientBlock(const AnsiString& Code) {
  TKokyakuKoz block = LoadKokyakuBlock(Code);
  if (block.Kojin.Kcode.empty() || block.Kojin.Kcode != ShortText(Code, 10)) {
    InitKojinKozInMail(block.Kojin);
    return block;
  }
  if (D_M1 != nullptr && D_M1->K_karadaTb->IsEmpty()) {
    TKojinKoz& k = block.Kojin;
    k.BodyDate = 0;
    k.ActivityText.clear();
    k.Height = k.Weight = k.Waist = k.BMI = 0;
  }
  return block;
}

}  // namespace

TMail_PakF::TMail_PakF(TComponent* AOwner) : TForm(AOwner) {
  SetProgramFoldersInMail();
  SetName("Mail_PakF");
  SetCaption("指導依頼転送フォ－ム");
  SetClientWidth(640);
  SetClientHeight(440);
  Font()->SetName("ＭＳ Ｐゴシック");
  Font()->SetHeight(-13);

  PageControl1 = new TPageControl(this);
  PageControl1->SetName("PageControl1");
  PageControl1->SetParent(this);
  PageControl1->SetAlign(alClient);
  InfoPage = new TTabSheet(this);
  InfoPage->SetName("InfoPage");
  InfoPage->SetPageControl(PageControl1);
  InfoPage->SetCaption("送信情報");
  LinesPage = new TTabSheet(this);
  LinesPage->SetName("LinesPage");
  LinesPage->SetPageControl(PageControl1);
  LinesPage->SetCaption("送信内容");

  PakLabel(this, InfoPage, "", "顧客", 16, 16, 80);
  CodeLabel = PakLabel(this, InfoPage, "CodeLabel", "", 100, 16, 120);
  NameLabel = PakLabel(this, InfoPage, "NameLabel", "", 230, 16, 250);
  PakLabel(this, InfoPage, "", "期間", 16, 48, 80);
  PeriodLabel = PakLabel(this, InfoPage, "PeriodLabel", "", 100, 48, 250);
  CountLabel = PakLabel(this, InfoPage, "CountLabel", "", 360, 48, 100);
  PakLabel(this, InfoPage, "", "体重", 16, 80, 80);
  WeightLabel = PakLabel(this, InfoPage, "WeightLabel", "", 100, 80, 250);
  PakLabel(this, InfoPage, "", "送信先", 16, 124, 80);
  const char* const contactLabels[4] = {"本人コ－ド", "名称", "ユーザー名", "M・アドレス"};
  // The three arrays run in step: entry i gives the caption, the member that receives the label
  // and the label's name. A new contact line needs an entry in all of them and a higher loop
  // bound; the rows lie 26 apart from 150 down to 228.
  TLabel** const contactValues[4] = {&IraiCodeLabel, &IraiNameLabel, &IraiUserLabel, &IraiAddressLabel};
  const char* const contactNames[4] = {"IraiCodeLabel", "IraiNameLabel", "IraiUserLabel", "IraiAddressLabel"};
  for (Integer i = 0; i < 4; ++i) {
    PakLabel(this, InfoPage, "", contactLabels[i], 32, 150 + i * 26, 90);
    *contactValues[i] = PakLabel(this, InfoPage, contactNames[i], "", 130, 150 + i * 26, 300);
  }
  RenrakuBtn = PakButton(this, InfoPage, "RenrakuBtn", "連絡帳", 450, 146, 90);
  SidouIraiBtn = PakButton(this, InfoPage, "SidouIraiBtn", "指導依頼", 16, 300, 120);
  BackBtn = PakButton(this, InfoPage, "BackBtn", "戻る", 150, 300, 90);
  PrintBtn = PakButton(this, InfoPage, "PrintBtn", "画面ｺﾋﾟ-", 450, 300, 80);
  HelpBtn = PakButton(this, InfoPage, "HelpBtn", "?", 540, 300, 30);

  LinesEdit = new TRichEdit(this);
  LinesEdit->SetName("LinesEdit");
  LinesEdit->SetParent(LinesPage);
  LinesEdit->SetBounds(8, 8, 610, 320);
  // Plain text without wrapping keeps one package line on one line of the page, as it stands in
  // the CSV.
  LinesEdit->SetPlainText(true);
  LinesEdit->SetReadOnly(true);
  LinesEdit->SetWordWrap(false);
  LinesEdit->SetScrollBars(ssBoth);
  BackBtn2 = PakButton(this, LinesPage, "BackBtn2", "戻る", 8, 340, 90);

  SidouIraiBtn->OnClick = [this](TObject*) { SidouIraiBtnClick(); };
  RenrakuBtn->OnClick = [this](TObject*) {
    // The labels are refreshed when the contact book reports true; otherwise they keep the contact
    // shown before.
    if (MailIraiM_Call()) ShowDefaultContact();
  };
  BackBtn->OnClick = [this](TObject*) { Close(); };
  BackBtn2->OnClick = [this](TObject*) { Close(); };
  HelpBtn->OnClick = [](TObject*) { ShowHelpContext(0, "16"); };
  PrintBtn->OnClick = [this](TObject*) { PrintFormLast(this); };
  OnActivate = [this](TObject*) { FormActivate(); };

  WinPlace1 = new TWinPlace(this);
  WinPlace1->SetName("WinPlace1");
  WinPlace1->SetKeyName("Software\\Lettrio\\Dialogs");
  // Comes after the key name is set and after the form has its default size, so that a stored
  // placement can replace that size. The destructor writes the placement back.
  WinPlace1->RestorePlacement();
  // A default for the time before a request is set. MailPak_Call assigns the whole of CurTensou
  // after this constructor has run, so the requested number of days wins.
  CurTensou.Days = 7;
}

// The body runs before the base class destructor, so the form and WinPlace1 are still whole when
// the placement is saved.
TMail_PakF::~TMail_PakF() { WinPlace1->SavePlacement(); }

void TMail_PakF::FormActivate() {
  CodeLabel->SetCaption(CurTensou.Block.Kojin.Kcode);
  NameLabel->SetCaption(CurTensou.Block.Kojin.Name);
  // The lines are built here and not in MailPak_Call, so CurTensou must be filled before the form
  // is shown. Each further activation builds them anew and goes back to the first page.
  Set_TensouJyouhou(CurTensou.StartDay);
  PageControl1->SetActivePage(InfoPage);
  MoveMouseToControlInMail(SidouIraiBtn, 3, 1);
  ShowDefaultContact();
}

void TMail_PakF::ShowDefaultContact() {
  IraiCodeLabel->SetCaption(CurIrai.Items[kIraiCode]);
  IraiNameLabel->SetCaption(CurIrai.Items[kIraiName]);
  IraiUserLabel->SetCaption(CurIrai.Items[kIraiUserName]);
  IraiAddressLabel->SetCaption(CurIrai.Items[kIraiAddress]);
}

void TMail_PakF::Set_TensouJyouhou(Integer Start) {
  // Must come first: it fills both PackageLines and CurPackagePeriod, from which the rest of the
  // method takes its texts.
  const Integer n = BuildWeekPackageLines(Start);
  CountLabel->SetCaption(Format(" %d 件", {n}));
  LinesEdit->Lines()->SetText(PackageLines.Text());
  PeriodLabel->SetCaption(PakDayRangeText(CurPackagePeriod.Start, CurPackagePeriod.End));
  WeightLabel->SetCaption(PakDayRangeText(CurPackagePeriod.WeightFrom, CurPackagePeriod.WeightTo));
}

bool TMail_PakF::TensouFileMake() {
  const AnsiString root = PackageWorkRoot();
  // Cleared before the new names are prepared, so that files of an earlier request do not end up
  // in this cabinet.
  EmptyFolderOk(root);
  const AnsiString base = CurTensou.BaseName;
  // For AB123 and 2011-04-05 the base is AB123110405, the cabinet AB123110405.cab and the work
  // folder AB123110405work. The photos and the CSV are written into that folder, so the names come
  // before both.
  PrepareArchiveNames(root + "\\" + base, root + "\\" + base + ".cab", CurPackageNames);
  CopyPackagePhotos(CurPackageNames.WorkFolder);
  PackageLines.SaveToFile(CurPackageNames.WorkFolder + "\\" + base + ".csv");
  // Packs the folder as it stands now; whatever is to travel in the cabinet must have been written
  // above.
  CabPack(CurPackageNames.ArchiveName, CurPackageNames.WorkFolder);
  return true;
}

void TMail_PakF::SidouIraiBtnClick() {
  // Read from CurIrai at the click and not from the label. Trim takes blanks off the ends; a blank
  // inside, as in "AB 12", still fails the check.
  const AnsiString code = Trim(CurIrai.Items[kIraiCode]);
  if (!IsPackagePersonalCode(code)) {
    // The code names the package's files and the receiver reads it back from them.
    MessageDlg("連絡先の「本人コ－ド」は英数字5文字で登録して下さい。\r\n連絡帳で確認して下さい。", mtWarning,
               mbOK, 0);
    return;
  }
  CurTensou.Block.ICode = code;
  // TensouFileMake builds its paths from BaseName, so the name has to be set before that call.
  CurTensou.BaseName = NameWithDate(code, CurTensou.StartDay);
  if (TensouFileMake()) {
    // Prepares CurMailSendD, which the send form works from, and so comes before the opener. The
    // opener's result is not used: the mouse moves to "戻る" whether or not the mail went out.
    SetIraiMail(CurTensou.Block.Kojin.Name, CurIrai.Items[kIraiAddress], CurPackageNames.ArchiveName);
    PakSendOpener()();
  }
  MoveMouseToControlInMail(BackBtn, 3, 1);
}

bool MailPak_Call(const AnsiString& Code, const AnsiString& DayText, const AnsiString& DaysText) {
  std::unique_ptr<TMail_PakF> form(new TMail_PakF(Application));
  TKokyakuKoz block = PackageClientBlock(Code);
  // The client's own stored personal code plays no part: the contact's is put in before packing.
  block.ICode.clear();
  const Integer day = StrToIntLoose(DayText);
  Integer days = StrToIntLoose(DaysText);
  if (days < 1) days = 7;
  // Placed after the form's constructor, which sets CurTensou.Days to 7, and before ShowModal,
  // whose activation reads the record.
  CurTensou = MakeTensouKoz(block, days, day);
  form->ShowModal();
  return true;
}

namespace {

// The job openers know this job from the start.
const bool kPakOpenerSet = [] {
  // Runs during static initialization; the constant exists just to trigger it. The lambda passes
  // its texts on unchanged, since MailPak_Call does the conversion to numbers.
  MailJobOpeners().Pak = [](const AnsiString& Code, const AnsiString& DayText, const AnsiString& DaysText) {
    return MailPak_Call(Code, DayText, DaysText);
  };
  return true;
}();

}  // namespace
