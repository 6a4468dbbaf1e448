/*
 * Translates between the engine's type and subtype codes and TFieldType, and reads and writes
 * words and texts inside a raw field descriptor. The two mappings are not exact inverses, because
 * several codes share one field type and several field types share one code. The descriptor
 * helpers work on the caller's memory and check no bounds of the descriptor, so the offset and the
 * room behind it must be right.
 */
#include "db/engine/field_types.h"

#include <cstring>

#include "platform/rtl/mbcs.h"

TFieldType EngineTypeToFieldType(Byte Type, Byte SubType) {
  switch (Type) {
    case 1:
      if (SubType == kSubFixedChar) return ftFixedChar;
      if (SubType == kSubWideString) return ftWideString;
      if (SubType == kSubGuid) return ftGuid;
      return ftString;
    case 2: return ftDate;
    // A subtype without a case of its own is read as a plain ftBlob, so its bytes are not taken
    // for text.
    case 3:
      switch (SubType) {
        case 22:
        case 24:
        case 33: return ftMemo;
        case 26: return ftGraphic;
        default: return ftBlob;
      }
    case 4: return ftBoolean;
    case 5: return ftSmallint;
    case 6: return SubType == kSubAutoInc ? ftAutoInc : ftInteger;
    case 7: return SubType == kSubMoney ? ftCurrency : ftFloat;
    case 8: return ftBCD;
    case 9:
      if (SubType == kSubFixedChar) return ftFixedChar;
      if (SubType == kSubWideString) return ftWideString;
      if (SubType == kSubGuid) return ftGuid;
      return ftBytes;
    case 10: return ftTime;
    case 11: return ftDateTime;
    case 12: return ftWord;
    case 13: return ftInteger;
    // Types 1, 9 and 15 share these three subtypes, which win over the base type.
    // FieldTypeToEngineType writes all three under type 1, so a code read from 9 or 15 is not
    // restored.
    case 15:
      if (SubType == kSubFixedChar) return ftFixedChar;
      if (SubType == kSubWideString) return ftWideString;
      if (SubType == kSubGuid) return ftGuid;
      return ftVarBytes;
    case 18:
    case 19: return ftLargeint;
    case 20: return ftADT;
    case 21: return ftArray;
    case 22: return ftReference;
    case 23: return ftDataSet;
    default: return ftUnknown;
  }
}

// SubType is cleared first, so a case sets it only where it needs one. Type 0 means that the field
// type has no engine type, and callers have to test for it.
void FieldTypeToEngineType(TFieldType DataType, Byte& Type, Byte& SubType) {
  SubType = 0;
  switch (DataType) {
    case ftString: Type = 1; break;
    case ftSmallint: Type = 5; break;
    case ftInteger: Type = 6; break;
    case ftWord: Type = 12; break;
    case ftBoolean: Type = 4; break;
    case ftFloat: Type = 7; break;
    case ftCurrency: Type = 7; SubType = kSubMoney; break;
    case ftBCD: Type = 8; break;
    case ftDate: Type = 2; break;
    case ftTime: Type = 10; break;
    case ftDateTime: Type = 11; break;
    case ftBytes: Type = 9; break;
    case ftVarBytes: Type = 15; break;
    case ftAutoInc: Type = 6; SubType = kSubAutoInc; break;
    case ftBlob: Type = 3; break;
    case ftMemo:
    case ftFmtMemo: Type = 3; SubType = kSubMemo; break;
    case ftGraphic: Type = 3; SubType = kSubGraphic; break;
    // These go out without a subtype and therefore read back as ftBlob.
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary:
    case ftOraBlob:
    case ftOraClob: Type = 3; break;
    case ftCursor: Type = 17; break;
    case ftFixedChar: Type = 1; SubType = kSubFixedChar; break;
    case ftWideString: Type = 1; SubType = kSubWideString; break;
    case ftLargeint: Type = 18; break;
    case ftADT: Type = 20; break;
    case ftArray: Type = 21; break;
    case ftReference: Type = 22; break;
    case ftDataSet: Type = 23; break;
    case ftGuid: Type = 1; SubType = kSubGuid; break;
    default: Type = 0; break;
  }
}

// The low byte comes first: 0x34, 0x12 gives 0x1234. Going byte by byte makes the result
// independent of alignment and of the machine's byte order.
Word GetDescriptorWord(const Byte* Descriptor, Integer Offset) {
  return static_cast<Word>(Descriptor[Offset] | (Descriptor[Offset + 1] << 8));
}

void PutDescriptorWord(Byte* Descriptor, Integer Offset, Word Value) {
  Descriptor[Offset] = static_cast<Byte>(Value & 0xFF);
  Descriptor[Offset + 1] = static_cast<Byte>(Value >> 8);
}

AnsiString GetDescriptorText(const Byte* Descriptor, Integer Offset, Integer Max) {
  // A stored length beyond the item's room is damage: the text stops at the item's end.
  const Integer length = Descriptor[Offset] > Max ? Max : Descriptor[Offset];
  return AnsiString(reinterpret_cast<const char*>(Descriptor + Offset + 1), static_cast<size_t>(length));
}

void PutDescriptorText(Byte* Descriptor, Integer Offset, Integer Max, const AnsiString& Text) {
  const AnsiString cut = CutToBytes(Text, static_cast<size_t>(Max));
  // Clears the length byte and all Max bytes after it, so a short text leaves no tail of a longer
  // one: "ab" over "abcd" ends in zeros. The length is a single byte, so Max must not exceed 255.
  std::memset(Descriptor + Offset, 0, static_cast<size_t>(Max) + 1);
  Descriptor[Offset] = static_cast<Byte>(cut.size());
  std::memcpy(Descriptor + Offset + 1, cut.data(), cut.size());
}
