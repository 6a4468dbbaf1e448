// The 512-byte header that opens each file of a table (data, index and BLOB file), its items common to the
// three files, and TTableFileOwner, the table as its three files see it. The helpers read and write
// little-endian items of a header image the caller owns; any thread may call them.
//
// | offset | size | item (all three files)                                                         |
// |--------|------|--------------------------------------------------------------------------------|
// | 0      | 4    | update counter, signed: + 1 at every header write                              |
// | 4      | 4    | reserved, 0                                                                    |
// | 8      | 1    | format version: 6 (0-5 are older versions the upgrade converts)                |
// | 9      | 16   | signature digest: the engine's current signature digest when the file was made |
// | 25     | 4    | head of the free-unit chain, signed; 0 = empty                                 |
// | 29     | 4    | next unit number, signed; 1 in an empty file                                   |
#pragma once

#include "db/storage/buffered_file.h"
#include "platform/rtl/sys_types.h"

constexpr Integer kTableHeaderSize = 512;
constexpr Byte kTableFormatVersion = 6;

constexpr Integer kHeaderUpdateCounter = 0;
constexpr Integer kHeaderFormat = 8;
constexpr Integer kHeaderSignature = 9;
constexpr Integer kHeaderFreeHead = 25;
constexpr Integer kHeaderNextUnit = 29;

constexpr Word kHeaderCorruptCode = 8961;     // "Header information corrupt in the table '%s'"
constexpr Word kOldTableVersionCode = 12035;  // "The table '%s' is not the correct version"
constexpr Word kInvalidTableFileCode = 12036;  // "The table or backup file '%s' is not valid"
constexpr Word kPasswordRequiredCode = 10498;  // "Insufficient rights to the table '%s', a password is required"

// The table as its data, index and BLOB files see it: names and session settings (TBufferTable), the table
// password's cipher and the data header items the other two files are shaped by.
class TTableFileOwner : public TBufferTable {
 public:
  // One unit enciphered or deciphered in place with the table password's context (whole 8-byte blocks; the
  // rest stays plain).
  virtual void EncryptBuffer(void* Buffer, Integer Length) = 0;
  virtual void DecryptBuffer(void* Buffer, Integer Length) = 0;
  // Makes the known password whose digest the 16-byte check block deciphers to the table's password; raises
  // 10498 when none fits.
  virtual void CheckPassword(const Byte* CheckBlock) = 0;
  // From the data header.
  virtual bool IsEncrypted() const = 0;
  virtual Integer GetIndexPageSize() const = 0;
  virtual Integer GetBlobBlockSize() const = 0;
};

// Little-endian on disk whatever the host's order. Inline: every record write touches the header's counter,
// reads it back for the cursor's change stamps and asks the header for the BLOB field count, and the calls
// and a byte loop were most of that.
inline Integer HeaderInt32(const Byte* Header, Integer Offset) {
  const Byte* p = Header + Offset;
  const LongWord v = static_cast<LongWord>(p[0]) | (static_cast<LongWord>(p[1]) << 8) |
                     (static_cast<LongWord>(p[2]) << 16) | (static_cast<LongWord>(p[3]) << 24);
  return static_cast<Integer>(v);
}
inline void SetHeaderInt32(Byte* Header, Integer Offset, Integer Value) {
  const LongWord v = static_cast<LongWord>(Value);
  Byte* p = Header + Offset;
  p[0] = static_cast<Byte>(v);
  p[1] = static_cast<Byte>(v >> 8);
  p[2] = static_cast<Byte>(v >> 16);
  p[3] = static_cast<Byte>(v >> 24);
}
inline Word HeaderWord(const Byte* Header, Integer Offset) {
  return static_cast<Word>(Header[Offset] | (Header[Offset + 1] << 8));
}
void SetHeaderWord(Byte* Header, Integer Offset, Word Value);
double HeaderDouble(const Byte* Header, Integer Offset);
void SetHeaderDouble(Byte* Header, Integer Offset, double Value);
// A short string: a length byte and at most MaxLength characters (a longer text is cut on a character
// boundary). Reading takes at most MaxLength characters whatever the length byte says.
AnsiString HeaderShortString(const Byte* Header, Integer Offset, Integer MaxLength);
void SetHeaderShortString(Byte* Header, Integer Offset, Integer MaxLength, const AnsiString& Text);

// A fresh header: zeros, format 6, the engine's current signature digest, next unit 1.
void InitTableHeader(Byte* Header);
// Refuses a header of another format or signature: 12035 for the older formats 0-5, 12036 for any other
// format byte or for a signature that is neither the engine's current nor its default digest. The error
// carries the file's display and database names.
void CheckTableHeaderFormat(const Byte* Header, const TEngineFile& File);
