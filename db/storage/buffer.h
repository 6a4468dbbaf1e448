// TBuffer: one cached unit (record, index page or BLOB block) of a buffered file, numbered from 1 in its file.
// The owning TBufferedFile creates, reuses and frees buffers; a caller that got one from the cache holds a pin
// until it releases it, and the cache never reuses, frees or writes a pinned buffer. The data, index and BLOB
// files subclass it for their on-disk forms. Used by the thread that uses its file.
#pragma once

#include <memory>

#include "platform/rtl/sys_types.h"

class TBufferedFile;

class TBuffer : public TObject {
 public:
  // Data sized to the owner's GetBufferDataSize, zero-filled; number 0, not modified.
  explicit TBuffer(TBufferedFile* Owner);
  ~TBuffer() override = default;
  TBuffer(const TBuffer&) = delete;
  TBuffer& operator=(const TBuffer&) = delete;

  // Copies Modified, Number and the smaller of the two data sizes.
  virtual void Assign(const TBuffer& Other);
  // Copies DataSize bytes in and marks the buffer modified.
  virtual void SetData(const void* Bytes);
  virtual void GetData(void* Bytes) const;
  // Zero-fills the data; not modified. Index pages take the settings of the index slot.
  virtual void Clear(Integer IndexSlot);
  // Takes the unit from its on-disk form (GetBufferSize bytes); not modified.
  virtual void LoadFrom(const Byte* Raw);
  // Gives the unit its on-disk form (GetBufferSize bytes); not modified. Raw is zeroed first unless
  // SavesWholeUnit.
  virtual void SaveTo(Byte* Raw);
  // Whether SaveTo writes every byte of the unit itself.
  virtual bool SavesWholeUnit() const { return false; }
  // The first DataSize bytes equal those of Other (or of Bytes).
  virtual bool Equals(const TBuffer& Other) const;
  virtual bool EqualsData(const void* Bytes) const;

  void Pin() { ++FPinCount; }
  void Unpin() {
    if (FPinCount > 0) --FPinCount;
  }
  void SetNumber(Integer Number) { FNumber = Number; }
  // Resizes the data; the allocation only grows.
  void SetSize(Integer Size);
  // The same without zeroing the bytes the data gains. REQUIRES: the caller writes every one of them.
  void ResizeForOverwrite(Integer Size);
  // Makes room for Size bytes of data without changing DataSize, so that growing up to it allocates nothing.
  void ReserveSize(Integer Size);
  // Exchanges the number, the modified flag and the data with Other. REQUIRES: neither buffer is in a cache,
  // and both keep their data on the heap (none of a subclass's inline bytes).
  void SwapData(TBuffer& Other);

  TBufferedFile* Owner() const { return FOwner; }
  bool Modified() const { return FModified; }
  // A cached buffer joins or leaves its owner's list of modified buffers.
  void SetModified(bool Value);
  Word PinCount() const { return FPinCount; }
  Integer Number() const { return FNumber; }
  Byte* Data() { return FBytes; }
  const Byte* Data() const { return FBytes; }
  Integer DataSize() const { return FSize; }
  // Neighbours in the owner's most-recently-used list: Next is less recent, Prior more recent (a buffer used
  // again since it joined the list stands where it joined until the list is next searched for one to reuse).
  TBuffer* Next() const { return FNext; }
  TBuffer* Prior() const { return FPrior; }

 protected:
  // Data of Size bytes instead, for a unit whose size in memory is set later (index pages, by their entries).
  TBuffer(TBufferedFile* Owner, Integer Size);
  // Data of Size bytes in the Capacity bytes at Inline, which the subclass allocates with the object (a record
  // of a data file, of fixed size: one allocation for both). Data that outgrows them moves to a heap block.
  TBuffer(TBufferedFile* Owner, Integer Size, Byte* Inline, Integer Capacity);

 private:
  friend class TBufferedFile;

  TBufferedFile* FOwner;
  bool FModified = false;
  Word FPinCount = 0;
  Integer FNumber = 0;
  // The data: Size bytes at FBytes, room for Capacity; FHeap owns them unless they are inline.
  void Reallocate(Integer Capacity);
  Byte* FBytes = nullptr;
  Integer FSize = 0;
  Integer FCapacity = 0;
  std::unique_ptr<Byte[]> FHeap;
  TBuffer* FNext = nullptr;
  TBuffer* FPrior = nullptr;
  // Used again since it last joined the most recent end of the owner's list: the list moves it there only when
  // it would otherwise be the next one reused, so that a use touches the buffer alone and not its neighbours.
  bool FUsed = false;
  // In the owner's cache (so its changes count in the owner's list of modified buffers), and the links of
  // that list.
  bool FCached = false;
  // The owner's use count at the buffer's last use (it wraps; it only orders the modified buffers to write).
  LongWord FLastUse = 0;
  TBuffer* FNextModified = nullptr;
  TBuffer* FPriorModified = nullptr;
};

// Unpins Buffer when it is not null and returns it; returns Default for a null Buffer.
TBuffer* ReleaseBuffer(TBuffer* Default, TBuffer* Buffer);
