// The translation of the engine's stored field and index descriptors (the 768-byte records of a data file's
// field definitions and of an index file's descriptor area) into the values of field and index definitions,
// and the size rules of field definitions. The descriptors are read as the stored bytes, so a descriptor
// from a file, a remote reply or a parameter buffer translates alike. Pure functions; any thread may call.
//
// The index descriptor items read (offsets in the 768 bytes): name 0 (length byte + up to 60), descending
// 126, case-insensitive 127, unique 128, compression 129, field count 130, per-field descending 131-258,
// field numbers 259-514 (128 x int16; -1 RecordID, -2 RecordHash), no key statistics 515.
#pragma once

#include <functional>

#include "platform/data/db_types.h"
#include "platform/rtl/sys_types.h"

class TComponent;

enum TFieldCharCase { fcNoChange, fcLowerCase, fcUpperCase };
enum TIndexCompression { icNone, icDuplicateByte, icTrailingByte, icFull };

// The values of a field definition, in the order UnpackFieldDescriptor gives them.
struct TFieldDefValues {
  Integer FieldNo = 0;
  AnsiString Name;
  TFieldType DataType = ftUnknown;
  Integer Size = 0;
  bool Required = false;
  AnsiString DefaultValue;
  AnsiString MinValue;
  AnsiString MaxValue;
  AnsiString Description;
  TFieldCharCase CharCase = fcNoChange;
  Byte Compression = 0;
};

struct TIndexDefValues {
  AnsiString Name;
  AnsiString Fields;      // field names joined by ";"
  AnsiString DescFields;  // those sorted descending
  TIndexOptions Options;
  TIndexCompression Compression = icNone;
  bool NoKeyStatistics = false;
};

// A varbytes value is held in its field as the datasets give it: a 16-bit length, then the bytes. The engine
// field of a VarBytes definition of size N is N + kVarBytesLengthSize bytes, and an engine varbytes field
// unpacks as a definition of that many bytes fewer, so that every length up to N round-trips.
constexpr Integer kVarBytesLengthSize = 2;

// REQUIRES: Descriptor points at 768 readable bytes.
TFieldDefValues UnpackFieldDescriptor(const Byte* Descriptor);

// The size a definition takes when its type is set: ftString, ftFixedChar, ftWideString 20, ftBCD 4, ftBytes,
// ftVarBytes 16, ftArray 10, ftGuid 38, every other type 0.
Integer DefaultFieldDefSize(TFieldType DataType);
// Strings, bytes, varbytes, fixed chars, wide strings and GUIDs take 1..512; BCD at most 32; every other
// type 0. Otherwise EDatabaseError "項目の大きさが不正です" naming Component.
void CheckFieldSize(TFieldType DataType, Integer Size, const TComponent* Component = nullptr);

// The name of a table field by its number; empty for a number the table does not have.
using TFieldNameLookup = std::function<AnsiString(SmallInt FieldNo)>;

// The definition of the index in Slot (0 is the primary index). Field numbers -1 and -2 name RecordID and
// RecordHash; numbers the lookup does not know are left out. A field count above 128 is read as 128.
// REQUIRES: Descriptor points at 768 readable bytes.
TIndexDefValues ReadIndexDescriptor(const Byte* Descriptor, Integer Slot, const TFieldNameLookup& FieldName);
