/*
 * Holds the bytes of one cached unit and tells the owning file when the unit turns modified or
 * clean. The bytes lie in a heap block or in space a subclass provides; FBytes points at whichever
 * is in use, so the other methods need not know. The modified flag drives writing: SetData sets
 * it, while Clear, LoadFrom and SaveTo reset it.
 */
#include "db/storage/buffer.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "db/storage/buffered_file.h"

TBuffer::TBuffer(TBufferedFile* Owner) : TBuffer(Owner, Owner->GetBufferDataSize()) {}

TBuffer::TBuffer(TBufferedFile* Owner, Integer Size) : FOwner(Owner) {
  const Integer size = std::max(Size, 0);
  Reallocate(size);
  FSize = size;
  if (size > 0) std::memset(FBytes, 0, static_cast<size_t>(size));
}

// Starts on the subclass's bytes with FHeap empty and moves to the heap only if Size exceeds
// Capacity. FSize is still 0 at that point, so Reallocate copies nothing.
TBuffer::TBuffer(TBufferedFile* Owner, Integer Size, Byte* Inline, Integer Capacity)
    : FOwner(Owner), FBytes(Inline), FCapacity(std::max(Capacity, 0)) {
  const Integer size = std::max(Size, 0);
  if (size > FCapacity) Reallocate(size);
  FSize = size;
  if (size > 0) std::memset(FBytes, 0, static_cast<size_t>(size));
}

// Capacity must be at least FSize, as all current bytes are copied. The old heap block is freed
// only after the copy; inline bytes are simply left behind.
void TBuffer::Reallocate(Integer Capacity) {
  std::unique_ptr<Byte[]> heap(Capacity > 0 ? new Byte[static_cast<size_t>(Capacity)] : nullptr);
  if (FSize > 0) std::memcpy(heap.get(), FBytes, static_cast<size_t>(FSize));
  FHeap = std::move(heap);
  FBytes = FHeap.get();
  FCapacity = Capacity;
}

void TBuffer::SetModified(bool Value) {
  // Without this test a repeated call would link a cached buffer into the modified list twice.
  if (FModified == Value) return;
  FModified = Value;
  if (FCached) FOwner->ModifiedChanged(this);
}

void TBuffer::Assign(const TBuffer& Other) {
  SetModified(Other.FModified);
  FNumber = Other.FNumber;
  const Integer count = std::min(FSize, Other.FSize);
  if (count > 0) std::memcpy(FBytes, Other.FBytes, static_cast<size_t>(count));
}

void TBuffer::SetData(const void* Bytes) {
  if (FSize > 0) std::memcpy(FBytes, Bytes, static_cast<size_t>(FSize));
  SetModified(true);
}

void TBuffer::GetData(void* Bytes) const {
  if (FSize > 0) std::memcpy(Bytes, FBytes, static_cast<size_t>(FSize));
}

void TBuffer::Clear(Integer /*IndexSlot*/) {
  if (FSize > 0) std::memset(FBytes, 0, static_cast<size_t>(FSize));
  SetModified(false);
}

void TBuffer::LoadFrom(const Byte* Raw) {
  if (FSize > 0) std::memcpy(FBytes, Raw, static_cast<size_t>(FSize));
  SetModified(false);
}

void TBuffer::SaveTo(Byte* Raw) {
  if (FSize > 0) std::memcpy(Raw, FBytes, static_cast<size_t>(FSize));
  // The buffer counts as clean before its bytes reach the file, so a writer whose write fails must
  // mark it modified again.
  SetModified(false);
}

bool TBuffer::Equals(const TBuffer& Other) const {
  // Not symmetric: 4 bytes equal the start of a 6-byte buffer, but not the other way round.
  return Other.FSize >= FSize && (FSize == 0 || std::memcmp(FBytes, Other.FBytes, static_cast<size_t>(FSize)) == 0);
}

bool TBuffer::EqualsData(const void* Bytes) const {
  return FSize == 0 || std::memcmp(FBytes, Bytes, static_cast<size_t>(FSize)) == 0;
}

void TBuffer::SetSize(Integer Size) {
  const Integer size = std::max(Size, 0);
  if (size == FSize) return;
  // As a vector grows: the bytes it gains are zero, those it drops are gone.
  if (size > FCapacity) Reallocate(std::max(size, FCapacity + FCapacity / 2));
  if (size > FSize) std::memset(FBytes + FSize, 0, static_cast<size_t>(size - FSize));
  FSize = size;
}

void TBuffer::ResizeForOverwrite(Integer Size) {
  const Integer size = std::max(Size, 0);
  if (size > FCapacity) Reallocate(std::max(size, FCapacity + FCapacity / 2));
  FSize = size;
}

void TBuffer::ReserveSize(Integer Size) {
  if (Size > FCapacity) Reallocate(Size);
}

// Pins, the cache flag and the list links stay with each object.
void TBuffer::SwapData(TBuffer& Other) {
  std::swap(FNumber, Other.FNumber);
  std::swap(FModified, Other.FModified);
  std::swap(FBytes, Other.FBytes);
  std::swap(FSize, Other.FSize);
  std::swap(FCapacity, Other.FCapacity);
  std::swap(FHeap, Other.FHeap);
}

TBuffer* ReleaseBuffer(TBuffer* Default, TBuffer* Buffer) {
  if (Buffer == nullptr) return Default;
  Buffer->Unpin();
  return Buffer;
}
