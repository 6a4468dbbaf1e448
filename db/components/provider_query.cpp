// The provider operations of TROVADAQuery: its SQL text as the provider's command and its parameters in
// the platform's form.
#include "db/components/query_component.h"
#include "db/engine/engine_params.h"
#include "platform/data/params.h"
#include "platform/rtl/string_list.h"

void TROVADAQuery::PSExecute() { ExecSQL(); }

TParams* TROVADAQuery::PSGetParams() {
  // The list is rebuilt on each call and stays owned by the query, so callers must not free it or
  // keep its items past the next call. Changing it does not touch FParams; values come back
  // through PSSetParams.
  FProviderParams->Clear();
  for (Integer i = 0; i < FParams->Count(); ++i) {
    FProviderParams->CreateParam(ftUnknown, AnsiString(), ptInput)->Assign(FParams->Items(i));
  }
  return FProviderParams.get();
}

void TROVADAQuery::PSSetParams(TParams* Params) {
  // A null or empty list leaves the query's present parameters as they are, but the query is
  // closed either way.
  if (Params != nullptr && Params->Count() > 0) {
    TROVADAParams values;
    for (Integer i = 0; i < Params->Count(); ++i) values.AddParam()->Assign(Params->Items(i));
    SetParams(&values);
  }
  Close();
}

void TROVADAQuery::PSSetCommandText(const AnsiString& CommandText) {
  if (!CommandText.empty()) SQL()->SetText(CommandText);
}

AnsiString TROVADAQuery::PSGetTableName() { return TableNameFromSQL(SQL()->Text()); }

std::unique_ptr<TIndexDef> TROVADAQuery::PSGetDefaultOrder() {
  std::unique_ptr<TIndexDef> order = TROVADADBDataSet::PSGetDefaultOrder();
  // The ORDER BY of the SQL text is consulted only when the inherited order is missing.
  return order != nullptr ? std::move(order) : IndexForOrderBy(SQL()->Text(), this);
}
