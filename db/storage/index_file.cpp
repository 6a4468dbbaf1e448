/*
 * Keeps the header and the 32 index descriptors of an index file as plain byte images in memory,
 * on top of the buffered file that holds the pages. Open reads and checks both images; changes are
 * made in memory and set a modified flag, and WriteHeader and WriteIndexDescriptors later write
 * the image out whole, enciphered when the table is encrypted. Secondary indexes fill the slots
 * from 1 up to the header's count without gaps, so a descriptor, its root page and its parameter
 * page move together. A header that cannot be read may be made anew from the descriptors if the
 * caller asked for that.
 */
#include "db/storage/index_file.h"

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

#include "db/storage/engine_error.h"
#include "db/storage/engine_locale.h"
#include "db/storage/engine_text.h"
#include "db/storage/field_keys.h"
#include "db/storage/storage_engine.h"
#include "platform/rtl/numbers.h"
#include "platform/rtl/strings.h"

TIndexFile::TIndexFile(TTableFileOwner* Table, TIndexFieldLookup Fields)
    : TBufferedFile(Table), FOwner(Table), FFields(std::move(Fields)) {}

// Works in place, so the writers below pass a copy and keep their images plain.
void TIndexFile::EncryptUnit(Byte* Buffer, Integer Length) {
  if (FOwner->IsEncrypted()) FOwner->EncryptBuffer(Buffer, Length);
}

void TIndexFile::DecryptUnit(Byte* Buffer, Integer Length) {
  if (FOwner->IsEncrypted()) FOwner->DecryptBuffer(Buffer, Length);
}

TIndexFile::~TIndexFile() {
  // A closed file has nothing to write, and its images go with it.
  if (!IsOpen()) return;
  try {
    Close();
  } catch (...) {
    // A destructor cannot report; whoever wanted the changes wrote them before.
  }
}

Integer TIndexFile::GetInt(Integer At) const {
  Integer v;
  // Header items such as the one at 29 are not aligned to four bytes, so they are copied out
  // instead of being read through an Integer pointer.
  std::memcpy(&v, FHeader.data() + At, 4);
  return v;
}

void TIndexFile::SetInt(Integer At, Integer Value) {
  // An equal value leaves the header unmodified and so spares a write.
  if (GetInt(At) == Value) return;
  std::memcpy(FHeader.data() + At, &Value, 4);
  FHeaderModified = true;
}

void TIndexFile::ClearImages() {
  FHeaderSalvaged = false;
  FHeader.fill(0);
  static_assert(std::is_trivially_copyable_v<TIndexDescriptor>, "descriptors are plain bytes");
  std::memset(static_cast<void*>(FDescriptors.data()), 0, sizeof FDescriptors);
  FHeaderModified = false;
  FDescriptorsModified = false;
}

void TIndexFile::Open() {
  TBufferedFile::Open();
  try {
    // The descriptors are read whole below before anything looks at them (and cleared if the open fails).
    FHeaderSalvaged = false;
    FHeader.fill(0);
    FHeaderModified = false;
    FDescriptorsModified = false;
    ReadHeader();
    try {
      CheckTableHeaderFormat(FHeader.data(), *this);
      // Raised inside the inner try on purpose: an impossible index count is then salvaged like a
      // header of a wrong format.
      if (GetSecondaryIndexCount() > kMaxSecondaryIndexes)
        RaiseEngineError(kHeaderCorruptCode, "", GetTableDisplayName(), GetDatabaseName());
    } catch (const EEngineError& e) {
      const Word code = e.ErrorCode();
      if (!SalvageUnreadableHeader ||
          (code != kOldTableVersionCode && code != kInvalidTableFileCode && code != kHeaderCorruptCode))
        throw;
      FHeaderSalvaged = true;
    }
    // The order matters: the read depends on FHeaderSalvaged, SalvageHeader counts the slots from
    // the descriptors just read, and the cache is set up once the header is final.
    ReadIndexDescriptors();
    if (FHeaderSalvaged) SalvageHeader();
    InitCache();
  } catch (...) {
    // Whatever failed, the file is closed and the images are cleared before the error goes on, so
    // no half-read header stays behind.
    TBufferedFile::Close();
    ClearImages();
    throw;
  }
}

void TIndexFile::SalvageHeader() {
  // The descriptors name the indexes; the trees, whose roots the header held, are rebuilt from the records.
  // The secondary slots in use are those up to the last one written.
  Integer count = 0;
  for (Integer slot = 1; slot <= kMaxSecondaryIndexes; ++slot) {
    const Byte* d = FDescriptors[slot].Bytes();
    // The last slot with a byte other than zero decides: with slots 1, 2 and 5 written the count
    // is 5. This relies on WriteIndexDescriptors leaving unused slots zero.
    if (std::any_of(d, d + kIndexDescriptorSize, [](Byte B) { return B != 0; })) count = slot;
  }
  InitTableHeader(FHeader.data());
  FHeader[33] = static_cast<Byte>(count);
  // The pages stay where they are, counted but unreachable, until the rebuild empties the file.
  const Int64 size = GetSize();
  // A file that ends before the page area counts no pages, and a buffer size of 0 cannot divide.
  // With three whole pages the item at 29 becomes 4, the number the next page would get.
  const Int64 pages = size > kIndexDataOffset ? (size - kIndexDataOffset) / std::max(GetBufferSize(), 1) : 0;
  SetInt(29, static_cast<Integer>(pages + 1));
  FHeaderModified = true;
}

void TIndexFile::Close() {
  TBufferedFile::Close();
  ClearImages();
}

void TIndexFile::CreateFile() {
  TBufferedFile::CreateFile();
  ClearImages();
  // The new header exists only in memory, marked as modified, until WriteHeader puts it into the
  // file.
  InitTableHeader(FHeader.data());
  FHeaderModified = true;
}

// ---- Buffered file slots ----

TBuffer* TIndexFile::NewBufferObject() { return new TPage(this); }

void TIndexFile::RaiseBuffersCorrupt() {
  RaiseEngineError(kIndexBuffersCorruptCode, "", GetTableDisplayName(), GetDatabaseName());
}

void TIndexFile::CheckCanGrow() {
  if (GetFileEnd() > StorageEngine().Limits().MaxFileSize)
    RaiseEngineError(kTableFullCode, "", GetTableDisplayName(), GetDatabaseName());
}

// The item at 29 is one more than the number of pages, so it grows with each page appended.
void TIndexFile::AfterAppend() { SetInt(29, GetInt(29) + 1); }

Integer TIndexFile::GetMaxBufferCount() {
  const TStorageSettings& settings = StorageEngine().Settings();
  return BufferCountForSettings(settings.MaxTableIndexBufferSize, settings.MaxTableIndexBufferCount,
                                GetBufferDataSize());
}

void TIndexFile::ReadHeader() {
  // A header made anew stands for the unreadable one on disk until it is written.
  if (FHeaderSalvaged) return;
  {
    // The guard covers just the seek and the read; the deciphering needs no file.
    TFileAccessGuard guard(*this);
    Seek(0, 0);
    Read(FHeader.data(), kIndexHeaderSize, false);
  }
  DecryptUnit(FHeader.data(), kIndexHeaderSize);
  FHeaderModified = false;
}

bool TIndexFile::WriteHeader(bool Force) {
  if (!Force && !FHeaderModified) return false;
  const Integer next = GetInt(0) + 1;
  // Copied in directly, because SetInt would set FHeaderModified and the byte at 290 would then be
  // 1 also for a forced write without changes.
  std::memcpy(FHeader.data(), &next, 4);
  FHeader[290] = FHeaderModified ? 1 : 0;
  std::array<Byte, kIndexHeaderSize> image = FHeader;
  EncryptUnit(image.data(), kIndexHeaderSize);
  {
    TFileAccessGuard guard(*this);
    Seek(0, 0);
    Write(image.data(), kIndexHeaderSize);
  }
  Table()->MarkWritten();
  // Reached only when the write succeeded; after a failure the header still counts as modified and
  // the next call writes it again. With FHeaderSalvaged off, ReadHeader goes to the disk again.
  FHeaderModified = false;
  FHeaderSalvaged = false;
  return true;
}

Int64 TIndexFile::FileEndByStoredHeader(const Byte* Header) {
  std::array<Byte, kIndexHeaderSize> plain;
  std::memcpy(plain.data(), Header, kIndexHeaderSize);
  DecryptUnit(plain.data(), kIndexHeaderSize);
  const Integer next = HeaderInt32(plain.data(), kHeaderNextUnit);
  if (next < 1) return -1;
  // Page numbers start at 1: a next number of 1 gives the start of the page area, 4 gives three
  // buffers behind it. The product is taken in 64 bits, as it can pass 32 bits in a large file. A
  // number below 1 has given -1 before.
  return kIndexDataOffset + static_cast<Int64>(next - 1) * GetBufferSize();
}

void TIndexFile::TouchHeader() {
  // Raises the counter in memory only; the next WriteHeader raises it once more and writes it.
  const Integer next = GetInt(0) + 1;
  std::memcpy(FHeader.data(), &next, 4);
  FHeaderModified = true;
  Table()->MarkWritten();
}

void TIndexFile::Truncate() {
  TBufferedFile::Truncate();
  FHeader[8] = kTableFormatVersion;
  SetInt(0, 0);
  SetInt(25, 0);
  SetInt(29, 1);
  // With the pages gone no slot may point at one, so roots and parameter pages go to 0. The
  // descriptors stay, and with them the definitions from which the indexes can be built again.
  for (Integer slot = 0; slot < kIndexSlotCount; ++slot) {
    SetRootPage(slot, 0);
    SetParamsPage(slot, 0);
  }
  FHeaderModified = true;
}

bool TIndexFile::ReadHeaderChanged() {
  const Integer before = GetUpdateCounter();
  // The read replaces the header in memory, so header changes not yet written are lost here. A
  // salvaged header is not read again and therefore never shows as changed.
  ReadHeader();
  return GetUpdateCounter() != before;
}

// ---- Header items ----

Integer TIndexFile::GetFreePageNumber() const {
  const Integer head = GetFreePageHead();
  // A head of 0 means that no page is free; the number is then the one a page appended to the file
  // gets.
  return head != 0 ? head : GetNextPageNumber();
}

void TIndexFile::SetSecondaryIndexCount(Integer Count) {
  const Byte value = static_cast<Byte>(std::clamp(Count, 0, kMaxSecondaryIndexes));
  if (FHeader[33] == value) return;
  FHeader[33] = value;
  FHeaderModified = true;
}

// ---- Descriptors ----

bool TIndexFile::HasDefaultPrimaryIndex() const {
  // Looks at the first key field alone, so a primary index on RecordID with another compression
  // counts as the default one too.
  return FDescriptors[kPrimaryIndexSlot].FieldNumber(0) == kRecordIDFieldNo;
}

bool TIndexFile::IndexExists(const AnsiString& Name) const {
  const AnsiString name = Trim(Name);
  const Integer count = std::min(GetSecondaryIndexCount(), kMaxSecondaryIndexes);
  // Starts at the primary slot, whose name is empty, so an empty name is found there. The text
  // index in slot 31 is not looked at.
  for (Integer slot = 0; slot <= count; ++slot) {
    if (SameTextNoCase(Trim(FDescriptors[slot].Name()), name)) return true;
  }
  return false;
}

// Copies the definition in pieces and not as a whole: the reserved bytes 63 to 125 and the repair
// mark at 517 keep what the slot had. The root page goes to 0, so the index has no tree until one
// is built.
void TIndexFile::SetIndexDescriptor(Integer Slot, const TIndexDescriptor& Definition) {
  TIndexDescriptor& d = FDescriptors[Slot];
  Byte* to = d.Bytes();
  const Byte* from = Definition.Bytes();
  std::memcpy(to, from, 61);      // name
  std::memcpy(to + 61, from + 61, 2);   // key length
  std::memcpy(to + 126, from + 126, 4);  // descending, case-insensitive, unique, compression
  std::memcpy(to + 130, from + 130, 1 + 128 + 256);  // field count, field flags, field numbers
  to[515] = from[515];
  to[516] = 0;
  std::memset(to + 518, 0, kIndexDescriptorSize - 518);
  FDescriptorsModified = true;
  SetRootPage(Slot, 0);
}

// Changes the name, the key field numbers and their descending flags, and leaves the field count,
// key length, compression and root page alone. The existing tree goes on being used, so the keys
// in it must still fit the new definition.
void TIndexFile::RedefineIndex(Integer Slot, const TIndexDescriptor& Definition) {
  Byte* to = FDescriptors[Slot].Bytes();
  const Byte* from = Definition.Bytes();
  std::memcpy(to, from, 61);
  std::memcpy(to + 131, from + 131, 128 + 256);
  FDescriptorsModified = true;
}

void TIndexFile::RaiseIndexError(Word Code, const AnsiString& IndexName, const AnsiString& FieldName) {
  TEngineErrorInfo info;
  info.Code = Code;
  info.TableName = GetTableDisplayName();
  info.DatabaseName = GetDatabaseName();
  info.IndexName = IndexName;
  info.FieldName = FieldName;
  RaiseEngineError(info);
}

void TIndexFile::CheckDefinitionFields(const TIndexDescriptor& Definition) {
  const AnsiString indexName = Definition.Name().empty() ? AnsiString("Primary") : Definition.Name();
  // Must come before the loop: the count is a byte and can exceed 128, and place 128 would already
  // read byte 515, which is the statistics flag.
  if (Definition.FieldCount() > kMaxIndexFields) RaiseIndexError(kIndexLimitsCode, indexName);
  for (Integer i = 0; i < Definition.FieldCount(); ++i) {
    const SmallInt number = Definition.FieldNumber(i);
    // Negative numbers are RecordID and RecordHash, which are no table fields and are not looked
    // up. A number the lookup does not know passes here.
    const TFieldDescriptor* field = number > 0 && FFields ? FFields(number) : nullptr;
    if (field != nullptr && field->DataType == ftBlob) RaiseIndexError(kInvalidIndexFieldCode, indexName, field->Name);
  }
}

void TIndexFile::DefinePrimaryIndex(const TIndexDescriptor& Definition) {
  const TIndexDescriptor& primary = FDescriptors[kPrimaryIndexSlot];
  // A slot without key fields or with the default index may be defined; any other primary index
  // has to be deleted first.
  if (primary.FieldCount() != 0 && !HasDefaultPrimaryIndex()) RaiseIndexError(kPrimaryIndexExistsCode, "Primary");
  CheckDefinitionFields(Definition);
  TIndexDescriptor definition = Definition;
  // Whatever the caller passed, the primary index is unique and has no name.
  definition.SetUnique(true);
  definition.SetName("");
  SetIndexDescriptor(kPrimaryIndexSlot, definition);
  SetRootPage(kPrimaryIndexSlot, 0);
  SetParamsPage(kPrimaryIndexSlot, 0);
}

// All checks run before the first change, so a refused definition leaves the slots and the count
// as they were.
void TIndexFile::AddSecondaryIndex(const TIndexDescriptor& Definition) {
  const AnsiString name = Trim(Definition.Name());
  const Integer count = GetSecondaryIndexCount();
  if (count >= kMaxSecondaryIndexes || Definition.FieldCount() > kMaxIndexFields)
    RaiseIndexError(kIndexLimitsCode, name);
  // An empty name is refused before its first character is looked at.
  if (name.empty()) RaiseIndexError(kIndexNameMissingCode, name);
  if (!IsIdentStartChar(name[0])) RaiseIndexError(kInvalidIndexNameCode, name);
  for (Integer slot = 1; slot <= count; ++slot) {
    if (SameTextNoCase(Trim(FDescriptors[slot].Name()), name)) RaiseIndexError(kIndexExistsCode, name);
  }
  CheckDefinitionFields(Definition);
  // The new index takes the slot right behind the last one, and the count is raised at the end to
  // take it in.
  const Integer slot = count + 1;
  SetIndexDescriptor(slot, Definition);
  SetRootPage(slot, 0);
  SetParamsPage(slot, 0);
  SetSecondaryIndexCount(slot);
}

void TIndexFile::DeleteIndex(Integer Slot, bool Remove) {
  if (Remove && Slot >= 1 && Slot <= kMaxSecondaryIndexes) {
    // Closes the gap: deleting slot 2 of 4 moves 3 to 2 and 4 to 3, with their root and parameter
    // pages, and the count becomes 3. The loop reads slot 30 at the furthest, so the text index in
    // slot 31 never moves.
    for (Integer s = Slot; s < kMaxSecondaryIndexes; ++s) {
      FDescriptors[s] = FDescriptors[s + 1];
      SetRootPage(s, GetRootPage(s + 1));
      SetParamsPage(s, GetParamsPage(s + 1));
    }
    FDescriptors[kMaxSecondaryIndexes] = TIndexDescriptor();
    SetRootPage(kMaxSecondaryIndexes, 0);
    SetParamsPage(kMaxSecondaryIndexes, 0);
    if (Slot <= GetSecondaryIndexCount()) SetSecondaryIndexCount(GetSecondaryIndexCount() - 1);
    FDescriptorsModified = true;
    return;
  }
  if (Slot < 0 || Slot >= kIndexSlotCount) return;
  // A primary index on RecordID alone is the default one already. It stays as it is: its pages were built
  // with its own compression (a result table's is compressed in full), which a fresh default descriptor
  // would not read.
  if (Slot == kPrimaryIndexSlot && HasDefaultPrimaryIndex()) return;
  // The tree can no longer be reached. A secondary or text index keeps its descriptor here; the
  // primary one falls back to the default.
  SetRootPage(Slot, 0);
  if (Slot == kPrimaryIndexSlot) {
    FDescriptors[kPrimaryIndexSlot] = TIndexDescriptor::DefaultPrimary();
    FDescriptorsModified = true;
  }
}

void TIndexFile::ReadIndexDescriptors() {
  // The descriptors lie in the file as they lie in memory, one after the other: they are read in place. A read
  // that fails leaves them to the caller's clearing.
  static_assert(sizeof(FDescriptors) == static_cast<size_t>(kIndexDescriptorAreaSize), "descriptors packed");
  static_assert(kTextIndexSlot == kIndexSlotCount - 1, "the text index's slot ends the area");
  Byte* area = FDescriptors[0].Bytes();
  // Only the slots in use are stored (the primary index's, the secondary ones the header counts, and the text
  // index's), the others are zero: those two stretches are read and the rest cleared. An encrypted area is
  // deciphered whole, and a salvaged header counts the slots from all of them.
  const Integer used = GetSecondaryIndexCount() + 1;
  // With 30 secondary indexes used is 31, nothing lies between the two stretches, and one read
  // takes the whole area.
  const bool whole = FOwner->IsEncrypted() || FHeaderSalvaged || used < 1 || used >= kTextIndexSlot;
  {
    TFileAccessGuard guard(*this);
    if (whole) {
      Seek(0, kIndexHeaderSize);
      Read(area, kIndexDescriptorAreaSize, false);
    } else {
      const Integer text = kTextIndexSlot * kIndexDescriptorSize;
      Seek(0, kIndexHeaderSize);
      Read(area, used * kIndexDescriptorSize, false);
      // With two secondary indexes used is 3: bytes 0 to 2303 are read, those up to 23807 cleared,
      // and the text index's descriptor is read behind them.
      std::memset(area + used * kIndexDescriptorSize, 0, static_cast<size_t>(text - used * kIndexDescriptorSize));
      Seek(0, kIndexHeaderSize + text);
      Read(area + text, kIndexDescriptorSize, false);
    }
  }
  if (whole) DecryptUnit(area, kIndexDescriptorAreaSize);
  FDescriptorsModified = false;
}

void TIndexFile::WriteIndexDescriptors(bool Force) {
  if (!Force && !FDescriptorsModified) return;
  // Built apart from the descriptors in memory, so enciphering leaves those plain, and what a
  // removed index left in the file is overwritten with zeros. The count comes from the header in
  // memory, which must be up to date by now.
  std::vector<Byte> area(kIndexDescriptorAreaSize, 0);
  const Integer count = std::min(GetSecondaryIndexCount(), kMaxSecondaryIndexes);
  for (Integer slot = 0; slot < kIndexSlotCount; ++slot) {
    // Only the slots in use are stored; the others stay zero.
    if (slot > count && slot != kTextIndexSlot) continue;
    std::memcpy(area.data() + slot * kIndexDescriptorSize, FDescriptors[slot].Bytes(), kIndexDescriptorSize);
  }
  EncryptUnit(area.data(), kIndexDescriptorAreaSize);
  {
    TFileAccessGuard guard(*this);
    Seek(0, kIndexHeaderSize);
    Write(area.data(), kIndexDescriptorAreaSize);
  }
  if (Table()->ForceBufferFlush()) FlushToDisk();
  Table()->MarkWritten();
  FDescriptorsModified = false;
}

void TIndexFile::ReadRemoteHeader(const Byte* Header, const Byte* Descriptors, Integer DescriptorCount,
                                  const Byte* TextIndexDescriptor) {
  // Clears the slots beyond those received and the modified flags, so the images taken over do not
  // count as changes.
  ClearImages();
  std::memcpy(FHeader.data(), Header, kIndexHeaderSize);
  // The count includes the primary index, so at most 31 descriptors are taken, for slots 0 to 30;
  // the text index comes separately.
  const Integer count = std::clamp(DescriptorCount, 0, kMaxSecondaryIndexes + 1);
  for (Integer slot = 0; slot < count; ++slot)
    std::memcpy(FDescriptors[slot].Bytes(), Descriptors + slot * kIndexDescriptorSize, kIndexDescriptorSize);
  std::memcpy(FDescriptors[kTextIndexSlot].Bytes(), TextIndexDescriptor, kIndexDescriptorSize);
}

// A third of the page's data bytes, rounded down: 4000 bytes would allow keys of 1333.
Integer TIndexFile::MaxKeyLengthForPage() { return GetBufferDataSize() / 3; }
