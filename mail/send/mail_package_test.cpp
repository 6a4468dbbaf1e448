// The week package: its text pieces, the CSV bytes built from a database through the request form, the
// dish values and their rounding, reading a day block back, and the form driven through its controls.
#include "mail/send/mail_package.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/data_module.h"
#include "base/text_split.h"
#include "db/components/table_component.h"
#include "mail/send/mail_db_test_fixture.h"
#include "mail/start/mail_data_module.h"
#include "platform/data/field.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/numbers.h"
#include "platform/vcl/label.h"
#include "platform/vcl/rich_edit.h"
#include "platform/vcl/std_ctrls.h"
#include "platform/vcl/com_ctrls.h"
#include "platform/vcl/test_harness.h"

namespace {

// The expected day numbers of the tests follow from this one: a week from 40638 ends on 40644, and
// its weight range runs from 40633 (start - 5) to 40646 (end + 2), which makes 14 weight lines.
constexpr Integer kStart = 40638;  // 2011-04-05, a Tuesday

// ---- Text pieces ----

TEST(PackageTextTest, ShortDatesCountTheYearFromTheirCentury) {
  // The first day of a century's year "00" still has a month and day, so 00/01/02 stays distinct
  // from 00/00/00. The value 0.5 has a time but no whole day and counts as no date.
  const struct {
    TDateTime Day;
    const char* Text;
  } cases[] = {
      {EncodeDate(2011, 4, 5), "11/04/05"},
      {EncodeDate(1999, 12, 31), "99/12/31"},
      {EncodeDate(2000, 1, 2), "00/01/02"},
      {0, "00/00/00"},
      {0.5, "00/00/00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(PackageShortDate(c.Day), c.Text);
  }
}

TEST(PackageTextTest, CommasAndLineBreaksCannotShiftTheFields) {
  // A CR LF pair becomes one blank, not two, and a lone CR or LF one blank as well. The
  // double-byte case shows that the text is walked by characters: a trail byte is not taken for a
  // sign of its own.
  const struct {
    const char* Text;
    const char* Written;
  } cases[] = {
      {"山田,花子", "山田，花子"},
      {"高血圧\r\n服薬中", "高血圧 服薬中"},
      {"a\nb\rc", "a b c"},
      {"ソ表,", "ソ表，"},  // a second byte 0x5C or 0x95 stays as it is
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(PackageFieldText(c.Text), c.Written);
  }
}

TEST(PackageTextTest, EvaluationValuesGiveTheirMarks) {
  // The marks depend on the distance from 10: up to 1 gives 0, 2 gives 1, 3 gives 2 and more gives
  // 3. The pairs test both sides of each step, and -10 a value far below the scale.
  const std::pair<Integer, Integer> cases[] = {{9, 0},  {10, 0}, {11, 0}, {8, 1},  {12, 1}, {7, 2},
                                               {13, 2}, {6, 3},  {14, 3}, {0, 3}, {-10, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    EXPECT_EQ(EvalMarkIndex(c.first), c.second);
  }
}

TEST(PackageTextTest, APeriodOfNoDaysIsAWeekAndTheWeightsReachAround) {
  // End is Start + Days - 1, so one day ends where it starts and ten days end on kStart + 9. Zero
  // and -3 both take the week.
  const struct {
    Integer Days, End;
  } cases[] = {{7, kStart + 6}, {0, kStart + 6}, {-3, kStart + 6}, {1, kStart}, {10, kStart + 9}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Days);
    const TPackagePeriod p = PackagePeriodOf(kStart, c.Days);
    EXPECT_EQ(p.Start, kStart);
    EXPECT_EQ(p.End, c.End);
    EXPECT_EQ(p.WeightFrom, kStart - 5);
    EXPECT_EQ(p.WeightTo, c.End + 2);
  }
}

TEST(PackageTextTest, APersonalCodeIsFiveLettersOrDigits) {
  // The last entry is two full-width letters and a digit, five bytes in CP932, so a check of the
  // byte length alone would let it through.
  const std::pair<const char*, bool> cases[] = {{"AB123", true}, {"ab12z", true},  {"", false},
                                                {"AB12", false}, {"AB1234", false}, {"AB 12", false},
                                                {"..\\A", false}, {"ＡＢ1", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    EXPECT_EQ(IsPackagePersonalCode(c.first), c.second);
  }
}

// ---- A database of clients, days and dishes ----

class PackageDbTest : public LettrioDbTest {
 protected:
  static constexpr const char* kTemp = "C:\\LettrioRun\\Temp";

  PackageDbTest() {
    // The work root lies in the temporary folder: each test process gets its own.
    const char* tmp = std::getenv("TMPDIR");
    // The text is copied at once, because the pointer from getenv need not stay valid after the
    // setenv below.
    if (tmp != nullptr) FSavedTmp = tmp;
    // Kept apart from the text, so that a variable that was not set is removed again at the end
    // instead of being left empty.
    FHadTmp = tmp != nullptr;
    ForceDirectories(kTemp);
    setenv("TMPDIR", HostPath(kTemp).c_str(), 1);
    ProgramFolder.clear();
    SetProgramFoldersInMail();
    OpenProgramDatabase();
    // The items stand in the order name, personal code, user name, address. AB123 passes the check
    // for five letters or digits, so the button writes a package unless a test changes it.
    CurIrai = TIRI_Data{{"佐藤先生", "AB123", "sato", "sato@example.jp", ""}};
    FSavedSend = PakSendOpener();
    // Stands in for the send form: it counts the calls and reports "not sent". It holds this
    // fixture's address, so the destructor must put the saved opener back before the fixture is
    // gone.
    PakSendOpener() = [this] {
      ++SendsOpened;
      return false;
    };
  }
  ~PackageDbTest() override {
    PakSendOpener() = FSavedSend;
    Module.reset();
    ResetCache();
    CurIrai = TIRI_Data();
    // The request, the lines, the mail record and the client are program-wide and would otherwise
    // carry over into the next test.
    ClearTensouKoz(CurTensou);
    PackageLines.Clear();
    CurMailSendD = TMail_SendD();
    InitKojinKoz(CurKojin);
    if (FHadTmp) {
      setenv("TMPDIR", FSavedTmp.c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
  }

  // The fixture of the package: client C1 with two body records, two target records, survey days on the
  // 5th and the 7th and weights around the period; client C2 with a day and weights of its own in the same
  // period, which must not show in C1's package.
  void FillWeek() {
    TD_M1* m = Module.get();
    // Row 2 of the 5th takes half of this dish: 1.5 * 0.5 = 0.75 is written as 0.8, the energy is
    // 126 and the potassium 22.
    Put(m->Cook_Tb, {{"Rcode", "0011002"}, {"Rname", "ご飯"}, {"Shushoku", "1.5"}, {"Kcal", "252"},
                     {"K", "44"}, {"Gazou", "gohan.jpg"}});
    // Taken as a third, which counts as the factor 0.33: 2 gives 0.66 and is written 0.7, 123.46
    // gives 40.74 and is cut to 40, and 300 gives 99. An exact third would give 41 and 100. The
    // comma in the name has to come out full-width.
    Put(m->Cook_Tb, {{"Rcode", "0031001"}, {"Rname", "焼き魚,塩"}, {"Shusai", "2"}, {"Kcal", "123.46"},
                     {"Salt", "1.25"}, {"K", "300"}, {"Gazou", "sakana.jpg"}});
    Put(m->Cook_Tb, {{"Rcode", "0071001"}, {"Rname", "牛乳"}, {"Milk", "1"}, {"Kcal", "134"}, {"Salt", "0.2"},
                     {"K", "300"}});
    Put(m->Knj_Tb, {{"Kcode", "C2"}, {"Name", "他人"}, {"Sex", "0"}});
    Put(m->Knj_Tb, {{"Kcode", "C1"}, {"Name", "山田,花子"}, {"Sex", "1"}, {"Bday", Day(29358)}, {"Tosi", "30"},
                    {"Tday", Day(40603)}, {"Chikucood", "A1"}, {"Br0", "高血圧\r\n服薬中"}, {"Br2", "朝食抜き"}});
    ASSERT_TRUE(KnjLocateByKcode("C1"));
    Put(m->K_karadaTb, {{"Kcode", "C1"}, {"Hkday", Day(40179)}, {"Kyoudo", "0"}, {"Sinchou", "158"},
                        {"Taijyu", "75"}, {"Fukui", "90"}, {"BMI", "30"}});
    Put(m->K_karadaTb, {{"Kcode", "C1"}, {"Hkday", Day(40603)}, {"Kyoudo", "1"}, {"Sinchou", "158.3"},
                        {"Taijyu", "72.6"}, {"Fukui", "88"}, {"BMI", "28.97"}, {"K1", "60"}});
    // A target range is held in one number, the lower bound before the point and the upper bound
    // in thousandths: 5.007 is written "5～7", and a plain 2 stays "2". The sixth text is the sum
    // of the upper bounds, 7 + 6 + 5 + 2 + 2 = 22.
    const Integer t1 = Put(m->K_MsavTb, {{"Kcode", "C1"}, {"Hsday", Day(40600)}, {"Shushoku", "5.007"},
                                         {"Fukusai", "5.006"}, {"Shusai", "3.005"}, {"Milk", "2"}, {"Fruit", "2"},
                                         {"Kcal", "2000"}, {"Salt", "8"}, {"K", "3500"}});
    // The later targets, used for the 7th. Their upper bounds add up to 6 + 7 + 6 + 3 + 2 = 24.
    Put(m->K_MsavTb, {{"Kcode", "C1"}, {"Hsday", Day(40620)}, {"Shushoku", "4.006"}, {"Fukusai", "6.007"},
                      {"Shusai", "4.006"}, {"Milk", "2.003"}, {"Fruit", "1.002"}, {"Kcal", "1800"},
                      {"Salt", "7.5"}, {"K", "3000"}});
    // The 5th names the first targets; the 7th names a target record that is gone, so the last one counts.
    const Integer a = Put(m->K_SsavTb, {{"Kcode", "C1"}, {"Sday", Day(kStart)}, {"Msav_Id", IntToStr(t1)},
                                        {"Hyouka", "10"}, {"imgA", "0001110405A.jpg"}, {"imgH", "gone.jpg"}});
    // The photo name leads out of the photo folder. It is still written to the CSV as stored, but
    // its file must not be copied.
    const Integer b = Put(m->K_SsavTb, {{"Kcode", "C1"}, {"Sday", Day(kStart + 2)}, {"Msav_Id", "999"},
                                        {"Hyouka", "8"}, {"imgK", "..\\secret.jpg"}});
    // Here Day holds the Id of the survey record, not a day number. Row 15 is stored before row 2
    // to show that the lines follow the row order. Row 0 lies outside 1-20 and is dropped, portion
    // 9 is treated as 0, and the unknown code 9999999 still gives a line, with empty names and
    // zero values.
    const struct {
      Integer Day, Dn1, Dn2, Gno;
      const char* Code;
    } dishes[] = {
        {a, 12, 5, 15, "0031001"}, {a, 11, 4, 2, "0011002"}, {a, 13, 0, 0, "0071001"},
        {b, 21, 0, 1, "0071001"},  {b, 22, 9, 7, "0011002"}, {b, 23, 0, 8, "9999999"},
    };
    for (const auto& d : dishes) {
      Put(m->K_SsavSubTb, {{"K_SsavId", IntToStr(d.Day)}, {"dn1", IntToStr(d.Dn1)}, {"dn2", IntToStr(d.Dn2)},
                           {"Gno", IntToStr(d.Gno)}, {"Rcood", d.Code}});
    }
    // One day before the weight range, so 59 must not appear. The two records after it lie exactly
    // on the first and the last day of the range.
    Put(m->K_Taijyuu_Tb, {{"Kcode", "C1"}, {"Hkday", Day(kStart - 6)}, {"TjAsa1", "59"}});
    Put(m->K_Taijyuu_Tb, {{"Kcode", "C1"}, {"Hkday", Day(kStart - 5)}, {"TjAsa1", "60.5"}, {"TjYru1", "61"}});
    Put(m->K_Taijyuu_Tb, {{"Kcode", "C1"}, {"Hkday", Day(kStart + 8)}, {"TjAsa1", "60.2"}, {"TjYru1", "60.8"},
                          {"Y1", "1"}});
    ASSERT_TRUE(KnjLocateByKcode("C2"));
    const Integer other = Put(m->K_MsavTb, {{"Kcode", "C2"}, {"Hsday", Day(40600)}, {"Kcal", "1500"}});
    // The 8th lies inside C1's week: if the days were not limited to the client, the count would
    // be 3 instead of 2. In the same way the weight of 80 would show on the bare line of 40639.
    const Integer c = Put(m->K_SsavTb, {{"Kcode", "C2"}, {"Sday", Day(kStart + 3)}, {"Msav_Id", IntToStr(other)},
                                        {"Hyouka", "9"}, {"imgA", "other.jpg"}});
    Put(m->K_SsavSubTb, {{"K_SsavId", IntToStr(c)}, {"dn1", "31"}, {"dn2", "0"}, {"Gno", "1"}, {"Rcood", "0071001"}});
    Put(m->K_Taijyuu_Tb, {{"Kcode", "C2"}, {"Hkday", Day(kStart + 1)}, {"TjAsa1", "80"}});
  }

  // The program reads the database as the mail program does: its own edition of the module, reading only.
  void OpenAsMailProgram() {
    // The module goes before the engine and the cache, and the mail edition is chosen before the
    // new module is constructed. Tests put their records in before this call, because the database
    // is opened for reading only afterwards.
    Module.reset();
    FreeEngine();
    ResetCache();
    UseMailDataModule({});
    Module = std::make_unique<TD_M1>(nullptr);
  }

  // The photo folder holds the breakfast photo of the 5th; the program folder a file a stored name points at.
  static void StorePhotos() {
    // No file is stored for gone.jpg, the other photo named on the 5th, so the package has to come
    // out without it.
    std::ofstream(HostPath(ScrJpgFolder + "\\0001110405A.jpg"), std::ios::binary) << "jpeg-A";
    std::ofstream(HostPath(AnsiString(kProgram) + "\\secret.jpg"), std::ios::binary) << "secret";
  }

  static std::string FileBytes(const AnsiString& Path) {
    // Binary mode keeps CR LF as it is, which the comparison byte for byte needs. A file that
    // cannot be opened gives an empty text, so a comparison with expected content fails.
    std::ifstream in(HostPath(Path), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }
  static AnsiString PackageFolder() { return MailBoxFolder + "\\AB123110405work"; }

  // Runs the request form for the client: Action runs on the live form, which then closes.
  static void RunPakForm(const AnsiString& Code, const AnsiString& DayText, const AnsiString& DaysText,
                         std::function<void(TMail_PakF*)> Action) {
    // The script is registered first, because MailPak_Call does not return until the modal form
    // has closed.
    DialogService().ActOnNextForm<TMail_PakF>(std::move(Action), mrCancel);
    ASSERT_TRUE(MailPak_Call(Code, DayText, DaysText));
    // No script left over shows that the form really opened and the action was run.
    EXPECT_EQ(DialogService().PendingFormScripts(), 0u);
  }

  Integer SendsOpened = 0;

 private:
  std::function<bool()> FSavedSend;
  std::string FSavedTmp;
  bool FHadTmp = false;
};

// The whole package of C1's week, as the receiving side reads it.
const char kGoldenCsv[] =
    "0405C1.csv\r\n"
    "1,山田，花子, 1,女,30,80/05/17\r\n"
    "11/03/01,A1\r\n"
    "高血圧 服薬中\r\n"
    "\r\n"
    "朝食抜き\r\n"
    "\r\n"
    "11/03/01,普通,158.3,60,88,29.0\r\n"
    "40638,10,5～7,5～6,3～5,2,2,22,2000,8,3500,\r\n"
    "0001110405A.jpg,gone.jpg,,\r\n"
    "11,0011002,ご飯*1/2,gohan.jpg,2,0,0.8,0,0,0,0,0.8,126,0,22,0,4,0,0,0,0,0,0,0,0,\r\n"
    "12,0031001,焼き魚，塩*1/3,sakana.jpg,15,0,0,0,0.7,0,0,0.7,40,0.4,99,0,5,0,0,0,0,0,0,0,0,\r\n"
    ">\r\n"
    "40640,8,4～6,6～7,4～6,2～3,1～2,24,1800,7.5,3000,\r\n"
    ",,,..\\secret.jpg\r\n"
    "21,0071001,牛乳,,1,0,0,0,0,1,0,1,134,0.2,300,0,0,0,0,0,0,0,0,0,0,\r\n"
    "22,0011002,ご飯,gohan.jpg,7,0,1.5,0,0,0,0,1.5,252,0,44,0,0,0,0,0,0,0,0,0,0,\r\n"
    "23,9999999,,,8,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,\r\n"
    ">\r\n"
    "Weight\r\n"
    "40633,60.5,61,,,\r\n"
    "40634\r\n40635\r\n40636\r\n40637\r\n40638\r\n40639\r\n40640\r\n40641\r\n40642\r\n40643\r\n40644\r\n40645\r\n"
    "40646,60.2,60.8,1,,\r\n"
    ">\r\n";

TEST_F(PackageDbTest, TheRequestWritesTheWeekByteForByteWithItsPhotos) {
  FillWeek();
  OpenAsMailProgram();
  StorePhotos();
  RunPakForm("C1", "40638", "7", [](TMail_PakF* f) {
    // The 5th and the 7th have day records; the other five days of the week add no block.
    EXPECT_EQ(f->CountLabel->Caption(), " 2 件");
    PressControl(f->SidouIraiBtn);
  });
  EXPECT_EQ(SendsOpened, 1);
  EXPECT_EQ(FileBytes(PackageFolder() + "\\AB123110405.csv"), std::string(kGoldenCsv));
  // Only the photo that exists in the photo folder goes along; a name pointing elsewhere is not followed.
  TStringList files;
  ListFilesInFolder(PackageFolder(), "", &files);
  // Sorted so that the comparison does not depend on the order in which the folder is listed.
  files.Sort();
  EXPECT_EQ(files.CommaText(), "0001110405A.jpg,AB123110405.csv");
  EXPECT_EQ(FileBytes(PackageFolder() + "\\0001110405A.jpg"), "jpeg-A");
  // The request mail carries the cabinet and goes to the contact.
  EXPECT_EQ(CurTensou.BaseName, "AB123110405");
  EXPECT_EQ(CurTensou.Block.ICode, "AB123");
  EXPECT_EQ(CurMailSendD.Kind, kMailKindIrai);
  EXPECT_EQ(CurMailSendD.Address, "sato@example.jp");
  EXPECT_EQ(CurMailSendD.Attachment, MailBoxFolder + "\\AB123110405.cab");
}

TEST_F(PackageDbTest, AnUnknownClientGivesTheDefaultProfileAndBareWeightLines) {
  FillWeek();
  OpenAsMailProgram();
  RunPakForm("NOBODY", "40638", "7", [](TMail_PakF* f) {
    EXPECT_EQ(f->CountLabel->Caption(), " 0 件");
    EXPECT_EQ(f->NameLabel->Caption(), "");
  });
  // Eight header lines, "Weight", 14 days and ">" make 24 lines, the last at index 23. The weights
  // stored for C1 and C2 in this range must not appear for an unknown client.
  ASSERT_EQ(PackageLines.Count(), 8 + 1 + 14 + 1);
  EXPECT_EQ(PackageLines[0], "0405.csv");
  EXPECT_EQ(PackageLines[2], "00/00/00,");
  for (Integer i = 3; i <= 6; ++i) EXPECT_EQ(PackageLines[i], "");
  EXPECT_EQ(PackageLines[7], "00/00/00,,0,0,0,0");
  EXPECT_EQ(PackageLines[8], "Weight");
  for (Integer i = 0; i < 14; ++i) EXPECT_EQ(PackageLines[9 + i], IntToStr(kStart - 5 + i));
  EXPECT_EQ(PackageLines[23], ">");
}

TEST_F(PackageDbTest, NoOrNegativeDaysSendAWeek) {
  FillWeek();
  OpenAsMailProgram();
  for (const char* days : {"0", "-3"}) {
    SCOPED_TRACE(days);
    RunPakForm("C1", "40638", days, [](TMail_PakF* f) {
      EXPECT_EQ(f->PeriodLabel->Caption(), "04/05 火～04/11 月");
      EXPECT_EQ(f->WeightLabel->Caption(), "03/31 木～04/13 水");
    });
    EXPECT_EQ(CurTensou.Days, 7);
    // The line before the closing ">" is the last weight day. Day 40646 is end + 2 of a full week,
    // which shows that the lines use the corrected number of days as well as the labels.
    EXPECT_EQ(PackageLines[PackageLines.Count() - 2], "40646,60.2,60.8,1,,");
  }
}

TEST_F(PackageDbTest, AClientWithoutBodyDataOrTargetsSendsHeaderAndWeightsOnly) {
  FillWeek();
  // Added while the module is still the writable one. C3 has a day record but no targets, and a
  // day without targets gives no block.
  Put(Module->Knj_Tb, {{"Kcode", "C3"}, {"Name", "新規"}, {"Sex", "0"}, {"Tday", Day(40603)}});
  ASSERT_TRUE(KnjLocateByKcode("C3"));
  Put(Module->K_SsavTb, {{"Kcode", "C3"}, {"Sday", Day(kStart)}, {"Hyouka", "10"}});
  OpenAsMailProgram();
  RunPakForm("C3", "40638", "1", [](TMail_PakF* f) { EXPECT_EQ(f->CountLabel->Caption(), " 0 件"); });
  // In CP932 these first 12 bytes end with the two bytes of 男, just before the age, which the test
  // leaves open.
  EXPECT_EQ(PackageLines[1].substr(0, 12), "1,新規, 0,男");
  EXPECT_EQ(PackageLines[7], "00/00/00,,0,0,0,0");
  EXPECT_EQ(PackageLines[8], "Weight");
  // One day has 5 + 1 + 2 = 8 weight lines, so 18 lines in all.
  EXPECT_EQ(PackageLines.Count(), 8 + 1 + 8 + 1);
}

// Each row is one case of the servings: the portion factor, rounding to one decimal with halves to even,
// and the energy cut to whole kilocalories.
TEST_F(PackageDbTest, DishValuesFollowThePortionAndRoundHalvesToEven) {
  TD_M1* m = Module.get();
  Put(m->Cook_Tb, {{"Rcode", "R100"}, {"Rname", "主食1"}, {"Shushoku", "1.0"}});
  Put(m->Cook_Tb, {{"Rcode", "R300"}, {"Rname", "主食3"}, {"Shushoku", "3.0"}});
  Put(m->Cook_Tb, {{"Rcode", "R025"}, {"Rname", "主食.25"}, {"Shushoku", "0.25"}});
  Put(m->Cook_Tb, {{"Rcode", "R075"}, {"Rname", "主食.75"}, {"Shushoku", "0.75"}});
  Put(m->Cook_Tb, {{"Rcode", "E123"}, {"Rname", "123.46kcal"}, {"Kcal", "123.46"}});
  Put(m->Knj_Tb, {{"Kcode", "C1"}, {"Name", "山田"}});
  ASSERT_TRUE(KnjLocateByKcode("C1"));
  // The targets are needed for the day to get a block at all.
  Put(m->K_MsavTb, {{"Kcode", "C1"}, {"Kcal", "2000"}});
  const Integer day = Put(m->K_SsavTb, {{"Kcode", "C1"}, {"Sday", Day(kStart)}});
  // Portion 4 is a half, 5 a third counted as 0.33, 1 one and a half, 0 the whole dish. So 3.0 *
  // 0.33 = 0.99 is written as 1 and 0.25 * 1.5 = 0.375 as 0.4, while 0.25 goes down to 0.2 and
  // 0.75 up to 0.8, both to the even digit. Portions 6 and -1 lie outside 0-5 and count as the
  // whole dish.
  const struct {
    const char* Code;
    Integer Portion;
    const char* Name;
    const char* Value;  // value 1 (主食), or the energy for the energy dish
  } cases[] = {
      {"R100", 4, "主食1*1/2", "0.5"}, {"R300", 5, "主食3*1/3", "1"},     {"R025", 1, "主食.25*1.5", "0.4"},
      {"R025", 0, "主食.25", "0.2"},   {"R075", 0, "主食.75", "0.8"},     {"E123", 0, "123.46kcal", "123"},
      {"R100", 6, "主食1", "1"},       {"R100", -1, "主食1", "1"},
  };
  Integer row = 1;
  for (const auto& c : cases) {
    // The same number serves as dish number and row, so the dish lines come out in the order of
    // the cases.
    Put(m->K_SsavSubTb, {{"K_SsavId", IntToStr(day)}, {"dn1", IntToStr(row)}, {"dn2", IntToStr(c.Portion)},
                         {"Gno", IntToStr(row)}, {"Rcood", c.Code}});
    ++row;
  }
  OpenAsMailProgram();
  // Without an action the form just opens and closes; its activation has built the lines by then.
  RunPakForm("C1", IntToStr(kStart), "1", nullptr);
  // Index 8 is the header of the day and 9 its photo line, empty here, so the dish of row r stands
  // at 9 + r.
  ASSERT_EQ(PackageLines[9], ",,,");
  row = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(AnsiString(c.Code) + " at " + IntToStr(c.Portion));
    const std::vector<AnsiString> f = SplitFields(',', PackageLines[9 + row]);
    // Five leading fields and 20 values make 25; the comma after the last value adds the empty
    // 26th. Value v is therefore field 5 + v: value 1 is field 6, the energy 12 and the portion
    // 16.
    ASSERT_EQ(f.size(), 26u);
    EXPECT_EQ(f[2], c.Name);
    const bool energy = AnsiString(c.Code) == "E123";
    EXPECT_EQ(f[energy ? 12 : 6], c.Value);
    EXPECT_EQ(f[16], IntToStr(c.Portion >= 0 && c.Portion <= 5 ? c.Portion : 0));
    EXPECT_EQ(f[25], "");
    ++row;
  }
}

TEST_F(PackageDbTest, ADayBlockReadsBackAsItWasWritten) {
  FillWeek();
  OpenAsMailProgram();
  RunPakForm("C1", "40638", "7", [](TMail_PakF* f) {
    // The page "送信内容" shows exactly the package lines, the body values as the screens show them.
    EXPECT_EQ(f->LinesEdit->Lines()->Text(), PackageLines.Text());
    EXPECT_EQ("11/03/01,普通,158.3,60,88,29.0", f->LinesEdit->Lines()->Strings(7));
  });
  // The client is named through CurKojin, while the key carries the day.
  CurKojin.Kcode = "C1";
  LoadDayRows(SetSsavKey(0, "", kStart));
  // A copy, because PackageDayRows is program-wide and is refilled by the next load.
  const TShokujiRows written = PackageDayRows;
  Integer index = 8;
  TShokujiRows rows;
  EXPECT_EQ(PackageDayFromLines(&PackageLines, index, rows), "40638,10,5～7,5～6,3～5,2,2,22,2000,8,3500,");
  EXPECT_EQ(PackageLines[index], ">");
  EXPECT_EQ(index, 12);
  for (Integer r = 1; r <= kShokujiDishRows; ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(rows[r].DishNo, r == 2 || r == 15 ? written[r].DishNo : 0);
    EXPECT_EQ(rows[r].Rcode, written[r].Rcode);
    EXPECT_EQ(rows[r].MultIdx, written[r].MultIdx);
    // The loaded values are already rounded to what the CSV carries, so reading the text back must
    // give the same numbers, not just close ones.
    for (Integer v = 0; v <= 19; ++v) EXPECT_DOUBLE_EQ(rows[r].Val[v], written[r].Val[v]) << v;
  }
  EXPECT_EQ(rows[2].DispName, "ご飯*1/2");
  EXPECT_EQ(rows[15].RowNo, 15);
  // The header reads back through the client reader the receiving side uses.
  const TKokyakuKoz block = TensouKozFromLines(&PackageLines, "AB123");
  // The full-width comma stays in the name; reading does not turn it back.
  EXPECT_EQ(block.Kojin.Name, "山田，花子");
  EXPECT_EQ(block.Br0, "高血圧 服薬中");
  EXPECT_FLOAT_EQ(block.Kojin.Height, 158.3f);
  // The week viewer's 目標体重 is the client's target weight, not the weight of the day.
  EXPECT_FLOAT_EQ(block.Kojin.TargetWeight, 60.0f);
  // A block cut off before its end leaves the index on the last line.
  TStringList cut;
  for (Integer i = 0; i < 11; ++i) cut.Add(PackageLines[i]);
  index = 8;
  PackageDayFromLines(&cut, index, rows);
  EXPECT_EQ(index, 10);
  EXPECT_EQ(rows[2].DishNo, 11);
}

TEST_F(PackageDbTest, ContactWithoutAFiveCharacterCodeGetsNoPackage) {
  FillWeek();
  OpenAsMailProgram();
  // "AB 12" has five characters and a blank inside, which trimming does not remove; the others
  // have the wrong length.
  for (const char* code : {"", "AB12", "AB1234", "A\\..", "AB 12"}) {
    SCOPED_TRACE(code);
    CurIrai.Items[kIraiCode] = code;
    // Emptied in each round, so that a Kind of 0 below shows that no request mail was prepared.
    CurMailSendD = TMail_SendD();
    DialogService().AnswerNextMessage(mrOk);
    RunPakForm("C1", "40638", "7", [](TMail_PakF* f) { PressControl(f->SidouIraiBtn); });
    EXPECT_EQ(DialogService().PendingMessageAnswers(), 0u);
    const std::vector<TDialogRequest>& asked = DialogService().Requests();
    ASSERT_GE(asked.size(), 2u);
    // The requests pile up over the rounds, so the entry is counted from the end, where the
    // message stands next to last.
    EXPECT_EQ(asked[asked.size() - 2].Kind, dkMessage);
    EXPECT_NE(asked[asked.size() - 2].Text.find("本人コ－ド"), AnsiString::npos);
    EXPECT_EQ(CurMailSendD.Kind, 0);
    EXPECT_EQ(SendsOpened, 0);
    TStringList folders;
    ListSubfolders(MailBoxFolder, &folders);
    // The check comes before any file work, so not even the package folder may exist.
    EXPECT_EQ(folders.Count(), 0);
  }
}

TEST_F(PackageDbTest, TheFormShowsTheContactAndItsOwnPages) {
  FillWeek();
  OpenAsMailProgram();
  RunPakForm("C1", "40638", "7", [](TMail_PakF* f) {
    EXPECT_EQ(f->Caption(), "指導依頼転送フォ－ム");
    EXPECT_EQ(f->PageControl1->ActivePage(), f->InfoPage);
    EXPECT_EQ(f->InfoPage->Caption(), "送信情報");
    EXPECT_EQ(f->LinesPage->Caption(), "送信内容");
    EXPECT_EQ(f->CodeLabel->Caption(), "C1");
    // The form shows the name as stored; the full-width comma belongs to the CSV.
    EXPECT_EQ(f->NameLabel->Caption(), "山田,花子");
    EXPECT_EQ(f->IraiCodeLabel->Caption(), "AB123");
    EXPECT_EQ(f->IraiNameLabel->Caption(), "佐藤先生");
    EXPECT_EQ(f->IraiUserLabel->Caption(), "sato");
    EXPECT_EQ(f->IraiAddressLabel->Caption(), "sato@example.jp");
    EXPECT_TRUE(SavePng(f, std::string(TAVELIN_TEST_SANDBOX) + "/grabs/mail_package.png"));
    f->PageControl1->SetActivePage(f->LinesPage);
    EXPECT_TRUE(SavePng(f, std::string(TAVELIN_TEST_SANDBOX) + "/grabs/mail_package_lines.png"));
    PressControl(f->BackBtn2);
    EXPECT_EQ(f->ModalResult(), mrCancel);
  });
}

TEST_F(PackageDbTest, TheContactBookShowsTheNewDefaultOnlyWhenItWasRegistered) {
  FillWeek();
  OpenAsMailProgram();
  bool registered = false;
  InstallOpeners([&registered](TMailSetupOpeners& o) {
    o.MailIraiM = [&registered] {
      // The contact is changed even when the book reports false. The labels must then keep AB123,
      // which proves that the form goes by the result.
      CurIrai = TIRI_Data{{"鈴木先生", "ZZ999", "suzuki", "suzuki@example.jp", ""}};
      return registered;
    };
  });
  RunPakForm("C1", "40638", "7", [&registered](TMail_PakF* f) {
    PressControl(f->RenrakuBtn);
    EXPECT_EQ(f->IraiCodeLabel->Caption(), "AB123");
    registered = true;
    PressControl(f->RenrakuBtn);
    EXPECT_EQ(f->IraiCodeLabel->Caption(), "ZZ999");
    EXPECT_EQ(f->IraiAddressLabel->Caption(), "suzuki@example.jp");
    PressControl(f->SidouIraiBtn);
  });
  // The package is named after the contact in force at the click, not the one the form was opened
  // with.
  EXPECT_EQ(CurTensou.BaseName, "ZZ999110405");
  EXPECT_EQ(CurMailSendD.Address, "suzuki@example.jp");
}

TEST_F(PackageDbTest, TheJobOpenerRunsTheRequestForm) {
  FillWeek();
  OpenAsMailProgram();
  // Nothing here sets the opener, so this shows that it was put in place at program start.
  ASSERT_TRUE(static_cast<bool>(MailJobOpeners().Pak));
  DialogService().ActOnNextForm<TMail_PakF>([](TMail_PakF* f) { EXPECT_EQ(f->CodeLabel->Caption(), "C1"); },
                                            mrCancel);
  EXPECT_TRUE(MailJobOpeners().Pak("C1", "40638", "7"));
  EXPECT_EQ(DialogService().PendingFormScripts(), 0u);
}

}  // namespace
