// Reading a received mail: the header lines as they stand, the subject and the sender's name as the bytes
// their encoded words carry (with the charset the words name, nothing converted), the sender's address, the
// Date, the Message-ID, and the body or the parts with their transfer encodings undone. Nested multiparts are
// flattened into one list in mail order. Pure functions over GMime; usable from any thread.
#pragma once

#include <vector>

#include "platform/rtl/sys_types.h"

// A moment in this machine's local time, broken down (a Date that names no zone is the local time it says);
// Valid is false when the mail has no Date header or one that cannot be read.
struct TMailDate {
  bool Valid = false;
  Word Year = 0;
  Word Month = 0;
  Word Day = 0;
  Word Hour = 0;
  Word Minute = 0;
  Word Second = 0;
  // The same moment as a TDateTime; 0 when not Valid.
  TDateTime Value() const;
};

// One leaf part of a multipart mail.
struct TMailPart {
  AnsiString ContentType;  // "type/subtype" in lower case ("text/plain" when the part names none)
  AnsiString Charset;      // the charset parameter as the part gives it, "" for none
  AnsiString Bytes;        // the content with its transfer encoding (Base64, quoted-printable) undone
  // The file name from the disposition's "filename" or else the content type's "name" (RFC 2231 and encoded
  // words undone to bytes), exactly as the mail gives it: it may hold folders, "..", or a drive, and the
  // caller makes it a bare name. "" when the part has none.
  AnsiString FileName;
  AnsiString FileNameCharset;  // the charset those bytes are in ("UTF-8" for raw UTF-8), "" for plain ASCII
  // True for a part with a file name or a disposition of "attachment".
  bool IsAttachment = false;
};

// A received mail as the receiving program needs it.
struct TParsedMail {
  // The lines of the header section, up to the empty line, without their line ends; folded lines stay the
  // separate lines the mail has.
  std::vector<AnsiString> HeaderLines;
  // The subject's bytes with its encoded words decoded and joined; SubjectCharset is the charset the words
  // name ("" for a subject in plain ASCII or raw bytes). Raw 8-bit text that is well-formed UTF-8 counts as
  // words in "UTF-8" (RFC 6532); words in different charsets are all turned into UTF-8, and the charset is
  // then "UTF-8".
  AnsiString Subject;
  AnsiString SubjectCharset;
  // The display name of the From header decoded the same way, and the bare address.
  AnsiString SenderName;
  AnsiString SenderNameCharset;
  AnsiString SenderAddress;
  TMailDate Date;
  AnsiString MessageId;  // without the angle brackets, "" for none
  bool Multipart = false;
  // A single-part mail: its content type, its charset and its body with the transfer encoding undone.
  AnsiString ContentType;
  AnsiString BodyCharset;
  AnsiString Body;
  // A multipart mail: every leaf part in the order the mail holds them.
  std::vector<TMailPart> Parts;
};

// Parses the raw bytes of one mail (CR LF or LF line ends). Returns false with a one-line reason in error,
// and mail left empty, for a mail that cannot be read: no header section, a multipart without its boundary
// or whose boundary never closes. A missing or unreadable Date is no error. Never throws.
bool ParseMailMessage(const AnsiString& raw, TParsedMail& mail, AnsiString& error);
