/*
 * Turns numbered engine errors into message texts and raises them as exceptions. A static table
 * gives a code its name, its message and the record items that fill the message. RaiseError merges
 * the system error numbers its thread saved into a copy of the record, cuts the texts, stores the
 * result under the error lock and throws it with the formatted message. SaveOSError and
 * SaveSocketError must therefore run on the raising thread, before the raise. InstallEngineErrors
 * routes the lower layers' raises, and with them RaiseRemoteErrorReply, through one chosen object.
 */
#include "db/engine/engine_errors.h"

#include <atomic>

#include "db/storage/base_file.h"
#include "platform/os/handle.h"
#include "platform/rtl/mbcs.h"

namespace {

// The record item a placeholder of a message takes.
enum TErrorItem : Byte {
  // Must stay the first enumerator, with value 0: the table rows list only the items they need,
  // and the language fills the rest of Items with zeros, which then read as kEnd.
  kEnd,
  kServer,
  kUser,
  kDatabase,
  kTable,
  kField,
  kIndex,
  kMessage,
  kProcedure,
  kEvent,
  // From here on the items are numbers, read by ItemNumber for a "%u". The items above are texts,
  // read by ItemText for a "%s". An item paired with the wrong kind of placeholder shows as an
  // empty text or as 0.
  kLine,
  kColumn,
  kOSError,
};

struct TErrorEntry {
  Word Code;
  const char* Name;       // nullptr: no constant name
  // Four is also the limit FormatEngineErrorText checks against, so the two must change together.
  // A row that uses all four, such as 10051, has no kEnd.
  TErrorItem Items[4];    // the placeholders' items in order, kEnd after the last
  const char* Message;    // nullptr: no message of its own
};

// Items must follow the order of the placeholders in the message: 10023 lists field, index, table
// because its text names them in that order. Lookup compares codes one by one, so the order of the
// rows carries no meaning, but a code entered twice would always give its first row. The codes
// written as plain numbers have to agree with the constants in the header, since nothing here ties
// them together.
const TErrorEntry kErrorTable[] = {
    {ROVADA_NONE, "ROVADA_NONE", {}, nullptr},
    {8705, "ROVADA_BOF", {kTable}, "Beginning of table '%s' unexpectedly encountered"},
    {8706, "ROVADA_EOF", {kTable}, "End of table '%s' unexpectedly encountered"},
    {8708, "ROVADA_KEYORRECDELETED", {kTable},
     "Record has been changed or deleted by another user, session, or table cursor in the table '%s'"},
    {8709, "ROVADA_NOCURRREC", {kTable}, "No current record in the table '%s'"},
    {8710, "ROVADA_RECNOTFOUND", {kTable}, "Record not found in the table '%s'"},
    {8711, "ROVADA_ENDOFBLOB", {kTable}, "End of BLOB field in the table '%s' reached prematurely"},
    {8961, "ROVADA_HEADERCORRUPT", {kTable}, "Header information corrupt in the table '%s'"},
    {8962, "ROVADA_FILECORRUPT", {kTable}, "Data record buffers corrupt in the table '%s'"},
    {8963, "ROVADA_MEMOCORRUPT", {kTable}, "BLOB block buffers corrupt in the table '%s'"},
    {8965, "ROVADA_INDEXCORRUPT", {kTable}, "Index page buffers corrupt in the table '%s'"},
    {9217, "ROVADA_READERR", {kTable}, "Error reading from the table or backup file '%s'"},
    {9218, "ROVADA_WRITEERR", {kTable}, "Error writing to the table or backup file '%s'"},
    {9477, "ROVADA_RECTOOBIG", {kTable}, "Maximum record size exceeded in the table '%s'"},
    {9479, "ROVADA_TABLEFULL", {kTable}, "The table '%s' is full and cannot contain any more data"},
    {9480, "ROVADA_DATABASEFULL", {kDatabase}, "The database '%s' is full and cannot contain any more tables"},
    {9482, "ROVADA_INTERNALLIMIT", {kTable}, "Too many filters defined for the table '%s'"},
    {9487, "ROVADA_INDEXLIMIT", {kTable},
     "Maximum or minimum limits on the index page size, the number of indexes, or the number of fields "
     "in an index exceeded in the table '%s'"},
    {9492, "ROVADA_FLDLIMIT", {kTable}, "Maximum or minimum limits on number of fields exceeded in the table '%s'"},
    {9494, "ROVADA_OPENBLOBLIMIT", {kTable}, "Too many BLOBs opened in the table '%s'"},
    {9498, "ROVADA_BLOBLIMIT", {kTable},
     "Too many BLOB fields or invalid BLOB block size specified for the table '%s'"},
    {9729, "ROVADA_KEYVIOL", {kIndex, kTable}, "Duplicate key found in the index '%s' of the table '%s'"},
    {9730, "ROVADA_MINVALERR", {kField, kTable},
     "The value for the field '%s' in the table '%s' is below the minimum allowable value"},
    {9731, "ROVADA_MAXVALERR", {kField, kTable},
     "The value for the field '%s' in the table '%s' is above the maximum allowable value"},
    {9732, "ROVADA_REQDERR", {kField, kTable}, "A value must be provided for the field '%s' in the table '%s'"},
    {9985, "ROVADA_OUTOFRANGE", {kField, kTable}, "Invalid field number or name '%s' specified for the table '%s'"},
    {9993, "ROVADA_PRIMARYKEYREDEFINE", {kTable},
     "A primary index is already defined for the table '%s' and cannot be added again"},
    {9998, "ROVADA_INVALIDBLOBOFFSET", {kTable}, "Invalid BLOB offset into the table '%s' specified"},
    {10000, "ROVADA_INVALIDFLDTYPE", {kField, kTable},
     "Invalid field definition specified for the field '%s' in the table '%s'"},
    {10006, "ROVADA_INVALIDVCHKSTRUCT", {kField, kTable},
     "Invalid default expression or min/max constraint specified for the field '%s' in the table '%s'"},
    {10010, "ROVADA_INDEXNAMEREQUIRED", {kTable},
     "The secondary index name is missing or not specified for the table '%s'"},
    {10015, "ROVADA_INVALIDPASSWORD", {kTable}, "Password provided for the table '%s' is invalid"},
    {10022, "ROVADA_INVALIDINDEXNAME", {kIndex, kTable},
     "Invalid secondary index name '%s' specified for the table '%s'"},
    {10023, "ROVADA_INVALIDIDXDESC", {kField, kIndex, kTable},
     "Invalid field number '%s' specified in the index '%s' for the table '%s'"},
    {10026, "ROVADA_INVALIDKEY", {kIndex, kTable},
     "Invalid key size specified in the index '%s' for the table '%s'"},
    {10027, "ROVADA_INDEXEXISTS", {kIndex, kTable}, "The secondary index '%s' already exists for the table '%s'"},
    {10029, "ROVADA_INVALIDBLOBLEN", {kTable}, "Invalid BLOB length in the table '%s'"},
    {10030, "ROVADA_INVALIDBLOBHANDLE", {kTable}, "Invalid BLOB handle for the table '%s' specified"},
    {10031, "ROVADA_TABLEOPEN", {kTable}, "The table '%s' is already in use"},
    {10038, "ROVADA_INVALIDFIELDNAME", {kField, kTable},
     "Invalid or duplicate field name '%s' specified for the table '%s'"},
    {10050, "ROVADA_NOSUCHFILTER", {kTable}, "Invalid filter handle specified for the table '%s'"},
    {10051, "ROVADA_INVALIDFILTER", {kTable, kMessage, kLine, kColumn},
     "Filter error for the table '%s' - %s at line %u, column %u"},
    {10221, "ROVADA_LOCKREADLOCK", {kDatabase}, "Cannot read lock the lock file for the database '%s'"},
    {10222, "ROVADA_LOCKREADUNLOCK", {kDatabase}, "Cannot read unlock the lock file for the database '%s'"},
    {10223, "ROVADA_LOCKWRITELOCK", {kDatabase}, "Cannot write lock the lock file for the database '%s'"},
    {10224, "ROVADA_LOCKWRITEUNLOCK", {kDatabase}, "Cannot write unlock the lock file for the database '%s'"},
    {10225, "ROVADA_READLOCK", {kTable}, "Cannot read lock the table '%s'"},
    {10226, "ROVADA_READUNLOCK", {kTable}, "Cannot read unlock the table '%s'"},
    {10227, "ROVADA_WRITELOCK", {kTable}, "Cannot write lock the table '%s'"},
    {10228, "ROVADA_WRITEUNLOCK", {kTable}, "Cannot write unlock the table '%s'"},
    {10229, "ROVADA_TRANSLOCK", {kDatabase}, "Transaction cannot lock the database '%s'"},
    {10230, "ROVADA_TRANSUNLOCK", {kDatabase}, "Transaction cannot unlock the database '%s'"},
    {10241, "ROVADA_LOCKED", {kTable}, "Cannot lock the table '%s'"},
    {10242, "ROVADA_UNLOCKFAILED", {kTable}, "Cannot unlock the table or record in the table '%s'"},
    {10253, "ROVADA_NEEDEXCLACCESS", {kTable}, "The table '%s' must be opened exclusively"},
    {10258, "ROVADA_RECLOCKFAILED", {kTable}, "Cannot lock record in the table '%s'"},
    {10498, "ROVADA_NOTSUFFTABLERIGHTS", {kTable}, "Insufficient rights to the table '%s', a password is required"},
    {10753, "ROVADA_NOTABLOB", {kField, kTable}, "Invalid BLOB field '%s' specified for the table '%s'"},
    {11010, "ROVADA_OSENOENT", {kTable}, "Table or backup file '%s' does not exist"},
    {11012, "ROVADA_OSEMFILE", {kTable},
     "Too many operating system files open while attempting to open the table '%s'"},
    {11013, "ROVADA_OSEACCES", {kTable}, "Access denied to table or backup file '%s'"},
    {11014, "ROVADA_OSEBADF", {kTable}, "Invalid operating system file handle for the table '%s'"},
    {11016, "ROVADA_OSENOMEM", {},
     "There is insufficient operating system memory available for the current operation"},
    {11023, "ROVADA_OSENODEV", {kTable}, "Access denied to logical operating system device for the table '%s'"},
    {11025, "ROVADA_OSENOTSAM", {kTable}, "The table or backup file '%s' has been moved"},
    {11047, "ROVADA_OSUNKNOWN", {kOSError, kTable},
     "An unknown operating system error %u occurred with the table or backup file '%s'"},
    {11276, "ROVADA_REMOTECOMMLOST", {kServer}, "The connection to the database server at '%s' has been lost"},
    {11277, "ROVADA_REMOTEENCRYPTREQ", {kServer}, "The database server at '%s' requires an encrypted connection"},
    {11279, "ROVADA_REMOTEUNKNOWN", {kMessage, kServer},
     "An unknown error ('%s') occurred with the connection to the database server at '%s', please check "
     "the server log"},
    {11280, "ROVADA_REMOTECONNECT", {kServer}, "A connection to the database server at '%s' cannot be established"},
    {11281, "ROVADA_REMOTENOLOGIN", {kServer},
     "A connection to the database server at '%s' cannot be established, the server is not accepting new "
     "logins"},
    {11282, "ROVADA_REMOTEMAXCONNECT", {kServer},
     "A connection to the database server at '%s' cannot be established, the maximum number of server or "
     "user connections has been reached"},
    {11283, "ROVADA_REMOTEADDRESSBLOCK", {kServer},
     "A connection to the database server at '%s' cannot be established, the client address is blocked"},
    {ROVADA_REMOTECALLBACK, "ROVADA_REMOTECALLBACK", {}, nullptr},
    {11285, "ROVADA_REMOTECALLBACKERR", {kServer},
     "A server callback error occurred for the database server at '%s'"},
    {11286, "ROVADA_REMOTEVERSION", {kServer},
     "A call to the database server at '%s' failed, the client engine version does not match the server"},
    {11287, "ROVADA_REMOTEINVLOGIN", {kServer},
     "A connection to the database server at '%s' cannot be established, the login information provided "
     "is invalid"},
    {11288, "ROVADA_REMOTENOTAUTH", {kUser, kDatabase, kServer},
     "The user '%s' is not authorized to perform this operation with the database '%s' on the database "
     "server at '%s'"},
    {11289, "ROVADA_REMOTENOTADMIN", {kUser, kServer},
     "The user '%s' is not authorized to perform administration functions on the database server at '%s'"},
    {11290, "ROVADA_REMOTEINVUSER", {}, "The user name is either invalid or blank"},
    {11291, "ROVADA_REMOTENOUSER", {kUser, kServer}, "The user '%s' does not exist on the database server at '%s'"},
    {11292, "ROVADA_REMOTEDUPUSER", {kUser, kServer},
     "The user '%s' already exists on the database server at '%s'"},
    {11293, "ROVADA_REMOTEINVDB", {}, "The database name or directory is either invalid or blank"},
    {11294, "ROVADA_REMOTENODB", {kDatabase, kServer},
     "The database '%s' does not exist on the database server at '%s'"},
    {11295, "ROVADA_REMOTEDUPDB", {kDatabase, kServer},
     "The database '%s' already exists on the database server at '%s'"},
    {11296, "ROVADA_REMOTEINVDBUSER", {}, "The database user name is either invalid or blank"},
    {11297, "ROVADA_REMOTENODBUSER", {kUser, kDatabase, kServer},
     "The database user '%s' does not exist for the database '%s' on the database server at '%s'"},
    {11298, "ROVADA_REMOTEDUPDBUSER", {kUser, kDatabase, kServer},
     "The database user '%s' already exists for the database '%s' on the database server at '%s'"},
    {11299, nullptr, {}, "The procedure name is either invalid or blank"},
    {11300, nullptr, {kProcedure, kServer}, "The procedure '%s' does not exist on the database server at '%s'"},
    {11301, nullptr, {kProcedure, kServer}, "The procedure '%s' already exists on the database server at '%s'"},
    {11302, nullptr, {}, "The procedure user name is either invalid or blank"},
    {11303, nullptr, {kUser, kProcedure, kServer},
     "The procedure user '%s' does not exist for the database '%s' on the database server at '%s'"},
    {11304, nullptr, {kUser, kProcedure, kServer},
     "The procedure user '%s' already exists for the database '%s' on the database server at '%s'"},
    {11305, nullptr, {}, "The event name is either invalid or blank"},
    {11306, nullptr, {kEvent, kServer}, "The event '%s' does not exist on the database server at '%s'"},
    {11307, nullptr, {kEvent, kServer}, "The event '%s' already exists on the database server at '%s'"},
    {11308, "ROVADA_REMOTEINVREQUEST", {kServer},
     "An invalid or unknown request was made to the database server at '%s'"},
    {11309, "ROVADA_IMPORTERROR", {kTable, kMessage},
     "An error occurred during the import into the table '%s' - %s"},
    {11310, "ROVADA_EXPORTERROR", {kTable, kMessage},
     "An error occurred during the export from the table '%s' - %s"},
    {11312, "ROVADA_LOADSTREAMERROR", {kTable, kMessage},
     "An error occurred during the loading of a stream into the table '%s' - %s"},
    {11313, "ROVADA_SAVESTREAMERROR", {kTable, kMessage},
     "An error occurred during the saving of the table '%s' to a stream - %s"},
    {11314, "ROVADA_TRIGGERERROR", {kTable, kMessage}, "An error occurred during a trigger on the table '%s' - %s"},
    {11949, "ROVADA_SQLPARSE", {kMessage, kLine, kColumn}, "SQL parsing error - %s at line %u, column %u"},
    {11950, "ROVADA_SQLEXEC", {kMessage}, "SQL execution error - %s"},
    {12035, "ROVADA_OLDVERSION", {kTable}, "The table '%s' is not the correct version"},
    {12036, "ROVADA_BADSIGNATURE", {kTable}, "The table or backup file '%s' is not valid"},
    {12292, "ROVADA_SEARCHCOLREQD", {kField, kIndex, kTable},
     "Invalid field '%s' specified for the index '%s' in the table '%s'"},
    {13060, "ROVADA_TABLEEXISTS", {kTable}, "The table '%s' already exists"},
    {15001, "ROVADA_COMPRESS", {}, "Error compressing data"},
    {15002, "ROVADA_UNCOMPRESS", {}, "Error uncompressing data"},
    {15878, "ROVADA_CANNOTLOADLDDRV", {kTable},
     "The locale support for the table '%s' is not available or installed"},
};

const char kUnknownErrorText[] = "An unknown error occurred";
// Limit for the finished message, applied after the items are filled in. A long name can therefore
// push the end of the sentence out of the text.
constexpr size_t kMaxErrorTextLength = 254;
// Limit for each text of the record itself, applied before the message is formatted from it.
constexpr size_t kMaxRecordTextLength = 255;

// Returns nullptr for a code without a row. A row that is found may still have a null Name or a
// null Message, so callers check both the entry and the member they use.
const TErrorEntry* FindEntry(Word code) {
  for (const TErrorEntry& entry : kErrorTable) {
    if (entry.Code == code) return &entry;
  }
  return nullptr;
}

// Returns a reference into the record, valid only as long as the record lives and is not changed.
// kNoText is static so that the reference for kEnd and the number items also outlives the call.
const AnsiString& ItemText(const TEngineErrorInfo& record, TErrorItem item) {
  static const AnsiString kNoText;
  switch (item) {
    case kServer: return record.ServerName;
    case kUser: return record.UserName;
    case kDatabase: return record.DatabaseName;
    case kTable: return record.TableName;
    case kField: return record.FieldName;
    case kIndex: return record.IndexName;
    case kMessage: return record.MessageText;
    case kProcedure: return record.ProcedureName;
    case kEvent: return record.EventName;
    default: return kNoText;
  }
}

// A "%u" shows the signed number as the unsigned 32-bit value of its bits.
AnsiString ItemNumber(const TEngineErrorInfo& record, TErrorItem item) {
  // Stays 0 for kEnd and for the text items, so a "%u" without a number item shows "0". An
  // OSErrorCode of -1 shows as 4294967295.
  Integer value = 0;
  if (item == kLine) value = record.Line;
  if (item == kColumn) value = record.Column;
  if (item == kOSError) value = record.OSErrorCode;
  return std::to_string(static_cast<Cardinal>(value));
}

// The numbers a thread saved for its next raise. The slot names the engine errors object that saved them, so
// numbers left by another object (or by an earlier one at the same address) never reach this one's raise.
struct TPendingErrors {
  // 0 means that no object owns the slot, because serials start at 1.
  std::uint64_t Owner = 0;
  Integer OSErrorCode = 0;
  Integer SocketErrorCode = 0;
};

// Being per thread, the slot needs no lock. Each thread has just one, shared by all TEngineErrors
// objects, so a save through a second object discards what the first had pending on that thread.
thread_local TPendingErrors t_pending;

// Serials are handed out once and not reused, unlike addresses. The counter is atomic so that
// objects constructed on different threads still get different numbers.
std::atomic<std::uint64_t> g_next_serial{1};
// The one object that lower-layer raises go through, or nullptr. It is not owned here.
std::atomic<TEngineErrors*> g_installed{nullptr};

// The plain function handed to the lower layers as their raise routine. With an object installed
// it leaves by the exception RaiseError throws; with none it returns to its caller without
// raising.
void RaiseThroughInstalled(const TEngineErrorInfo& info) {
  if (TEngineErrors* errors = g_installed.load()) errors->RaiseError(info);
}

}  // namespace

// Walks the message once and takes the next item of the row at each placeholder. For 9729 with
// index "ByName" and table "customer", the first "%s" takes kIndex and the second kTable, giving
// "Duplicate key found in the index 'ByName' of the table 'customer'". Inserted texts are not
// scanned again, so a "%s" inside a table name stays as it is.
AnsiString FormatEngineErrorText(Word code, const TEngineErrorInfo& record) {
  const TErrorEntry* entry = FindEntry(code);
  // Covers unlisted codes as well as rows without a message, such as 0 and ROVADA_REMOTECALLBACK.
  if (entry == nullptr || entry->Message == nullptr) return kUnknownErrorText;
  AnsiString text;
  size_t next_item = 0;
  for (const char* p = entry->Message; *p != '\0'; ++p) {
    // Only "%s" and "%u" count as placeholders; any other '%' is copied like a normal character.
    // Reading p[1] stays within the string, as at worst it is the terminating zero.
    if (p[0] == '%' && (p[1] == 's' || p[1] == 'u')) {
      // The limit is tested before Items is read, so a fifth placeholder would get kEnd rather
      // than a read past the array.
      const TErrorItem item = next_item < 4 ? entry->Items[next_item++] : kEnd;
      text += p[1] == 's' ? ItemText(record, item) : ItemNumber(record, item);
      // Skips the letter after the '%'; the loop's own step then moves past the placeholder.
      ++p;
    } else {
      text += *p;
    }
  }
  return CutToBytes(text, kMaxErrorTextLength);
}

AnsiString EngineErrorName(Word code) {
  const TErrorEntry* entry = FindEntry(code);
  // Both tests are needed: an unlisted code has no entry, and codes 11299 to 11307 have an entry
  // with a null name, from which no string may be built.
  return entry != nullptr && entry->Name != nullptr ? entry->Name : "";
}

void RaiseRemoteErrorReply(Word code, const AnsiString& server_name, Int64 server_version,
                           const std::function<AnsiString()>& read_text,
                           const std::function<Integer()>& read_integer) {
  TEngineErrorInfo info;
  info.Code = code;
  info.ServerName = server_name;
  // Every call takes the next item from the reply, so these statements must keep the order in
  // which the server writes them. Passing the calls as arguments of one function would not do,
  // because C++ leaves the order of argument evaluation open.
  info.UserName = read_text();
  info.DatabaseName = read_text();
  info.TableName = read_text();
  info.FieldName = read_text();
  info.IndexName = read_text();
  info.MessageText = read_text();
  info.ProcedureName = read_text();
  info.EventName = read_text();
  // An older reply ends after the eight texts. For version 40800 neither number is read, and Line
  // and Column keep the record's defaults.
  if (server_version >= 40900) {
    info.Line = read_integer();
    info.Column = read_integer();
  }
  // Goes through the lower layers' raise, not straight to a TEngineErrors object, so the installed
  // object adds its thread's pending numbers and keeps the record.
  RaiseEngineError(info);
}

// fetch_add returns the value before the addition, so the first object gets serial 1 and the next
// one 2.
TEngineErrors::TEngineErrors() : serial_(g_next_serial.fetch_add(1)) {}

TEngineErrors::~TEngineErrors() {
  // compare_exchange_strong writes the current pointer into its first argument when the comparison
  // fails, so it needs a variable of its own; "this" cannot be passed.
  TEngineErrors* self = this;
  // Only the installed object removes the routine. If another object has been installed since, the
  // comparison fails and that installation stays in place.
  if (g_installed.compare_exchange_strong(self, nullptr)) SetRaiseEngineErrorRoutine(nullptr);
}

// Nine neighbouring parameters share one type, so swapped arguments compile without complaint and
// end up in the wrong part of the message. The system error numbers are not parameters: they come
// from the thread's pending slot in the overload called at the end.
void TEngineErrors::RaiseError(Word Code, const AnsiString& ServerName, const AnsiString& UserName,
                               const AnsiString& DatabaseName, const AnsiString& TableName,
                               const AnsiString& FieldName, const AnsiString& IndexName,
                               const AnsiString& MessageText, const AnsiString& ProcedureName,
                               const AnsiString& EventName, Integer Line, Integer Column) {
  TEngineErrorInfo info;
  info.Code = Code;
  info.ServerName = ServerName;
  info.UserName = UserName;
  info.DatabaseName = DatabaseName;
  info.TableName = TableName;
  info.FieldName = FieldName;
  info.IndexName = IndexName;
  info.MessageText = MessageText;
  info.ProcedureName = ProcedureName;
  info.EventName = EventName;
  info.Line = Line;
  info.Column = Column;
  RaiseError(info);
}

void TEngineErrors::RaiseError(const TEngineErrorInfo& info) {
  // Works on a copy, so the caller's record stays as it was and the merging and cutting below need
  // no lock.
  TEngineErrorInfo record = info;
  // A slot saved through another object is left untouched for that object's own next raise.
  if (t_pending.Owner == serial_) {
    // With 5 pending, a record holding 0 leaves with 5, while a record already holding 32 keeps
    // 32.
    if (record.OSErrorCode == 0) record.OSErrorCode = t_pending.OSErrorCode;
    if (record.SocketErrorCode == 0) record.SocketErrorCode = t_pending.SocketErrorCode;
    // Clears both numbers even when the record brought its own, so that an old failure does not
    // show up in a later, unrelated raise on this thread.
    t_pending = TPendingErrors();
  }
  for (AnsiString* text : {&record.ServerName, &record.UserName, &record.DatabaseName, &record.TableName,
                           &record.FieldName, &record.IndexName, &record.MessageText, &record.ProcedureName,
                           &record.EventName}) {
    *text = CutToBytes(*text, kMaxRecordTextLength);
  }
  // The lock is held from the fill to the copy the exception takes, and released as the raise unwinds.
  std::lock_guard<std::recursive_mutex> guard(lock_);
  ClearErrorInfo();
  SetErrorInfo(record);
  // The message is formatted from record_, so this must come after SetErrorInfo. GetErrorText
  // takes the lock again, as the two calls above do, which works only because the mutex is
  // recursive; a plain mutex would hang or fail here.
  throw EROVADAEngineError(record_, GetErrorText(record_.Code));
}

// Fills the message of the given code from whatever the record holds now, even if the record
// belongs to a different code. The lock keeps another thread's raise from changing the texts
// halfway through.
AnsiString TEngineErrors::GetErrorText(Word Code) const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return FormatEngineErrorText(Code, record_);
}

Word TEngineErrors::SaveOSError() {
  // Must stay the first statement, since any system call made before it could replace the thread's
  // last error.
  const DWORD os_error = GetLastError();
  // Takes over a slot that belongs to another object, or to none, and zeroes both numbers. If the
  // slot is already this object's, the socket number stays: SaveSocketError(10054) followed by an
  // operating-system error 5 leaves both for the next raise.
  if (t_pending.Owner != serial_) t_pending = TPendingErrors{serial_, 0, 0};
  // Replaces an earlier number that was not yet raised, so the next raise reports the latest
  // failure only.
  t_pending.OSErrorCode = static_cast<Integer>(os_error);
  return static_cast<Word>(OSErrorCodeToEngineError(os_error));
}

void TEngineErrors::SaveSocketError(Integer socket_error) {
  // The same takeover as in SaveOSError, so an operating-system number already saved through this
  // object survives.
  if (t_pending.Owner != serial_) t_pending = TPendingErrors{serial_, 0, 0};
  t_pending.SocketErrorCode = socket_error;
}

Word TEngineErrors::GetErrorCode(const std::exception& error) {
  // The pointer form of dynamic_cast gives nullptr for an exception of another type, where the
  // reference form would throw.
  if (const auto* engine_error = dynamic_cast<const EEngineError*>(&error)) return engine_error->ErrorCode();
  return ROVADA_OSUNKNOWN;
}

Word TEngineErrors::GetErrorCode(const std::exception_ptr& error) {
  // Tested first because rethrowing an empty exception pointer is undefined behaviour.
  if (!error) return ROVADA_OSUNKNOWN;
  try {
    // The exception inside a pointer can only be reached by throwing it again. It is caught right
    // here, and the last handler also takes thrown values that are not a std::exception, so the
    // exception held by the pointer does not leave this method.
    std::rethrow_exception(error);
  } catch (const std::exception& raised) {
    return GetErrorCode(raised);
  } catch (...) {
    return ROVADA_OSUNKNOWN;
  }
}

// Returns a copy made under the lock, since a reference could change while the caller reads it if
// another thread raises.
TEngineErrorInfo TEngineErrors::ErrorInfo() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return record_;
}

// Stores the record as given. Cutting texts and merging pending numbers happen only in RaiseError,
// so a record set directly keeps its full texts.
void TEngineErrors::SetErrorInfo(const TEngineErrorInfo& info) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  record_ = info;
}

// Resets the stored record only; numbers pending in a thread's slot stay there for the next raise.
void TEngineErrors::ClearErrorInfo() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  record_ = TEngineErrorInfo();
}

void InstallEngineErrors(TEngineErrors* errors) {
  // The pointer is stored before the routine is set, so when a new object is installed the routine
  // finds it from its first call. Installing a second object simply replaces the first, whose
  // destructor then changes nothing.
  g_installed.store(errors);
  SetRaiseEngineErrorRoutine(errors != nullptr ? &RaiseThroughInstalled : nullptr);
}
