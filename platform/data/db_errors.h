// EDatabaseError, the exception every misuse of a dataset, field, definition or parameter raises, and the
// data-access layer's fixed message texts. DatabaseError puts the name of the component at fault in front
// of the text ("Cook_Tb: Field 'x' not found"), as the platform does; without a named component the text
// stands alone.
#pragma once

#include "platform/rtl/classes.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"

class EDatabaseError : public Exception { using Exception::Exception; };

[[noreturn]] void DatabaseError(const AnsiString& Message, const TComponent* Component = nullptr);
[[noreturn]] void DatabaseErrorFmt(const AnsiString& Message, TVarRecs Args, const TComponent* Component = nullptr);

// The texts. Those the system carries in its Japanese resources are Japanese; the rest are the platform's
// English texts. The %-forms take the arguments named beside them.
namespace db_msg {
inline constexpr const char* SDataSetClosed = "Cannot perform this operation on a closed dataset";
inline constexpr const char* SDataSetOpen = "Cannot perform this operation on an open dataset";
inline constexpr const char* SNotEditing = "Dataset not in edit or insert mode";
inline constexpr const char* SDataSetEmpty = "Cannot perform this operation on an empty dataset";
inline constexpr const char* SDataSetReadOnly = "Cannot modify a read-only dataset";
inline constexpr const char* SRecordNotFound = "Record not found";
inline constexpr const char* SBookmarkNotFound = "Bookmark not found";
inline constexpr const char* SCircularDataLink = "Circular data links are not allowed";
inline constexpr const char* SDataSourceChange = "DataSource cannot be changed";
inline constexpr const char* SFieldNotFound = "項目 '%s' が見つかりません";                  // field name
inline constexpr const char* SFieldNameMissing = "項目名がありません";
inline constexpr const char* SInvalidFieldSize = "項目の大きさが不正です";
inline constexpr const char* SFieldUndefinedType = "項目 '%s' の型がわかりません";           // field name
inline constexpr const char* SFieldUnsupportedType = "項目 '%s' はサポートされていない種類です。";  // field name
inline constexpr const char* SDuplicateFieldName = "Duplicate field name '%s'";              // field name
inline constexpr const char* SFieldIndexError = "Field index out of range";
inline constexpr const char* SFieldReadOnly = "Field '%s' cannot be modified";               // display name
inline constexpr const char* SFieldRequired = "Field '%s' must have a value";                // display name
inline constexpr const char* SFieldAccessError = "Cannot access field '%s' as type %s";      // name, type
inline constexpr const char* SFieldTypeMismatch = "Type mismatch for field '%s', expecting: %s actual: %s";
inline constexpr const char* SFieldSizeMismatch = "Size mismatch for field '%s', expecting: %d actual: %d";
inline constexpr const char* SDataSetMissing = "Field '%s' has no dataset";                  // display name
inline constexpr const char* SInvalidIntegerValue = "'%s' is not a valid integer value for field '%s'";
inline constexpr const char* SInvalidFloatValue = "'%s' is not a valid floating point value for field '%s'";
inline constexpr const char* SInvalidBoolValue = "'%s' is not a valid boolean value for field '%s'";
inline constexpr const char* SFieldRangeError = "%s is not a valid value for field '%s'. The allowed range is %s to %s";
inline constexpr const char* SInvalidVarByteArray = "Invalid variant type or size for field '%s'";
inline constexpr const char* SLookupInfoError = "Lookup information for field '%s' is incomplete";
inline constexpr const char* SIndexNotFound = "インデックス '%s' が見つかりません";            // index name
inline constexpr const char* SDuplicateIndexName = "インデックス名 '%s' が重複しています";     // index name
inline constexpr const char* SNoIndexForFields = "項目 '%s' のインデックスを持っていません";   // field names
inline constexpr const char* SParameterNotFound = "パラメータ '%s' が見つかりません";          // parameter name
inline constexpr const char* STextTrue = "True";
inline constexpr const char* STextFalse = "False";
}  // namespace db_msg
