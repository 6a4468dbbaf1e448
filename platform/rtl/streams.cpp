/*
 * Implements streams over a byte vector, a string and a POSIX file descriptor. Read and Write
 * return how many bytes they moved and may stop short; ReadBuffer and WriteBuffer turn a short
 * count into an exception. CopyFrom and the memory stream's load and save methods are built on
 * those two, so they either move everything or raise. Each stream keeps one position that reading,
 * writing and seeking share.
 */
#include "platform/rtl/streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "platform/rtl/host_path.h"
#include "platform/rtl/format.h"

namespace {

}  // namespace

// --- TStream ---

Int64 TStream::Size() {
  // The size is found by seeking to the end, so the position moves for a moment and has to be put
  // back.
  const Int64 position = Seek(Int64{0}, soCurrent);
  const Int64 size = Seek(Int64{0}, soEnd);
  Seek(position, soBeginning);
  return size;
}

void TStream::ReadBuffer(void* buffer, Integer count) {
  // A negative count raises as well, since the Read methods here answer it with 0. After a failure
  // the position may already have advanced by the bytes that were read.
  if (count != 0 && Read(buffer, count) != count) throw EReadError(rtl_msg::SReadError);
}

void TStream::WriteBuffer(const void* buffer, Integer count) {
  if (count != 0 && Write(buffer, count) != count) throw EWriteError(rtl_msg::SWriteError);
}

Int64 TStream::CopyFrom(TStream* source, Int64 count) {
  // Zero means the whole source from its start; a positive count copies from wherever the source
  // stands.
  if (count == 0) {
    source->SetPosition(0);
    count = source->Size();
  }
  if (count < 0) throw EReadError(rtl_msg::SReadError);
  constexpr Int64 kBufferSize = 0xF000;
  std::vector<char> buffer(static_cast<size_t>(std::min(count, kBufferSize)));
  Int64 left = count;
  while (left > 0) {
    // A count of 100000 goes as 61440 bytes and then 38560.
    const Integer n = static_cast<Integer>(std::min(left, kBufferSize));
    source->ReadBuffer(buffer.data(), n);
    WriteBuffer(buffer.data(), n);
    left -= n;
  }
  return count;
}

// --- TMemoryStream ---

Integer TMemoryStream::Read(void* buffer, Integer count) {
  const Int64 size = static_cast<Int64>(FData.size());
  // Seek does not clamp, so the position can be negative or past the end; both read as nothing.
  if (FPosition < 0 || count <= 0 || FPosition >= size) return 0;
  const Integer n = static_cast<Integer>(std::min<Int64>(count, size - FPosition));
  std::memcpy(buffer, FData.data() + FPosition, n);
  FPosition += n;
  return n;
}

Integer TMemoryStream::Write(const void* buffer, Integer count) {
  if (FPosition < 0 || count <= 0) return 0;
  // A position past any buffer this process could hold (or whose end would overflow) writes nothing.
  if (FPosition > static_cast<Int64>(FData.max_size()) - count) return 0;
  const Int64 end = FPosition + count;
  if (end > static_cast<Int64>(FData.size())) {
    try {
      // Writing past the end fills the gap with zeros: with 3 bytes held and the position at 5,
      // writing 2 gives 7 bytes, of which the fourth and fifth are zero. If memory runs out, the
      // position and the data stay as they were.
      FData.resize(static_cast<size_t>(end), '\0');
    } catch (const std::bad_alloc&) {
      return 0;
    }
  }
  std::memcpy(FData.data() + FPosition, buffer, count);
  FPosition = end;
  return count;
}

Int64 TMemoryStream::Seek(Int64 offset, TSeekOrigin origin) {
  switch (origin) {
    case soBeginning: FPosition = offset; break;
    case soCurrent: FPosition += offset; break;
    case soEnd: FPosition = static_cast<Int64>(FData.size()) + offset; break;
  }
  return FPosition;
}

void TMemoryStream::SetSize(Int64 newSize) {
  if (newSize < 0) throw EWriteError(rtl_msg::SWriteError);
  FData.resize(static_cast<size_t>(newSize), '\0');
  if (FPosition > newSize) FPosition = newSize;
}

void TMemoryStream::Clear() {
  // Swapping with an empty vector gives the memory back, where clear() would keep the capacity.
  std::vector<char>().swap(FData);
  FPosition = 0;
}

void TMemoryStream::LoadFromStream(TStream* stream) {
  stream->SetPosition(0);
  const Int64 count = stream->Size();
  // The old contents are given up before the read, so a failing source does not leave them intact.
  // The position is not rewound, just pulled back if it lies past the new end.
  SetSize(count);
  if (count != 0) stream->ReadBuffer(FData.data(), static_cast<Integer>(count));
}

void TMemoryStream::SaveToStream(TStream* stream) {
  // Writes the whole contents whatever the position is, and leaves the position alone.
  if (!FData.empty()) stream->WriteBuffer(FData.data(), static_cast<Integer>(FData.size()));
}

void TMemoryStream::LoadFromFile(const AnsiString& fileName) {
  TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(&file);
}

void TMemoryStream::SaveToFile(const AnsiString& fileName) {
  TFileStream file(fileName, fmCreate);
  SaveToStream(&file);
}

// --- TStringStream ---

Integer TStringStream::Read(void* buffer, Integer count) {
  const Int64 size = static_cast<Int64>(FDataString.size());
  if (count <= 0 || FPosition >= size) return 0;
  const Integer n = static_cast<Integer>(std::min<Int64>(count, size - FPosition));
  std::memcpy(buffer, FDataString.data() + FPosition, n);
  FPosition += n;
  return n;
}

Integer TStringStream::Write(const void* buffer, Integer count) {
  if (count <= 0) return 0;
  const Int64 end = FPosition + count;
  if (end > static_cast<Int64>(FDataString.size())) FDataString.resize(static_cast<size_t>(end));
  std::memcpy(&FDataString[static_cast<size_t>(FPosition)], buffer, count);
  FPosition = end;
  return count;
}

Int64 TStringStream::Seek(Int64 offset, TSeekOrigin origin) {
  const Int64 size = static_cast<Int64>(FDataString.size());
  switch (origin) {
    case soBeginning: FPosition = offset; break;
    case soCurrent: FPosition += offset; break;
    case soEnd: FPosition = size + offset; break;
  }
  // Read, Write and ReadString count on a position within 0 to size: they do not test for a
  // negative one, and Write never has a gap to fill. With 4 bytes held, seeking to 10 gives 4.
  FPosition = std::clamp<Int64>(FPosition, 0, size);
  return FPosition;
}

void TStringStream::SetSize(Int64 newSize) {
  if (newSize < 0) throw EWriteError(rtl_msg::SWriteError);
  FDataString.resize(static_cast<size_t>(newSize));
  if (FPosition > newSize) FPosition = newSize;
}

AnsiString TStringStream::ReadString(Integer count) {
  const Int64 size = static_cast<Int64>(FDataString.size());
  if (count <= 0 || FPosition >= size) return AnsiString();
  const Int64 n = std::min<Int64>(count, size - FPosition);
  AnsiString result = FDataString.substr(static_cast<size_t>(FPosition), static_cast<size_t>(n));
  FPosition += n;
  return result;
}

// --- TFileStream ---

TFileStream::TFileStream(const AnsiString& fileName, Word mode) : FFileName(fileName) {
  const std::string host = HostPath(fileName);
  // All the bits of fmCreate must be set; a mode that shares just some of them opens an existing
  // file instead.
  if ((mode & fmCreate) == fmCreate) {
    FHandle = open(host.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (FHandle < 0) throw EFCreateError(Format(rtl_msg::SFCreateError, {fileName}));
    return;
  }
  int flags = O_RDONLY;
  // The low two bits choose the access. The remaining bits, sharing modes among them, play no part
  // here, and no lock is taken.
  if ((mode & 3) == fmOpenWrite) flags = O_WRONLY;
  if ((mode & 3) == fmOpenReadWrite) flags = O_RDWR;
  FHandle = open(host.c_str(), flags | O_CLOEXEC);
  struct stat st;
  // Windows refuses to open a folder as a file; POSIX would hand back a descriptor that cannot be read.
  if (FHandle >= 0 && (fstat(FHandle, &st) != 0 || S_ISDIR(st.st_mode))) {
    // The destructor does not run when a constructor throws, so the descriptor has to be closed
    // here.
    close(FHandle);
    FHandle = -1;
  }
  if (FHandle < 0) throw EFOpenError(Format(rtl_msg::SFOpenError, {fileName}));
}

TFileStream::~TFileStream() {
  if (FHandle >= 0) close(FHandle);
}

Integer TFileStream::Read(void* buffer, Integer count) {
  Integer done = 0;
  while (done < count) {
    // A single read may deliver less than asked, so the loop goes on until count is reached, the
    // file ends or an error occurs. The last two look alike to the caller: a short count.
    const ssize_t n = read(FHandle, static_cast<char*>(buffer) + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<Integer>(n);
  }
  return done;
}

Integer TFileStream::Write(const void* buffer, Integer count) {
  Integer done = 0;
  while (done < count) {
    const ssize_t n = write(FHandle, static_cast<const char*>(buffer) + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<Integer>(n);
  }
  return done;
}

Int64 TFileStream::Seek(Int64 offset, TSeekOrigin origin) {
  int whence = SEEK_SET;
  if (origin == soCurrent) whence = SEEK_CUR;
  if (origin == soEnd) whence = SEEK_END;
  // A failed lseek returns -1, which is passed on without an exception.
  return lseek(FHandle, offset, whence);
}

void TFileStream::SetSize(Int64 newSize) {
  if (newSize < 0 || ftruncate(FHandle, newSize) != 0) throw EWriteError(rtl_msg::SWriteError);
  // ftruncate leaves the file offset alone, so it is moved to the new end here, even when the file
  // grows.
  Seek(newSize, soBeginning);
}
