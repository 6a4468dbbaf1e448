// The declarations of the custom functions that filters and SQL may call by name: the engine component's
// Functions collection (TROVADAFunctions of TROVADAFunction items, each with a TROVADAFunctionParams
// collection of TROVADAFunctionParam items) and the table of entries the engine core receives when it starts.
// Items of one name share the definition of the first of them. The collections are edited only while the
// engine is inactive, on the thread that owns the engine component.
#pragma once

#include <vector>

#include "db/expr/custom_function_table.h"
#include "platform/data/db_types.h"
#include "platform/rtl/collection.h"

class TROVADAEngine;

namespace rovada_msg {
inline constexpr const char* SFunctionNotFound = "Function '%s' not found";
inline constexpr const char* SNoFunctionResultType = "No function result type for function '%s'";
inline constexpr const char* SNoFunctionParamType = "Function parameter data type missing for function '%s'";
inline constexpr const char* STooManyFunctionParams = "Function '%s' cannot have more than %d parameters";
inline constexpr const char* STooManyFunctions = "The engine cannot take more than %d custom functions";
}  // namespace rovada_msg

// A function name reaches the engine cut to this many bytes (never inside a double-byte character).
constexpr Integer kMaxFunctionNameLength = 128;

// The engine type of a platform field type as a function declaration uses it; 0 for ftUnknown and for the
// types the engine has no column for (cursor, ADT, array, reference, dataset and the like).
Byte FunctionEngineType(TFieldType DataType, Byte& SubType);

class TROVADAFunctionParam : public TCollectionItem {
 public:
  explicit TROVADAFunctionParam(TCollection* Collection) : TCollectionItem(Collection) {}
  AnsiString ClassName() const override { return "TROVADAFunctionParam"; }

  TFieldType DataType() const { return FDataType; }
  // A change is refused while the engine is active.
  void SetDataType(TFieldType Value);
  void Assign(const TPersistent* Source) override;

 private:
  TFieldType FDataType = ftUnknown;
};

class TROVADAFunctionParams : public TOwnedCollection {
 public:
  explicit TROVADAFunctionParams(TPersistent* Owner);
  AnsiString ClassName() const override { return "TROVADAFunctionParams"; }
  TROVADAFunctionParam* Items(Integer Index) const { return static_cast<TROVADAFunctionParam*>(TCollection::Items(Index)); }
  TROVADAFunctionParam* AddParam() { return static_cast<TROVADAFunctionParam*>(Add()); }
  // Refused while the engine is active.
  void Assign(const TPersistent* Source) override;

 protected:
  void AssignTo(TPersistent* Dest) const override;
};

class TROVADAFunction : public TCollectionItem {
 public:
  explicit TROVADAFunction(TCollection* Collection);
  ~TROVADAFunction() override;
  AnsiString ClassName() const override { return "TROVADAFunction"; }

  // The item that holds this function's definition: the first item of the collection with the same name,
  // or the item itself. Cached until the collection changes.
  TROVADAFunction* GetReference() const;
  void ClearReference() const { FReference = nullptr; }

  // Reads and writes go to the reference; a change is refused while the engine is active.
  const AnsiString& Name() const { return GetReference()->FName; }
  void SetName(const AnsiString& Value);
  TFieldType ResultType() const { return GetReference()->FResultType; }
  void SetResultType(TFieldType Value);
  TROVADAFunctionParams* Params() const { return GetReference()->FParams; }
  void SetParams(const TROVADAFunctionParams* Value);
  void Assign(const TPersistent* Source) override;

 protected:
  AnsiString GetDisplayName() const override;

 private:
  friend class TROVADAFunctions;
  AnsiString FName;
  TFieldType FResultType = ftUnknown;
  TROVADAFunctionParams* FParams;
  mutable TROVADAFunction* FReference = nullptr;
};

class TROVADAFunctions : public TOwnedCollection {
 public:
  // Owner: the engine component (asked whether a change is allowed), or nullptr.
  explicit TROVADAFunctions(TROVADAEngine* Owner);
  AnsiString ClassName() const override { return "TROVADAFunctions"; }

  // The reference of the item at Index.
  TROVADAFunction* Items(Integer Index) const;
  TROVADAFunction* AddFunction() { return static_cast<TROVADAFunction*>(Add()); }
  // The first item whose own name equals Name, case ignored; nullptr when none.
  TROVADAFunction* FindFunction(const AnsiString& Name) const;
  // As FindFunction; none raises SFunctionNotFound.
  TROVADAFunction* FindFunctionChecked(const AnsiString& Name) const;
  // One entry per item in order, built from its reference; returns their count. Refuses an item without a
  // usable result or parameter type, one with more than kMaxCustomFunctionParams parameters, and more than
  // Capacity functions (the engine's table is never overrun).
  Integer BuildDescriptors(std::vector<TCustomFunctionEntry>& Descriptors, Integer Capacity) const;
  // Refused while the engine is active.
  void Assign(const TPersistent* Source) override;

  // Raises SEngineActive while the owning engine runs (skipped while it is being loaded).
  void CheckEngineInactive() const;

 protected:
  void AssignTo(TPersistent* Dest) const override;
  void Update(TCollectionItem* Item) override;
  void Notify(TCollectionItem* Item, TCollectionNotification Action) override;

 private:
  void ClearReferences() const;
  TROVADAEngine* FEngine;
};
