// The BLOB members of the engine datasets: the stream component over a BLOB field, the whole value of a
// BLOB read at once, and the release of the BLOBs the cursor holds open for a record buffer.
#include "db/components/blob_stream.h"
#include "db/components/dataset.h"
#include "db/components/trigger_record_cursor.h"

TStream* TROVADADataSet::CreateBlobStream(TField* Field, TBlobStreamMode Mode) {
  return new TROVADABlobStream(Field, Mode);
}

Integer TROVADADataSet::GetBlobFieldData(Integer FieldNo, TBlobByteData& Buffer) {
  TRecordBuffer active = nullptr;
  if (FCursor == nullptr || !GetActiveRecordBuffer(active)) return 0;
  return BlobCursorReadWhole(FCursor, FieldNo, reinterpret_cast<Byte*>(active), false, Buffer);
}

void TROVADADataSet::CloseBlob(TField* Field) {
  TRecordBuffer active = nullptr;
  if (FCursor == nullptr || Field == nullptr || !GetActiveRecordBuffer(active)) return;
  BlobCursorFree(FCursor, Field->FieldNo(), reinterpret_cast<Byte*>(active), false);
}

void TROVADADataSet::ReleaseRecordBlobs(TRecordBuffer Buffer) {
  if (FCursor == nullptr || Buffer == nullptr) return;
  CursorDiscardRecordBlobs(FCursor, reinterpret_cast<Byte*>(Buffer));
}
