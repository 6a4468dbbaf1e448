/*
 * Exercises packing and unpacking against real files under one root folder, which the fixture
 * wipes around every test. The round trip goes through the mode switch and compares the bytes that
 * come back. The other tests feed hand-made cabinets or a missing folder, and check which names
 * are refused, where files land and what the raised errors say.
 */
#include "mail/send/mail_cabinet.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/cab/cabinet.h"
#include "platform/cab/cabinet_test_util.h"
#include "platform/rtl/files.h"
#include "platform/rtl/host_path.h"

namespace {

namespace fs = std::filesystem;

const AnsiString kCabRoot = "C:\\cabinets";

void PutCabFile(const AnsiString& name, const std::string& bytes) {
  ForceDirectories(ExtractFileDir(name));
  WriteCabTestFile(HostPath(name), bytes);
}

std::string GetCabFile(const AnsiString& name) { return ReadCabTestFile(HostPath(name)); }

class MailCabinetTest : public ::testing::Test {
 protected:
  // Wiping beforehand too keeps files left by an aborted run out of the file count below.
  void SetUp() override { fs::remove_all(HostPath(kCabRoot)); }
  void TearDown() override { fs::remove_all(HostPath(kCabRoot)); }
};

// A week package: the CSV in CP932 and the photos, packed into a cabinet whose folder does not exist yet,
// over an older cabinet of the same name, and unpacked again.
TEST_F(MailCabinetTest, PackageFolderRoundTrips) {
  const AnsiString work = kCabRoot + "\\MyMLBOX\\12345241205work";
  const std::string csv = "1205A0001.csv\r\n1,山田花子, 1,女性,40,84/01/02\r\n";
  PutCabFile(work + "\\12345241205.csv", csv);
  std::string photo = "\xFF\xD8\xFF\xE0";
  // The values repeat every 251 bytes (i = 36 gives 252 % 251 = 1), and 40000 bytes exceed one
  // 32768-byte MSZIP block, so the photo must survive a block boundary.
  for (int i = 0; i < 40000; ++i) photo.push_back(static_cast<char>(i * 7 % 251));
  PutCabFile(work + "\\A0001_20241205_1.jpg", photo);
  const AnsiString cabinet = kCabRoot + "\\out\\MyMLBOX\\12345241205.cab";
  // This text is no cabinet, so the Open below can succeed only if CabPack replaced the file.
  PutCabFile(cabinet, "an older cabinet");

  EXPECT_TRUE(CabPackUnpack(1, cabinet, work));
  TCabinetReader reader;
  reader.Open(cabinet);
  ASSERT_EQ(reader.Entries().size(), 2u);
  reader.Close();

  const AnsiString received = kCabRoot + "\\received\\S241205120000";
  EXPECT_TRUE(CabPackUnpack(2, cabinet, received));
  EXPECT_EQ(GetCabFile(received + "\\12345241205.csv"), csv);
  EXPECT_EQ(GetCabFile(received + "\\A0001_20241205_1.jpg"), photo);

  // Packing again replaces the cabinet: a photo removed from the folder is gone from it.
  DeleteFile(work + "\\A0001_20241205_1.jpg");
  CabPack(cabinet, work);
  reader.Open(cabinet);
  ASSERT_EQ(reader.Entries().size(), 1u);
  EXPECT_EQ(reader.Entries()[0].Name, "12345241205.csv");

  // Other modes do nothing.
  EXPECT_TRUE(CabPackUnpack(0, kCabRoot + "\\none.cab", work));
  EXPECT_FALSE(FileExists(kCabRoot + "\\none.cab"));
}

TEST_F(MailCabinetTest, UnpackWritesBareNamesOnlyAndReportsTheRest) {
  const AnsiString cabinet = kCabRoot + "\\evil.cab";
  // Built by hand because files in a folder could not carry these names. The good entry comes
  // last, which shows that a refusal does not end the extraction.
  PutCabFile(cabinet, BuildTestCabinet({{"..\\evil.csv", "x"},
                                     {"C:\\x", "x"},
                                     {"/etc/x", "x"},
                                     {"CON", "x"},
                                     {"12345241205.csv", "csv"}}));
  const AnsiString folder = kCabRoot + "\\in\\work";
  const std::vector<AnsiString> refused = CabUnpack(cabinet, folder);
  EXPECT_EQ(refused, (std::vector<AnsiString>{"..\\evil.csv", "C:\\x", "/etc/x", "CON"}));
  EXPECT_EQ(GetCabFile(folder + "\\12345241205.csv"), "csv");
  size_t files = 0;
  // Counting from the root also catches a file that climbed out of in\work but stayed below
  // kCabRoot.
  for (const auto& entry : fs::recursive_directory_iterator(HostPath(kCabRoot))) files += entry.is_regular_file();
  EXPECT_EQ(files, 2u) << "only the cabinet and the one bare entry";
  // This path lies outside the root, where the count cannot see it.
  EXPECT_FALSE(FileExists("C:\\x"));
  EXPECT_FALSE(FileExists(kCabRoot + "\\in\\evil.csv"));
}

TEST_F(MailCabinetTest, FailuresRaiseErrorsNamingTheFile) {
  const AnsiString cabinet = kCabRoot + "\\a.cab";
  try {
    CabPack(cabinet, kCabRoot + "\\missingwork");
    // FAIL returns from the test instead of throwing, so the catch below cannot hide it.
    FAIL() << "a missing folder was packed";
  } catch (const ECabinetError& e) {
    EXPECT_NE(e.Message().find("missingwork"), AnsiString::npos) << e.Message();
  }
  // Twelve bytes: the cabinet signature is there, but the file ends inside the header.
  PutCabFile(cabinet, "MSCF but cut");
  try {
    CabUnpack(cabinet, kCabRoot + "\\out");
    FAIL() << "a damaged cabinet was unpacked";
  } catch (const ECabinetError& e) {
    EXPECT_NE(e.Message().find("a.cab"), AnsiString::npos) << e.Message();
  }
}

}  // namespace
