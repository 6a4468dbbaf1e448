#include "db/components/blob_stream.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "db/components/component_test_fixture.h"
#include "db/components/session_component.h"
#include "db/components/table_component.h"
#include "platform/data/blob_fields.h"
#include "platform/data/field_defs.h"
#include "platform/rtl/classes.h"
#include "platform/rtl/variant.h"

namespace {

// A "Notes" table (Code primary key, Note memo) on a folder database and on the in-memory database.
class BlobStreamTest : public ComponentTest, public ::testing::WithParamInterface<bool> {
 protected:
  BlobStreamTest() : table(CreateOpenTable(GetParam(), "Notes", {{"Code", ftString, 10}, {"Note", ftMemo, 0}})) {}
  ~BlobStreamTest() override { table.reset(); }

  TField* Note() { return table->FieldByName("Note"); }
  // Through the dataset's own stream.
  AnsiString ReadAll() {
    std::unique_ptr<TStream> stream(table->CreateBlobStream(Note(), bmRead));
    AnsiString text(static_cast<size_t>(stream->Size()), '\0');
    EXPECT_EQ(static_cast<Integer>(text.size()), stream->Read(text.data(), static_cast<Integer>(text.size())));
    return text;
  }

  std::unique_ptr<TROVADATable> table;
};

INSTANTIATE_TEST_SUITE_P(FilesAndMemory, BlobStreamTest, ::testing::Bool());

TEST_P(BlobStreamTest, WrittenTextReadsBackAfterPostWithSeekAndTruncate) {
  table->Append();
  table->FieldByName("Code")->SetAsString("A");
  {
    TROVADABlobStream stream(Note(), bmWrite);
    EXPECT_EQ(11, stream.Write("hello world", 11));
    // Past the end: the position is taken and a write there grows the BLOB.
    EXPECT_EQ(13, stream.Seek(2, soEnd));
    EXPECT_EQ(1, stream.Write("!", 1));
    EXPECT_EQ(14, stream.GetBlobSize());
    EXPECT_EQ(5, stream.Seek(5, soBeginning));
    stream.Truncate();
    EXPECT_EQ(5, stream.GetBlobSize());
    EXPECT_EQ(-1, stream.Seek(-6, soCurrent));
    EXPECT_EQ(5, stream.Seek(0, soCurrent));
    EXPECT_EQ(4, stream.Write("表ソ", 4));
    EXPECT_EQ(9, stream.GetBlobSize());
    // Cut between the two characters.
    stream.SetSize(7);
    EXPECT_EQ(7, stream.GetBlobSize());
  }
  EXPECT_TRUE(static_cast<TBlobField*>(Note())->Modified());
  table->Post();
  table->First();
  EXPECT_EQ("hello表", ReadAll());
}

TEST_P(BlobStreamTest, WritingStreamNeedsAnEditAndAWritableField) {
  table->Append();
  table->FieldByName("Code")->SetAsString("B");
  table->Post();
  EXPECT_EQ("Table is not in edit or insert mode", ErrorOf([&] { TROVADABlobStream stream(Note(), bmWrite); }));
  Note()->SetReadOnly(true);
  table->Edit();
  EXPECT_EQ("Field 'Note' cannot be modified", ErrorOf([&] { TROVADABlobStream stream(Note(), bmReadWrite); }));
  table->Cancel();
}

TEST_P(BlobStreamTest, WriteModeEmptiesTheMemoAtOnceAndSameSizeIsNoChange) {
  table->Append();
  table->FieldByName("Code")->SetAsString("C");
  {
    TROVADABlobStream stream(Note(), bmWrite);
    stream.Write("abc", 3);
  }
  table->Post();
  table->Edit();
  {
    TROVADABlobStream stream(Note(), bmReadWrite);
    // The earlier stream's BLOB is the one this stream continues on.
    EXPECT_EQ(3, stream.GetBlobSize());
    stream.SetSize(3);
    EXPECT_FALSE(stream.Modified());
  }
  {
    TROVADABlobStream stream(Note(), bmWrite);
    EXPECT_EQ(0, stream.GetBlobSize());
  }
  table->Post();
  table->First();
  EXPECT_EQ("", ReadAll());
}

}  // namespace

namespace {

// The exception the program's handler was given, and by whom; the hook is put back afterwards.
class THandlerProbe {
 public:
  THandlerProbe() : FSaved(ApplicationHandleException) {
    Current() = this;
    ApplicationHandleException = [](TObject* Sender) {
      THandlerProbe* probe = Current();
      probe->Sender = Sender;
      try {
        throw;
      } catch (const Exception& e) {
        probe->Messages.push_back(e.Message());
      }
    };
  }
  ~THandlerProbe() {
    ApplicationHandleException = FSaved;
    Current() = nullptr;
  }
  TObject* Sender = nullptr;
  std::vector<AnsiString> Messages;

 private:
  static THandlerProbe*& Current() {
    static THandlerProbe* current = nullptr;
    return current;
  }
  THandleExceptionProc FSaved;
};

}  // namespace

// A memo cleared while editing, while appending, and in a record appended as a copy of one with a memo:
// posted, it reads as NULL and empty, also after reopening, and the record can then be deleted.
TEST_P(BlobStreamTest, AClearedMemoReadsEmptyAfterEditOrAppendAndItsRecordCanBeDeleted) {
  const std::vector<std::pair<const char*, std::function<void(TField*)>>> clears = {
      {"Clear", [](TField* F) { F->Clear(); }},
      {"Null", [](TField* F) { F->SetAsVariant(Variant::Null()); }},
  };
  enum TMode { kEdit, kAppend, kCopyOnAppend };
  for (const auto& clear : clears) {
    for (TMode mode : {kEdit, kAppend, kCopyOnAppend}) {
      SCOPED_TRACE(AnsiString(clear.first) + " " + std::to_string(mode));
      table->Append();
      table->FieldByName("Code")->SetAsString("A");
      Note()->SetAsString("old text");
      table->Post();
      table->SetCopyOnAppend(mode == kCopyOnAppend);
      if (mode == kEdit) {
        table->Edit();
      } else {
        table->Append();
        table->FieldByName("Code")->SetAsString("B");
        if (mode == kAppend) Note()->SetAsString("typed text");
        EXPECT_FALSE(Note()->IsNull());
      }
      clear.second(Note());
      EXPECT_TRUE(Note()->IsNull());
      EXPECT_EQ("", Note()->AsString());
      table->Post();
      table->SetCopyOnAppend(false);
      const AnsiString code = mode == kEdit ? "A" : "B";
      for (bool reopened : {false, true}) {
        SCOPED_TRACE(reopened ? "reopened" : "posted");
        if (reopened) {
          table->Close();
          table->Open();
        }
        ASSERT_TRUE(table->Locate("Code", Variant(code), {}));
        EXPECT_TRUE(Note()->IsNull());
        EXPECT_EQ("", Note()->AsString());
        EXPECT_EQ("", ReadAll());
      }
      if (mode != kEdit) {
        ASSERT_TRUE(table->Locate("Code", Variant("A"), {}));
        EXPECT_EQ("old text", Note()->AsString());
      }
      while (!table->IsEmpty()) {
        table->First();
        table->Delete();
      }
      table->Close();
      table->Open();
      EXPECT_EQ(0, table->RecordCount());
    }
  }
}

TEST_P(BlobStreamTest, AsStringReadsTheWholeMemoOfEachRecordAndOfTheOldValues) {
  const AnsiString longText(3000, 'x');  // several BLOB blocks
  const struct {
    const char* Code;
    AnsiString Text;
  } rows[] = {{"A", "表示ソ能"}, {"B", ""}, {"C", longText + "末"}};
  for (const auto& row : rows) {
    table->Append();
    table->FieldByName("Code")->SetAsString(row.Code);
    if (!row.Text.empty()) Note()->SetAsString(row.Text);
    table->Post();
  }
  table->First();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Code);
    EXPECT_EQ(row.Text, Note()->AsString());
    EXPECT_EQ(row.Text.empty(), Note()->IsNull());
    table->Next();
  }
  // While an edit rewrites the memo, the old value is still the stored text.
  table->First();
  table->Edit();
  Note()->SetAsString("新しい");
  EXPECT_EQ("新しい", Note()->AsString());
  EXPECT_EQ("表示ソ能", VarToStr(Note()->OldValue()));
  table->Cancel();
  EXPECT_EQ("表示ソ能", Note()->AsString());
}

TEST_P(BlobStreamTest, AnErrorWhileTheStreamCloseGoesToTheProgramsHandlerWithTheDataSet) {
  table->Append();
  table->FieldByName("Code")->SetAsString("A");
  Note()->OnChange = [](TField*) { throw Exception("変更できません"); };
  THandlerProbe probe;
  {
    TROVADABlobStream stream(Note(), bmWrite);
    stream.Write("abc", 3);
  }  // the field-change notice raises inside the destructor
  EXPECT_EQ(table.get(), probe.Sender);
  EXPECT_EQ((std::vector<AnsiString>{"変更できません"}), probe.Messages);
  Note()->OnChange = nullptr;
  table->Post();
  EXPECT_EQ("abc", ReadAll());
}

// A memo changed and then cancelled must not stay open in the cursor: the cursor holds at most 128 open
// BLOBs, so edits cancelled more often than that would leave no memo readable.
TEST_P(BlobStreamTest, CancelledMemoChangesLeaveNoBlobOpenInTheCursor) {
  table->Append();
  table->FieldByName("Code")->SetAsString("A");
  Note()->SetAsString("元の文");
  table->Post();
  for (int i = 0; i < 130; ++i) {
    table->Edit();
    Note()->SetAsString("取り消す変更");
    table->Cancel();
  }
  EXPECT_EQ("元の文", Note()->AsString());
  table->Edit();
  Note()->SetAsString("新しい文");
  table->Post();
  EXPECT_EQ("新しい文", ReadAll());
}

// A posted memo is written to its table: the buffer that held the change must not stay open after the post,
// or 128 posted changes would leave no memo readable.
TEST_P(BlobStreamTest, PostedMemosLeaveNoBlobOpenInTheCursor) {
  table->Append();
  table->FieldByName("Code")->SetAsString("A");
  table->Post();
  for (int i = 0; i < 130; ++i) {
    table->Edit();
    Note()->SetAsString("変更" + std::to_string(i));
    table->Post();
  }
  for (int i = 0; i < 130; ++i) {
    table->Append();
    table->FieldByName("Code")->SetAsString("B" + std::to_string(i));
    Note()->SetAsString("追加" + std::to_string(i));
    table->Post();
  }
  ASSERT_TRUE(table->Locate("Code", Variant(AnsiString("A")), {}));
  EXPECT_EQ("変更129", Note()->AsString());
  ASSERT_TRUE(table->Locate("Code", Variant(AnsiString("B129")), {}));
  EXPECT_EQ("追加129", ReadAll());
}
