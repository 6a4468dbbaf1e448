// The engine component's custom function adapter: a call of the evaluator becomes parameters for
// OnCustomFunction, and the handler's Variant becomes a value of the declared result type.
#include <algorithm>
#include <cstring>

#include "db/components/custom_functions.h"
#include "db/components/engine_component.h"
#include "db/engine/engine_params.h"
#include "db/expr/value_conversion.h"
#include "db/storage/engine_numbers.h"

namespace {

// The items of the 768-byte argument descriptors this file reads.
constexpr Integer kDescriptorSize = 768;
// Offset of the single byte that holds the argument's engine type.
constexpr Integer kDescriptorType = 164;
// Offset of the two-byte size of the argument's data, not counting the presence byte in front of
// it.
constexpr Integer kDescriptorPhysicalSize = 169;
// Offset of the two-byte position of the argument in the record, where a presence byte comes first
// and the data follows.
constexpr Integer kDescriptorOffset = 172;

Word ReadWord(const Byte* p) { return static_cast<Word>(p[0] | (p[1] << 8)); }

// Assembled low byte first. Each byte is widened to unsigned before shifting, so a top byte of 128
// or more does not run into the sign bit.
LongWord ReadLong(const Byte* p) {
  return static_cast<LongWord>(p[0]) | (static_cast<LongWord>(p[1]) << 8) | (static_cast<LongWord>(p[2]) << 16) |
         (static_cast<LongWord>(p[3]) << 24);
}

// The largest value of an engine type, as the evaluator sizes a function's result (0: no such type).
Integer MaxValueSize(Byte Type) {
  // The 513 bytes are 512 characters plus the terminating zero.
  switch (Type) {
    case kTypeString: case kTypeBlob: case kTypeBytes: case kTypeVarBytes: return 513;
    case kTypeDate: case kTypeInteger: case kTypeTime: return 4;
    case kTypeBoolean: case kTypeSmallInt: case kTypeWord: return 2;
    case kTypeFloat: case kTypeTimestamp: case kTypeLargeInt: return 8;
    case kTypeBcd: return 34;
    default: return 0;
  }
}

// Writes at the start of the buffer without resizing it, so the buffer must already hold sizeof(T)
// bytes.
template <class T>
void PutValue(std::vector<Byte>& Buffer, T Value) {
  std::memcpy(Buffer.data(), &Value, sizeof(T));
}

// The call's arguments as parameters: the descriptors, the argument record (as far as the descriptors
// reach) and a copy of each BLOB argument under the handle the record names (the argument's number).
void ReadArguments(const TCustomFunctionCall& Call, TROVADAParams& Params) {
  const Integer count = std::max<Integer>(Call.ArgumentCount, 0);
  if (count == 0 || Call.Descriptors == nullptr || Call.ArgumentRecord == nullptr) {
    Params.Clear();
    return;
  }
  std::vector<Byte> descriptors(Call.Descriptors, Call.Descriptors + static_cast<size_t>(count) * kDescriptorSize);
  size_t recordSize = 0;
  for (Integer i = 0; i < count; ++i) {
    const Byte* d = descriptors.data() + static_cast<size_t>(i) * kDescriptorSize;
    // The record's length is not passed in, so it is taken from the argument that reaches
    // furthest. An argument at offset 10 with 4 data bytes needs 10 + 1 + 4 = 15 bytes.
    recordSize = std::max<size_t>(recordSize, ReadWord(d + kDescriptorOffset) + 1u + ReadWord(d + kDescriptorPhysicalSize));
  }
  std::vector<Byte> values(Call.ArgumentRecord, Call.ArgumentRecord + recordSize);
  TParamBlobs blobs;
  for (Integer i = 0; i < count; ++i) {
    const Byte* d = descriptors.data() + static_cast<size_t>(i) * kDescriptorSize;
    const size_t offset = ReadWord(d + kDescriptorOffset);
    AnsiString copy;
    const bool present = values[offset] != 0;
    const Byte* source = static_cast<size_t>(i) < Call.BlobData.size() ? Call.BlobData[static_cast<size_t>(i)] : nullptr;
    // The BLOB's length is the four bytes right after the presence byte. An absent value, a
    // missing pointer or a data size below 8 leaves the copy empty.
    if (d[kDescriptorType] == kTypeBlob && present && source != nullptr && ReadWord(d + kDescriptorPhysicalSize) >= 8) {
      copy.assign(reinterpret_cast<const char*>(source), ReadLong(values.data() + offset + 1));
    }
    // Added for every argument, BLOB or not, so that a BLOB's position in the list stays equal to
    // its argument number.
    blobs.Add(copy);
  }
  Params.ReadFromBuffers(count, descriptors, values, blobs);
}

}  // namespace

// The core's hook follows the event: clearing the event also removes the hook. The hook captures
// this and looks up the stored event at call time.
void TROVADAEngine::SetOnCustomFunction(TCustomFunctionEvent Value) {
  FOnCustomFunction = std::move(Value);
  if (!FOnCustomFunction) return FEngine->SetCustomFunctionHook(nullptr);
  FEngine->SetCustomFunctionHook([this](const TCustomFunctionCall& Call, std::vector<Byte>& Result, bool& HasResult) {
    CustomFunctionAdapter(Call, Result, HasResult);
  });
}

void TROVADAEngine::SetFunctions(const TROVADAFunctions* Value) { FFunctions->Assign(Value); }

void TROVADAEngine::CustomFunctionAdapter(const TCustomFunctionCall& Call, std::vector<Byte>& Result,
                                          bool& HasResult) {
  // Set first, so every early return below reports that there is no result.
  HasResult = false;
  Result.clear();
  if (!FOnCustomFunction) return;
  Variant value = Variant::Null();
  {
    TROVADAParams params(this);
    ReadArguments(Call, params);
    FOnCustomFunction(this, Call.Name, &params, value);
  }
  // A handler that leaves the value unassigned produces no result.
  if (value.IsClear()) return;

  if (Call.ResultType == kTypeBlob) {
    // A BLOB result is taken from a string only and bypasses the conversion below. The text "abc"
    // becomes 4 bytes, including the closing zero.
    if (value.VType() != varString) return;
    const AnsiString text = value.AsString();
    Result.assign(text.begin(), text.end());
    Result.push_back(0);
    HasResult = true;
    return;
  }

  Byte sourceType = 0;
  Integer sourceSize = 0;
  Byte sourceScale = 0;
  AnsiString text;
  // 34 bytes hold the largest fixed-size source, the BCD value. Text is kept aside until the
  // buffer has been enlarged.
  std::vector<Byte> buffer(34, 0);
  switch (value.VType()) {
    case varShortInt: case varByte: case varSmallint:
      sourceType = kTypeSmallInt, sourceSize = 2;
      PutValue<SmallInt>(buffer, static_cast<SmallInt>(value.AsInteger()));
      break;
    // A Word goes into four bytes because a value such as 60000 does not fit a signed SmallInt;
    // for the same reason a LongWord goes into eight.
    case varWord: case varInteger:
      sourceType = kTypeInteger, sourceSize = 4;
      PutValue<Integer>(buffer, static_cast<Integer>(value.AsInt64()));
      break;
    case varLongWord: case varInt64:
      sourceType = kTypeLargeInt, sourceSize = 8;
      PutValue<Int64>(buffer, value.AsInt64());
      break;
    case varSingle: case varDouble:
      sourceType = kTypeFloat, sourceSize = 8;
      PutValue<double>(buffer, value.AsDouble());
      break;
    case varCurrency: {
      // Currency carries four decimals, hence the scale of 4.
      sourceType = kTypeBcd, sourceSize = 34, sourceScale = 4;
      TBcd bcd;
      CurrencyToBcdValue(4, bcd, value.AsCurrency());
      PutValue<TBcd>(buffer, bcd);
      break;
    }
    case varDate:
      sourceType = kTypeTimestamp, sourceSize = 8;
      PutValue<double>(buffer, TimeStampToMSecs(DateTimeToTimeStamp(value.AsDateTime())));
      break;
    case varBoolean:
      sourceType = kTypeBoolean, sourceSize = 2;
      PutValue<Word>(buffer, value.AsBoolean() ? 1 : 0);
      break;
    case varString:
      text = value.AsString();
      sourceType = kTypeString, sourceSize = static_cast<Integer>(text.size()) + 1;
      break;
    default: return;
  }
  // A text result is never cut to the usual 512 characters: its buffer grows with it.
  Integer targetSize = MaxValueSize(Call.ResultType);
  // For a text of 600 characters sourceSize is 601, so the target grows from 513 to 601. A numeric
  // source leaves it at 513.
  if (Call.ResultType == kTypeString) targetSize = std::max(targetSize, sourceSize);
  if (targetSize <= 0) return;
  const Integer capacity = std::max(ConversionBufferSize(sourceSize, targetSize), 513);
  buffer.resize(static_cast<size_t>(capacity), 0);
  // Copied only after the resize, since the initial 34 bytes could be too short. The terminator
  // needs no write because the buffer is zero-filled.
  if (sourceType == kTypeString) std::memcpy(buffer.data(), text.data(), text.size());
  const Byte targetScale = Call.ResultType == kTypeBcd ? 4 : 0;
  // The conversion works in place, source and result sharing the buffer, so its capacity must
  // cover both. When it fails, the call ends without a result.
  if (!ConvertFieldValue(sourceType, sourceSize, sourceScale, Call.ResultType, targetSize, targetScale, buffer.data(),
                         capacity)) {
    return;
  }
  // Text is returned up to its first zero plus the terminator, so "abc" gives 4 bytes rather than
  // 513. Other types return their full fixed size.
  const size_t size = Call.ResultType == kTypeString
                          ? std::strlen(reinterpret_cast<const char*>(buffer.data())) + 1
                          : static_cast<size_t>(targetSize);
  Result.assign(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(size));
  HasResult = true;
}
