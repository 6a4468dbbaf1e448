/*
 * Raises the data layer's exception, prefixed with the component's name when it has one, and names
 * field types for messages. The formatting variant ends in the plain one, so both prefix alike.
 */
#include "platform/data/db_errors.h"

#include "platform/data/db_types.h"

void DatabaseError(const AnsiString& Message, const TComponent* Component) {
  if (Component != nullptr && !Component->Name().empty()) throw EDatabaseError(Component->Name() + ": " + Message);
  throw EDatabaseError(Message);
}

void DatabaseErrorFmt(const AnsiString& Message, TVarRecs Args, const TComponent* Component) {
  DatabaseError(Format(Message, Args), Component);
}

const char* FieldTypeName(TFieldType type) {
  // Indexed by the enumeration's ordinal, so the order must match TFieldType: ftSmallint is 2 and
  // gives "SmallInt". Ordinals outside the table give "Unknown".
  static const char* const kNames[] = {
      "Unknown", "String", "SmallInt", "Integer", "Word", "Boolean", "Float", "Currency", "BCD", "Date", "Time",
      "DateTime", "Bytes", "VarBytes", "AutoInc", "Blob", "Memo", "Graphic", "FmtMemo", "ParadoxOle", "DBaseOle",
      "TypedBinary", "Cursor", "FixedChar", "WideString", "LargeInt", "ADT", "Array", "Reference", "DataSet",
      "OraBlob", "OraClob", "Variant", "Interface", "IDispatch", "Guid", "TimeStamp", "FMTBcd"};
  const int index = static_cast<int>(type);
  return index >= 0 && index < static_cast<int>(sizeof(kNames) / sizeof(kNames[0])) ? kNames[index] : "Unknown";
}
