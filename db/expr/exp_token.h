// TExpToken is the node of every expression tree of the engine: table filters, field defaults and checks, and
// every expression of an SQL statement. A node owns its value buffer and its argument list container; the
// operand and argument nodes belong to the tree and are freed by FreeExpressionTree (exp_tree_ops.h), never by
// the node's destructor. A tree is used by one thread at a time, that of its owner's current operation.
//
// Node record of the tree stream (little-endian; every item is a 4-byte length followed by that many bytes):
//
//   #  length        content              #  length  content
//   1  len(Text)     Text                 11 1       CaseInsensitive
//   2  1             Kind                 12 1       Reserved
//   3  1             Code                 13 1       DataType
//   4  1             OptimizeLevel        14 1       SubType
//   5  len(Name)     Name (0..255)        15 1       Scale
//   6  2             FieldNumber          16 4       LeftOffset
//   7  4             DataSize             17 4       RightOffset
//   8  DataSize      Value bytes          18 4       number of arguments
//   9  1             IsNull               19 4       ArgumentsOffset
//   10 4             PartialLength
//
// RecordSize() = len(Text) + len(Name) + DataSize + 111 (19 length words and 35 bytes of fixed items).
#pragma once

#include <vector>

#include "platform/rtl/sys_types.h"

struct TCustomFunctionEntry;

// Node kinds (Kind).
constexpr Byte kKindUnary = 1;
constexpr Byte kKindBinary = 2;
constexpr Byte kKindCompare = 3;   // a string comparison with PartialLength / CaseInsensitive
constexpr Byte kKindExtended = 4;  // LIKE, BETWEEN, IN and their NOT forms; operands in Arguments
constexpr Byte kKindColumn = 5;    // also the holder of a sub-select (Owner = the nested query)
constexpr Byte kKindConstant = 6;  // also NULL and the "?" parameter
constexpr Byte kKindReserved = 7;  // made by nothing; the old kind numbering still translates it
constexpr Byte kKindFunction = 8;

// Operator codes (kinds 1 to 4).
constexpr Byte kOpEqual = 3;  // also IS NULL
constexpr Byte kOpNotEqual = 4;  // also IS NOT NULL
constexpr Byte kOpGreater = 5;
constexpr Byte kOpLess = 6;
constexpr Byte kOpGreaterEqual = 7;
constexpr Byte kOpLessEqual = 8;
constexpr Byte kOpNot = 9;
constexpr Byte kOpAnd = 10;
constexpr Byte kOpOr = 11;
constexpr Byte kOpNegate = 15;
constexpr Byte kOpPlusSign = 16;
constexpr Byte kOpAdd = 17;  // also "||"
constexpr Byte kOpSubtract = 18;
constexpr Byte kOpMultiply = 19;
constexpr Byte kOpDivide = 20;
constexpr Byte kOpLike = 28;
constexpr Byte kOpInList = 29;
constexpr Byte kOpInSelect = 30;
constexpr Byte kOpBetween = 33;
constexpr Byte kOpNotBetween = 34;
constexpr Byte kOpNotLike = 35;
constexpr Byte kOpNotInList = 36;
constexpr Byte kOpNotInSelect = 37;
constexpr Byte kOpMod = 72;  // operator and function

// Function codes (kind 8).
constexpr Byte kFnSum = 21;
constexpr Byte kFnRunSum = 22;
constexpr Byte kFnCount = 23;
constexpr Byte kFnMin = 24;
constexpr Byte kFnMax = 25;
constexpr Byte kFnAvg = 26;
constexpr Byte kFnStdDev = 27;
constexpr Byte kFnUpper = 31;
constexpr Byte kFnLower = 32;
constexpr Byte kFnSubstring = 38;
constexpr Byte kFnReplace = 39;
constexpr Byte kFnPosition = 40;
constexpr Byte kFnOccurs = 41;
constexpr Byte kFnTrimLeading = 42;
constexpr Byte kFnTrimTrailing = 43;
constexpr Byte kFnTrimBoth = 44;
constexpr Byte kFnLength = 45;
constexpr Byte kFnLeft = 46;
constexpr Byte kFnRight = 47;
constexpr Byte kFnRepeat = 48;
constexpr Byte kFnConcat = 49;
constexpr Byte kFnCast = 50;
constexpr Byte kFnExtractYear = 51;  // 51..60: YEAR, MONTH, WEEK, DAY, DAYOFWEEK, DAYOFYEAR, HOUR, MINUTE,
constexpr Byte kFnExtractMSecond = 60;  //         SECOND, MSECOND
constexpr Byte kFnYearsFromMSecs = 61;  // 61..66: YEARS, DAYS, HOURS, MINS, SECS, MSECS FROMMSECS
constexpr Byte kFnMSecsFromMSecs = 66;
constexpr Byte kFnIf = 67;
constexpr Byte kFnCoalesce = 68;
constexpr Byte kFnIfNull = 69;
constexpr Byte kFnAbs = 70;
constexpr Byte kFnRound = 71;
constexpr Byte kFnMod = kOpMod;
constexpr Byte kFnAcos = 73;
constexpr Byte kFnAsin = 74;
constexpr Byte kFnAtan = 75;
constexpr Byte kFnAtan2 = 76;
constexpr Byte kFnCeiling = 77;
constexpr Byte kFnCos = 78;
constexpr Byte kFnCot = 79;
constexpr Byte kFnDegrees = 80;
constexpr Byte kFnExp = 81;
constexpr Byte kFnFloor = 82;
constexpr Byte kFnLog = 83;
constexpr Byte kFnLog10 = 84;
constexpr Byte kFnPi = 85;
constexpr Byte kFnPower = 86;
constexpr Byte kFnRadians = 87;
constexpr Byte kFnRand = 88;
constexpr Byte kFnSign = 89;
constexpr Byte kFnSin = 90;
constexpr Byte kFnSqrt = 91;
constexpr Byte kFnTan = 92;
constexpr Byte kFnTruncate = 93;
constexpr Byte kFnTextSearch = 94;
constexpr Byte kFnTextOccurs = 95;
constexpr Byte kFnLastAutoInc = 96;
constexpr Byte kFnIdentCurrent = 97;
constexpr Byte kFnCustom = 98;  // name in Text
constexpr Byte kFnCurrentDate = 99;
constexpr Byte kFnCurrentTime = 100;
constexpr Byte kFnCurrentTimestamp = 101;
constexpr Byte kFnCurrentGuid = 102;
constexpr Byte kFnNullIf = 105;
constexpr Byte kFnCase = 106;
constexpr Byte kFnCaseWhenList = 107;  // argument 0 of a CASE node: the conditions
constexpr Byte kFnCaseThenList = 108;  // argument 1 of a CASE node: the results, the ELSE result last
constexpr Byte kFnList = 109;

// Data types (DataType); 0 = no type yet (a NULL constant or an untyped parameter).
constexpr Byte kTypeNone = 0;
constexpr Byte kTypeString = 1;     // zero-terminated characters; DataSize = characters + 1
constexpr Byte kTypeDate = 2;       // int32 day number
constexpr Byte kTypeBlob = 3;
constexpr Byte kTypeBoolean = 4;    // 16-bit 0 or 1
constexpr Byte kTypeSmallInt = 5;   // int16
constexpr Byte kTypeInteger = 6;    // int32
constexpr Byte kTypeFloat = 7;      // 64-bit float
constexpr Byte kTypeBcd = 8;        // 34-byte packed decimal; Scale = decimal places
constexpr Byte kTypeBytes = 9;
constexpr Byte kTypeTime = 10;      // int32 milliseconds since midnight
constexpr Byte kTypeTimestamp = 11; // 64-bit float of milliseconds
constexpr Byte kTypeWord = 12;      // uint16
constexpr Byte kTypeVarBytes = 15;
constexpr Byte kTypeLargeInt = 18;  // int64

// Subtypes (SubType).
constexpr Byte kSubNone = 0;
constexpr Byte kSubCurrency = 21;  // float
constexpr Byte kSubMemo = 22;      // BLOB
constexpr Byte kSubGraphic = 26;   // BLOB
constexpr Byte kSubAutoInc = 29;   // integer
constexpr Byte kSubFixedChar = 31; // string
constexpr Byte kSubWideChar = 32;  // string of 2-byte characters; DataSize counts bytes
constexpr Byte kSubGuid = 50;      // string of DataSize 39

// Every live value buffer has at least this many bytes.
constexpr Integer kMinValueCapacity = 1024;
// Bytes of a node record besides its text, name and value.
constexpr Integer kFixedRecordBytes = 111;

class TExpToken : public TObject {
 public:
  // A node with an empty argument list, all fields zero and a value buffer of 1024 bytes.
  TExpToken();
  ~TExpToken() override;
  // Nodes are made and freed through the thread's spare nodes.
  static void* operator new(size_t size);
  static void operator delete(void* block, size_t size);
  TExpToken(const TExpToken&) = delete;
  TExpToken& operator=(const TExpToken&) = delete;

  AnsiString Text;       // source text of the node
  Byte Kind = 0;
  Byte Code = 0;
  Byte OptimizeLevel = 0;
  Integer EstimatedRecords = 0;
  Int64 EstimatedCost = 0;
  Integer Depth = 0;
  AnsiString Name;       // column name (at most 255 bytes); "*" for the star column
  SmallInt FieldNumber = 0;
  AnsiString TableName;  // qualifier of a column (at most 255 bytes)
  TObject* SourceTable = nullptr;
  TObject* Owner = nullptr;
  Byte IsNull = 0;
  Byte ValueLost = 0;
  Integer PartialLength = 0;
  Byte CaseInsensitive = 0;
  Byte Reserved = 0;
  Byte DataType = 0;
  Byte SubType = 0;
  Byte Scale = 0;
  Integer Line = 0;
  Integer Column = 0;
  TExpToken* Parent = nullptr;
  TExpToken* Left = nullptr;
  TExpToken* Right = nullptr;
  TExpToken* SourceExpression = nullptr;
  std::vector<TExpToken*> Arguments;  // entries may be empty
  Integer LeftOffset = 0;
  Integer RightOffset = 0;
  Integer ArgumentsOffset = 0;
  Integer WritePosition = 0;
  Integer ReadPosition = 0;
  const TCustomFunctionEntry* CustomFunction = nullptr;

  // The value buffer: never fewer than kMinValueCapacity bytes, never fewer than DataSize().
  Byte* Value() { return value_; }
  const Byte* Value() const { return value_; }
  Integer ValueCapacity() const { return capacity_; }

  Integer DataSize() const { return data_size_; }
  // Resizes the value buffer when the size differs, then sets DataSize (a negative size counts as 0).
  void SetDataSize(Integer size);
  // Up to 1024 bytes: exactly 1024 (a larger buffer shrinks); above: grows to the request, never shrinks.
  // New bytes are zero.
  void ResizeValueBuffer(Integer size);

  Integer ArgumentCount() const { return static_cast<Integer>(Arguments.size()); }
  // The argument at the index, or nullptr past the end.
  TExpToken* GetArgument(Integer index) const;
  // Grows the list to index + 1 entries (new entries empty) when needed, then stores the node.
  void SetArgument(Integer index, TExpToken* node);

  // Copies every field but Line, Column, SourceExpression, the stream offsets and positions and
  // CustomFunction; the argument list takes the same references, not copies.
  void Assign(const TExpToken& other);
  // Copies only the value: buffer, IsNull, ValueLost, DataType, SubType, DataSize, Scale.
  void AssignValue(const TExpToken& other);
  // Kind, Code, Name and TableName (case ignored), PartialLength, CaseInsensitive, Reserved, DataType,
  // SubType, DataSize, Scale; for constants also IsNull and the first DataSize bytes of the values.
  bool Equals(const TExpToken& other) const;

  // The value as a custom function receives it: a string longer than 512 characters and every BLOB is
  // presented as a memo of 8 bytes (int32 length, then the 4-byte handle the caller registered for this
  // node's buffer); any other value as itself.
  Byte GetViewType() const;
  Byte GetViewSubType() const;
  Integer GetViewSize() const;
  // REQUIRES: dest holds GetViewSize() bytes.
  void GetViewValue(Byte* dest, LongWord buffer_handle) const;

  // Bytes of the node's stream record.
  Integer RecordSize() const;
  // Writes the record at the position, growing the buffer as needed; returns the position after it.
  Integer WriteRecord(std::vector<Byte>& buffer, Integer position) const;
  // Reads one record at the position into this (empty) node, checking every item against the size of the
  // buffer and the width of its field; returns the position after it. A damaged record raises the engine
  // error of the code given.
  Integer ReadRecord(const Byte* buffer, Integer size, Integer position, Word error_code);

 private:
  // kMinValueCapacity bytes from the thread's spare buffers, or capacity_ bytes of their own when larger.
  Byte* value_ = nullptr;
  Integer capacity_ = 0;
  Integer data_size_ = 0;
};
