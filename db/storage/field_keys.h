// The size rules of a field definition and the byte-comparable index key form of every field type. A key
// segment is one flag byte (1 value, 0 NULL; written by the key's composer) and GetFieldValueSize bytes
// written by FieldValueToKey, so that comparing two keys as unsigned bytes orders them as their values. The
// forms are stored in index pages and bind every writer and reader. Pure functions; any thread may call.
//
// | type                     | key bytes (numbers big-endian)                                             |
// |--------------------------|----------------------------------------------------------------------------|
// | 1 string                 | locale 0: the text and its zero, the rest zero (upper-cased copy for a     |
// |                          | case-insensitive index); other locales: the locale's sort key              |
// |                          | (LocaleSortKey), cut to the segment                                        |
// | 2 date, 6 integer, 10 time | IntegerToKey: 4 bytes, top bit inverted                                  |
// | 4 boolean, 12 word       | WordToKey: 2 bytes                                                         |
// | 5 smallint               | SmallIntToKey: 2 bytes, top bit inverted                                   |
// | 7 float, 11 timestamp    | FloatToKey: 8 bytes; not below 0 (and -0.0): top bit set; negative: all    |
// |                          | bits inverted; NaN: sign bit set, then all inverted (before -infinity)     |
// | 8 BCD                    | CurrencyToKey of its Currency value: 8 bytes, top bit inverted             |
// | 18 largeint              | LargeIntToKey: 8 bytes, top bit inverted                                   |
// | 3 BLOB, 9 bytes, 15 varbytes, others | the value's bytes unchanged                                    |
#pragma once

#include "platform/rtl/sys_types.h"

constexpr Byte ftString = 1;
constexpr Byte ftDate = 2;
constexpr Byte ftBlob = 3;
constexpr Byte ftBoolean = 4;
constexpr Byte ftSmallInt = 5;
constexpr Byte ftInteger = 6;
constexpr Byte ftFloat = 7;
constexpr Byte ftBCD = 8;
constexpr Byte ftBytes = 9;
constexpr Byte ftTime = 10;
constexpr Byte ftTimeStamp = 11;
constexpr Byte ftWord = 12;
constexpr Byte ftVarBytes = 15;
constexpr Byte ftLargeInt = 18;

constexpr Byte fstWideString = 32;  // two bytes per character
constexpr Byte fstGuid = 50;

constexpr Word kBcdSize = 34;

// The items of a field definition the size rules and the key builder read; the data file stores them in the
// 768-byte definition (type at 164, subtype 165, size 166, decimals 168, physical size 169, physical
// decimals 171).
struct TFieldDescriptor {
  SmallInt FieldNo = 0;
  Byte DataType = 0;
  Byte SubType = 0;
  Word Size = 0;
  Byte Decimals = 0;
  Word PhysicalSize = 0;
  Byte PhysicalDecimals = 0;
};

// PhysicalSize := Size, then: string Size + 1 (wide Size x 2 + 1); date, integer, time 4; BLOB 8; boolean,
// smallint, word 2; float, timestamp, largeint 8; BCD 34; bytes, varbytes and others unchanged.
void ComputeFieldPhysicalSize(TFieldDescriptor& Field);
void SetFieldPhysicalDecimals(TFieldDescriptor& Field);
// The largest data size of a type: string 513 (wide 256, GUID 39); date, integer, time 4; boolean, smallint,
// word 2; float, timestamp, largeint 8; BCD 34; BLOB, bytes, varbytes 513; others 0.
Word GetFieldTypeMaxSize(Byte DataType, Byte SubType);
// The bytes a value takes in a key: the physical size, but 8 for a BCD.
Word GetFieldValueSize(const TFieldDescriptor& Field);

void IntegerToKey(Integer Value, Byte* Key);
void WordToKey(Word Value, Byte* Key);
void SmallIntToKey(SmallInt Value, Byte* Key);
void FloatToKey(double Value, Byte* Key);
void CurrencyToKey(Currency Value, Byte* Key);
void LargeIntToKey(Int64 Value, Byte* Key);

// Writes GetFieldValueSize(Field) bytes of the value's key form at Segment (after the flag byte). Value is
// the field's stored form (a zero-terminated text of at most PhysicalSize bytes for a string); it is never
// changed. NoCase: a case-insensitive index (texts are upper-cased by the locale first). Raises the engine's
// locale error when the locale refuses the text, and EConvertError for a BCD that holds no valid value.
void FieldValueToKey(const TFieldDescriptor& Field, const void* Value, Byte* Segment, LongWord LocaleID,
                     bool NoCase);
