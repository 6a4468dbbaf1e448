// Tests of verifying and repairing tables: a table damaged in one way per case gives the exact findings on
// verification with its files left byte for byte as they were; a repair then mends them, a second
// verification finds nothing and the records hold what the damage left of them. Also undeleting, rebuilding
// a unique index over duplicates (with and without the data-lost callback), BLOB stamps and the remote request.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "db/cursor/cursor_test_support.h"
#include "db/cursor/data_cursor.h"
#include "db/cursor/data_table.h"
#include "db/cursor/raw_table_files_test_support.h"
#include "db/engine/engine_errors.h"
#include "db/storage/blob_file.h"
#include "db/storage/data_file.h"
#include "db/storage/field_keys.h"
#include "platform/rtl/exceptions.h"

namespace {

using cursor_test::EngineErrorCode;
using cursor_test::Field;
using Lines = std::vector<std::string>;

constexpr Byte kAutoInc = 29;
constexpr Integer kBlockSize = 64;

struct TRow {
  std::string Name;
  std::string Note;
  Integer Seq = 0;
  Integer RecordID = 0;
  bool operator==(const TRow& o) const {
    return Name == o.Name && Note == o.Note && Seq == o.Seq && RecordID == o.RecordID;
  }
};

void PrintTo(const TRow& Row, std::ostream* Out) {
  *Out << "(" << Row.Name << ", note of " << Row.Note.size() << ", seq " << Row.Seq << ", id " << Row.RecordID << ")";
}

using TRows = std::map<Integer, TRow>;  // by Id

// Kdata: Id, Name, Note (BLOB), Seq (auto-increment); ByName (not unique) and ById (unique). Seven records
// are appended and the seventh deleted again, so that every table holds a free slot too.
class RepairTest : public cursor_test::CursorTest, public ::testing::WithParamInterface<bool> {
 public:
  TDataDirectory* Db() { return GetParam() ? MemoryDatabase : FolderDatabase; }

  static std::string NoteOf(Integer Id) {
    const Integer sizes[] = {0, 10, 100, 150, 30, 0, 80};
    std::string v(static_cast<size_t>(sizes[(Id - 1) % 7]), '\0');
    for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<char>('a' + (Id * 3 + i) % 26);
    return v;
  }
  static std::string NameOf(Integer Id) { return std::string(2, static_cast<char>('a' + Id - 1)); }

  void MakeKdata() {
    cursor_test::TTableSpec spec;
    spec.Fields = {Field(1, "Id", ftInteger), Field(2, "Name", ftString, 10), Field(3, "Note", ftBlob),
                   Field(4, "Seq", ftInteger, 0, kAutoInc)};
    spec.Secondary = {cursor_test::Index("ByName", {2}), cursor_test::Index("ById", {1}, true)};
    spec.IndexPageSize = 1024;
    spec.BlobBlockSize = kBlockSize;
    MakeTable("Kdata", spec, Db());
    TDataCursor c(Db());
    c.SetTableName("Kdata");
    c.OpenCursor();
    for (Integer id = 1; id <= 7; ++id) Append(c, id, NameOf(id), NoteOf(id));
    Delete(c, 7);
    RecordSize = c.RecordSize;
    for (Integer n = 1; n <= 4; ++n) Offsets[n] = c.GetFieldDefinition(n)->Offset;
    c.CloseCursor(false);
  }

  static void Append(TDataCursor& C, Integer Id, const std::string& Name, const std::string& Note) {
    std::vector<Byte> r(C.RecordSize, 0);
    C.InitRecord(r.data());
    C.PutField(1, r.data(), false, false, &Id);
    std::vector<char> text(C.GetFieldDefinition(2)->PhysicalSize, 0);
    std::memcpy(text.data(), Name.data(), Name.size());
    C.PutField(2, r.data(), false, false, text.data());
    if (!Note.empty()) {
      Integer size = 0;
      C.OpenBlob(3, r.data(), false, size, false, false, kBlobOpenWrite);
      C.PutBlob(3, r.data(), false, static_cast<Integer>(Note.size()), Note.data(), 0);
    }
    C.AppendRecord(r.data(), true, false, false, false, true);
    C.FreeAllBlobs(true, false);
  }

  static void Delete(TDataCursor& C, Integer Id) {
    std::vector<Byte> r(C.RecordSize);
    C.SetIndexNo(2);
    C.SetToBegin();
    while (C.GetNextRecord(r.data()) == ROVADA_NONE) {
      Integer id = 0;
      bool isNull = false;
      C.GetField(1, r.data(), isNull, &id);
      if (id == Id) {
        C.DeleteRecord(r.data(), true);
        return;
      }
    }
    FAIL() << "no record " << Id;
  }

  // Every record by Id, read through a fresh cursor in the order of Slot.
  TRows Rows(Integer Slot) {
    TDataCursor c(Db());
    c.SetTableName("Kdata");
    c.OpenCursor();
    c.SetIndexNo(Slot);
    c.SetToBegin();
    TRows rows;
    std::vector<Byte> r(c.RecordSize);
    while (c.GetNextRecord(r.data()) == ROVADA_NONE) {
      Integer id = 0;
      bool isNull = false;
      c.GetField(1, r.data(), isNull, &id);
      TRow row;
      char name[16] = {};
      c.GetField(2, r.data(), isNull, name);
      row.Name = name;
      c.GetField(4, r.data(), isNull, &row.Seq);
      row.RecordID = TDataCursor::GetRecordID(r.data());
      Integer size = 0;
      c.OpenBlob(3, r.data(), false, size, false, false, kBlobOpenRead);
      row.Note.assign(static_cast<size_t>(size), '\0');
      Integer count = 0;
      if (size > 0) c.GetBlob(3, r.data(), false, count, size, &row.Note[0], 0);
      c.FreeBlob(3, r.data(), true, false);
      EXPECT_TRUE(rows.emplace(id, row).second) << "Id " << id << " twice in index " << Slot;
    }
    EXPECT_EQ(static_cast<Integer>(rows.size()), c.GetTableRecordCount());
    c.CloseCursor(false);
    return rows;
  }

  // The rows as every index and the physical order reach them: they must all agree.
  TRows WholeTable() {
    const TRows rows = Rows(0);
    for (Integer slot : {1, 2, 255}) EXPECT_EQ(rows, Rows(slot)) << "order " << slot;
    return rows;
  }

  std::string Files() {
    return raw_files::Read(Db(), "Kdata.dat") + "|" + raw_files::Read(Db(), "Kdata.idx") + "|" +
           raw_files::Read(Db(), "Kdata.blb");
  }

  // Runs the repair (or verification) with fresh callbacks and returns the findings: the log lines between
  // the start and end lines.
  bool Run(bool VerifyOnly, Lines& Findings, bool Accept = false, bool Undelete = false, bool Rebuild = false) {
    TDataCursor* c = NewCursor("Kdata", Db());
    c->Exclusive = true;
    Lines all;
    c->MaintenanceLog.Proc = [&](TObject*, const AnsiString& Text) { all.push_back(Text); };
    c->MaintenanceProgress.Proc = [&](TObject*, const AnsiString& Text, Integer Percent) {
      Progress.emplace_back(Text, Percent);
    };
    if (AnswerLosses) c->DataLost.Proc = AnswerLosses;
    const bool sound = c->RepairTable(VerifyOnly, Accept, Undelete, Rebuild, 0, 0);
    EXPECT_FALSE(c->IsOpen);
    EXPECT_GE(all.size(), 2u);
    if (all.size() >= 2) {
      const std::string what = VerifyOnly ? "Verification of table Kdata " : "Repair of table Kdata ";
      EXPECT_EQ(0u, all.front().find(what + "started at ")) << all.front();
      EXPECT_EQ(0u, all.back().find(what + "completed at ")) << all.back();
      Findings.assign(all.begin() + 1, all.end() - 1);
    }
    return sound;
  }

  Int64 RecordOffset(Integer N) const { return 512 + 768 * 4 + static_cast<Int64>(N - 1) * RecordSize; }
  Int64 FieldOffset(Integer N, Integer Field) const { return RecordOffset(N) + Offsets.at(Field); }
  static Int64 BlockOffset(Integer B) { return 512 + static_cast<Int64>(B - 1) * kBlockSize; }
  Integer FirstBlockOf(Integer N) { return raw_files::ReadValue<Integer>(Db(), "Kdata.dat", FieldOffset(N, 3) + 1); }
  // The number of the K-th block (from 0) of record N's BLOB chain.
  Integer BlockOf(Integer N, Integer K) {
    Integer block = FirstBlockOf(N);
    for (Integer i = 0; i < K; ++i) block = raw_files::ReadValue<Integer>(Db(), "Kdata.blb", BlockOffset(block) + kBlockNext);
    return block;
  }
  void PatchUsedSize(Integer N, Integer K, Word Used) {
    raw_files::PatchValue<Word>(Db(), "Kdata.blb", BlockOffset(BlockOf(N, K)) + kBlockUsed, Used);
  }

  // Takes the key of record N out of the index of Slot, past the record writes.
  void DropKey(Integer N, Integer Slot) {
    TDataCursor c(Db());
    c.SetTableName("Kdata");
    c.Exclusive = true;
    c.OpenCursor();
    TRecord* r = nullptr;
    ASSERT_TRUE(c.GetRecord(N, true, kReadNoDirection, r));
    std::vector<Byte> record(r->Data(), r->Data() + c.RecordSize);
    c.ReleaseRecord(r);
    c.SelectIndex(Slot);
    std::vector<Byte> key(kMaxKeyLength);
    c.BuildKey(record.data(), key.data());
    c.DeleteKey(key.data());
    c.CloseCursor(false);
  }

  Integer RecordSize = 0;
  std::map<Integer, Word> Offsets;
  std::vector<std::pair<std::string, Integer>> Progress;
  TDataLostProc AnswerLosses;
};

INSTANTIATE_TEST_SUITE_P(Databases, RepairTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& I) { return I.param ? "Memory" : "Folder"; });

TEST_P(RepairTest, ASoundTableGivesOnlyTheStartAndEndLines) {
  MakeKdata();
  const std::string before = Files();
  Lines findings;
  EXPECT_TRUE(Run(true, findings));
  EXPECT_EQ(Lines{}, findings);
  EXPECT_EQ(before, Files());
  EXPECT_TRUE(Run(false, findings));
  EXPECT_EQ(Lines{}, findings);
  // Progress: the headers at 0 and 100, the records up to 100.
  ASSERT_FALSE(Progress.empty());
  EXPECT_EQ(std::make_pair(std::string("Verifying headers"), 0), Progress.front());
  EXPECT_NE(Progress.end(), std::find(Progress.begin(), Progress.end(),
                                      std::make_pair(std::string("Repairing record, index, and BLOB data"), 100)));
}

TEST_P(RepairTest, EachDamageIsFoundByVerifyUntouchedAndMendedByRepair) {
  struct TCase {
    const char* Name;
    std::function<void(RepairTest&)> Damage;
    Lines Verify;
    Lines Repair;
    // What the repaired table holds in place of the rows before the damage.
    std::function<void(TRows&)> Expect;
  };
  const auto renumbered = [](Integer Id) { return [Id](TRows& Rows) { Rows[Id].RecordID = 8; }; };
  // Records 3 and 4 exchange the second blocks of their BLOB chains, and with Totals the totals of the values.
  const auto exchange = [](bool Totals) {
    return [Totals](RepairTest& T) {
      const Integer a = T.FirstBlockOf(3), b = T.FirstBlockOf(4);
      const Integer a2 = T.BlockOf(3, 1), b2 = T.BlockOf(4, 1);
      raw_files::PatchValue<Integer>(T.Db(), "Kdata.blb", BlockOffset(a) + kBlockNext, b2);
      raw_files::PatchValue<Integer>(T.Db(), "Kdata.blb", BlockOffset(b) + kBlockNext, a2);
      if (!Totals) return;
      raw_files::PatchValue<Integer>(T.Db(), "Kdata.blb", BlockOffset(a) + kBlockBlobSize, 150);
      raw_files::PatchValue<Integer>(T.Db(), "Kdata.blb", BlockOffset(b) + kBlockBlobSize, 100);
    };
  };
  const Lines exchangedVerify = {
      "Invalid intra-block pointer in BLOB file for physical record # 3 (logical record ID of 3)",
      "BLOB size mismatch in BLOB file for physical record # 3 (logical record ID of 3)",
      "Invalid intra-block pointer in BLOB file for physical record # 4 (logical record ID of 4)",
      "BLOB size mismatch in BLOB file for physical record # 4 (logical record ID of 4)"};
  Lines exchangedRepair;
  for (const std::string& line : exchangedVerify) exchangedRepair.push_back(line + ", error fixed");
  // Each value keeps its first block.
  const auto cutBoth = [](TRows& Rows) {
    Rows[3].Note.resize(46);
    Rows[4].Note.resize(46);
  };
  const TCase cases[] = {
      {"duplicate RecordID",
       [](RepairTest& T) { raw_files::PatchValue<Integer>(T.Db(), "Kdata.dat", T.RecordOffset(4) + 5, 2); },
       {"Record ID 2 for physical record # 4 is invalid", "Indexes do not match record data and are invalid"},
       {"Record ID 2 for physical record # 4 is invalid, error fixed",
        "Indexes do not match record data and are invalid, starting to fix indexes", "Invalid indexes fixed"},
       renumbered(4)},
      {"zero RecordID",
       [](RepairTest& T) { raw_files::PatchValue<Integer>(T.Db(), "Kdata.dat", T.RecordOffset(3) + 5, 0); },
       {"Record ID 0 for physical record # 3 is invalid", "Indexes do not match record data and are invalid"},
       {"Record ID 0 for physical record # 3 is invalid, error fixed",
        "Indexes do not match record data and are invalid, starting to fix indexes", "Invalid indexes fixed"},
       renumbered(3)},
      {"flipped data byte",
       [](RepairTest& T) { raw_files::PatchValue<char>(T.Db(), "Kdata.dat", T.FieldOffset(5, 2) + 1, 'x'); },
       {"Checksum for physical record # 5 (logical record ID of 5) is invalid and the data is most likely corrupted",
        "Indexes do not match record data and are invalid"},
       {"Checksum for physical record # 5 (logical record ID of 5) is invalid and the data is most likely "
        "corrupted, error fixed",
        "Indexes do not match record data and are invalid, starting to fix indexes", "Invalid indexes fixed"},
       [](TRows& Rows) { Rows[5].Name = "xe"; }},
      {"BLOB offset past the end",
       [](RepairTest& T) { raw_files::PatchValue<Integer>(T.Db(), "Kdata.dat", T.FieldOffset(2, 3) + 1, 9999); },
       {"Invalid BLOB offset into BLOB file for physical record # 2 (logical record ID of 2)"},
       {"Invalid BLOB offset into BLOB file for physical record # 2(logical record ID of 2), error fixed"},
       [](TRows& Rows) { Rows[2].Note.clear(); }},
      {"BLOB chain loop",
       [](RepairTest& T) {
         // Record 4's value takes four blocks; the last one is made to point back to the first.
         const Integer first = T.FirstBlockOf(4);
         Integer block = first;
         for (Integer i = 0; i < 3; ++i) block = raw_files::ReadValue<Integer>(T.Db(), "Kdata.blb", BlockOffset(block) + 4);
         ASSERT_EQ(0, raw_files::ReadValue<Integer>(T.Db(), "Kdata.blb", BlockOffset(block) + 4));
         raw_files::PatchValue<Integer>(T.Db(), "Kdata.blb", BlockOffset(block) + 4, first);
       },
       {"Recursive intra-block pointer in BLOB file for physical record # 4 (logical record ID of 4)"},
       {"Recursive intra-block pointer in BLOB file for physical record # 4 (logical record ID of 4), error fixed"},
       [](TRows&) {}},
      {"field offset past the record's end",
       [](RepairTest& T) {
         // The offset of the second definition (Name, a key field); the records are not read at it.
         raw_files::PatchValue<Word>(T.Db(), "Kdata.dat", 512 + 768 + 172, static_cast<Word>(T.RecordSize + 900));
       },
       {"Invalid field offset for field Name in table header"},
       {"Invalid field offset for field Name in table header, error fixed"},
       [](TRows&) {}},
      {"wrong record count",
       [](RepairTest& T) { raw_files::PatchValue<Integer>(T.Db(), "Kdata.dat", kDataHeaderRecordCount, 99); },
       {"Invalid total record count of 99"},
       {"Invalid total record count of 99, error fixed"},
       [](TRows&) {}},
      {"counters below the largest values",
       [](RepairTest& T) {
         raw_files::PatchValue<Integer>(T.Db(), "Kdata.dat", kDataHeaderLastRecordID, 2);
         raw_files::PatchValue<Integer>(T.Db(), "Kdata.dat", kDataHeaderAutoIncValue, 1);
       },
       {"Invalid next available record ID of 2", "Invalid next available auto-increment value of 1"},
       {"Invalid next available record ID of 2, error fixed",
        "Invalid next available auto-increment value of 1, error fixed"},
       [](TRows&) {}},
      {"missing index key", [](RepairTest& T) { T.DropKey(3, 1); },
       {"Indexes do not match record data and are invalid"},
       {"Indexes do not match record data and are invalid, starting to fix indexes", "Invalid indexes fixed"},
       [](TRows&) {}},
      {"free chain head outside the file",
       [](RepairTest& T) { raw_files::PatchValue<Integer>(T.Db(), "Kdata.dat", kHeaderFreeHead, 999); },
       {"Invalid next free record pointer"},
       {"Invalid next free record pointer, error fixed"},
       [](TRows&) {}},
      // The free chain: record 7 is the one free record, the head of the chain with link 0.
      {"free chain head at a live record",
       [](RepairTest& T) { raw_files::PatchValue<Integer>(T.Db(), "Kdata.dat", kHeaderFreeHead, 3); },
       {"Invalid free record chain"},
       {"Invalid free record chain, error fixed"},
       [](TRows&) {}},
      {"free record linked to a live record",
       [](RepairTest& T) { raw_files::PatchValue<Integer>(T.Db(), "Kdata.dat", T.RecordOffset(7) + kRecordNextFree, 2); },
       {"Invalid free record chain"},
       {"Invalid free record chain, error fixed"},
       [](TRows&) {}},
      {"free record linked to itself",
       [](RepairTest& T) { raw_files::PatchValue<Integer>(T.Db(), "Kdata.dat", T.RecordOffset(7) + kRecordNextFree, 7); },
       {"Invalid free record chain"},
       {"Invalid free record chain, error fixed"},
       [](TRows&) {}},
      {"free record left out of the chain",
       [](RepairTest& T) { raw_files::PatchValue<Integer>(T.Db(), "Kdata.dat", kHeaderFreeHead, 0); },
       {"Invalid free record chain"},
       {"Invalid free record chain, error fixed"},
       [](TRows&) {}},
      // Used sizes: record 4's value (150 bytes) fills blocks of 46, 46, 46 and 12 bytes. The chain holds the
      // whole value; only the size field is wrong.
      {"middle block claiming more than a block holds",
       [](RepairTest& T) { T.PatchUsedSize(4, 1, 100); },
       {"Invalid block size in BLOB file for physical record # 4 (logical record ID of 4)"},
       {"Invalid block size in BLOB file for physical record # 4 (logical record ID of 4), error fixed"},
       [](TRows&) {}},
      {"middle block claiming less than it holds",
       [](RepairTest& T) { T.PatchUsedSize(4, 2, 20); },
       {"Invalid block size in BLOB file for physical record # 4 (logical record ID of 4)"},
       {"Invalid block size in BLOB file for physical record # 4 (logical record ID of 4), error fixed"},
       [](TRows&) {}},
      {"last block claiming more than the value holds",
       [](RepairTest& T) { T.PatchUsedSize(4, 3, 40); },
       {"Invalid block size in BLOB file for physical record # 4 (logical record ID of 4)"},
       {"Invalid block size in BLOB file for physical record # 4 (logical record ID of 4), error fixed"},
       [](TRows&) {}},
      // A chain that ends early keeps what its blocks hold, and its total says so.
      {"middle block claiming more than a block holds in a cut chain",
       [](RepairTest& T) {
         T.PatchUsedSize(4, 1, 100);
         raw_files::PatchValue<Integer>(T.Db(), "Kdata.blb", BlockOffset(T.BlockOf(4, 2)) + kBlockNext, 0);
       },
       {"Invalid block size in BLOB file for physical record # 4 (logical record ID of 4)",
        "BLOB size mismatch in BLOB file for physical record # 4 (logical record ID of 4)"},
       {"Invalid block size in BLOB file for physical record # 4 (logical record ID of 4), error fixed",
        "BLOB size mismatch in BLOB file for physical record # 4 (logical record ID of 4), error fixed"},
       [](TRows& Rows) { Rows[4].Note.resize(92); }},
      // Records 3 (100 bytes: 46, 46, 8) and 4 exchange their second blocks: each first block leads into the
      // other value's chain, whose blocks name their own prior blocks.
      {"two chains with exchanged middle blocks", exchange(false), exchangedVerify, exchangedRepair, cutBoth},
      // The same with the totals exchanged too: each chain then holds as much as its total says, and only the
      // prior links show that its tail belongs to the other value.
      {"two chains with exchanged middle blocks and totals", exchange(true), exchangedVerify, exchangedRepair,
       cutBoth},
      {"record written by a marking cursor",
       [](RepairTest& T) { raw_files::PatchValue<Byte>(T.Db(), "Kdata.dat", T.RecordOffset(4), kRecordStatusMarked); },
       {}, {}, [](TRows&) {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // A case whose damage is left in the table fails on its own, without hiding the cases after it.
    try {
      MakeKdata();
      TRows expected = WholeTable();
      ASSERT_EQ(6u, expected.size());
      c.Damage(*this);
      const std::string damaged = Files();
      Lines findings;
      EXPECT_EQ(c.Verify.empty(), Run(true, findings));
      EXPECT_EQ(c.Verify, findings);
      EXPECT_EQ(damaged, Files()) << "the verification wrote";
      EXPECT_EQ(c.Repair.empty(), Run(false, findings));
      EXPECT_EQ(c.Repair, findings);
      EXPECT_TRUE(Run(true, findings));
      EXPECT_EQ(Lines{}, findings);
      c.Expect(expected);
      EXPECT_EQ(expected, WholeTable());
      // The repaired counters hand out what no record has yet.
      TDataCursor* check = OpenCursor("Kdata", Db());
      const Integer last = check->GetLastRecordID();
      EXPECT_GE(last, 7);
      for (const auto& row : expected) EXPECT_LE(row.second.RecordID, last);
      EXPECT_GE(check->GetNextAutoIncValue(), 6);
      check->CloseCursor(false);
    } catch (const Exception& e) {
      ADD_FAILURE() << "raised: " << e.Message();
      Cursors.clear();
    }
  }
}

// An append takes its record from the free chain only when the chain leads to a free record: a damaged link
// is refused as corruption with every record kept, and after a repair the appends reuse the free record.
TEST_P(RepairTest, AnAppendRefusesAFreeChainEntryThatIsNotAFreeRecord) {
  struct TCase {
    const char* Name;
    Int64 At;  // 0: the chain's head in the data header
    Integer Link;
    Integer Taken;  // appends that succeed before the refused one
  };
  MakeKdata();
  const TCase cases[] = {
      {"head at a live record", 0, 3, 0},
      {"free record linked to a live record", RecordOffset(7) + kRecordNextFree, 2, 1},
      {"free record linked to itself", RecordOffset(7) + kRecordNextFree, 7, 1},
      {"free record linked past the file's end", RecordOffset(7) + kRecordNextFree, 99, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    MakeKdata();
    TRows expected = WholeTable();
    raw_files::PatchValue<Integer>(Db(), "Kdata.dat", c.At == 0 ? kHeaderFreeHead : c.At, c.Link);
    {
      TDataCursor* t = OpenCursor("Kdata", Db());
      Integer id = 10;
      for (Integer i = 0; i < c.Taken; ++i, ++id) Append(*t, id, NameOf(id - 8), "");
      EXPECT_EQ(ROVADA_FILECORRUPT, EngineErrorCode([&] { Append(*t, id, "zz", ""); }));
      t->CloseCursor(false);
    }
    const TRows rows = WholeTable();
    EXPECT_EQ(expected.size() + static_cast<size_t>(c.Taken), rows.size());
    for (const auto& row : expected) EXPECT_EQ(row.second, rows.at(row.first)) << "Id " << row.first;
    // The appends that succeeded reused the free record 7; none went past the file's end.
    EXPECT_EQ(8, raw_files::ReadValue<Integer>(Db(), "Kdata.dat", kHeaderNextUnit));
    Lines findings;
    EXPECT_FALSE(Run(false, findings));
    EXPECT_TRUE(Run(true, findings));
    EXPECT_EQ(Lines{}, findings);
    TDataCursor* t = OpenCursor("Kdata", Db());
    Append(*t, 20, "zz", "");
    Append(*t, 21, "zy", "");
    t->CloseCursor(false);
    EXPECT_EQ(expected.size() + static_cast<size_t>(c.Taken) + 2, WholeTable().size());
  }
}

// An index file whose header cannot be read keeps its index definitions in the descriptors behind it: a
// verification reports the header, a repair makes it anew and rebuilds every index from the records.
TEST_P(RepairTest, AnUnreadableIndexHeaderIsMadeAnewAndTheIndexesRebuilt) {
  MakeKdata();
  const TRows expected = WholeTable();
  raw_files::Patch(Db(), "Kdata.idx", 0, std::string(512, '\0').data(), 512);
  const std::string damaged = Files();
  Lines findings;
  EXPECT_FALSE(Run(true, findings));
  EXPECT_EQ((Lines{"Invalid or corrupt index file header", "Indexes do not match record data and are invalid"}),
            findings);
  EXPECT_EQ(damaged, Files()) << "the verification wrote";
  EXPECT_FALSE(Run(false, findings));
  EXPECT_EQ((Lines{"Invalid or corrupt index file header, error fixed",
                   "Indexes do not match record data and are invalid, starting to fix indexes",
                   "Invalid indexes fixed"}),
            findings);
  EXPECT_TRUE(Run(true, findings));
  EXPECT_EQ(Lines{}, findings);
  EXPECT_EQ(expected, WholeTable());
  // The unique index is back in force.
  TDataCursor* t = OpenCursor("Kdata", Db());
  EXPECT_EQ(2, t->GetIndexCount());
  EXPECT_EQ(ROVADA_KEYVIOL, EngineErrorCode([&] { Append(*t, 3, "zz", ""); }));
  t->CloseCursor(false);
}

// The cursor that repairs was opened with the stored record size; once the header repair mends it, every
// record is read, changed and written at the size the definitions give, neither past its place nor cut short.
TEST_P(RepairTest, ARepairedRecordSizeIsTheOneRecordsAreWrittenAt) {
  for (const Integer wrongBy : {8, 64, -8}) {
    SCOPED_TRACE(wrongBy);
    MakeKdata();
    TRows expected = WholeTable();
    raw_files::PatchValue<Word>(Db(), "Kdata.dat", kDataHeaderRecordSize, static_cast<Word>(RecordSize + wrongBy));
    // Record 4 gets a new RecordID in the repair, so that the record pass changes a record.
    raw_files::PatchValue<Integer>(Db(), "Kdata.dat", RecordOffset(4) + 5, 2);
    Lines findings;
    EXPECT_FALSE(Run(false, findings));
    ASSERT_FALSE(findings.empty());
    EXPECT_EQ("Invalid physical record length in table header, error fixed", findings.front());
    EXPECT_EQ(RecordSize, raw_files::ReadValue<Word>(Db(), "Kdata.dat", kDataHeaderRecordSize));
    EXPECT_TRUE(Run(true, findings));
    EXPECT_EQ(Lines{}, findings);
    expected[4].RecordID = 8;
    EXPECT_EQ(expected, WholeTable());
  }
}

// A verification leaves the stored length as it is; records shorter than their fields are not read at it.
TEST_P(RepairTest, AVerificationStopsAtARecordSizeShorterThanTheFields) {
  MakeKdata();
  const TRows expected = WholeTable();
  raw_files::PatchValue<Word>(Db(), "Kdata.dat", kDataHeaderRecordSize, 16);
  Lines findings;
  EXPECT_FALSE(Run(true, findings));
  EXPECT_EQ(Lines{"Invalid physical record length in table header"}, findings);
  EXPECT_EQ(16, raw_files::ReadValue<Word>(Db(), "Kdata.dat", kDataHeaderRecordSize));
  EXPECT_FALSE(Run(false, findings));
  EXPECT_TRUE(Run(true, findings));
  EXPECT_EQ(expected, WholeTable());
}

// A header claiming records far past the file's end: the verification reads the records the file holds.
TEST_P(RepairTest, AVerificationReadsOnlyTheRecordsTheFileHolds) {
  MakeKdata();
  const TRows expected = WholeTable();
  raw_files::PatchValue<Integer>(Db(), "Kdata.dat", kHeaderNextUnit, 50000000);
  Lines findings;
  EXPECT_FALSE(Run(true, findings));
  for (const AnsiString& line : findings) EXPECT_EQ(AnsiString::npos, line.find("Unexpected error")) << line;
  EXPECT_FALSE(Run(false, findings));
  EXPECT_TRUE(Run(true, findings));
  EXPECT_EQ(expected, WholeTable());
}

TEST_P(RepairTest, VerifyOfATableOpenElsewhereOrReadOnlyIsRefusedBeforeAnythingHappens) {
  MakeKdata();
  TDataCursor* shared = NewCursor("Kdata", Db());
  EXPECT_EQ(ROVADA_NEEDEXCLACCESS, EngineErrorCode([&] { shared->RepairTable(true, false, false, false, 0, 0); }));
  TDataCursor* readOnly = NewCursor("Kdata", Db());
  readOnly->Exclusive = true;
  readOnly->ReadOnly = true;
  EXPECT_EQ(ROVADA_OSEACCES, EngineErrorCode([&] { readOnly->RepairTable(false, false, false, false, 0, 0); }));
  // A read-only cursor may verify.
  EXPECT_TRUE(readOnly->RepairTable(true, false, false, false, 0, 0));
  EXPECT_TRUE(readOnly->ReadOnly);
  TDataCursor* open = OpenCursor("Kdata", Db());
  EXPECT_EQ(ROVADA_TABLEOPEN, EngineErrorCode([&] { open->RepairTable(true, false, false, false, 0, 0); }));
}

TEST_P(RepairTest, UndeleteMakesEveryDeletedRecordVisibleAndRebuildsTheIndexes) {
  MakeKdata();
  {
    TDataCursor c(Db());
    c.SetTableName("Kdata");
    c.OpenCursor();
    for (Integer id : {2, 4, 5}) Delete(c, id);
    c.CloseCursor(false);
  }
  ASSERT_EQ(3u, WholeTable().size());
  Lines findings;
  EXPECT_FALSE(Run(false, findings, false, true));
  EXPECT_EQ(Lines{"Record count adjusted to reflect undeleted records"}, findings);
  const TRows rows = WholeTable();
  std::set<Integer> ids;
  for (const auto& row : rows) ids.insert(row.first);
  EXPECT_EQ((std::set<Integer>{1, 2, 3, 4, 5, 6, 7}), ids);
  // The values of the undeleted records are back; their BLOBs were emptied when they were deleted.
  EXPECT_EQ("dd", rows.at(4).Name);
  EXPECT_EQ("", rows.at(4).Note);
  EXPECT_TRUE(Run(true, findings));
}

TEST_P(RepairTest, AUniqueIndexOverDuplicatesLosesARecordOnlyWhenTheCallbackAgrees) {
  for (const bool agree : {false, true}) {
    SCOPED_TRACE(agree);
    MakeKdata();
    // Record 5 gets the Id of record 2 (and so a wrong checksum and a key missing from both Id indexes).
    raw_files::PatchValue<Integer>(Db(), "Kdata.dat", FieldOffset(5, 1) + 1, 2);
    std::vector<std::pair<Byte, std::string>> asked;
    AnswerLosses = [&](TObject*, Byte Cause, const AnsiString& Context, bool& Continue, bool&) {
      asked.emplace_back(Cause, Context);
      Continue = agree;
    };
    Lines findings;
    const Lines fixed = {
        "Checksum for physical record # 5 (logical record ID of 5) is invalid and the data is most likely "
        "corrupted, error fixed",
        "Indexes do not match record data and are invalid, starting to fix indexes"};
    if (!agree) {
      EXPECT_EQ(ROVADA_KEYVIOL, EngineErrorCode([&] { Run(false, findings); }));
      EXPECT_EQ(1u, asked.size());
      // Every record and BLOB is still there, and the table opens.
      TDataCursor* c = OpenCursor("Kdata", Db());
      c->SetIndexNo(255);
      c->SetToBegin();
      EXPECT_EQ(6u, cursor_test::NextIds(c).size());
      c->CloseCursor(false);
      continue;
    }
    EXPECT_FALSE(Run(false, findings));
    Lines want = fixed;
    want.push_back(
        "Error rebuilding index keys for physical record # 5 (logical record ID of 5), error fixed but physical "
        "record deleted");
    want.push_back("Invalid indexes fixed");
    EXPECT_EQ(want, findings);
    ASSERT_EQ(1u, asked.size());
    EXPECT_EQ(dlKeyViolation, asked[0].first);
    EXPECT_EQ("ById", asked[0].second);
    const TRows rows = WholeTable();
    EXPECT_EQ(5u, rows.size());
    EXPECT_EQ("bb", rows.at(2).Name);
    EXPECT_EQ(0u, rows.count(5));
    EXPECT_TRUE(Run(true, findings));
  }
}

TEST_P(RepairTest, AForeignBlobStampDropsTheBlobUnlessStampsAreAccepted) {
  for (const bool accept : {false, true}) {
    SCOPED_TRACE(accept);
    MakeKdata();
    const Integer first = FirstBlockOf(3);
    raw_files::PatchValue<Integer>(Db(), "Kdata.blb", BlockOffset(first) + kBlockStamp, 4711);
    Lines findings;
    EXPECT_EQ(accept, Run(true, findings, accept));
    EXPECT_EQ(accept ? Lines{} : Lines{"Invalid BLOB offset in BLOB file for physical record # 3 (logical record ID of 3)"},
              findings);
    EXPECT_EQ(accept, Run(false, findings, accept));
    const TRows rows = WholeTable();
    EXPECT_EQ(accept ? NoteOf(3) : std::string(), rows.at(3).Note);
    EXPECT_TRUE(Run(true, findings));
  }
}

TEST_P(RepairTest, VerifyNeverWritesEvenWhenAskedToRebuildAndUndelete) {
  MakeKdata();
  DropKey(2, 2);
  const std::string damaged = Files();
  Lines findings;
  EXPECT_FALSE(Run(true, findings, true, true, true));
  EXPECT_EQ(Lines{"Indexes do not match record data and are invalid"}, findings);
  EXPECT_EQ(damaged, Files());
}

// ---- The remote request ----

class RemoteRepairTest : public cursor_test::RemoteTest {
 protected:
  RemoteRepairTest() {
    Cursor->SetTableName("Kdata");
    Cursor->Exclusive = true;
  }
};

TEST_F(RemoteRepairTest, TheRequestCarriesTheFlagsInTheirOrderAndTheServersLinesReachTheLog) {
  Lines log;
  Cursor->MaintenanceLog.Proc = [&](TObject*, const AnsiString& Text) { log.push_back(Text); };
  // A log line called back during the request, then the answer.
  Channel->Replies.push_back({kReplyCallback, 5, {"Invalid total record count of 3"}});
  Channel->Replies.push_back({0, 0, {F::ByteItem(0)}});
  EXPECT_FALSE(Cursor->RepairTable(true, true, false, false, 7, 9));
  ASSERT_EQ(1u, Channel->Requests.size());
  EXPECT_EQ(490, Channel->Requests[0].Code);
  const std::vector<std::string> want = {F::IntegerItem(5), "Kdata",         F::ByteItem(1), F::ByteItem(1),
                                         F::ByteItem(9),    F::ByteItem(7), F::ByteItem(0)};
  EXPECT_EQ(want, Channel->Requests[0].Items);
  EXPECT_EQ(Lines{"Invalid total record count of 3"}, log);
}

}  // namespace
