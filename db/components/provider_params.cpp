// The platform side of the statement runner: parameter values in their engine forms.
#include <cmath>
#include <cstring>

#include "db/components/provider_statement.h"
#include "platform/data/db_errors.h"
#include "platform/data/params.h"

namespace {

constexpr double kDayNumberOfZero = 693594;  // the engine's day number of TDateTime 0 (1899-12-30)
constexpr double kMSecsPerDay = 86400000.0;

// Milliseconds since midnight of a TDateTime (the fraction counts forward also before 1899-12-30).
double TimeOfDay(double Value) { return std::round(std::fabs(Value - std::trunc(Value)) * kMSecsPerDay); }

// Stores the value's bytes as they lie in memory. T alone decides the length, 2 bytes for an
// int16_t and 8 for a double, so callers cast to the exact type that the kind stands for.
template <typename T>
void SetNative(TStatementParam& Param, TStatementValueKind Kind, T Value) {
  Param.Kind = Kind;
  Param.Native.resize(sizeof Value);
  std::memcpy(Param.Native.data(), &Value, sizeof Value);
}

// Null is recorded apart from the value. The switch runs for a null parameter as well, so it still
// gets a kind.
TStatementParam StatementParam(const TParam& Source) {
  TStatementParam param;
  param.Name = Source.Name();
  param.Null = Source.IsNull();
  using K = TStatementValueKind;
  switch (Source.DataType()) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftMemo:
    case ftBlob: {
      const AnsiString bytes = Source.AsString();
      // Fixed and wide strings share the String kind; only memo and BLOB have their own. The bytes
      // are copied without a terminator, so their count is the length.
      param.Kind = Source.DataType() == ftMemo ? K::Memo : Source.DataType() == ftBlob ? K::Blob : K::String;
      param.Native.assign(bytes.begin(), bytes.end());
      break;
    }
    case ftSmallint:
      SetNative(param, K::SmallInt, static_cast<std::int16_t>(Source.AsInteger()));
      break;
    case ftWord:
      SetNative(param, K::Word, static_cast<std::uint16_t>(Source.AsInteger()));
      break;
    case ftInteger:
    case ftAutoInc:
      SetNative(param, K::Integer, static_cast<std::int32_t>(Source.AsInteger()));
      break;
    case ftLargeint:
      SetNative(param, K::LargeInt, static_cast<std::int64_t>(Source.AsLargeInt()));
      break;
    case ftFloat:
    case ftCurrency:
    case ftBCD:
      SetNative(param, K::Float, Source.AsFloat());
      break;
    case ftBoolean:
      // A boolean travels as a 16-bit 1 or 0, not as a single byte.
      SetNative(param, K::Boolean, static_cast<std::int16_t>(Source.AsBoolean() ? 1 : 0));
      break;
    case ftDate:
      // The time part is dropped: 2.75 (1900-01-01 18:00) gives 2 + 693594 = 693596.
      SetNative(param, K::Date, static_cast<std::int32_t>(std::trunc(Source.AsDateTime()) + kDayNumberOfZero));
      break;
    case ftTime:
      // The day part is dropped: 2.75 gives 0.75 of a day, 64800000 milliseconds.
      SetNative(param, K::Time, static_cast<std::int32_t>(TimeOfDay(Source.AsDateTime())));
      break;
    case ftDateTime: {
      const double value = Source.AsDateTime();
      // Day and time are worked out apart because the fraction of a negative value still counts
      // forward. For -1.25 the day is 693593 and the time 21600000 ms, 06:00 on 1899-12-29;
      // scaling the plain sum would land on the wrong hour.
      SetNative(param, K::Timestamp, (std::trunc(value) + kDayNumberOfZero) * kMSecsPerDay + TimeOfDay(value));
      break;
    }
    default:
      // Types not listed above, ftUnknown among them, are refused by parameter name.
      DatabaseErrorFmt(SParamTypeUnsupported, {Source.Name()});
  }
  return param;
}

}  // namespace

std::vector<TStatementParam> StatementParams(const TParams* Params) {
  std::vector<TStatementParam> result;
  // A null list means no parameters. Otherwise the result keeps the list's order.
  if (Params == nullptr) return result;
  for (Integer i = 0; i < Params->Count(); ++i) result.push_back(StatementParam(*Params->Items(i)));
  return result;
}
