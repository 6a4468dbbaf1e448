// TDataCursor: the text index (slot 31) kept in step with the records, and TEXTSEARCH / TEXTOCCURS of one
// record's field text. A field's text is cut into words by the engine's splitter; each distinct word that is
// not a stop word has one key per record.
//
// Text-index key (68 bytes), entered for the record's physical record number:
// | offset | size | item                                                                   |
// |--------|------|------------------------------------------------------------------------|
// | 0      | 1    | 1 (has value)                                                          |
// | 1      | 2    | table field number (WordToKey)                                         |
// | 3      | 61   | the word upper-cased by the table locale, zero-filled, cut to 61 bytes |
// | 64     | 4    | RecordID (IntegerToKey)                                                |
#include <algorithm>
#include <cstring>
#include <vector>

#include "db/cursor/data_cursor.h"
#include "db/cursor/data_table.h"
#include "db/engine/data_engine.h"
#include "db/expr/expression_evaluator.h"
#include "db/storage/blob_file.h"
#include "db/storage/engine_locale.h"
#include "db/storage/locale_string_list.h"
#include "platform/rtl/mbcs.h"

namespace {

constexpr Integer kTextKeySize = 68;
constexpr Integer kTextKeyFieldOffset = 1;
constexpr Integer kTextKeyWordOffset = 3;
constexpr Integer kTextKeyWordBytes = 61;
constexpr Integer kTextKeyRecordIDOffset = 64;

AnsiString TextOf(Integer Length, const char* Text) {
  if (Text == nullptr || Length <= 0) return AnsiString();
  // A stored value ends at its zero terminator even when the caller's length runs past it.
  const void* zero = std::memchr(Text, 0, static_cast<size_t>(Length));
  const size_t n = zero != nullptr ? static_cast<size_t>(static_cast<const char*>(zero) - Text)
                                   : static_cast<size_t>(Length);
  return AnsiString(Text, n);
}

AnsiString BlobText(const std::vector<Byte>& Data) {
  return TextOf(static_cast<Integer>(Data.size()), reinterpret_cast<const char*>(Data.data()));
}

bool IsMemoField(const TFieldDescriptor& Field) { return Field.DataType == ftBlob && Field.SubType == fstMemo; }

// Makes the text index active for the operation and puts the previous index back, also on failure.
class TTextIndexSelection {
 public:
  explicit TTextIndexSelection(TDataCursor& Cursor) : FCursor(Cursor), FSaved(Cursor.ActiveIndex) {
    FCursor.SelectIndex(kTextIndexSlot);
  }
  ~TTextIndexSelection() { FCursor.SelectIndex(FSaved); }
  TTextIndexSelection(const TTextIndexSelection&) = delete;
  TTextIndexSelection& operator=(const TTextIndexSelection&) = delete;

 private:
  TDataCursor& FCursor;
  Byte FSaved;
};

// What the expression evaluator reaches through a column's SourceTable.
class TCursorTableLink : public TObject, public TExpressionTableLink {
 public:
  explicit TCursorTableLink(TDataCursor& Cursor) : FCursor(Cursor) {}
  AnsiString LinkTableName() const override { return FCursor.TableName(); }
  bool TextSearch(SmallInt, const AnsiString& FieldName, Integer TextLength, const char* Text, Integer SearchLength,
                  const char* SearchText) override {
    return FCursor.TextSearch(FieldName, TextLength, Text, SearchLength, SearchText);
  }
  Integer TextOccurs(SmallInt, const AnsiString& FieldName, Integer TextLength, const char* Text,
                     Integer SearchLength, const char* SearchText) override {
    return FCursor.TextOccurs(FieldName, TextLength, Text, SearchLength, SearchText);
  }
  Integer GetNextAutoIncValue() override { return FCursor.GetNextAutoIncValue(); }

 private:
  TDataCursor& FCursor;
};

// Whether Word starts with Prefix by the locale, case ignored; the compared part of Word ends on a character
// boundary, so a prefix never matches half a double-byte character.
bool StartsWithLocale(LongWord LocaleID, const AnsiString& Word, const AnsiString& Prefix) {
  if (Prefix.empty()) return true;
  if (Word.size() < Prefix.size()) return false;
  const AnsiString head = CutToBytes(Word, Prefix.size());
  if (head.size() != Prefix.size()) return false;
  return CompareLocaleText(LocaleID, head.c_str(), Prefix.c_str(), true, 0) == 0;
}

bool EndsInWildcard(const AnsiString& Word) {
  // "*" (0x2A) is below every trail byte, so it is never the second half of a character.
  return !Word.empty() && Word.back() == '*';
}

}  // namespace

// ---- Words and keys ----

void TDataCursor::SplitFieldWords(const AnsiString& TableName, const AnsiString& FieldName, bool Wildcards,
                                  bool CountWords, TLocaleStringList* Words, Integer Length, const char* Text) {
  LoadTextIndexParams();
  Words->SetLocaleID(LocaleID);
  DataEngine()->SplitTextIndexWords(TableName, FieldName, Wildcards, CountWords, IncludeChars, SpaceChars, Words,
                                    TextOf(Length, Text));
}

bool TDataCursor::IsTextIndexStopWord(const AnsiString& Word) {
  LoadTextIndexParams();
  Integer index = 0;
  return StopWords->Find(Word, index);
}

void TDataCursor::SplitTextSearchWords(SmallInt FieldNo, const AnsiString& SearchText, TStrings* Words) {
  const TFieldDescriptor* field = FindTableFieldDefinition(FieldNo);
  TLocaleStringList list;
  SplitFieldWords(TableName(), field != nullptr ? field->Name : AnsiString(), true, false, &list,
                  static_cast<Integer>(SearchText.size()), SearchText.c_str());
  Words->Clear();
  for (Integer i = 0; i < list.Count(); ++i) Words->Add(list.Strings(i));
}

void TDataCursor::BuildTextWordKey(SmallInt FieldNo, const AnsiString& WordText, Integer RecordID, Byte* Key) {
  std::memset(Key, 0, kTextKeySize);
  Key[0] = 1;
  WordToKey(static_cast<Word>(FieldNo), Key + kTextKeyFieldOffset);
  std::vector<char> upper(WordText.begin(), WordText.end());
  upper.push_back('\0');
  UpperCaseLocale(LocaleID, upper.data());
  const AnsiString cut = CutToBytes(AnsiString(upper.data()), static_cast<size_t>(kTextKeyWordBytes));
  std::memcpy(Key + kTextKeyWordOffset, cut.data(), cut.size());
  IntegerToKey(RecordID, Key + kTextKeyRecordIDOffset);
}

namespace {

// The words of a field's text as they are indexed: through the engine's text-index filter, no wildcards.
void IndexedWords(TDataCursor& Cursor, const AnsiString& FieldName, bool CountWords, Integer Length,
                  const char* Text, TLocaleStringList& Words) {
  const AnsiString filtered = DataEngine()->DoTextIndexFilter(Cursor.TableName(), FieldName, TextOf(Length, Text));
  Cursor.SplitFieldWords(Cursor.TableName(), FieldName, false, CountWords, &Words,
                         static_cast<Integer>(filtered.size()), filtered.c_str());
}

}  // namespace

// ---- Per field ----

bool TDataCursor::VisitWordKeys(SmallInt FieldNo, TLocaleStringList& Words, Integer RecordID,
                                const std::function<bool(Byte* Key)>& Visit) {
  Byte key[kTextKeySize];
  for (Integer i = 0; i < Words.Count(); ++i) {
    if (IsTextIndexStopWord(Words.Strings(i))) continue;
    BuildTextWordKey(FieldNo, Words.Strings(i), RecordID, key);
    if (!Visit(key)) return false;
  }
  return true;
}

void TDataCursor::AddFieldWords(SmallInt FieldNo, const AnsiString& FieldName, Integer RecordNo, Integer RecordID,
                                Integer Length, const char* Text) {
  TLocaleStringList words;
  IndexedWords(*this, FieldName, false, Length, Text, words);
  VisitWordKeys(FieldNo, words, RecordID, [&](Byte* Key) {
    InsertKey(Key, RecordNo);
    return true;
  });
}

void TDataCursor::RemoveFieldWords(SmallInt FieldNo, const AnsiString& FieldName, Integer RecordID, Integer Length,
                                   const char* Text) {
  TLocaleStringList words;
  IndexedWords(*this, FieldName, false, Length, Text, words);
  Byte key[kTextKeySize];
  for (Integer i = 0; i < words.Count(); ++i) {
    BuildTextWordKey(FieldNo, words.Strings(i), RecordID, key);
    if (SearchKey(key)) DeleteKey(key);
  }
}

bool TDataCursor::ChangeFieldWords(SmallInt FieldNo, const AnsiString& FieldName, Integer RecordNo,
                                   Integer OldRecordID, Integer NewRecordID, Integer OldLength, const char* OldText,
                                   Integer NewLength, const char* NewText) {
  TLocaleStringList oldWords, newWords;
  IndexedWords(*this, FieldName, false, OldLength, OldText, oldWords);
  IndexedWords(*this, FieldName, false, NewLength, NewText, newWords);
  if (OldRecordID == NewRecordID) {
    // A word in both texts keeps its key.
    for (Integer i = oldWords.Count() - 1; i >= 0; --i) {
      Integer at = 0;
      if (newWords.Find(oldWords.Strings(i), at)) {
        newWords.Delete(at);
        oldWords.Delete(i);
      }
    }
  }
  bool changed = false;
  VisitWordKeys(FieldNo, oldWords, OldRecordID, [&](Byte* Key) {
    // A key already missing is passed over: the edit is not refused for a word the index lost.
    if (SearchKey(Key)) {
      DeleteKey(Key);
      changed = true;
    }
    return true;
  });
  VisitWordKeys(FieldNo, newWords, NewRecordID, [&](Byte* Key) {
    InsertKey(Key, RecordNo);
    changed = true;
    return true;
  });
  return changed;
}

bool TDataCursor::CheckFieldWords(SmallInt FieldNo, const AnsiString& FieldName, Integer RecordNo, Integer RecordID,
                                  Integer Length, const char* Text) {
  TLocaleStringList words;
  IndexedWords(*this, FieldName, false, Length, Text, words);
  return VisitWordKeys(FieldNo, words, RecordID, [&](Byte* Key) { return KeyEntryExists(Key, RecordNo); });
}

// ---- Per record ----

bool TDataCursor::ForEachTextIndexField(const std::function<void(const TFieldDescriptor& Field)>& Visit) {
  if (Table == nullptr) return false;
  const TIndexDescriptor& text = Table->GetIndexDefinition(kTextIndexSlot);
  if (text.FieldCount() == 0) return false;
  TTextIndexSelection selection(*this);
  for (Integer i = 0; i < text.FieldCount() && i < kMaxIndexFields; ++i) {
    const SmallInt no = text.FieldNumber(i);
    if (no == 0) break;
    const TFieldDescriptor* field = Table->FindFieldDefinition(no);
    if (field != nullptr) Visit(*field);
  }
  return true;
}

namespace {

// A string field's text (empty for NULL); IsNull tells them apart.
AnsiString StringFieldText(const TFieldDescriptor& Field, const Byte* Record, bool& IsNull) {
  IsNull = Record[Field.Offset] == 0;
  if (IsNull) return AnsiString();
  return TextOf(Field.PhysicalSize, reinterpret_cast<const char*>(Record + Field.Offset + 1));
}

// The cursor's modified open BLOBs of the field.
std::vector<TBlobBuffer*> ModifiedMemos(const std::vector<TBlobBuffer*>& OpenBlobs, const TFieldDescriptor& Field) {
  std::vector<TBlobBuffer*> result;
  for (TBlobBuffer* blob : OpenBlobs) {
    if (blob != nullptr && blob->Modified && blob->Field != nullptr && blob->Field->FieldNo == Field.FieldNo) {
      result.push_back(blob);
    }
  }
  return result;
}

}  // namespace

void TDataCursor::AddRecordTextWords(const Byte* Record) {
  const Integer recordNo = GetRecordLink(Record);
  const Integer recordID = GetRecordID(Record);
  ForEachTextIndexField([&](const TFieldDescriptor& field) {
    if (IsMemoField(field)) {
      for (TBlobBuffer* blob : ModifiedMemos(OpenBlobs, field)) {
        const AnsiString text = BlobText(blob->Data);
        AddFieldWords(field.FieldNo, field.Name, recordNo, recordID, static_cast<Integer>(text.size()), text.c_str());
      }
      return;
    }
    bool isNull = false;
    const AnsiString text = StringFieldText(field, Record, isNull);
    if (!isNull) {
      AddFieldWords(field.FieldNo, field.Name, recordNo, recordID, static_cast<Integer>(text.size()), text.c_str());
    }
  });
}

void TDataCursor::RemoveRecordTextWords(const Byte* Record) {
  const Integer recordID = GetRecordID(Record);
  ForEachTextIndexField([&](const TFieldDescriptor& field) {
    if (IsMemoField(field)) {
      // The words the index holds are those of the memo as it was opened.
      for (TBlobBuffer* blob : ModifiedMemos(OpenBlobs, field)) {
        const AnsiString text = BlobText(blob->Original);
        RemoveFieldWords(field.FieldNo, field.Name, recordID, static_cast<Integer>(text.size()), text.c_str());
      }
      return;
    }
    bool isNull = false;
    const AnsiString text = StringFieldText(field, Record, isNull);
    if (!isNull) RemoveFieldWords(field.FieldNo, field.Name, recordID, static_cast<Integer>(text.size()), text.c_str());
  });
}

bool TDataCursor::UpdateRecordTextWords(const Byte* NewRecord, const Byte* OldRecord) {
  const Integer recordNo = GetRecordLink(NewRecord);
  const Integer oldID = GetRecordID(OldRecord);
  const Integer newID = GetRecordID(NewRecord);
  bool changed = false;
  ForEachTextIndexField([&](const TFieldDescriptor& field) {
    if (IsMemoField(field)) {
      for (TBlobBuffer* blob : ModifiedMemos(OpenBlobs, field)) {
        const AnsiString before = BlobText(blob->Original);
        const AnsiString after = BlobText(blob->Data);
        if (ChangeFieldWords(field.FieldNo, field.Name, recordNo, oldID, newID, static_cast<Integer>(before.size()),
                             before.c_str(), static_cast<Integer>(after.size()), after.c_str())) {
          changed = true;
        }
      }
      return;
    }
    bool oldNull = false, newNull = false;
    const AnsiString before = StringFieldText(field, OldRecord, oldNull);
    const AnsiString after = StringFieldText(field, NewRecord, newNull);
    if (oldNull && newNull) return;
    if (ChangeFieldWords(field.FieldNo, field.Name, recordNo, oldID, newID, static_cast<Integer>(before.size()),
                         before.c_str(), static_cast<Integer>(after.size()), after.c_str())) {
      changed = true;
    }
  });
  return changed;
}

namespace {

// A memo's current text, read through a BLOB opened for the call (table field, write mode) and freed again on
// every path. The record is copied: opening writes the buffer's handle into it, and the caller's record stays
// as it was. Auto-release is asked for so that a BLOB the caller has open already only gains (and loses again)
// one reference, never its own one; such a BLOB is re-opened for reading, since a re-open for writing would
// turn the caller's reader (or a BLOB loaded with its record) into a writer for good.
AnsiString CurrentMemoText(TDataCursor& Cursor, const TFieldDescriptor& Field, const Byte* Record) {
  std::vector<Byte> record(Record, Record + Cursor.RecordSize);
  Integer reference = 0;
  std::memcpy(&reference, record.data() + Field.Offset + 1, 4);
  Integer size = 0;
  Cursor.OpenBlob(Field.FieldNo, record.data(), false, size, true, true,
                  reference < 0 ? kBlobOpenRead : kBlobOpenWrite);
  std::vector<Byte> data(static_cast<size_t>(std::max<Integer>(size, 0)));
  try {
    Integer count = 0;
    if (size > 0) Cursor.GetBlob(Field.FieldNo, record.data(), true, count, size, data.data(), 0);
    data.resize(static_cast<size_t>(count));
  } catch (...) {
    Cursor.FreeBlob(Field.FieldNo, record.data(), true, true);
    throw;
  }
  Cursor.FreeBlob(Field.FieldNo, record.data(), true, true);
  return BlobText(data);
}

// The text of a field as check and rebuild take it; false for a NULL string field.
bool StoredFieldText(TDataCursor& Cursor, const TFieldDescriptor& Field, const Byte* Record, AnsiString& Text) {
  if (IsMemoField(Field)) {
    Text = CurrentMemoText(Cursor, Field, Record);
    return true;
  }
  bool isNull = false;
  Text = StringFieldText(Field, Record, isNull);
  return !isNull;
}

}  // namespace

bool TDataCursor::VerifyRecordTextWords(const Byte* Record) {
  const Integer recordNo = GetRecordLink(Record);
  const Integer recordID = GetRecordID(Record);
  bool present = true;
  ForEachTextIndexField([&](const TFieldDescriptor& field) {
    if (!present) return;
    AnsiString text;
    if (StoredFieldText(*this, field, Record, text) &&
        !CheckFieldWords(field.FieldNo, field.Name, recordNo, recordID, static_cast<Integer>(text.size()),
                         text.c_str())) {
      present = false;
    }
  });
  return present;
}

void TDataCursor::RebuildRecordTextWords(const Byte* Record) {
  const Integer recordNo = GetRecordLink(Record);
  const Integer recordID = GetRecordID(Record);
  ForEachTextIndexField([&](const TFieldDescriptor& field) {
    AnsiString text;
    if (StoredFieldText(*this, field, Record, text)) {
      AddFieldWords(field.FieldNo, field.Name, recordNo, recordID, static_cast<Integer>(text.size()), text.c_str());
    }
  });
}

// ---- TEXTSEARCH and TEXTOCCURS of one record ----

bool TDataCursor::TextSearch(const AnsiString& FieldName, Integer TextLength, const char* Text, Integer SearchLength,
                             const char* SearchText) {
  TLocaleStringList search, words;
  SplitFieldWords(TableName(), FieldName, true, false, &search, SearchLength, SearchText);
  IndexedWords(*this, FieldName, false, TextLength, Text, words);
  for (Integer i = 0; i < search.Count(); ++i) {
    const AnsiString& word = search.Strings(i);
    if (EndsInWildcard(word)) {
      const AnsiString prefix = word.substr(0, word.size() - 1);
      bool found = false;
      for (Integer j = 0; j < words.Count() && !found; ++j) {
        found = StartsWithLocale(LocaleID, words.Strings(j), prefix);
      }
      if (!found) return false;
      continue;
    }
    if (IsTextIndexStopWord(word)) continue;
    Integer at = 0;
    if (!words.Find(word, at)) return false;
  }
  return true;
}

Integer TDataCursor::TextOccurs(const AnsiString& FieldName, Integer TextLength, const char* Text,
                                Integer SearchLength, const char* SearchText) {
  TLocaleStringList search, words;
  SplitFieldWords(TableName(), FieldName, true, false, &search, SearchLength, SearchText);
  IndexedWords(*this, FieldName, true, TextLength, Text, words);
  Integer total = 0;
  for (Integer i = 0; i < search.Count(); ++i) {
    const AnsiString& word = search.Strings(i);
    if (EndsInWildcard(word)) {
      const AnsiString prefix = word.substr(0, word.size() - 1);
      for (Integer j = 0; j < words.Count(); ++j) {
        if (StartsWithLocale(LocaleID, words.Strings(j), prefix)) total += TDataEngine::TextIndexWordNumber(&words, j);
      }
      continue;
    }
    if (IsTextIndexStopWord(word)) continue;
    Integer at = 0;
    if (words.Find(word, at)) total += TDataEngine::TextIndexWordNumber(&words, at);
  }
  return total;
}

TObject* TDataCursor::GetExpressionTableLink() {
  if (!FExpressionTableLink) FExpressionTableLink = std::make_shared<TCursorTableLink>(*this);
  return FExpressionTableLink.get();
}
