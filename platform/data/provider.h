// The provider protocol of the data-access layer: the operations a provider calls on a dataset to publish
// its records and apply the changes its clients send back (IProviderSupport), what kind of change a record
// is (TUpdateKind), what a handler did with it (TUpdateAction) and the error a failed change is reported
// with (EUpdateError). A dataset component takes IProviderSupport as a second base and overrides the
// operations it can answer; the defaults here are the platform's answers. Main thread only.
#pragma once

#include <exception>
#include <memory>

#include "platform/data/db_errors.h"
#include "platform/data/db_types.h"

class TDataSet;
class TIndexDef;
class TIndexDefs;
class TParams;

enum TUpdateKind { ukModify, ukInsert, ukDelete };
enum TUpdateAction { uaFail, uaAbort, uaSkip, uaRetry, uaApplied };

inline constexpr const char* SProviderSQLNotSupported = "SQL not supported: %s";  // class name
inline constexpr const char* SProviderExecuteNotSupported = "Execute not supported: %s";  // class name

// A change the provider could not apply: the message and context of the cause, the cause's error code,
// the error code of the error before it in the same apply (0 for the first) and the cause itself.
class EUpdateError : public EDatabaseError {
 public:
  EUpdateError(const AnsiString& Message, const AnsiString& Context, Integer ErrorCode, Integer PreviousError,
               std::exception_ptr OriginalException);
  const AnsiString& Context() const { return FContext; }
  Integer ErrorCode() const { return FErrorCode; }
  Integer PreviousError() const { return FPreviousError; }
  // The exception the change failed with; rethrow it to inspect it.
  std::exception_ptr OriginalException() const { return FOriginalException; }

 private:
  AnsiString FContext;
  Integer FErrorCode;
  Integer FPreviousError;
  std::exception_ptr FOriginalException;
};

class IProviderSupport {
 public:
  virtual ~IProviderSupport() = default;

  // ---- Transactions ----
  virtual bool PSInTransaction() { return false; }
  virtual void PSStartTransaction() {}
  virtual void PSEndTransaction(bool /*Commit*/) {}

  // ---- Statements ----
  virtual bool PSIsSQLBased() { return false; }
  virtual bool PSIsSQLSupported() { return false; }
  // Runs the dataset's own command. Here: SProviderExecuteNotSupported.
  virtual void PSExecute();
  // Runs SQL with Params (may be nullptr) and answers the rows it affected; when ResultSet is given it
  // receives a new dataset on the statement's result, which the caller frees. Here: SProviderSQLNotSupported.
  virtual Integer PSExecuteStatement(const AnsiString& SQL, TParams* Params,
                                     std::unique_ptr<TDataSet>* ResultSet = nullptr);
  virtual AnsiString PSGetQuoteChar() { return AnsiString(); }
  virtual AnsiString PSGetTableName() { return AnsiString(); }
  virtual void PSSetCommandText(const AnsiString& /*CommandText*/) {}
  virtual void PSSetParams(TParams* /*Params*/) {}
  virtual TParams* PSGetParams() { return nullptr; }
  // Reads the data again on the provider's next fetch.
  virtual void PSReset() {}

  // ---- Keys and order ----
  // The ';'-separated key fields; here those flagged pfInKey.
  virtual AnsiString PSGetKeyFields();
  // The index the records come in by default, as a new definition without collection; none here.
  virtual std::unique_ptr<TIndexDef> PSGetDefaultOrder();
  // A new collection of the indexes with any of IndexTypes (all for an empty set); none here.
  virtual std::unique_ptr<TIndexDefs> PSGetIndexDefs(TIndexOptions IndexTypes);

  // ---- Applying changes ----
  // Applies one change of Delta's current record itself; false leaves it to the provider. None here.
  virtual bool PSUpdateRecord(TUpdateKind /*UpdateKind*/, TDataSet* /*Delta*/) { return false; }
  // The update error E (the exception being handled) is reported with; Prev is the error before it in the
  // same apply, or nullptr. Here: an EUpdateError keeps its context and code, any other gets code 0.
  virtual std::unique_ptr<EUpdateError> PSGetUpdateException(std::exception_ptr E, const EUpdateError* Prev);

 protected:
  // The dataset the operations answer for: the object that derives from this interface.
  virtual TDataSet* PSDataSet() = 0;
};

// The platform's readings of a statement text, for datasets whose command is SQL. Quoted texts and
// parenthesised parts are passed over.
// The table after the first FROM when it is the statement's only table (no list, no JOIN); else empty.
AnsiString TableNameFromSQL(const AnsiString& SQL);
// The order of the statement's ORDER BY as a new definition without collection (DESC items go into
// DescFields; a column number names the dataset's field of that position); none without ORDER BY.
std::unique_ptr<TIndexDef> IndexForOrderBy(const AnsiString& SQL, TDataSet* DataSet);

// Copies of the definitions of Source with any of IndexTypes (all for an empty set), in a new collection
// that belongs to no dataset.
std::unique_ptr<TIndexDefs> SelectIndexDefs(const TIndexDefs& Source, TIndexOptions IndexTypes);
