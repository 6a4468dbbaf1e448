/*
 * Hooks the mail program's start and end into TD_M1. On creation the folder goes from the
 * arguments through the question loop to the connection; CurDbDir then carries it to the destroy
 * step, which writes it to the settings.
 */
#include "mail/start/mail_data_module.h"

#include "app/data_module.h"
#include "base/file_dialogs.h"
#include "base/folders.h"
#include "base/ini_settings.h"
#include "base/screen_services.h"
#include "db/components/database_component.h"
#include "db/components/table_component.h"
#include "mail/start/mail_config_opener.h"
#include "platform/rtl/files.h"
#include "platform/rtl/format.h"
#include "mail/start/mail_start.h"

namespace {

const char* const kMailDbFolderKey = "AppDBASEDir";

}  // namespace

void UseMailDataModule(const std::vector<AnsiString>& Args) {
  TDataModuleEdition edition;
  // Args is copied into the callback, which runs at each later creation of a module, when the
  // caller's vector may be gone.
  edition.Create = [Args](TD_M1* Module) { MailDataModuleCreate(Module, Args); };
  edition.Destroy = &MailDataModuleDestroy;
  SetDataModuleEdition(std::move(edition));
}

void MailDataModuleCreate(TD_M1* Module, const std::vector<AnsiString>& Args) {
  MailDatabaseConnect_Call(Module, ResolveMailDatabaseFolder(Args));
}

void MailDataModuleDestroy(TD_M1* /*Module*/) {
  if (!CurDbDir.empty()) IniWriteStr(kDataModuleSection, kMailDbFolderKey, CurDbDir);
}

void MailDatabaseConnect_Call(TD_M1* Module, const AnsiString& Folder) {
  AnsiString folder = Folder;
  // The browser's answer passes the same test, so MailDatabaseConnect gets only a folder that was
  // just found to exist.
  while (folder.empty() || !DirectoryExists(folder)) {
    const AnsiString message =
        Format(",接続先パソコンの.電源が切れているか.%s は存在しません。.再指定して下さい", {folder});
    if (!AskContinueInMail("ﾃﾞ-ﾀﾍﾞ-ｽﾌｫﾙﾀﾞ-のﾊﾟｽ指定", message, 11)) FatalExitMessage();
    EnsureProgramFolders();
    folder = SelectFolderDialog("ﾃﾞﾚｸﾄﾘ-の指定", "", ProgramFolder + "\\DBSJ");
    if (folder.empty()) FatalExitMessage();
  }
  MailDatabaseConnect(Module, folder);
}

void MailDatabaseConnect(TD_M1* Module, const AnsiString& Folder) {
  CurDbDir = Folder;
  // Tables are closed before their database disconnects, and the directory changes only while it
  // is disconnected.
  for (Integer i = kSchemaTableCount - 1; i >= 0; --i) Module->Table(static_cast<TSchemaTableId>(i))->Close();
  TROVADADatabase* database = Module->Cook_Ddb;
  database->SetConnected(false);
  database->SetKeepConnection(false);
  database->SetDirectory(Folder);
  database->SetConnected(true);
  database->SetKeepConnection(true);
  for (Integer i = 0; i < kSchemaTableCount; ++i) {
    TROVADATable* table = Module->Table(static_cast<TSchemaTableId>(i));
    // A VCL table accepts a change of ReadOnly only while closed, so this comes before Open.
    table->SetReadOnly(true);
    table->Open();
  }
  KnjChanged = true;
}
