/*
 * Converts a log entry between its fields and a fixed 416-byte image, and turns a caught exception
 * into text for such entries. Pack and Unpack mirror each other: both go through the same offset
 * constants and the matching Put/Get and PutText/GetText helpers. The text capacities are repeated
 * as literals in both, so a layout change has to touch the constants and both methods together.
 */
#include "db/server/log_record.h"

#include <algorithm>
#include <cstring>

#include "platform/rtl/exceptions.h"

namespace {

// Each offset is the previous one plus that field's size, with no padding; a text takes its
// capacity plus a length byte, so Message at 10 ends at 10 + 1 + 255 = 266.
constexpr Integer kDateTimeAt = 0;
constexpr Integer kEventTypeAt = 8;
constexpr Integer kCategoryAt = 9;
constexpr Integer kMessageAt = 10;
constexpr Integer kServerVersionAt = 266;
constexpr Integer kClientVersionAt = 274;
constexpr Integer kRemoteAddressAt = 282;
constexpr Integer kEncryptedAt = 343;
constexpr Integer kUserNameAt = 344;
constexpr Integer kRequestCodeAt = 375;
constexpr Integer kRequestNameAt = 377;
constexpr Integer kThreadIDAt = 408;
constexpr Integer kSessionIDAt = 412;

// Copies bytes instead of casting the pointer, because packed fields such as the one at 375 are
// not aligned. The size written is that of T, so the argument's type must match the field's width.
template <typename T>
void Put(TServerLogRecord& Bytes, Integer At, T Value) {
  std::memcpy(Bytes.data() + At, &Value, sizeof(T));
}

template <typename T>
T Get(const TServerLogRecord& Bytes, Integer At) {
  T value;
  std::memcpy(&value, Bytes.data() + At, sizeof(T));
  return value;
}

// Cuts the text to Capacity first, so the length fits its byte and the characters stop before the
// next field.
void PutText(TServerLogRecord& Bytes, Integer At, Integer Capacity, const AnsiString& Text) {
  Integer length = std::min<Integer>(Capacity, static_cast<Integer>(Text.size()));
  Bytes[At] = static_cast<Byte>(length);
  std::memcpy(Bytes.data() + At + 1, Text.data(), static_cast<size_t>(length));
}

// Bounds the stored length as well: a length byte of 200 in a 30-character field yields 30
// characters, not bytes of the fields behind it.
AnsiString GetText(const TServerLogRecord& Bytes, Integer At, Integer Capacity) {
  Integer length = std::min<Integer>(Capacity, Bytes[At]);
  return AnsiString(reinterpret_cast<const char*>(Bytes.data() + At + 1), static_cast<size_t>(length));
}

}  // namespace

TServerLogRecord TLogRecord::Pack() const {
  // Zeroed at the start, so the unused tail of a short text holds zeros.
  TServerLogRecord bytes{};
  Put(bytes, kDateTimeAt, DateTime);
  bytes[kEventTypeAt] = EventType;
  bytes[kCategoryAt] = Category;
  PutText(bytes, kMessageAt, 255, Message);
  Put(bytes, kServerVersionAt, ServerVersion);
  Put(bytes, kClientVersionAt, ClientVersion);
  PutText(bytes, kRemoteAddressAt, 60, RemoteAddress);
  bytes[kEncryptedAt] = Encrypted ? 1 : 0;
  PutText(bytes, kUserNameAt, 30, UserName);
  Put(bytes, kRequestCodeAt, RequestCode);
  PutText(bytes, kRequestNameAt, 30, RequestName);
  Put(bytes, kThreadIDAt, ThreadID);
  Put(bytes, kSessionIDAt, SessionID);
  return bytes;
}

TLogRecord TLogRecord::Unpack(const TServerLogRecord& Bytes) {
  TLogRecord r;
  r.DateTime = Get<TDateTime>(Bytes, kDateTimeAt);
  r.EventType = Bytes[kEventTypeAt];
  r.Category = Bytes[kCategoryAt];
  r.Message = GetText(Bytes, kMessageAt, 255);
  r.ServerVersion = Get<Int64>(Bytes, kServerVersionAt);
  r.ClientVersion = Get<Int64>(Bytes, kClientVersionAt);
  r.RemoteAddress = GetText(Bytes, kRemoteAddressAt, 60);
  r.Encrypted = Bytes[kEncryptedAt] != 0;
  r.UserName = GetText(Bytes, kUserNameAt, 30);
  r.RequestCode = Get<Word>(Bytes, kRequestCodeAt);
  r.RequestName = GetText(Bytes, kRequestNameAt, 30);
  r.ThreadID = Get<LongWord>(Bytes, kThreadIDAt);
  r.SessionID = Get<LongWord>(Bytes, kSessionIDAt);
  return r;
}

// Rethrows the exception to find its type by the handlers below. Error must hold an exception, as
// rethrowing a null pointer is undefined.
AnsiString ExceptionMessage(const std::exception_ptr& Error) {
  try {
    std::rethrow_exception(Error);
  } catch (const Exception& e) {
    return e.Message();
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
  }
  return "Unknown exception";
}
