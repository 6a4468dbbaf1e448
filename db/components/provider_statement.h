// The statement runner of the datasets' provider support: one SQL statement run in an open database
// directory with parameter values that go in as the statement's parameters, in order. The values come in
// a form both field-type vocabularies share (see dataset_cursor.h for why they cannot meet).
#pragma once

#include <vector>

#include "platform/rtl/sys_types.h"

class TDataDirectory;
class TParams;

// The engine value kinds a parameter can carry, with the native form each takes in Native.
enum class TStatementValueKind {
  String,     // the characters (a terminating zero is added)
  SmallInt,   // int16
  Word,       // uint16
  Integer,    // int32
  LargeInt,   // int64
  Float,      // double
  Boolean,    // int16 0 or 1
  Date,       // int32 day number, day 1 being 0001-01-01
  Time,       // int32 milliseconds since midnight
  Timestamp,  // double milliseconds since 0001-01-01
  Memo,       // the text in Native
  Blob        // the bytes in Native
};

struct TStatementParam {
  AnsiString Name;
  TStatementValueKind Kind = TStatementValueKind::String;
  bool Null = true;
  std::vector<Byte> Native;
};

inline constexpr const char* SParamTypeUnsupported = "パラメータ '%s' の型は使えません";  // parameter name

// The values of Params (may be nullptr) in their engine forms; a type the engine cannot take raises
// SParamTypeUnsupported.
std::vector<TStatementParam> StatementParams(const TParams* Params);

// Prepares and runs SQL on Directory with Params; the rows it affected.
Integer RunStatement(TDataDirectory* Directory, const AnsiString& SQL, const std::vector<TStatementParam>& Params);
