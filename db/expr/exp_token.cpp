#include "db/expr/exp_token.h"

#include <algorithm>
#include <cstring>

#include "db/storage/engine_error.h"
#include "platform/rtl/mbcs.h"
#include "platform/rtl/strings.h"

namespace {

constexpr Integer kMaxNameBytes = 255;

void PutLength(std::vector<Byte>& buffer, Integer position, Integer length) {
  const std::uint32_t v = static_cast<std::uint32_t>(length);
  for (int i = 0; i < 4; ++i) buffer[position + i] = static_cast<Byte>(v >> (8 * i));
}

// Appends one item (length word and bytes) at the position and returns the position after it.
Integer PutItem(std::vector<Byte>& buffer, Integer position, const void* data, Integer length) {
  const size_t needed = static_cast<size_t>(position) + 4 + static_cast<size_t>(length);
  if (buffer.size() < needed) buffer.resize(needed, 0);
  PutLength(buffer, position, length);
  if (length > 0) std::memcpy(buffer.data() + position + 4, data, static_cast<size_t>(length));
  return position + 4 + length;
}

template <typename T>
Integer PutFixed(std::vector<Byte>& buffer, Integer position, T value) {
  Byte bytes[sizeof(T)];
  for (size_t i = 0; i < sizeof(T); ++i) bytes[i] = static_cast<Byte>(static_cast<std::uint64_t>(value) >> (8 * i));
  return PutItem(buffer, position, bytes, sizeof(T));
}

// Reads the items of one record, refusing any item that runs past the buffer or that does not have the width
// of its field.
class TRecordReader {
 public:
  TRecordReader(const Byte* buffer, Integer size, Integer position, Word error_code)
      : buffer_(buffer), size_(size), position_(position), start_(position), error_code_(error_code) {}

  Integer Position() const { return position_; }

  [[noreturn]] void Fail(const char* what) const {
    RaiseEngineError(error_code_, AnsiString("The expression stream is damaged: ") + what + " of the node at " +
                                      IntToText(start_));
  }

  // The length word of the next item, checked against the bytes that remain.
  Integer Length(const char* what) {
    if (position_ < 0 || size_ - position_ < 4) Fail(what);
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(buffer_[position_ + i]) << (8 * i);
    position_ += 4;
    if (v > static_cast<std::uint32_t>(size_ - position_)) Fail(what);
    return static_cast<Integer>(v);
  }

  AnsiString Bytes(Integer length) {
    AnsiString s(reinterpret_cast<const char*>(buffer_ + position_), static_cast<size_t>(length));
    position_ += length;
    return s;
  }

  std::uint64_t Fixed(Integer width, const char* what) {
    if (Length(what) != width) Fail(what);
    std::uint64_t v = 0;
    for (Integer i = 0; i < width; ++i) v |= static_cast<std::uint64_t>(buffer_[position_ + i]) << (8 * i);
    position_ += width;
    return v;
  }

  void Copy(Byte* dest, Integer length) {
    if (length > 0) std::memcpy(dest, buffer_ + position_, static_cast<size_t>(length));
    position_ += length;
  }

 private:
  static AnsiString IntToText(Integer v) { return std::to_string(v); }

  const Byte* buffer_;
  Integer size_;
  Integer position_;
  Integer start_;
  Word error_code_;
};

}  // namespace

namespace {

// The value buffers of kMinValueCapacity bytes and the nodes that nodes freed on this thread gave back, taken
// again by the nodes made next: a statement makes and frees its nodes by the dozen, two blocks a node, and
// the allocator's quick lists hold seven blocks of a size. Plain data, so that a node freed after the
// thread's clean-up still finds them (its blocks then go back to the allocator).
// A build with the address sanitizer keeps none, so that it still catches a node or a buffer used after it
// was freed.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kKeepSpares = false;
#else
constexpr bool kKeepSpares = true;
#endif
constexpr int kSpareBlocks = 64;
struct TSpareBlocks {
  void* Blocks[kSpareBlocks];
  int Count;
};
struct TSpares {
  TSpareBlocks Buffers;
  TSpareBlocks Nodes;
  bool Closed;
};
thread_local TSpares spares;

// Frees the thread's spare blocks when the thread ends.
struct TSparesRelease {
  bool Armed = false;
  ~TSparesRelease() {
    while (spares.Buffers.Count > 0) delete[] static_cast<Byte*>(spares.Buffers.Blocks[--spares.Buffers.Count]);
    while (spares.Nodes.Count > 0) ::operator delete(spares.Nodes.Blocks[--spares.Nodes.Count]);
    spares.Closed = true;
  }
};
thread_local TSparesRelease spares_release;

void* TakeSpare(TSpareBlocks& blocks) { return blocks.Count > 0 ? blocks.Blocks[--blocks.Count] : nullptr; }

// False when the block is to go back to the allocator.
bool KeepSpare(TSpareBlocks& blocks, void* block) {
  if (!kKeepSpares || spares.Closed || blocks.Count == kSpareBlocks) return false;
  spares_release.Armed = true;  // made at the first block kept, so that its clean-up runs at the thread's end
  blocks.Blocks[blocks.Count++] = block;
  return true;
}

// A zeroed buffer of kMinValueCapacity bytes. Every node made clears one, so the clearing goes to the C
// library's memset: given the constant size, the compiler puts a string instruction in its place, which takes
// about three times as long for these 1024 bytes. The size read through a volatile keeps the call.
Byte* TakeMinimumBuffer() {
  Byte* buffer = static_cast<Byte*>(TakeSpare(spares.Buffers));
  if (buffer == nullptr) buffer = new Byte[kMinValueCapacity];
  const volatile size_t size = kMinValueCapacity;
  std::memset(buffer, 0, size);
  return buffer;
}

void GiveBack(Byte* buffer, Integer capacity) {
  if (capacity != kMinValueCapacity || !KeepSpare(spares.Buffers, buffer)) delete[] buffer;
}

}  // namespace

void* TExpToken::operator new(size_t size) {
  if (size == sizeof(TExpToken)) {
    if (void* block = TakeSpare(spares.Nodes)) return block;
  }
  return ::operator new(size);
}

void TExpToken::operator delete(void* block, size_t size) {
  if (block == nullptr) return;
  if (size != sizeof(TExpToken) || !KeepSpare(spares.Nodes, block)) ::operator delete(block);
}

TExpToken::TExpToken() : value_(TakeMinimumBuffer()), capacity_(kMinValueCapacity) {}

TExpToken::~TExpToken() { GiveBack(value_, capacity_); }

void TExpToken::ResizeValueBuffer(Integer size) {
  // A live node keeps its minimum buffer even for a request of 0, so that a value can always be written.
  if (size <= kMinValueCapacity) {
    if (capacity_ == kMinValueCapacity) return;
    Byte* buffer = TakeMinimumBuffer();
    std::memcpy(buffer, value_, static_cast<size_t>(std::min(capacity_, kMinValueCapacity)));
    delete[] value_;
    value_ = buffer;
    capacity_ = kMinValueCapacity;
  } else if (size > capacity_) {
    Byte* buffer = new Byte[static_cast<size_t>(size)];
    std::memcpy(buffer, value_, static_cast<size_t>(capacity_));
    std::memset(buffer + capacity_, 0, static_cast<size_t>(size - capacity_));
    GiveBack(value_, capacity_);
    value_ = buffer;
    capacity_ = size;
  }
}

void TExpToken::SetDataSize(Integer size) {
  if (size < 0) size = 0;
  if (size != data_size_) ResizeValueBuffer(size);
  data_size_ = size;
}

TExpToken* TExpToken::GetArgument(Integer index) const {
  if (index < 0 || index >= ArgumentCount()) return nullptr;
  return Arguments[static_cast<size_t>(index)];
}

void TExpToken::SetArgument(Integer index, TExpToken* node) {
  if (index < 0) return;
  if (index >= ArgumentCount()) Arguments.resize(static_cast<size_t>(index) + 1, nullptr);
  Arguments[static_cast<size_t>(index)] = node;
}

void TExpToken::Assign(const TExpToken& other) {
  if (&other == this) return;
  Text = other.Text;
  Kind = other.Kind;
  Code = other.Code;
  OptimizeLevel = other.OptimizeLevel;
  EstimatedRecords = other.EstimatedRecords;
  EstimatedCost = other.EstimatedCost;
  Depth = other.Depth;
  Name = other.Name;
  FieldNumber = other.FieldNumber;
  TableName = other.TableName;
  SourceTable = other.SourceTable;
  Owner = other.Owner;
  AssignValue(other);
  PartialLength = other.PartialLength;
  CaseInsensitive = other.CaseInsensitive;
  Reserved = other.Reserved;
  Parent = other.Parent;
  Left = other.Left;
  Right = other.Right;
  Arguments = other.Arguments;
}

void TExpToken::AssignValue(const TExpToken& other) {
  if (&other == this) return;
  ResizeValueBuffer(other.ValueCapacity());
  std::memcpy(value_, other.value_, static_cast<size_t>(other.capacity_));
  IsNull = other.IsNull;
  ValueLost = other.ValueLost;
  DataType = other.DataType;
  SubType = other.SubType;
  data_size_ = other.data_size_;
  Scale = other.Scale;
}

bool TExpToken::Equals(const TExpToken& other) const {
  if (Kind != other.Kind || Code != other.Code) return false;
  if (!SameText(Name, other.Name) || !SameText(TableName, other.TableName)) return false;
  if (PartialLength != other.PartialLength || CaseInsensitive != other.CaseInsensitive ||
      Reserved != other.Reserved || DataType != other.DataType || SubType != other.SubType ||
      data_size_ != other.data_size_ || Scale != other.Scale) {
    return false;
  }
  if (Kind == kKindConstant) {
    if (IsNull != other.IsNull) return false;
    if (data_size_ > 0 && std::memcmp(value_, other.value_, static_cast<size_t>(data_size_)) != 0) {
      return false;
    }
  }
  return true;
}

namespace {

bool PresentedAsMemo(const TExpToken& node) {
  return node.DataType == kTypeBlob || (node.DataType == kTypeString && node.DataSize() - 1 > 512);
}

}  // namespace

Byte TExpToken::GetViewType() const { return PresentedAsMemo(*this) ? kTypeBlob : DataType; }

Byte TExpToken::GetViewSubType() const { return PresentedAsMemo(*this) ? kSubMemo : SubType; }

Integer TExpToken::GetViewSize() const { return PresentedAsMemo(*this) ? 8 : data_size_; }

void TExpToken::GetViewValue(Byte* dest, LongWord buffer_handle) const {
  if (!PresentedAsMemo(*this)) {
    if (data_size_ > 0) std::memcpy(dest, value_, static_cast<size_t>(data_size_));
    return;
  }
  const std::uint32_t length = static_cast<std::uint32_t>(std::max<Integer>(data_size_ - 1, 0));
  for (int i = 0; i < 4; ++i) {
    dest[i] = static_cast<Byte>(length >> (8 * i));
    dest[4 + i] = static_cast<Byte>(buffer_handle >> (8 * i));
  }
}

Integer TExpToken::RecordSize() const {
  const Integer name_length = static_cast<Integer>(CutToBytes(Name, kMaxNameBytes).size());
  return static_cast<Integer>(Text.size()) + name_length + data_size_ + kFixedRecordBytes;
}

Integer TExpToken::WriteRecord(std::vector<Byte>& buffer, Integer position) const {
  const AnsiString name = CutToBytes(Name, kMaxNameBytes);
  Integer p = position;
  p = PutItem(buffer, p, Text.data(), static_cast<Integer>(Text.size()));
  p = PutFixed<Byte>(buffer, p, Kind);
  p = PutFixed<Byte>(buffer, p, Code);
  p = PutFixed<Byte>(buffer, p, OptimizeLevel);
  p = PutItem(buffer, p, name.data(), static_cast<Integer>(name.size()));
  p = PutFixed<std::uint16_t>(buffer, p, static_cast<std::uint16_t>(FieldNumber));
  p = PutFixed<std::uint32_t>(buffer, p, static_cast<std::uint32_t>(data_size_));
  p = PutItem(buffer, p, value_, data_size_);
  p = PutFixed<Byte>(buffer, p, IsNull);
  p = PutFixed<std::uint32_t>(buffer, p, static_cast<std::uint32_t>(PartialLength));
  p = PutFixed<Byte>(buffer, p, CaseInsensitive);
  p = PutFixed<Byte>(buffer, p, Reserved);
  p = PutFixed<Byte>(buffer, p, DataType);
  p = PutFixed<Byte>(buffer, p, SubType);
  p = PutFixed<Byte>(buffer, p, Scale);
  p = PutFixed<std::uint32_t>(buffer, p, static_cast<std::uint32_t>(LeftOffset));
  p = PutFixed<std::uint32_t>(buffer, p, static_cast<std::uint32_t>(RightOffset));
  p = PutFixed<std::uint32_t>(buffer, p, static_cast<std::uint32_t>(ArgumentCount()));
  p = PutFixed<std::uint32_t>(buffer, p, static_cast<std::uint32_t>(ArgumentsOffset));
  return p;
}

Integer TExpToken::ReadRecord(const Byte* buffer, Integer size, Integer position, Word error_code) {
  TRecordReader r(buffer, size, position, error_code);
  Text = r.Bytes(r.Length("text"));
  Kind = static_cast<Byte>(r.Fixed(1, "kind"));
  Code = static_cast<Byte>(r.Fixed(1, "code"));
  OptimizeLevel = static_cast<Byte>(r.Fixed(1, "optimize level"));
  const Integer name_length = r.Length("name");
  if (name_length > kMaxNameBytes) r.Fail("name");
  Name = r.Bytes(name_length);
  FieldNumber = static_cast<SmallInt>(r.Fixed(2, "field number"));
  const Integer size_item = static_cast<Integer>(static_cast<std::uint32_t>(r.Fixed(4, "data size")));
  if (size_item < 0) r.Fail("data size");
  const Integer value_length = r.Length("value");
  if (value_length != size_item) r.Fail("value");
  SetDataSize(size_item);
  r.Copy(Value(), value_length);
  IsNull = static_cast<Byte>(r.Fixed(1, "null flag"));
  PartialLength = static_cast<Integer>(static_cast<std::uint32_t>(r.Fixed(4, "partial length")));
  CaseInsensitive = static_cast<Byte>(r.Fixed(1, "case flag"));
  Reserved = static_cast<Byte>(r.Fixed(1, "reserved flag"));
  DataType = static_cast<Byte>(r.Fixed(1, "data type"));
  SubType = static_cast<Byte>(r.Fixed(1, "subtype"));
  Scale = static_cast<Byte>(r.Fixed(1, "scale"));
  LeftOffset = static_cast<Integer>(static_cast<std::uint32_t>(r.Fixed(4, "left offset")));
  RightOffset = static_cast<Integer>(static_cast<std::uint32_t>(r.Fixed(4, "right offset")));
  const Integer count = static_cast<Integer>(static_cast<std::uint32_t>(r.Fixed(4, "argument count")));
  ArgumentsOffset = static_cast<Integer>(static_cast<std::uint32_t>(r.Fixed(4, "arguments offset")));
  // Every argument takes a record of its own, so a count the remaining bytes cannot hold is damage; checking
  // it here keeps a damaged count from reserving memory it will never fill.
  if (count < 0 || count > (size - r.Position()) / kFixedRecordBytes) r.Fail("argument count");
  Arguments.assign(static_cast<size_t>(count), nullptr);
  return r.Position();
}
