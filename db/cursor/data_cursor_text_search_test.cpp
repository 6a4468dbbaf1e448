// The text index as records are appended, modified and deleted, checked against a model of which records
// hold which words (Japanese words whose trail byte is "\" included); an edit whose old word lost its key;
// checking and rebuilding a record's words, memo words among them; TEXTSEARCH and TEXTOCCURS of one record
// and in filters.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "db/cursor/cursor_test_support.h"
#include "db/cursor/data_cursor.h"
#include "db/cursor/filter.h"
#include "db/expr/expression_evaluator.h"
#include "db/storage/field_keys.h"
#include "platform/rtl/string_list.h"

namespace {

using cursor_test::EngineErrorCode;

// A word of the pool and its key form (upper-cased by hand; Japanese has no case).
struct TPoolWord {
  const char* Text;
  const char* Key;
};

// 表 (0x95 0x5C), ソ (0x83 0x5C) and 能 (0x94 0x5C) end in the byte of "\", a default word separator.
const TPoolWord kPool[] = {{"Salad", "SALAD"}, {"miso", "MISO"}, {"Soup", "SOUP"}, {"食事", "食事"},
                           {"野菜", "野菜"},   {"表示", "表示"}, {"ソース", "ソース"}, {"能力", "能力"},
                           {"the", "THE"}};  // "the" is a default stop word: it never gets a key
constexpr Integer kPoolSize = sizeof(kPool) / sizeof(kPool[0]);
constexpr SmallInt kTitle = 2;
constexpr SmallInt kNote = 3;

struct TRow {
  Integer Id = 0;
  Integer RecordID = 0;
  Integer Physical = 0;
  bool Alive = true;
  std::set<Integer> Words[2];  // pool indexes of Title and Note
  bool NoteNull = false;
};

class TextIndexTest : public cursor_test::CursorTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    cursor_test::TTableSpec spec;
    spec.Fields = {cursor_test::Field(1, "Id", ftInteger), cursor_test::Field(2, "Title", ftString, 60),
                   cursor_test::Field(3, "Note", ftString, 120)};
    spec.Primary = cursor_test::Index("", {1}, true);
    spec.TextIndex = cursor_test::Index("", {kTitle, kNote});
    spec.IndexPageSize = 1024;  // small pages: the text index splits within a few dozen records
    MakeTable("Kondate", spec, Db());
    C = OpenCursor("Kondate", Db());
  }

  TDataDirectory* Db() { return GetParam() ? MemoryDatabase : FolderDatabase; }

  std::vector<Byte> Record(Integer Id, const std::string& Title, const std::string* Note) {
    std::vector<Byte> r(C->RecordSize, 0);
    C->InitRecord(r.data());
    C->PutField(1, r.data(), false, false, &Id);
    PutText(r, 2, Title);
    if (Note != nullptr) PutText(r, 3, *Note);
    return r;
  }

  void PutText(std::vector<Byte>& R, Integer N, const std::string& Text) {
    std::vector<char> text(C->GetFieldDefinition(N)->PhysicalSize, 0);
    std::memcpy(text.data(), Text.data(), Text.size());
    C->PutField(N, R.data(), false, false, text.data());
  }

  // Separators vary: blanks, a comma, a full stop.
  static std::string TextOf(const std::set<Integer>& Words, Integer Salt) {
    static const char* const kSeparators[] = {" ", ", ", ".", "  "};
    std::string text;
    for (Integer w : Words) {
      if (!text.empty()) text += kSeparators[(w + Salt) % 4];
      text += kPool[w].Text;
      // A word written twice still has one key.
      if ((w + Salt) % 5 == 0) text += std::string(" ") + kPool[w].Text;
    }
    return text;
  }

  void Append(TRow& Row, Integer Salt) {
    const std::string note = TextOf(Row.Words[1], Salt);
    std::vector<Byte> r = Record(Row.Id, TextOf(Row.Words[0], Salt), Row.NoteNull ? nullptr : &note);
    C->AppendRecord(r.data(), true, false, false, false, true);
    std::vector<Byte> current(C->RecordSize);
    ASSERT_EQ(ROVADA_NONE, C->GetCurrentRecord(current.data(), false));
    Row.RecordID = TDataCursor::GetRecordID(current.data());
    Row.Physical = TDataCursor::GetRecordLink(current.data());
  }

  bool Seek(Integer Id) {
    C->SetIndexNo(0);
    C->SetToBegin();
    std::vector<Byte> r = Record(Id, "", nullptr);
    std::vector<Byte> found(C->RecordSize);
    return C->FindRecordByKey(r.data(), found.data());
  }

  void Modify(const TRow& Row, Integer Salt) {
    ASSERT_TRUE(Seek(Row.Id));
    std::vector<Byte> r(C->RecordSize);
    ASSERT_EQ(ROVADA_NONE, C->GetCurrentRecord(r.data(), false));
    ASSERT_EQ(ROVADA_NONE, C->GetCurrentRecord(r.data(), true));
    const std::string note = TextOf(Row.Words[1], Salt);
    std::vector<Byte> changed = Record(Row.Id, TextOf(Row.Words[0], Salt), Row.NoteNull ? nullptr : &note);
    std::memcpy(changed.data(), r.data(), kRecordHeaderSize);
    C->ModifyRecord(changed.data(), true, false, true);
  }

  void Delete(const TRow& Row) {
    ASSERT_TRUE(Seek(Row.Id));
    std::vector<Byte> r(C->RecordSize);
    ASSERT_EQ(ROVADA_NONE, C->GetCurrentRecord(r.data(), false));
    C->DeleteRecord(r.data(), true);
  }

  // The text-index key built by hand from the key layout.
  static std::vector<Byte> Key(SmallInt FieldNo, const std::string& Upper, Integer RecordID) {
    std::vector<Byte> key(68, 0);
    key[0] = 1;
    WordToKey(static_cast<Word>(FieldNo), key.data() + 1);
    std::memcpy(key.data() + 3, Upper.data(), Upper.size());
    IntegerToKey(RecordID, key.data() + 64);
    return key;
  }

  bool HasKey(SmallInt FieldNo, const std::string& Upper, const TRow& Row) {
    const Byte saved = C->ActiveIndex;
    C->SelectIndex(kTextIndexSlot);
    const bool found = C->KeyEntryExists(Key(FieldNo, Upper, Row.RecordID).data(), Row.Physical);
    C->SelectIndex(saved);
    return found;
  }

  // Entries of the text index, walked in its order.
  Integer TextKeyCount() {
    C->SetIndexNo(kTextIndexSlot);
    C->SetToBegin();
    Integer n = 0;
    std::vector<Byte> r(C->RecordSize);
    while (C->GetNextRecord(r.data()) == ROVADA_NONE) ++n;
    C->SetIndexNo(0);
    return n;
  }

  // Every (field, pool word, record ever written) key is there exactly when the model says so, and the index
  // holds no other entry.
  void ExpectIndexEqualsModel(const std::vector<TRow>& Model) {
    Integer expected = 0;
    for (const TRow& row : Model) {
      for (Integer f = 0; f < 2; ++f) {
        for (Integer w = 0; w < kPoolSize; ++w) {
          const bool want = row.Alive && !(f == 1 && row.NoteNull) && row.Words[f].count(w) > 0 &&
                            std::string(kPool[w].Text) != "the";
          expected += want ? 1 : 0;
          SCOPED_TRACE(std::to_string(row.Id) + " field " + std::to_string(f) + " word " + std::to_string(w));
          EXPECT_EQ(want, HasKey(f == 0 ? kTitle : kNote, kPool[w].Key, row));
        }
      }
    }
    EXPECT_EQ(expected, TextKeyCount());
  }

  TDataCursor* C = nullptr;
};

INSTANTIATE_TEST_SUITE_P(Databases, TextIndexTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& I) { return I.param ? "Memory" : "Folder"; });

std::set<Integer> RandomWords(std::mt19937& Random) {
  std::set<Integer> words;
  const Integer n = static_cast<Integer>(Random() % 5);
  for (Integer i = 0; i < n; ++i) words.insert(static_cast<Integer>(Random() % kPoolSize));
  return words;
}

TEST_P(TextIndexTest, AppendsModifiesAndDeletesKeepTheWordKeysEqualToTheModel) {
  std::mt19937 random(7135);
  std::vector<TRow> model;
  Integer nextId = 1;
  for (Integer step = 0; step < 90; ++step) {
    SCOPED_TRACE(step);
    const Integer action = model.empty() ? 0 : static_cast<Integer>(random() % 4);
    std::vector<size_t> alive;
    for (size_t i = 0; i < model.size(); ++i) {
      if (model[i].Alive) alive.push_back(i);
    }
    if (action <= 1 || alive.empty()) {
      TRow row;
      row.Id = nextId++;
      row.Words[0] = RandomWords(random);
      row.Words[1] = RandomWords(random);
      row.NoteNull = random() % 6 == 0;
      Append(row, step);
      model.push_back(row);
    } else if (action == 2) {
      TRow& row = model[alive[random() % alive.size()]];
      // Keep some of the old words and take some new ones, or empty the field, or make it NULL.
      for (Integer f = 0; f < 2; ++f) {
        std::set<Integer> next;
        for (Integer w : row.Words[f]) {
          if (random() % 2 == 0) next.insert(w);
        }
        for (Integer w : RandomWords(random)) next.insert(w);
        row.Words[f] = next;
      }
      row.NoteNull = random() % 5 == 0;
      Modify(row, step);
    } else {
      TRow& row = model[alive[random() % alive.size()]];
      Delete(row);
      row.Alive = false;
    }
    if (step % 10 == 9) ExpectIndexEqualsModel(model);
  }
  ExpectIndexEqualsModel(model);
}

TEST_P(TextIndexTest, AnEditWhoseOldWordLostItsKeyGoesOn) {
  TRow row;
  row.Id = 1;
  row.Words[0] = {1, 2};  // miso, Soup
  Append(row, 1);
  const Byte saved = C->ActiveIndex;
  C->SelectIndex(kTextIndexSlot);
  C->DeleteKey(Key(kTitle, "MISO", row.RecordID).data());
  C->SelectIndex(saved);

  row.Words[0] = {0};  // Salad
  EXPECT_EQ(0, EngineErrorCode([&] { Modify(row, 1); }));
  EXPECT_TRUE(HasKey(kTitle, "SALAD", row));
  EXPECT_FALSE(HasKey(kTitle, "SOUP", row));
  EXPECT_FALSE(HasKey(kTitle, "MISO", row));
  EXPECT_EQ(1, TextKeyCount());
}

TEST_P(TextIndexTest, ChangingToTheSameWordsMovesNoKey) {
  TRow row;
  row.Id = 1;
  row.Words[0] = {1, 2, 3};
  Append(row, 1);
  const Byte saved = C->ActiveIndex;
  C->SelectIndex(kTextIndexSlot);
  // Same words in another order and case: nothing to move.
  const auto change = [&](const char* Old, const char* New) {
    return C->ChangeFieldWords(kTitle, "Title", row.Physical, row.RecordID, row.RecordID,
                               static_cast<Integer>(std::strlen(Old)), Old, static_cast<Integer>(std::strlen(New)),
                               New);
  };
  EXPECT_FALSE(change("miso Soup 食事", "食事 SOUP,miso"));
  // Half the words kept: only the others move.
  EXPECT_TRUE(change("miso Soup 食事", "miso 野菜"));
  C->SelectIndex(saved);
  EXPECT_TRUE(HasKey(kTitle, "MISO", row));
  EXPECT_TRUE(HasKey(kTitle, "野菜", row));
  EXPECT_FALSE(HasKey(kTitle, "SOUP", row));
  EXPECT_FALSE(HasKey(kTitle, "食事", row));
  EXPECT_EQ(2, TextKeyCount());
}

TEST_P(TextIndexTest, VerifyFindsAMissingWordAndRebuildPutsItBack) {
  TRow row;
  row.Id = 1;
  row.Words[0] = {0, 5};
  row.Words[1] = {6};
  Append(row, 2);
  ASSERT_TRUE(Seek(1));
  std::vector<Byte> r(C->RecordSize);
  ASSERT_EQ(ROVADA_NONE, C->GetCurrentRecord(r.data(), false));
  EXPECT_TRUE(C->VerifyRecordTextWords(r.data()));

  C->RemoveRecordTextWords(r.data());
  EXPECT_EQ(0, TextKeyCount());
  EXPECT_FALSE(C->VerifyRecordTextWords(r.data()));

  C->RebuildRecordTextWords(r.data());
  EXPECT_TRUE(C->VerifyRecordTextWords(r.data()));
  ExpectIndexEqualsModel({row});
}

// TEXTSEARCH and TEXTOCCURS of one field text (default stop words and separators).
TEST_P(TextIndexTest, TextSearchAndTextOccursOfOneRecord) {
  struct TCase {
    const char* Search;
    const char* Text;
    bool Found;
    Integer Occurs;
  };
  const TCase cases[] = {
      {"miso", "miso soup miso", true, 2},       // a word twice counts twice
      {"the soup", "soup", true, 1},             // a stop word in the search is skipped
      {"the", "the soup", true, 0},              // only stop words: found, counted never
      {"", "soup", true, 0},                     // no search words
      {"SOUP", "Soup", true, 1},                 // case ignored
      {"so*", "soup soba soup", true, 3},        // a prefix counts every word it starts
      {"sa*", "soup", false, 0},
      {"soup salad", "soup", false, 1},          // every word is needed, each counts what it finds
      {"soup", "", false, 0},
      {"野菜", "野菜 表示", true, 1},
      {"ソース", "ソース,ソース", true, 2},
      {"野*", "野菜", true, 1},
      {"表", "表示", false, 0},                   // the trail byte of 表 is not a "\" that ends the word
      {"能力", "能力表示", false, 0},             // ...nor that of 能
      {"示", "表示", false, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Search) + " in " + c.Text);
    const Integer searchLength = static_cast<Integer>(std::strlen(c.Search));
    const Integer textLength = static_cast<Integer>(std::strlen(c.Text));
    EXPECT_EQ(c.Found, C->TextSearch("Note", textLength, c.Text, searchLength, c.Search));
    EXPECT_EQ(c.Occurs, C->TextOccurs("Note", textLength, c.Text, searchLength, c.Search));
  }
}

TEST_P(TextIndexTest, FiltersAndTheEvaluatorReachTheCursorsTextSearch) {
  TStringList words;
  C->SplitTextSearchWords(kNote, "soup so* Soup 野菜", &words);
  ASSERT_EQ(3, words.Count());  // sorted, duplicates (case ignored) dropped, the wildcard kept
  EXPECT_EQ("so*", words.Strings(0));
  EXPECT_EQ("soup", words.Strings(1));
  EXPECT_EQ("野菜", words.Strings(2));
  EXPECT_TRUE(C->IsTextIndexStopWord("The"));
  EXPECT_FALSE(C->IsTextIndexStopWord("soup"));

  auto* link = dynamic_cast<TExpressionTableLink*>(C->GetExpressionTableLink());
  ASSERT_NE(nullptr, link);
  EXPECT_TRUE(link->TextSearch(kNote, "Note", 9, "miso soup", 4, "miso"));
  EXPECT_EQ(2, link->TextOccurs(kNote, "Note", 9, "miso miso", 4, "miso"));
}

// A filter's TEXTSEARCH finds the same records whether the text index answers it or the records are read
// (the OR with a condition no index answers makes the cursor read every record).
TEST_P(TextIndexTest, TextSearchInAFilterFindsTheWordsWhenRecordsAreRead) {
  const std::vector<std::pair<Integer, std::string>> notes = {
      {1, "miso soup"}, {2, "野菜 表示"}, {3, "salad"}, {4, "ソース, Miso"}};
  for (const auto& n : notes) {
    std::vector<Byte> r = Record(n.first, "", &n.second);
    C->AppendRecord(r.data(), true, false, false, false, true);
  }
  struct TCase {
    const char* Condition;
    std::vector<Integer> Ids;
  };
  const TCase cases[] = {
      {"TEXTSEARCH('miso' IN Note)", {1, 4}},   // case ignored
      {"TEXTSEARCH('so*' IN Note)", {1}},       // a prefix
      {"TEXTSEARCH('野菜' IN Note)", {2}},
      {"TEXTSEARCH('ソース' IN Note)", {4}},    // ソ ends in the byte of "\"
      {"TEXTSEARCH('表' IN Note)", {}},         // part of a word only
      {"TEXTSEARCH('salad soup' IN Note)", {}}, // every word is needed
  };
  for (const TCase& c : cases) {
    for (const std::string& rest : {std::string(), std::string(" OR Id * 1 = 0")}) {
      const std::string text = c.Condition + rest;
      SCOPED_TRACE(text);
      TFilter* filter = nullptr;
      C->AddFilter(nullptr, text, filter, false, false, false, false, {}, nullptr, false, nullptr);
      ASSERT_NE(nullptr, filter);
      if (!rest.empty()) {
        EXPECT_EQ(kFilterNotOptimized, filter->OptimizeLevel);
      }
      C->ActivateFilter(filter);
      EXPECT_EQ(c.Ids, cursor_test::IdsInOrder(C, 0));
      C->DropFilter(filter);
    }
  }
}

// A table whose text index covers a string field and a memo: check and rebuild must read the memo's words
// through the BLOB, not pass the memo over.
class MemoTextIndexTest : public cursor_test::CursorTest, public ::testing::WithParamInterface<bool> {
 protected:
  static constexpr SmallInt kBody = 3;

  void SetUp() override {
    cursor_test::TTableSpec spec;
    spec.Fields = {cursor_test::Field(1, "Id", ftInteger), cursor_test::Field(2, "Title", ftString, 40),
                   cursor_test::Field(3, "Body", ftBlob, 0, fstMemo)};
    spec.Primary = cursor_test::Index("", {1}, true);
    spec.TextIndex = cursor_test::Index("", {kTitle, kBody});
    spec.BlobBlockSize = 64;  // the memo below runs over several blocks
    MakeTable("Kiroku", spec, GetParam() ? MemoryDatabase : FolderDatabase);
    C = OpenCursor("Kiroku", GetParam() ? MemoryDatabase : FolderDatabase);
  }

  // Appends a record and returns it as stored (its memo named by its first block, no BLOB open).
  std::vector<Byte> Append(Integer Id, const std::string& Title, const std::string* Body) {
    std::vector<Byte> r(C->RecordSize, 0);
    C->InitRecord(r.data());
    C->PutField(1, r.data(), false, false, &Id);
    std::vector<char> text(C->GetFieldDefinition(2)->PhysicalSize, 0);
    std::memcpy(text.data(), Title.data(), Title.size());
    C->PutField(2, r.data(), false, false, text.data());
    if (Body != nullptr) {
      Integer size = 0;
      C->OpenBlob(3, r.data(), false, size, false, false, kBlobOpenWrite);
      C->PutBlob(3, r.data(), false, static_cast<Integer>(Body->size()), Body->data(), 0);
    }
    C->AppendRecord(r.data(), true, false, false, false, true);
    C->FreeAllBlobs(true, false);
    std::vector<Byte> stored(C->RecordSize);
    EXPECT_EQ(ROVADA_NONE, C->GetCurrentRecord(stored.data(), false));
    return stored;
  }

  static std::vector<Byte> Key(SmallInt FieldNo, const std::string& Upper, Integer RecordID) {
    std::vector<Byte> key(68, 0);
    key[0] = 1;
    WordToKey(static_cast<Word>(FieldNo), key.data() + 1);
    std::memcpy(key.data() + 3, Upper.data(), Upper.size());
    IntegerToKey(RecordID, key.data() + 64);
    return key;
  }

  // Runs Action with the text index active, as the per-field operations expect.
  template <typename TAction>
  auto OnTextIndex(TAction Action) {
    const Byte saved = C->ActiveIndex;
    C->SelectIndex(kTextIndexSlot);
    auto result = Action();
    C->SelectIndex(saved);
    return result;
  }

  bool HasKey(SmallInt FieldNo, const std::string& Upper, const std::vector<Byte>& Record) {
    return OnTextIndex([&] {
      return C->KeyEntryExists(Key(FieldNo, Upper, TDataCursor::GetRecordID(Record.data())).data(),
                               TDataCursor::GetRecordLink(Record.data()));
    });
  }

  void DropKey(SmallInt FieldNo, const std::string& Upper, const std::vector<Byte>& Record) {
    OnTextIndex([&] {
      const std::vector<Byte> key = Key(FieldNo, Upper, TDataCursor::GetRecordID(Record.data()));
      if (C->SearchKey(key.data())) C->DeleteKey(key.data());
      return 0;
    });
  }

  Integer TextKeyCount() {
    C->SetIndexNo(kTextIndexSlot);
    C->SetToBegin();
    Integer n = 0;
    std::vector<Byte> r(C->RecordSize);
    while (C->GetNextRecord(r.data()) == ROVADA_NONE) ++n;
    C->SetIndexNo(0);
    return n;
  }

  TDataCursor* C = nullptr;
};

INSTANTIATE_TEST_SUITE_P(Databases, MemoTextIndexTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& I) { return I.param ? "Memory" : "Folder"; });

TEST_P(MemoTextIndexTest, VerifyMissesALostMemoWordAndRebuildPutsTheMemoWordsBack) {
  // 49 bytes of memo: two 46-byte blocks; "the" is a stop word and 表示 ends in the byte of "\".
  const std::string body = "miso 野菜 the Soup, 表示. gohan ソース natto miso";
  const std::vector<Byte> record = Append(1, "Kondate", &body);
  // Upper-cased by hand: every distinct word that is not a stop word, once.
  const std::vector<std::string> memoKeys = {"MISO", "野菜", "SOUP", "表示", "GOHAN", "ソース", "NATTO"};
  for (const std::string& k : memoKeys) {
    SCOPED_TRACE(k);
    ASSERT_TRUE(HasKey(kBody, k, record));
  }
  ASSERT_EQ(8, TextKeyCount());
  EXPECT_TRUE(C->VerifyRecordTextWords(record.data()));

  struct TCase {
    const char* Name;
    std::string Lost;
  };
  const TCase cases[] = {{"an ASCII memo word", "SOUP"}, {"a Japanese memo word", "表示"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    DropKey(kBody, c.Lost, record);
    EXPECT_FALSE(C->VerifyRecordTextWords(record.data()));
    // Rebuilding puts back every word of the record: the index is emptied of the record's words first, as a
    // repair does, so that nothing is entered twice.
    for (const std::string& k : memoKeys) DropKey(kBody, k, record);
    DropKey(kTitle, "KONDATE", record);
    ASSERT_EQ(0, TextKeyCount());
    C->RebuildRecordTextWords(record.data());
    EXPECT_TRUE(C->VerifyRecordTextWords(record.data()));
    for (const std::string& k : memoKeys) {
      SCOPED_TRACE(k);
      EXPECT_TRUE(HasKey(kBody, k, record));
    }
    EXPECT_TRUE(HasKey(kTitle, "KONDATE", record));
    EXPECT_EQ(8, TextKeyCount());
    // The BLOBs opened for the call are freed again and the stored record still names its chain.
    EXPECT_TRUE(C->OpenBlobs.empty());
    std::vector<Byte> stored(C->RecordSize);
    C->SetToBegin();
    ASSERT_EQ(ROVADA_NONE, C->GetNextRecord(stored.data()));
    EXPECT_EQ(0, std::memcmp(stored.data(), record.data(), C->RecordSize));
  }
}

TEST_P(MemoTextIndexTest, ANullMemoAndAnOpenMemoAreCheckedWithoutLosingTheCallersBlob) {
  const std::vector<Byte> empty = Append(1, "miso", nullptr);
  EXPECT_TRUE(C->VerifyRecordTextWords(empty.data()));
  DropKey(kTitle, "MISO", empty);
  EXPECT_FALSE(C->VerifyRecordTextWords(empty.data()));
  C->RebuildRecordTextWords(empty.data());
  EXPECT_TRUE(HasKey(kTitle, "MISO", empty));
  EXPECT_EQ(1, TextKeyCount());
  EXPECT_TRUE(C->OpenBlobs.empty());

  // A memo the caller holds open (read mode) keeps its one reference after a check.
  const std::string body = "野菜 soup";
  std::vector<Byte> record = Append(2, "", &body);
  Integer size = 0;
  C->OpenBlob(3, record.data(), false, size, false, true, kBlobOpenRead);
  ASSERT_EQ(1u, C->OpenBlobs.size());
  EXPECT_TRUE(C->VerifyRecordTextWords(record.data()));
  ASSERT_EQ(1u, C->OpenBlobs.size());
  EXPECT_EQ(1, C->OpenBlobs[0]->RefCount);
  // Nor is it turned into a writer: a write through the reader's handle stays refused.
  EXPECT_EQ(kBlobOpenRead, C->OpenBlobs[0]->OpenMode);
  EXPECT_EQ(ROVADA_INVALIDBLOBHANDLE,
            cursor_test::EngineErrorCode([&] { C->PutBlob(3, record.data(), true, 1, "x", 0); }));
  C->FreeBlob(3, record.data(), true, true);
  EXPECT_TRUE(C->OpenBlobs.empty());

  // A memo loaded with its record (mode 3) stays so after a rebuild, and is written back by no record write.
  C->LoadAllBlobs(record.data(), true);
  ASSERT_EQ(1u, C->OpenBlobs.size());
  C->RebuildRecordTextWords(record.data());
  ASSERT_EQ(1u, C->OpenBlobs.size());
  EXPECT_EQ(kBlobOpenWithRecord, C->OpenBlobs[0]->OpenMode);
  EXPECT_EQ(1, C->OpenBlobs[0]->RefCount);
  C->FreeAllBlobs(true, false);
}

}  // namespace
