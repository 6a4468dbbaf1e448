// The mail edition of the data module: it opens the folder the mail program resolves, reading only, with the
// table password of the settings file; it asks again while the folder is missing; it remembers the folder
// under its own key.
#include "mail/start/mail_data_module.h"

#include <memory>
#include <vector>

#include "base/file_dialogs.h"
#include "db/components/database_component.h"
#include "db/components/table_component.h"
#include "mail/start/lettrio_test_fixture.h"
#include "platform/rtl/numbers.h"
#include "platform/vcl/common_dialogs.h"

namespace {

using Texts = std::vector<AnsiString>;

class MailDataModuleTest : public LettrioTest {
 protected:
  void Start(const Texts& Args) {
    UseMailDataModule(Args);
    module = std::make_unique<TD_M1>(nullptr);
  }
  // The question about a missing folder answers Continue; its title and message are kept in Asked.
  void AnswerMissingFolder(bool Continue) {
    InstallOpeners([this, Continue](TMailSetupOpeners& o) {
      o.ContinueInMail = [this, Continue](const AnsiString& Title, const AnsiString& Message, Integer FontSize) {
        Asked.push_back(Title + "|" + Message + "|" + IntToStr(FontSize));
        return Continue;
      };
    });
  }
  // The next folder browser ends with Folder chosen, or cancelled when Folder is empty.
  static void BrowseNext(const AnsiString& Folder) {
    DialogService().ActOnNextCommonDialog<TSelectDirectoryDialog>([Folder](TSelectDirectoryDialog* d) {
      if (Folder.empty()) return false;
      d->SetDirectory(Folder);
      return true;
    });
  }

  std::unique_ptr<TD_M1> module;
  Texts Asked;
};

TEST_F(MailDataModuleTest, OpensTheResolvedFolderReadOnlyAndRemembersItUnderItsOwnKey) {
  MakeTables("C:\\LettrioRun\\DBSJ", "5555");
  Store("[D_M1]\nTablePassword=5555\nAppDBASEDunit=C:\\Elsewhere\n");
  Start({"dpath", "0,C1,40202,7"});
  EXPECT_EQ(CurDbDir, "C:\\LettrioRun\\DBSJ");
  EXPECT_EQ(module->Cook_Ddb->Directory(), "C:\\LettrioRun\\DBSJ");
  for (Integer i = 0; i < kSchemaTableCount; ++i) {
    TROVADATable* table = module->Table(static_cast<TSchemaTableId>(i));
    SCOPED_TRACE(table->TableName());
    EXPECT_TRUE(table->Active());
    EXPECT_TRUE(table->ReadOnly());
  }
  EXPECT_FALSE(KnjLocateByKcode("0126040001"));
  EXPECT_ANY_THROW(module->Knj_Tb->Append());
  module.reset();
  EXPECT_EQ(IniReadStr("D_M1", "AppDBASEDir", ""), "C:\\LettrioRun\\DBSJ");
  EXPECT_EQ(IniReadStr("D_M1", "AppDBASEDunit", ""), "C:\\Elsewhere");
}

TEST_F(MailDataModuleTest, TheTablePasswordComesFromTheSettingsFile) {
  // Tables of another password than the settings file's (here none, so the shipped one) do not open.
  MakeTables(kProgramDb, "5555");
  Store("");
  EXPECT_ANY_THROW(Start({}));
  EXPECT_EQ(D_M1, nullptr);

  FreeEngine();
  MakeTables("C:\\LettrioRun\\Shipped\\DBSJ", kDefaultTablePassword);
  Store("[D_M1]\nAppDBASEDir=C:\\LettrioRun\\Shipped\\DBSJ\n");
  Start({});
  EXPECT_TRUE(module->Knj_Tb->Active());
}

TEST_F(MailDataModuleTest, AMissingFolderIsAskedForAgainUntilTheBrowserGivesOne) {
  MakeTables("C:\\LettrioRun\\Chosen", kDefaultTablePassword);
  Store("[D_M1]\nAppDBASEDir=C:\\LettrioRun\\Gone\n");
  AnswerMissingFolder(true);
  // Cancelled, the browser gives its start folder, the program's DBSJ, which is missing too.
  BrowseNext("");
  BrowseNext("C:\\LettrioRun\\Chosen");
  Start({"dpath", "1,2,3,4"});
  const AnsiString title = "ﾃﾞ-ﾀﾍﾞ-ｽﾌｫﾙﾀﾞ-のﾊﾟｽ指定";
  EXPECT_EQ(Asked, (Texts{title + "|,接続先パソコンの.電源が切れているか.C:\\LettrioRun\\Gone は存在しません。.再指定して下さい|11",
                          title + "|,接続先パソコンの.電源が切れているか." + kProgramDb +
                              " は存在しません。.再指定して下さい|11"}));
  ASSERT_EQ(DialogService().Requests().size(), 2u);
  EXPECT_EQ(DialogService().Requests()[1].Caption, "ﾃﾞﾚｸﾄﾘ-の指定");
  EXPECT_EQ(CurDbDir, "C:\\LettrioRun\\Chosen");
  EXPECT_TRUE(module->Knj_Tb->Active());
  module.reset();
  EXPECT_EQ(IniReadStr("D_M1", "AppDBASEDir", ""), "C:\\LettrioRun\\Chosen");
}

}  // namespace
