// The engine's field type numbers and subtypes against the data-access layer's field types, both ways, and
// the items of the 768-byte field descriptor that parameters and definitions read and write. Pure
// functions; any thread may call them.
//
// The field descriptor items used here (little-endian):
//
// | offset | size | item                                                   |
// |--------|------|--------------------------------------------------------|
// | 0      | 2    | field number (int16)                                   |
// | 2      | 61   | name, length byte and up to 60 characters              |
// | 63     | 101  | description, length byte and up to 100 characters      |
// | 164    | 1    | engine type                                            |
// | 165    | 1    | engine subtype                                         |
// | 166    | 2    | size                                                   |
// | 168    | 1    | decimals                                               |
// | 169    | 2    | physical size                                          |
// | 171    | 1    | physical decimals                                      |
// | 172    | 2    | record offset                                          |
// | 174    | 1    | required                                               |
// | 175    | 1    | character case (0 none, 1 lower, 2 upper)              |
// | 176    | 101  | minimum value text                                     |
// | 277    | 101  | maximum value text                                     |
// | 378    | 101  | default value text                                     |
// | 479    | 1    | BLOB compression level                                 |
#pragma once

#include "platform/data/db_types.h"
#include "platform/rtl/sys_types.h"

constexpr Integer kFieldDescriptorSize = 768;

constexpr Integer kFdFieldNo = 0;
constexpr Integer kFdName = 2;
constexpr Integer kFdNameMax = 60;
constexpr Integer kFdDescription = 63;
constexpr Integer kFdTextMax = 100;
constexpr Integer kFdType = 164;
constexpr Integer kFdSubType = 165;
constexpr Integer kFdSize = 166;
constexpr Integer kFdDecimals = 168;
constexpr Integer kFdPhysicalSize = 169;
constexpr Integer kFdPhysicalDecimals = 171;
constexpr Integer kFdOffset = 172;
constexpr Integer kFdRequired = 174;
constexpr Integer kFdCharCase = 175;
constexpr Integer kFdMinValue = 176;
constexpr Integer kFdMaxValue = 277;
constexpr Integer kFdDefaultValue = 378;
constexpr Integer kFdCompression = 479;

// Engine type numbers.
constexpr Byte kEngineString = 1;
constexpr Byte kEngineDate = 2;
constexpr Byte kEngineBlob = 3;
constexpr Byte kEngineBoolean = 4;
constexpr Byte kEngineSmallInt = 5;
constexpr Byte kEngineInteger = 6;
constexpr Byte kEngineFloat = 7;
constexpr Byte kEngineBCD = 8;
constexpr Byte kEngineBytes = 9;
constexpr Byte kEngineTime = 10;
constexpr Byte kEngineTimeStamp = 11;
constexpr Byte kEngineWord = 12;
constexpr Byte kEngineVarBytes = 15;
constexpr Byte kEngineLargeInt = 18;

// Subtypes that pick a platform type.
constexpr Byte kSubFixedChar = 31;
constexpr Byte kSubWideString = 32;
constexpr Byte kSubGuid = 50;
constexpr Byte kSubMemo = 22;
constexpr Byte kSubGraphic = 26;
constexpr Byte kSubAutoInc = 29;
constexpr Byte kSubMoney = 21;

// The platform type of an engine type and subtype (above 23, or unknown: ftUnknown).
TFieldType EngineTypeToFieldType(Byte Type, Byte SubType);
// The engine type and subtype a parameter of the platform type travels as ((0, 0) for none).
void FieldTypeToEngineType(TFieldType DataType, Byte& Type, Byte& SubType);

// Little-endian reads and writes inside a descriptor, and its short strings (cut to Max bytes, never
// inside a double-byte character).
Word GetDescriptorWord(const Byte* Descriptor, Integer Offset);
void PutDescriptorWord(Byte* Descriptor, Integer Offset, Word Value);
AnsiString GetDescriptorText(const Byte* Descriptor, Integer Offset, Integer Max);
void PutDescriptorText(Byte* Descriptor, Integer Offset, Integer Max, const AnsiString& Text);
