// The BLOB fields: TBlobField (bytes of any length), TMemoField (text) and TGraphicField (a picture's
// bytes). Their values are not in the record buffer: they are read through the dataset's GetBlobFieldData
// and written through a stream from its CreateBlobStream. Modified says a stream changed the value since the
// record was read. Main thread only, like their dataset.
#pragma once

#include "platform/data/field.h"

class TStream;

class TBlobField : public TField {
 public:
  explicit TBlobField(TComponent* AOwner);
  AnsiString ClassName() const override { return "TBlobField"; }
  bool IsBlob() const override { return true; }
  // ftBlob, ftMemo, ftGraphic or another of the BLOB family.
  TFieldType BlobType() const { return DataType(); }
  void SetBlobType(TFieldType Value) { SetDataType(Value); }
  bool Modified() const { return FModified; }
  void SetModified(bool Value) { FModified = Value; }
  Integer BlobSize() const;
  // Empties the value through a writing stream, as any other new value is written: the BLOB itself becomes
  // empty and NULL. REQUIRES a dataset that gives BLOB streams.
  void Clear() override;
  // The whole value from / into a stream (from its position 0).
  void LoadFromStream(TStream* Stream);
  void SaveToStream(TStream* Stream) const;

 protected:
  TBlobField(TComponent* AOwner, TFieldType Type);
  AnsiString GetAsString() const override;
  // Replaces the whole value; REQUIRES a dataset that gives BLOB streams.
  void SetAsStringValue(const AnsiString& Value) override;
  Variant GetAsVariantValue() const override { return Variant(GetAsString()); }
  void SetVarValue(const Variant& Value) override { SetAsStringValue(Value.AsString()); }
  // In a grid "(BLOB)", "(MEMO)" or "(GRAPHIC)", in lower case when there is no value; the value to edit.
  void GetText(AnsiString& Text, bool DisplayText) const override;

 private:
  bool FModified = false;
};

class TMemoField : public TBlobField {
 public:
  explicit TMemoField(TComponent* AOwner) : TBlobField(AOwner, ftMemo) {}
  AnsiString ClassName() const override { return "TMemoField"; }
};

class TGraphicField : public TBlobField {
 public:
  explicit TGraphicField(TComponent* AOwner) : TBlobField(AOwner, ftGraphic) {}
  AnsiString ClassName() const override { return "TGraphicField"; }
};
