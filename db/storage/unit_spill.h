// TUnitSpill: the units of a table file that a transaction changed and that its cache let go before the
// commit, kept in a file of their own without a name beside the table file until the commit writes them into
// the table file or the rollback drops them. Each unit lies at the offset it has in the table file, so that
// the commit copies runs of units in one read and one write each, and a bitmap by unit number tells which the
// spill holds. No other handle or process sees the file, and a process that dies leaves nothing behind. Owned
// by its TBufferedFile and used by the thread that uses that file.
#pragma once

#include <string>
#include <vector>

#include "db/storage/records_bitmap.h"
#include "platform/os/plain_file.h"
#include "platform/rtl/sys_types.h"

class TUnitSpill {
 public:
  // Whether unit Number lives in the spill (any number, also one past every unit spilled).
  bool Holds(Integer Number) const {
    return FCount > 0 && Number >= 1 && Number <= FHeld.Count() && FHeld.GetBit(Number);
  }
  Integer Count() const { return FCount; }
  bool Empty() const { return FCount == 0; }

  // Makes the file in HostFolder unless it is there already: false when it cannot be made or a write into it
  // failed, which is then remembered until Reset, so that a folder or a disk that takes nothing is not asked
  // again at every unit.
  bool Ready(const std::string& HostFolder);
  // Writes Count units of Size bytes from Raw (Raw holding First's unit first), which the spill then holds;
  // false, with nothing held that was not before, when the write failed (a full disk); Ready refuses then.
  bool Put(Integer First, Integer Count, Integer Size, const Byte* Raw);
  // Reads the Count units of Size bytes from First into Raw. REQUIRES: the spill holds each of them or has
  // written each in the last write pass. False when the read failed or came short.
  bool Get(Integer First, Integer Count, Integer Size, Byte* Raw);
  // Unit Number is back in memory: the spill no longer holds it.
  void Take(Integer Number);
  // Calls Visit(First, Count) for each run of consecutive units held, in ascending order.
  template <typename TVisit>
  void ForEachRun(TVisit&& Visit) const {
    Integer n = 0;
    while (FHeld.FindNext(n)) {
      const Integer first = n;
      Integer last = n;
      while (last < FHeld.Count() && FHeld.GetBit(last + 1)) ++last;
      Visit(first, last - first + 1);
      n = last;
    }
  }
  // Appends the units held to Numbers, ascending.
  void AppendHeld(std::vector<Integer>& Numbers) const;

  // A write pass wrote every unit held into the table file: none is held any more, but until the next pass
  // or Reset each is known as written (and those of any earlier pass no more), should the flush be undone
  // (HoldAgain).
  void MarkWritten();
  // Unit Number, written by the last write pass, is held again: the flush that wrote it was undone in the
  // table file. False when the last pass did not write it.
  bool HoldAgain(Integer Number);
  // Drops every unit and empties the file (kept open for the next transaction); a refused folder is asked
  // again next time.
  void Reset();

 private:
  void Mark(TRecordsBitmap& Bits, Integer First, Integer Count);

  TPlainFile FFile;
  bool FRefused = false;
  TRecordsBitmap FHeld;
  Integer FCount = 0;
  TRecordsBitmap FWritten;
  Integer FWrittenCount = 0;
  // Bytes may lie in the file: Reset empties it.
  bool FUsed = false;
};
