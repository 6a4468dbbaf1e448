/*
 * Moves a BLOB value as one whole string between the dataset and its callers. GetAsString is the
 * single way in and SetAsStringValue the single way out; size, clearing, stream copies and the
 * text to edit are built on these two, so a change to either reaches them all.
 */
#include "platform/data/blob_fields.h"

#include <memory>

#include "platform/data/dataset.h"
#include "platform/data/db_errors.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/strings.h"

TBlobField::TBlobField(TComponent* AOwner) : TBlobField(AOwner, ftBlob) {}

TBlobField::TBlobField(TComponent* AOwner, TFieldType Type) : TField(AOwner) { SetDataType(Type); }

// Fetches the entire value just to count it, so keep the result rather than calling this in a
// loop.
Integer TBlobField::BlobSize() const { return static_cast<Integer>(GetAsString().size()); }

AnsiString TBlobField::GetAsString() const {
  TBlobByteData bytes;
  const Integer size = CheckDataSet()->GetBlobFieldData(FieldNo(), bytes);
  // Zero and negative sizes both read as an empty string.
  if (size <= 0) return AnsiString();
  return AnsiString(reinterpret_cast<const char*>(bytes.data()), static_cast<size_t>(size));
}

void TBlobField::SetAsStringValue(const AnsiString& Value) {
  // The stream belongs to this method and is released on return, even if the write raises.
  std::unique_ptr<TStream> stream(CheckDataSet()->CreateBlobStream(this, bmWrite));
  if (!stream) DatabaseErrorFmt(db_msg::SFieldUnsupportedType, {DisplayName()}, DataSet());
  // An empty value writes nothing; opening the stream for writing is what empties the BLOB.
  if (!Value.empty()) stream->WriteBuffer(Value.data(), static_cast<Integer>(Value.size()));
}

void TBlobField::Clear() { SetAsStringValue(AnsiString()); }

void TBlobField::LoadFromStream(TStream* Stream) {
  AnsiString bytes(static_cast<size_t>(Stream->Size()), '\0');
  // The buffer was sized for the whole stream, so reading must start at 0 whatever the current
  // position.
  Stream->SetPosition(0);
  if (!bytes.empty()) Stream->ReadBuffer(bytes.data(), static_cast<Integer>(bytes.size()));
  // The dataset is touched only once the read has succeeded.
  SetAsStringValue(bytes);
}

void TBlobField::SaveToStream(TStream* Stream) const {
  // Writes at the target's current position, without rewinding it.
  const AnsiString bytes = GetAsString();
  if (!bytes.empty()) Stream->WriteBuffer(bytes.data(), static_cast<Integer>(bytes.size()));
}

void TBlobField::GetText(AnsiString& Text, bool DisplayText) const {
  if (!DisplayText) {
    Text = GetAsString();
    return;
  }
  const char* name = DataType() == ftMemo ? "MEMO" : DataType() == ftGraphic ? "GRAPHIC" : "BLOB";
  Text = "(" + (IsNull() ? LowerCase(name) : AnsiString(name)) + ")";
}
