// TIndexFile: the file that holds every index of a table (table name + TableIndexExtension): a 512-byte
// header with the root and parameter page of each of the 32 index slots, the area of 32 index descriptors,
// then fixed-size pages numbered from 1 (TPage) that hold the B-tree nodes and leaves. Slot 0 is the primary
// index, 1-30 the secondary indexes, 31 the text index. The file holds the header and descriptor images and
// reaches the disk only through WriteHeader and WriteIndexDescriptors; the trees themselves are the cursor's.
// It belongs to one table (TTableFileOwner) and is used by that table's thread.
//
// Header, 512 bytes at offset 0, enciphered as one unit when the table is encrypted:
//
// | offset | size | field                                                                         |
// |--------|------|-------------------------------------------------------------------------------|
// | 0      | 4    | update counter, signed 32-bit, + 1 at every header write                      |
// | 4      | 4    | reserved, 0                                                                   |
// | 8      | 1    | format version: 6                                                             |
// | 9      | 16   | signature digest                                                              |
// | 25     | 4    | head of the free-page chain, signed 32-bit; 0 = empty                         |
// | 29     | 4    | next page number, signed 32-bit; 1 in an empty file                           |
// | 33     | 1    | number of secondary indexes, 0-30                                             |
// | 34     | 128  | root page of each slot 0-31, signed 32-bit each; 0 = empty index              |
// | 162    | 128  | parameter page of each slot 0-31, signed 32-bit each                          |
// | 290    | 1    | 1 when the header was written because it changed, 0 when forced; not read     |
// | 291    | 221  | reserved, 0                                                                   |
//
// Descriptor area: 32 x 768 bytes at offset 512 (slot s at 512 + 768 s, index_descriptor.h), enciphered as
// one unit when encrypted; unused slots are zero. Page n lies at 0x6200 + (n - 1) x page size.
#pragma once

#include <array>
#include <functional>

#include "db/storage/buffered_file.h"
#include "db/storage/index_descriptor.h"
#include "db/storage/index_keys.h"
#include "db/storage/index_page.h"
#include "db/storage/table_header.h"
#include "platform/rtl/sys_types.h"

constexpr Integer kIndexHeaderSize = kTableHeaderSize;
constexpr Integer kIndexDescriptorAreaSize = kIndexSlotCount * kIndexDescriptorSize;  // 24576
constexpr Int64 kIndexDataOffset = kIndexHeaderSize + kIndexDescriptorAreaSize;      // 0x6200

constexpr Word kIndexLimitsCode = 9487;          // "Maximum or minimum limits on the index page size, ..."
constexpr Word kPrimaryIndexExistsCode = 9993;   // "A primary index is already defined for the table ..."
constexpr Word kIndexNameMissingCode = 10010;    // "The secondary index name is missing or not specified ..."
constexpr Word kInvalidIndexNameCode = 10022;    // "Invalid secondary index name '%s' specified for ..."
constexpr Word kIndexExistsCode = 10027;         // "The secondary index '%s' already exists for the table '%s'"
constexpr Word kInvalidIndexFieldCode = 12292;   // "Invalid field '%s' specified for the index '%s' in ..."

class TIndexFile final : public TBufferedFile {
 public:
  // Fields gives the table's field definitions (the data file's). REQUIRES: Table outlives the file.
  TIndexFile(TTableFileOwner* Table, TIndexFieldLookup Fields);
  ~TIndexFile() override;

  TTableFileOwner* Owner() const { return FOwner; }
  // One unit enciphered or deciphered in place when the table is encrypted.
  void EncryptUnit(Byte* Buffer, Integer Length);
  void DecryptUnit(Byte* Buffer, Integer Length);

  // Opens and checks the file: 12035 for an older format, 12036 for another format or a foreign signature,
  // 8961 for more than 30 secondary indexes; reads the descriptors.
  void Open() override;
  // Closes, clearing the images.
  void Close() override;
  // Creates the file with an empty header (format 6, the engine's signature digest, next page 1, modified);
  // the descriptors are zero until set.
  void CreateFile() override;

  // --- Buffered file slots ---
  TBuffer* NewBufferObject() override;
  [[noreturn]] void RaiseBuffersCorrupt() override;
  void CheckCanGrow() override;
  void AfterAppend() override;
  Integer GetMaxBufferCount() override;
  Integer GetMaxReadAhead() override { return 1; }
  Integer GetBufferSize() override { return FOwner->GetIndexPageSize(); }
  Integer GetBufferDataSize() override { return FOwner->GetIndexPageSize() - kPageHeaderSize; }
  Int64 GetDataOffset() override { return kIndexDataOffset; }
  Integer GetBufferCount() override { return GetInt(29) - 1; }
  Integer GetUpdateCounter() override { return GetInt(0); }
  Integer GetRecentScanDepth() override { return 2; }
  Integer GetCapacityStep() override { return 4; }
  void ReadHeader() override;
  bool WriteHeader(bool Force) override;
  Int64 FileEndByStoredHeader(const Byte* Header) override;
  void TouchHeader() override;
  void Truncate() override;
  // Raises 8961 at the first fault VerifyAndRepair would report.
  void VerifyHeader() override;
  // Checks the header and descriptors; the findings go to the cursor's maintenance log when it keeps one.
  bool VerifyAndRepair(TBufferCursor* Cursor, bool VerifyOnly) override;
  bool ReadHeaderChanged() override;

  // Each fault found is one message to Log (may be empty); unless VerifyOnly, it is repaired. True when no
  // fault was found.
  bool VerifyAndRepairHeader(const std::function<void(const AnsiString&)>& Log, bool VerifyOnly);

  // --- Header items; setters mark the header modified on change ---
  Integer GetRootPage(Integer Slot) const { return GetInt(34 + 4 * Slot); }
  void SetRootPage(Integer Slot, Integer Page) { SetInt(34 + 4 * Slot, Page); }
  Integer GetParamsPage(Integer Slot) const { return GetInt(162 + 4 * Slot); }
  void SetParamsPage(Integer Slot, Integer Page) { SetInt(162 + 4 * Slot, Page); }
  // The free chain's head when there is one, else the next page number.
  Integer GetFreePageNumber() const;
  Integer GetFreePageHead() const { return GetInt(25); }
  void SetFreePageHead(Integer Page) { SetInt(25, Page); }
  Integer GetNextPageNumber() const { return GetInt(29); }
  Integer GetSecondaryIndexCount() const { return FHeader[33]; }
  void SetSecondaryIndexCount(Integer Count);
  Byte GetFormatVersion() const { return FHeader[8]; }
  const std::array<Byte, kIndexHeaderSize>& Header() const { return FHeader; }
  bool HeaderModified() const { return FHeaderModified; }
  bool DescriptorsModified() const { return FDescriptorsModified; }
  // Set before Open by a maintenance open: a header that cannot be read (wrong format, signature or index
  // count) is made anew from the descriptors behind it, its trees empty, instead of refusing the table.
  bool SalvageUnreadableHeader = false;
  // The open made the header anew; VerifyAndRepair reports it.
  bool HeaderSalvaged() const { return FHeaderSalvaged; }

  // --- Descriptors ---
  // REQUIRES: 0 <= Slot < 32.
  const TIndexDescriptor& GetIndexDescriptor(Integer Slot) const { return FDescriptors[Slot]; }
  // The primary index's first key field is RecordID.
  bool HasDefaultPrimaryIndex() const;
  // A slot 0 .. secondary count has the name (trimmed, case ignored).
  bool IndexExists(const AnsiString& Name) const;
  // Copies name, key length, bytes 126-129, no-statistics, field count, numbers and flags; clears byte 516
  // and bytes 518-767; the slot's root page becomes 0.
  void SetIndexDescriptor(Integer Slot, const TIndexDescriptor& Definition);
  // Replaces name, field numbers and field flags only.
  void RedefineIndex(Integer Slot, const TIndexDescriptor& Definition);
  // Slot 0 (unique, empty name), root and parameter page 0. 9993 when a primary index other than the default
  // one exists, 9487 beyond 128 fields, 12292 for a BLOB key field.
  void DefinePrimaryIndex(const TIndexDescriptor& Definition);
  // Appends the secondary index: 9487 (30 already, or beyond 128 fields), 10010 (no name), 10022 (a name
  // that does not start as an identifier), 10027 (a name in use), 12292 (a BLOB key field).
  void AddSecondaryIndex(const TIndexDescriptor& Definition);
  // Remove, slot 1-30: the later secondary slots move down one place with their pages, slot 30 is cleared
  // and the count drops. Otherwise the slot's index is emptied (root 0) and slot 0 becomes the default
  // primary index; a primary index on RecordID alone is left as it is, compression and pages.
  void DeleteIndex(Integer Slot, bool Remove);
  // One read or write of the descriptor area; the write only when forced or modified (flushed to disk under
  // ForceBufferFlush).
  void ReadIndexDescriptors();
  void WriteIndexDescriptors(bool Force);
  // Header, then the descriptors of slots 0 .. count and of slot 31, as a server's reply carries them.
  void ReadRemoteHeader(const Byte* Header, const Byte* Descriptors, Integer DescriptorCount,
                        const Byte* TextIndexDescriptor);

  // The longest key the table's pages take: a third of the page data size.
  Integer MaxKeyLengthForPage();

 private:
  Integer GetInt(Integer At) const;
  void SetInt(Integer At, Integer Value);
  void ClearImages();
  void SalvageHeader();
  void CheckDefinitionFields(const TIndexDescriptor& Definition);
  [[noreturn]] void RaiseIndexError(Word Code, const AnsiString& IndexName, const AnsiString& FieldName = "");
  bool ValidPage(Integer Page);
  // The key length of the descriptor's fields that exist (without the 4 unique bytes).
  Integer ComputeKeyLength(const TIndexDescriptor& Descriptor) const;

  TTableFileOwner* FOwner;
  TIndexFieldLookup FFields;
  std::array<Byte, kIndexHeaderSize> FHeader{};
  std::array<TIndexDescriptor, kIndexSlotCount> FDescriptors;
  bool FHeaderModified = false;
  bool FDescriptorsModified = false;
  bool FHeaderSalvaged = false;
};
