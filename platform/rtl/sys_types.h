// The Pascal base types the rest of the system is written against. Strings are byte strings holding CP932
// text (an AnsiString is a std::string); numbers keep the widths of the runtime the program was written for.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

using AnsiString = std::string;
using Integer = std::int32_t;
using Cardinal = std::uint32_t;
using LongInt = std::int32_t;
using LongWord = std::uint32_t;
using Int64 = std::int64_t;
using SmallInt = std::int16_t;
using ShortInt = std::int8_t;
using Word = std::uint16_t;
using Byte = std::uint8_t;
using Boolean = bool;
using Extended = long double;  // 80-bit on x86-64, as the original runtime
using Double = double;
using Single = float;

// Days since 1899-12-30; the fraction is the time of day.
using TDateTime = double;

// A fixed-point amount in units of 1/10,000, as the runtime's Currency.
struct Currency {
  Int64 Value = 0;
};

// The root of the runtime's class tree: lists keep TObject pointers, events name their sender by one.
class TObject {
 public:
  virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject* Sender)>;
