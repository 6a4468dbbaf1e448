// TStringField, a text column of at most Size bytes of CP932, and its fixed-char form. The native buffer is
// Size + 1 bytes holding zero-terminated text; a longer text is cut to Size bytes on whole characters, so a
// double-byte character is never split. Main thread only, like its dataset.
#pragma once

#include "platform/data/field.h"

class TStringField : public TField {
 public:
  explicit TStringField(TComponent* AOwner);
  AnsiString ClassName() const override { return "TStringField"; }

  Integer DataSize() const override { return Size() + 1; }
  // A fixed-char field (ftFixedChar) keeps its blanks; both read and write the same way here, the cursor
  // deciding what it stores.
  bool FixedChar() const { return DataType() == ftFixedChar; }
  void SetFixedChar(bool Value) { SetDataType(Value ? ftFixedChar : ftString); }

 protected:
  AnsiString GetAsString() const override;
  void SetAsStringValue(const AnsiString& Value) override;
  // Text conversions with the runtime's errors (StrToInt, StrToFloat, StrToDateTime, StrToCurr).
  Integer GetAsInteger() const override;
  void SetAsIntegerValue(Integer Value) override;
  double GetAsFloat() const override;
  void SetAsFloatValue(double Value) override;
  Currency GetAsCurrency() const override;
  void SetAsCurrencyValue(Currency Value) override;
  TDateTime GetAsDateTime() const override;
  void SetAsDateTimeValue(TDateTime Value) override;
  // True when the text starts with T, t, Y or y; written as "T" or "F".
  bool GetAsBoolean() const override;
  void SetAsBooleanValue(bool Value) override;
  Variant GetAsVariantValue() const override;
  void SetVarValue(const Variant& Value) override;
  Integer GetDefaultWidth() const override { return Size(); }
  // The most bytes of text the native buffer holds, and a text cut to what the field holds.
  virtual Integer TextBytes() const { return Size(); }
  virtual AnsiString CutText(const AnsiString& Value) const;
};

// A wide-string column (ftWideString): Size characters of two bytes at most, so its native buffer is
// Size x 2 + 1 bytes of zero-terminated CP932 text; a longer text is cut to Size whole characters.
class TWideStringField : public TStringField {
 public:
  explicit TWideStringField(TComponent* AOwner);
  AnsiString ClassName() const override { return "TWideStringField"; }
  Integer DataSize() const override { return Size() * 2 + 1; }

 protected:
  Integer TextBytes() const override { return Size() * 2; }
  AnsiString CutText(const AnsiString& Value) const override;
};

// A GUID column (ftGuid): its 38-character text form, "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
class TGuidField : public TStringField {
 public:
  explicit TGuidField(TComponent* AOwner);
  AnsiString ClassName() const override { return "TGuidField"; }
};
