// TBooleanField: a 16-bit native value (0 False, anything else True; written as 0 or 1) shown with the two
// texts of DisplayValues ("True;False" by default). Text is read back by either text or any leading part of
// it, without regard to case. Main thread only, like its dataset.
#pragma once

#include "platform/data/field.h"

class TBooleanField : public TField {
 public:
  explicit TBooleanField(TComponent* AOwner);
  AnsiString ClassName() const override { return "TBooleanField"; }
  Integer DataSize() const override { return 2; }
  // "TrueText;FalseText".
  AnsiString DisplayValues() const { return FTrueText + ";" + FFalseText; }
  void SetDisplayValues(const AnsiString& Value);

 protected:
  AnsiString GetAsString() const override;
  // Empty clears; an unknown text raises EConvertError "'%s' is not a valid boolean value for field '%s'".
  void SetAsStringValue(const AnsiString& Value) override;
  bool GetAsBoolean() const override;
  void SetAsBooleanValue(bool Value) override;
  Variant GetAsVariantValue() const override { return Variant(GetAsBoolean()); }
  void SetVarValue(const Variant& Value) override { SetAsBooleanValue(Value.AsBoolean()); }
  Integer GetDefaultWidth() const override { return 5; }

 private:
  AnsiString FTrueText, FFalseText;
};
