// The stored mails of the receive form: one folder per received mail under the program's "Mail" folder,
// "Mail\yymm\S<yymmddhhnnss>" for a single-part mail and "Mail\yymm\I<yymmddhhnnss>" for a multipart one,
// stamped with the mail's own Date (a mail without a usable Date with the time it was received). The folder
// holds "HeaderAndBody" (the header lines as they came, then for each text an empty line and its lines) and
// "Temp" with the attachments under bare names (in mail order; a name taken already, also in another letter
// case, gets "_2", "_3" ... before its extension, and a name too long for Windows or the host is shortened), a
// week package's cabinet unpacked there the same way and cleaned up to its ".jpg" and ".csv" files, and each
// forwarded message (a message/rfc822 part) whole as a ".eml" file, its texts after the mail's own. What the
// cabinets of one mail may unpack is bounded. Every text is stored in Shift_JIS, converted by the charset its part names, and
// the header lines end with the line kStoredTextMarker that says so; files stored before that (texts of the
// Japanese charsets kept as they came) are still read. Main thread only, like the folders they work on.
#pragma once

#include <vector>

#include "platform/mailnet/mail_parser.h"
#include "platform/rtl/sys_types.h"

// The name of the stored mail's file and of its attachment folder.
extern const char kStoredMailFile[];    // "HeaderAndBody"
extern const char kStoredTempFolder[];  // "Temp"
// The last header line of a stored file whose texts are all in Shift_JIS.
extern const char kStoredTextMarker[];  // "X-Lettrio-Text: Shift_JIS"

enum class TStoreOutcome {
  Stored,  // the folder was written and read back whole
  NoRoom,  // the name and its "01" to "99" all hold other mails: nothing written
  Failed,  // the mail could not be read or its folder not written (a partly written folder is removed)
};

// Why an attachment or a cabinet entry was not written.
enum class TRefusedWhy {
  NoFileName,  // a path, a drive, "..", a device name (CON ...) or a control character
  NoRoom,      // no form of the name fits the folder, or every one is taken
  OverBound,   // the mail's cabinets would unpack more than their bound
};

struct TRefusedPart {
  AnsiString Name;  // as the mail or the cabinet gives it (Shift_JIS)
  TRefusedWhy Why = TRefusedWhy::NoFileName;
  bool operator==(const TRefusedPart& Other) const { return Name == Other.Name && Why == Other.Why; }
};

struct TStoreResult {
  TStoreOutcome Outcome = TStoreOutcome::Failed;
  AnsiString Folder;  // the mail's folder when stored
  AnsiString Error;   // why, when not stored: the program's words, the technical reason in brackets
  // What was not written of a stored mail.
  std::vector<TRefusedPart> Refused;
};

// What one cabinet may unpack: no more than kPackageMaxRatio times its own size (at least kPackageMinBound),
// and the cabinets of one mail together no more than MailUnpackBound of the largest mail taken.
constexpr Int64 kPackageMaxRatio = 100;
constexpr Int64 kPackageMinBound = 1024 * 1024;
inline Int64 MailUnpackBound(Int64 MaxMailBytes) { return 2 * MaxMailBytes; }
constexpr Int64 kDefaultMaxMailBytes = 50LL * 1024 * 1024;

// Stores one raw mail under MailFolder. A folder is reused only for the same mail (the same Message-ID, or the
// same header lines for a mail without one); otherwise the first free name of the stamp's name and the name
// followed by "01" to "99" is taken. With KeepAll ("重複") an existing folder is never reused. ReceivedAt
// stamps a mail without a usable Date; MaxMailBytes bounds what its cabinets unpack (MailUnpackBound). Never
// throws.
TStoreResult StoreReceivedMail(const AnsiString& Raw, const AnsiString& MailFolder, bool KeepAll,
                               TDateTime ReceivedAt, Int64 MaxMailBytes = kDefaultMaxMailBytes);

// The bare file name an attachment is saved under: the part after the last folder separator ("\", "/" or a
// drive's ":"); "" for a name that is empty, "." or "..", a device name (CON, NUL, COM1 ...) with or without
// an extension, or holds a control character.
AnsiString BareAttachmentName(const AnsiString& Name);

// Unpacks a ".cab" attachment (the extension compared exactly) into its own folder under free names
// (FreeBareName), then deletes the cabinet and those of its files whose extension is not ".jpg" or ".csv" in
// any letter case. Its entries may write no more than Remaining bytes (nor more than kPackageMaxRatio times
// the cabinet's size, at least kPackageMinBound); Remaining goes down by what they wrote. Returns the entries
// that were refused; an attachment of another extension is left alone. Throws the cabinet's error for a
// cabinet that cannot be read.
std::vector<TRefusedPart> UnpackPackageAttachment(const AnsiString& Path, Int64& Remaining);

// A stored mail read back from its "HeaderAndBody": the header as the parser reads it (subject and sender
// name still in their charsets; the marker line not among its lines) and the lines after the first empty
// line. False when the file is missing or its header cannot be read.
struct TStoredMail {
  TParsedMail Header;
  AnsiString Body;  // the bytes after the first empty line, "" for a file without one
  bool HasBody = false;
  bool TextInSjis = false;  // stored with the marker: Body is Shift_JIS as it stands
  // Body in Shift_JIS, as the text pane shows it (for a file stored without the marker, read by the charset
  // its single part names, or by the code its texts are in).
  AnsiString Text;
};
bool ReadStoredMail(const AnsiString& HeaderAndBodyPath, TStoredMail& Mail);

// The subject and the sender's name of a parsed mail in Shift_JIS.
AnsiString StoredSubjectSjis(const TParsedMail& Mail);
AnsiString StoredSenderNameSjis(const TParsedMail& Mail);

// The header of a mail as it came (the lines before the first empty line, as TOP n 0 gives them) parsed
// alone; false when it cannot be read.
bool ParseMailHeader(const AnsiString& HeaderText, TParsedMail& Mail);
