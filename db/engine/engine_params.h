// TROVADAParam / TROVADAParams: the named, typed values of an SQL statement, a custom function call or a
// server procedure, the scanner that finds the parameter markers of an SQL script statement by statement,
// and the two buffers in which parameters travel to and from the engine core (one 768-byte descriptor per
// parameter and one value buffer). Parameters of one name share one value. The collection owns its items
// and is used by the thread that owns its component.
//
// The value buffer holds, for each parameter in order, a null byte (1 = has a value) and the value in the
// engine's form; a BLOB-typed value (the BLOB family and strings over 512 bytes) takes 8 bytes: its length
// and the handle of its copy in the TParamBlobs that goes with the buffers.
#pragma once

#include <memory>
#include <vector>

#include "platform/data/db_types.h"
#include "platform/rtl/collection.h"
#include "platform/rtl/variant.h"

class TParam;
class TROVADAParams;

// The callers of the engine make room for this many parameters.
constexpr Integer kMaxEngineParams = 1023;
// Strings longer than this travel as memos.
constexpr Integer kMaxParamStringLength = 512;

// The copies of BLOB-typed values that a value buffer refers to by handle (1, 2, ...).
class TParamBlobs {
 public:
  LongWord Add(const AnsiString& Bytes);
  // nullptr for 0 or an unknown handle.
  const AnsiString* Find(LongWord Handle) const;
  Integer Count() const { return static_cast<Integer>(FCopies.size()); }
  void Clear() { FCopies.clear(); }

 private:
  std::vector<AnsiString> FCopies;
};

class TROVADAParam : public TCollectionItem {
 public:
  explicit TROVADAParam(TCollection* Collection);
  AnsiString ClassName() const override { return "TROVADAParam"; }

  // The first parameter of the collection with this name, or this one.
  TROVADAParam* ParamRef() const;

  const AnsiString& Name() const { return FName; }
  void SetName(const AnsiString& Value) { FName = Value; }
  TFieldType DataType() const { return ParamRef()->FDataType; }
  // Stored on the shared parameter; the value is cleared.
  void SetDataType(TFieldType Value);
  bool Bound() const { return ParamRef()->FBound; }
  void SetBound(bool Value) { ParamRef()->FBound = Value; }
  Variant Value() const { return ParamRef()->FValue; }
  // Binds the parameter (unless Value is unassigned); takes the type from the value while none is set.
  void SetValue(const Variant& Value);
  bool IsNull() const;
  void Clear();

  // Writers set the type, then the value.
  void SetAsBoolean(bool Value) { SetTyped(ftBoolean, Variant(Value)); }
  void SetAsFloat(double Value) { SetTyped(ftFloat, Variant(Value)); }
  void SetAsCurrency(Currency Value) { SetTyped(ftCurrency, Variant(Value)); }
  void SetAsBCD(Currency Value) { SetTyped(ftBCD, Variant(Value)); }
  void SetAsInteger(Integer Value) { SetTyped(ftInteger, Variant(Value)); }
  void SetAsLargeInt(Int64 Value) { SetTyped(ftLargeint, Variant(static_cast<long long>(Value))); }
  void SetAsWord(Integer Value) { SetTyped(ftWord, Variant(static_cast<unsigned short>(Value))); }
  void SetAsSmallInt(Integer Value) { SetTyped(ftSmallint, Variant(static_cast<short>(Value))); }
  void SetAsDate(TDateTime Value) { SetTyped(ftDate, Variant::FromDate(Value)); }
  void SetAsTime(TDateTime Value) { SetTyped(ftTime, Variant::FromDate(Value)); }
  void SetAsDateTime(TDateTime Value) { SetTyped(ftDateTime, Variant::FromDate(Value)); }
  void SetAsMemo(const AnsiString& Value) { SetTyped(ftMemo, Variant(Value)); }
  void SetAsBlob(const AnsiString& Value) { SetTyped(ftBlob, Variant(Value)); }
  void SetAsString(const AnsiString& Value) { SetTyped(ftString, Variant(Value)); }
  // Readers answer False, 0 or "" for a null parameter; AsString gives "True" / "False" for ftBoolean.
  bool AsBoolean() const { return !IsNull() && Value().AsBoolean(); }
  double AsFloat() const { return IsNull() ? 0 : Value().AsDouble(); }
  Currency AsCurrency() const { return IsNull() ? Currency{} : Value().AsCurrency(); }
  Integer AsInteger() const { return IsNull() ? 0 : Value().AsInteger(); }
  Int64 AsLargeInt() const { return IsNull() ? 0 : Value().AsInt64(); }
  TDateTime AsDateTime() const { return IsNull() ? 0 : Value().AsDateTime(); }
  AnsiString AsString() const;

  // The value's size in the engine's form; EDatabaseError for an unknown or unsupported type.
  Integer GetDataSize() const;
  // Writes / reads the value in the engine's form (GetDataSize bytes).
  void GetData(void* Buffer) const;
  void SetData(const void* Buffer);
  // The bytes become the value as text, typed ftBlob.
  void SetBlobData(const void* Buffer, Integer Size);

  // From another TROVADAParam or a TParam: type, value, bound and name.
  void Assign(const TPersistent* Source) override;
  bool Equals(const TROVADAParam& Other) const;

 protected:
  void AssignTo(TPersistent* Dest) const override;
  AnsiString GetDisplayName() const override;

 private:
  void SetTyped(TFieldType Type, const Variant& Value);
  [[noreturn]] void RaiseTypeError(const char* Message) const;

  Variant FValue;
  bool FNull = true;
  AnsiString FName;
  TFieldType FDataType = ftUnknown;
  bool FBound = false;
};

class TROVADAParams : public TCollection {
 public:
  // Owner: the component the parameters belong to (named in errors), or nullptr.
  explicit TROVADAParams(TPersistent* Owner = nullptr);
  AnsiString ClassName() const override { return "TROVADAParams"; }
  TPersistent* GetOwner() const override { return FOwner; }

  // The shared parameter of the item at Index.
  TROVADAParam* Items(Integer Index) const;
  TROVADAParam* AddParam() { return static_cast<TROVADAParam*>(Add()); }
  TROVADAParam* FindParam(const AnsiString& Name) const;
  // "パラメータ '%s' が見つかりません" for a missing name.
  TROVADAParam* ParamByName(const AnsiString& Name) const;
  void AssignValues(const TROVADAParams* Other);
  bool IsEqual(const TROVADAParams* Other) const;

  // Reads the next statement of Script from Position (1-based): comments and white space stay, each marker
  // becomes "?", the closing ";" is dropped. With Create the collection is cleared and one parameter is
  // added per named marker. Line and Column follow the reading position; StatementLine and StatementColumn
  // receive where the statement starts.
  void ParseSQL(const AnsiString& Script, Integer& Position, Integer& Line, Integer& Column, Integer& StatementLine,
                Integer& StatementColumn, bool Create, AnsiString& Statement);

  // The parameters as descriptors (768 bytes each) and a value buffer; returns their count. More than
  // kMaxEngineParams parameters, or one without an engine type, raise EDatabaseError.
  Integer WriteToBuffers(std::vector<Byte>& Descriptors, std::vector<Byte>& Values, TParamBlobs& Blobs) const;
  // Replaces the parameters by those the buffers describe. Count above kMaxEngineParams, an offset or size
  // outside the value buffer or an unknown BLOB handle raise EDatabaseError.
  void ReadFromBuffers(Integer Count, const std::vector<Byte>& Descriptors, const std::vector<Byte>& Values,
                       const TParamBlobs& Blobs);

 private:
  TPersistent* FOwner;
};

// The engine type and subtype a parameter travels as: its type's, or a memo for a string over 512 bytes.
void EngineTypeOfParam(const TROVADAParam& Param, Byte& Type, Byte& SubType);
