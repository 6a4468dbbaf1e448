// The engine side of the statement runner: the parameter values laid out as TQueryStatement takes them.
#include "db/components/provider_statement.h"

#include <cstring>

#include "db/expr/exp_token.h"
#include "db/sql/query_statement.h"
#include "db/storage/field_keys.h"

namespace {

// One descriptor per value and one buffer holding at each descriptor's offset a has-value byte and the
// native value; a BLOB's value is its length and the handle its bytes are looked up by.
class TPackedParams {
 public:
  explicit TPackedParams(const std::vector<TStatementParam>& Params) {
    for (LongWord i = 0; i < Params.size(); ++i) Add(Params[i], i + 1);
  }
  Word Count() const { return static_cast<Word>(FDefinitions.size()); }
  const TFieldDescriptor* Definitions() const { return FDefinitions.data(); }
  const Byte* Values() const { return FValues.data(); }
  TParamBlobLookup Blobs() const {
    return [this](LongWord Handle) -> const AnsiString* {
      return Handle >= 1 && Handle <= FBlobs.size() ? &FBlobs[Handle - 1] : nullptr;
    };
  }

 private:
  void Add(const TStatementParam& Param, LongWord Handle) {
    static constexpr Byte kTypes[] = {kTypeString, kTypeSmallInt, kTypeWord,  kTypeInteger,
                                      kTypeLargeInt, kTypeFloat,  kTypeBoolean, kTypeDate,
                                      kTypeTime,   kTypeTimestamp, kTypeBlob, kTypeBlob};
    TFieldDescriptor definition;
    definition.Name = Param.Name;
    definition.DataType = kTypes[static_cast<size_t>(Param.Kind)];
    definition.Offset = static_cast<Word>(FValues.size());
    std::vector<Byte> value = Param.Native;
    if (Param.Kind == TStatementValueKind::String) {
      value.push_back(0);
    } else if (Param.Kind == TStatementValueKind::Memo || Param.Kind == TStatementValueKind::Blob) {
      if (Param.Kind == TStatementValueKind::Memo) definition.SubType = kSubMemo;
      FBlobs.emplace_back(Param.Native.begin(), Param.Native.end());
      const auto length = static_cast<std::int32_t>(Param.Native.size());
      value.assign(8, 0);
      std::memcpy(value.data(), &length, 4);
      std::memcpy(value.data() + 4, &Handle, 4);
    }
    definition.PhysicalSize = static_cast<Word>(value.size());
    FDefinitions.push_back(definition);
    FValues.push_back(Param.Null ? 0 : 1);
    FValues.insert(FValues.end(), value.begin(), value.end());
  }

  std::vector<TFieldDescriptor> FDefinitions;
  std::vector<Byte> FValues;
  std::vector<AnsiString> FBlobs;
};

}  // namespace

Integer RunStatement(TDataDirectory* Directory, const AnsiString& SQL, const std::vector<TStatementParam>& Params) {
  const TPackedParams packed(Params);
  TQueryStatement statement(Directory);
  statement.Prepare(SQL);
  TDataCursor* result = nullptr;
  AnsiString plan;
  statement.Execute(result, packed.Count(), packed.Definitions(), packed.Count(), packed.Values(), false, plan,
                    false, false, false, packed.Blobs());
  return statement.RowsAffected();
}
