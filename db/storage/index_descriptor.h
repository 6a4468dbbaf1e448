// TIndexDescriptor: the 768-byte definition of one index as the index file stores it in its descriptor area
// and as remote requests carry it. The object is the stored image itself, read and written through
// accessors at the offsets below, so a descriptor read from a file goes back byte for byte. Plain value; any
// thread may use its own copy.
//
// | offset | size | item                                                                          |
// |--------|------|-------------------------------------------------------------------------------|
// | 0      | 61   | name: length byte + up to 60 characters (empty for the primary index)         |
// | 61     | 2    | key length in bytes, unsigned 16-bit                                          |
// | 63     | 63   | reserved, 0                                                                   |
// | 126    | 1    | descending flag (the whole index)                                             |
// | 127    | 1    | case-insensitive flag                                                         |
// | 128    | 1    | unique flag (always 1 for the primary index)                                  |
// | 129    | 1    | leaf compression: 0 none, 1 duplicate bytes, 2 trailing bytes, 3 both         |
// | 130    | 1    | number of key fields, 1-128                                                   |
// | 131    | 128  | per key field: descending flag                                                |
// | 259    | 256  | key field numbers, 128 x signed 16-bit (-1 RecordID, -2 RecordHash), then 0   |
// | 515    | 1    | no key statistics flag                                                        |
// | 516    | 1    | reserved, 0                                                                   |
// | 517    | 1    | in-memory mark of a repair (index to be removed), written as found            |
// | 518    | 250  | reserved, 0                                                                   |
#pragma once

#include <array>

#include "db/storage/data_file.h"
#include "platform/rtl/sys_types.h"

constexpr Integer kIndexDescriptorSize = 768;
constexpr Integer kIndexSlotCount = 32;
constexpr Integer kPrimaryIndexSlot = 0;
constexpr Integer kTextIndexSlot = 31;
constexpr Integer kMaxSecondaryIndexes = 30;
constexpr Integer kMaxIndexFields = 128;
constexpr Integer kMaxIndexNameLength = 60;
// The longest key before the 4 bytes a non-unique index appends.
constexpr Integer kMaxKeyLength = 4106;
// Slot values that name no index (physical order).
constexpr Integer kNoIndexSlot = 255;
constexpr Integer kNoIndexSlotAlt = 128;

constexpr Integer kRecordIDKeySize = 5;
constexpr Integer kRecordHashKeySize = 17;
// The bytes a non-unique index appends to each key (the RecordID in key form).
constexpr Integer kUniqueSuffixSize = 4;

constexpr Byte kCompressNone = 0;
constexpr Byte kCompressDuplicates = 1;
constexpr Byte kCompressTrailing = 2;
constexpr Byte kCompressBoth = 3;

// The text index of slot 31.
extern const char* const kTextIndexName;  // "Sys Text"
constexpr Word kTextIndexKeyLength = 68;

class TIndexDescriptor {
 public:
  // All zero: no index.
  TIndexDescriptor() = default;

  // The default primary index: empty name, unique, one key field RecordID, key length 5, no compression,
  // with key statistics.
  static TIndexDescriptor DefaultPrimary();
  // The empty text index: "Sys Text", key length 68, not unique, compression 3, no key fields, no key
  // statistics.
  static TIndexDescriptor EmptyTextIndex();

  AnsiString Name() const;
  // Cut to 60 bytes, never inside a double-byte character.
  void SetName(const AnsiString& Value);
  Word KeyLength() const;
  void SetKeyLength(Word Value);
  bool Descending() const { return FBytes[126] != 0; }
  void SetDescending(bool Value) { FBytes[126] = Value ? 1 : 0; }
  bool CaseInsensitive() const { return FBytes[127] != 0; }
  void SetCaseInsensitive(bool Value) { FBytes[127] = Value ? 1 : 0; }
  bool Unique() const { return FBytes[128] != 0; }
  void SetUnique(bool Value) { FBytes[128] = Value ? 1 : 0; }
  Byte Compression() const { return FBytes[129]; }
  void SetCompression(Byte Value) { FBytes[129] = Value; }
  Byte FieldCount() const { return FBytes[130]; }
  void SetFieldCount(Byte Value) { FBytes[130] = Value; }
  // Key field I, 0-based (0 .. 127).
  bool FieldDescending(Integer I) const { return FBytes[131 + I] != 0; }
  void SetFieldDescending(Integer I, bool Value) { FBytes[131 + I] = Value ? 1 : 0; }
  SmallInt FieldNumber(Integer I) const {
    const size_t at = 259 + 2 * static_cast<size_t>(I);
    return static_cast<SmallInt>(static_cast<Word>(FBytes[at] | (FBytes[at + 1] << 8)));
  }
  void SetFieldNumber(Integer I, SmallInt Value);
  bool NoKeyStatistics() const { return FBytes[515] != 0; }
  void SetNoKeyStatistics(bool Value) { FBytes[515] = Value ? 1 : 0; }
  Byte RepairMark() const { return FBytes[517]; }
  void SetRepairMark(Byte Value) { FBytes[517] = Value; }

  // Removes key field I: the later numbers and flags move down one place, the last place becomes 0. The
  // field count is left to the caller.
  void RemoveField(Integer I);

  Byte* Bytes() { return FBytes.data(); }
  const Byte* Bytes() const { return FBytes.data(); }
  bool operator==(const TIndexDescriptor& Other) const { return FBytes == Other.FBytes; }
  bool operator!=(const TIndexDescriptor& Other) const { return !(*this == Other); }

 private:
  std::array<Byte, kIndexDescriptorSize> FBytes{};
};

// The key bytes one key field takes: 5 for RecordID, 17 for RecordHash, else GetFieldValueSize + 1. 0 for a
// field number that names no field (Field null).
Integer IndexFieldKeySize(SmallInt FieldNo, const TFieldDescriptor* Field);
