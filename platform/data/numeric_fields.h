// The number fields: TIntegerField (32-bit) with TSmallintField (16-bit), TWordField (16-bit unsigned) and
// TAutoIncField, TLargeintField (64-bit), TFloatField (double) with TCurrencyField, and TBCDField (a 34-byte
// TBcd natively, Currency in the field form). Each checks its range on write (MinValue/MaxValue when either
// is set, else the range of its storage) and raises ERangeError; text that is no number raises EConvertError
// naming the field. Main thread only, like its dataset.
#pragma once

#include "platform/data/field.h"

class TNumericField : public TField {
 public:
  // Right-aligned, as numbers stand in a column.
  explicit TNumericField(TComponent* AOwner) : TField(AOwner) { SetAlignment(taRightJustify); }
  AnsiString ClassName() const override { return "TNumericField"; }
  // FormatFloat masks for the grid text and the edit text; empty uses the kind's plain form.
  const AnsiString& DisplayFormat() const { return FDisplayFormat; }
  void SetDisplayFormat(const AnsiString& Value) { FDisplayFormat = Value; }
  const AnsiString& EditFormat() const { return FEditFormat; }
  void SetEditFormat(const AnsiString& Value) { FEditFormat = Value; }

 protected:
  // The format for the text asked for: DisplayFormat for a grid, EditFormat (else DisplayFormat) to edit.
  const AnsiString& TextFormat(bool DisplayText) const;

 private:
  AnsiString FDisplayFormat, FEditFormat;
};

class TIntegerField : public TNumericField {
 public:
  explicit TIntegerField(TComponent* AOwner);
  AnsiString ClassName() const override { return "TIntegerField"; }
  Integer DataSize() const override;
  // Both 0: the storage's range.
  Integer MinValue() const { return FMinValue; }
  void SetMinValue(Integer Value) { FMinValue = Value; }
  Integer MaxValue() const { return FMaxValue; }
  void SetMaxValue(Integer Value) { FMaxValue = Value; }

 protected:
  TIntegerField(TComponent* AOwner, TFieldType Type, Int64 MinRange, Int64 MaxRange);
  bool GetValue(Int64& Value) const;
  void SetChecked(Int64 Value);
  AnsiString GetAsString() const override;
  void SetAsStringValue(const AnsiString& Value) override;
  Integer GetAsInteger() const override;
  void SetAsIntegerValue(Integer Value) override;
  double GetAsFloat() const override;
  void SetAsFloatValue(double Value) override;
  Currency GetAsCurrency() const override;
  Variant GetAsVariantValue() const override;
  void SetVarValue(const Variant& Value) override;
  void GetText(AnsiString& Text, bool DisplayText) const override;

 private:
  Int64 FMinRange, FMaxRange;
  Integer FMinValue = 0, FMaxValue = 0;
};

class TSmallintField : public TIntegerField {
 public:
  explicit TSmallintField(TComponent* AOwner) : TIntegerField(AOwner, ftSmallint, -32768, 32767) {}
  AnsiString ClassName() const override { return "TSmallintField"; }
};

class TWordField : public TIntegerField {
 public:
  explicit TWordField(TComponent* AOwner) : TIntegerField(AOwner, ftWord, 0, 65535) {}
  AnsiString ClassName() const override { return "TWordField"; }
};

class TAutoIncField : public TIntegerField {
 public:
  explicit TAutoIncField(TComponent* AOwner);
  AnsiString ClassName() const override { return "TAutoIncField"; }
};

class TLargeintField : public TNumericField {
 public:
  explicit TLargeintField(TComponent* AOwner);
  AnsiString ClassName() const override { return "TLargeintField"; }
  Integer DataSize() const override { return 8; }
  Int64 AsLargeInt() const;
  void SetAsLargeInt(Int64 Value);
  Int64 MinValue() const { return FMinValue; }
  void SetMinValue(Int64 Value) { FMinValue = Value; }
  Int64 MaxValue() const { return FMaxValue; }
  void SetMaxValue(Int64 Value) { FMaxValue = Value; }

 protected:
  AnsiString GetAsString() const override;
  void SetAsStringValue(const AnsiString& Value) override;
  // A value outside the Integer range raises ERangeError rather than losing its high bits.
  Integer GetAsInteger() const override;
  void SetAsIntegerValue(Integer Value) override { SetAsLargeInt(Value); }
  double GetAsFloat() const override { return static_cast<double>(AsLargeInt()); }
  void SetAsFloatValue(double Value) override;
  Variant GetAsVariantValue() const override { return Variant(static_cast<long long>(AsLargeInt())); }
  void SetVarValue(const Variant& Value) override { SetAsLargeInt(Value.AsInt64()); }
  void GetText(AnsiString& Text, bool DisplayText) const override;
  Integer GetDefaultWidth() const override { return 15; }

 private:
  Int64 FMinValue = 0, FMaxValue = 0;
};

class TFloatField : public TNumericField {
 public:
  explicit TFloatField(TComponent* AOwner);
  AnsiString ClassName() const override { return "TFloatField"; }
  Integer DataSize() const override { return 8; }
  // Significant digits of the plain text (2..15, default 15).
  Integer Precision() const { return FPrecision; }
  void SetPrecision(Integer Value);
  // Shown as money (ffCurrency with CurrencyDecimals) when no DisplayFormat is set.
  bool IsCurrency() const { return FCurrency; }
  void SetCurrency(bool Value) { FCurrency = Value; }
  double MinValue() const { return FMinValue; }
  void SetMinValue(double Value) { FMinValue = Value; }
  double MaxValue() const { return FMaxValue; }
  void SetMaxValue(double Value) { FMaxValue = Value; }

 protected:
  double Get() const;
  AnsiString GetAsString() const override;
  void SetAsStringValue(const AnsiString& Value) override;
  Integer GetAsInteger() const override;
  void SetAsIntegerValue(Integer Value) override { SetAsFloatValue(Value); }
  double GetAsFloat() const override { return Get(); }
  void SetAsFloatValue(double Value) override;
  Variant GetAsVariantValue() const override { return Variant(Get()); }
  void SetVarValue(const Variant& Value) override { SetAsFloatValue(Value.AsDouble()); }
  void GetText(AnsiString& Text, bool DisplayText) const override;

 private:
  Integer FPrecision = 15;
  bool FCurrency = false;
  double FMinValue = 0, FMaxValue = 0;
};

class TCurrencyField : public TFloatField {
 public:
  explicit TCurrencyField(TComponent* AOwner);
  AnsiString ClassName() const override { return "TCurrencyField"; }
};

class TBCDField : public TNumericField {
 public:
  explicit TBCDField(TComponent* AOwner);
  AnsiString ClassName() const override { return "TBCDField"; }
  // The native TBcd; Size is the number of decimals (0..4, default 4).
  Integer DataSize() const override { return 34; }
  // Digits of the native TBcd; 0 means 32.
  Integer Precision() const { return FPrecision; }
  void SetPrecision(Integer Value) { FPrecision = Value; }
  bool IsCurrency() const { return FCurrency; }
  void SetCurrency(bool Value) { FCurrency = Value; }
  // Both 0: no check beyond the Currency range.
  Currency MinValue() const { return FMinValue; }
  void SetMinValue(Currency Value) { FMinValue = Value; }
  Currency MaxValue() const { return FMaxValue; }
  void SetMaxValue(Currency Value) { FMaxValue = Value; }

 protected:
  bool GetValue(Currency& Value) const;
  AnsiString GetAsString() const override;
  void SetAsStringValue(const AnsiString& Value) override;
  Integer GetAsInteger() const override;
  void SetAsIntegerValue(Integer Value) override { SetAsCurrencyValue(Currency{Int64{Value} * 10000}); }
  double GetAsFloat() const override;
  void SetAsFloatValue(double Value) override { SetAsCurrencyValue(FloatToCurrChecked(Value)); }
  Currency GetAsCurrency() const override;
  void SetAsCurrencyValue(Currency Value) override;
  Variant GetAsVariantValue() const override;
  void SetVarValue(const Variant& Value) override { SetAsCurrencyValue(Value.AsCurrency()); }
  void GetText(AnsiString& Text, bool DisplayText) const override;

 private:
  Integer FPrecision = 0;
  bool FCurrency = false;
  Currency FMinValue, FMaxValue;
};
