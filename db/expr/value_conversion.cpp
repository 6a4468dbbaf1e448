/*
 * Converts field values between the data types of the expression engine. ConvertFieldValue works
 * in place in one buffer: it reads the source value from the start, overwrites it with the target
 * form, and reports failure for a pair or value it cannot convert. AssignConvertedValue wraps this
 * for expression tokens, copying into a scratch buffer and turning a failure into NULL.
 * CoerceNumericValue is the separate, forgiving path: it reads from one place, writes to another,
 * and clamps numbers to the target's range instead of failing. BCD values pass through Currency
 * units on both paths.
 */
#include "db/expr/value_conversion.h"

#include <cmath>
#include <limits>
#include <vector>

#include "db/expr/expression_values.h"
#include "db/storage/engine_conversions.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/numbers.h"

namespace {

// The longest text form of a fixed-size value ("-1.79769313486232E308", a timestamp with milliseconds, a
// largeint, a Currency amount) with room to spare.
constexpr Integer kTextRoom = 64;
constexpr Integer kLastDayNumber = 3652059;  // 9999-12-31
// Currency units are ten-thousandths held in 64 bits: 1.5 is 15,000 units.
constexpr Int64 kMaxCurrencyUnits = std::numeric_limits<Int64>::max();
constexpr double kMSecsOfDateTimeZero = static_cast<double>(kDayNumberOf18991230) * kMSecsPerDay;

// The default branch serves largeint, and gives the full 64-bit range for any type not listed.
void RangeOf(Byte type, Int64& lo, Int64& hi) {
  switch (type) {
    case kTypeSmallInt: lo = -32768; hi = 32767; break;
    case kTypeWord: lo = 0; hi = 65535; break;
    case kTypeInteger: lo = std::numeric_limits<Integer>::min(); hi = std::numeric_limits<Integer>::max(); break;
    default: lo = std::numeric_limits<Int64>::min(); hi = std::numeric_limits<Int64>::max(); break;
  }
}

Int64 ReadExact(Byte type, const Byte* p) {
  switch (type) {
    case kTypeSmallInt: return LoadValue<SmallInt>(p);
    case kTypeWord: return LoadValue<Word>(p);
    case kTypeInteger: return LoadValue<Integer>(p);
    case kTypeLargeInt: return LoadValue<Int64>(p);
    default: return 0;
  }
}

// Narrows without a check, so v must already lie in the type's range; StoreExact tests it first
// and CoerceNumericValue saturates it.
void WriteExact(Byte type, Int64 v, Byte* p) {
  switch (type) {
    case kTypeSmallInt: StoreValue<SmallInt>(p, static_cast<SmallInt>(v)); break;
    case kTypeWord: StoreValue<Word>(p, static_cast<Word>(v)); break;
    case kTypeInteger: StoreValue<Integer>(p, static_cast<Integer>(v)); break;
    default: StoreValue<Int64>(p, v); break;
  }
}

// Writes v when the exact type holds it.
bool StoreExact(Byte type, Int64 v, Byte* p) {
  Int64 lo, hi;
  RangeOf(type, lo, hi);
  if (v < lo || v > hi) return false;
  WriteExact(type, v, p);
  return true;
}

// A float truncated toward zero to a 64-bit count; false when it is not finite or leaves that range.
bool TruncateToInt64(long double f, Int64& v) {
  if (!std::isfinite(f)) return false;
  const long double t = std::trunc(f);
  // The upper bound is exclusive because 2^63 itself does not fit in an Int64, and casting a value
  // out of range is undefined.
  if (t < -9223372036854775808.0L || t >= 9223372036854775808.0L) return false;
  v = static_cast<Int64>(t);
  return true;
}

// A float in Currency units, rounded half to even; false outside the Currency range.
bool FloatToUnits(long double f, Int64& units) {
  if (!std::isfinite(f)) return false;
  // The rounding follows the current floating-point mode, which by default sends ties to even:
  // 0.03125 is 312.5 units and becomes 312.
  const long double scaled = std::nearbyint(f * 10000.0L);
  if (scaled < -9223372036854775808.0L || scaled >= 9223372036854775808.0L) return false;
  units = static_cast<Int64>(scaled);
  return true;
}

bool ExactToUnits(Int64 v, Int64& units) {
  // Tested before multiplying, so the product cannot overflow: 922,337,203,685,477 is the largest
  // whole number accepted.
  if (v > kMaxCurrencyUnits / 10000 || v < -(kMaxCurrencyUnits / 10000)) return false;
  units = v * 10000;
  return true;
}

void StoreBcd(Byte* p, Byte scale, Int64 units) {
  TBcd bcd;
  // The BCD is built in a local and copied, so p needs no alignment.
  CurrencyToBcdValue(scale, bcd, Currency{units});
  std::memcpy(p, &bcd, sizeof bcd);
}

Int64 ReadUnits(const Byte* p) {
  TBcd bcd;
  std::memcpy(&bcd, p, sizeof bcd);
  return BcdValueToCurrency(bcd).Value;
}

void WriteText(Byte* p, Integer capacity, const AnsiString& text) {
  char* s = reinterpret_cast<char*>(p);
  // The capacity includes the terminator: with 65 bytes, at most 64 bytes of text are copied.
  const size_t n = std::min(text.size(), static_cast<size_t>(capacity - 1));
  std::memcpy(s, text.data(), n);
  s[n] = 0;
  CutTextInPlace(s, static_cast<Integer>(n));
}

// The raw bytes of a source value as the bytes of a target: the first min(source, target) bytes kept, the
// rest of the target zeroed.
void KeepRawBytes(Byte* p, Integer source_size, Integer target_size) {
  // The source bytes already lie at p, so just the tail needs work: a 4-byte integer going to a
  // 10-byte target keeps bytes 0 to 3 and gets six zeros. Call it before anything else is written
  // to p.
  const Integer kept = std::max<Integer>(0, std::min(source_size, target_size));
  if (target_size > kept) std::memset(p + kept, 0, static_cast<size_t>(target_size - kept));
}

// Leaves a defined value behind after a failed conversion, whatever a partial conversion wrote.
// Dates and timestamps get 1899-12-30 instead of zeros, since day 0 lies outside the range
// ValidDay accepts.
void WriteFailure(Byte target, Integer target_size, Byte* p, Integer capacity) {
  std::memset(p, 0, static_cast<size_t>(std::min(capacity, std::max<Integer>(target_size, sizeof(TBcd)))));
  if (target == kTypeDate) StoreValue<Integer>(p, kDayNumberOf18991230);
  if (target == kTypeTimestamp) StoreValue<double>(p, kMSecsOfDateTimeZero);
}

bool ValidDay(Integer day) { return day >= 1 && day <= kLastDayNumber; }
bool ValidTime(Integer msecs) { return msecs >= 0 && msecs < kMSecsPerDay; }

// A timestamp's moment rounded to whole milliseconds; false for one outside the calendar.
bool StampOf(double msecs, TTimeStamp& stamp) {
  if (!std::isfinite(msecs) || msecs < 0) return false;
  // Rounding comes before the split into day and time, so a moment 0.4 ms before midnight becomes
  // 0:00 of the next day and not a time of 86,400,000 ms. The day is checked afterwards because
  // rounding can move it.
  stamp = MSecsToTimeStamp(std::nearbyint(msecs));
  return ValidDay(stamp.Date);
}

bool IsBytesType(Byte t) { return t == kTypeBytes || t == kTypeVarBytes; }

// The conversions from a number already read as an exact value; false for a pair the table does not have.
bool FromExact(Int64 v, Byte target, Integer source_size, Integer target_size, Byte target_scale, Byte* p,
               Integer capacity) {
  switch (target) {
    case kTypeString: WriteText(p, capacity, IntToStr(v)); return true;
    // Numbers give 0xFFFF for true, while texts and CoerceNumericValue give 1;
    // AssignConvertedValue evens this out at its end.
    case kTypeBoolean: StoreValue<Word>(p, v != 0 ? 0xFFFF : 0); return true;
    case kTypeSmallInt: case kTypeInteger: case kTypeWord: case kTypeLargeInt: return StoreExact(target, v, p);
    case kTypeFloat: StoreValue<double>(p, static_cast<double>(v)); return true;
    case kTypeBcd: {
      Int64 units;
      if (!ExactToUnits(v, units)) return false;
      StoreBcd(p, target_scale, units);
      return true;
    }
    case kTypeBytes: case kTypeVarBytes: KeepRawBytes(p, source_size, target_size); return true;
    default: return false;
  }
}

bool ConvertString(Byte target, Integer source_size, Byte target_scale, Byte* p, Integer capacity) {
  // A source size of 0 or less means unknown, and the whole buffer is searched. The bound also
  // ends a text that fills its field without a terminator.
  const Integer bound = source_size > 0 ? std::min(source_size, capacity) : capacity;
  const Integer length = static_cast<Integer>(strnlen(reinterpret_cast<const char*>(p), static_cast<size_t>(bound)));
  // The text is copied out because the target value is written over the same bytes. An Exception
  // raised by a text parser below ends in ConvertFieldValue's catch and counts as a failed
  // conversion.
  const AnsiString text(reinterpret_cast<const char*>(p), static_cast<size_t>(length));
  std::memset(p + length, 0, static_cast<size_t>(capacity - length));
  switch (target) {
    case kTypeDate: StoreValue<Integer>(p, DateTimeToTimeStamp(AnsiTextToDate(text)).Date); return true;
    case kTypeBoolean: StoreValue<Word>(p, TextToBoolean(text) ? 1 : 0); return true;
    // The parsed number must still fit the target: "70000" is refused for a Word, whose limit is
    // 65,535.
    case kTypeSmallInt: case kTypeWord: case kTypeInteger: return StoreExact(target, TextToInteger(text), p);
    case kTypeLargeInt: {
      Int64 v;
      if (!TryStrToInt64(text, v)) return false;
      StoreValue<Int64>(p, v);
      return true;
    }
    case kTypeFloat: {
      const double v = AnsiTextToFloat(text);
      if (!std::isfinite(v)) return false;
      StoreValue<double>(p, v);
      return true;
    }
    case kTypeBcd: StoreBcd(p, target_scale, AnsiTextToCurrency(text).Value); return true;
    case kTypeBytes: case kTypeVarBytes: return true;  // the text's bytes, zero-padded above
    case kTypeTime: StoreValue<Integer>(p, DateTimeToTimeStamp(AnsiTextToTime(text)).Time); return true;
    case kTypeTimestamp:
      StoreValue<double>(p, TimeStampToMSecs(DateTimeToTimeStamp(AnsiTextToDateTime(text))));
      return true;
    default: return false;
  }
}

bool ConvertFrom(Byte source, Integer source_size, Byte target, Integer target_size, Byte target_scale, Byte* p,
                 Integer capacity) {
  switch (source) {
    case kTypeString:
      return ConvertString(target, source_size, target_scale, p, capacity);
    case kTypeDate: {
      const Integer day = LoadValue<Integer>(p);
      if (target == kTypeString) {
        if (!ValidDay(day)) return false;
        WriteText(p, capacity, DateToAnsiText(TimeStampToDateTime(TTimeStamp{0, day})));
        return true;
      }
      if (target == kTypeTimestamp) {
        // A timestamp counts milliseconds on the same day numbering, so a date becomes its
        // midnight.
        StoreValue<double>(p, static_cast<double>(day) * kMSecsPerDay);
        return true;
      }
      if (IsBytesType(target)) {
        KeepRawBytes(p, 4, target_size);
        return true;
      }
      return false;
    }
    case kTypeBoolean: {
      const bool b = LoadValue<Word>(p) != 0;
      if (target == kTypeString) {
        WriteText(p, capacity, BooleanToText(b));
        return true;
      }
      if (target == kTypeBoolean) return true;
      // True becomes 1 in the number types, and 10,000 units (1.0000) in BCD below.
      if (IsExactNumberType(target)) return StoreExact(target, b ? 1 : 0, p);
      if (target == kTypeFloat) {
        StoreValue<double>(p, b ? 1.0 : 0.0);
        return true;
      }
      if (target == kTypeBcd) {
        StoreBcd(p, target_scale, b ? 10000 : 0);
        return true;
      }
      if (IsBytesType(target)) {
        KeepRawBytes(p, 2, target_size);
        return true;
      }
      return false;
    }
    case kTypeSmallInt: case kTypeInteger: case kTypeWord: case kTypeLargeInt:
      return FromExact(ReadExact(source, p), target, source_size, target_size, target_scale, p, capacity);
    case kTypeFloat: {
      const double f = LoadValue<double>(p);
      switch (target) {
        case kTypeString: WriteText(p, capacity, FloatToAnsiText(f)); return true;
        case kTypeBoolean: StoreValue<Word>(p, f != 0 ? 0xFFFF : 0); return true;
        case kTypeSmallInt: case kTypeInteger: case kTypeWord: case kTypeLargeInt: {
          Int64 v;
          // The fraction is dropped first and the range checked second: 3.9 gives 3, -3.9 gives
          // -3, and 40000.7 fails for a smallint because 40,000 exceeds 32,767.
          return TruncateToInt64(f, v) && StoreExact(target, v, p);
        }
        case kTypeBcd: {
          Int64 units;
          if (!FloatToUnits(f, units)) return false;
          StoreBcd(p, target_scale, units);
          return true;
        }
        case kTypeBytes: case kTypeVarBytes: KeepRawBytes(p, 8, target_size); return true;
        default: return false;
      }
    }
    case kTypeBcd: {
      const Int64 units = ReadUnits(p);
      switch (target) {
        case kTypeString: WriteText(p, capacity, CurrencyToAnsiText(Currency{units})); return true;
        case kTypeBoolean: StoreValue<Word>(p, units != 0 ? 0xFFFF : 0); return true;
        case kTypeSmallInt: case kTypeInteger: case kTypeWord: case kTypeLargeInt:
          // Integer division drops the fraction toward zero: 29,999 units (2.9999) give 2.
          return StoreExact(target, units / 10000, p);
        case kTypeFloat: StoreValue<double>(p, static_cast<double>(units / 10000.0L)); return true;
        case kTypeBytes: case kTypeVarBytes: KeepRawBytes(p, sizeof(TBcd), target_size); return true;
        default: return false;
      }
    }
    case kTypeBytes: case kTypeVarBytes:
      if (target == kTypeBlob) return false;
      if (target_size > 0 && target_size < source_size) p[target_size - 1] = 0;
      return true;
    case kTypeTime: {
      const Integer msecs = LoadValue<Integer>(p);
      if (target == kTypeString) {
        if (!ValidTime(msecs)) return false;
        // A time is passed on as a fraction of a day: 43,200,000 ms is 0.5, noon.
        WriteText(p, capacity, TimeToAnsiText(true, static_cast<double>(msecs) / kMSecsPerDay));
        return true;
      }
      if (target == kTypeTimestamp) {
        // A bare time has no day, so the current date is used and the result depends on when the
        // conversion runs.
        const Integer today = DateTimeToTimeStamp(Date()).Date;
        StoreValue<double>(p, static_cast<double>(today) * kMSecsPerDay + msecs);
        return true;
      }
      if (IsBytesType(target)) {
        KeepRawBytes(p, 4, target_size);
        return true;
      }
      return false;
    }
    case kTypeTimestamp: {
      // Handled before the calendar check, so the raw bytes of a timestamp outside the calendar
      // can still be copied.
      if (IsBytesType(target)) {
        KeepRawBytes(p, 8, target_size);
        return true;
      }
      TTimeStamp stamp;
      if (!StampOf(LoadValue<double>(p), stamp)) return false;
      switch (target) {
        case kTypeString: WriteText(p, capacity, DateTimeToAnsiText(true, TimeStampToDateTime(stamp))); return true;
        case kTypeDate: StoreValue<Integer>(p, stamp.Date); return true;
        case kTypeTime: StoreValue<Integer>(p, stamp.Time); return true;
        default: return false;
      }
    }
    default:
      return false;
  }
}

// Drops the fraction and limits the result to lo..hi. Losing a fraction is not reported: for a
// smallint, 32767.9 gives 32,767 unflagged, while 40,000 gives 32,767 with clamped set.
// Not-a-number gives 0 and sets the flag. The flag is never cleared here, so the caller must do
// that first.
Int64 Saturated(long double v, Int64 lo, Int64 hi, bool& clamped) {
  if (std::isnan(v)) {
    clamped = true;
    return 0;
  }
  const long double t = std::trunc(v);
  if (t < static_cast<long double>(lo)) {
    clamped = true;
    return lo;
  }
  if (t > static_cast<long double>(hi)) {
    clamped = true;
    return hi;
  }
  return static_cast<Int64>(t);
}

}  // namespace

// One byte is added for a text's terminator: sizes 4 and 10 give 65, sizes 200 and 20 give 201.
Integer ConversionBufferSize(Integer SourceSize, Integer TargetSize) {
  return std::max({SourceSize, TargetSize, kTextRoom}) + 1;
}

bool ConvertFieldValue(Byte SourceType, Integer SourceSize, Byte SourceScale, Byte TargetType, Integer TargetSize,
                       Byte TargetScale, Byte* Buffer, Integer Capacity) {
  (void)SourceScale;
  // Refused before the buffer is touched, so here, unlike after a failed conversion, no
  // replacement value is written.
  if (Capacity < ConversionBufferSize(SourceSize, TargetSize)) return false;
  if (SourceType == TargetType) {
    if (SourceType == kTypeString) {
      // The smaller field decides, with 0 standing for the whole buffer: a 20-byte string going to
      // a 10-byte field is cut at 9, which leaves a byte for the terminator.
      const Integer size = std::min(SourceSize > 0 ? SourceSize : Capacity, TargetSize > 0 ? TargetSize : Capacity);
      CutTextInPlace(reinterpret_cast<char*>(Buffer), size - 1);
    }
    return true;
  }
  if (SourceType == kTypeBlob) return true;
  bool ok = false;
  try {
    ok = ConvertFrom(SourceType, SourceSize, TargetType, TargetSize, TargetScale, Buffer, Capacity);
  } catch (const Exception&) {
    ok = false;
  }
  if (!ok) WriteFailure(TargetType, TargetSize, Buffer, Capacity);
  return ok;
}

// A pair that is not handled returns with Target unwritten and Clamped false, so the caller cannot
// tell it from success and must choose the types beforehand.
void CoerceNumericValue(Byte SourceType, const Byte* SourceValue, Byte TargetType, Byte TargetScale, Byte* Target,
                        bool& Clamped) {
  Clamped = false;
  const Byte s = SourceType;
  if (TargetType == kTypeBoolean) {
    if (IsExactNumberType(s)) StoreValue<Word>(Target, ReadExact(s, SourceValue) != 0 ? 1 : 0);
    return;
  }
  if (IsExactNumberType(TargetType)) {
    Int64 lo, hi;
    RangeOf(TargetType, lo, hi);
    Int64 v;
    if (s == kTypeBoolean) {
      v = LoadValue<Word>(SourceValue) != 0 ? 1 : 0;
    } else if (TargetType == kTypeWord && s == kTypeSmallInt) {
      // A smallint is taken bit for bit: -1 is 65,535.
      v = LoadValue<Word>(SourceValue);
    } else if (IsExactNumberType(s)) {
      // For a Word target an integer of -5 becomes 0 and sets Clamped.
      v = Saturated(static_cast<long double>(ReadExact(s, SourceValue)), lo, hi, Clamped);
    } else if (s == kTypeFloat) {
      v = Saturated(LoadValue<double>(SourceValue), lo, hi, Clamped);
    } else if (s == kTypeBcd) {
      v = Saturated(static_cast<long double>(ReadUnits(SourceValue) / 10000), lo, hi, Clamped);
    } else {
      return;
    }
    WriteExact(TargetType, v, Target);
    return;
  }
  switch (TargetType) {
    case kTypeFloat:
      if (IsExactNumberType(s)) {
        StoreValue<double>(Target, static_cast<double>(ReadExact(s, SourceValue)));
      } else if (s == kTypeBcd) {
        StoreValue<double>(Target, static_cast<double>(ReadUnits(SourceValue) / 10000.0L));
      }
      return;
    case kTypeBcd: {
      if (!IsExactNumberType(s) && s != kTypeFloat) return;
      const long double v = s == kTypeFloat ? LoadValue<double>(SourceValue)
                                            : static_cast<long double>(ReadExact(s, SourceValue));
      // Scaled and rounded to units as in FloatToUnits, but an amount beyond the Currency range
      // stops at the limit instead of failing.
      Int64 units = Saturated(std::nearbyint(v * 10000.0L), std::numeric_limits<Int64>::min(),
                              std::numeric_limits<Int64>::max(), Clamped);
      try {
        StoreBcd(Target, TargetScale, units);
      } catch (const Exception&) {
        // An amount the BCD conversion rejects becomes all zero bytes and is reported through
        // Clamped.
        std::memset(Target, 0, sizeof(TBcd));
        Clamped = true;
      }
      return;
    }
    case kTypeDate:
      if (s == kTypeTimestamp) {
        TTimeStamp stamp;
        const bool valid = StampOf(LoadValue<double>(SourceValue), stamp);
        // A timestamp outside the calendar gives day 0 and does not set Clamped.
        StoreValue<Integer>(Target, valid ? stamp.Date : 0);
      }
      return;
    case kTypeTimestamp:
      if (s == kTypeDate) StoreValue<double>(Target, static_cast<double>(LoadValue<Integer>(SourceValue)) * kMSecsPerDay);
      return;
    default:
      return;
  }
}

// Gives Target the value of Source in Target's own type. Three cases: NULL stays NULL, a blob on
// either side is copied byte for byte, and anything else goes through ConvertFieldValue, where a
// failure makes Target NULL.
void AssignConvertedValue(TExpToken& Target, const TExpToken& Source) {
  if (Source.IsNull) {
    if (Target.DataType == kTypeBlob) Target.SetDataSize(1);
    SetNullValue(Target);
  } else if (Source.DataType == kTypeBlob || Target.DataType == kTypeBlob) {
    if (Target.DataType == kTypeString) {
      // A string target keeps its declared size, so a longer blob is truncated to it.
      const Integer n = std::min(Source.DataSize(), Target.DataSize());
      if (n > 0) std::memcpy(Target.Value(), Source.Value(), static_cast<size_t>(n));
      CutTextInPlace(reinterpret_cast<char*>(Target.Value()), Target.DataSize() - 1);
    } else {
      // Other targets take over the source's size. The resize comes first, so that the value has
      // room and Value() is read after any change of storage.
      Target.SetDataSize(Source.DataSize());
      if (Source.DataSize() > 0) std::memcpy(Target.Value(), Source.Value(), static_cast<size_t>(Source.DataSize()));
    }
    Target.IsNull = 0;
  } else {
    // Limited to the bytes the source token holds, so the copy below does not read past its
    // storage.
    const Integer source_size = std::min(Source.DataSize(), Source.ValueCapacity());
    const Integer size = ConversionBufferSize(source_size, Target.DataSize());
    // Values of the usual sizes convert on the stack, so that evaluating a record allocates nothing.
    Byte local[1200];
    std::vector<Byte> heap;
    Byte* buffer = local;
    if (size > static_cast<Integer>(sizeof local)) {
      heap.resize(static_cast<size_t>(size));
      buffer = heap.data();
    }
    // Zeroing matters because the source may be shorter than the buffer: a text without a
    // terminator then ends at its last byte.
    std::memset(buffer, 0, static_cast<size_t>(size));
    if (source_size > 0) std::memcpy(buffer, Source.Value(), static_cast<size_t>(source_size));
    if (ConvertFieldValue(Source.DataType, source_size, Source.Scale, Target.DataType, Target.DataSize(),
                          Target.Scale, buffer, size)) {
      if (Target.DataSize() > 0) std::memcpy(Target.Value(), buffer, static_cast<size_t>(Target.DataSize()));
      if (Target.DataType == kTypeString) {
        // The converted text may be longer than the target's field, so it is cut once more at the
        // target's own size.
        CutTextInPlace(reinterpret_cast<char*>(Target.Value()), Target.DataSize() - 1);
      }
      Target.IsNull = 0;
    } else {
      SetNullValue(Target);
    }
  }
  // Runs after every branch, so a Boolean token ends up holding 0 or 1: the 0xFFFF of a number
  // conversion becomes 1.
  if (Target.DataType == kTypeBoolean) StoreValue<Word>(Target.Value(), NormalizeBoolean(LoadValue<Word>(Target.Value())));
}

// BCD units are divided in long double, so 15,000 units give 1.5. A type that is not numeric gives
// 0.
Extended GetFloatValue(Byte Type, const Byte* Value) {
  switch (Type) {
    case kTypeSmallInt: case kTypeInteger: case kTypeWord: case kTypeLargeInt:
      return static_cast<Extended>(ReadExact(Type, Value));
    case kTypeFloat: return LoadValue<double>(Value);
    case kTypeBcd: return ReadUnits(Value) / 10000.0L;
    default: return 0;
  }
}

Integer GetIntegerValue(Byte Type, const Byte* Value) {
  if (!IsExactNumberType(Type)) return 0;
  const Int64 v = ReadExact(Type, Value);
  // A largeint outside the Integer range is limited without notice: 3,000,000,000 becomes
  // 2,147,483,647. Floats and BCD values have already returned 0 above.
  return static_cast<Integer>(std::clamp<Int64>(v, std::numeric_limits<Integer>::min(),
                                                std::numeric_limits<Integer>::max()));
}

Word NormalizeBoolean(Word Value) { return Value < 2 ? Value : 1; }

Integer SignOf(Integer Value) { return Value < 0 ? -1 : Value > 0 ? 1 : 0; }

// Tells whether a value can be stored in the exact type Target without losing a fraction or
// leaving its range. Source types that are not numeric are not examined and give true.
bool FitsExactType(Byte SourceType, const Byte* SourceValue, Byte Target) {
  Int64 lo, hi;
  RangeOf(Target, lo, hi);
  if (IsExactNumberType(SourceType)) {
    // The test is skipped when a narrower exact type goes to largeint, which holds all of its
    // values.
    if (SourceType == kTypeLargeInt || Target != kTypeLargeInt) {
      const Int64 v = ReadExact(SourceType, SourceValue);
      return v >= lo && v <= hi;
    }
    return true;
  }
  if (SourceType == kTypeFloat) {
    const long double f = LoadValue<double>(SourceValue);
    // Comparing with the truncated value rejects fractions: 3.0 passes and 3.5 does not.
    return std::isfinite(f) && std::trunc(f) == f && f >= static_cast<long double>(lo) &&
           f <= static_cast<long double>(hi);
  }
  if (SourceType == kTypeBcd) {
    const Int64 units = ReadUnits(SourceValue);
    // 20,000 units are the whole number 2 and can pass; 25,000 units are 2.5 and cannot.
    return units % 10000 == 0 && units / 10000 >= lo && units / 10000 <= hi;
  }
  return true;
}
