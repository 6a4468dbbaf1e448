#include "db/storage/buffer.h"

#include <algorithm>
#include <cstring>

#include "db/storage/buffered_file.h"

TBuffer::TBuffer(TBufferedFile* Owner) : TBuffer(Owner, Owner->GetBufferDataSize()) {}

TBuffer::TBuffer(TBufferedFile* Owner, Integer Size) : FOwner(Owner) {
  FData.assign(static_cast<size_t>(std::max(Size, 0)), 0);
}

void TBuffer::SetModified(bool Value) {
  if (FModified == Value) return;
  FModified = Value;
  if (FCached) FOwner->ModifiedChanged(this);
}

void TBuffer::Assign(const TBuffer& Other) {
  SetModified(Other.FModified);
  FNumber = Other.FNumber;
  const size_t count = std::min(FData.size(), Other.FData.size());
  if (count > 0) std::memcpy(FData.data(), Other.FData.data(), count);
}

void TBuffer::SetData(const void* Bytes) {
  if (!FData.empty()) std::memcpy(FData.data(), Bytes, FData.size());
  SetModified(true);
}

void TBuffer::GetData(void* Bytes) const {
  if (!FData.empty()) std::memcpy(Bytes, FData.data(), FData.size());
}

void TBuffer::Clear(Integer /*IndexSlot*/) {
  std::fill(FData.begin(), FData.end(), 0);
  SetModified(false);
}

void TBuffer::LoadFrom(const Byte* Raw) {
  if (!FData.empty()) std::memcpy(FData.data(), Raw, FData.size());
  SetModified(false);
}

void TBuffer::SaveTo(Byte* Raw) {
  if (!FData.empty()) std::memcpy(Raw, FData.data(), FData.size());
  SetModified(false);
}

bool TBuffer::Equals(const TBuffer& Other) const {
  return Other.FData.size() >= FData.size() &&
         (FData.empty() || std::memcmp(FData.data(), Other.FData.data(), FData.size()) == 0);
}

bool TBuffer::EqualsData(const void* Bytes) const {
  return FData.empty() || std::memcmp(FData.data(), Bytes, FData.size()) == 0;
}

void TBuffer::SetSize(Integer Size) {
  const size_t size = static_cast<size_t>(std::max(Size, 0));
  if (size != FData.size()) FData.resize(size, 0);
}

void TBuffer::ReserveSize(Integer Size) { FData.reserve(static_cast<size_t>(std::max(Size, 0))); }

TBuffer* ReleaseBuffer(TBuffer* Default, TBuffer* Buffer) {
  if (Buffer == nullptr) return Default;
  Buffer->Unpin();
  return Buffer;
}
