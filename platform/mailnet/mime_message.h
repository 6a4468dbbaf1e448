// Building the bytes of an outgoing mail: a text body in ISO-2022-JP, Base64 encoded, alone (text/plain) or
// with one attached file (multipart/mixed). The subject, the body and the file name arrive already in the
// 7-bit JIS code and are never decoded: the encoded words of the headers are cut from those bytes as they
// stand, so characters that other converters cannot write (the NEC and IBM cells) go out exactly as given.
// Pure functions apart from reading the attached file; usable from any thread.
#pragma once

#include "platform/rtl/exceptions.h"
#include "platform/rtl/sys_types.h"

constexpr const char* kMailCharsetJis = "ISO-2022-JP";

// The parts of one outgoing mail.
struct TMailMessage {
  AnsiString SenderName;     // JIS bytes (plain ASCII for most accounts)
  AnsiString SenderAddress;  // bare address
  AnsiString Recipient;      // bare address
  AnsiString Subject;        // JIS bytes
  AnsiString Body;           // JIS bytes
  // The file to attach (a Windows or host path), "" for none; AttachmentName is its name (without folder) in
  // JIS bytes, as the disposition and the content type give it.
  AnsiString AttachmentPath;
  AnsiString AttachmentName;
};

// A mail that cannot be built: an unusable address, an 8-bit byte in a text labelled ISO-2022-JP, or an
// attachment that cannot be read. Message() names the field or the file.
class EMailMessageError : public Exception { using Exception::Exception; };

// The whole mail with CR LF line ends: From, To, Subject, Date, Message-ID, MIME-Version and the parts.
// Throws EMailMessageError.
AnsiString BuildMailMessage(const TMailMessage& message);

// The header text as "B" encoded words in ISO-2022-JP, each at most 75 characters, joined by CR LF and a
// blank (a folded header value). Each word opens its own kanji escape and returns to single-byte text before
// it ends. A text of printable ASCII alone comes back as it is. Throws EMailMessageError on a byte of 0x80 or
// above.
AnsiString EncodeJisHeaderWords(const AnsiString& jisText);
