// A field definition (TFieldDescriptor) with its stored form and size rules, and the byte-comparable index key
// form of every field type. A key segment is one flag byte (1 value, 0 NULL; written by the key's composer) and
// GetFieldValueSize bytes written by FieldValueToKey, so that comparing two keys as unsigned bytes orders them
// as their values, except string segments of a table with a locale, which hold the text and are compared by
// that locale. The forms are stored in data files and index pages and bind every writer and reader. Pure
// functions; any thread may call.
//
// | type                     | key bytes (numbers big-endian)                                             |
// |--------------------------|----------------------------------------------------------------------------|
// | 1 string                 | the text and its zero, the rest zero (a copy upper-cased by the table's    |
// |                          | locale for a case-insensitive index); compared as bytes under locale 0,    |
// |                          | by the locale's collation otherwise                                        |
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

constexpr Byte fstMemo = 22;
constexpr Byte fstKeepTrailingBlanks = 31;
constexpr Byte fstHash = 100;

constexpr Word kBcdSize = 34;

// One field definition: in memory as typed items, in the data file as a 768-byte record (SaveFieldDescriptor /
// LoadFieldDescriptor). Texts are short strings (a length byte and the characters).
//
// | offset | size | item                                                                             |
// |--------|------|----------------------------------------------------------------------------------|
// | 0      | 2    | FieldNo, signed: the position 1..count (-1 RecordID, -2 RecordHash)              |
// | 2      | 61   | Name: length byte + up to 60 characters                                          |
// | 63     | 101  | Description: length byte + up to 100 characters                                  |
// | 164    | 1    | DataType (ft...)                                                                 |
// | 165    | 1    | SubType (fst...)                                                                 |
// | 166    | 2    | Size: declared size of strings, bytes and varbytes; 0 for the other types        |
// | 168    | 1    | Decimals (BCD only)                                                              |
// | 169    | 2    | PhysicalSize (ComputeFieldPhysicalSize)                                          |
// | 171    | 1    | PhysicalDecimals                                                                 |
// | 172    | 2    | Offset: record offset of the field's NULL byte                                   |
// | 174    | 1    | Required                                                                         |
// | 175    | 1    | CharCase: 0 as entered, 1 lower case, 2 upper case                               |
// | 176    | 101  | MinValue: length byte + up to 100 characters                                     |
// | 277    | 101  | MaxValue                                                                         |
// | 378    | 101  | DefaultValue                                                                     |
// | 479    | 1    | CompressionLevel of a BLOB (0 none)                                              |
// | 480    | 1    | NoSpace: the field takes no record space                                         |
// | 481    | 287  | the engine's in-memory items; written as zeros, never read back                  |
struct TFieldDescriptor {
  SmallInt FieldNo = 0;
  AnsiString Name;
  AnsiString Description;
  Byte DataType = 0;
  Byte SubType = 0;
  Word Size = 0;
  Byte Decimals = 0;
  Word PhysicalSize = 0;
  Byte PhysicalDecimals = 0;
  Word Offset = 0;
  bool Required = false;
  Byte CharCase = 0;
  AnsiString MinValue;
  AnsiString MaxValue;
  AnsiString DefaultValue;
  Byte CompressionLevel = 0;
  bool NoSpace = false;
};

constexpr Integer kFieldDescriptorSize = 768;
constexpr Integer kMaxFieldNameLength = 60;
constexpr Integer kMaxFieldDescriptionLength = 100;
constexpr Integer kMaxFieldValueTextLength = 100;
constexpr Byte kCharCaseAsEntered = 0;
constexpr Byte kCharCaseLower = 1;
constexpr Byte kCharCaseUpper = 2;

// Writes the 768 bytes of the stored form; texts longer than their room are cut to it on a character boundary.
void SaveFieldDescriptor(const TFieldDescriptor& Field, Byte* Raw);
// Reads the stored form. A text takes as many bytes as its length byte says, even beyond its room (they stay
// inside the record), so that a header check sees an overlong name as it is stored.
void LoadFieldDescriptor(const Byte* Raw, TFieldDescriptor& Field);

// Whether a default, minimum or maximum value text suits the type: true for an empty text and for strings,
// bytes and varbytes; a date, time or timestamp by the engine-neutral forms or CURRENT_DATE, CURRENT_TIME,
// CURRENT_TIMESTAMP (a timestamp takes all three; case ignored); TRUE or FALSE; integers within their type;
// a float; a currency value for a BCD; never for a BLOB; true for other types.
bool IsValidFieldValueText(const AnsiString& Text, Byte DataType);

// PhysicalSize := Size, then: string Size + 1 (wide Size x 2 + 1); date, integer, time 4; BLOB 8; boolean,
// smallint, word 2; float, timestamp, largeint 8; BCD 34; bytes, varbytes and others unchanged.
void ComputeFieldPhysicalSize(TFieldDescriptor& Field);
void SetFieldPhysicalDecimals(TFieldDescriptor& Field);
// The largest data size of a type: string 513 (wide 256, GUID 39); date, integer, time 4; boolean, smallint,
// word 2; float, timestamp, largeint 8; BCD 34; BLOB, bytes, varbytes 513; others 0.
Word GetFieldTypeMaxSize(Byte DataType, Byte SubType);
// The bytes a value takes in a key: the physical size, but 8 for a BCD.
inline Word GetFieldValueSize(const TFieldDescriptor& Field) {
  return Field.DataType == ftBCD ? 8 : Field.PhysicalSize;
}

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
