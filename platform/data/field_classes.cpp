// The platform's choice of field class per field type, kept apart from field.cpp so that the base class
// does not depend on every kind.
#include "platform/data/binary_fields.h"
#include "platform/data/blob_fields.h"
#include "platform/data/boolean_field.h"
#include "platform/data/date_time_fields.h"
#include "platform/data/field.h"
#include "platform/data/numeric_fields.h"
#include "platform/data/string_field.h"

namespace {

// A fixed-width column shares TStringField with ftString and differs only by the FixedChar flag.
// CreateFieldOf cannot set that flag, so this type has its own creator with the same signature.
TField* CreateFixedCharField(TComponent* Owner) {
  auto* field = new TStringField(Owner);
  field->SetFixedChar(true);
  return field;
}

}  // namespace

// Returns a creator function and makes no field itself; the caller runs it with the owner it
// wants. A type without a case, ftUnknown among them, gives nullptr, so test the result before
// calling it. TFieldDef::CreateField turns that nullptr into a database error.
TFieldClass DefaultFieldClass(TFieldType Type) {
  switch (Type) {
    case ftString: return &CreateFieldOf<TStringField>;
    case ftFixedChar: return &CreateFixedCharField;
    case ftWideString: return &CreateFieldOf<TWideStringField>;
    case ftGuid: return &CreateFieldOf<TGuidField>;
    case ftSmallint: return &CreateFieldOf<TSmallintField>;
    case ftInteger: return &CreateFieldOf<TIntegerField>;
    case ftWord: return &CreateFieldOf<TWordField>;
    case ftAutoInc: return &CreateFieldOf<TAutoIncField>;
    case ftLargeint: return &CreateFieldOf<TLargeintField>;
    case ftBoolean: return &CreateFieldOf<TBooleanField>;
    case ftFloat: return &CreateFieldOf<TFloatField>;
    case ftCurrency: return &CreateFieldOf<TCurrencyField>;
    case ftBCD: return &CreateFieldOf<TBCDField>;
    case ftDate: return &CreateFieldOf<TDateField>;
    case ftTime: return &CreateFieldOf<TTimeField>;
    case ftDateTime: return &CreateFieldOf<TDateTimeField>;
    case ftBytes: return &CreateFieldOf<TBytesField>;
    case ftVarBytes: return &CreateFieldOf<TVarBytesField>;
    case ftBlob: return &CreateFieldOf<TBlobField>;
    case ftMemo: return &CreateFieldOf<TMemoField>;
    case ftGraphic: return &CreateFieldOf<TGraphicField>;
    // Formatted memos get the plain memo class, so both types are handled as TMemoField.
    case ftFmtMemo: return &CreateFieldOf<TMemoField>;
    // These five have no class of their own and share the one used for ftBlob.
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary:
    case ftOraBlob:
    case ftOraClob: return &CreateFieldOf<TBlobField>;
    default: return nullptr;
  }
}
