// A seeded random sequence of cursor operations (navigation, indexes, ranges, locate, filters, BLOBs, record
// blocks and writes) runs step by step on a local cursor and on a remote one against the in-process server,
// each on a table of its own with the same definition; after every step both must have met the same records,
// counts, positions and errors. `make test` runs one fixed seed; with TAVELIN_STRESS set (`make stress`) many
// seeds run with longer sequences.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "db/cursor/data_cursor.h"
#include "db/cursor/filter.h"
#include "db/engine/engine_errors.h"
#include "db/server/remote_table_test_support.h"
#include "db/storage/blob_file.h"
#include "db/storage/engine_error.h"

namespace {

using server_test::BlobText;
using server_test::FieldOf;
using server_test::MakeField;
using server_test::TFieldValues;

// Field numbers count from one. MakeTable creates the fields in this same order, and the add and
// update block steps list their integers as Id, Grp, Qty.
constexpr Integer kId = 1;
constexpr Integer kGrp = 2;
constexpr Integer kQty = 3;
constexpr Integer kMemo = 4;
// The block buffers of TSide hold this many slots, and the block reads ask for Op.A % 6 + 1
// records, so 1 to 6. A larger request would write past the buffers.
constexpr Integer kMaxBlock = 6;

// The values index kOpNames, so a new kind needs its name at the same place in that list. RandomOp
// never draws opKindCount.
enum TOpKind {
  opAppend,
  opFirst,
  opLast,
  opNext,
  opPrior,
  opRecNo,
  opModify,
  opDelete,
  opLocate,
  opIndex,
  opRange,
  opResetRange,
  opFilter,
  opReadMemo,
  opReadBlock,
  opDeleteBlock,
  opAddBlock,
  opRefreshBlock,
  opUpdateBlock,
  opBookmarkBlock,
  opKindCount
};

const char* const kOpNames[] = {"append",    "first",       "last",          "next",         "prior",
                                "recno",     "modify",      "delete",        "locate",       "index",
                                "range",     "reset range", "filter",        "read memo",    "read block",
                                "del block", "add block",   "refresh block", "update block", "bookmark block"};

// One step with its arguments, drawn once and run on both cursors.
struct TOp {
  // Kind decides what the numbers mean: A is an Id for an append, a count of moves for next and
  // prior, and a record number for recno. Drawn steps have A and B in 1 to 40 and Qty in 0 to 99;
  // scripted ones may also use 0.
  TOpKind Kind;
  Integer A;
  Integer B;
  Integer Qty;
  std::string Memo;
};

// Each step uses up numbers from the one generator, so adding a draw, or changing the weights or
// the order of draws, gives a seed a different sequence from there on.
TOp RandomOp(std::mt19937& Random) {
  // Appends and moves come more often than the rest, so that the table fills and the cursor wanders.
  static const TOpKind kWeighted[] = {
      opAppend,      opAppend,   opAppend,       opAppend,      opFirst,        opLast,      opNext,
      opNext,        opPrior,    opRecNo,        opModify,      opModify,       opDelete,    opLocate,
      opIndex,       opRange,    opResetRange,   opFilter,      opReadMemo,     opReadBlock, opReadBlock,
      opDeleteBlock, opAddBlock, opRefreshBlock, opUpdateBlock, opBookmarkBlock};
  // The remainder is taken from the generator's own output, which the C++ standard fixes; the
  // results of the library's distributions may differ from one implementation to another.
  auto below = [&](Integer N) { return static_cast<Integer>(Random() % static_cast<unsigned>(N)); };
  TOp op;
  op.Kind = kWeighted[below(static_cast<Integer>(sizeof(kWeighted) / sizeof(kWeighted[0])))];
  op.A = below(40) + 1;
  op.B = below(40) + 1;
  op.Qty = below(100);
  static const char* const kMemos[] = {"", "", "rice", "miso soup", "grilled fish and two vegetables"};
  op.Memo = kMemos[below(5)];
  // About one step in eight gets a memo of 600 to 1499 equal letters in place of the short text,
  // so that longer BLOBs are written as well.
  if (below(8) == 0) op.Memo = std::string(static_cast<size_t>(600 + below(900)), static_cast<char>('a' + below(26)));
  return op;
}

// The memo appears by its length only. The scripted test searches its trace for this exact
// wording, so a change of format must be made there too.
std::string Describe(const TOp& Op) {
  std::ostringstream out;
  out << kOpNames[Op.Kind] << " a=" << Op.A << " b=" << Op.B << " qty=" << Op.Qty << " memo=" << Op.Memo.size();
  return out.str();
}

// One cursor with what the steps keep between them: its record buffer, its filter and the last block read.
struct TSide {
  // The cursor must already be open, since its record size fixes the buffers. Bookmark slots are
  // sized for the longest key because the key size depends on the index in use, which opIndex
  // changes later; the keys themselves lie GetKeySize() apart.
  explicit TSide(TDataCursor* Cursor)
      : C(Cursor),
        R(static_cast<size_t>(Cursor->RecordSize)),
        Records(static_cast<size_t>(kMaxBlock) * Cursor->RecordSize),
        Bookmarks(static_cast<size_t>(kMaxBlock) * kMaxKeyLength) {}
  TDataCursor* C;
  std::vector<Byte> R;
  // Null while no filter is set; opFilter uses this to choose between adding one and dropping it.
  TFilter* Filter = nullptr;
  std::vector<Byte> Records;
  std::vector<Byte> Bookmarks;
  // The number of slots in Records and Bookmarks that later block steps may use; zero makes the
  // bookmark and update steps do nothing.
  Integer BlockCount = 0;
};

// The memo as the cursor reads it: its length and first bytes, "-" when NULL.
std::string MemoOf(TDataCursor* C, const std::vector<Byte>& Record) {
  // "miso soup" gives "9:miso soup", and 700 letters a give "700:" and twelve of them, which keeps
  // a trace line short while still showing a wrong length.
  const std::string value = BlobText(C, Record, kMemo);
  return value == "null" ? "-" : std::to_string(value.size()) + ":" + value.substr(0, 12);
}

std::string RowOf(TDataCursor* C, const Byte* Record) {
  std::ostringstream out;
  out << FieldOf(C, Record, kId) << "/" << FieldOf(C, Record, kGrp) << "/" << FieldOf(C, Record, kQty);
  return out.str();
}

void PutIntegers(TDataCursor* C, Byte* Record, Integer Id, Integer Grp, Integer Qty) {
  C->PutField(kId, Record, false, false, &Id);
  C->PutField(kGrp, Record, false, false, &Grp);
  C->PutField(kQty, Record, false, false, &Qty);
}

// Truncating first keeps a shorter memo from leaving the end of the old one behind, and with an
// empty Memo it is the whole change. The BLOB is still open on return: the caller must release it
// with ReleaseRecordBlobs once the record is written or has failed.
void WriteMemo(TDataCursor* C, Byte* Record, const std::string& Memo) {
  Integer size = 0;
  C->OpenBlob(kMemo, Record, false, size, true, false, kBlobOpenWrite);
  C->TruncateBlob(kMemo, Record, false, 0);
  if (!Memo.empty()) C->PutBlob(kMemo, Record, false, static_cast<Integer>(Memo.size()), Memo.data(), 0);
}

// Prints the first byte of each record, its status, before the row. Bookmarks are not printed, so
// a difference in them shows only when a later step reads, refreshes or writes through them.
void WriteBlock(std::ostringstream& Out, TSide& S) {
  Out << " n " << S.BlockCount;
  for (Integer i = 0; i < S.BlockCount; ++i) {
    const Byte* record = S.Records.data() + static_cast<size_t>(i) * S.C->RecordSize;
    Out << " " << static_cast<int>(record[0]) << ":" << RowOf(S.C, record);
  }
}

// Reads the current record into the side's buffer; whether there is one.
bool ReadCurrent(std::ostringstream& Out, TSide& S) {
  const Word result = S.C->GetCurrentRecord(S.R.data(), false);
  Out << " current " << result;
  return result == ROVADA_NONE;
}

// Writes to Out whatever the step can observe, since only text in the trace is compared. Engine
// errors are left to RunStep, so a step that holds open BLOBs must give them up before the
// exception leaves.
void RunOp(std::ostringstream& Out, TSide& S, const TOp& Op) {
  TDataCursor* C = S.C;
  switch (Op.Kind) {
    case opAppend: {
      std::vector<Byte> row(static_cast<size_t>(C->RecordSize));
      C->InitRecord(row.data());
      PutIntegers(C, row.data(), Op.A, Op.B % 5, Op.Qty);
      if (!Op.Memo.empty()) WriteMemo(C, row.data(), Op.Memo);
      // The row lives only in this block, so its BLOBs are released on both ways out. A failure is
      // an ordinary outcome here: Ids run from 1 to 40 under a unique index, so duplicates soon
      // come up.
      try {
        C->AppendRecord(row.data(), true, false, false, false, true);
      } catch (...) {
        C->ReleaseRecordBlobs(row.data());
        C->FreeAllBlobs(true, false);
        throw;
      }
      C->ReleaseRecordBlobs(row.data());
      break;
    }
    case opFirst:
    case opLast: {
      const bool first = Op.Kind == opFirst;
      first ? C->SetToBegin() : C->SetToEnd();
      const Word result = first ? C->GetNextRecord(S.R.data()) : C->GetPriorRecord(S.R.data());
      Out << " " << result;
      if (result == ROVADA_NONE) Out << " " << RowOf(C, S.R.data());
      break;
    }
    case opNext:
    case opPrior:
      // One to four moves: A = 7 gives 7 % 4 + 1 = 4. The loop stops at the first result other
      // than ROVADA_NONE, after tracing it, so running off the end is compared too.
      for (Integer i = 0; i < Op.A % 4 + 1; ++i) {
        const Word result = Op.Kind == opNext ? C->GetNextRecord(S.R.data()) : C->GetPriorRecord(S.R.data());
        Out << " " << result;
        if (result != ROVADA_NONE) break;
        Out << " " << RowOf(C, S.R.data());
      }
      break;
    case opRecNo:
      // Record numbers 0 to 11 are asked for, whether or not the table has that many records.
      C->SetToRecNo(Op.A % 12);
      if (ReadCurrent(Out, S)) Out << " " << RowOf(C, S.R.data());
      break;
    case opModify: {
      if (!ReadCurrent(Out, S)) break;
      C->GetCurrentRecord(S.R.data(), true);
      Integer qty = Op.Qty;
      C->PutField(kQty, S.R.data(), false, false, &qty);
      // The remainders combine the cases: A = 6 changes both the Id and the memo, while A = 3 with
      // B = 4 changes the Id to 4 and holds the memo open for reading. Reading needs an odd A and
      // writing an even one, so the two never meet.
      if (Op.A % 3 == 0) {
        Integer id = Op.B;
        C->PutField(kId, S.R.data(), false, false, &id);
      }
      // Now and then the memo is open for reading through the edit, unchanged.
      const bool reading = Op.A % 2 != 0 && Op.B % 4 == 0;
      try {
        if (Op.A % 2 == 0) WriteMemo(C, S.R.data(), Op.Memo);
        Integer size = 0;
        if (reading) C->OpenBlob(kMemo, S.R.data(), false, size, false, false, kBlobOpenRead);
        C->ModifyRecord(S.R.data(), true, false, true);
        if (reading) C->FreeBlob(kMemo, S.R.data(), true, false);
      } catch (...) {
        // The edit has to be cancelled as well as its BLOBs released, or the steps that follow
        // would start with an edit still pending.
        C->ReleaseRecordBlobs(S.R.data());
        C->FreeAllBlobs(true, false);
        C->CancelRecord();
        throw;
      }
      C->ReleaseRecordBlobs(S.R.data());
      // A second read shows where the edit left the cursor, which may be another record if the
      // change took this one out of the filter or range.
      if (ReadCurrent(Out, S)) Out << " " << RowOf(C, S.R.data()) << " " << MemoOf(C, S.R);
      break;
    }
    case opDelete:
      if (!ReadCurrent(Out, S)) break;
      C->DeleteRecord(S.R.data(), true);
      break;
    case opLocate: {
      std::vector<Byte> values(static_cast<size_t>(C->RecordSize));
      // Only Qty is searched for, as fields lists it alone; the zeros for Id and Grp play no part.
      // The value is a multiple of ten: Qty 37 gives 7 * 10 = 70.
      PutIntegers(C, values.data(), 0, 0, Op.Qty % 10 * 10);
      const SmallInt fields[] = {kQty};
      std::vector<Byte> found(static_cast<size_t>(C->RecordSize));
      const bool hit = C->Locate(1, fields, values.data(), found.data(), 0, false);
      Out << " found " << hit;
      if (hit) Out << " " << RowOf(C, found.data());
      break;
    }
    case opIndex:
      C->SetIndexName(Op.A % 2 == 0 ? "ByGrp" : "");
      // Bookmarks are keys of the index they were read under.
      S.BlockCount = 0;
      break;
    case opRange: {
      std::vector<Byte> low(static_cast<size_t>(C->RecordSize));
      std::vector<Byte> high(static_cast<size_t>(C->RecordSize));
      const Integer from = std::min(Op.A, Op.B);
      const Integer to = std::max(Op.A, Op.B);
      PutIntegers(C, low.data(), from, from % 5, 0);
      // The groups wrap at five, so the larger Id can have the smaller group: from 4 and to 12
      // give groups 4 and 2. Taking the larger of the two keeps the high key from falling below
      // the low one when ByGrp is the index.
      PutIntegers(C, high.data(), to, std::max(from % 5, to % 5), 0);
      std::vector<Byte> lowKey(static_cast<size_t>(C->KeySize));
      std::vector<Byte> highKey(static_cast<size_t>(C->KeySize));
      C->BuildKey(low.data(), lowKey.data());
      C->BuildKey(high.data(), highKey.data());
      C->SetRange(true, lowKey.data(), 1, highKey.data(), 1);
      break;
    }
    case opResetRange:
      C->ResetRange();
      break;
    case opFilter:
      if (S.Filter == nullptr) {
        C->AddFilter(nullptr, "Qty >= " + std::to_string(Op.Qty), S.Filter, false, false, true, false, {}, nullptr,
                     false, nullptr);
        C->ActivateFilter(S.Filter);
      } else {
        TFilter* filter = S.Filter;
        // The side forgets the filter before it is dropped, so no later step can use the old
        // pointer, even if the drop throws.
        S.Filter = nullptr;
        C->DropFilter(filter);
      }
      break;
    case opReadMemo:
      if (ReadCurrent(Out, S)) Out << " " << RowOf(C, S.R.data()) << " " << MemoOf(C, S.R);
      break;
    case opReadBlock: {
      // Goes in as the number of records wanted and comes back as the number read, which becomes
      // BlockCount.
      Integer count = Op.A % kMaxBlock + 1;
      Word result = ROVADA_NONE;
      switch (Op.B % 3) {
        case 0:
          result = C->ReadFirstRecordBlock(count, S.Records.data(), S.Bookmarks.data());
          break;
        case 1:
          result = C->ReadNextRecordBlock(count, S.Records.data(), S.Bookmarks.data());
          break;
        default:
          result = C->ReadLastRecordBlock(count, S.Records.data(), S.Bookmarks.data());
          break;
      }
      S.BlockCount = count;
      Out << " result " << result;
      WriteBlock(Out, S);
      break;
    }
    case opDeleteBlock: {
      const Integer count = std::min(S.BlockCount, Op.A % 3 + 1);
      // Starting at -1 makes a call that never sets the count visible in the trace.
      Integer deleted = -1;
      C->DeleteRecordBlock(count, deleted, S.Bookmarks.data(), S.Records.data());
      Out << " deleted " << deleted;
      // Only the first count slots were handed to the delete, so the block shrinks to them and
      // later steps work on these alone.
      S.BlockCount = count;
      WriteBlock(Out, S);
      break;
    }
    case opBookmarkBlock: {
      if (S.BlockCount == 0) break;
      // The starting key is copied out because S.Bookmarks is also where the new block's keys are
      // written. The offset passed with it is -1, 0 or 1.
      const std::vector<Byte> from(S.Bookmarks.begin(), S.Bookmarks.begin() + C->GetKeySize());
      Integer count = Op.A % kMaxBlock + 1;
      const Word result = C->ReadBookmarkRecordBlock(Op.B % 3 - 1, from.data(), S.Records.data(), S.Bookmarks.data(),
                                                     count, Op.Qty % 2 == 0);
      S.BlockCount = count;
      Out << " result " << result;
      WriteBlock(Out, S);
      break;
    }
    case opRefreshBlock:
      C->RefreshRecordBlock(S.BlockCount, S.Records.data(), S.Bookmarks.data());
      WriteBlock(Out, S);
      break;
    case opAddBlock:
    case opUpdateBlock: {
      if (Op.Kind == opUpdateBlock && S.BlockCount == 0) break;
      TFieldValues values(C, {Op.A, Op.B % 5, Op.Qty}, Op.Memo);
      std::vector<Byte> record(static_cast<size_t>(C->RecordSize));
      std::vector<Byte> key(static_cast<size_t>(C->GetKeySize()));
      if (Op.Kind == opUpdateBlock) {
        // An update works on copies of the first slot, so the block kept in S still holds the
        // record as it was last read, and later steps meet it in that state.
        std::memcpy(record.data(), S.Records.data(), record.size());
        std::memcpy(key.data(), S.Bookmarks.data(), key.size());
      }
      Integer count = -1;
      if (Op.Kind == opAddBlock) {
        C->AddRecordBlock(count, values.Image(), key.data(), record.data());
      } else {
        C->UpdateRecordBlock(count, values.Image(), key.data(), record.data());
      }
      Integer code = 0;
      // A block write that fails is reported inside the record: its error code is taken from the
      // four bytes after the status byte, and is traced only when count is not 1.
      std::memcpy(&code, record.data() + 1, 4);
      Out << " count " << count << " status " << static_cast<int>(record[0]);
      if (count == 1) {
        Out << " " << RowOf(C, record.data());
      } else {
        Out << " code " << code;
      }
      break;
    }
    case opKindCount:
      break;
  }
}

// What one step did on one cursor, with the position and count it left.
std::string RunStep(TSide& S, const TOp& Op) {
  std::ostringstream out;
  try {
    RunOp(out, S, Op);
  } catch (const EEngineError& e) {
    // An error reply carries no state, so a remote client does not learn where the failed operation left the
    // server's cursor: both start again from the beginning.
    out << " error " << e.Info().Code;
    S.C->SetToBegin();
    return out.str();
  }
  // The position is added after each step that succeeds, so a cursor that went astray without
  // returning a wrong record is caught at once.
  out << " | rec " << S.C->GetRecNo() << " count " << S.C->GetRecordCount() << " cracks " << S.C->BeginCrack
      << S.C->EndCrack;
  return out.str();
}

class RemoteCompareRandomTest : public server_test::RemoteTableFixture {
 protected:
  RemoteCompareRandomTest() : RemoteTableFixture("srvcmp") {}

  // The first index is unique on Id, which is what makes repeated Ids fail. ByGrp is not marked
  // unique, so many records share its five groups; opIndex selects it by this name.
  void MakeTable(const AnsiString& Name) {
    std::vector<TIndexDescriptor> descriptors(kIndexSlotCount);
    descriptors[0].SetName("");
    descriptors[0].SetUnique(true);
    descriptors[0].SetFieldNumber(0, kId);
    descriptors[1].SetName("ByGrp");
    descriptors[1].SetFieldNumber(0, kGrp);
    CreateTable(Name,
                {MakeField(kId, "Id", ftInteger), MakeField(kGrp, "Grp", ftInteger), MakeField(kQty, "Qty", ftInteger),
                 MakeField(kMemo, "Memo", ftBlob, fstMemo)},
                descriptors, 1);
  }

  // Runs Steps operations of Seed on fresh tables; the first step whose traces differ fails the test.
  void RunSeed(unsigned Seed, Integer Steps) {
    const AnsiString suffix = std::to_string(Seed);
    MakeTable("local_" + suffix);
    MakeTable("remote_" + suffix);
    TSide local(Open(LocalDatabase, "local_" + suffix));
    TSide remote(Open(Remote, "remote_" + suffix));
    std::mt19937 random(Seed);
    // The steps before a difference, to show how the two came apart.
    std::vector<std::string> recent;
    for (Integer step = 0; step < Steps; ++step) {
      const TOp op = RandomOp(random);
      const std::string want = RunStep(local, op);
      const std::string got = RunStep(remote, op);
      std::string history;
      for (const std::string& line : recent) history += line + "\n";
      ASSERT_EQ(want, got) << "seed " << Seed << " step " << step << ": " << Describe(op) << "\nafter\n" << history;
      // Reached only when both traces were equal, so the local text stands for both. The list
      // keeps the last six steps.
      recent.push_back(Describe(op) + ":" + want);
      if (recent.size() > 6) recent.erase(recent.begin());
    }
  }

  TDataDirectory* Remote = nullptr;
};

// Edits where the remote road once parted from the local one: a modify that takes the record out of the
// filter (the lock to give back is the edited record's, not the one the cursor moved on to), and a modify
// that fails and is cancelled.
TEST_F(RemoteCompareRandomTest, EditsLeavingTheFilterOrFailingRunAlike) {
  Remote = RemoteDatabase();
  MakeTable("local_edits");
  MakeTable("remote_edits");
  TSide local(Open(LocalDatabase, "local_edits"));
  TSide remote(Open(Remote, "remote_edits"));
  // The first modify lowers record 1 from Qty 60 to 10 under the filter Qty >= 50, so the cursor
  // ends on record 2. The second tries to give record 2 the Id 4, which is taken, while its memo
  // is open for reading.
  const TOp script[] = {
      {opAppend, 1, 0, 60, "rice"}, {opAppend, 2, 1, 70, ""}, {opAppend, 4, 2, 80, "miso soup"},
      {opFilter, 0, 0, 50, ""},     {opFirst, 0, 0, 0, ""},   {opModify, 2, 0, 10, "fish"},
      {opFirst, 0, 0, 0, ""},       {opModify, 3, 4, 99, ""}, {opReadMemo, 0, 0, 0, ""},
      {opFilter, 0, 0, 0, ""},      {opFirst, 0, 0, 0, ""},   {opReadMemo, 0, 0, 0, ""},
  };
  std::string trace;
  for (const TOp& op : script) {
    const std::string want = RunStep(local, op);
    EXPECT_EQ(want, RunStep(remote, op)) << Describe(op);
    trace += Describe(op) + ":" + want + "\n";
  }
  // These searches prove that the script reached its cases, which equal traces alone would not:
  // the cursor on record 2 after the first edit, the duplicate Id refused with 9729, and "fish"
  // stored in record 1 although it had left the filter.
  EXPECT_NE(std::string::npos, trace.find("qty=10 memo=4: current 0 current 0 2/1/70 - | rec 2 count 2")) << trace;
  EXPECT_NE(std::string::npos, trace.find("qty=99 memo=0: current 0 error 9729")) << trace;
  EXPECT_NE(std::string::npos, trace.find("read memo a=0 b=0 qty=0 memo=0: current 0 1/0/10 4:fish")) << trace;
}

TEST_F(RemoteCompareRandomTest, RandomCursorOperationsRunAlikeLocallyAndRemotely) {
  Remote = RemoteDatabase();
  // Setting the variable to anything at all turns stress on: 40 seeds of 3000 steps instead of one
  // of 400.
  const bool stress = std::getenv("TAVELIN_STRESS") != nullptr;
  const unsigned seeds = stress ? 40 : 1;
  const Integer steps = stress ? 3000 : 400;
  // An ASSERT inside RunSeed ends only that call, so the loop itself has to check for the failure
  // before it starts another seed.
  for (unsigned seed = 1; seed <= seeds && !HasFatalFailure(); ++seed) RunSeed(seed * 7919u, steps);
}

}  // namespace
