// TDataCursor: what a record gets and must satisfy before it is written: default values of a new record,
// required fields and minimum and maximum values, auto-increment values, the RecordID and the RecordHash.
#include <algorithm>
#include <cstring>
#include <vector>

#include "db/cursor/data_cursor.h"
#include "db/cursor/data_table.h"
#include "db/engine/data_session.h"
#include "db/engine/engine_errors.h"
#include "db/storage/digest.h"
#include "db/storage/engine_conversions.h"
#include "db/storage/engine_locale.h"
#include "db/storage/engine_numbers.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/numbers.h"
#include "platform/rtl/strings.h"

namespace {

// Gathers the table, database and field names into the error, so the message can say where the
// rule was broken. It does not return, so a caller needs no exit path after it.
[[noreturn]] void RaiseFieldError(TDataCursor& Cursor, Word Code, const AnsiString& FieldName) {
  TEngineErrorInfo info;
  info.Code = Code;
  info.TableName = Cursor.GetDisplayName();
  info.DatabaseName = Cursor.GetDatabaseName();
  info.FieldName = FieldName;
  RaiseEngineError(info);
}

// The auto-increment subtype of an integer field.
constexpr Byte kAutoIncSubType = 29;

// Spaces around the text and letter case don't matter: " current_date " matches CURRENT_DATE. Text
// that merely contains the keyword doesn't match.
bool IsKeyword(const AnsiString& Text, const char* Keyword) { return CompareText(Trim(Text), Keyword) == 0; }

// The vector ends up exactly as long as the type, whatever it held before, so one vector can be
// reused for fields of different types. No terminator or padding is added.
template <typename T>
void Store(std::vector<Byte>& Value, T Item) {
  Value.resize(sizeof(T));
  std::memcpy(Value.data(), &Item, sizeof(T));
}

// Copies the bytes instead of casting the pointer, because a field's value can start at any offset
// in a record and need not be aligned for its type.
template <typename T>
T Load(const void* Value) {
  T item;
  std::memcpy(&item, Value, sizeof(T));
  return item;
}

// Comparing instead of subtracting keeps the sign right at the ends of a type's range, where a
// difference could overflow.
template <typename T>
Integer Order(T A, T B) {
  return A < B ? -1 : (B < A ? 1 : 0);
}

// Folds date and time into one count of milliseconds, the form in which a timestamp field's value
// is built and compared here.
double MSecsOf(TDateTime Value) { return TimeStampToMSecs(DateTimeToTimeStamp(Value)); }

}  // namespace

// Zeroing also makes every field NULL, since a field's first byte is its flag and 0 there means
// NULL.
void TDataCursor::ClearRecordBuffer(Byte* Record) { std::memset(Record, 0, RecordSize); }

// Turns the text of a default or a limit into the bytes the field type stores. The CURRENT_
// keywords are evaluated on each call, so a limit of CURRENT_DATE moves with the clock. False
// means the type has no text form here, and Value is then left as it was.
bool TDataCursor::ValueFromText(const AnsiString& Text, const TFieldDescriptor& Field, std::vector<Byte>& Value) {
  switch (Field.DataType) {
    case ftString: {
      const AnsiString text = IsKeyword(Text, "CURRENT_GUID") ? NewGuidText() : Text;
      // The text goes in untrimmed and without a closing zero, so the callers have to supply the
      // terminator.
      Value.assign(text.begin(), text.end());
      return true;
    }
    case ftDate:
      Store<Integer>(Value, DateTimeToTimeStamp(IsKeyword(Text, "CURRENT_DATE") ? Date() : AnsiTextToDate(Text)).Date);
      return true;
    case ftBoolean:
      Store<Word>(Value, TextToBoolean(Trim(Text)) ? 1 : 0);
      return true;
    case ftSmallInt:
    case ftWord:
      // Both 16-bit types share the low bits: -1 becomes 65535 here, and CheckFieldLimit reads it
      // back as -1 for ftSmallInt.
      Store<Word>(Value, static_cast<Word>(TextToInteger(Trim(Text)) & 0xFFFF));
      return true;
    case ftInteger:
      Store<Integer>(Value, TextToInteger(Trim(Text)));
      return true;
    case ftFloat:
      Store<double>(Value, AnsiTextToFloat(Trim(Text)));
      return true;
    case ftBCD: {
      TBcd bcd;
      CurrencyToBcdValue(Field.PhysicalDecimals, bcd, AnsiTextToCurrency(Trim(Text)));
      Store<TBcd>(Value, bcd);
      return true;
    }
    case ftTime:
      // Only the time half is kept, in milliseconds since midnight: 01:00:00 gives 3600000.
      Store<Integer>(Value, DateTimeToTimeStamp(IsKeyword(Text, "CURRENT_TIME") ? Now() : AnsiTextToTime(Text)).Time);
      return true;
    case ftTimeStamp: {
      double msecs = 0;
      if (IsKeyword(Text, "CURRENT_TIMESTAMP")) {
        msecs = MSecsOf(Now());
      } else if (IsKeyword(Text, "CURRENT_DATE")) {
        msecs = MSecsOf(Date());
      } else if (IsKeyword(Text, "CURRENT_TIME")) {
        TTimeStamp stamp;
        stamp.Time = DateTimeToTimeStamp(Now()).Time;
        msecs = TimeStampToMSecs(stamp);
      } else {
        msecs = MSecsOf(AnsiTextToDateTime(Text));
      }
      Store<double>(Value, msecs);
      return true;
    }
    case ftLargeInt:
      Store<Int64>(Value, StrToInt64(Trim(Text)));
      return true;
    default:
      return false;
  }
}

// Starts from an all-NULL record and writes just the defaults that can be converted; the fields
// skipped below stay NULL.
void TDataCursor::InitRecord(Byte* Record) {
  ClearRecordBuffer(Record);
  if (Table == nullptr) return;
  std::vector<Byte> value;
  for (Integer position = 1; position <= Table->GetFieldCount(); ++position) {
    const TFieldDescriptor* field = Table->GetFieldDefinition(position);
    if (field == nullptr || field->DefaultValue.empty() || field->DataType == ftBlob || field->NoSpace) continue;
    if (!ValueFromText(field->DefaultValue, *field, value)) continue;
    // The value is read over the field's whole size (a string up to its zero), so it is padded with zeros.
    value.resize(std::max<size_t>(value.size() + 1, static_cast<size_t>(field->PhysicalSize) + 1), 0);
    // PutTableField is given the field's own number or its position in the table, depending on how
    // this cursor addresses fields.
    PutTableField(FieldsByNumber ? field->FieldNo : position, Record, false, value.data());
  }
}

// Converts the limit to the field's type and compares by value, not as text, so 9 is below 10.
// Kind 1 is a minimum, any other value a maximum. A limit that has no conversion or no comparison
// for the type lets the value pass.
bool TDataCursor::CheckFieldLimit(const AnsiString& LimitText, Integer Kind, const TFieldDescriptor& Field,
                                  const void* Value) {
  std::vector<Byte> limit;
  if (!ValueFromText(LimitText, Field, limit)) return true;
  Integer order = 0;
  switch (Field.DataType) {
    case ftString: {
      const AnsiString text(limit.begin(), limit.end());
      // Value must be zero-terminated; ValidateRecord ensures this with one spare zero byte.
      order = CompareLocaleText(static_cast<LongWord>(Table->GetLocaleID()), static_cast<const char*>(Value),
                                text.c_str(), false, 0);
      break;
    }
    case ftDate:
    case ftTime:
    case ftInteger:
      order = Order(Load<Integer>(Value), Load<Integer>(limit.data()));
      break;
    case ftBoolean:
    case ftWord:
      order = Order(Load<Word>(Value), Load<Word>(limit.data()));
      break;
    case ftSmallInt:
      order = Order(Load<SmallInt>(Value), Load<SmallInt>(limit.data()));
      break;
    case ftFloat:
    case ftTimeStamp:
      order = Order(Load<double>(Value), Load<double>(limit.data()));
      break;
    case ftBCD:
      order = Order(BcdValueToCurrency(Load<TBcd>(Value)).Value, BcdValueToCurrency(Load<TBcd>(limit.data())).Value);
      break;
    case ftLargeInt:
      order = Order(Load<Int64>(Value), Load<Int64>(limit.data()));
      break;
    default:
      return true;
  }
  // Limits are inclusive: with a minimum of 5, the value 5 gives order 0 and passes, while 4 gives
  // -1 and fails.
  return Kind == 1 ? order >= 0 : order <= 0;
}

// Raises an error at the first field that breaks a rule, checking required, then minimum, then
// maximum. The record itself is not changed.
void TDataCursor::ValidateRecord(const Byte* Record) {
  for (Integer position = 1; position <= Table->GetFieldCount(); ++position) {
    const TFieldDescriptor* field = Table->GetFieldDefinition(position);
    if (field == nullptr || field->NoSpace) continue;
    if (!field->Required && field->MinValue.empty() && field->MaxValue.empty()) continue;
    const Byte* at = Record + field->Offset;
    const bool isNull = at[0] == 0;
    if (field->Required && isNull) RaiseFieldError(*this, ROVADA_REQDERR, field->Name);
    // NULL passes the limits for other types, but a NULL string goes on as empty text and can fail
    // a minimum.
    if (isNull && field->DataType != ftString) continue;
    // A string value is read as zero-terminated text within its room; a NULL string is the empty text.
    std::vector<Byte> value(static_cast<size_t>(field->PhysicalSize) + 1, 0);
    if (!isNull) std::memcpy(value.data(), at + 1, field->PhysicalSize);
    if (!field->MinValue.empty() && !CheckFieldLimit(field->MinValue, 1, *field, value.data()))
      RaiseFieldError(*this, ROVADA_MINVALERR, field->Name);
    if (!field->MaxValue.empty() && !CheckFieldLimit(field->MaxValue, 2, *field, value.data()))
      RaiseFieldError(*this, ROVADA_MAXVALERR, field->Name);
  }
}

// Works in two phases. Before the write, a NULL field gets the next number while the table's
// counter stays put; after it, the counter is raised to the value in the record. With the counter
// at 7, an explicit 20 moves it to 20, and an explicit 3 leaves it at 7.
void TDataCursor::AssignAutoIncValues(Byte* Record, bool AfterWrite) {
  for (Integer position = 1; position <= Table->GetFieldCount(); ++position) {
    const TFieldDescriptor* field = Table->GetFieldDefinition(position);
    if (field == nullptr || field->DataType != ftInteger || field->SubType != kAutoIncSubType) continue;
    Byte* at = Record + field->Offset;
    if (!AfterWrite) {
      if (at[0] != 0) continue;
      const Integer next = NextWrappedCounter(Table->GetAutoIncValue());
      PutTableField(FieldsByNumber ? field->FieldNo : position, Record, false, &next);
    } else if (at[0] != 0) {
      Table->SetAutoIncValue(std::max(Table->GetAutoIncValue(), Load<Integer>(at + 1)));
    }
  }
  if (AfterWrite) {
    // The session receives the table's counter, which can be higher than the value this record
    // holds.
    if (TDataSession* session = GetSession()) session->LastAutoIncValue = Table->GetAutoIncValue();
  }
}

// Follows the same two phases as the auto-increment values: the ID is put in the record first, and
// the table's last ID moves only afterwards, and only upwards.
void TDataCursor::AssignRecordID(Byte* Record, bool AfterWrite) {
  if (!AfterWrite) {
    // The record keeps the ID it already carries; the second phase still raises the table's last
    // ID to it if it is higher.
    if (KeepRecordIdentity) return;
    const Integer next = NextWrappedCounter(Table->GetLastRecordID());
    std::memcpy(Record + kRecordID, &next, 4);
    return;
  }
  const Integer id = Load<Integer>(Record + kRecordID);
  if (id > Table->GetLastRecordID()) Table->SetLastRecordID(id);
}

// The header stays out of the digest on both paths. Without BLOBs, all the bytes after it are
// hashed as they stand, so equal values give equal digests only if unused bytes match too. Digest
// must have room for the 16 bytes of an MD5.
void TDataCursor::ComputeRecordHash(const Byte* Record, Byte* Digest) {
  TMD5Digest digest{};
  if (Table->GetBlobFieldCount() == 0 && !ResultCursor) {
    MD5DigestOfBuffer(Record + kRecordHeaderSize, static_cast<size_t>(RecordSize - kRecordHeaderSize), digest);
  } else {
    // BLOB handles change whenever a BLOB is opened, so only the other fields enter the digest. A record of
    // ordinary size is gathered on the stack: a result hashes each row it appends.
    const size_t recordSize = static_cast<size_t>(RecordSize);
    Byte local[1024];
    std::vector<Byte> large;
    Byte* scratch = local;
    if (recordSize > sizeof local) {
      large.resize(recordSize);
      scratch = large.data();
    }
    // Skipped fields and gaps must hash as zeros; otherwise leftover stack bytes would change the
    // digest from call to call.
    std::memset(scratch, 0, recordSize);
    for (Integer position = 1; position <= FieldCount; ++position) {
      const TFieldDescriptor* field = FieldTable[static_cast<size_t>(position)];
      // An empty slot in the cursor's field table falls back to the table's own definition at that
      // position.
      if (field == nullptr) field = Table->GetFieldDefinition(position);
      if (field == nullptr || field->DataType == ftBlob) continue;
      // The extra byte is the NULL flag, so NULL and a stored zero hash differently.
      const size_t size = static_cast<size_t>(field->PhysicalSize) + 1;
      // A field must fit whole: in a 100-byte record, offset 90 with size 10 is copied, with size
      // 11 it is left out.
      if (field->Offset + size > recordSize) continue;
      std::memcpy(scratch + field->Offset, Record + field->Offset, size);
    }
    MD5DigestOfBuffer(scratch + kRecordHeaderSize, recordSize - kRecordHeaderSize, digest);
  }
  std::memcpy(Digest, digest.data(), digest.size());
}
