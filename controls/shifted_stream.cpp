/*
 * Copies between a caller's buffer and two separate memory blocks addressed by one running
 * position. Read and Write first cut the request to what is left, then hand it to Transfer, which
 * moves the bytes and advances the position. Seek only stores a position, so one outside the
 * blocks shows up later as a Read or Write returning 0.
 */
#include "controls/shifted_stream.h"

#include <algorithm>
#include <cstring>

TShiftedMemoryStream::TShiftedMemoryStream(void* HeaderAddress, Integer HeaderLength, void* BlockAddress,
                                           Integer BlockLength)
    : FHeader(static_cast<Byte*>(HeaderAddress)),
      FHeaderLength(std::max<Integer>(HeaderLength, 0)),
      FBlock(static_cast<Byte*>(BlockAddress)),
      FBlockLength(std::max<Integer>(BlockLength, 0)) {}

// n must not exceed Total() - FPosition, with FPosition not negative: past the end room would be 0
// and the loop would not advance. With a 14-byte header, position 10 and n 20, the first step
// copies 4 bytes and the second 16 from the start of FBlock.
void TShiftedMemoryStream::Transfer(Byte* Buffer, Integer n, bool ToStream) {
  Integer done = 0;
  while (done < n) {
    const Integer pos = FPosition + done;
    Byte* at;
    Integer room;
    if (pos < FHeaderLength) {
      at = FHeader + pos;
      room = FHeaderLength - pos;
    } else {
      at = FBlock + (pos - FHeaderLength);
      room = Total() - pos;
    }
    const Integer step = std::min(room, n - done);
    if (ToStream)
      std::memcpy(at, Buffer + done, static_cast<size_t>(step));
    else
      std::memcpy(Buffer + done, at, static_cast<size_t>(step));
    done += step;
  }
  FPosition += n;
}

Integer TShiftedMemoryStream::Read(void* Buffer, Integer Count) {
  if (FPosition < 0 || Count < 0 || FPosition >= Total()) return 0;
  const Integer n = std::min(Count, Total() - FPosition);
  Transfer(static_cast<Byte*>(Buffer), n, false);
  return n;
}

Integer TShiftedMemoryStream::Write(const void* Buffer, Integer Count) {
  if (FPosition < 0 || Count < 0 || FPosition >= Total()) return 0;
  const Integer n = std::min(Count, Total() - FPosition);
  // The cast is sound because Transfer only reads Buffer when ToStream is true.
  Transfer(const_cast<Byte*>(static_cast<const Byte*>(Buffer)), n, true);
  return n;
}

Int64 TShiftedMemoryStream::Seek(Int64 Offset, TSeekOrigin Origin) {
  Int64 next = Offset;
  if (Origin == soCurrent) next = Int64{FPosition} + Offset;
  if (Origin == soEnd) next = Int64{Total()} + Offset;
  // The position is a 32-bit number: a seek beyond its range stays at the range's edge.
  next = std::clamp<Int64>(next, -0x7FFFFFFFLL - 1, 0x7FFFFFFFLL);
  FPosition = static_cast<Integer>(next);
  return FPosition;
}
