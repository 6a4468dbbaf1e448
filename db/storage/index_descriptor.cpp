/*
 * Builds and edits index definitions directly in their stored image; two-byte values are put
 * together byte by byte, so the low byte comes first on any machine. The two factories start from
 * an all-zero descriptor and set only what differs from zero. IndexFieldKeySize gives the key
 * bytes one field takes.
 */
#include "db/storage/index_descriptor.h"

#include <algorithm>
#include <cstring>

#include "db/storage/field_keys.h"
#include "platform/rtl/mbcs.h"

const char* const kTextIndexName = "Sys Text";

TIndexDescriptor TIndexDescriptor::DefaultPrimary() {
  TIndexDescriptor d;
  d.SetKeyLength(kRecordIDKeySize);
  d.SetUnique(true);
  d.SetFieldCount(1);
  d.SetFieldNumber(0, kRecordIDFieldNo);
  return d;
}

TIndexDescriptor TIndexDescriptor::EmptyTextIndex() {
  TIndexDescriptor d;
  d.SetName(kTextIndexName);
  d.SetKeyLength(kTextIndexKeyLength);
  d.SetCompression(kCompressBoth);
  d.SetNoKeyStatistics(true);
  return d;
}

AnsiString TIndexDescriptor::Name() const {
  // The length byte may come from a file, so it is held to the 60 bytes the name has.
  const size_t length = std::min<size_t>(FBytes[0], kMaxIndexNameLength);
  return AnsiString(reinterpret_cast<const char*>(FBytes.data() + 1), length);
}

void TIndexDescriptor::SetName(const AnsiString& Value) {
  const AnsiString name = CutToBytes(Value, kMaxIndexNameLength);
  // The rest of a longer old name is zeroed, as operator== compares all bytes.
  std::fill(FBytes.begin(), FBytes.begin() + 1 + kMaxIndexNameLength, 0);
  FBytes[0] = static_cast<Byte>(name.size());
  std::memcpy(FBytes.data() + 1, name.data(), name.size());
}

Word TIndexDescriptor::KeyLength() const { return static_cast<Word>(FBytes[61] | (FBytes[62] << 8)); }

void TIndexDescriptor::SetKeyLength(Word Value) {
  FBytes[61] = static_cast<Byte>(Value & 0xFF);
  FBytes[62] = static_cast<Byte>(Value >> 8);
}

void TIndexDescriptor::SetFieldNumber(Integer I, SmallInt Value) {
  const size_t at = 259 + 2 * static_cast<size_t>(I);
  // Going through Word stores -1 as FF FF and -2 as FE FF.
  const Word v = static_cast<Word>(Value);
  FBytes[at] = static_cast<Byte>(v & 0xFF);
  FBytes[at + 1] = static_cast<Byte>(v >> 8);
}

void TIndexDescriptor::RemoveField(Integer I) {
  // Runs over all 128 places, whatever the field count: removing place 1 of 3, 5, 7 leaves 3, 7,
  // 0.
  for (Integer j = I; j + 1 < kMaxIndexFields; ++j) {
    SetFieldNumber(j, FieldNumber(j + 1));
    FBytes[131 + j] = FBytes[131 + j + 1];
  }
  SetFieldNumber(kMaxIndexFields - 1, 0);
  FBytes[131 + kMaxIndexFields - 1] = 0;
}

Integer IndexFieldKeySize(SmallInt FieldNo, const TFieldDescriptor* Field) {
  if (FieldNo == kRecordIDFieldNo) return kRecordIDKeySize;
  if (FieldNo == kRecordHashFieldNo) return kRecordHashKeySize;
  if (Field == nullptr) return 0;
  return GetFieldValueSize(*Field) + 1;
}
