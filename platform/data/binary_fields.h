// The byte-array fields: TBytesField (Size bytes natively) and TVarBytesField (a 16-bit length and up to
// Size bytes). Their variant is an array of Byte values; their text is the bytes themselves. Main thread
// only, like their dataset.
#pragma once

#include "platform/data/field.h"

class TBinaryField : public TField {
 public:
  AnsiString ClassName() const override { return "TBinaryField"; }

 protected:
  TBinaryField(TComponent* AOwner, TFieldType Type);
  // The bytes held, and storing bytes (cut to Size).
  virtual bool GetBytes(AnsiString& Bytes) const = 0;
  virtual void SetBytes(const AnsiString& Bytes) = 0;
  AnsiString GetAsString() const override;
  void SetAsStringValue(const AnsiString& Value) override { SetBytes(Value); }
  Variant GetAsVariantValue() const override;
  // A string, or an array of whole numbers 0..255; anything else raises
  // "Invalid variant type or size for field '%s'".
  void SetVarValue(const Variant& Value) override;
  // "(Bytes)" or "(VarBytes)" in a grid, the bytes to edit.
  void GetText(AnsiString& Text, bool DisplayText) const override;
};

class TBytesField : public TBinaryField {
 public:
  explicit TBytesField(TComponent* AOwner) : TBinaryField(AOwner, ftBytes) {}
  AnsiString ClassName() const override { return "TBytesField"; }
  Integer DataSize() const override { return Size(); }

 protected:
  bool GetBytes(AnsiString& Bytes) const override;
  // Fewer bytes than Size are padded with zeros.
  void SetBytes(const AnsiString& Bytes) override;
};

class TVarBytesField : public TBinaryField {
 public:
  explicit TVarBytesField(TComponent* AOwner) : TBinaryField(AOwner, ftVarBytes) {}
  AnsiString ClassName() const override { return "TVarBytesField"; }
  Integer DataSize() const override { return Size() + 2; }

 protected:
  bool GetBytes(AnsiString& Bytes) const override;
  void SetBytes(const AnsiString& Bytes) override;
};
