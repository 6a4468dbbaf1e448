// The runtime's exception classes and the message texts it raises them with. Every exception the Pascal-style
// layers throw derives from Exception, whose Message() is CP932 text.
#pragma once

#include <exception>

#include "platform/rtl/sys_types.h"

// Root of the runtime's exceptions. It also derives from std::exception, so a general handler
// catches it. The object owns its text, and a handler should catch by reference, since catching by
// value slices off derived parts such as an ErrorCode.
class Exception : public std::exception {
 public:
  explicit Exception(const AnsiString& message) : FMessage(message) {}
  const AnsiString& Message() const { return FMessage; }
  // Lets a handler reword the text and rethrow the same object with "throw;". A pointer obtained
  // earlier from what() must not be used after this call.
  void SetMessage(const AnsiString& message) { FMessage = message; }
  // Hands out the stored buffer without a copy, so the pointer lives only as long as this object
  // and its present message.
  const char* what() const noexcept override { return FMessage.c_str(); }

 private:
  AnsiString FMessage;
};

// Silent exception: the default handler shows nothing for it.
class EAbort : public Exception { using Exception::Exception; };
// The inherited constructor takes just the message, so this class, like the others of this form,
// differs from Exception only in the type a handler can select. FileDateToDateTime raises it when
// the packed fields make no valid date or time.
class EConvertError : public Exception { using Exception::Exception; };
class ERangeError : public Exception { using Exception::Exception; };
class EIntOverflow : public Exception { using Exception::Exception; };
class EListError : public Exception { using Exception::Exception; };
// A handler for EListError catches this too; to treat it apart, its own handler must come first.
class EStringListError : public EListError { using EListError::EListError; };
class EZeroDivide : public Exception { using Exception::Exception; };
class EDivByZero : public Exception { using Exception::Exception; };
class EInvalidOp : public Exception { using Exception::Exception; };
class EOverflow : public Exception { using Exception::Exception; };
class EStreamError : public Exception { using Exception::Exception; };
// The create, open, read and write errors share the base EStreamError, so one handler can take the
// whole family.
class EFCreateError : public EStreamError { using EStreamError::EStreamError; };
class EFOpenError : public EStreamError { using EStreamError::EStreamError; };
class EReadError : public EStreamError { using EStreamError::EStreamError; };
class EWriteError : public EStreamError { using EStreamError::EStreamError; };
class EIniFileException : public Exception { using Exception::Exception; };
class EComponentError : public Exception { using Exception::Exception; };

// The code travels beside the text and is not worked into it; whoever throws must format the
// message. ForceDirectories raises this with code 0 for an empty name.
class EInOutError : public Exception {
 public:
  EInOutError(const AnsiString& message, Integer errorCode) : Exception(message), ErrorCode(errorCode) {}
  Integer ErrorCode;
};

// Built like EInOutError, but the code is a Cardinal, so large system codes stay positive.
class EOSError : public Exception {
 public:
  EOSError(const AnsiString& message, Cardinal errorCode) : Exception(message), ErrorCode(errorCode) {}
  Cardinal ErrorCode;
};

// Raises EAbort.
[[noreturn]] void Abort();

// The runtime's message texts; the %-forms take the arguments named beside them.
namespace rtl_msg {
// These strings are inline constants, so every source file that includes the header shares one
// definition. The number, order and type of the %-forms must match what the raising code passes
// in. The date tests compare finished texts such as "'abc' is not a valid date", so rewording
// breaks them.
inline constexpr const char* SInvalidInteger = "'%s' is not a valid integer value";        // text
inline constexpr const char* SInvalidFloat = "'%s' is not a valid floating point value";   // text
inline constexpr const char* SInvalidDate = "'%s' is not a valid date";                    // text
inline constexpr const char* SInvalidTime = "'%s' is not a valid time";                    // text
inline constexpr const char* SInvalidDateTime = "'%s' is not a valid date and time";       // text
// Carries no argument, so it is raised as it stands. A packed file date of 0 leads here, because
// its month and day are both 0.
inline constexpr const char* SDateEncodeError = "Invalid argument to date encode";
inline constexpr const char* STimeEncodeError = "Invalid argument to time encode";
inline constexpr const char* SInvalidFormat = "Format '%s' invalid or incompatible with argument";  // format
inline constexpr const char* SArgumentMissing = "No argument for format '%s'";                      // format
inline constexpr const char* SListIndexError = "List index out of bounds (%d)";                     // index
inline constexpr const char* SListCapacityError = "List capacity out of bounds (%d)";               // capacity
inline constexpr const char* SListCountError = "List count out of bounds (%d)";                     // count
inline constexpr const char* SDuplicateString = "String list does not allow duplicates";
inline constexpr const char* SSortedListError = "Operation not allowed on sorted list";
// The "$0" is literal text in front of the hexadecimal digits: an item of 16 is shown as $010.
inline constexpr const char* SDuplicateItem = "List does not allow duplicates ($0%x)";              // item
inline constexpr const char* SRangeError = "Range check error";
inline constexpr const char* SIntOverflow = "Integer overflow";
inline constexpr const char* SZeroDivide = "Floating point division by zero";
inline constexpr const char* SDivByZero = "Division by zero";
inline constexpr const char* SInvalidOp = "Invalid floating point operation";
inline constexpr const char* SOverflow = "Floating point overflow";
inline constexpr const char* SOperationAborted = "Operation aborted";
inline constexpr const char* SFCreateError = "Cannot create file %s";                               // file name
inline constexpr const char* SFOpenError = "Cannot open file %s";                                   // file name
inline constexpr const char* SReadError = "Stream read error";
inline constexpr const char* SWriteError = "Stream write error";
inline constexpr const char* SMemoryStreamError = "Out of memory while expanding memory stream";
inline constexpr const char* SFileNotFound = "File not found";
inline constexpr const char* SInOutError = "I/O error %d";                                          // code
// The code comes first and the system's own text follows on a new line.
inline constexpr const char* SOSError = "System Error.  Code: %d.\r\n%s";                           // code, text
inline constexpr const char* SUnkOSError = "A call to an OS function failed";
inline constexpr const char* SIniFileWriteError = "Unable to write to %s";                          // file name
}  // namespace rtl_msg
