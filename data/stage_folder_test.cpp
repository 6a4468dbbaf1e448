// The shipped data folder as the generator makes it: its tables open through the engine with the password,
// agree with the schema and hold the starter rows; its texts are CP932 with CR LF, and a character CP932
// lacks stops the build instead of turning into '?'.
#include "data/stage_folder.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "app/schema.h"
#include "app/starter_fill.h"
#include "app/starter_rows.h"
#include "base/sounds.h"
#include "data/guide_pictures.h"
#include "data/shipped_text_test_util.h"
#include "db/components/component_test_fixture.h"
#include "platform/rtl/ini_file.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/text_codec.h"
#include "platform/vcl/picture.h"

namespace {

TEST(ShippedTextTest, LinesEndInCrLfAndTextIsCp932) {
  // The input is spelled in hex escapes because plain literals in this file are CP932. One literal
  // is split before its "2": a hex escape takes every hex digit that follows, so "\x9E2" would be
  // read as a single escape.
  const struct {
    const char* utf8;
    AnsiString cp932;
  } cases[] = {
      {"a\nb\n", "a\r\nb\r\n"},
      {"a\r\nb", "a\r\nb"},
      {"\xE3\x81\x94\xE9\xA3\xAF=1\xEF\xBD\x9E" "2\n", "ご飯=1～2\r\n"},  // the wave dash of the ranges
      {"\xEF\xBD\xBA\xEF\xBE\x9E", "ｺﾞ"},                                   // half-width kana stay one byte
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(ShippedText(c.utf8, "x.txt"), c.cp932);
  }
}

TEST(ShippedTextTest, ACharacterCp932LacksFailsNamingFileAndLine) {
  const struct {
    const char* utf8;
    const char* where;
  } cases[] = {
      {"ok\nok\n\xF0\xA0\xAE\xB7\n", "x.txt:3: "},  // a character outside CP932
      {"\xE2\x82\xA9", "x.txt:1: "},                // the won sign
      {"ok\n\xFF", "x.txt:2: a byte that is no UTF-8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    try {
      ShippedText(c.utf8, "x.txt");
      ADD_FAILURE() << "nothing thrown";
    } catch (const std::runtime_error& e) {
      // rfind with position 0 can match at the start alone, which makes this a prefix test; the
      // rest of the message holds the character itself.
      EXPECT_EQ(std::string(e.what()).rfind(c.where, 0), 0u) << e.what();
    }
  }
}

// A colour as a picture's pixel holds it (red in the high byte), without alpha.
unsigned Rgb(TColor color) {
  // TColor holds red in the low byte, so red and blue change places: 0x332211 becomes 0x112233.
  const auto c = static_cast<unsigned>(ColorToRGB(color));
  return (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
}

class StageFolderTest : public ComponentTest {
 protected:
  // The session must be active, and must know the password, before this is called; Open throws
  // otherwise. The caller owns the table, so it is released at the end of the caller's scope.
  std::unique_ptr<TROVADATable> OpenStaged(const TTableSchema& schema) {
    auto table = std::make_unique<TROVADATable>(nullptr);
    table->SetDatabaseName(folder + "\\ZimData\\DBSJ");
    table->SetTableName(schema.TableName);
    table->Open();
    return table;
  }
  // Staging frees the engine at its end, so a test that opens tables afterwards activates the
  // session again. HostPath is needed because StageZimData takes host paths while the fixture's
  // folder is a Windows path.
  void Stage() { StageZimData(TAVELIN_DATA_SOURCE_DIR, HostPath(folder + "\\ZimData"), "stage-test"); }
};

TEST_F(StageFolderTest, StagedTablesOpenWithThePasswordMatchTheSchemaAndHoldTheStarterRows) {
  Stage();
  // Checked before the session is activated again, because an engine that uses the folder leaves a
  // lock file there.
  EXPECT_FALSE(FileExists(folder + "\\ZimData\\DBSJ\\rovada.lck"));
  Session()->SetActive(true);  // a fresh engine and session, as the program finds them
  Session()->AddPassword("stage-test");
  for (const TTableSchema& schema : kSchemaTables) {
    SCOPED_TRACE(schema.TableName);
    auto table = OpenStaged(schema);
    EXPECT_EQ(std::vector<AnsiString>{}, SchemaDifferences(table.get(), schema));
    // A table without starter rows must be empty, as StarterRows then gives zero rows.
    EXPECT_EQ(table->RecordCount(), static_cast<Integer>(StarterRows(schema.TableName).Rows.size()));
  }
  auto dishes = OpenStaged(TableSchema(stRdata));
  ASSERT_TRUE(dishes->Locate("Rcode", "0011002", {}));
  EXPECT_EQ(dishes->FieldByName("Rname")->AsString(), "ご飯（中盛り）");
  EXPECT_DOUBLE_EQ(dishes->FieldByName("Shushoku")->AsFloat(), 1.5);
  ASSERT_TRUE(dishes->Locate("Rcode", "0081001", {}));
  // In a set meal's row this field holds a dish code as a number, so the leading zeros are gone:
  // 11003 stands for dish "0011003".
  EXPECT_DOUBLE_EQ(dishes->FieldByName("gr")->AsFloat(), 11003);  // the first member: the small rice
}

// The steps are those of the test above but for AddPassword, so the missing password is what makes
// Open fail. It relies on staging having freed the engine that was given the password.
TEST_F(StageFolderTest, StagedTablesDoNotOpenWithoutThePassword) {
  Stage();
  Session()->SetActive(true);
  EXPECT_ANY_THROW(OpenStaged(TableSchema(stRdata)));
}

TEST_F(StageFolderTest, StagedTextsAreTheSourceTextsInCp932) {
  Stage();
  for (const AnsiString& name : {AnsiString("btext\\料理分類.tvt"), AnsiString("SData\\献立分類.txt")}) {
    SCOPED_TRACE(Cp932ToUtf8(name));
    // The source is read as raw UTF-8 bytes and sent through the same conversion, so this test
    // checks the copying; the conversion itself is checked by the ShippedText tests.
    const std::string source = ReadWinFile(WinPath(TAVELIN_DATA_SOURCE_DIR) + "\\" + name);
    const AnsiString staged = ReadWinFile(folder + "\\ZimData\\" + name);
    EXPECT_EQ(staged, ShippedText(source, "x"));
    // Without this an empty source file would pass the comparison.
    EXPECT_NE(staged.find("\r\n"), AnsiString::npos);
  }
}

TEST_F(StageFolderTest, EverySoundNumberHasAToneToPlay) {
  Stage();
  for (Integer n = 0; n <= kLastSoundNo + 1; ++n) {  // one past the last: the file any other number plays
    SCOPED_TRACE(n);
    const std::string wave = ReadWinFile(folder + "\\ZimData\\Sound\\" + SoundFileName(n));
    // ASSERT, not EXPECT: the size check below reads bytes 40 to 42, which a shorter file would
    // not have.
    ASSERT_GT(wave.size(), 44u);
    EXPECT_EQ(wave.substr(0, 4), "RIFF");
    EXPECT_EQ(wave.substr(8, 8), "WAVEfmt ");
    // Bytes 40 and up hold the data size, lowest byte first. A 120 ms tone has 5292 = 0x14AC data
    // bytes, stored as AC 14 00, and 44 + 5292 is the file's size. Three of the four bytes are
    // enough below 16 MiB.
    EXPECT_EQ(wave.size(), 44u + (static_cast<unsigned char>(wave[40]) | static_cast<unsigned char>(wave[41]) << 8 |
                                  static_cast<unsigned char>(wave[42]) << 16));
  }
}

TEST_F(StageFolderTest, GuidePicturesShowTheTopInTheGroupColoursWithTheirMark) {
  Stage();
  for (const TGuidePicture& picture : kGuidePictures) {
    SCOPED_TRACE(picture.FileName);
    TPicture loaded;
    loaded.LoadFromFile(folder + "\\ZimData\\btext\\" + picture.FileName);
    const auto* gif = dynamic_cast<const TGIFImage*>(loaded.Graphic());
    ASSERT_NE(gif, nullptr);
    // Class 4 is the one picture that stands still: one frame and no loop. The others must have
    // several frames and loop.
    const bool still = picture.Class == 4;
    EXPECT_EQ(gif->FrameCount() > 1, !still);
    EXPECT_EQ(gif->Looping(), !still);
    const QImage& first = gif->Frame(0);
    if (picture.Class != 3) {  // the falling top leans away from the upright band centres
      for (Integer band = 0; band < 5; ++band) {
        const TPoint p = TopBandCentre(band);
        EXPECT_EQ(first.pixel(p.X, p.Y) & 0xFFFFFF, Rgb(kTopGroupColors[band])) << "band " << band;
      }
    }
    // Classes 0 to 3 each have a mark point, and just the picture's own may show its colour. Class
    // 4 equals none of them, so that picture must show no mark at all.
    for (Integer cls = 0; cls < 4; ++cls) {
      const TPoint p = TopMarkPoint(cls);
      const bool marked = (first.pixel(p.X, p.Y) & 0xFFFFFF) == Rgb(kTopMarkColors[cls]);
      EXPECT_EQ(marked, cls == picture.Class) << "mark " << cls;
    }
  }
}

TEST_F(StageFolderTest, SettingsFilesNameTheFixedDriveDatabaseAndSurviveANewStaging) {
  Stage();
  const AnsiString staged = folder + "\\ZimData";
  for (const char* folderName : {"bdata", "ScrJpg"}) EXPECT_TRUE(DirectoryExists(staged + "\\" + folderName));
  const struct {
    const char* File;
    const char* Key;
  } programs[] = {{"Tavelin.INI", "AppDBASEDunit"}, {"Lettrio.INI", "AppDBASEDir"}};
  for (const auto& p : programs) {
    SCOPED_TRACE(p.File);
    EXPECT_EQ(TIniFile(staged + "\\" + p.File).ReadString("D_M1", p.Key, ""), "C:\\Zimra\\ZimData\\DBSJ");
  }
  // The user's changes are there after the next staging, while the folders are made anew.
  TIniFile(staged + "\\Tavelin.INI").WriteString("Ry_Menue1F", "ApFirstIniF", "1");
  TIniFile(staged + "\\Lettrio.INI").WriteString("D_M1", "AppDBASEDir", "D:\\Other");
  // A folder that staging does not make itself; its absence later proves that the target was
  // really emptied and not just written over.
  ForceDirectories(staged + "\\Old");
  Stage();
  EXPECT_EQ(TIniFile(staged + "\\Tavelin.INI").ReadString("Ry_Menue1F", "ApFirstIniF", ""), "1");
  EXPECT_EQ(TIniFile(staged + "\\Tavelin.INI").ReadString("D_M1", "AppDBASEDunit", ""),
            "C:\\Zimra\\ZimData\\DBSJ");
  // A settings file that exists is kept whole: the default path is not put back over a changed
  // one.
  EXPECT_EQ(TIniFile(staged + "\\Lettrio.INI").ReadString("D_M1", "AppDBASEDir", ""), "D:\\Other");
  EXPECT_FALSE(DirectoryExists(staged + "\\Old"));
  EXPECT_TRUE(FileExists(staged + "\\DBSJ\\Rdata.dat"));
}

TEST_F(StageFolderTest, OnlyAFolderNamedAsTheShippedOneIsEmptiedAndFilled) {
  ForceDirectories(folder + "\\keep");
  // The target exists and holds a folder, but its own name is not "ZimData". The name check comes
  // before the deletion, so "keep" must still be there after the throw.
  EXPECT_THROW(StageZimData(TAVELIN_DATA_SOURCE_DIR, HostPath(folder), "x"), std::runtime_error);
  EXPECT_TRUE(DirectoryExists(folder + "\\keep"));
}

TEST_F(StageFolderTest, AStarterTextTooLongForItsFieldIsRefusedBeforeAnyRowIsWritten) {
  // The dish table with a name field too short for the starter names.
  std::vector<TSchemaField> fields(TableSchema(stRdata).Fields, TableSchema(stRdata).Fields + TableSchema(stRdata).FieldCount);
  // Size 4 is too small for the starter names: "ご飯（大盛り）" has seven characters of two bytes each,
  // 14 bytes in CP932. The change is made in a copy, so the shared schema stays as it is for the
  // other tests.
  fields[static_cast<size_t>(SchemaFieldIndex(TableSchema(stRdata), "Rname"))].Size = 4;
  TTableSchema narrow = TableSchema(stRdata);
  // narrow just points into the vector, so fields must outlive it and must not grow after this
  // line.
  narrow.Fields = fields.data();
  Session()->SetActive(true);
  TROVADATable table(nullptr);
  table.SetDatabaseName(folder);
  table.SetTableName("Rdata");
  CreateSchemaTable(&table, narrow, "");
  table.Open();
  EXPECT_THROW(FillStarterTable(&table, narrow), std::runtime_error);
  // Zero rows show that the lengths are checked before the first row goes in, not row by row.
  EXPECT_EQ(table.RecordCount(), 0);
}

}  // namespace
