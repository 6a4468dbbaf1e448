// TDataCursor: the text index's parameters (stop words, space and include characters), kept in a chain of
// raw index pages, loaded on first use and written back at close when changed.
//
// Parameter chain (raw pages, type 4, from the text index's parameter page; each page holds page size - 13
// bytes and names the next with its next link):
// | item                | bytes                                                                |
// |---------------------|----------------------------------------------------------------------|
// | stop-word count     | 4, signed                                                            |
// | per stop word       | 4-byte length, then the characters (never more than a page holds)    |
// | space characters    | 4-byte length (32), then the 32-byte set                             |
// | include characters  | 4-byte length (32), then the 32-byte set                             |
// A length starts a new page when fewer than 4 bytes are left; bytes start a new page when they do not fit.
#include <cstring>

#include "db/cursor/data_cursor.h"
#include "db/cursor/data_table.h"
#include "db/cursor/remote_cursor.h"
#include "db/engine/data_engine.h"
#include "db/storage/index_page.h"
#include "db/storage/locale_string_list.h"
#include "platform/rtl/mbcs.h"

namespace {

constexpr Integer kCharSetBytes = 32;

}  // namespace

// Reads the chain item by item; every fault of the chain is the table's 8965.
class TParamsReader {
 public:
  TParamsReader(TDataCursor& Cursor, std::function<void()> Corrupt) : FCursor(Cursor), FCorrupt(std::move(Corrupt)) {}
  ~TParamsReader() { Release(); }

  void Start(Integer FirstPage) { Open(FirstPage); }

  Integer ReadLength() {
    if (Left() < 4) Next();
    Integer v;
    std::memcpy(&v, FPage->Data() + FPosition, 4);
    FPosition += 4;
    return v;
  }

  // The length of the next item of bytes: never negative, never more than one page holds.
  Integer ReadItemLength() {
    const Integer length = ReadLength();
    if (length < 0 || length > FUsable) FCorrupt();
    return length;
  }

  void ReadBytes(void* Destination, Integer Length) {
    if (Length < 0 || Length > FUsable) FCorrupt();
    if (Length == 0) return;
    if (Length > Left()) Next();
    std::memcpy(Destination, FPage->Data() + FPosition, static_cast<size_t>(Length));
    FPosition += Length;
  }

 private:
  Integer Left() const { return FUsable - FPosition; }

  void Open(Integer Number) {
    Release();
    if (Number <= 0 || !FCursor.GetTextIndexPage(Number, FPage) || FPage == nullptr) {
      FPage = nullptr;
      FCorrupt();
    }
    if (FPage->GetPageType() != ptRaw) FCorrupt();
    FUsable = FPage->DataSize();
    FPosition = 0;
  }

  void Next() { Open(FPage->GetNextPage()); }

  void Release() {
    if (FPage != nullptr) FCursor.ReleaseIndexPage(FPage);
    FPage = nullptr;
  }

  TDataCursor& FCursor;
  std::function<void()> FCorrupt;
  TPage* FPage = nullptr;
  Integer FUsable = 0;
  Integer FPosition = 0;
};

// Writes the chain, reusing its pages in order and taking new ones past its end; pages left over are freed.
class TParamsWriter {
 public:
  explicit TParamsWriter(TDataCursor& Cursor) : FCursor(Cursor) {}
  ~TParamsWriter() { Release(); }

  void Start() {
    const Integer first = FCursor.GetParamsPage();
    if (first > 0 && FCursor.GetTextIndexPage(first, FPage)) {
      FReused = FPage->GetNextPage();
    } else {
      FPage = FCursor.NewParamsPage();
      FCursor.SetParamsPage(FPage->Number());
    }
    Prepare();
  }

  void WriteLength(Integer Value) {
    if (Left() < 4) Next();
    Put(&Value, 4);
  }

  void WriteBytes(const void* Source, Integer Length) {
    if (Length > Left()) Next();
    Put(Source, Length);
  }

  // Frees the pages of the old chain that the new one no longer needs.
  void Finish() {
    FPage->SetNextPage(0);
    Integer rest = FReused;
    Release();
    while (rest > 0) {
      TPage* page = nullptr;
      if (!FCursor.GetTextIndexPage(rest, page)) break;
      const Integer next = page->GetPageType() == ptRaw ? page->GetNextPage() : 0;
      FCursor.FreeIndexPage(page);
      FCursor.ReleaseIndexPage(page);
      rest = next;
    }
  }

 private:
  Integer Left() const { return FPage->DataSize() - FPosition; }

  void Prepare() {
    FPage->SetPageType(ptRaw);
    FPage->ResetSize();
    std::memset(FPage->Data(), 0, static_cast<size_t>(FPage->DataSize()));
    FPage->SetModified(true);
    FPosition = 0;
  }

  void Put(const void* Source, Integer Length) {
    if (Length > 0) std::memcpy(FPage->Data() + FPosition, Source, static_cast<size_t>(Length));
    FPosition += Length;
    FPage->SetModified(true);
  }

  void Next() {
    TPage* next = nullptr;
    if (FReused > 0 && FCursor.GetTextIndexPage(FReused, next) && next->GetPageType() == ptRaw) {
      FReused = next->GetNextPage();
    } else {
      if (next != nullptr) FCursor.ReleaseIndexPage(next);
      FReused = 0;
      next = FCursor.NewParamsPage();
    }
    FPage->SetNextPage(next->Number());
    next->SetPriorPage(FPage->Number());
    Release();
    FPage = next;
    Prepare();
  }

  void Release() {
    if (FPage != nullptr) FCursor.ReleaseIndexPage(FPage);
    FPage = nullptr;
  }

  TDataCursor& FCursor;
  TPage* FPage = nullptr;
  Integer FPosition = 0;
  Integer FReused = 0;
};

void TDataCursor::LoadTextIndexParams() {
  if (ParamsLoaded) return;
  if (IsRemote()) {
    Remote().LoadTextIndexParams();
  } else {
    LoadTextIndexParamsLocal();
  }
  ParamsLoaded = true;
  ParamsModified = false;
}

void TDataCursor::LoadTextIndexParamsLocal() {
  StopWords->SetLocaleID(LocaleID);
  StopWords->Clear();
  SpaceChars = TCharSet();
  IncludeChars = TCharSet();
  const Integer first = GetParamsPage();
  if (first <= 0) {
    TDataEngine::GetTextIndexDefaults(StopWords.get(), SpaceChars, IncludeChars);
    return;
  }
  auto corrupt = [this] { RaiseCursorError(kIndexBuffersCorruptCode); };
  TParamsReader reader(*this, corrupt);
  reader.Start(first);
  const Integer count = reader.ReadLength();
  if (count < 0) corrupt();
  for (Integer i = 0; i < count; ++i) {
    // A damaged length is refused before any room is made for the word.
    const Integer length = reader.ReadItemLength();
    AnsiString word(static_cast<size_t>(length), '\0');
    reader.ReadBytes(word.empty() ? nullptr : &word[0], length);
    StopWords->Add(word);
  }
  for (TCharSet* set : {&SpaceChars, &IncludeChars}) {
    const Integer length = reader.ReadLength();
    if (length < 0 || length > kCharSetBytes) corrupt();
    reader.ReadBytes(set->Bits, length);
  }
}

void TDataCursor::WriteTextIndexParamsLocal() {
  if (!ParamsModified || IsRemote() || Table == nullptr || ReadOnly) return;
  const Integer usable = GetPageDataSize();
  const bool locked = !Exclusive;
  if (locked) Table->WriteLockAndCheck();
  try {
    TParamsWriter writer(*this);
    writer.Start();
    writer.WriteLength(StopWords->Count());
    for (Integer i = 0; i < StopWords->Count(); ++i) {
      // A word never runs over a page, and never ends in half a character.
      const AnsiString word = CutToBytes(StopWords->Strings(i), static_cast<size_t>(usable - 4));
      writer.WriteLength(static_cast<Integer>(word.size()));
      writer.WriteBytes(word.data(), static_cast<Integer>(word.size()));
    }
    for (const TCharSet* set : {&SpaceChars, &IncludeChars}) {
      writer.WriteLength(kCharSetBytes);
      writer.WriteBytes(set->Bits, kCharSetBytes);
    }
    writer.Finish();
    Table->FlushBuffers();
  } catch (...) {
    if (locked) Table->WriteUnlock();
    throw;
  }
  if (locked) Table->WriteUnlock();
  ParamsModified = false;
}

TLocaleStringList* TDataCursor::GetTextIndexStopWords() {
  LoadTextIndexParams();
  return StopWords.get();
}

TCharSet TDataCursor::GetTextIndexSpaceChars() {
  LoadTextIndexParams();
  return SpaceChars;
}

TCharSet TDataCursor::GetTextIndexIncludeChars() {
  LoadTextIndexParams();
  return IncludeChars;
}

void TDataCursor::SetTextIndexParams(TStrings* NewStopWords, const TCharSet& NewSpaceChars,
                                     const TCharSet& NewIncludeChars) {
  LoadTextIndexParams();
  if (NewStopWords != nullptr) {
    StopWords->Clear();
    for (Integer i = 0; i < NewStopWords->Count(); ++i) StopWords->Add(NewStopWords->Strings(i));
  }
  SpaceChars = NewSpaceChars;
  IncludeChars = NewIncludeChars;
  ParamsModified = true;
}

void TDataCursor::WriteTextIndexParams() { WriteTextIndexParams(StopWords.get(), SpaceChars, IncludeChars); }

void TDataCursor::WriteTextIndexParams(TStrings* Words, const TCharSet& Space, const TCharSet& Include) {
  WriteRequestInteger(Words != nullptr ? Words->Count() : -1);
  if (Words != nullptr) {
    for (Integer i = 0; i < Words->Count(); ++i) WriteRequestText(Words->Strings(i));
  }
  WriteRequestText(TextOfCharSet(Space));
  WriteRequestText(TextOfCharSet(Include));
}

void TDataCursor::ReadTextIndexParams() {
  StopWords->SetLocaleID(LocaleID);
  StopWords->Clear();
  const Integer count = ReadReplyInteger();
  for (Integer i = 0; i < count; ++i) StopWords->Add(ReadReplyText());
  SpaceChars = CharSetOfText(ReadReplyText());
  IncludeChars = CharSetOfText(ReadReplyText());
}
