// The definition collections of a dataset: TDefCollection (named items that belong to one dataset and know
// whether they are up to date), TFieldDef / TFieldDefs (the columns the component reports, from which the
// default fields are made). A dataset owns its TFieldDefs; a component refreshes it through Update, which
// asks the dataset's InitFieldDefs when the definitions are out of date. Main thread only.
#pragma once

#include "platform/data/db_types.h"
#include "platform/data/field.h"
#include "platform/rtl/collection.h"

class TDataSet;

// A collection item with a Name, shown by it.
class TNamedItem : public TCollectionItem {
 public:
  explicit TNamedItem(TCollection* Collection) : TCollectionItem(Collection) {}
  AnsiString ClassName() const override { return "TNamedItem"; }
  const AnsiString& Name() const { return FName; }
  virtual void SetName(const AnsiString& Value);

 protected:
  AnsiString GetDisplayName() const override { return FName; }

 private:
  AnsiString FName;
};

class TDefCollection : public TOwnedCollection {
 public:
  TDefCollection(TDataSet* ADataSet, TPersistent* AOwner, TItemClass ItemClass);
  AnsiString ClassName() const override { return "TDefCollection"; }
  TDataSet* DataSet() const { return FDataSet; }
  // Whether the items describe the dataset's current structure.
  bool Updated() const { return FUpdated; }
  void SetUpdated(bool Value) { FUpdated = Value; }
  // The item of that name without regard to case, or nullptr / -1.
  TNamedItem* Find(const AnsiString& AName) const;
  Integer IndexOf(const AnsiString& AName) const;
  std::vector<AnsiString> GetItemNames() const;

 protected:
  // A change is reported to the dataset (DefChanged), which marks the definitions as changed by hand.
  void Update(TCollectionItem* Item) override;

 private:
  TDataSet* FDataSet;
  bool FUpdated = false;
};

class TFieldDef : public TNamedItem {
 public:
  explicit TFieldDef(TCollection* Collection) : TNamedItem(Collection) {}
  AnsiString ClassName() const override { return "TFieldDef"; }
  void Assign(const TPersistent* Source) override;

  Integer FieldNo() const { return FFieldNo; }
  void SetFieldNo(Integer Value) { FFieldNo = Value; Changed(false); }
  TFieldType DataType() const { return FDataType; }
  void SetDataType(TFieldType Value) { FDataType = Value; Changed(false); }
  Integer Size() const { return FSize; }
  void SetSize(Integer Value) { FSize = Value; Changed(false); }
  Integer Precision() const { return FPrecision; }
  void SetPrecision(Integer Value) { FPrecision = Value; Changed(false); }
  TFieldAttributes Attributes() const { return FAttributes; }
  void SetAttributes(TFieldAttributes Value) { FAttributes = Value; Changed(false); }
  // faRequired in Attributes.
  bool Required() const { return FAttributes.Contains(faRequired); }
  void SetRequired(bool Value);
  bool InternalCalcField() const { return FInternalCalcField; }
  void SetInternalCalcField(bool Value) { FInternalCalcField = Value; Changed(false); }

  // The dataset's field class for DataType (nullptr when it has none).
  TFieldClass FieldClass() const;
  // A field of that class for the collection's dataset, owned by Owner, with this definition's name, size,
  // Required and read-only attribute. An unknown type raises "項目 '%s' の型がわかりません", a type with
  // no field class "項目 '%s' はサポートされていない種類です。".
  TField* CreateField(TComponent* Owner);

 private:
  Integer FFieldNo = 0;
  TFieldType FDataType = ftUnknown;
  Integer FSize = 0;
  Integer FPrecision = 0;
  TFieldAttributes FAttributes;
  bool FInternalCalcField = false;
};

class TFieldDefs : public TDefCollection {
 public:
  explicit TFieldDefs(TDataSet* ADataSet);
  AnsiString ClassName() const override { return "TFieldDefs"; }
  TFieldDef* AddFieldDef() { return static_cast<TFieldDef*>(TCollection::Add()); }
  // A new definition numbered after the others. An empty name raises "項目名がありません".
  TFieldDef* Add(const AnsiString& Name, TFieldType DataType, Integer Size = 0, bool Required = false);
  // REQUIRES: a definition of that name, else "項目 '%s' が見つかりません" naming the dataset.
  TFieldDef* Find(const AnsiString& Name) const;
  TFieldDef* Items(Integer Index) const { return static_cast<TFieldDef*>(TCollection::Items(Index)); }
  // Reads the definitions through the dataset when they are not up to date.
  void Update();

 protected:
  using TDefCollection::Update;
};
