/*
 * Builds a small sound table, spoils chosen parts of its bytes and checks what TDataFile reports
 * and mends when it opens the result. MakeTable writes the table, takes it apart, applies the
 * damage and stores it again; OpenTable then reads it back under the same FName, so MakeTable has
 * to run first. The table-driven test leads each case through VerifyHeader, a verify-only run, a
 * repair run, a write and a second opening. The remaining tests take an overlong name, a shortened
 * records area, an unknown locale and a table without fields.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "db/storage/data_file.h"
#include "db/storage/table_files_test_support.h"

namespace {

using namespace table_files_test;

// The table every case damages: Qty integer at 25, Memo BLOB at 30, Name string of 15 at 39; 25 + 5 + 9 + 17
// = 56 bytes a record; definitions up to 512 + 3 x 768 = 2816; two records, so 2928 bytes and next record 3.
class DataFileVerify : public testing::Test {
 protected:
  using TDamage = std::function<void(std::vector<Byte>& Header, std::vector<TFieldDescriptor>& Fields,
                                     std::vector<Byte>& Records)>;

  // RawPatch works on the whole file as written, for damage the definitions' own form cannot hold.
  void MakeTable(const TDamage& Damage, const std::function<void(std::vector<Byte>&)>& RawPatch = nullptr) {
    // The expected numbers in the cases rest on this layout. Each field's room is added to the
    // offset before it: Qty 25 + 5 = 30, Memo 30 + 9 = 39, Name 39 + 17 = 56, which is already a
    // multiple of 8 and so needs no rounding.
    std::vector<TFieldDescriptor> fields = {MakeField("Qty", ftInteger), MakeField("Memo", ftBlob),
                                            MakeField("Name", ftString, 15)};
    // Field numbers count from 1, as GetFieldDefinition does, while the vector and the definitions
    // in the file are indexed from 0.
    for (size_t i = 0; i < fields.size(); ++i) fields[i].FieldNo = static_cast<SmallInt>(i + 1);
    {
      // The writing TDataFile and its owner live only in this block, so both are gone before the
      // raw bytes are read and replaced below.
      TFakeOwner owner;
      TDataFile file(&owner);
      owner.Data = &file;
      file.InMemory = true;
      file.FileName = FName;
      file.CreateFile();
      file.SetTableOptions(0, 0, 0, 0, 512, 4096, "", false, nullptr);
      // A failed ASSERT leaves only MakeTable, not the test that called it, so a wrong layout here
      // shows up first and may be followed by further failures in the caller.
      ASSERT_EQ(56, file.SetFieldDefinitions(3, fields.data()));
      file.WriteHeader(true);
      file.WriteFieldDefinitions();
      file.InitCache();
      // Adds two records, asking for numbers 1 and 2. Each buffer is released before the next one
      // is requested.
      for (Integer n = 1; n <= 2; ++n) {
        TBuffer* b = nullptr;
        ASSERT_TRUE(file.GetBuffer(nullptr, 0, b, kReadNoDirection, false, n));
        static_cast<TRecord*>(b)->SetRecordID(n);
        ReleaseBuffer(nullptr, b);
      }
      file.Close();
    }
    std::vector<Byte> raw = ReadRaw(FName, true);
    // 512 header bytes + 3 x 768 of definitions + 2 x 56 of records = 2928. The fixed offsets used
    // from here on hold only for this size.
    ASSERT_EQ(2928u, raw.size());
    std::vector<Byte> header(raw.begin(), raw.begin() + 512);
    std::vector<Byte> records(raw.begin() + 2816, raw.end());
    // The definitions are decoded so that a case can change one member by name; header and records
    // stay plain bytes.
    for (Integer i = 0; i < 3; ++i) LoadFieldDescriptor(&raw[512 + 768 * static_cast<size_t>(i)], fields[i]);
    Damage(header, fields, records);
    std::vector<Byte> out(header);
    // Makes zeroed room for the three definitions, which are then encoded at the offsets they were
    // loaded from: 512, 1280 and 2048.
    out.resize(2816);
    for (Integer i = 0; i < 3; ++i) SaveFieldDescriptor(fields[i], &out[512 + 768 * static_cast<size_t>(i)]);
    // Appended rather than copied to a fixed place, because Damage may have made the records area
    // longer or shorter.
    out.insert(out.end(), records.begin(), records.end());
    // Runs last, since encoding the definitions would overwrite a patch made in their area any
    // earlier.
    if (RawPatch) RawPatch(out);
    WriteRaw(FName, true, out);
  }

  // Points FOwner.Data at the new file before opening it. A later call moves that pointer to the
  // next file, so a test works with one open table at a time.
  std::unique_ptr<TDataFile> OpenTable() {
    auto file = std::make_unique<TDataFile>(&FOwner);
    FOwner.Data = file.get();
    file->InMemory = true;
    file->FileName = FName;
    file->Open();
    return file;
  }

  // Outlives the files OpenTable returns, since the tests hold those as locals while this is a
  // fixture member.
  TFakeOwner FOwner;
  AnsiString FName = TableFileName(nullptr, ".dat");
};

// One kind of damage and what is expected of it. An empty Messages list means a sound table, and
// the test derives the error code and the return values of both runs from that alone, so a case
// that expects a fault must list its line.
struct TVerifyCase {
  const char* Name;
  std::function<void(std::vector<Byte>&, std::vector<TFieldDescriptor>&, std::vector<Byte>&)> Damage;
  std::vector<AnsiString> Messages;    // verify only
  std::vector<AnsiString> Repaired;    // the repair run's lines
  bool Mendable;                       // sound after the repair
  // May be null when the log lines and the common checks are enough.
  std::function<void(TDataFile&)> After;  // the repaired state
};

// Walks each case through the same sequence: detect, log without changing, repair, write, open
// again. Messages are compared as whole lists, so a missing line, an extra one or another order
// fails the case.
TEST_F(DataFileVerify, EachFaultIsLoggedWithItsMessageAndRepaired) {
  const TVerifyCase cases[] = {
      {"sound", [](auto&, auto&, auto&) {}, {}, {}, true, nullptr},
      {"blank name", [](auto&, auto& f, auto&) { f[1].Name = ""; },
       {"Invalid field name (blank) for field # 2 in table header"},
       {"Invalid field name (blank) for field # 2 in table header, error fixed"}, true,
       [](TDataFile& d) { EXPECT_EQ("Repaired_Fld2", d.GetFieldDefinition(2)->Name); }},
      {"first character", [](auto&, auto& f, auto&) { f[0].Name = "9Qty"; },
       {"Invalid field name (first character) for field 9Qty in table header"},
       {"Invalid field name (first character) for field 9Qty in table header, error fixed"}, true,
       [](TDataFile& d) { EXPECT_EQ("_9Qty", d.GetFieldDefinition(1)->Name); }},
      {"duplicate in another case", [](auto&, auto& f, auto&) { f[2].Name = "QTY"; },
       {"Invalid field name (duplicate) for field QTY in table header"},
       {"Invalid field name (duplicate) for field QTY in table header, error fixed"}, true,
       [](TDataFile& d) { EXPECT_EQ("_3QTY", d.GetFieldDefinition(3)->Name); }},
      {"duplicate whose mended name is taken",
       [](auto&, auto& f, auto&) {
         // A duplicate is mended by putting an underscore and the field number before the name,
         // which for field 3 gives _3qty. Memo already holds that name in capitals, and names are
         // compared without regard to case, so _1 is added at the end.
         f[1].Name = "_3QTY";
         f[2].Name = "qty";
       },
       {"Invalid field name (duplicate) for field qty in table header"},
       {"Invalid field name (duplicate) for field qty in table header, error fixed"}, true,
       [](TDataFile& d) { EXPECT_EQ("_3qty_1", d.GetFieldDefinition(3)->Name); }},
      // Memo then takes no byte of value: Name moves to 31 and a record is 25 + 5 + 1 + 17 = 48 bytes, which
      // the 112 record bytes do not fill evenly (2 records and 16 bytes).
      {"type 0", [](auto&, auto& f, auto&) { f[1].DataType = 0; },
       {"Invalid field data type (Unknown) for field Memo in table header",
        "Invalid field offset for field Name in table header", "Invalid physical record length in table header",
        "Physical records not aligned on even record size boundaries", "Invalid BLOB field count in table header"},
       {"Invalid field data type (Unknown) for field Memo in table header, error cannot be fixed",
        "Invalid field offset for field Name in table header, error fixed",
        "Invalid physical record length in table header, error fixed",
        "Physical records not aligned on even record size boundaries, error fixed",
        "Invalid BLOB field count in table header, error fixed"},
       false, [](TDataFile& d) {
         // The record count is not among the messages: at 48 bytes the area still holds two whole
         // records, matching the stored next record number 3. Only the 16 bytes left over are
         // dropped, from 2928 to 2912.
         EXPECT_EQ(48, d.GetRecordSize());
         EXPECT_EQ(2816 + 2 * 48, d.GetSize());
         EXPECT_EQ(3, d.GetNextRecordNumber());
       }},
      // Size 0 gives 1 byte: 25 + 5 + 9 + 2 = 41, rounded to 48.
      {"string size 0", [](auto&, auto& f, auto&) { f[2].Size = 0; },
       {"Invalid field length for field Name in table header (0)", "Invalid physical record length in table header",
        "Physical records not aligned on even record size boundaries"},
       {"Invalid field length for field Name in table header (0), error cannot be fixed",
        "Invalid physical record length in table header, error fixed",
        "Physical records not aligned on even record size boundaries, error fixed"},
       false, nullptr},
      // 600 gives 25 + 5 + 9 + 602 = 641 -> 648 a record as stored, 512 gives 553 -> 560 once mended: either
      // way the 112 record bytes hold no whole record.
      {"string size 600", [](auto&, auto& f, auto&) { f[2].Size = 600; },
       {"Invalid field length for field Name in table header (600)", "Invalid physical record length in table header",
        "Physical records not aligned on even record size boundaries", "Physical record count not correct"},
       {"Invalid field length for field Name in table header (600), error fixed",
        "Invalid physical record length in table header, error fixed",
        "Physical records not aligned on even record size boundaries, error fixed",
        "Physical record count not correct, error fixed"},
       true, [](TDataFile& d) {
         // The size is cut to the limit of 512 and the rest follows from it: one more physical
         // byte gives 513, the field takes 514 in the record, and 39 + 514 = 553 is rounded up to
         // 560. With no whole record left, the file ends at the definitions and the next record
         // number is 1.
         EXPECT_EQ(512, d.GetFieldDefinition(3)->Size);
         EXPECT_EQ(513, d.GetFieldDefinition(3)->PhysicalSize);
         EXPECT_EQ(560, d.GetRecordSize());
         EXPECT_EQ(1, d.GetNextRecordNumber());
         EXPECT_EQ(2816, d.GetSize());
       }},
      {"two-byte string size 300", [](auto&, auto& f, auto&) {
         // The limit of a two-byte string is 256 characters. Those alone take 512 bytes, more than
         // the 112 record bytes present, so here too no record remains and the count is reported.
         f[2].SubType = fstWideString;
         f[2].Size = 300;
       },
       {"Invalid field length for field Name in table header (300)", "Invalid physical record length in table header",
        "Physical records not aligned on even record size boundaries", "Physical record count not correct"},
       {"Invalid field length for field Name in table header (300), error fixed",
        "Invalid physical record length in table header, error fixed",
        "Physical records not aligned on even record size boundaries, error fixed",
        "Physical record count not correct, error fixed"},
       true, [](TDataFile& d) { EXPECT_EQ(256, d.GetFieldDefinition(3)->Size); }},
      // Records are read with the stored physical size: 1,791 bytes of a 4-byte integer would read far past it.
      {"stored size the type does not give", [](auto&, auto& f, auto&) { f[0].PhysicalSize = 1791; },
       {"Invalid field length for field Qty in table header"},
       {"Invalid field length for field Qty in table header, error fixed"}, true,
       [](TDataFile& d) { EXPECT_EQ(4, d.GetFieldDefinition(1)->PhysicalSize); }},
      {"size on an integer", [](auto&, auto& f, auto&) { f[0].Size = 4; },
       {"Invalid field length for field Qty in table header"},
       {"Invalid field length for field Qty in table header, error fixed"}, true,
       [](TDataFile& d) { EXPECT_EQ(0, d.GetFieldDefinition(1)->Size); }},
      {"value texts that do not suit the type",
       [](auto&, auto& f, auto&) {
         // Five texts are set but three are faults: abc and 1.5 are not integers and a BLOB takes
         // no maximum, while 70000 suits an integer and a string accepts the last text as its
         // default.
         f[0].DefaultValue = "abc";
         f[0].MinValue = "1.5";
         f[0].MaxValue = "70000";
         f[1].MaxValue = "x";
         f[2].DefaultValue = "anything goes";
       },
       {"Invalid default value for field Qty in table header", "Invalid minimum value for field Qty in table header",
        "Invalid maximum value for field Memo in table header"},
       {"Invalid default value for field Qty in table header, error fixed",
        "Invalid minimum value for field Qty in table header, error fixed",
        "Invalid maximum value for field Memo in table header, error fixed"},
       true, [](TDataFile& d) {
         // A text that does not suit its field is emptied, not converted; the good maximum beside
         // it stays as it was.
         EXPECT_EQ("", d.GetFieldDefinition(1)->DefaultValue);
         EXPECT_EQ("70000", d.GetFieldDefinition(1)->MaxValue) << "an integer holds 70000";
         EXPECT_EQ("anything goes", d.GetFieldDefinition(3)->DefaultValue);
       }},
      {"decimals on an integer", [](auto&, auto& f, auto&) { f[0].Decimals = 2; },
       {"Invalid field decimals for field Qty in table header"},
       {"Invalid field decimals for field Qty in table header, error fixed"}, true,
       [](TDataFile& d) { EXPECT_EQ(0, d.GetFieldDefinition(1)->Decimals); }},
      {"offset", [](auto&, auto& f, auto&) { f[1].Offset = 31; },
       {"Invalid field offset for field Memo in table header"},
       {"Invalid field offset for field Memo in table header, error fixed"}, true,
       [](TDataFile& d) { EXPECT_EQ(30, d.GetFieldDefinition(2)->Offset); }},
      {"number", [](auto&, auto& f, auto&) { f[2].FieldNo = 7; },
       {"Invalid field number for field Name in table header"},
       {"Invalid field number for field Name in table header, error fixed"}, true,
       [](TDataFile& d) { EXPECT_EQ(3, d.GetFieldDefinition(3)->FieldNo); }},
      {"record size in the header", [](auto& h, auto&, auto&) { SetHeaderWord(h.data(), 45, 64); },
       {"Invalid physical record length in table header"},
       {"Invalid physical record length in table header, error fixed"}, true,
       [](TDataFile& d) { EXPECT_EQ(56, d.GetRecordSize()); }},
      {"bytes after the last record", [](auto&, auto&, auto& r) { r.resize(r.size() + 5, 0xAA); },
       {"Physical records not aligned on even record size boundaries"},
       {"Physical records not aligned on even record size boundaries, error fixed"}, true,
       [](TDataFile& d) { EXPECT_EQ(2928, d.GetSize()); }},
      {"record count", [](auto& h, auto&, auto&) { SetHeaderInt32(h.data(), 29, 5); },
       {"Physical record count not correct"}, {"Physical record count not correct, error fixed"}, true,
       [](TDataFile& d) { EXPECT_EQ(3, d.GetNextRecordNumber()); }},
      {"free head past the records", [](auto& h, auto&, auto&) { SetHeaderInt32(h.data(), 25, 3); },
       {"Invalid next free record pointer"}, {"Invalid next free record pointer, error fixed"}, true,
       [](TDataFile& d) { EXPECT_EQ(0, d.GetFreeRecordHead()); }},
      {"negative free head", [](auto& h, auto&, auto&) { SetHeaderInt32(h.data(), 25, -1); },
       {"Invalid next free record pointer"}, {"Invalid next free record pointer, error fixed"}, true, nullptr},
      {"BLOB field count", [](auto& h, auto&, auto&) { SetHeaderWord(h.data(), 49, 0); },
       {"Invalid BLOB field count in table header"}, {"Invalid BLOB field count in table header, error fixed"},
       true, [](TDataFile& d) { EXPECT_EQ(1, d.GetBlobFieldCount()); }},
  };
  // The cases share FName, so each one starts by writing the whole table anew over what the case
  // before it left.
  for (const TVerifyCase& c : cases) {
    SCOPED_TRACE(c.Name);
    MakeTable(c.Damage);
    {
      // This block ends the first file's life before the same table is opened again below.
      auto file = OpenTable();
      // ErrorOf turns a raised engine error into a value; code 0 stands for no error.
      const TEngineErrorInfo info = ErrorOf([&] { file->VerifyHeader(); });
      // VerifyHeader answers these faults with one code, 8961, however many there are. Telling
      // them apart is left to the log of VerifyAndRepair.
      EXPECT_EQ(c.Messages.empty() ? 0 : 8961, info.Code);
      TLogCursor verify;
      // The second argument selects verifying only. The result is true when nothing was found.
      EXPECT_EQ(c.Messages.empty(), file->VerifyAndRepair(&verify, true));
      EXPECT_EQ(c.Messages, verify.Log);
      EXPECT_FALSE(file->HeaderModified()) << "verifying changes nothing";
      // A fresh cursor, so that the lines of the verify run do not mix with those of the repair.
      TLogCursor repair;
      // The result tells whether faults were found, not whether they could be mended: a run that
      // fixes everything still returns false.
      EXPECT_EQ(c.Messages.empty(), file->VerifyAndRepair(&repair, false));
      EXPECT_EQ(c.Repaired, repair.Log);
      if (c.After) c.After(*file);
      // Checked for each case, which is why the negative free head needs no After function of its
      // own.
      EXPECT_EQ(0, file->GetFreeRecordHead()) << "the cursor rebuilds the free chain";
      // The repaired header and definitions are written out before closing, because the second
      // opening below judges what is in the file, not what the first object held.
      file->WriteHeader(false);
      file->WriteFieldDefinitions();
      file->Close();
    }
    auto file = OpenTable();
    TLogCursor again;
    // Faults that cannot be fixed, type 0 and string size 0, are still found here, so those cases
    // expect false again.
    EXPECT_EQ(c.Mendable, file->VerifyAndRepair(&again, true)) << "the repair reached the file";
    if (c.Mendable) {
      EXPECT_EQ(0, ErrorOf([&] { file->VerifyHeader(); }).Code);
    }
  }
}

// A name of 61 characters is one over the limit. The definition is patched as raw bytes, and the
// test follows the name from loading through both runs to its shortened form.
TEST_F(DataFileVerify, AnOverlongNameIsReportedWholeAndCutTo60) {
  // One N and 60 letters a, 61 characters in all; after the cut, the N and 59 of them remain.
  const AnsiString longName = "N" + std::string(60, 'a');
  MakeTable([](auto&, auto&, auto&) {},
            [&](std::vector<Byte>& raw) {
              // Name is the third field: its length byte at 512 + 2 x 768 + 2, its characters running on into
              // the description's room.
              const size_t at = 512 + 2 * 768 + 2;
              raw[at] = 61;
              // No terminator is copied: the length byte set just before is what bounds the name.
              std::memcpy(&raw[at + 1], longName.data(), 61);
            });
  auto file = OpenTable();
  // Loading keeps all 61 characters, which is what lets the message quote the name whole.
  EXPECT_EQ(longName, file->GetFieldDefinition(3)->Name);
  TLogCursor verify;
  EXPECT_FALSE(file->VerifyAndRepair(&verify, true));
  EXPECT_EQ(std::vector<AnsiString>{"Invalid field name (too long) for field " + longName + " in table header"},
            verify.Log);
  TLogCursor repair;
  file->VerifyAndRepair(&repair, false);
  // The line names the field as it was before the cut, not by its new name.
  EXPECT_EQ(std::vector<AnsiString>{"Invalid field name (too long) for field " + longName +
                                    " in table header, error fixed"},
            repair.Log);
  EXPECT_EQ(longName.substr(0, 60), file->GetFieldDefinition(3)->Name);
}

// Two faults follow from one cut: a partial record at the end, and a header that still counts two
// records.
TEST_F(DataFileVerify, AFileCutInsideItsRecordsAreaIsCutToWholeRecords) {
  // 76 bytes remain, which is one record of 56 and 20 bytes of the second.
  MakeTable([](auto&, auto&, auto& r) { r.resize(56 + 20); });
  auto file = OpenTable();
  TLogCursor log;
  EXPECT_FALSE(file->VerifyAndRepair(&log, false));
  EXPECT_EQ((std::vector<AnsiString>{"Physical records not aligned on even record size boundaries, error fixed",
                                     "Physical record count not correct, error fixed"}),
            log.Log);
  // The partial record is dropped, not filled up: 2816 + 56 = 2872 bytes, with 2 as the next
  // record number.
  EXPECT_EQ(2816 + 56, file->GetSize());
  EXPECT_EQ(2, file->GetNextRecordNumber());
}

// Sets two faults at once to show their order. The value 9 at offset 29 is a wrong record count,
// which alone would give 8961; getting 15878 shows that the locale is checked first.
TEST_F(DataFileVerify, AMissingLocaleIsReportedBeforeTheHeaderChecks) {
  MakeTable([](auto& h, auto&, auto&) {
    SetHeaderInt32(h.data(), 189, 0x7ABC);  // no such locale
    SetHeaderInt32(h.data(), 29, 9);
  });
  // Opening succeeds in spite of the unknown locale; the error comes only from VerifyHeader.
  auto file = OpenTable();
  const TEngineErrorInfo info = ErrorOf([&] { file->VerifyHeader(); });
  EXPECT_EQ(15878, info.Code);
  EXPECT_EQ("Orders", info.TableName);
}

// With no definitions and no records the file is just its 512-byte header, and verifying it must
// neither fail nor log a line.
TEST_F(DataFileVerify, ATableWithoutFieldsIsSound) {
  TDataFile file(&FOwner);
  file.InMemory = true;
  file.FileName = FName;
  file.CreateFile();
  file.SetFieldDefinitions(0, nullptr);
  file.WriteHeader(true);
  file.WriteFieldDefinitions();
  EXPECT_EQ(512, file.GetSize());
  TLogCursor log;
  EXPECT_TRUE(file.VerifyAndRepair(&log, true));
  EXPECT_TRUE(log.Log.empty());
}

}  // namespace
