/*
 * Checks the start-up state of the mail program: folder names, defaults of a personal record and
 * the printer unit's lists. All of it lives in globals, so the tests set what they need, call the
 * routine and then undo the hooks and names they changed. The folder test creates real
 * directories.
 */
#include "mail/mail_program.h"

#include <gtest/gtest.h>

#include "base/date_texts.h"
#include "base/folders.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/files.h"

namespace {

TEST(SetProgramFoldersInMail, SetsTheFoldersBesideTheProgramOnceAndMakesThem) {
  const AnsiString savedFile = ProgramFileName();
  const AnsiString savedFolder = ProgramFolder;
  SetProgramFileName("C:\\Apps\\Mail\\Lettrio.exe");
  // SetProgramFoldersInMail returns at once while ProgramFolder holds anything, so it is emptied
  // to make the call do its work.
  ProgramFolder.clear();
  SetProgramFoldersInMail();
  EXPECT_EQ(ProgramFileInMail, "C:\\Apps\\Mail\\Lettrio.exe");
  EXPECT_EQ(ProgramFolder, "C:\\Apps\\Mail");
  EXPECT_EQ(ProgramDriveInMail, "C:");
  // ParentFolder keeps its closing backslash, whereas ProgramFolder has none.
  EXPECT_EQ(ParentFolder, "C:\\Apps\\");
  EXPECT_EQ(BDataFolder, "C:\\Apps\\Mail\\bdata");
  EXPECT_EQ(BTextFolder, "C:\\Apps\\Mail\\btext");
  EXPECT_EQ(ScrJpgFolder, "C:\\Apps\\Mail\\ScrJpg");
  EXPECT_EQ(PictureFolderInMail, ScrJpgFolder);
  EXPECT_EQ(SoundFolder, "C:\\Apps\\Mail\\Sound");
  EXPECT_EQ(MailBoxFolder, TempFolderInMail + "MyMLBOX");
  EXPECT_EQ(TempFolderInMail.back(), '\\');
  for (const AnsiString& made : {BDataFolder, BTextFolder, ScrJpgFolder, MailBoxFolder}) {
    SCOPED_TRACE(made);
    EXPECT_TRUE(DirectoryExists(made));
  }
  // The sound folder is only named, not created.
  EXPECT_FALSE(DirectoryExists(SoundFolder));

  // A second call changes nothing.
  SetProgramFileName("C:\\Other\\Lettrio.exe");
  SetProgramFoldersInMail();
  EXPECT_EQ(ProgramFolder, "C:\\Apps\\Mail");

  SetProgramFileName(savedFile);
  ProgramFolder = savedFolder;
}

TEST(InitKojinKozInMail, FillsTheDefaultsLeavesTheDatesZeroAndResetsTheBodyMetrics) {
  TKojinKoz record;
  record.Id = 7;
  record.Kcode = "A0001";
  record.Name = "山田";
  record.Weight = 60;
  // Non-zero dates beforehand, so that the zeros expected below must come from the call.
  record.RegDate = 40000;
  record.BodyDate = 40000;
  int resets = 0;
  ResetBodyMetricsInMail = [&] { ++resets; };
  InitKojinKozInMail(record);
  // The hook refers to the local counter, so it is removed before the counter goes out of scope.
  ResetBodyMetricsInMail = nullptr;
  EXPECT_EQ(record.Id, 0);
  EXPECT_EQ(record.Kcode, "");
  EXPECT_EQ(record.Name, "");
  EXPECT_EQ(record.Weight, 0.0f);
  EXPECT_EQ(record.Age, 0);
  EXPECT_EQ(record.SexState, -1);
  EXPECT_EQ(record.Activity, -1);
  EXPECT_EQ(record.RegDate, 0.0);
  EXPECT_EQ(record.BodyDate, 0.0);
  EXPECT_EQ(resets, 1);
}

// The birthday is the day alone: the clock's time of day rounded gives tomorrow every afternoon.
TEST(InitKojinKozInMail, TheBirthdayIsTodayWhateverTheTimeOfDay) {
  SetTodayDate(EncodeDate(2009, 6, 15));
  TKojinKoz record;
  InitKojinKozInMail(record);
  SetTodayDate(0);
  // Day numbers count whole days, here 39979, so a birthday rounded up would show as 39980.
  EXPECT_EQ(static_cast<Integer>(EncodeDate(2009, 6, 15)), record.BirthDay);
}

TEST(PrinterUnitInMail, StartMakesTheListAndEndFreesEverything) {
  StartPrinterUnitInMail();
  ASSERT_NE(PrnScratchListInMail, nullptr);
  // Starting the unit makes the scratch list alone; the integer list and a text are filled here to
  // show that the end clears them too.
  PrnIntegerListInMail = std::make_unique<std::vector<Integer>>(3, 1);
  PrnTextsInMail[1] = "頁";
  EndPrinterUnitInMail();
  EXPECT_EQ(PrnScratchListInMail, nullptr);
  EXPECT_EQ(PrnIntegerListInMail, nullptr);
  EXPECT_EQ(PrnTextsInMail[1], "");
}

}  // namespace
