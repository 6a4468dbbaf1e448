/*
 * Builds the fixed type and subtype sets for checking operands, and turns such sets or a mask of
 * node kinds into the lists shown in error texts. Each group is a function-local static, built on
 * its first call and returned by reference afterwards. Both text functions collect names in table
 * order and share one joining helper.
 */
#include "db/expr/type_sets.h"

#include <vector>

#include "db/expr/exp_token.h"

namespace {

TTypeCheck Make(TTypeSet types, TTypeSet subtypes) { return TTypeCheck{types, subtypes}; }

// The caller passes the count that decides about "or" separately, because NULL does not count:
// NULL and Date give "NULL, Date", while NULL, Date and Time give "NULL, Date, or Time".
AnsiString JoinNames(const std::vector<AnsiString>& names, size_t named) {
  // The last space becomes " or " once two names (besides NULL) are in the list.
  AnsiString text;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += (named >= 2 && i + 1 == names.size()) ? ", or " : ", ";
    text += names[i];
  }
  return text;
}

}  // namespace

const TTypeCheck& AnyTypes() {
  static const TTypeCheck check =
      Make(TTypeSet{15, 18}.AddRange(1, 12), TTypeSet{0, 21, 22, 26, 29, 31, 50});
  return check;
}

const TTypeCheck& NumericTypes() {
  static const TTypeCheck check = Make(TTypeSet{5, 6, 7, 8, 12, 18}, TTypeSet{0, 21, 29});
  return check;
}

const TTypeCheck& IntegralTypes() {
  static const TTypeCheck check = Make(TTypeSet{5, 6, 12, 18}, TTypeSet{0, 29});
  return check;
}

// The integral group plus type 4, with the same subtypes.
const TTypeCheck& BoolLikeTypes() {
  static const TTypeCheck check = Make(TTypeSet{4, 5, 6, 12, 18}, TTypeSet{0, 29});
  return check;
}

const TTypeCheck& DateTimeTypes() {
  static const TTypeCheck check = Make(TTypeSet{2, 10, 11}, TTypeSet{0});
  return check;
}

const TTypeCheck& BlobTypes() {
  static const TTypeCheck check = Make(TTypeSet{3}, TTypeSet{0, 22, 26});
  return check;
}

// Both sets are empty, so TypeListText gives just "NULL expression" for it.
const TTypeCheck& NoTypes() {
  static const TTypeCheck check;
  return check;
}

AnsiString TypeListText(const TTypeCheck& check) {
  static const struct {
    const char* name;
    Byte type;
    Byte subtype;
  } kNames[] = {
      {"FixedChar", kTypeString, kSubFixedChar}, {"GUID", kTypeString, kSubGuid},
      {"String", kTypeString, 0},                {"Bytes", kTypeBytes, 0},
      {"VarBytes", kTypeVarBytes, 0},            {"Boolean", kTypeBoolean, 0},
      {"SmallInt", kTypeSmallInt, 0},            {"Word", kTypeWord, 0},
      {"AutoInc", kTypeInteger, kSubAutoInc},    {"Integer", kTypeInteger, 0},
      {"LargeInt", kTypeLargeInt, 0},            {"Currency", kTypeFloat, kSubCurrency},
      {"Float", kTypeFloat, 0},                  {"BCD", kTypeBcd, 0},
      {"Date", kTypeDate, 0},                    {"Time", kTypeTime, 0},
      {"Timestamp", kTypeTimestamp, 0},          {"Memo", kTypeBlob, kSubMemo},
      {"Graphic", kTypeBlob, kSubGraphic},       {"BLOB", kTypeBlob, 0},
  };
  std::vector<AnsiString> names{"NULL"};
  for (const auto& entry : kNames) {
    // Type and subtype are tested independently, so a type with several rows is named once for
    // each of its subtypes in the set.
    if (check.Types.Contains(entry.type) && check.SubTypes.Contains(entry.subtype)) names.push_back(entry.name);
  }
  return JoinNames(names, names.size() - 1) + " expression";
}

AnsiString KindListText(Word kinds) {
  static const char* const kNames[] = {nullptr,           "unary operator", "binary operator",
                                       "compare operator", "extended binary operator",
                                       "column name",      "constant value", nullptr,
                                       "function name"};
  std::vector<AnsiString> names;
  // The kind is both the bit number and the index into kNames, hence the empty slot 0. Bits 5 and
  // 6 (0x60) give "column name, or constant value"; bit 7 has no name and is skipped.
  for (Integer kind = 1; kind <= 8; ++kind) {
    if ((kinds & (1u << kind)) && kNames[kind]) names.push_back(kNames[kind]);
  }
  return JoinNames(names, names.size());
}
