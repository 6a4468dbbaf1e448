/*
 * Turns the raw bytes of a stored field or index descriptor into a plain structure of values, and
 * holds the size rules for field definitions. Both readers pick items at fixed offsets and return
 * the result by value, with nothing kept between calls. A stored case, compression or field count
 * out of range is brought to a legal value, whereas a wrong size in a definition raises an error.
 * The index reader relies on its caller's lookup to turn field numbers into names.
 */
#include "db/engine/definitions.h"

#include <algorithm>

#include "db/engine/field_types.h"
#include "platform/data/db_errors.h"

namespace {

constexpr Integer kIdxName = 0;
constexpr Integer kIdxNameMax = 60;
constexpr Integer kIdxDescending = 126;
constexpr Integer kIdxCaseInsensitive = 127;
constexpr Integer kIdxUnique = 128;
constexpr Integer kIdxCompression = 129;
constexpr Integer kIdxFieldCount = 130;
constexpr Integer kIdxFieldDescending = 131;
constexpr Integer kIdxFieldNumbers = 259;
constexpr Integer kIdxNoKeyStatistics = 515;
// Tied to the offsets above: 131 + 128 = 259 and 259 + 2 * 128 = 515, so the limit cannot change
// alone.
constexpr Integer kIdxMaxFields = 128;

void AppendName(AnsiString& List, const AnsiString& Name) {
  if (!List.empty()) List += ';';
  List += Name;
}

}  // namespace

TFieldDefValues UnpackFieldDescriptor(const Byte* d) {
  TFieldDefValues v;
  // The cast restores the sign: a stored 65535 becomes -1.
  v.FieldNo = static_cast<SmallInt>(GetDescriptorWord(d, kFdFieldNo));
  v.Name = GetDescriptorText(d, kFdName, kFdNameMax);
  v.Description = GetDescriptorText(d, kFdDescription, kFdTextMax);
  v.MinValue = GetDescriptorText(d, kFdMinValue, kFdTextMax);
  v.MaxValue = GetDescriptorText(d, kFdMaxValue, kFdTextMax);
  v.DefaultValue = GetDescriptorText(d, kFdDefaultValue, kFdTextMax);
  v.Required = d[kFdRequired] != 0;
  // A stored case outside the three known ones is read as no change.
  v.CharCase = d[kFdCharCase] <= fcUpperCase ? static_cast<TFieldCharCase>(d[kFdCharCase]) : fcNoChange;
  v.Compression = d[kFdCompression];
  const Byte type = d[kFdType];
  v.DataType = EngineTypeToFieldType(type, d[kFdSubType]);
  // Types not listed here keep size 0, whatever size the descriptor stores.
  if (type == kEngineString || type == kEngineBytes) {
    v.Size = GetDescriptorWord(d, kFdSize);
  } else if (type == kEngineVarBytes) {
    // A stored 8 gives 6; a stored 0 or 1 gives 0 instead of a negative size.
    v.Size = std::max<Integer>(GetDescriptorWord(d, kFdSize) - kVarBytesLengthSize, 0);
  } else if (type == kEngineBCD) {
    v.Size = d[kFdDecimals];
  }
  return v;
}

Integer DefaultFieldDefSize(TFieldType DataType) {
  switch (DataType) {
    case ftString:
    case ftFixedChar:
    case ftWideString: return 20;
    case ftBCD: return 4;
    case ftBytes:
    case ftVarBytes: return 16;
    case ftArray: return 10;
    case ftGuid: return 38;
    default: return 0;
  }
}

void CheckFieldSize(TFieldType DataType, Integer Size, const TComponent* Component) {
  bool ok = false;
  switch (DataType) {
    case ftString:
    case ftBytes:
    case ftVarBytes:
    case ftFixedChar:
    case ftWideString:
    case ftGuid: ok = Size >= 1 && Size <= 512; break;
    case ftBCD: ok = Size >= 0 && Size <= 32; break;
    default: ok = Size == 0; break;
  }
  if (!ok) DatabaseError(db_msg::SInvalidFieldSize, Component);
}

TIndexDefValues ReadIndexDescriptor(const Byte* d, Integer Slot, const TFieldNameLookup& FieldName) {
  TIndexDefValues v;
  v.Name = GetDescriptorText(d, kIdxName, kIdxNameMax);
  // The slot alone makes an index primary; no descriptor byte says so.
  if (Slot == 0) v.Options.Include(ixPrimary);
  if (d[kIdxDescending] != 0) v.Options.Include(ixDescending);
  if (d[kIdxCaseInsensitive] != 0) v.Options.Include(ixCaseInsensitive);
  if (d[kIdxUnique] != 0) v.Options.Include(ixUnique);
  v.Compression = d[kIdxCompression] <= icFull ? static_cast<TIndexCompression>(d[kIdxCompression]) : icNone;
  v.NoKeyStatistics = d[kIdxNoKeyStatistics] != 0;
  // The count is a byte and may reach 255. Entry 128 would already read the statistics byte at
  // 515, and entry 254 would read past the 768 bytes.
  const Integer count = d[kIdxFieldCount] > kIdxMaxFields ? kIdxMaxFields : d[kIdxFieldCount];
  for (Integer i = 0; i < count; ++i) {
    const SmallInt number = static_cast<SmallInt>(GetDescriptorWord(d, kIdxFieldNumbers + 2 * i));
    AnsiString name;
    if (number == -1) {
      name = "RecordID";
    } else if (number == -2) {
      name = "RecordHash";
    } else if (FieldName) {
      name = FieldName(number);
    }
    // Skips the name in both lists. The descending flag is read by slot i, so a gap does not shift
    // the flags of later fields.
    if (name.empty()) continue;
    AppendName(v.Fields, name);
    if (d[kIdxFieldDescending + i] != 0) AppendName(v.DescFields, name);
  }
  return v;
}
