// Plain forms of the dataset's BLOB members: no BLOB stream and no BLOB bytes. The BLOB stream code
// replaces this file.
#include "db/engine/blob_stream.h"
#include "db/engine/dataset.h"

TStream* TROVADADataSet::CreateBlobStream(TField* Field, TBlobStreamMode Mode) {
  return new TROVADABlobStream(Field, Mode);
}
Integer TROVADADataSet::GetBlobFieldData(Integer /*FieldNo*/, TBlobByteData& /*Buffer*/) { return 0; }
void TROVADADataSet::CloseBlob(TField* /*Field*/) {}
void TROVADADataSet::ReleaseRecordBlobs(TRecordBuffer /*Buffer*/) {}
