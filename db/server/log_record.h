// TLogRecord, one entry of the server log as the log events receive it and the administration port sends it:
// 416 bytes, packed, integers little-endian, texts a length byte and their characters (longer texts cut):
//
// | offset | size | field                                                        |
// |--------|------|--------------------------------------------------------------|
// | 0      | 8    | DateTime, 8-byte float                                       |
// | 8      | 1    | EventType: 0 information, 1 warning, 2 error                 |
// | 9      | 1    | Category                                                     |
// | 10     | 256  | Message, up to 255 characters                                |
// | 266    | 8    | ServerVersion                                                |
// | 274    | 8    | ClientVersion, 0 without a connection                        |
// | 282    | 61   | RemoteAddress, up to 60 characters                           |
// | 343    | 1    | Encrypted                                                    |
// | 344    | 31   | UserName, up to 30 characters                                |
// | 375    | 2    | RequestCode, 0 when none                                     |
// | 377    | 31   | RequestName, up to 30 characters                             |
// | 408    | 4    | ThreadID, 0 when none                                        |
// | 412    | 4    | SessionID, 0 when none                                       |
//
// Plain data; any thread may use it.
#pragma once

#include <exception>

#include "db/engine/data_engine.h"
#include "platform/rtl/sys_types.h"

constexpr Int64 kServerVersion = 42800;

// Event types of a log entry.
constexpr Byte kLogInformation = 0;
constexpr Byte kLogWarning = 1;
constexpr Byte kLogError = 2;

// Log categories.
constexpr Byte kLogRequestError = 0;
constexpr Byte kLogStart = 1;
constexpr Byte kLogStop = 2;
constexpr Byte kLogConnect = 3;
constexpr Byte kLogReconnect = 4;
constexpr Byte kLogDisconnect = 5;
constexpr Byte kLogLogin = 6;
constexpr Byte kLogLogout = 7;
constexpr Byte kLogDeadSession = 8;
constexpr Byte kLogSessionNotFound = 9;
constexpr Byte kLogAddressBlocked = 10;
constexpr Byte kLogMaxConnections = 11;
constexpr Byte kLogInvalidLogin = 12;
constexpr Byte kLogLoginDenied = 13;
constexpr Byte kLogConfiguration = 14;
constexpr Byte kLogScheduledEvent = 15;
constexpr Byte kLogEncryptionRequired = 16;
constexpr Byte kLogClientVersion = 17;

// What a connection adds to a log entry.
struct TLogContext {
  Int64 ClientVersion = 0;
  AnsiString RemoteAddress;
  bool Encrypted = false;
  AnsiString UserName;
  Word RequestCode = 0;
  LongWord ThreadID = 0;
  LongWord SessionID = 0;
};

struct TLogRecord {
  TDateTime DateTime = 0;
  Byte EventType = 0;
  Byte Category = 0;
  AnsiString Message;
  Int64 ServerVersion = kServerVersion;
  Int64 ClientVersion = 0;
  AnsiString RemoteAddress;
  bool Encrypted = false;
  AnsiString UserName;
  Word RequestCode = 0;
  AnsiString RequestName;
  LongWord ThreadID = 0;
  LongWord SessionID = 0;

  // The 416 bytes, texts cut to their places.
  TServerLogRecord Pack() const;
  static TLogRecord Unpack(const TServerLogRecord& Bytes);
};

// The message of a caught failure as log entries and error replies quote it.
AnsiString ExceptionMessage(const std::exception_ptr& Error);
