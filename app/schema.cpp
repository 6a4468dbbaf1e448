/*
 * Holds the field and index lists of each table as constant arrays and gathers them in
 * kSchemaTables, which the routines below read. CreateSchemaTable copies one entry into a table
 * component's definition lists and then creates the table; SchemaDifferences goes the other way
 * and compares an open table's definitions with an entry, fields by position and indexes by
 * content. A field's number is simply its position in its array, so inserting or moving a field
 * changes the numbers of those after it.
 */
#include "app/schema.h"

#include "db/components/table_component.h"
#include "platform/data/field_defs.h"
#include "platform/data/index_defs.h"
#include "platform/rtl/format.h"
#include "platform/rtl/strings.h"

// These two names are repeated as literals in the index lists below. Records are put in index
// order by index name, so both spellings must change together.
const char* const kKcodeIndexName = "Kcode";
const char* const kSsavSubIndexName = "K_SsabNo";

namespace {

// Field types as the tables use them: str is a text of 20 characters.
constexpr TFieldType kAutoInc = ftAutoInc;
constexpr TFieldType kInt = ftInteger;
constexpr TFieldType kSmallInt = ftSmallint;
constexpr TFieldType kWord = ftWord;
constexpr TFieldType kFloat = ftFloat;
constexpr TFieldType kDate = ftDate;
constexpr TFieldType kBool = ftBoolean;
constexpr TFieldType kMemo = ftMemo;
constexpr TFieldType kStr = ftString;
constexpr Integer kStrSize = 20;

// The field count, 26 here, is derived from the initializer. The test states it again, as it does
// for Kdata and K_Ssav, so adding a field means changing the number there too.
constexpr TSchemaField kRdataFields[] = {
    {"Id", kAutoInc, 0, false},      {"Rcode", kStr, 10, false},     {"Rname", kStr, 40, true},
    {"Rkana", kStr, kStrSize, false}, {"Shokuzai", kStr, 40, false}, {"Shushoku", kFloat, 0, false},
    {"Fukusai", kFloat, 0, false},   {"Shusai", kFloat, 0, false},   {"Milk", kFloat, 0, false},
    {"Fruit", kFloat, 0, false},     {"Sikou", kFloat, 0, false},    {"Kasi", kFloat, 0, false},
    {"Kcal", kFloat, 0, false},      {"Salt", kFloat, 0, false},     {"Water", kFloat, 0, false},
    {"gr", kFloat, 0, false},        {"Prot", kFloat, 0, false},     {"Fat", kFloat, 0, false},
    {"Carbo", kFloat, 0, false},     {"K", kFloat, 0, false},        {"P", kFloat, 0, false},
    {"Gazou", kStr, kStrSize, false}, {"Bunrui", kStr, 40, false},   {"Yb1", kFloat, 0, false},
    {"Yb2", kFloat, 0, false},       {"YbStr", kStr, 50, false},
};

// Kcode is required here, while the tables that refer to a client by the same 10 characters leave
// it optional. This table is indexed by Id alone.
constexpr TSchemaField kKdataFields[] = {
    {"Id", kAutoInc, 0, false},    {"Kcode", kStr, 10, true},     {"Name", kStr, 30, false},
    {"Yomi", kStr, 14, false},     {"Sex", kSmallInt, 0, false},  {"Bday", kDate, 0, false},
    {"Tosi", kWord, 0, false},     {"Tday", kDate, 0, false},     {"Tel1", kStr, 15, false},
    {"Tel2", kStr, 15, false},     {"Fax", kStr, 15, false},      {"Madd", kStr, 40, false},
    {"Yubin", kStr, 12, false},    {"Jyusho1", kStr, 40, false},  {"Jyusho2", kStr, 40, false},
    {"Chikucood", kStr, 14, false}, {"Br0", kStr, 80, false},     {"Br1", kStr, 80, false},
    {"Br2", kStr, 80, false},      {"Br3", kStr, 80, false},      {"Y1", kStr, 80, false},
    {"Y2", kStr, 80, false},       {"Mem0", kMemo, 0, false},     {"YCode", kStr, 10, false},
    {"SanshouF", kBool, 0, false}, {"Yf1", kBool, 0, false},      {"Yf2", kBool, 0, false},
    {"Yf3", kBool, 0, false},      {"ICode", kStr, 5, false},     {"MeilId", kStr, 15, false},
};

constexpr TSchemaField kKaradaFields[] = {
    {"Id", kAutoInc, 0, false},     {"Kcode", kStr, 10, false},  {"Hkday", kDate, 0, false},
    {"Kyoudo", kSmallInt, 0, false}, {"Sinchou", kFloat, 0, false}, {"Taijyu", kFloat, 0, false},
    {"Fukui", kFloat, 0, false},    {"BMI", kFloat, 0, false},    {"K1", kFloat, 0, false},
    {"K2", kFloat, 0, false},       {"K3", kFloat, 0, false},
};

constexpr TSchemaField kMsavFields[] = {
    {"Id", kAutoInc, 0, false},   {"Kcode", kStr, 10, false},  {"Hsday", kDate, 0, false},
    {"Taijyu", kFloat, 0, false}, {"Shushoku", kFloat, 0, false}, {"Fukusai", kFloat, 0, false},
    {"Shusai", kFloat, 0, false}, {"Milk", kFloat, 0, false},  {"Fruit", kFloat, 0, false},
    {"Sikou", kFloat, 0, false},  {"kasi", kFloat, 0, false},  {"Kcal", kFloat, 0, false},
    {"Salt", kFloat, 0, false},   {"Water", kFloat, 0, false}, {"gr", kFloat, 0, false},
    {"Prot", kFloat, 0, false},   {"Fat", kFloat, 0, false},   {"Carbo", kFloat, 0, false},
    {"K", kFloat, 0, false},      {"P", kFloat, 0, false},     {"Z1", kFloat, 0, false},
    {"Z2", kFloat, 0, false},     {"Z3", kFloat, 0, false},
};

// Karada_Id and Msav_Id are plain integers: the schema declares no link between tables, so nothing
// here keeps them pointing at existing records.
constexpr TSchemaField kSsavFields[] = {
    {"Id", kAutoInc, 0, false},         {"Kcode", kStr, 10, false},   {"Sday", kDate, 0, false},
    {"LabelStr", kStr, kStrSize, false}, {"Karada_Id", kInt, 0, false}, {"Msav_Id", kInt, 0, false},
    {"Shushoku", kFloat, 0, false},     {"Fukusai", kFloat, 0, false}, {"Shusai", kFloat, 0, false},
    {"Milk", kFloat, 0, false},         {"Fruit", kFloat, 0, false},   {"Sikou", kFloat, 0, false},
    {"kasi", kFloat, 0, false},         {"Kcal", kFloat, 0, false},    {"Salt", kFloat, 0, false},
    {"Water", kFloat, 0, false},        {"gr", kFloat, 0, false},      {"gA", kFloat, 0, false},
    {"gH", kFloat, 0, false},           {"gY", kFloat, 0, false},      {"gK", kFloat, 0, false},
    {"Hyouka", kWord, 0, false},        {"imgA", kStr, 21, false},     {"imgH", kStr, 21, false},
    {"imgY", kStr, 21, false},          {"imgK", kStr, 21, false},     {"Rmemo", kMemo, 0, false},
};

// K_SsavId and Gno are named by the secondary index in kSsavSubIndexes, so renaming either field
// means changing that list as well.
constexpr TSchemaField kSsavSubFields[] = {
    {"jno", kAutoInc, 0, false}, {"K_SsavId", kInt, 0, false}, {"dn1", kInt, 0, false},
    {"dn2", kInt, 0, false},     {"Gno", kWord, 0, false},     {"Rcood", kStr, 10, false},
    {"Z1", kFloat, 0, false},    {"Z2", kFloat, 0, false},
};

constexpr TSchemaField kTaijyuuFields[] = {
    {"Id", kAutoInc, 0, false},   {"Kcode", kStr, 10, false},  {"Hkday", kDate, 0, false},
    {"TjAsa1", kFloat, 0, false}, {"TjYru1", kFloat, 0, false}, {"Y1", kFloat, 0, false},
    {"Y2", kFloat, 0, false},     {"Y3", kFloat, 0, false},    {"St1", kStr, 10, false},
    {"St2", kStr, 10, false},
};

constexpr TSchemaField kMasCoodFields[] = {
    {"m_Id", kAutoInc, 0, false},          {"m_CdNo", kInt, 0, false},           {"m_Sex", kStr, 10, false},
    {"m_ChikuCood", kStr, kStrSize, false}, {"m_Kyoudo", kStr, kStrSize, false}, {"m_Himan", kStr, 14, false},
    {"m_Metabo", kStr, kStrSize, false},   {"m_ShuBetu", kStr, kStrSize, false}, {"m_b0", kStr, 14, false},
    {"m_b1", kStr, 14, false},             {"m_b2", kStr, 14, false},            {"m_b3", kStr, 14, false},
    {"m_y0", kStr, kStrSize, false},       {"m_y1", kStr, kStrSize, false},      {"m_y2", kStr, kStrSize, false},
    {"m_y3", kStr, kStrSize, false},       {"m_y4", kStr, kStrSize, false},
};

// The 19 fields from Shushoku to Z3 have the same names and order as in kMsavFields, but start at
// number 2 here and at 4 there. Kcal is thus field 9 in this table and field 11 in K_Msav, so
// numbers cannot be shared between the two.
constexpr TSchemaField kMasSavDataFields[] = {
    {"Id", kAutoInc, 0, false},     {"shubetu", kInt, 0, false}, {"Shushoku", kFloat, 0, false},
    {"Fukusai", kFloat, 0, false},  {"Shusai", kFloat, 0, false}, {"Milk", kFloat, 0, false},
    {"Fruit", kFloat, 0, false},    {"Sikou", kFloat, 0, false}, {"kasi", kFloat, 0, false},
    {"Kcal", kFloat, 0, false},     {"Salt", kFloat, 0, false},  {"Water", kFloat, 0, false},
    {"gr", kFloat, 0, false},       {"Prot", kFloat, 0, false},  {"Fat", kFloat, 0, false},
    {"Carbo", kFloat, 0, false},    {"K", kFloat, 0, false},     {"P", kFloat, 0, false},
    {"Z1", kFloat, 0, false},       {"Z2", kFloat, 0, false},    {"Z3", kFloat, 0, false},
};

constexpr TSchemaField kByou2Fields[] = {
    {"Id", kAutoInc, 0, false}, {"KCode", kStr, 10, false}, {"Hkday", kDate, 0, false},
    {"Bi0", kInt, 0, false},    {"Bm0", kMemo, 0, false},   {"Bi1", kInt, 0, false},
    {"Bm1", kMemo, 0, false},   {"Bi2", kInt, 0, false},    {"Bm2", kMemo, 0, false},
    {"Kh0", kStr, 60, false},   {"Kh1", kStr, 60, false},   {"Kh2", kStr, 200, false},
    {"Kh3", kStr, 100, false},  {"Kh4", kStr, 100, false},  {"JinM", kMemo, 0, false},
    {"EiyM", kMemo, 0, false},
};

constexpr TSchemaIndex kIdIndex[] = {{"", "Id", true}};
// A separate list is needed because the key field of this table is called m_Id, not Id.
constexpr TSchemaIndex kMasCoodIndexes[] = {{"", "m_Id", true}};
// Id as the second part of the key orders records that share a Kcode, which need not be unique as
// the index is not primary.
constexpr TSchemaIndex kPerClientIndexes[] = {{"", "Id", true}, {"Kcode", "Kcode;Id", false}};
// Same shape as kPerClientIndexes, but with the field name spelled as kByou2Fields spells it.
constexpr TSchemaIndex kByou2Indexes[] = {{"", "Id", true}, {"Kcode", "KCode;Id", false}};
constexpr TSchemaIndex kSsavSubIndexes[] = {{"", "jno", true}, {"K_SsabNo", "K_SsavId;Gno", false}};

// Taking the array by reference lets the compiler deduce N, so the count follows the initializer.
// A plain pointer does not match and fails to compile.
template <size_t N>
constexpr Integer Count(const TSchemaField (&)[N]) {
  return static_cast<Integer>(N);
}
template <size_t N>
constexpr Integer Count(const TSchemaIndex (&)[N]) {
  return static_cast<Integer>(N);
}

// Passes each array once and derives its count from it, so that a pointer and its count cannot
// come from different arrays.
#define TAVELIN_SCHEMA_TABLE(name, component, fields, indexes) \
  { name, component, fields, Count(fields), indexes, Count(indexes) }

}  // namespace

// The order must match TSchemaTableId, because TableSchema uses the enumerator as the index. An
// entry too many fails to compile, but one too few compiles and leaves a last entry with null
// pointers and zero counts, so kSchemaTableCount has to change with the list.
const TTableSchema kSchemaTables[kSchemaTableCount] = {
    TAVELIN_SCHEMA_TABLE("Rdata", "Cook_Tb", kRdataFields, kIdIndex),
    TAVELIN_SCHEMA_TABLE("Kdata", "Knj_Tb", kKdataFields, kIdIndex),
    TAVELIN_SCHEMA_TABLE("K_Karada", "K_karadaTb", kKaradaFields, kPerClientIndexes),
    TAVELIN_SCHEMA_TABLE("K_Msav", "K_MsavTb", kMsavFields, kPerClientIndexes),
    TAVELIN_SCHEMA_TABLE("K_Ssav", "K_SsavTb", kSsavFields, kPerClientIndexes),
    TAVELIN_SCHEMA_TABLE("K_SsavSub", "K_SsavSubTb", kSsavSubFields, kSsavSubIndexes),
    TAVELIN_SCHEMA_TABLE("K_Taijyuu", "K_Taijyuu_Tb", kTaijyuuFields, kPerClientIndexes),
    TAVELIN_SCHEMA_TABLE("MasCood", "MasCood_Tb", kMasCoodFields, kMasCoodIndexes),
    TAVELIN_SCHEMA_TABLE("MasSavData", "MasSavData_Tb", kMasSavDataFields, kIdIndex),
    TAVELIN_SCHEMA_TABLE("K_Byou2", "K_Byour2_Tb", kByou2Fields, kByou2Indexes),
};

#undef TAVELIN_SCHEMA_TABLE

AnsiString SchemaTableFile(const TTableSchema& Table) { return AnsiString(Table.TableName) + ".dat"; }

// Returns a pointer into kSchemaTables itself, not a copy: it stays valid for the whole run and
// the caller must not delete it.
const TTableSchema* FindTableSchema(const AnsiString& TableName) {
  for (const TTableSchema& table : kSchemaTables) {
    if (SameText(TableName, table.TableName)) return &table;
  }
  return nullptr;
}

// Id goes straight in as the array index, so it must be one of the enumerators.
const TTableSchema& TableSchema(TSchemaTableId Id) { return kSchemaTables[Id]; }

// The result is the position in Fields, counted from 0: "gno" in K_SsavSub gives 4, after jno,
// K_SsavId, dn1 and dn2.
Integer SchemaFieldIndex(const TTableSchema& Table, const AnsiString& Name) {
  for (Integer i = 0; i < Table.FieldCount; ++i) {
    if (SameText(Name, Table.Fields[i].Name)) return i;
  }
  return -1;
}

void CreateSchemaTable(TROVADATable* Target, const TTableSchema& Schema, const AnsiString& Password) {
  // The engine takes its definitions from these lists only when it has none of its own and no fields.
  Target->EngineFieldDefs().clear();
  Target->EngineIndexExtras().clear();
  // Add appends, so definitions left from an earlier use of the component would otherwise end up
  // in the new table beside those of the schema.
  Target->FieldDefs()->Clear();
  for (Integer i = 0; i < Schema.FieldCount; ++i) {
    const TSchemaField& field = Schema.Fields[i];
    // Adding in array order is what gives each field its number in the created table.
    Target->FieldDefs()->Add(field.Name, field.Type, field.Size, field.Required);
  }
  Target->IndexDefs()->Clear();
  for (Integer i = 0; i < Schema.IndexCount; ++i) {
    const TSchemaIndex& index = Schema.Indexes[i];
    // Declared inside the loop so that it starts empty for each index; otherwise ixPrimary would
    // carry over from the first index to the secondary ones.
    TIndexOptions options;
    if (index.Primary) options = {ixPrimary};
    Target->IndexDefs()->Add(index.Name, index.Fields, options);
  }
  // Has to come last, since the table is made from the definitions filled in above.
  Target->CreateTable(Password);
}

// Collects every difference it meets instead of stopping at the first, so one call describes the
// whole table. The texts name the table as Schema does, whatever table was handed in.
std::vector<AnsiString> SchemaDifferences(TROVADATable* Table, const TTableSchema& Schema) {
  std::vector<AnsiString> differences;
  const AnsiString table = Schema.TableName;
  TFieldDefs* defs = Table->FieldDefs();
  // Brings the definitions up to date with the table before they are counted and compared.
  defs->Update();
  if (defs->Count() != Schema.FieldCount) {
    differences.push_back(Format("%s: %d fields, expected %d", {table, defs->Count(), Schema.FieldCount}));
  }
  // Stops at the shorter of the two lists. With 10 fields against 11 expected, fields 0 to 9 are
  // compared and the missing field 10 shows only in the count text above.
  for (Integer i = 0; i < Schema.FieldCount && i < defs->Count(); ++i) {
    const TSchemaField& want = Schema.Fields[i];
    const TFieldDef* have = defs->Items(i);
    const AnsiString where = Format("%s field %d", {table, i});
    // With another field in this place, comparing type, size and flag would say nothing useful, so
    // the name alone is reported. Fields are not searched for elsewhere: one missing in the middle
    // shifts the rest, and each shifted field gets its own text.
    if (!SameText(have->Name(), want.Name)) {
      differences.push_back(where + Format(": %s, expected %s", {have->Name(), AnsiString(want.Name)}));
      continue;
    }
    if (have->DataType() != want.Type) {
      differences.push_back(where + Format(" %s: type %s, expected %s",
                                           {AnsiString(want.Name), AnsiString(FieldTypeName(have->DataType())),
                                            AnsiString(FieldTypeName(want.Type))}));
    }
    // Other types have size 0 in the schema, which is no statement about the size the engine
    // reports, so only text fields are compared.
    if (want.Type == ftString && have->Size() != want.Size) {
      differences.push_back(where + Format(" %s: size %d, expected %d", {AnsiString(want.Name), have->Size(),
                                                                          want.Size}));
    }
    if (have->Required() != want.Required) {
      differences.push_back(where + Format(" %s: required %s, expected %s",
                                           {AnsiString(want.Name), AnsiString(have->Required() ? "yes" : "no"),
                                            AnsiString(want.Required ? "yes" : "no")}));
    }
  }
  TIndexDefs* indexes = Table->IndexDefs();
  indexes->Update();
  // Looks for each wanted index among those present, in any order. Indexes the table has beyond
  // the schema are not reported.
  for (Integer i = 0; i < Schema.IndexCount; ++i) {
    const TSchemaIndex& want = Schema.Indexes[i];
    bool found = false;
    for (Integer j = 0; j < indexes->Count() && !found; ++j) {
      const TIndexDef* have = indexes->Items(j);
      const bool primary = have->Options().Contains(ixPrimary);
      // A primary index matches by its fields alone, because the schema leaves its name empty. A
      // secondary one must match by name too, since callers select it by that name.
      found = primary == want.Primary && SameText(have->Fields(), want.Fields) &&
              (want.Primary || SameText(have->Name(), want.Name));
    }
    if (!found) {
      differences.push_back(Format("%s: no index %s over %s",
                                   {table, AnsiString(want.Primary ? "(primary)" : want.Name),
                                    AnsiString(want.Fields)}));
    }
  }
  return differences;
}

// Nothing here catches an error from the engine: it ends the loop, and the tables already created
// stay in the database.
void CreateSchemaTables(const AnsiString& DatabaseName, const AnsiString& Password) {
  for (const TTableSchema& schema : kSchemaTables) {
    // A fresh component without an owner for each table, destroyed at the end of the pass, so no
    // definitions or names carry over to the next.
    TROVADATable table(nullptr);
    table.SetDatabaseName(DatabaseName);
    table.SetTableName(schema.TableName);
    CreateSchemaTable(&table, schema, Password);
  }
}
