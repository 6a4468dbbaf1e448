// The engine's numbered errors: the code constants, their message table, and TEngineErrors, the engine's
// last-error record with the error lock that serialises every raise. The engine object owns one TEngineErrors;
// any thread may raise through it. The operating-system and socket error numbers saved before a raise are
// kept per thread, so a raise only ever reports the numbers its own thread saved.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>

#include "db/engine/engine_exception.h"
#include "db/storage/engine_error.h"
#include "platform/rtl/sys_types.h"

// The engine error codes. 0 is no error; ROVADA_REMOTECALLBACK is the reply code by which a server asks its
// client a question during a request and is never raised. Codes 11299 to 11307 (procedure and event
// administration on a server) have messages but no name.
constexpr Word ROVADA_NONE = 0;
constexpr Word ROVADA_BOF = 8705;
constexpr Word ROVADA_EOF = 8706;
constexpr Word ROVADA_KEYORRECDELETED = 8708;
constexpr Word ROVADA_NOCURRREC = 8709;
constexpr Word ROVADA_RECNOTFOUND = 8710;
constexpr Word ROVADA_ENDOFBLOB = 8711;
constexpr Word ROVADA_HEADERCORRUPT = 8961;
constexpr Word ROVADA_FILECORRUPT = 8962;
constexpr Word ROVADA_MEMOCORRUPT = 8963;
constexpr Word ROVADA_INDEXCORRUPT = 8965;
constexpr Word ROVADA_READERR = 9217;
constexpr Word ROVADA_WRITEERR = 9218;
constexpr Word ROVADA_RECTOOBIG = 9477;
constexpr Word ROVADA_TABLEFULL = 9479;
constexpr Word ROVADA_DATABASEFULL = 9480;
constexpr Word ROVADA_INTERNALLIMIT = 9482;
constexpr Word ROVADA_INDEXLIMIT = 9487;
constexpr Word ROVADA_FLDLIMIT = 9492;
constexpr Word ROVADA_OPENBLOBLIMIT = 9494;
constexpr Word ROVADA_BLOBLIMIT = 9498;
constexpr Word ROVADA_KEYVIOL = 9729;
constexpr Word ROVADA_MINVALERR = 9730;
constexpr Word ROVADA_MAXVALERR = 9731;
constexpr Word ROVADA_REQDERR = 9732;
constexpr Word ROVADA_OUTOFRANGE = 9985;
constexpr Word ROVADA_PRIMARYKEYREDEFINE = 9993;
constexpr Word ROVADA_INVALIDBLOBOFFSET = 9998;
constexpr Word ROVADA_INVALIDFLDTYPE = 10000;
constexpr Word ROVADA_INVALIDVCHKSTRUCT = 10006;
constexpr Word ROVADA_INDEXNAMEREQUIRED = 10010;
constexpr Word ROVADA_INVALIDPASSWORD = 10015;
constexpr Word ROVADA_INVALIDINDEXNAME = 10022;
constexpr Word ROVADA_INVALIDIDXDESC = 10023;
constexpr Word ROVADA_INVALIDKEY = 10026;
constexpr Word ROVADA_INDEXEXISTS = 10027;
constexpr Word ROVADA_INVALIDBLOBLEN = 10029;
constexpr Word ROVADA_INVALIDBLOBHANDLE = 10030;
constexpr Word ROVADA_TABLEOPEN = 10031;
constexpr Word ROVADA_INVALIDFIELDNAME = 10038;
constexpr Word ROVADA_NOSUCHFILTER = 10050;
constexpr Word ROVADA_INVALIDFILTER = 10051;
constexpr Word ROVADA_LOCKREADLOCK = 10221;
constexpr Word ROVADA_LOCKREADUNLOCK = 10222;
constexpr Word ROVADA_LOCKWRITELOCK = 10223;
constexpr Word ROVADA_LOCKWRITEUNLOCK = 10224;
constexpr Word ROVADA_READLOCK = 10225;
constexpr Word ROVADA_READUNLOCK = 10226;
constexpr Word ROVADA_WRITELOCK = 10227;
constexpr Word ROVADA_WRITEUNLOCK = 10228;
constexpr Word ROVADA_TRANSLOCK = 10229;
constexpr Word ROVADA_TRANSUNLOCK = 10230;
constexpr Word ROVADA_LOCKED = 10241;
constexpr Word ROVADA_UNLOCKFAILED = 10242;
constexpr Word ROVADA_NEEDEXCLACCESS = 10253;
constexpr Word ROVADA_RECLOCKFAILED = 10258;
constexpr Word ROVADA_NOTSUFFTABLERIGHTS = 10498;
constexpr Word ROVADA_NOTABLOB = 10753;
constexpr Word ROVADA_OSENOENT = 11010;
constexpr Word ROVADA_OSEMFILE = 11012;
constexpr Word ROVADA_OSEACCES = 11013;
constexpr Word ROVADA_OSEBADF = 11014;
constexpr Word ROVADA_OSENOMEM = 11016;
constexpr Word ROVADA_OSENODEV = 11023;
constexpr Word ROVADA_OSENOTSAM = 11025;
constexpr Word ROVADA_OSUNKNOWN = 11047;
constexpr Word ROVADA_REMOTECOMMLOST = 11276;
constexpr Word ROVADA_REMOTEENCRYPTREQ = 11277;
constexpr Word ROVADA_REMOTEUNKNOWN = 11279;
constexpr Word ROVADA_REMOTECONNECT = 11280;
constexpr Word ROVADA_REMOTENOLOGIN = 11281;
constexpr Word ROVADA_REMOTEMAXCONNECT = 11282;
constexpr Word ROVADA_REMOTEADDRESSBLOCK = 11283;
constexpr Word ROVADA_REMOTECALLBACK = 11284;
constexpr Word ROVADA_REMOTECALLBACKERR = 11285;
constexpr Word ROVADA_REMOTEVERSION = 11286;
constexpr Word ROVADA_REMOTEINVLOGIN = 11287;
constexpr Word ROVADA_REMOTENOTAUTH = 11288;
constexpr Word ROVADA_REMOTENOTADMIN = 11289;
constexpr Word ROVADA_REMOTEINVUSER = 11290;
constexpr Word ROVADA_REMOTENOUSER = 11291;
constexpr Word ROVADA_REMOTEDUPUSER = 11292;
constexpr Word ROVADA_REMOTEINVDB = 11293;
constexpr Word ROVADA_REMOTENODB = 11294;
constexpr Word ROVADA_REMOTEDUPDB = 11295;
constexpr Word ROVADA_REMOTEINVDBUSER = 11296;
constexpr Word ROVADA_REMOTENODBUSER = 11297;
constexpr Word ROVADA_REMOTEDUPDBUSER = 11298;
constexpr Word ROVADA_REMOTEINVREQUEST = 11308;
constexpr Word ROVADA_IMPORTERROR = 11309;
constexpr Word ROVADA_EXPORTERROR = 11310;
constexpr Word ROVADA_LOADSTREAMERROR = 11312;
constexpr Word ROVADA_SAVESTREAMERROR = 11313;
constexpr Word ROVADA_TRIGGERERROR = 11314;
constexpr Word ROVADA_SQLPARSE = 11949;
constexpr Word ROVADA_SQLEXEC = 11950;
constexpr Word ROVADA_OLDVERSION = 12035;
constexpr Word ROVADA_BADSIGNATURE = 12036;
constexpr Word ROVADA_SEARCHCOLREQD = 12292;
constexpr Word ROVADA_TABLEEXISTS = 13060;
constexpr Word ROVADA_COMPRESS = 15001;
constexpr Word ROVADA_UNCOMPRESS = 15002;
constexpr Word ROVADA_CANNOTLOADLDDRV = 15878;

// The message of a code filled from an error record: each "%s" takes the record's text that the code's row
// names and each "%u" its number, in order; the result is cut to 254 bytes, never inside a double-byte
// character. A code without a message gives "An unknown error occurred".
AnsiString FormatEngineErrorText(Word code, const TEngineErrorInfo& record);

// The constant name of a code ("ROVADA_KEYVIOL" for 9729); empty for a code without a name.
AnsiString EngineErrorName(Word code);

// Raises the engine error an error reply of a remote server carries: the reply's code with the server's name
// and the reply's items read in order, the user, database, table, field, index, message, procedure and event
// names, then from servers of version 40900 line and column (0 and 0 before).
[[noreturn]] void RaiseRemoteErrorReply(Word code, const AnsiString& server_name, Int64 server_version,
                                        const std::function<AnsiString()>& read_text,
                                        const std::function<Integer()>& read_integer);

class TEngineErrors {
 public:
  TEngineErrors();
  // Restores the plain lower-layer error first when this object is the one installed.
  ~TEngineErrors();
  TEngineErrors(const TEngineErrors&) = delete;
  TEngineErrors& operator=(const TEngineErrors&) = delete;

  // Fills the record under the error lock with the code, this thread's pending operating-system and socket
  // error numbers (which it then clears) and the given texts, each cut to 255 bytes, and raises
  // EROVADAEngineError from it. Pass empty texts and 0 for what does not apply.
  [[noreturn]] void RaiseError(Word Code, const AnsiString& ServerName = "", const AnsiString& UserName = "",
                               const AnsiString& DatabaseName = "", const AnsiString& TableName = "",
                               const AnsiString& FieldName = "", const AnsiString& IndexName = "",
                               const AnsiString& MessageText = "", const AnsiString& ProcedureName = "",
                               const AnsiString& EventName = "", Integer Line = 0, Integer Column = 0);
  // The same from a whole record, as the lower layers and remote replies hand it over. An operating-system or
  // socket number the record already carries is kept; a 0 there takes this thread's pending number.
  [[noreturn]] void RaiseError(const TEngineErrorInfo& info);

  // The message of a code formatted from the current record (FormatEngineErrorText).
  AnsiString GetErrorText(Word Code) const;
  // The constant name of a code, for the remote trace; empty for codes without a name.
  static AnsiString GetErrorName(Word Code) { return EngineErrorName(Code); }

  // Keeps the calling thread's last operating-system error as its pending number and returns the engine code
  // it maps to; a failing file routine returns that code negated. Never fails.
  Word SaveOSError();
  // Keeps a socket error number reported by a remote connection of the calling thread for its next raise.
  void SaveSocketError(Integer socket_error);

  // The code an exception carries: the engine error's own code, 11047 for any other exception (also for an
  // empty exception pointer).
  static Word GetErrorCode(const std::exception& error);
  static Word GetErrorCode(const std::exception_ptr& error);

  // A copy of the record as the last raise left it.
  TEngineErrorInfo ErrorInfo() const;
  void SetErrorInfo(const TEngineErrorInfo& info);
  void ClearErrorInfo();

  // The error lock. It may be entered again by the thread that holds it.
  void LockErrors() const { lock_.lock(); }
  void UnlockErrors() const { lock_.unlock(); }

 private:
  mutable std::recursive_mutex lock_;
  TEngineErrorInfo record_;
  // Tells this object's pending numbers in a thread's slot from those another (or an earlier) one left.
  const std::uint64_t serial_;
};

// Makes every RaiseEngineError of the lower layers raise through errors (nullptr restores the plain
// EEngineError). REQUIRES: errors outlives its installation (its destructor removes it).
void InstallEngineErrors(TEngineErrors* errors);
