// TField, one column of a dataset as the screens read and write it, and TFields, a dataset's list of them.
// A field reads and writes its value through its dataset (GetFieldData / SetFieldData in the native buffer
// form of its kind) and converts it to text, numbers, dates and variants; the kinds are in the other field
// headers. A field is owned by its Owner component (the dataset itself for default fields); a dataset's
// TFields only lists them. Main thread only, like the dataset.
#pragma once

#include <functional>
#include <vector>

#include "platform/data/db_types.h"
#include "platform/rtl/classes.h"
#include "platform/rtl/variant.h"

class TDataSet;
class TField;

using TFieldNotifyEvent = std::function<void(TField* Sender)>;
using TFieldGetTextEvent = std::function<void(TField* Sender, AnsiString& Text, bool DisplayText)>;
using TFieldSetTextEvent = std::function<void(TField* Sender, const AnsiString& Text)>;

class TField : public TComponent {
 public:
  explicit TField(TComponent* AOwner);
  ~TField() override;
  AnsiString ClassName() const override { return "TField"; }

  // --- Identity and layout ---
  TDataSet* DataSet() const { return FDataSet; }
  // Joins Value's field list (leaving the previous one). Both datasets must be closed; a name already in
  // Value's list raises "Duplicate field name '%s'".
  virtual void SetDataSet(TDataSet* Value);
  const AnsiString& FieldName() const { return FFieldName; }
  void SetFieldName(const AnsiString& Value);
  // The component's field number, set when the dataset binds its fields; negative for calculated and
  // lookup fields, 0 while unbound.
  Integer FieldNo() const { return FFieldNo; }
  TFieldKind FieldKind() const { return FFieldKind; }
  void SetFieldKind(TFieldKind Value);
  TFieldType DataType() const { return FDataType; }
  Integer Size() const { return FSize; }
  virtual void SetSize(Integer Value);
  // The bytes of the native value in a record buffer (0 for BLOB kinds).
  virtual Integer DataSize() const { return 0; }
  // Where a calculated or lookup field's has-value byte lies in the record's calculated area.
  Integer Offset() const { return FOffset; }
  bool Calculated() const { return FFieldKind == fkCalculated; }
  bool Lookup() const { return FFieldKind == fkLookup; }
  virtual bool IsBlob() const { return false; }
  // One of the dataset's current index fields (the component answers).
  bool IsIndexField() const;

  bool Required() const { return FRequired; }
  void SetRequired(bool Value) { FRequired = Value; }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value) { FReadOnly = Value; }
  bool Visible() const { return FVisible; }
  void SetVisible(bool Value) { FVisible = Value; }
  TProviderFlags ProviderFlags() const { return FProviderFlags; }
  void SetProviderFlags(TProviderFlags Value) { FProviderFlags = Value; }
  // The place in the dataset's field list.
  Integer Index() const;
  void SetIndex(Integer Value);

  // The label a grid shows: DisplayLabel when set, else the field name. DisplayName is the same text, used
  // in messages.
  AnsiString DisplayLabel() const { return FDisplayLabel.empty() ? FFieldName : FDisplayLabel; }
  void SetDisplayLabel(const AnsiString& Value) { FDisplayLabel = Value == FFieldName ? AnsiString() : Value; }
  AnsiString DisplayName() const { return DisplayLabel(); }
  // Characters a grid gives the column; each kind has its default until one is set.
  Integer DisplayWidth() const { return FDisplayWidth > 0 ? FDisplayWidth : GetDefaultWidth(); }
  void SetDisplayWidth(Integer Value) { FDisplayWidth = Value; }
  // How a grid stands the field's text in its cell: left, and right for the number kinds.
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment Value) { FAlignment = Value; }
  const AnsiString& EditMask() const { return FEditMask; }
  void SetEditMask(const AnsiString& Value) { FEditMask = Value; }
  const AnsiString& Origin() const { return FOrigin; }
  void SetOrigin(const AnsiString& Value) { FOrigin = Value; }

  // Lookup fields: KeyFields of this dataset are looked up as LookupKeyFields of LookupDataSet, whose
  // LookupResultField becomes the value.
  // The field forgets a lookup dataset that is freed before it.
  TDataSet* LookupDataSet() const { return FLookupDataSet; }
  void SetLookupDataSet(TDataSet* Value);
  const AnsiString& KeyFields() const { return FKeyFields; }
  void SetKeyFields(const AnsiString& Value) { FKeyFields = Value; }
  const AnsiString& LookupKeyFields() const { return FLookupKeyFields; }
  void SetLookupKeyFields(const AnsiString& Value) { FLookupKeyFields = Value; }
  const AnsiString& LookupResultField() const { return FLookupResultField; }
  void SetLookupResultField(const AnsiString& Value) { FLookupResultField = Value; }

  // From another field (its value), from nothing (Clear) or from what can assign itself to a field (a
  // parameter).
  void Assign(const TPersistent* Source) override;

  // --- Values ---
  // REQUIRES (all value access): a dataset; else EDatabaseError "Field '%s' has no dataset".
  bool IsNull() const;
  virtual void Clear();
  AnsiString AsString() const { return GetAsString(); }
  void SetAsString(const AnsiString& Value) { SetAsStringValue(Value); }
  Integer AsInteger() const { return GetAsInteger(); }
  void SetAsInteger(Integer Value) { SetAsIntegerValue(Value); }
  double AsFloat() const { return GetAsFloat(); }
  void SetAsFloat(double Value) { SetAsFloatValue(Value); }
  Currency AsCurrency() const { return GetAsCurrency(); }
  void SetAsCurrency(Currency Value) { SetAsCurrencyValue(Value); }
  TDateTime AsDateTime() const { return GetAsDateTime(); }
  void SetAsDateTime(TDateTime Value) { SetAsDateTimeValue(Value); }
  bool AsBoolean() const { return GetAsBoolean(); }
  void SetAsBoolean(bool Value) { SetAsBooleanValue(Value); }
  // Null when the field has no value; a Null or Empty variant clears it.
  Variant AsVariant() const;
  void SetAsVariant(const Variant& Value);
  Variant Value() const { return AsVariant(); }
  void SetValue(const Variant& Value) { SetAsVariant(Value); }
  // The text an edit control shows (OnGetText with DisplayText False, else the kind's edit text) and the
  // text a grid shows (DisplayText True, the kind's display format).
  AnsiString Text() const;
  void SetText(const AnsiString& Value);
  AnsiString DisplayText() const;
  // The value of the record as it was before the edit, as it is being written, as the table holds it now.
  Variant OldValue() const;
  Variant NewValue() const;
  void SetNewValue(const Variant& Value);
  Variant CurValue() const;

  // The value in the native buffer form of the kind (NativeFormat) or in the field form (TDateTime for date
  // and time kinds, Currency for BCD). GetData answers whether there is a value; Buffer may be nullptr.
  bool GetData(void* Buffer, bool NativeFormat = true) const;
  // nullptr clears. Writing goes through the dataset, which calls Validate before it stores.
  void SetData(const void* Buffer, bool NativeFormat = true);
  // OnValidate, with the new native value (nullptr for a clear) readable through the field meanwhile.
  virtual void Validate(const void* Buffer);
  // OnChange; the dataset calls it after a value was stored.
  virtual void Change();

  TFieldNotifyEvent OnChange;
  TFieldNotifyEvent OnValidate;
  TFieldGetTextEvent OnGetText;
  TFieldSetTextEvent OnSetText;

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;
  virtual AnsiString GetAsString() const;
  virtual void SetAsStringValue(const AnsiString& Value);
  virtual Integer GetAsInteger() const;
  virtual void SetAsIntegerValue(Integer Value);
  virtual double GetAsFloat() const;
  virtual void SetAsFloatValue(double Value);
  virtual Currency GetAsCurrency() const;
  virtual void SetAsCurrencyValue(Currency Value);
  virtual TDateTime GetAsDateTime() const;
  virtual void SetAsDateTimeValue(TDateTime Value);
  virtual bool GetAsBoolean() const;
  virtual void SetAsBooleanValue(bool Value);
  // The value of a field that has one, as a variant of the kind.
  virtual Variant GetAsVariantValue() const;
  // Stores a variant that is neither Null nor Empty.
  virtual void SetVarValue(const Variant& Value);
  virtual void GetText(AnsiString& Text, bool DisplayText) const;
  virtual Integer GetDefaultWidth() const { return 10; }

  void SetDataType(TFieldType Value) { FDataType = Value; }
  [[noreturn]] void AccessError(const char* TypeName) const;
  // "'%s' is not a valid ... value for field '%s'" as EConvertError with the text and the display name.
  [[noreturn]] void ConvertError(const char* Message, const AnsiString& Text) const;
  // "%s is not a valid value for field '%s'. The allowed range is %s to %s" as ERangeError.
  [[noreturn]] void RangeError(const AnsiString& Value, const AnsiString& Min, const AnsiString& Max) const;
  // FloatToCurr whose overflow is the field's range error.
  Currency FloatToCurrChecked(double Value) const;
  TDataSet* CheckDataSet() const;
  // The dataset must be closed to change the field's shape.
  void CheckInactive() const;

 private:
  friend class TDataSet;
  friend class TFields;

  TDataSet* FDataSet = nullptr;
  AnsiString FFieldName;
  Integer FFieldNo = 0;
  TFieldKind FFieldKind = fkData;
  TFieldType FDataType = ftUnknown;
  Integer FSize = 0;
  Integer FOffset = 0;
  bool FRequired = false;
  bool FReadOnly = false;
  bool FVisible = true;
  TProviderFlags FProviderFlags{pfInUpdate, pfInWhere};
  bool FValidating = false;
  AnsiString FDisplayLabel;
  Integer FDisplayWidth = 0;
  TAlignment FAlignment = taLeftJustify;
  AnsiString FEditMask;
  AnsiString FOrigin;
  TDataSet* FLookupDataSet = nullptr;
  AnsiString FKeyFields, FLookupKeyFields, FLookupResultField;
  const void* FValidateBuffer = nullptr;
};

// How a field of one class is made for a dataset: GetFieldClass answers one per field type.
using TFieldClass = TField* (*)(TComponent* Owner);

template <class T>
TField* CreateFieldOf(TComponent* Owner) {
  return new T(Owner);
}

// The field class the platform uses for a field type; nullptr for the types it has no field for.
TFieldClass DefaultFieldClass(TFieldType Type);

// A dataset's fields in their order. It lists fields; their owners free them.
class TFields {
 public:
  explicit TFields(TDataSet* ADataSet) : FDataSet(ADataSet) {}
  TFields(const TFields&) = delete;
  TFields& operator=(const TFields&) = delete;

  TDataSet* DataSet() const { return FDataSet; }
  Integer Count() const { return static_cast<Integer>(FList.size()); }
  // REQUIRES: 0 <= Index < Count(), else EDatabaseError "Field index out of range".
  TField* Fields(Integer Index) const;
  TField* operator[](Integer Index) const { return Fields(Index); }
  // By name without regard to case; nullptr when missing.
  TField* FindField(const AnsiString& FieldName) const;
  // As FindField; a missing name raises the field-not-found error naming the dataset.
  TField* FieldByName(const AnsiString& FieldName) const;
  TField* FieldByNumber(Integer FieldNo) const;
  Integer IndexOf(const TField* Field) const;
  std::vector<AnsiString> FieldNames() const;

 private:
  friend class TField;
  friend class TDataSet;
  void Add(TField* Field);
  void Remove(TField* Field);
  void SetFieldIndex(TField* Field, Integer Value);

  TDataSet* FDataSet;
  std::vector<TField*> FList;
};
