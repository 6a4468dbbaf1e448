// TROVADABlobStream, the stream over a BLOB or memo field of an engine dataset's current record: reads and
// writes go to the BLOB the cursor holds open for that record. The stream looks the record buffer up again
// at each call (a buffer of the dataset's ring may be moved or refilled while the stream lives), so it never
// reads or writes through a stale pointer. The caller owns the stream; the dataset's thread uses it.
#pragma once

#include "platform/data/db_types.h"
#include "platform/rtl/streams.h"

class TBlobField;
class TField;
class TROVADABaseDataSet;

namespace rovada_msg {
inline constexpr const char* SNotEngineDataSet = "Field '%s' does not belong to an engine dataset";
}  // namespace rovada_msg

class TROVADABlobStream : public TStream {
 public:
  // Raises "Field '%s' cannot be modified" for a writing mode on a read-only field and "Table is not in
  // edit or insert mode" for a writing mode on a table outside an edit (the trigger record then reads).
  TROVADABlobStream(TField* Field, TBlobStreamMode Mode);
  ~TROVADABlobStream() override;

  Integer Read(void* Buffer, Integer Count) override;
  Integer Write(const void* Buffer, Integer Count) override;
  // The new position (it may lie past the end); -1, the position unchanged, for a negative one or one past
  // the 32-bit range.
  Int64 Seek(Int64 Offset, TSeekOrigin Origin) override;
  void SetSize(Int64 NewSize) override;
  Integer GetBlobSize();
  // Cuts the BLOB at the position.
  void Truncate();
  bool Opened() const { return FOpened; }
  bool Modified() const { return FModified; }

 private:
  // The dataset's record buffer of the current state, or nullptr.
  Byte* Record() const;
  bool Writable() const { return FOpened && FWriting; }

  TBlobField* FField;
  TROVADABaseDataSet* FDataSet;
  Integer FFieldNo;
  bool FTableNumbering = false;
  bool FOpened = false;
  bool FWriting = false;
  bool FModified = false;
  Integer FPosition = 0;
};
