// TROVADATable, the dataset component of one table of a database: the table's name, the index it is read
// in, the exclusive and read-only open modes, the table's engine field and index definitions, the master
// link, creating, emptying and deleting the table, and the progress events the cursor reports through.
// Main thread only; a temporary cursor it makes is private to one operation and freed before it returns.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "db/components/database_component.h"
#include "db/components/dataset.h"
#include "db/components/dataset_cursor.h"
#include "db/engine/definitions.h"
#include "platform/data/data_link.h"
#include "platform/data/index_defs.h"

class TDataSource;

inline constexpr const char* SMissingTableName = "Missing table name";
inline constexpr const char* SNoIndexForFields = "項目 '%s' のインデックスを持っていません";
inline constexpr const char* SOnePrimaryIndex = "Only one primary index allowed per table";
inline constexpr const char* SDesignMemoryTableFields =
    "You must define at least one field before you can open an in-memory table at design-time";
inline constexpr const char* STooManyTableFields = "A table cannot have more than %d fields";
inline constexpr const char* STooManyIndexes = "A table cannot have more than %d secondary indexes";
inline constexpr const char* STooManyIndexFields = "An index cannot have more than %d fields";

constexpr Integer kMaxTableFields = 1024;
constexpr Integer kMaxTableSecondaryIndexes = 30;

using TProgressEvent = std::function<void(TObject* Sender, Word PercentDone)>;
using TDataLostEvent = std::function<void(TObject* Sender, Byte Cause, const AnsiString& ContextInfo,
                                          bool& Continue, bool& StopAsking)>;

// The names of a ';'-separated field list ("Kcode;Sday"), each trimmed, split by character; empty for a
// blank list.
std::vector<AnsiString> SplitFieldNames(const AnsiString& List);

class TROVADATable : public TROVADADBDataSet {
 public:
  explicit TROVADATable(TComponent* AOwner);
  ~TROVADATable() override;
  AnsiString ClassName() const override { return "TROVADATable"; }

  AnsiString EngineVersion() const;
  void SetEngineVersion(const AnsiString& /*Value*/) {}

  // '/' becomes '\'; a path gives DatabaseName its folder and TableName its file name. Refused while open.
  const AnsiString& TableName() const { return FTableName; }
  void SetTableName(const AnsiString& Value);
  bool Exclusive() const { return FExclusive; }
  void SetExclusive(bool Value);
  // May turn on by itself at open (the engine opened the table read-only).
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value);
  // IndexName and IndexFieldNames share one setting; on an open table a change switches the index at once.
  AnsiString IndexName() const { return FIndexByFields ? AnsiString() : FIndexText; }
  void SetIndexName(const AnsiString& Value) { SetIndex(Value, false); }
  AnsiString IndexFieldNames() const { return FIndexByFields ? FIndexText : AnsiString(); }
  void SetIndexFieldNames(const AnsiString& Value) { SetIndex(Value, !Value.empty()); }
  bool StoreDefs() const { return FStoreDefs; }
  void SetStoreDefs(bool Value) { FStoreDefs = Value; }

  // The table's fields with their engine attributes.
  std::vector<TFieldDefValues>& EngineFieldDefs() { return FEngineFieldDefs; }
  // The engine attributes the platform index definitions do not hold, by index name.
  struct TIndexExtras {
    AnsiString Name;
    TIndexCompression Compression = icNone;
    bool NoKeyStatistics = false;
  };
  std::vector<TIndexExtras>& EngineIndexExtras() { return FIndexExtras; }
  TIndexDefs* IndexDefs() const { return FIndexDefs.get(); }
  void SetIndexDefs(const TIndexDefs* Value);
  void SetFieldDefs(const TFieldDefs* Value);

  // True for an open table without asking the engine.
  bool TableExists();
  // Makes the table from the definitions (engine field definitions, else the data field objects, else
  // FieldDefs; IndexDefs). A non-empty Password makes it encrypted with that password (the caller keeps
  // the password in a setting). More than 1024 fields or 30 secondary indexes are refused.
  void CreateTable(const AnsiString& Password = "");
  void DeleteTable();
  // Removes every record; the table must not be open elsewhere.
  void EmptyTable();
  void InitFieldDefs() override;

  void ImportTable(const AnsiString& FileName, char Delimiter, bool ReadHeaders, const AnsiString& FieldsToImport,
                   const AnsiString& DateFormat, const AnsiString& TimeFormat, char DecimalSeparator) override;
  void ExportTable(const AnsiString& FileName, char Delimiter, bool WriteHeaders, const AnsiString& FieldsToExport,
                   const AnsiString& DateFormat, const AnsiString& TimeFormat, char DecimalSeparator) override;
  void LoadFromStream(TStream* Stream) override;
  void SaveToStream(TStream* Stream) override;

  void DataEvent(TDataEvent Event, std::intptr_t Info) override;
  TDataSource* GetDataSource() const override;

  // ---- Key buffers, ranges and master/detail ----
  TDataSource* MasterSource() const;
  // A source this table is itself linked to: "Circular data links are not allowed".
  void SetMasterSource(TDataSource* Value);
  AnsiString MasterFields() const;
  void SetMasterFields(const AnsiString& Value);
  void SetRangeStart();
  void SetRangeEnd();
  void ApplyRange();
  void CancelRange();
  void GetDetailLinkFields(std::vector<TField*>& MasterFields, std::vector<TField*>& DetailFields) override;

  // ---- Provider support (provider_table.cpp) ----
  AnsiString PSGetTableName() override { return FTableName; }
  // A plain table name of the bound database; a text that names a folder or drive is refused.
  void PSSetCommandText(const AnsiString& CommandText) override;
  std::unique_ptr<TIndexDefs> PSGetIndexDefs(TIndexOptions IndexTypes) override;
  // The index named by IndexName or serving IndexFieldNames, else the primary, else the first unique one.
  std::unique_ptr<TIndexDef> PSGetDefaultOrder() override;
  // The flagged key fields, else the fields of the first unique index.
  AnsiString PSGetKeyFields() override;
  // The values as a range start = end; no parameters cancel the range.
  void PSSetParams(TParams* Params) override;
  // The first index definition with Option whose fields are all fields of the dataset; none when none.
  TIndexDef* FindIndexOfKind(TIndexOption Option);

 protected:
  void AssignRangeParams(const TParams* Params);
  void MasterChanged(TObject* Sender);
  void MasterDisabled(TObject* Sender);
  void SetMasterLinkRange();
  void CheckMasterRange();
  void DoOnNewRecord() override;
  void SaveViewState() override;
  void RestoreViewState() override;
  AnsiString FSavedMasterFields;
  TDataSource* FSavedMasterSource = nullptr;

  // ---- Table component ----
 public:
  TProgressEvent OnImportProgress, OnExportProgress, OnLoadFromStreamProgress, OnSaveToStreamProgress;
  TProgressEvent OnIndexProgress, OnCopyProgress, OnOptimizeProgress, OnAlterProgress;
  TSteppedProgressEvent OnVerifyProgress, OnRepairProgress, OnUpgradeProgress;
  TLogEvent OnVerifyLog, OnRepairLog, OnUpgradeLog;
  TDataLostEvent OnDataLost;

 protected:
  TDataCursor* CreateCursor() override;
  void DestroyCursor() override;
  void ApplyCursorSettings() override;
  void ClearFieldDefs() override;
  void AddFieldDefinition(const TFieldDefValues& Values) override;
  void UpdateIndexDefs() override;
  void DefChanged(TObject* Sender) override;
  bool GetCanModify() override;

  void SetIndex(const AnsiString& Text, bool ByFields);
  AnsiString ResolveIndexName(const AnsiString& Text, bool ByFields);
  // A cursor on the table, opened when Open; the caller gives it back through CloseTempCursor.
  TDataCursor* OpenTempCursor(bool Open, bool Exclusive);
  void CloseTempCursor(TDataCursor* Cursor);
  // Operation on the open cursor or a temporary one, with the file-operation flag set; an active table
  // leaves browse mode first and finds its position again afterwards (Resynchronise: its buffers too).
  void RunFileOperation(bool Resynchronise, const std::function<void(TDataCursor*)>& Operation);
  void AddIndexDef(const TIndexDefValues& Values);
  void FillFieldDefsFromFields();
  void CheckDesignMemoryTable(bool Opening);
  void BuildFieldDescriptor(const TFieldDefValues& Definition, Integer FieldNo, TStoredDescriptor& Descriptor);
  void BuildIndexDescriptor(const TIndexDef* Definition, TStoredDescriptor& Descriptor);

 private:
  std::vector<TFieldDefValues> FEngineFieldDefs;
  std::vector<TIndexExtras> FIndexExtras;
  std::unique_ptr<TIndexDefs> FIndexDefs;
  std::unique_ptr<TMasterDataLink> FMasterLink;
  AnsiString FTableName;
  AnsiString FIndexText;
  bool FIndexByFields = false;
  bool FExclusive = false;
  bool FReadOnly = false;
  bool FStoreDefs = false;
  bool FAddingDefs = false;
  bool FClearingDefs = false;
};
