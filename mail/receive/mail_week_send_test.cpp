// From Tavelin's screens to the mail server: a week filled and saved through the daily record, the monthly
// record's "送信" handing the mail program its command line, that command line run through Lettrio's entry
// routine in this process, and the send form driven by its controls; one mail arrives at a loopback SMTP
// server, and Python's email package finds the request's tag and the client's name in it and the package's
// files in its cabinet. Then the other way: the mail served by a loopback POP3 server, received, shown in the
// week viewer, answered, and the reply received as a guidance reply.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "app/clients/photo_frame.h"
#include "app/data_module.h"
#include "app/days/daily_record.h"
#include "app/days/daily_record_test_fixture.h"
#include "app/days/monthly_record.h"
#include "base/folders.h"
#include "services/shared_records.h"
#include "base/ini_settings.h"
#include "controls/jpeg_test_util.h"
#include "mail/start/lettrio_app.h"
#include "mail/start/lettrio_jobs.h"
#include "mail/start/mail_accounts.h"
#include "mail/send/mail_cabinet.h"
#include "mail/send/mail_package.h"
#include "mail/start/mail_data_module.h"
#include "mail/mail_program.h"
#include "mail/receive/mail_recv.h"
#include "mail/send/mail_send.h"
#include "mail/start/mail_yes_no.h"
#include "app/week/weekly_sheet.h"
#include "app/week/weekly_sheet_test_util.h"
#include "controls/smart_grid.h"
#include "controls/tr_view.h"
#include "platform/mailnet/testing/test_pop3_server.h"
#include "platform/mailnet/testing/test_smtp_server.h"
#include "platform/vcl/grids.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/files.h"
#include "platform/rtl/host_path.h"
#include "platform/rtl/strings.h"
#include "platform/rtl/text_codec.h"
#include "platform/vcl/application.h"
#include "platform/vcl/common_dialogs.h"
#include "platform/vcl/ext_ctrls_misc.h"
#include "platform/vcl/label.h"
#include "platform/vcl/test_harness.h"

namespace {

const TDateTime kWeekStart = EncodeDate(2024, 1, 15);

class MailWeekSendTest : public DailyRecordFixture {
 protected:
  // Both programs staged in one folder beside the database, as they are installed.
  MailWeekSendTest() : FJobs(MailJobOpeners()) {
    StageInZimData(folder);
    WriteBytes(Camera, JpegBytes(40, 30, clLime));
  }
  ~MailWeekSendTest() override {
    MailJobOpeners() = FJobs;
    HostList.Clear();
    IraiList.Clear();
  }

  // Fills a day through the daily record as the monthly record opens it, a photo on its breakfast, and saves
  // it; returns the photo's file name.
  AnsiString FillAndSave(TDateTime Day) {
    AnsiString photo;
    DialogService().ActOnNextForm<TRy_CkDayF>(
        [&](TRy_CkDayF* f) {
          for (const auto& dish : {std::pair<Integer, const char*>{1, "0011002"}, {2, "0021001"}, {4, "0031001"}}) {
            ChooseDish(dish.second);
            PressControl(f->RowImg[dish.first]);
          }
          DialogService().ActOnNextCommonDialog<TOpenPictureDialog>([this](TOpenPictureDialog* d) {
            d->SetFileName(Camera);
            return true;
          });
          PressControl(f->GzDispFm[0]->SBtn1);
          photo = MealPhotos[0];
          AnswerLabel("週の記録");
          PressControl(f->SaveBtn);
          PressControl(f->RetBtn1);
        },
        mrCancel);
    CkDay_Call(kDailyRecordClient, 3, Day);
    return photo;
  }

  // The command line the monthly record's "送信" hands the process layer, caught by a program of our own
  // that stands where the mail program is installed.
  std::vector<AnsiString> SendCommandLine() {
    const std::string host = HostPath(ProgramFolder);
    {
      std::ofstream script(host + "/Lettrio");
      script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$(dirname \"$0\")/args.txt\"\n";
    }
    std::filesystem::permissions(host + "/Lettrio", std::filesystem::perms::owner_all);
    DialogService().ActOnNextForm<TRy_CkMonthF>([](TRy_CkMonthF* f) {
      PressControl(f->SidouIraiBtn);
      PressControl(f->FmCloseBtn);
    });
    CkMonth_Call(kDailyRecordClient, 1, kWeekStart);
    std::ifstream in(host + "/args.txt");
    std::vector<AnsiString> args;
    for (std::string line; std::getline(in, line);) args.push_back(line);
    std::filesystem::remove(host + "/Lettrio");
    return args;
  }

  // The mail program's own settings beside it: the account on the test server, its CA, the contact.
  // With Pop, the account reads that server's mailbox, deleting what it received.
  void PrepareMailProgram(const TTestSmtpServer& Server, const TTestPop3Server* Pop = nullptr) {
    SetProgramFileName(folder + "\\ZimData\\Lettrio.exe");
    ProgramFolder.clear();
    SetProgramFoldersInMail();
    IniWriteStr("Mail", "NewSetMd", "0");
    IniWriteStr("Mail", "CAFile", Server.CAFile());
    HostList.Clear();
    HostList.Add("自宅,localhost," + std::to_string(Server.Port()) +
                 (Pop ? ",localhost," + std::to_string(Pop->Port()) + ",tester,tester@example.jp,1,secret-pass"
                      : std::string(",pop.example.jp,995,tester,tester@example.jp,0,secret-pass")));
    ASSERT_TRUE(SaveHostList(MailHostFileName()));
    IraiList.Clear();
    IraiList.Add("山田先生,A1B2C,yamada,yamada@example.jp,");
    ASSERT_TRUE(SaveContactBook(MailIraiFileName()));
  }

  AnsiString Camera = folder + "\\camera.jpg";

 private:
  TMailJobs FJobs;
};

TEST_F(MailWeekSendTest, AWeekSavedInTavelinArrivesAsOneRequestWithItsPackage) {
  CurKokyaku = LoadKokyakuBlock(kDailyRecordClient);
  const std::vector<AnsiString> photos = {FillAndSave(kWeekStart), FillAndSave(kWeekStart + 2)};
  const std::vector<AnsiString> args = SendCommandLine();
  ASSERT_EQ(args.size(), 2u);

  TTestSmtpServer server;
  server.Start();
  PrepareMailProgram(server);
  // The request form builds the package and hands it to the send form; both are driven by their controls.
  DialogService().ActOnNextForm<TMail_PakF>([](TMail_PakF* f) {
    EXPECT_EQ(f->NameLabel->Caption(), "山田花子");
    EXPECT_EQ(f->IraiCodeLabel->Caption(), "A1B2C");
    DialogService().ActOnNextForm<TMail_SendF>([](TMail_SendF* s) {
      EXPECT_EQ(s->IraiAddressEdit->Text(), "yamada@example.jp");
      PressControl(s->SendBtn);
      EXPECT_EQ(s->State(), kSendStateDone);
      PressControl(s->BackBtn);
    });
    PressControl(f->SidouIraiBtn);
    PressControl(f->BackBtn);
  });
  Module.reset();  // the mail program makes its own data module over the same database
  EXPECT_EQ(LettrioMain(args), kMailExitDone);

  const std::vector<TReceivedMail> mails = server.Mails();
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_NE(mails[0].Subject.find("[tavelin~Irai]"), std::string::npos) << mails[0].Subject;
  EXPECT_NE(mails[0].Subject.find(Cp932ToUtf8("山田花子")), std::string::npos) << mails[0].Subject;
  const std::string name = mails[0].AttachmentName;
  ASSERT_GT(name.size(), 4u);
  EXPECT_EQ(name.substr(0, 5), "A1B2C");
  EXPECT_EQ(name.substr(name.size() - 4), ".cab");
  // The cabinet as it arrived holds the package's list and the photos.
  const AnsiString arrived = folder + "\\arrived.cab";
  {
    std::ofstream(HostPath(arrived), std::ios::binary) << mails[0].Attachment;
  }
  const AnsiString unpacked = folder + "\\unpacked";
  EXPECT_TRUE(CabUnpack(arrived, unpacked).empty());
  TStringList csv;
  csv.LoadFromFile(unpacked + "\\" + name.substr(0, name.size() - 4) + ".csv");
  ASSERT_GT(csv.Count(), 1);
  EXPECT_NE(csv.Strings(1).find("山田花子"), AnsiString::npos) << csv.Strings(1);
  for (const AnsiString& photo : photos) EXPECT_TRUE(FileExists(unpacked + "\\" + photo)) << photo;
}

TEST_F(MailWeekSendTest, AMailedWeekIsReceivedShownInTheViewerAndAnswered) {
  // The client weighs 52 kg and aims at 50 kg.
  ASSERT_TRUE(KnjLocateByKcode(kDailyRecordClient));
  TROVADATable* body = Module->K_karadaTb;
  body->Last();
  body->Edit();
  body->FieldByName("K1")->SetAsFloat(50);
  body->Post();
  CurKokyaku = LoadKokyakuBlock(kDailyRecordClient);
  FillAndSave(kWeekStart);
  FillAndSave(kWeekStart + 2);
  const std::vector<AnsiString> args = SendCommandLine();
  ASSERT_EQ(args.size(), 2u);

  TTestPop3Server pop;
  TTestPop3Options popOptions;
  popOptions.Password = "secret-pass";
  pop.Start(popOptions);
  TTestSmtpServer server;
  TTestSmtpOptions smtpOptions;
  smtpOptions.Maildir = pop.Maildir();
  server.Start(smtpOptions);
  PrepareMailProgram(server, &pop);
  DialogService().ActOnNextForm<TMail_PakF>([](TMail_PakF* f) {
    DialogService().ActOnNextForm<TMail_SendF>([](TMail_SendF* s) {
      PressControl(s->SendBtn);
      PressControl(s->BackBtn);
    });
    PressControl(f->SidouIraiBtn);
    PressControl(f->BackBtn);
  });
  Module.reset();
  ASSERT_EQ(LettrioMain(args), kMailExitDone);
  ASSERT_EQ(pop.MailsLeft().size(), 1u);

  // The guidance side receives it, opens the week and replies; the reply is received in turn.
  std::vector<AnsiString> dishCells;
  DialogService().ActOnNextForm<TMail_RecvF>([&](TMail_RecvF* f) {
    PressControl(f->RecvBtn);
    ASSERT_EQ(f->StoredCount(), 1) << pop.Log();
    TTreeNode* request = f->TrView1->Items()->GetFirstNode()->Item(0);
    EXPECT_NE(request->Text().find("山田花子"), AnsiString::npos) << request->Text();
    f->TrView1->SetSelected(request);
    DialogService().ActOnNextForm<TRy_CkWeekF>([&](TRy_CkWeekF* v) {
      for (Integer c = 1; c <= kWeekTotalCol; ++c) {
        for (Integer r = 1; r <= kWeekWeightRow; ++r) {
          if (!v->WkCkFm->SG1->Cells(c, r).empty()) dishCells.push_back(v->WkCkFm->SG1->Cells(c, r));
        }
      }
      EXPECT_EQ(Trim(v->WkCkFm->E_MTaijyu->Text()), "50");
      v->WkCkFm->Memo1->Lines()->SetText("野菜を増やしましょう");
      OpenCommentPanel(v);
      PressControl(v->WkCkFm->HensinBtn);
    });
    // The request came from an address the contact book does not hold: asked before the reply.
    DialogService().ActOnNextForm<TYesNoF>([](TYesNoF* q) {
      EXPECT_NE(q->MessageText.find("tester@example.jp"), AnsiString::npos);
      PressControl(q->OkBtn);
    });
    DialogService().ActOnNextForm<TMail_SendF>([](TMail_SendF* s) {
      PressControl(s->SendBtn);
      EXPECT_EQ(s->State(), kSendStateDone);
      PressControl(s->BackBtn);
    });
    f->TrView1DblClick(f->TrView1);
    PressControl(f->RecvBtn);
    EXPECT_EQ(f->StoredCount(), 1) << pop.Log();
    Integer replies = 0;
    for (TTreeNode* n = f->TrView1->Items()->GetFirstNode(); n != nullptr; n = n->GetNext()) {
      replies += n->ImageIndex() == 2;
    }
    EXPECT_EQ(replies, 1);
    f->Close();
  });
  EXPECT_EQ(LettrioMain({args[0], "1,0,0,0"}), kMailExitDone);
  EXPECT_FALSE(dishCells.empty()) << "the week's dishes in the viewer";
  const std::vector<TReceivedMail> mails = server.Mails();
  ASSERT_EQ(mails.size(), 2u);
  EXPECT_EQ(mails[1].Recipients, std::vector<std::string>{"tester@example.jp"});
  EXPECT_NE(mails[1].Subject.find("[tavelin~Sido]"), std::string::npos) << mails[1].Subject;
  EXPECT_NE(mails[1].Body.find(Cp932ToUtf8("野菜を増やしましょう")), std::string::npos) << mails[1].Body;
  EXPECT_TRUE(pop.MailsLeft().empty());
}

}  // namespace
