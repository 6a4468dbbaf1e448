/*
 * Gives byte-array fields their string, variant and display forms, all built on the virtual pair
 * GetBytes and SetBytes. The base class converts and validates, while the derived classes know the
 * native layout: a fixed block, or a length followed by a block. GetData and SetData are handed
 * only a pointer, so each derived method passes a temporary buffer of the full native size.
 */
#include "platform/data/binary_fields.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/data/dataset.h"
#include "platform/data/db_errors.h"

TBinaryField::TBinaryField(TComponent* AOwner, TFieldType Type) : TField(AOwner) {
  SetDataType(Type);
  SetSize(16);
}

AnsiString TBinaryField::GetAsString() const {
  AnsiString bytes;
  return GetBytes(bytes) ? bytes : AnsiString();
}

Variant TBinaryField::GetAsVariantValue() const {
  AnsiString bytes;
  // The result can be ignored: without a value bytes stays empty, and the variant becomes an array
  // of no elements.
  GetBytes(bytes);
  std::vector<Variant> items;
  items.reserve(bytes.size());
  // The cast keeps high bytes positive where char is signed: 0xFF becomes 255, not -1.
  for (char c : bytes) items.emplace_back(static_cast<unsigned char>(c));
  return Variant::ArrayOf(std::move(items));
}

void TBinaryField::SetVarValue(const Variant& Value) {
  if (Value.VType() == varString) {
    SetBytes(Value.AsString());
    return;
  }
  // Too long an array is an error, whereas too long a string is cut by SetBytes.
  if (!Value.IsArray() || Value.ElementCount() > Size()) {
    DatabaseErrorFmt(db_msg::SInvalidVarByteArray, {DisplayName()}, DataSet());
  }
  AnsiString bytes;
  for (Integer i = 0; i < Value.ElementCount(); ++i) {
    const Variant& item = Value[i];
    // -1 marks an unusable element. Empty and string items keep it and so fail the same range test
    // as a number such as 256.
    Int64 b = -1;
    if (!item.IsClear() && item.VType() != varString) b = item.AsInt64();
    if (b < 0 || b > 255) DatabaseErrorFmt(db_msg::SInvalidVarByteArray, {DisplayName()}, DataSet());
    bytes.push_back(static_cast<char>(b));
  }
  // Stored only after every element has passed, so a bad one leaves the field's old value in
  // place.
  SetBytes(bytes);
}

void TBinaryField::GetText(AnsiString& Text, bool DisplayText) const {
  if (DisplayText) {
    Text = "(" + AnsiString(FieldTypeName(DataType())) + ")";
  } else {
    Text = GetAsString();
  }
}

bool TBytesField::GetBytes(AnsiString& Bytes) const {
  std::vector<char> buffer(static_cast<size_t>(Size()));
  if (!GetData(buffer.data())) return false;
  Bytes.assign(buffer.begin(), buffer.end());
  return true;
}

void TBytesField::SetBytes(const AnsiString& Bytes) {
  std::vector<char> buffer(static_cast<size_t>(Size()), '\0');
  // With Size 4, "ab" is stored as the two letters and two zero bytes.
  std::memcpy(buffer.data(), Bytes.data(), std::min(Bytes.size(), buffer.size()));
  SetData(buffer.data());
}

bool TVarBytesField::GetBytes(AnsiString& Bytes) const {
  std::vector<char> buffer(static_cast<size_t>(DataSize()));
  if (!GetData(buffer.data())) return false;
  std::uint16_t length;
  // Copied rather than read through a cast pointer, since a char buffer promises no 16-bit
  // alignment.
  std::memcpy(&length, buffer.data(), 2);
  // A length past the field's size is a damaged value; only the bytes the field holds are read.
  const size_t n = std::min<size_t>(length, static_cast<size_t>(Size()));
  Bytes.assign(buffer.data() + 2, n);
  return true;
}

void TVarBytesField::SetBytes(const AnsiString& Bytes) {
  std::vector<char> buffer(static_cast<size_t>(DataSize()), '\0');
  // The length records what is kept, not what was given: 20 bytes into a field of Size 16 store
  // 16.
  const auto length = static_cast<std::uint16_t>(std::min(Bytes.size(), static_cast<size_t>(Size())));
  std::memcpy(buffer.data(), &length, 2);
  std::memcpy(buffer.data() + 2, Bytes.data(), length);
  SetData(buffer.data());
}
