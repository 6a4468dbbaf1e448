// TIndexDef / TIndexDefs: the indexes a dataset component reports (name, the ';'-separated field list, the
// descending and case-insensitive fields, the options ixPrimary, ixUnique, ixDescending, ixCaseInsensitive,
// ixExpression, ixNonMaintained). The dataset that owns the collection refreshes it through Update (its
// UpdateIndexDefs). Main thread only.
#pragma once

#include "platform/data/field_defs.h"

class TIndexDef : public TNamedItem {
 public:
  explicit TIndexDef(TCollection* Collection) : TNamedItem(Collection) {}
  AnsiString ClassName() const override { return "TIndexDef"; }
  void Assign(const TPersistent* Source) override;

  const AnsiString& Fields() const { return FFields; }
  void SetFields(const AnsiString& Value) { FFields = Value; Changed(false); }
  const AnsiString& DescFields() const { return FDescFields; }
  // Fields sorted descending; a non-empty list makes the index ixDescending.
  void SetDescFields(const AnsiString& Value);
  const AnsiString& CaseInsFields() const { return FCaseInsFields; }
  void SetCaseInsFields(const AnsiString& Value) { FCaseInsFields = Value; Changed(false); }
  const AnsiString& Expression() const { return FExpression; }
  void SetExpression(const AnsiString& Value) { FExpression = Value; Changed(false); }
  TIndexOptions Options() const { return FOptions; }
  // ixDescending without descending fields makes every field descending (DescFields := Fields).
  void SetOptions(TIndexOptions Value);

 private:
  AnsiString FFields, FDescFields, FCaseInsFields, FExpression;
  TIndexOptions FOptions;
};

class TIndexDefs : public TDefCollection {
 public:
  explicit TIndexDefs(TDataSet* ADataSet);
  AnsiString ClassName() const override { return "TIndexDefs"; }
  TIndexDef* AddIndexDef() { return static_cast<TIndexDef*>(TCollection::Add()); }
  // A name already in the collection raises "インデックス名 '%s' が重複しています".
  TIndexDef* Add(const AnsiString& Name, const AnsiString& Fields, TIndexOptions Options);
  TIndexDef* Items(Integer Index) const { return static_cast<TIndexDef*>(TCollection::Items(Index)); }
  // REQUIRES: an index of that name, else "インデックス 'name' が見つかりません".
  TIndexDef* Find(const AnsiString& Name) const;
  // The index serving a field list: first one whose fields are exactly the list (case ignored), else one
  // whose fields start with the list followed by ';'; descending and expression indexes never serve, and
  // with CaseInsensitive only ixCaseInsensitive ones do. nullptr when none.
  TIndexDef* GetIndexForFields(const AnsiString& Fields, bool CaseInsensitive) const;
  // As GetIndexForFields(Fields, false), raising "項目 '%s' のインデックスを持っていません" when none.
  TIndexDef* FindIndexForFields(const AnsiString& Fields) const;
  // Reads the indexes through the dataset (UpdateIndexDefs).
  void Update();

 protected:
  using TDefCollection::Update;
};
