#include "platform/data/provider.h"

#include "platform/data/dataset.h"
#include "platform/data/index_defs.h"

EUpdateError::EUpdateError(const AnsiString& Message, const AnsiString& Context, Integer ErrorCode,
                           Integer PreviousError, std::exception_ptr OriginalException)
    : EDatabaseError(Message),
      FContext(Context),
      FErrorCode(ErrorCode),
      FPreviousError(PreviousError),
      FOriginalException(std::move(OriginalException)) {}

Integer IProviderSupport::PSExecuteStatement(const AnsiString& /*SQL*/, TParams* /*Params*/,
                                             std::unique_ptr<TDataSet>* /*ResultSet*/) {
  TDataSet* dataSet = PSDataSet();
  DatabaseErrorFmt(SProviderSQLNotSupported, {dataSet->ClassName()}, dataSet);
}

AnsiString IProviderSupport::PSGetKeyFields() {
  AnsiString result;
  TFields* fields = PSDataSet()->Fields();
  for (Integer i = 0; i < fields->Count(); ++i) {
    TField* field = fields->Fields(i);
    if (!field->ProviderFlags().Contains(pfInKey)) continue;
    if (!result.empty()) result += ';';
    result += field->FieldName();
  }
  return result;
}

std::unique_ptr<TIndexDef> IProviderSupport::PSGetDefaultOrder() { return nullptr; }

std::unique_ptr<TIndexDefs> IProviderSupport::PSGetIndexDefs(TIndexOptions /*IndexTypes*/) { return nullptr; }

std::unique_ptr<EUpdateError> IProviderSupport::PSGetUpdateException(std::exception_ptr E,
                                                                     const EUpdateError* Prev) {
  const Integer previous = Prev != nullptr ? Prev->ErrorCode() : 0;
  try {
    std::rethrow_exception(E);
  } catch (const EUpdateError& error) {
    return std::make_unique<EUpdateError>(error.Message(), error.Context(), error.ErrorCode(), previous, E);
  } catch (const Exception& error) {
    return std::make_unique<EUpdateError>(error.Message(), AnsiString(), 0, previous, E);
  } catch (const std::exception& error) {
    return std::make_unique<EUpdateError>(AnsiString(error.what()), AnsiString(), 0, previous, E);
  }
}

std::unique_ptr<TIndexDefs> SelectIndexDefs(const TIndexDefs& Source, TIndexOptions IndexTypes) {
  auto result = std::make_unique<TIndexDefs>(nullptr);
  for (Integer i = 0; i < Source.Count(); ++i) {
    const TIndexDef* def = Source.Items(i);
    if (!IndexTypes.Empty() && (def->Options() - (def->Options() - IndexTypes)).Empty()) continue;
    result->AddIndexDef()->Assign(def);
  }
  return result;
}
