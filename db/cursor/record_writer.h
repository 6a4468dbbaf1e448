// TRecordWriter: the local road of a record write (append, modify, delete) behind TDataCursor's AppendRecord,
// ModifyRecord and DeleteRecord. Each write is one unit under the table's write lock: duplicate checks before
// anything changes, then the record, the keys of every index, the text index, the BLOBs, the filter bits and
// the flush that makes the change visible to the other cursors. Owned by its cursor and used on the cursor's
// thread; it keeps the scratch of the modify between writes.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/rtl/sys_types.h"

class TDataCursor;

class TRecordWriter {
 public:
  explicit TRecordWriter(TDataCursor& Cursor) : FCursor(Cursor) {}
  TRecordWriter(const TRecordWriter&) = delete;
  TRecordWriter& operator=(const TRecordWriter&) = delete;

  // REQUIRES: a local cursor. The arguments and the errors are AppendRecord's, ModifyRecord's and
  // DeleteRecord's (data_cursor.h); the record-error hook may repeat or abandon a failed try.
  void Append(Byte* Buffer, bool Reposition, bool KeepRecordNumber, bool KeepAutoIncValues, bool SkipDuplicateCheck,
              bool ComputeHash);
  void Modify(Byte* Buffer, bool ReleaseLock, bool SkipDuplicateCheck, bool Reposition);
  void Delete(Byte* Buffer, bool Reposition);

 private:
  class TWriteUnit;

  void AppendOnce(Byte* Buffer, bool Reposition, bool KeepRecordNumber, bool KeepAutoIncValues,
                  bool SkipDuplicateCheck, bool ComputeHash);
  void ModifyOnce(Byte* Buffer, bool ReleaseLock, bool SkipDuplicateCheck, bool Reposition);
  void DeleteOnce(Byte* Buffer, bool Reposition);
  // One try of a write, repeated or abandoned as the record-error hook answers (Kind 0 insert, 1 update,
  // 3 delete); without triggers the error stands.
  void RunRecordWrite(Integer Kind, Integer RecordNo, Byte* Buffer, const std::function<void()>& Operation);
  void RunTrigger(Integer Kind, Byte* Before, Byte* After, Integer RecordNo);
  // 9729 when a unique index already holds the key of Record (and, with Old, the key differs from Old's).
  // Bit N of KeptInputs set: the caller knows that index N keeps its key inputs (SameKeyInputs of Record and Old).
  void CheckUniqueKeys(const Byte* Record, const Byte* Old, std::uint64_t KeptInputs = 0);
  // Whether the table has a text index to keep up to date.
  bool HasTextIndex() const;
  // The words of a new record into the text index. The new slot's number is the edit buffer's link here; the
  // record itself receives it only after the write.
  void AddTextWords(const Byte* Record);
  // Frees the BLOB buffers kept for the edit record.
  void ReleaseEditBlobs();

  TDataCursor& FCursor;
  // Scratch of the modify: the record as it was, and its old and new key of each index.
  std::vector<Byte> FOldImage, FOldKey, FNewKey;
};
