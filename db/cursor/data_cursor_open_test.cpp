/*
 * Exercises a cursor against small tables built from one shared Orders definition, either in files
 * under Folder or in MemoryDatabase. A case makes a table, opens or only names a cursor on it, and
 * compares public state or the engine's error code, where 0 stands for no error. File tables are
 * used where a case patches bytes on disk, and memory tables where it looks at the shared table
 * object or at pages in memory. Cases that check stored settings close and reopen the cursor
 * between writing and reading.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "db/cursor/cursor_test_support.h"
#include "db/cursor/data_table.h"
#include "db/storage/engine_file.h"
#include "db/storage/locale_string_list.h"
#include "db/storage/table_header.h"

namespace {

using cursor_test::CursorTest;
using cursor_test::EngineErrorCode;
using cursor_test::Field;
using cursor_test::Index;
using cursor_test::TTableSpec;

class OpenCursorTest : public CursorTest {
 protected:
  // The base table of most cases. The default on Qty is what makes HasDefaults true, and ByName
  // takes index slot 1, so an index appended to Secondary lands in slot 2.
  TTableSpec OrdersSpec() {
    TTableSpec spec;
    TFieldDescriptor qty = Field(2, "Qty", ftInteger);
    qty.DefaultValue = "1";
    spec.Fields = {Field(1, "Name", ftString, 20), qty, Field(3, "Note", ftBlob, 0, fstMemo)};
    spec.Secondary = {Index("ByName", {1})};
    spec.TextIndex = Index("", {3});
    return spec;
  }
};

TEST_F(OpenCursorTest, AnOpenCursorCopiesTheTableDefinitionsWithTheirOrigins) {
  MakeTable("Orders", OrdersSpec());
  TDataCursor* c = OpenCursor("Orders");
  ASSERT_TRUE(c->IsOpen);
  EXPECT_EQ(3, c->FieldCount);
  EXPECT_EQ(c->GetRecordSize(), c->RecordSize);
  EXPECT_TRUE(c->HasDefaults);
  EXPECT_FALSE(c->HasConstraints);
  EXPECT_EQ(0, c->ActiveIndex);
  // Positions count from 1, so 2 is Qty, the second field of the spec.
  TCursorField* qty = c->GetFieldDefinitionByIndex(2);
  EXPECT_EQ("Orders.Qty", qty->OriginName);
  EXPECT_EQ(2, qty->OriginFieldNo);
  EXPECT_EQ(Folder, qty->OriginDatabase);
  // The table is empty, so the cursor stands on the empty position: no bounds, both cracks.
  EXPECT_EQ(0, c->RangeFirst);
  EXPECT_EQ(0, c->RangeLast);
  EXPECT_TRUE(c->BeginCrack);
  EXPECT_TRUE(c->EndCrack);
  EXPECT_EQ(10031, EngineErrorCode([&] { c->SetTableName("Other"); }));
}

TEST_F(OpenCursorTest, ClosingFreesTheTableWhenTheLastCursorGoes) {
  MakeTable("Orders", OrdersSpec(), MemoryDatabase);
  TDataCursor* a = OpenCursor("Orders", MemoryDatabase);
  TDataCursor* b = OpenCursor("Orders", MemoryDatabase);
  EXPECT_EQ(a->Table, b->Table);
  // Two cursors on one name share a single table object, and CursorReferences counts them.
  EXPECT_EQ(2, a->Table->CursorReferences);
  // The first close only detaches its own cursor: the count falls from 2 to 1, and b keeps the
  // table in the database's list. The pointer in a is cleared, so a->Table must not be followed
  // afterwards.
  a->CloseCursor(false);
  EXPECT_FALSE(a->IsOpen);
  EXPECT_EQ(nullptr, a->Table);
  EXPECT_EQ(0, a->FieldCount);
  EXPECT_EQ(1u, MemoryDatabase->Tables().size());
  b->CloseCursor(false);
  EXPECT_TRUE(MemoryDatabase->Tables().empty());
  // A closed cursor opens again.
  a->OpenCursor();
  EXPECT_TRUE(a->IsOpen);
  EXPECT_EQ(3, a->FieldCount);
}

TEST_F(OpenCursorTest, AFailedOpenLeavesTheCursorClosed) {
  TDataCursor* c = NewCursor("Missing");
  // Only the fact of an error is checked, not which code the missing table gives.
  EXPECT_NE(0, EngineErrorCode([&] { c->OpenCursor(); }));
  EXPECT_FALSE(c->IsOpen);
  EXPECT_EQ(nullptr, c->Table);
  EXPECT_TRUE(FolderDatabase->Tables().empty());
}

TEST_F(OpenCursorTest, TableValuesAreReadFromTheHeaderWhileClosed) {
  TTableSpec spec = OrdersSpec();
  spec.IndexPageSize = 8192;
  spec.BlobBlockSize = 1024;
  MakeTable("Orders", spec);
  TDataCursor* c = NewCursor("Orders");
  EXPECT_EQ(8192, c->GetIndexPageSize());
  EXPECT_EQ(1024, c->GetBlobBlockSize());
  // A block or page holds less than its full size: 1024 - 18 leaves 1006 bytes for blob data, and
  // 8192 - 13 leaves 8179 for index data.
  EXPECT_EQ(1024 - 18, c->GetBlockDataSize());
  EXPECT_EQ(8192 - 13, c->GetPageDataSize());
  EXPECT_EQ(0u, c->GetLocaleID());
  c->OpenCursor();
  EXPECT_EQ(8192, c->GetIndexPageSize());
}

// The index pages of a table are read with the size its data file gives: one no table is made with is damage.
TEST_F(OpenCursorTest, AnIndexPageSizeNoTableHasIsRefused) {
  MakeTable("Orders", OrdersSpec());
  // 1016 and 16392 lie 8 bytes outside the accepted limits 1024 and 16384, so both ends of the
  // range are pinned down. Code 0 means the open must succeed.
  const struct {
    Integer size;
    Integer code;
  } cases[] = {{0, 8961}, {1016, 8961}, {16392, 8961}, {1 << 30, 8961}, {1024, 0}, {16384, 0}, {4096, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    {
      // The inner block ends the file object's life before the cursor opens the same table.
      TEngineFile file;
      file.FileName = Folder + "Orders.dat";
      file.Open();
      // The page size is the four-byte integer at offset 59 of the data file.
      file.Seek(0, 59);
      file.Write(&c.size, 4);
      file.Close();
    }
    TDataCursor* cursor = NewCursor("Orders");
    EXPECT_EQ(c.code, EngineErrorCode([&] { cursor->OpenCursor(); }));
    if (c.code == 0) cursor->CloseCursor(true);
    else EXPECT_FALSE(cursor->IsOpen);
  }
}

TEST_F(OpenCursorTest, AHeaderOfAnUnknownVersionOrSignatureIsRefused) {
  MakeTable("Orders", OrdersSpec());
  struct Case {
    const char* name;
    Integer offset;
    Byte value;
    Integer code;
  } cases[] = {
      {"version 7", kHeaderFormat, 7, 12036},
      {"foreign signature", kHeaderSignature, 0xEE, 12036},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TEngineFile file;
    file.FileName = Folder + "Orders.dat";
    file.Open();
    // The byte is saved and put back within the round, so the second case starts from an intact
    // header.
    Byte original = 0;
    file.Seek(0, c.offset);
    file.Read(&original, 1);
    file.Seek(0, c.offset);
    file.Write(&c.value, 1);
    TDataCursor* cursor = NewCursor("Orders");
    EXPECT_EQ(c.code, EngineErrorCode([&] { cursor->GetIndexPageSize(); }));
    file.Seek(0, c.offset);
    file.Write(&original, 1);
    file.Close();
    // The same cursor reads the size once the byte is restored, so a refused header must leave
    // nothing behind that blocks a later read.
    EXPECT_EQ(4096, cursor->GetIndexPageSize());
  }
}

TEST_F(OpenCursorTest, ChangesOfAnotherCursorAreNoticedThroughTheStamps) {
  MakeTable("Orders", OrdersSpec(), MemoryDatabase);
  TDataCursor* c = OpenCursor("Orders", MemoryDatabase);
  EXPECT_FALSE(c->HasTableChanged());
  c->Table->TouchHeaders(true, false, false);
  c->Table->FlushBuffers();
  // Kept in a variable because the Exclusive flag is switched on and off before the result is
  // checked.
  const bool changed = c->HasTableChanged();
  // An exclusive cursor reports no change even though the stamps still differ.
  c->Exclusive = true;
  EXPECT_FALSE(c->HasTableChanged());
  c->Exclusive = false;
  EXPECT_TRUE(changed);
  // Refreshing takes over the current stamps, so the next comparison finds no difference.
  c->RefreshIfChanged();
  EXPECT_FALSE(c->HasTableChanged());
}

TEST_F(OpenCursorTest, GuardsRefuseWhatTheOpenFlagsForbid) {
  // No table is made here: the guards answer from the cursor's flags alone, and the cursor is
  // never opened.
  TDataCursor* c = NewCursor("Orders");
  EXPECT_EQ(10253, EngineErrorCode([&] { c->CheckExclusive(); }));
  c->Exclusive = true;
  EXPECT_EQ(0, EngineErrorCode([&] { c->CheckExclusive(); }));
  c->ReadOnly = true;
  EXPECT_EQ(11013, EngineErrorCode([&] { c->CheckWritable(); }));
  EXPECT_EQ(0, EngineErrorCode([&] { c->CheckClosed(); }));
}

TEST_F(OpenCursorTest, TextIndexParametersComeBackAfterClose) {
  TTableSpec spec = OrdersSpec();
  // Pages of 1024 bytes hold 1024 - 13 = 1011 bytes of data, which forces the parameters onto a
  // chain of pages.
  spec.IndexPageSize = 1024;
  MakeTable("Orders", spec);
  TDataCursor* c = OpenCursor("Orders");
  // No parameter page yet: the engine's defaults.
  EXPECT_EQ(22, c->GetTextIndexStopWords()->Count());
  // Enough long words to need several pages of 1011 bytes, one cut to what a page holds.
  TStringList words;
  for (int i = 0; i < 12; ++i) words.Add(AnsiString(200, static_cast<char>('A' + i)));
  words.Add(AnsiString(2000, 'Z'));
  words.Add("食事");
  TCharSet space;
  space.Include(' ');
  space.Include(0x81);
  TCharSet include;
  include.Include('a');
  c->SetTextIndexParams(&words, space, include);
  c->CloseCursor(false);

  c->OpenCursor();
  TLocaleStringList* loaded = c->GetTextIndexStopWords();
  // Twelve words of 200 letters, the long one and the Japanese one make 14.
  ASSERT_EQ(14, loaded->Count());
  Integer index = 0;
  EXPECT_TRUE(loaded->Find("食事", index));
  EXPECT_TRUE(loaded->Find(AnsiString(200, 'L'), index));
  // The word of 2000 letters comes back as 1007: a page's 1011 bytes less the four that hold its
  // length.
  EXPECT_TRUE(loaded->Find(AnsiString(1011 - 4, 'Z'), index));
  EXPECT_TRUE(c->GetTextIndexSpaceChars() == space);
  EXPECT_TRUE(c->GetTextIndexIncludeChars() == include);

  // Fewer words again: the chain shrinks and reads back as written.
  TStringList one;
  one.Add("X");
  c->SetTextIndexParams(&one, space, include);
  c->CloseCursor(false);
  c->OpenCursor();
  ASSERT_EQ(1, c->GetTextIndexStopWords()->Count());
  EXPECT_EQ("X", c->GetTextIndexStopWords()->Strings(0));
}

TEST_F(OpenCursorTest, ADamagedParameterPageIsReportedAsCorrupt) {
  MakeTable("Orders", OrdersSpec(), MemoryDatabase);
  TDataCursor* c = OpenCursor("Orders", MemoryDatabase);
  TStringList words;
  words.Add("A");
  c->SetTextIndexParams(&words, TCharSet(), TCharSet());
  c->CloseCursor(false);
  c->OpenCursor();
  TPage* page = nullptr;
  // The page obtained here is handed back with ReleaseIndexPage before the stop words are read.
  ASSERT_TRUE(c->GetTextIndexPage(c->GetParamsPage(), page));
  Integer huge = 100000;
  std::memcpy(page->Data() + 4, &huge, 4);  // the first word's length runs past the chain
  c->ReleaseIndexPage(page);
  EXPECT_EQ(8965, EngineErrorCode([&] { c->GetTextIndexStopWords(); }));
}

TEST_F(OpenCursorTest, KeysCompareByFieldWithDescendingFieldsInverted) {
  TTableSpec spec = OrdersSpec();
  // A non-unique index on the integer Qty (5 key bytes), descending, then the record number.
  TIndexDescriptor byQty = Index("ByQty", {2});
  byQty.SetFieldDescending(0, true);
  spec.Secondary.push_back(byQty);
  MakeTable("Orders", spec, MemoryDatabase);
  TDataCursor* c = OpenCursor("Orders", MemoryDatabase);
  c->SelectIndex(2);
  ASSERT_EQ(9, c->KeySize);
  // Five bytes of Qty key are followed by four of record number: a is Qty 1 in record 1, b is Qty
  // 2 in record 0, and a2 is Qty 1 in record 2.
  const Byte a[9] = {1, 0x80, 0, 0, 1, 0, 0, 0, 1};
  const Byte b[9] = {1, 0x80, 0, 0, 2, 0, 0, 0, 0};
  const Byte a2[9] = {1, 0x80, 0, 0, 1, 0, 0, 0, 2};
  // Byte by byte a is below b, but the descending field turns the result round, so a sorts after
  // b.
  EXPECT_EQ(1, c->CompareKeys(a, b, 9));
  EXPECT_EQ(-1, c->CompareKeys(b, a, 9));
  // Past the key fields the record number compares ascending.
  EXPECT_EQ(-1, c->CompareKeys(a, a2, 9));
  // With a length of 5 the record number is left out, and the two keys are equal.
  EXPECT_EQ(0, c->CompareKeys(a, a2, 5));
}

}  // namespace
