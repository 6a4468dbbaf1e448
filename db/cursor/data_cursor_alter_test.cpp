// Tests of altering tables: which changes copy the records, which rebuild indexes and which only rewrite
// definitions; the data-lost questions and what the answers (or no callback) keep; backups; a failing file
// step at each place; the remote request; and a long random run of alterations checked against a model of
// the table kept apart from the engine.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "cmake/test_child.h"
#include "db/cursor/cursor_test_support.h"
#include "db/cursor/data_cursor.h"
#include "db/cursor/data_table.h"
#include "db/cursor/raw_table_files_test_support.h"
#include "db/cursor/table_files.h"
#include "db/engine/data_engine.h"
#include "db/engine/data_session.h"
#include "db/engine/engine_errors.h"
#include "db/storage/blob_file.h"
#include "db/storage/field_keys.h"
#include "db/storage/storage_engine.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/host_path.h"
#include "platform/rtl/string_list.h"

namespace {

using cursor_test::EngineErrorCode;
using cursor_test::Field;
using cursor_test::TFailingDisk;

// ---- The model ----

enum class TKind { Integer, LargeInt, Float, String, Memo };

// Size counts only for strings, as the largest number of letters, and is 0 otherwise. FieldNo is
// what the engine pairs old and new fields by, so a changed field must keep its number to keep its
// values.
struct TModelField {
  SmallInt FieldNo = 0;
  std::string Name;
  TKind Kind = TKind::Integer;
  Word Size = 0;
};

// Holds a value of any kind. Only the member for its kind is set and the others keep their
// defaults, so two values can be compared without knowing the kind.
struct TValue {
  bool Null = true;
  Int64 I = 0;
  double F = 0;
  std::string S;
  bool operator==(const TValue& o) const { return Null == o.Null && (Null || (I == o.I && F == o.F && S == o.S)); }
  // Needed for the sets in RemoveDuplicates. Null comes before every value, and two nulls are
  // equivalent, so a second null counts as a duplicate in a unique index.
  bool operator<(const TValue& o) const {
    if (Null != o.Null) return Null;
    return std::tie(I, F, S) < std::tie(o.I, o.F, o.S);
  }
};

// An index of one field, held by the field's name, so it survives renumbering; Descriptors turns
// the name into the current field number.
struct TModelIndex {
  std::string Name;
  std::string Field;
  bool Unique = false;
};

using TRecords = std::map<Integer, std::vector<TValue>>;  // RecordID -> values by field position

// Each record has one value for each entry of Fields, in the same order. A change that adds or
// removes a field must therefore do the same at that position in every record.
struct TModel {
  std::vector<TModelField> Fields;
  std::vector<TModelIndex> Indexes;
  TRecords Records;
  Integer BlockSize = 64;
  std::string Description;

  // The position counts from 0, one less than the engine's field position; -1 means that no field
  // has the name.
  Integer Position(const std::string& Name) const {
    for (size_t i = 0; i < Fields.size(); ++i) {
      if (Fields[i].Name == Name) return static_cast<Integer>(i);
    }
    return -1;
  }
  // One more than the highest number, not the number of fields plus one: fields 1 and 3 give 4.
  // The new field then matches none of the old table's fields and starts out null.
  SmallInt NextFieldNo() const {
    SmallInt most = 0;
    for (const TModelField& f : Fields) most = std::max(most, f.FieldNo);
    return static_cast<SmallInt>(most + 1);
  }
  // A full copy numbers the fields by position.
  void Renumber() {
    // Keeps step with RenumberFields at the end of a full copy. Dropping the first of three fields
    // leaves numbers 2 and 3 here, while the table has 1 and 2.
    for (size_t i = 0; i < Fields.size(); ++i) Fields[i].FieldNo = static_cast<SmallInt>(i + 1);
  }
  // Records in RecordID order (the physical order the engine keeps here) that a unique index would hold a
  // second time leave; their number.
  Integer RemoveDuplicates() {
    // One set of values seen so far for each unique index, beside the position of its field.
    std::vector<std::pair<Integer, std::set<TValue>>> seen;
    for (const TModelIndex& index : Indexes) {
      if (index.Unique) seen.emplace_back(Position(index.Field), std::set<TValue>());
    }
    Integer removed = 0;
    for (auto it = Records.begin(); it != Records.end();) {
      bool duplicate = false;
      // A record is tested against all the sets before it is added to any, as in the engine's
      // rebuild. With A and B both unique and the records (1, x), (1, y), (2, y), the second goes
      // because of A, and as its y was never noted the third stays.
      for (auto& s : seen) duplicate = duplicate || s.second.count(it->second[static_cast<size_t>(s.first)]) != 0;
      if (duplicate) {
        // erase returns the next record, so the iterator is not moved again.
        it = Records.erase(it);
        ++removed;
        continue;
      }
      for (auto& s : seen) s.second.insert(it->second[static_cast<size_t>(s.first)]);
      ++it;
    }
    return removed;
  }
};

// Only a string passes a size; a memo is a blob field with the memo subtype.
TFieldDescriptor Descriptor(const TModelField& F) {
  switch (F.Kind) {
    case TKind::Integer:
      return Field(F.FieldNo, F.Name, ftInteger);
    case TKind::LargeInt:
      return Field(F.FieldNo, F.Name, ftLargeInt);
    case TKind::Float:
      return Field(F.FieldNo, F.Name, ftFloat);
    case TKind::String:
      return Field(F.FieldNo, F.Name, ftString, F.Size);
    case TKind::Memo:
      return Field(F.FieldNo, F.Name, ftBlob, 0, fstMemo);
  }
  return TFieldDescriptor();
}

// The value a conversion leaves, or none (the value is lost).
bool Convert(const TValue& From, const TModelField& Old, const TModelField& New, TValue& To) {
  // Covers just the conversions the random test makes: string to string, and whole numbers to each
  // other, to float or to string. From must not be null. After a false return the caller stores a
  // null itself.
  To = TValue();
  To.Null = false;
  if (Old.Kind == TKind::String && New.Kind == TKind::String) {
    if (From.S.size() > New.Size) return false;
    To.S = From.S;
    return true;
  }
  if (New.Kind == TKind::String) {
    // The sign takes a place too: -100 needs four letters and is lost in a string of size 3.
    To.S = std::to_string(From.I);
    return To.S.size() <= New.Size;
  }
  if (New.Kind == TKind::Float) {
    To.F = static_cast<double>(From.I);
    return true;
  }
  // No range check is needed: the whole numbers in these tests lie between -100 and 299 and fit
  // either type.
  To.I = From.I;
  return true;
}

// ---- The engine side ----

class AlterTest : public cursor_test::CursorTest, public ::testing::WithParamInterface<bool> {
 public:
  // The test parameter chooses the database: true for memory, false for a folder.
  TDataDirectory* Db() { return GetParam() ? MemoryDatabase : FolderDatabase; }

  // One call of the data-lost callback, kept in the order of the calls.
  struct TLoss {
    Byte Cause;
    std::string Context;
  };
  std::vector<TLoss> Losses;
  bool GoOn = true;
  // The callback sets StopAsking once this many losses are recorded; the default lies far beyond
  // what a test reaches.
  Integer StopAskingAfter = 1 << 30;
  bool WithCallback = true;

  // Makes the model's table with its records.
  void Create(const TModel& M) {
    // The records are written in the order of their map, which is by RecordID, so physical order
    // and RecordID order agree. RemoveDuplicates depends on this to know which of two equal
    // records comes first.
    TDataCursor c(Db());
    c.SetTableName("Kdata");
    c.Exclusive = true;
    std::vector<TFieldDescriptor> fields;
    for (const TModelField& f : M.Fields) fields.push_back(Descriptor(f));
    std::vector<TIndexDescriptor> descriptors = Descriptors(M);
    c.CreateTable(0, 0, true, descriptors.data(), static_cast<Integer>(M.Indexes.size()), fields.data(),
                  static_cast<Integer>(fields.size()), true, TCharSet(), TCharSet(), nullptr, 0, M.BlockSize, 1024,
                  M.Description, "", false, 0);
    // Set before the first append, so that the table takes the model's RecordIDs; Read later finds
    // the records by them.
    c.KeepRecordIdentity = true;
    for (const auto& r : M.Records) {
      std::vector<Byte> record(c.RecordSize, 0);
      c.InitRecord(record.data());
      for (size_t p = 0; p < M.Fields.size(); ++p) Put(c, static_cast<Integer>(p + 1), M.Fields[p], r.second[p], record);
      TDataCursor::SetRecordID(record.data(), r.first);
      c.AppendRecord(record.data(), false, false, false, false, true);
      c.FreeAllBlobs(true, false);
    }
    c.CloseCursor(false);
  }

  // N counts from 1, as the engine's field positions do, and the record must have been through
  // InitRecord.
  static void Put(TDataCursor& C, Integer N, const TModelField& F, const TValue& V, std::vector<Byte>& Record) {
    if (V.Null) {
      C.PutField(N, Record.data(), false, false, nullptr);
      return;
    }
    switch (F.Kind) {
      case TKind::Integer: {
        // The field holds 4 bytes while the model keeps 8, so the value is narrowed into a
        // variable of the right size before its address is passed.
        const Integer v = static_cast<Integer>(V.I);
        C.PutField(N, Record.data(), false, false, &v);
        break;
      }
      case TKind::LargeInt:
        C.PutField(N, Record.data(), false, false, &V.I);
        break;
      case TKind::Float:
        C.PutField(N, Record.data(), false, false, &V.F);
        break;
      case TKind::String: {
        // One byte longer than the field and filled with zeros, so a text of full length still
        // ends in a zero. V.S must not be longer than F.Size.
        std::vector<char> text(static_cast<size_t>(F.Size) + 1, 0);
        std::memcpy(text.data(), V.S.data(), V.S.size());
        C.PutField(N, Record.data(), false, false, text.data());
        break;
      }
      case TKind::Memo: {
        // An empty memo writes nothing and leaves the field as InitRecord set it; Read reports
        // such a memo as null.
        if (V.S.empty()) break;
        Integer size = 0;
        // The blob is opened for writing before its bytes are put. It stays open here, and Create
        // lets go of it after the record is appended.
        C.OpenBlob(N, Record.data(), false, size, false, false, kBlobOpenWrite);
        C.PutBlob(N, Record.data(), false, static_cast<Integer>(V.S.size()), V.S.data(), 0);
        break;
      }
    }
  }

  static std::vector<TIndexDescriptor> Descriptors(const TModel& M) {
    std::vector<TIndexDescriptor> d(kIndexSlotCount);
    for (size_t i = 0; i < M.Indexes.size(); ++i) {
      const Integer p = M.Position(M.Indexes[i].Field);
      // The model's first index goes into slot 1 and slot 0 keeps its default, since the model has
      // no counterpart for it. The indexed field must exist: a position of -1 would be used as a
      // subscript.
      d[i + 1] = cursor_test::Index(M.Indexes[i].Name, {M.Fields[static_cast<size_t>(p)].FieldNo}, M.Indexes[i].Unique);
    }
    return d;
  }

  // Alters the table to the model's definitions.
  void Alter(const TModel& M, bool NoBackup = true) {
    // Losses is added to and not cleared, so a test that alters more than once clears it in
    // between when it counts.
    TDataCursor* c = NewCursor("Kdata", Db());
    c->Exclusive = true;
    if (WithCallback) {
      c->DataLost.Proc = [this](TObject*, Byte Cause, const AnsiString& Context, bool& Continue, bool& StopAsking) {
        Losses.push_back({Cause, Context});
        Continue = GoOn;
        if (static_cast<Integer>(Losses.size()) >= StopAskingAfter) StopAsking = true;
      };
    }
    std::vector<TFieldDescriptor> fields;
    for (const TModelField& f : M.Fields) fields.push_back(Descriptor(f));
    std::vector<TIndexDescriptor> descriptors = Descriptors(M);
    // Besides the fields, indexes, description and block size, the arguments repeat what Create
    // used or ask to keep what is there: locale 0, no encryption, pages of 1024, autoincrement -1,
    // no word list and default character sets. None of these can cause a copy, so what the
    // alteration does depends on the model alone.
    c->AlterTable(0, 0, 0, false, "", M.Description, 1024, M.BlockSize, -1, fields.data(),
                  static_cast<Integer>(fields.size()), descriptors.data(), static_cast<Integer>(M.Indexes.size()),
                  nullptr, TCharSet(), TCharSet(), NoBackup, false, false);
    // A successful alteration leaves the cursor closed. When it raises, the exception passes this
    // line and goes to the test.
    EXPECT_FALSE(c->IsOpen);
  }

  // The table as the engine holds it, in the model's terms (read through a fresh cursor).
  TModel Read() {
    TModel m;
    TDataCursor c(Db());
    c.SetTableName("Kdata");
    c.OpenCursor();
    for (Integer n = 1; n <= c.FieldCount; ++n) {
      const TCursorField* f = c.GetFieldDefinition(n);
      TModelField mf;
      mf.FieldNo = f->FieldNo;
      mf.Name = f->Name;
      mf.Size = f->Size;
      // Any other type is taken as Integer, which is enough for the five kinds the model knows.
      mf.Kind = f->DataType == ftBlob       ? TKind::Memo
                : f->DataType == ftString   ? TKind::String
                : f->DataType == ftFloat    ? TKind::Float
                : f->DataType == ftLargeInt ? TKind::LargeInt
                                            : TKind::Integer;
      m.Fields.push_back(mf);
    }
    // Starts at slot 1, to match the slots Descriptors fills.
    for (Integer slot = 1; slot <= c.GetIndexCount(); ++slot) {
      const TIndexDescriptor d = c.GetIndexDefinition(slot);
      TModelIndex index;
      index.Name = d.Name();
      index.Unique = d.Unique();
      // The index knows its field by number, which is turned back into a name. If no field has
      // that number the name stays empty, and ExpectEqual reports the difference.
      for (const TModelField& f : m.Fields) {
        if (f.FieldNo == d.FieldNumber(0)) index.Field = f.Name;
      }
      m.Indexes.push_back(index);
    }
    m.BlockSize = c.GetBlobBlockSize();
    m.Description = c.GetTableDescription();
    c.SetIndexNo(kPhysicalOrderIndex);
    c.SetToBegin();
    std::vector<Byte> r(c.RecordSize);
    std::vector<Byte> value(600);
    while (c.GetNextRecord(r.data()) == ROVADA_NONE) {
      std::vector<TValue> values;
      for (Integer n = 1; n <= c.FieldCount; ++n) {
        const TModelField& f = m.Fields[static_cast<size_t>(n - 1)];
        TValue v;
        bool isNull = true;
        // Cleared for each field, so that a short text or number is not followed by the rest of
        // the one before it.
        std::fill(value.begin(), value.end(), 0);
        c.GetField(n, r.data(), isNull, value.data());
        v.Null = isNull;
        // For a memo, null is decided by its size and not by the flag from GetField, so an empty
        // memo and a missing one read the same, as they do in the model.
        if (f.Kind == TKind::Memo) {
          Integer size = 0;
          c.OpenBlob(n, r.data(), false, size, false, false, kBlobOpenRead);
          v.S.assign(static_cast<size_t>(size), '\0');
          Integer count = 0;
          // Nothing is read from an empty blob. The blob is freed after each memo, so none stays
          // open from one record to the next.
          if (size > 0) c.GetBlob(n, r.data(), false, count, size, &v.S[0], 0);
          c.FreeBlob(n, r.data(), true, false);
          v.Null = size == 0;
          if (v.Null) v.S.clear();
        } else if (!isNull) {
          switch (f.Kind) {
            case TKind::Integer: {
              Integer i = 0;
              // Copied bytewise because the buffer is plain bytes; 4 for an Integer, 8 for the
              // other two numbers.
              std::memcpy(&i, value.data(), 4);
              v.I = i;
              break;
            }
            case TKind::LargeInt:
              std::memcpy(&v.I, value.data(), 8);
              break;
            case TKind::Float:
              std::memcpy(&v.F, value.data(), 8);
              break;
            default:
              v.S = reinterpret_cast<const char*>(value.data());
              break;
          }
        }
        values.push_back(v);
      }
      // Two stored records with the same RecordID would fall together here, and the count compared
      // in ExpectEqual would come out too low.
      m.Records[TDataCursor::GetRecordID(r.data())] = values;
    }
    c.CloseCursor(false);
    return m;
  }

  // A wrong number of fields or indexes ends the comparison, as the loops use Want's positions on
  // Got. The ASSERT lines leave only this function; the calling test goes on. Field sizes are not
  // compared.
  void ExpectEqual(const TModel& Want, const TModel& Got) {
    ASSERT_EQ(Want.Fields.size(), Got.Fields.size());
    for (size_t i = 0; i < Want.Fields.size(); ++i) {
      EXPECT_EQ(Want.Fields[i].Name, Got.Fields[i].Name);
      EXPECT_EQ(Want.Fields[i].FieldNo, Got.Fields[i].FieldNo) << Want.Fields[i].Name;
      EXPECT_TRUE(Want.Fields[i].Kind == Got.Fields[i].Kind) << Want.Fields[i].Name;
    }
    ASSERT_EQ(Want.Indexes.size(), Got.Indexes.size());
    for (size_t i = 0; i < Want.Indexes.size(); ++i) {
      EXPECT_EQ(Want.Indexes[i].Name, Got.Indexes[i].Name);
      EXPECT_EQ(Want.Indexes[i].Field, Got.Indexes[i].Field);
      EXPECT_EQ(Want.Indexes[i].Unique, Got.Indexes[i].Unique);
    }
    EXPECT_EQ(Want.BlockSize, Got.BlockSize);
    EXPECT_EQ(Want.Description, Got.Description);
    // Compared before the records themselves, since a failure here shows both numbers while the
    // comparison of the maps can only say that they differ.
    EXPECT_EQ(Want.Records.size(), Got.Records.size());
    EXPECT_TRUE(Want.Records == Got.Records);
  }

  bool Verify() {
    TDataCursor* c = NewCursor("Kdata", Db());
    c->Exclusive = true;
    std::vector<std::string> lines;
    // The lines of the check are collected and become test failures only when the table is not
    // sound, so a good run prints nothing.
    c->MaintenanceLog.Proc = [&](TObject*, const AnsiString& Text) { lines.push_back(Text); };
    const bool sound = c->RepairTable(true, false, false, false, 0, 0);
    if (!sound) {
      for (const std::string& l : lines) ADD_FAILURE() << l;
    }
    return sound;
  }

  // Integers, strings and a memo, with duplicates in every column.
  static TModel Sample(Integer Count, std::mt19937& Random) {
    // The memo comes first, so adding, dropping and converting the fields after it also exercises
    // records whose blob reference lies in front.
    TModel m;
    m.Fields = {{1, "Memo", TKind::Memo, 0}, {2, "A", TKind::Integer, 0}, {3, "B", TKind::String, 8},
                {4, "C", TKind::LargeInt, 0}};
    for (Integer id = 1; id <= Count; ++id) {
      std::vector<TValue> values(4);
      values[0] = MemoValue(Random);
      values[1] = IntegerValue(Random);
      values[2] = StringValue(Random, 8);
      // The LargeInt column gets values in the same small range as A, so turning it into an
      // Integer later loses nothing.
      values[3] = IntegerValue(Random);
      m.Records[id] = values;
    }
    return m;
  }
  static TValue IntegerValue(std::mt19937& Random) {
    TValue v;
    v.Null = Random() % 10 == 0;
    // Gives -100 to 299. The cast comes before the subtraction, because the generator's type is
    // unsigned and 50 less 100 would wrap around.
    if (!v.Null) v.I = static_cast<Int64>(Random() % 400) - 100;
    return v;
  }
  static TValue StringValue(std::mt19937& Random, Word Size) {
    TValue v;
    v.Null = Random() % 10 == 0;
    if (v.Null) return v;
    // At least one letter, so an empty string never has to be told from a null. Three letters
    // alone make short texts repeat often.
    const size_t length = 1 + Random() % Size;
    for (size_t i = 0; i < length; ++i) v.S += static_cast<char>('a' + Random() % 3);
    return v;
  }
  static TValue MemoValue(std::mt19937& Random) {
    TValue v;
    // A quarter of the memos are empty outright, and a length of 0 counts as null. The longest has
    // 299 letters, which needs several blocks of 64 or 128 bytes.
    const size_t length = Random() % 4 == 0 ? 0 : Random() % 300;
    v.Null = length == 0;
    for (size_t i = 0; i < length; ++i) v.S += static_cast<char>('A' + Random() % 26);
    return v;
  }
};

INSTANTIATE_TEST_SUITE_P(Databases, AlterTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& I) { return I.param ? "Memory" : "Folder"; });

// The values are chosen for the losses they cause. In B, records 3 and 5 repeat records 1 and 2,
// and only "cccccc" in record 4 is longer than four letters; A runs from 10 to 50 without a
// repeat, so a unique index on it loses nothing. The memos have 40 to 200 letters.
TModel Small() {
  TModel m;
  m.Fields = {{1, "A", TKind::Integer, 0}, {2, "B", TKind::String, 8}, {3, "Memo", TKind::Memo, 0}};
  const char* names[] = {"aa", "bb", "aa", "cccccc", "bb"};
  for (Integer id = 1; id <= 5; ++id) {
    std::vector<TValue> v(3);
    v[0].Null = false;
    v[0].I = id * 10;
    v[1].Null = false;
    v[1].S = names[id - 1];
    v[2].Null = false;
    v[2].S = std::string(static_cast<size_t>(id * 40), static_cast<char>('a' + id));
    m.Records[id] = v;
  }
  m.Indexes = {{"ByB", "B", false}};
  return m;
}

TEST_P(AlterTest, AnIndexChangeRebuildsItAndLeavesTheDataFileAlone) {
  TModel m = Small();
  Create(m);
  // The raw bytes are taken before any change, to be compared with those after all three
  // alterations.
  const std::string data = raw_files::Read(Db(), "Kdata.dat");
  m.Indexes = {{"ByB", "B", false}, {"ByA", "A", true}};
  Alter(m);
  // Only the name of the index differs here, and the alteration after this one changes nothing but
  // the description. None of the three may move a record.
  m.Indexes[0].Name = "NameOfB";
  Alter(m);
  m.Description = "献立の表";
  Alter(m);
  EXPECT_TRUE(Losses.empty());
  ExpectEqual(m, Read());
  EXPECT_TRUE(Verify());
  // The records are where they were; only the header (its counters and options) changed.
  const std::string now = raw_files::Read(Db(), "Kdata.dat");
  ASSERT_EQ(data.size(), now.size());
  EXPECT_EQ(data.substr(512), now.substr(512));
}

// Each case runs first without a callback and then with one, on a table made anew each time.
TEST_P(AlterTest, LossesAreAskedAboutOnceEachAndNothingIsLostWithoutACallback) {
  struct TCase {
    const char* Name;
    std::function<void(TModel&)> Change;
    Byte Cause;
    std::string Context;
    Integer Questions;
    Word ErrorWithout;  // raised without a callback; 0: the change goes on
  };
  // The counts follow from Small(): all five records lose the dropped memo, one value of B is
  // longer than four letters, and two records repeat a value of B.
  const TCase cases[] = {
      {"field dropped", [](TModel& M) { M.Fields.erase(M.Fields.begin() + 2); }, dlFieldDeletion, "Memo", 5, 0},
      {"value no longer fits", [](TModel& M) { M.Fields[1].Size = 4; }, dlFieldConversion, "B", 1,
       ROVADA_INVALIDFLDTYPE},
      {"index made unique", [](TModel& M) { M.Indexes[0].Unique = true; }, dlKeyViolation, "ByB", 2, ROVADA_KEYVIOL},
      {"unique index in a copy", [](TModel& M) {
         // The changed type of A forces a full copy, so the duplicates are found when records are
         // appended to the work table and not by the index rebuild. The outcome has to be the
         // same.
         M.Indexes[0].Unique = true;
         M.Fields[0].Kind = TKind::LargeInt;
       },
       dlKeyViolation, "ByB", 2, ROVADA_KEYVIOL},
  };
  for (const TCase& c : cases) {
    for (const bool callback : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.Name << (callback ? " with" : " without") << " a callback");
      Losses.clear();
      WithCallback = callback;
      TModel m = Small();
      Create(m);
      const TModel before = Read();
      TModel want = m;
      c.Change(want);
      // Without a callback these losses must raise their own error and leave the table as it was
      // read before. A dropped field, with 0 here, goes on to the checks below.
      if (!callback && c.ErrorWithout != 0) {
        EXPECT_EQ(c.ErrorWithout, EngineErrorCode([&] { Alter(want); }));
        ExpectEqual(before, Read());
        EXPECT_TRUE(Verify());
        continue;
      }
      Alter(want);
      if (callback) {
        ASSERT_EQ(static_cast<size_t>(c.Questions), Losses.size());
        for (const TLoss& l : Losses) {
          EXPECT_EQ(c.Cause, l.Cause);
          EXPECT_EQ(c.Context, l.Context);
        }
      }
      // What the model says the change leaves.
      if (c.Cause == dlFieldDeletion) {
        // A lost field or value leaves the record in place, while a duplicate key takes the whole
        // record: 3 goes because of aa, 5 because of bb.
        for (auto& r : m.Records) r.second.erase(r.second.begin() + 2);
      } else if (c.Cause == dlFieldConversion) {
        m.Records[4][1] = TValue();
      } else {
        m.Records.erase(3);
        m.Records.erase(5);
      }
      m.Fields = want.Fields;
      m.Indexes = want.Indexes;
      // True for the three cases that copy: the two field changes, and the unique index whose case
      // also changes A from Integer. Only the plain rebuild leaves the field numbers alone.
      if (c.Cause != dlKeyViolation || want.Fields[0].Kind != TKind::Integer) m.Renumber();
      ExpectEqual(m, Read());
      EXPECT_TRUE(Verify());
    }
  }
}

TEST_P(AlterTest, StopAskingGoesOnQuietlyAndStoppingLeavesTheTableAsItWas) {
  TModel m = Small();
  Create(m);
  const TModel before = Read();
  TModel dropped = m;
  // The first field is dropped, so the fields left over move up and get new numbers once the copy
  // goes through.
  dropped.Fields.erase(dropped.Fields.begin());
  GoOn = false;
  EXPECT_EQ(ROVADA_INVALIDFLDTYPE, EngineErrorCode([&] { Alter(dropped); }));
  // The refusal at the first record ends the copy, so the other four are never asked about.
  EXPECT_EQ(1u, Losses.size());
  ExpectEqual(before, Read());
  // Neither a backup nor a second table may be left: the files were not exchanged, and the work
  // table was removed.
  EXPECT_EQ(std::string(), raw_files::Read(Db(), "Kdata.dbk"));
  TStringList names;
  Db()->GetTableNames(&names);
  EXPECT_EQ(1, names.Count());

  Losses.clear();
  GoOn = true;
  // The second answer ends the questions, but all five records still lose the field.
  StopAskingAfter = 2;
  Alter(dropped);
  EXPECT_EQ(2u, Losses.size());
  for (auto& r : m.Records) r.second.erase(r.second.begin());
  m.Fields = dropped.Fields;
  m.Renumber();
  ExpectEqual(m, Read());
}

TEST_P(AlterTest, TheOldFilesStayAsBackupOnlyWithoutTheNoBackupFlag) {
  const TStorageSettings& s = StorageEngine().Settings();
  TModel m = Small();
  Create(m);
  // A wider string changes a field definition, which takes a full copy and so puts the old data
  // and blob files aside.
  m.Fields[1].Size = 12;
  Alter(m, false);
  // In memory there is no backup to keep.
  EXPECT_EQ(!GetParam(), raw_files::Exists(Db(), "Kdata" + s.TableDataBackupExtension));
  EXPECT_EQ(!GetParam(), raw_files::Exists(Db(), "Kdata" + s.TableBlobBackupExtension));
  m.Renumber();
  ExpectEqual(m, Read());
  m.Indexes.push_back({"ByA", "A", false});
  // This change only rebuilds indexes. The index file is saved before that in a memory database as
  // well, so its backup is expected for both parameters.
  Alter(m, false);
  EXPECT_TRUE(raw_files::Exists(Db(), "Kdata" + s.TableIndexBackupExtension));
  ExpectEqual(m, Read());
}

TEST_P(AlterTest, AFailingFileStepLeavesTheOldTableOrTheNewOneWhole) {
  for (const bool copy : {true, false}) {
    // Each round makes the next file step fail, beginning with the first, and the loop ends with
    // the round in which no step failed. Every step gets its turn without the test knowing how
    // many there are.
    for (Integer n = 1;; ++n) {
      SCOPED_TRACE(testing::Message() << (copy ? "copy" : "index rebuild") << ", step " << n);
      TModel m = Small();
      Create(m);
      const TModel before = Read();
      TModel want = m;
      if (copy) {
        want.Fields[1].Size = 12;
        want.Renumber();
      } else {
        // The values of A are all different, so the unique index adds no loss of its own and an
        // error can come only from the failed step.
        want.Indexes.push_back({"ByA", "A", true});
      }
      TFailingDisk disk(n);
      bool raised = false;
      try {
        Alter(want);
      } catch (const Exception&) {
        raised = true;
      }
      // The hook is taken away before the table is read, so that the checks do not run into a
      // failing step themselves.
      SetTableFileStepHook({});
      // Kept apart from raised, because an alteration may get over a failed step. It then has to
      // show the new table complete; if it raised, the old one.
      const bool failed = !disk.FailedStep.empty();
      const TModel now = Read();
      if (raised) {
        ExpectEqual(before, now);
      } else {
        ExpectEqual(want, now);
      }
      EXPECT_TRUE(Verify()) << disk.FailedStep;
      TStringList names;
      Db()->GetTableNames(&names);
      // A second name would be a work table left behind by the failed copy.
      EXPECT_EQ(1, names.Count()) << disk.FailedStep;
      if (!failed) break;
    }
  }
}

// Hundreds of random alterations of a table of a thousand records with BLOBs (three thousand in the stress
// run), each checked against the model and by a verification.
TEST_P(AlterTest, RandomAlterationsKeepTheTableEqualToTheModel) {
  // Small caches: the copies and rebuilds run through buffer replacement all the time.
  TStorageSettings settings = Engine.Settings();
  settings.MaxTableDataBufferSize = 16384;
  settings.MaxTableIndexBufferSize = 32768;
  settings.MaxTableBlobBufferSize = 16384;
  Engine.SetSettings(settings);
  // Fixed seeds, so that a failing step can be run again; the two databases go through different
  // sequences.
  std::mt19937 random(GetParam() ? 11 : 12);
  // The stress run (make stress) takes the full size; the suite a tenth of it on a folder.
  const bool stress = std::getenv("TAVELIN_STRESS") != nullptr;
  // In memory the usual run has 1000 records and 100 steps, on a folder 250 and 30; the stress run
  // takes three times each.
  const Integer records = (GetParam() ? 1000 : 250) * (stress ? 3 : 1);
  const Integer steps = (GetParam() ? 100 : 30) * (stress ? 3 : 1);
  TModel m = Sample(records, random);
  Create(m);
  // Fields and indexes share the counter, so no generated name comes back after its owner was
  // dropped.
  Integer nameCounter = 0;
  // Looks at m, which still equals want when a step picks a field, so the positions hold for both.
  const auto fieldPositions = [&](bool WithMemo) {
    std::vector<Integer> p;
    for (size_t i = 0; i < m.Fields.size(); ++i) {
      if (WithMemo || m.Fields[i].Kind != TKind::Memo) p.push_back(static_cast<Integer>(i));
    }
    return p;
  };
  for (Integer step = 0; step < steps; ++step) {
    Losses.clear();
    // m stays as the table was before the step, while want takes the change and its expected
    // losses.
    TModel want = m;
    bool copy = false;
    Integer expectedLosses = 0;
    Byte cause = dlUnknown;
    // Kind 8 changes the description, and so does any kind whose condition does not hold, such as
    // dropping an index when there is none.
    const Integer kind = static_cast<Integer>(random() % 9);
    std::string what;
    if (kind == 0 && want.Fields.size() < 8) {
      what = "add a field";
      TModelField f;
      f.FieldNo = want.NextFieldNo();
      f.Name = "F" + std::to_string(++nameCounter);
      const TKind kinds[] = {TKind::Integer, TKind::LargeInt, TKind::Float, TKind::String};
      f.Kind = kinds[random() % 4];
      f.Size = f.Kind == TKind::String ? static_cast<Word>(4 + random() % 12) : 0;
      want.Fields.push_back(f);
      // The new field is null in every record that was there before.
      for (auto& r : want.Records) r.second.push_back(TValue());
      copy = true;
    } else if (kind == 1 && fieldPositions(false).size() > 1) {
      // At least two fields other than memos are required, so one always remains. The branches
      // that pick a field by remainder would otherwise divide by zero.
      const std::vector<Integer> p = fieldPositions(false);
      const Integer drop = p[random() % p.size()];
      what = "drop " + want.Fields[static_cast<size_t>(drop)].Name;
      const std::string name = want.Fields[static_cast<size_t>(drop)].Name;
      want.Fields.erase(want.Fields.begin() + drop);
      for (auto& r : want.Records) r.second.erase(r.second.begin() + drop);
      // An index on the dropped field has to go with it, since Descriptors looks the field up by
      // name.
      want.Indexes.erase(std::remove_if(want.Indexes.begin(), want.Indexes.end(),
                                        [&](const TModelIndex& I) { return I.Field == name; }),
                         want.Indexes.end());
      // Every record is asked about, also where the field is null.
      expectedLosses = static_cast<Integer>(m.Records.size());
      cause = dlFieldDeletion;
      copy = true;
    } else if (kind == 2) {
      const std::vector<Integer> p = fieldPositions(false);
      const Integer at = p[random() % p.size()];
      TModelField& f = want.Fields[static_cast<size_t>(at)];
      const TModelField old = f;
      if (f.Kind == TKind::String) {
        // The new size, 2 to 13, may equal the old one, and then the engine has no reason to copy.
        // The later Renumber does no harm in that case, because the model's numbers already follow
        // the positions.
        f.Size = static_cast<Word>(2 + random() % 12);
      } else if (f.Kind == TKind::Integer) {
        const TKind kinds[] = {TKind::LargeInt, TKind::Float, TKind::String};
        f.Kind = kinds[random() % 3];
        f.Size = f.Kind == TKind::String ? static_cast<Word>(2 + random() % 6) : 0;
      } else if (f.Kind == TKind::LargeInt) {
        f.Kind = TKind::Integer;
      } else {
        continue;  // floats stay floats
      }
      what = "convert " + f.Name;
      for (auto& r : want.Records) {
        TValue& v = r.second[static_cast<size_t>(at)];
        // A null stays null under every conversion and asks nothing.
        if (v.Null) continue;
        TValue converted;
        if (Convert(v, old, f, converted)) {
          v = converted;
        } else {
          // The value is lost but the record stays, with a null in its place.
          v = TValue();
          ++expectedLosses;
        }
      }
      cause = dlFieldConversion;
      copy = true;
    } else if (kind == 3 && want.Indexes.size() < 5) {
      const std::vector<Integer> p = fieldPositions(false);
      TModelIndex index;
      index.Name = "I" + std::to_string(++nameCounter);
      index.Field = want.Fields[static_cast<size_t>(p[random() % p.size()])].Name;
      index.Unique = random() % 4 == 0;
      what = "add index " + index.Name + " on " + index.Field + (index.Unique ? ", unique" : "");
      want.Indexes.push_back(index);
    } else if (kind == 4 && !want.Indexes.empty()) {
      const size_t at = random() % want.Indexes.size();
      what = "drop index " + want.Indexes[at].Name;
      want.Indexes.erase(want.Indexes.begin() + static_cast<std::ptrdiff_t>(at));
    } else if (kind == 5 && !want.Indexes.empty()) {
      const size_t at = random() % want.Indexes.size();
      // Taking uniqueness away loses nothing; adding it may remove records, which RemoveDuplicates
      // works out below.
      want.Indexes[at].Unique = !want.Indexes[at].Unique;
      what = "index " + want.Indexes[at].Name + (want.Indexes[at].Unique ? " made unique" : " made not unique");
    } else if (kind == 6 && !want.Indexes.empty()) {
      const size_t at = random() % want.Indexes.size();
      want.Indexes[at].Name = "R" + std::to_string(++nameCounter);
      what = "rename an index";
    } else if (kind == 7) {
      // Switches between 64 and 128. Another block size takes a full copy although no field or
      // index differs.
      want.BlockSize = want.BlockSize == 64 ? 128 : 64;
      what = "block size " + std::to_string(want.BlockSize);
      copy = true;
    } else {
      want.Description = "step " + std::to_string(step);
      what = "describe";
    }
    SCOPED_TRACE(testing::Message() << "step " << step << ": " << what);
    // Runs after the conversion, because the new table is given the converted values: two
    // different texts that no longer fit both become null, and under a unique index the second
    // null is a duplicate.
    const Integer removed = want.RemoveDuplicates();
    if (removed > 0) {
      ASSERT_TRUE(expectedLosses == 0 || cause == dlFieldDeletion || cause == dlFieldConversion);
    }
    Alter(want);
    Integer deletions = 0, conversions = 0, violations = 0;
    for (const TLoss& l : Losses) {
      // Each comparison adds 0 or 1, so the three counts separate the losses by cause.
      deletions += l.Cause == dlFieldDeletion;
      conversions += l.Cause == dlFieldConversion;
      violations += l.Cause == dlKeyViolation;
    }
    // A cause the step does not expect must have no questions at all. Key violations are compared
    // in every step, since any change may meet a unique index.
    EXPECT_EQ(cause == dlFieldDeletion ? expectedLosses : 0, deletions);
    EXPECT_EQ(cause == dlFieldConversion ? expectedLosses : 0, conversions);
    EXPECT_EQ(removed, violations);
    if (copy) want.Renumber();
    m = want;
    ExpectEqual(m, Read());
    ASSERT_TRUE(Verify());
    // Once the table and the model differ, the later steps would only report the same difference
    // again.
    if (HasFailure()) break;
  }
}

// ---- A dead alteration's work files ----

constexpr const char* kAlterChildVariable = "ALTER_WORK_CHILD";
// The descriptor a pausing child tells its parent through that it is in the middle of its copy.
constexpr int kReadyDescriptor = 3;

// Small() with a wider B: an alteration that copies every record.
TModel Widened() {
  // The longest B has six letters, so the wider field loses nothing and no question arises.
  TModel m = Small();
  m.Fields[1].Size = 12;
  return m;
}

// Alters Kdata of Database to the model without asking about losses.
void AlterKdata(TDataDirectory* Database, const TModel& M) {
  // Uses nothing of a test fixture, so the child process can call it with an engine and database
  // of its own.
  TDataCursor c(Database);
  c.SetTableName("Kdata");
  c.Exclusive = true;
  std::vector<TFieldDescriptor> fields;
  for (const TModelField& f : M.Fields) fields.push_back(Descriptor(f));
  std::vector<TIndexDescriptor> descriptors = AlterTest::Descriptors(M);
  c.AlterTable(0, 0, 0, false, "", M.Description, 1024, M.BlockSize, -1, fields.data(),
               static_cast<Integer>(fields.size()), descriptors.data(), static_cast<Integer>(M.Indexes.size()),
               nullptr, TCharSet(), TCharSet(), true, false, false);
}

class AlterWorkFilesTest : public AlterTest {
 protected:
  // Starts a child that alters Kdata to Widened() and, at its third copied record, dies ("kill") or tells
  // kReadyDescriptor and waits for a byte on its standard input ("pause"). Go receives the write end of
  // that input, or -1 when a pausing child never got to its copy; the ready byte has been read when this
  // returns.
  pid_t StartAlteringChild(const std::string& Mode, int& Go) {
    // go carries the parent's byte to the child's standard input, and ready carries the child's
    // byte back.
    int go[2], ready[2];
    EXPECT_EQ(0, pipe(go));
    EXPECT_EQ(0, pipe(ready));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, go[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, ready[1], kReadyDescriptor);
    // The child must not keep the parent's ends: holding the write end of go, it would never see
    // the end of its own input when the parent closes it.
    posix_spawn_file_actions_addclose(&actions, go[1]);
    posix_spawn_file_actions_addclose(&actions, ready[0]);
    const pid_t child = StartChildTest("AlterWorkFilesChild.AltersUntilStopped", kAlterChildVariable,
                                       HostPath(Folder) + "|" + Mode, &actions);
    posix_spawn_file_actions_destroy(&actions);
    // The parent gives up the child's ends as well. With ready's write end still open here, the
    // read below would wait forever if the child died before writing.
    close(go[0]);
    close(ready[1]);
    char byte = 0;
    // Waits for the byte of a pausing child; the end of the pipe without a byte means that it died
    // or finished early. For "kill" there is nothing to wait for.
    const bool reached = Mode != "pause" || read(ready[0], &byte, 1) == 1;
    EXPECT_TRUE(reached) << "the child never reached its copy";
    close(ready[0]);
    Go = go[1];
    if (!reached) {
      close(go[1]);
      Go = -1;
    }
    return child;
  }

  // The folder's files that are not Kdata's own (the database's lock file aside).
  std::set<std::string> StrayFiles() {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(HostPath(Folder))) {
      const std::string name = entry.path().filename().string();
      // The note's name also begins with "Kdata.", so it is taken out of the exception and counts
      // as stray.
      if (name.rfind("Kdata.", 0) == 0 && name != std::string("Kdata") + kAlterNoteExtension) continue;
      if (name.find(".lck") != std::string::npos || name.find(".LCK") != std::string::npos) continue;
      names.insert(name);
    }
    return names;
  }
};

// Only a folder is used, because a second process cannot see this process's memory database.
INSTANTIATE_TEST_SUITE_P(Folder, AlterWorkFilesTest, ::testing::Values(false),
                         [](const ::testing::TestParamInfo<bool>&) { return std::string("Folder"); });

TEST_P(AlterWorkFilesTest, AKilledAlterationsWorkFilesGoAtTheNextOpenOrAlteration) {
  for (const bool byAlter : {false, true}) {
    SCOPED_TRACE(byAlter ? "next alteration" : "next open");
    Create(Small());
    const TModel before = Read();
    int go = -1;
    const pid_t child = StartAlteringChild("kill", go);
    close(go);
    // A child killed by a signal is reported as 128 plus the signal's number, so this also proves
    // that it died in the copy and did not finish.
    ASSERT_EQ(128 + SIGKILL, WaitForChildTest(child));
    // The dead alteration's work table and its note are there.
    ASSERT_FALSE(StrayFiles().empty());
    // Either way the work files must go without being asked for: by the alteration, which then
    // does its own work, or just by the open inside Read, which must still find the old table.
    if (byAlter) {
      AlterKdata(Db(), Widened());
      TModel want = Widened();
      want.Renumber();
      ExpectEqual(want, Read());
    } else {
      ExpectEqual(before, Read());
    }
    EXPECT_EQ(std::set<std::string>{}, StrayFiles());
    EXPECT_TRUE(Verify());
    TStringList names;
    Db()->GetTableNames(&names);
    EXPECT_EQ(1, names.Count());
    // The table is removed so that the second round starts from an empty folder.
    raw_files::Delete(Db(), "Kdata.dat");
    raw_files::Delete(Db(), "Kdata.idx");
    raw_files::Delete(Db(), "Kdata.blb");
  }
}

TEST_P(AlterWorkFilesTest, TheWorkFilesOfARunningAlterationInAnotherProcessStay) {
  Create(Small());
  int go = -1;
  const pid_t child = StartAlteringChild("pause", go);
  // The failure was already recorded when the child was started; all that is left is to collect
  // the child.
  if (go < 0) {
    WaitForChildTest(child);
    return;
  }
  const std::set<std::string> working = StrayFiles();
  EXPECT_FALSE(working.empty());
  // Called directly while the child holds its work table, this has to see that the alteration is
  // alive and leave the same set of files.
  DropLeftAlterWork(Db(), "Kdata");
  EXPECT_EQ(working, StrayFiles());
  const char byte = 'g';
  // The byte lets the child finish its copy. A clean exit and the widened table then show that the
  // call above did it no harm.
  EXPECT_EQ(1, write(go, &byte, 1));
  close(go);
  ASSERT_EQ(0, WaitForChildTest(child));
  TModel want = Widened();
  want.Renumber();
  ExpectEqual(want, Read());
  EXPECT_EQ(std::set<std::string>{}, StrayFiles());
}

// A note is followed only to a work table's name, and never to files someone has open.
TEST_P(AlterWorkFilesTest, ALeftNoteTakesOnlyTheUnusedWorkTableItNames) {
  struct TCase {
    const char* Name;
    std::string Note;  // empty: no note
    bool HoldOpen;     // the named table is open meanwhile
    bool TableGoes;
    bool NoteGoes;
  };
  // Work tables have names made of digits. The table goes only when a note names it, the name is
  // of that form and nobody has the table open; while it is open, the note stays as well. Where
  // there was no note to begin with, NoteGoes is true because none may be there afterwards.
  const TCase cases[] = {
      {"a table named by digits without a note", "", false, false, true},
      {"a note naming a table by another name", "Other", false, false, true},
      {"a note naming a table in use", "123450", true, false, false},
      {"a note naming a work table no one uses", "123450", false, true, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Create(Small());
    const std::string named = c.Note.empty() ? "123450" : c.Note;
    const std::string note = std::string("Kdata") + kAlterNoteExtension;
    cursor_test::TTableSpec spec;
    spec.Fields = {Field(1, "A", ftInteger)};
    MakeTable(named, spec, Db());
    if (!c.Note.empty()) raw_files::Write(Db(), note, c.Note);
    TDataCursor* held = c.HoldOpen ? OpenCursor(named, Db()) : nullptr;
    // Opening Kdata is what follows the note; the cursor is closed again at once, as only the
    // files matter here.
    OpenCursor("Kdata", Db())->CloseCursor(false);
    EXPECT_EQ(!c.TableGoes, raw_files::Exists(Db(), named + ".dat"));
    EXPECT_EQ(!c.TableGoes, raw_files::Exists(Db(), named + ".idx"));
    EXPECT_EQ(!c.NoteGoes, raw_files::Exists(Db(), note));
    // Closed before the files are deleted, so that the next case starts without this table.
    if (held != nullptr) held->CloseCursor(false);
    for (const std::string& name : {named + ".dat", named + ".idx", note, std::string("Kdata.dat"),
                                    std::string("Kdata.idx"), std::string("Kdata.blb")})
      raw_files::Delete(Db(), name);
  }
}

// The child of the tests above: alters Kdata in the folder it is given until it is stopped.
class AlterWorkFilesChild : public ::testing::Test {};

TEST_F(AlterWorkFilesChild, AltersUntilStopped) {
  const char* value = std::getenv(kAlterChildVariable);
  // In an ordinary run of the suite the variable is not set, and this is skipped.
  if (value == nullptr) GTEST_SKIP() << "only run by the work-file tests";
  const std::string args = value;
  // The last bar is looked for, because the folder's path might hold one while the mode does not.
  const size_t bar = args.rfind('|');
  const std::string folder = args.substr(0, bar);
  const bool kill = args.substr(bar + 1) == "kill";
  InstallDataTableFactory();
  TDataEngine engine;
  TDataSession* session = engine.CreateSession();
  TDataDirectory* database = session->OpenDataDirectory("Shop", WinPath(folder) + "\\");
  Integer copied = 0;
  SetTableFileStepHook([&](const AnsiString& Step) {
    // Only steps that append a record are counted, so the third of them comes with two records
    // already in the work table.
    if (Step != "append record" || ++copied != 3) return;
    // This signal cannot be caught, so no handler or destructor removes the work files. The
    // leading colons are needed because the local kill hides the function.
    if (kill) ::kill(getpid(), SIGKILL);
    const char byte = 'r';
    // Tells the parent first and then blocks until a byte comes back. If either pipe is broken the
    // child aborts, which the parent sees as a failed exit, instead of going on unwatched.
    if (write(kReadyDescriptor, &byte, 1) != 1) std::abort();
    char go = 0;
    if (read(STDIN_FILENO, &go, 1) != 1) std::abort();
  });
  AlterKdata(database, Widened());
  SetTableFileStepHook({});
  engine.FreeSessions();
}

// ---- The remote request ----

using RemoteAlterTest = cursor_test::RemoteTest;

TEST_F(RemoteAlterTest, TheRequestCarriesEveryArgumentInItsOrder) {
  Cursor->SetTableName("Kdata");
  Cursor->Exclusive = true;
  std::vector<TFieldDescriptor> fields = {Field(1, "A", ftInteger), Field(2, "B", ftString, 8)};
  std::vector<TIndexDescriptor> descriptors(kIndexSlotCount);
  descriptors[1] = cursor_test::Index("ByB", {2});
  TStringList words;
  words.Add("the");
  // The reply has to be waiting before the call, as the cursor reads its answer as soon as the
  // request is sent.
  Channel->Replies.push_back({0, 0, {}});
  Cursor->AlterTable(0, 3, 4, false, "", "desc", 1020, 100, -1, fields.data(), 2, descriptors.data(), 1, &words,
                     TCharSet(), TCharSet(), true, true, false);
  // One request carries the whole alteration; the work is not split into several calls.
  ASSERT_EQ(1u, Channel->Requests.size());
  const F::TRequest& sent = Channel->Requests[0];
  EXPECT_EQ(480, sent.Code);
  ASSERT_EQ(25u, sent.Items.size());
  EXPECT_EQ(F::IntegerItem(5), sent.Items[0]);
  EXPECT_EQ("Kdata", sent.Items[1]);
  EXPECT_EQ(F::IntegerItem(0), sent.Items[2]);
  EXPECT_EQ(F::WordItem(3), sent.Items[3]);
  EXPECT_EQ(F::WordItem(4), sent.Items[4]);
  EXPECT_EQ(F::ByteItem(0), sent.Items[5]);
  EXPECT_EQ("desc", sent.Items[7]);
  // Both sizes rounded up to multiples of 8.
  EXPECT_EQ(F::IntegerItem(1024), sent.Items[8]);
  EXPECT_EQ(F::IntegerItem(104), sent.Items[9]);
  EXPECT_EQ(F::IntegerItem(-1), sent.Items[10]);
  EXPECT_EQ(F::IntegerItem(1), sent.Items[11]);
  EXPECT_EQ("the", sent.Items[12]);
  EXPECT_EQ(F::ByteItem(1), sent.Items[15]);  // no backup
  // The flags are sent as they were passed, although this cursor has no callback of its own set.
  EXPECT_EQ(F::ByteItem(1), sent.Items[16]);  // progress wanted
  EXPECT_EQ(F::ByteItem(0), sent.Items[17]);  // no data-lost callback
  EXPECT_EQ(F::WordItem(2), sent.Items[18]);
  // Field and index descriptors travel as blocks of fixed size, each in an item of its own.
  EXPECT_EQ(static_cast<size_t>(kFieldDescriptorSize), sent.Items[19].size());
  EXPECT_EQ(F::ByteItem(1), sent.Items[21]);
  EXPECT_EQ(static_cast<size_t>(kIndexDescriptorSize), sent.Items[24].size());
}

}  // namespace
