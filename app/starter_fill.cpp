/*
 * Checks the starter rows of a table against its schema and then appends them, so a mismatch is
 * raised before the first record is written.
 */
#include "app/starter_fill.h"

#include <stdexcept>

#include "app/starter_rows.h"
#include "db/components/table_component.h"
#include "platform/data/field.h"
#include "platform/rtl/text_codec.h"

namespace {

// The problems of a starter table against its schema, checked before anything is written.
void CheckAgainstSchema(const TStarterTable& rows, const TTableSchema& schema) {
  const std::string table = schema.TableName;
  for (size_t f = 0; f < rows.Fields.size(); ++f) {
    const Integer index = SchemaFieldIndex(schema, rows.Fields[f]);
    // Index 0 is the key, which starter rows may not set; a negative index means the schema has no
    // such field.
    if (index <= 0) {
      throw std::runtime_error(table + ": the starter field " + Cp932ToUtf8(rows.Fields[f]) +
                               (index == 0 ? " is the key" : " is not in the schema"));
    }
    const TSchemaField& field = schema.Fields[index];
    if (field.Type != ftString) continue;
    for (const auto& row : rows.Rows) {
      // Lengths count CP932 bytes, not characters: a field of size 10 holds five full-width
      // characters.
      if (static_cast<Integer>(row[f].size()) > field.Size) {
        throw std::runtime_error(table + "." + field.Name + ": \"" + Cp932ToUtf8(row[f]) + "\" is longer than " +
                                 std::to_string(field.Size) + " bytes");
      }
    }
  }
}

}  // namespace

void FillStarterTable(TROVADATable* Table, const TTableSchema& Schema) {
  const TStarterTable& rows = StarterRows(Schema.TableName);
  if (rows.Rows.empty()) return;
  CheckAgainstSchema(rows, Schema);
  for (const auto& row : rows.Rows) {
    Table->Append();
    for (size_t f = 0; f < rows.Fields.size(); ++f) {
      // An empty text is not assigned, so the field keeps whatever Append gave the new record.
      if (!row[f].empty()) Table->FieldByName(rows.Fields[f])->SetAsString(row[f]);
    }
    Table->Post();
  }
}
