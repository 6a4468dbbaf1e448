// The date and time fields. Their field form is a TDateTime; natively TDateField holds an int32 day number
// (day 1 = 0001-01-01, so 1899-12-30 is 693594), TTimeField the int32 milliseconds of the day and
// TDateTimeField a double of milliseconds since 0001-01-01 (the dataset's DataConvert turns one into the
// other). Text goes through the runtime's date routines and format settings. Main thread only.
#pragma once

#include "platform/data/field.h"

class TDateTimeField : public TField {
 public:
  explicit TDateTimeField(TComponent* AOwner);
  AnsiString ClassName() const override { return "TDateTimeField"; }
  Integer DataSize() const override { return 8; }
  // A FormatDateTime format for the grid text; empty uses the kind's default.
  const AnsiString& DisplayFormat() const { return FDisplayFormat; }
  void SetDisplayFormat(const AnsiString& Value) { FDisplayFormat = Value; }

 protected:
  TDateTimeField(TComponent* AOwner, TFieldType Type);
  // The format when no DisplayFormat applies: "c" here, ShortDateFormat for dates, LongTimeFormat for times.
  virtual AnsiString DefaultFormat() const { return "c"; }
  // The text to a value: StrToDateTime here, StrToDate / StrToTime for the other kinds.
  virtual TDateTime ParseText(const AnsiString& Text) const;
  AnsiString GetAsString() const override;
  void SetAsStringValue(const AnsiString& Value) override;
  double GetAsFloat() const override { return GetAsDateTime(); }
  void SetAsFloatValue(double Value) override { SetAsDateTimeValue(Value); }
  TDateTime GetAsDateTime() const override;
  void SetAsDateTimeValue(TDateTime Value) override;
  Variant GetAsVariantValue() const override { return Variant::FromDate(GetAsDateTime()); }
  void SetVarValue(const Variant& Value) override { SetAsDateTimeValue(Value.AsDateTime()); }
  void GetText(AnsiString& Text, bool DisplayText) const override;
  Integer GetDefaultWidth() const override { return 18; }

 private:
  AnsiString FDisplayFormat;
};

class TDateField : public TDateTimeField {
 public:
  explicit TDateField(TComponent* AOwner) : TDateTimeField(AOwner, ftDate) {}
  AnsiString ClassName() const override { return "TDateField"; }
  Integer DataSize() const override { return 4; }

 protected:
  AnsiString DefaultFormat() const override;
  TDateTime ParseText(const AnsiString& Text) const override;
  Integer GetDefaultWidth() const override { return 10; }
};

class TTimeField : public TDateTimeField {
 public:
  explicit TTimeField(TComponent* AOwner) : TDateTimeField(AOwner, ftTime) {}
  AnsiString ClassName() const override { return "TTimeField"; }
  Integer DataSize() const override { return 4; }

 protected:
  AnsiString DefaultFormat() const override;
  TDateTime ParseText(const AnsiString& Text) const override;
  Integer GetDefaultWidth() const override { return 10; }
};
