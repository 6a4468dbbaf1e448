// TParam / TParams: named, typed values handed to a statement or a stored procedure (and carried back
// from it). A parameter holds a Variant, a field type, a parameter type and whether it was given a value
// (Bound). The collection owns its parameters; its owner (a component) is named in its errors. Main thread.
#pragma once

#include "platform/data/db_types.h"
#include "platform/rtl/collection.h"
#include "platform/rtl/variant.h"

class TField;
class TParams;

enum TParamType { ptUnknown, ptInput, ptOutput, ptInputOutput, ptResult };

// The field type a parameter takes from the variant kind of the first value given to it while its type is
// unknown; ftUnknown for the kinds without one.
TFieldType FieldTypeOfVar(TVarType type);

class TParam : public TCollectionItem {
 public:
  explicit TParam(TCollection* Collection) : TCollectionItem(Collection) {}
  TParam(TParams* AParams, TParamType AParamType);
  AnsiString ClassName() const override { return "TParam"; }
  // From another TParam (type, value, bound, name, parameter type, size) or a TField (its type, value and
  // name; bound). Anything else raises the runtime's assignment error.
  void Assign(const TPersistent* Source) override;
  void AssignField(const TField* Field);

  const AnsiString& Name() const { return FName; }
  void SetName(const AnsiString& Value) { FName = Value; }
  TFieldType DataType() const { return FDataType; }
  // A value held converts to the new type's variant kind; one that cannot is cleared.
  void SetDataType(TFieldType Value);
  TParamType ParamType() const { return FParamType; }
  void SetParamType(TParamType Value) { FParamType = Value; }
  Integer Size() const { return FSize; }
  void SetSize(Integer Value) { FSize = Value; }
  Integer Precision() const { return FPrecision; }
  void SetPrecision(Integer Value) { FPrecision = Value; }
  Integer NumericScale() const { return FNumericScale; }
  void SetNumericScale(Integer Value) { FNumericScale = Value; }
  bool Bound() const { return FBound; }
  void SetBound(bool Value) { FBound = Value; }

  // Setting a value binds the parameter (unless the value is Empty) and, while DataType is ftUnknown,
  // takes the type from the variant's kind.
  Variant Value() const { return FValue; }
  void SetValue(const Variant& Value);
  bool IsNull() const { return FNull || FValue.IsClear(); }
  void Clear();

  // Readers answer 0, False or "" for a null parameter; AsString gives "True"/"False" for ftBoolean.
  AnsiString AsString() const;
  Integer AsInteger() const { return IsNull() ? 0 : FValue.AsInteger(); }
  Int64 AsLargeInt() const { return IsNull() ? 0 : FValue.AsInt64(); }
  double AsFloat() const { return IsNull() ? 0 : FValue.AsDouble(); }
  Currency AsCurrency() const { return IsNull() ? Currency{} : FValue.AsCurrency(); }
  bool AsBoolean() const { return !IsNull() && FValue.AsBoolean(); }
  TDateTime AsDateTime() const { return IsNull() ? 0 : FValue.AsDateTime(); }
  // Writers set the type first: ftString, ftInteger, ftSmallint, ftWord, ftLargeint, ftFloat, ftCurrency,
  // ftBCD, ftBoolean, ftDate, ftTime, ftDateTime, ftMemo, ftBlob.
  void SetAsString(const AnsiString& Value) { SetTyped(ftString, Variant(Value)); }
  void SetAsInteger(Integer Value) { SetTyped(ftInteger, Variant(Value)); }
  void SetAsSmallInt(Integer Value) { SetTyped(ftSmallint, Variant(static_cast<short>(Value))); }
  void SetAsWord(Integer Value) { SetTyped(ftWord, Variant(static_cast<unsigned short>(Value))); }
  void SetAsLargeInt(Int64 Value) { SetTyped(ftLargeint, Variant(static_cast<long long>(Value))); }
  void SetAsFloat(double Value) { SetTyped(ftFloat, Variant(Value)); }
  void SetAsCurrency(Currency Value) { SetTyped(ftCurrency, Variant(Value)); }
  void SetAsBCD(Currency Value) { SetTyped(ftBCD, Variant(Value)); }
  void SetAsBoolean(bool Value) { SetTyped(ftBoolean, Variant(Value)); }
  void SetAsDate(TDateTime Value) { SetTyped(ftDate, Variant::FromDate(Value)); }
  void SetAsTime(TDateTime Value) { SetTyped(ftTime, Variant::FromDate(Value)); }
  void SetAsDateTime(TDateTime Value) { SetTyped(ftDateTime, Variant::FromDate(Value)); }
  void SetAsMemo(const AnsiString& Value) { SetTyped(ftMemo, Variant(Value)); }
  void SetAsBlob(const AnsiString& Value) { SetTyped(ftBlob, Variant(Value)); }

 protected:
  // Into a TField: the field takes the value.
  void AssignTo(TPersistent* Dest) const override;
  AnsiString GetDisplayName() const override { return FName.empty() ? TCollectionItem::GetDisplayName() : FName; }

 private:
  void SetTyped(TFieldType Type, const Variant& Value);

  AnsiString FName;
  TFieldType FDataType = ftUnknown;
  TParamType FParamType = ptUnknown;
  Integer FSize = 0, FPrecision = 0, FNumericScale = 0;
  Variant FValue;
  bool FNull = true;
  bool FBound = false;
};

class TParams : public TCollection {
 public:
  // Owner: the component the parameters belong to (named in errors), or nullptr.
  explicit TParams(TPersistent* AOwner = nullptr);
  AnsiString ClassName() const override { return "TParams"; }
  TPersistent* GetOwner() const override { return FOwner; }

  TParam* Items(Integer Index) const { return static_cast<TParam*>(TCollection::Items(Index)); }
  TParam* CreateParam(TFieldType FieldType, const AnsiString& ParamName, TParamType ParamType);
  // Takes a loose parameter into the collection (or gives one back out of it).
  void AddParam(TParam* Value) { Value->SetCollection(this); }
  void RemoveParam(TParam* Value) { Value->SetCollection(nullptr); }
  // The first parameter of that name without regard to case, or nullptr.
  TParam* FindParam(const AnsiString& Value) const;
  // As FindParam; a missing one raises "パラメータ '%s' が見つかりません" naming the owner.
  TParam* ParamByName(const AnsiString& Value) const;
  // One name: its value; several (';'-separated): an array of their values.
  Variant ParamValues(const AnsiString& ParamNames) const;
  void SetParamValues(const AnsiString& ParamNames, const Variant& Value);
  // Each parameter of Value gives its state to the parameter of the same name here, if there is one.
  void AssignValues(const TParams* Value);
  // Same count and, pairwise, the same name, type, null state, bound state and value.
  bool IsEqual(const TParams* Value) const;

 private:
  std::vector<TParam*> ParamList(const AnsiString& ParamNames) const;

  TPersistent* FOwner;
};
