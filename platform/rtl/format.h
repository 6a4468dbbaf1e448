// Format, the runtime's printf: "%" [index ":"] ["-"] [width] ["." precision] type, with types
// d u e f g n m p s x (either case; %S is %s). Width and precision may be "*", taken from the arguments.
// Widths count bytes of the CP932 result. Errors raise EConvertError with the runtime's messages.
#pragma once

#include <initializer_list>

#include "platform/rtl/sys_types.h"

// One element of an "array of const": what a Format argument was given as.
class TVarRec {
 public:
  enum TKind { vtInteger, vtInt64, vtExtended, vtString, vtChar, vtBoolean, vtPointer, vtCurrency };

  TVarRec(int v) : Kind(vtInteger), VInt64(v) {}
  TVarRec(unsigned v) : Kind(vtInt64), VInt64(v) {}
  TVarRec(long v) : Kind(vtInt64), VInt64(v) {}
  TVarRec(unsigned long v) : Kind(vtInt64), VInt64(static_cast<Int64>(v)) {}
  TVarRec(long long v) : Kind(vtInt64), VInt64(v) {}
  TVarRec(unsigned long long v) : Kind(vtInt64), VInt64(static_cast<Int64>(v)) {}
  TVarRec(short v) : Kind(vtInteger), VInt64(v) {}
  TVarRec(unsigned short v) : Kind(vtInteger), VInt64(v) {}
  TVarRec(float v) : Kind(vtExtended), VExtended(v) {}
  TVarRec(double v) : Kind(vtExtended), VExtended(v) {}
  TVarRec(long double v) : Kind(vtExtended), VExtended(v) {}
  TVarRec(char v) : Kind(vtChar), VString(1, v) {}
  TVarRec(bool v) : Kind(vtBoolean), VInt64(v) {}
  TVarRec(const char* v) : Kind(vtString), VString(v ? v : "") {}
  TVarRec(const AnsiString& v) : Kind(vtString), VString(v) {}
  TVarRec(const void* v) : Kind(vtPointer), VPointer(v) {}
  TVarRec(const Currency& v) : Kind(vtCurrency), VInt64(v.Value) {}

  TKind Kind;
  Int64 VInt64 = 0;          // vtInteger, vtInt64, vtBoolean; vtCurrency in 1/10,000
  Extended VExtended = 0;    // vtExtended
  AnsiString VString;        // vtString, vtChar
  const void* VPointer = nullptr;  // vtPointer
};

using TVarRecs = std::initializer_list<TVarRec>;

AnsiString Format(const AnsiString& format, TVarRecs args);
