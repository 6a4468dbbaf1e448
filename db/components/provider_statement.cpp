/*
 * Decodes the stored parameter descriptors, then prepares and executes one SQL statement on the
 * given directory and returns its affected row count. The statement object lives only for the
 * call.
 */
#include "db/components/provider_statement.h"

#include "db/sql/query_statement.h"
#include "db/storage/field_keys.h"

Integer RunStatement(TDataDirectory* Directory, const AnsiString& SQL, Integer Count,
                     const std::vector<Byte>& Descriptors, const std::vector<Byte>& Values,
                     const std::function<const AnsiString*(LongWord Handle)>& Blobs) {
  std::vector<TFieldDescriptor> definitions(static_cast<size_t>(Count));
  for (Integer i = 0; i < Count; ++i) {
    // Descriptors lie end to end, so the third starts at byte 2 * 768 = 1536. The buffer must hold
    // Count of them.
    LoadFieldDescriptor(Descriptors.data() + static_cast<size_t>(i) * kFieldDescriptorSize,
                        definitions[static_cast<size_t>(i)]);
  }
  TQueryStatement statement(Directory);
  statement.Prepare(SQL);
  TDataCursor* result = nullptr;
  AnsiString plan;
  statement.Execute(result, static_cast<Word>(Count), definitions.data(), Count, Values.data(), false, plan, false,
                    false, false, Blobs);
  return statement.RowsAffected();
}
