#include "db/storage/unit_spill.h"

#include <algorithm>
#include <limits>

bool TUnitSpill::Ready(const std::string& HostFolder) {
  if (FRefused) return false;
  if (FFile.IsOpen()) return true;
  if (!FFile.CreateUnnamed(HostFolder)) FRefused = true;
  return !FRefused;
}

void TUnitSpill::Mark(TRecordsBitmap& Bits, Integer First, Integer Count) {
  const Integer last = First + Count - 1;
  if (last > Bits.Count()) {
    // The bitmap grows by doubling: a transaction's appends spill at ever higher numbers.
    Int64 count = std::max<Int64>(Bits.Count(), 1024);
    while (count < last) count *= 2;
    Bits.SetCount(static_cast<Integer>(std::min<Int64>(count, std::numeric_limits<Integer>::max())));
  }
  for (Integer n = First; n <= last; ++n) Bits.SetBit(n);
}

bool TUnitSpill::Put(Integer First, Integer Count, Integer Size, const Byte* Raw) {
  if (!FFile.IsOpen() || First < 1 || Count <= 0 || Size <= 0) return false;
  FUsed = true;
  if (!FFile.WriteAt(static_cast<Int64>(First - 1) * Size, Raw, Count * Size)) {
    // A full disk stays full for a while: the units stay in memory until the transaction ends.
    FRefused = true;
    return false;
  }
  for (Integer n = First; n < First + Count; ++n) {
    if (!Holds(n)) ++FCount;
    // A unit written by the last pass and spilled again is held with its new bytes.
    if (FWrittenCount > 0 && n <= FWritten.Count() && FWritten.GetBit(n)) {
      FWritten.ClearBit(n);
      --FWrittenCount;
    }
  }
  Mark(FHeld, First, Count);
  return true;
}

bool TUnitSpill::Get(Integer First, Integer Count, Integer Size, Byte* Raw) {
  if (!FFile.IsOpen() || First < 1 || Count <= 0 || Size <= 0) return false;
  const Integer bytes = Count * Size;
  return FFile.ReadAt(static_cast<Int64>(First - 1) * Size, Raw, bytes) == bytes;
}

void TUnitSpill::Take(Integer Number) {
  if (!Holds(Number)) return;
  FHeld.ClearBit(Number);
  --FCount;
}

void TUnitSpill::AppendHeld(std::vector<Integer>& Numbers) const {
  if (FCount > 0) FHeld.AppendSet(Numbers);
}

void TUnitSpill::MarkWritten() {
  // What an earlier pass wrote is forgotten: only the last flush can be undone.
  FWritten.Swap(FHeld);
  FWrittenCount = FCount;
  FHeld.ClearAll();
  FCount = 0;
}

bool TUnitSpill::HoldAgain(Integer Number) {
  if (FWrittenCount == 0 || Number < 1 || Number > FWritten.Count() || !FWritten.GetBit(Number)) return false;
  FWritten.ClearBit(Number);
  --FWrittenCount;
  if (!Holds(Number)) {
    Mark(FHeld, Number, 1);
    ++FCount;
  }
  return true;
}

void TUnitSpill::Reset() {
  FHeld.SetCount(0);
  FCount = 0;
  FWritten.SetCount(0);
  FWrittenCount = 0;
  FRefused = false;
  if (FUsed && FFile.IsOpen() && !FFile.Empty()) FFile.Close();
  FUsed = false;
}
