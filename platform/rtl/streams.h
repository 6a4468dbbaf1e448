// The runtime's byte streams: TStream (the abstract base with Read, Write and Seek), TMemoryStream (a
// growable buffer it owns), TStringStream (a stream over an AnsiString it owns) and TFileStream (a file
// opened by its Windows name and closed by the destructor). A stream is used by one thread at a time.
#pragma once

#include <vector>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/sys_types.h"

enum TSeekOrigin { soBeginning, soCurrent, soEnd };

// The Word forms of the seek origins.
inline constexpr Word soFromBeginning = 0;
inline constexpr Word soFromCurrent = 1;
inline constexpr Word soFromEnd = 2;

// TFileStream modes: one access mode, or fmCreate, combined with one share flag.
inline constexpr Word fmCreate = 0xFF00;
inline constexpr Word fmOpenRead = 0x0000;
inline constexpr Word fmOpenWrite = 0x0001;
inline constexpr Word fmOpenReadWrite = 0x0002;
inline constexpr Word fmShareCompat = 0x0000;
inline constexpr Word fmShareExclusive = 0x0010;
inline constexpr Word fmShareDenyWrite = 0x0020;
inline constexpr Word fmShareDenyRead = 0x0030;
inline constexpr Word fmShareDenyNone = 0x0040;

class TStream : public TObject {
 public:
  // The number of bytes actually read or written (0 at the end, or on failure).
  virtual Integer Read(void* buffer, Integer count) = 0;
  virtual Integer Write(const void* buffer, Integer count) = 0;
  // The new position, or -1 when the stream cannot move there.
  virtual Int64 Seek(Int64 offset, TSeekOrigin origin) = 0;
  Int64 Seek(Int64 offset, Word origin) { return Seek(offset, static_cast<TSeekOrigin>(origin)); }

  Int64 Position() { return Seek(Int64{0}, soCurrent); }
  void SetPosition(Int64 position) { Seek(position, soBeginning); }
  Int64 Size();
  // Streams that cannot change size ignore it.
  virtual void SetSize(Int64 /*newSize*/) {}

  // Exactly count bytes or EReadError / EWriteError.
  void ReadBuffer(void* buffer, Integer count);
  void WriteBuffer(const void* buffer, Integer count);
  // Copies count bytes from source's position; count 0 copies the whole of source from its start. Returns
  // the bytes copied.
  Int64 CopyFrom(TStream* source, Int64 count);
};

class TMemoryStream : public TStream {
 public:
  using TStream::Seek;
  Integer Read(void* buffer, Integer count) override;
  Integer Write(const void* buffer, Integer count) override;
  Int64 Seek(Int64 offset, TSeekOrigin origin) override;
  // Keeps the position unless it falls past the new end.
  void SetSize(Int64 newSize) override;

  // The bytes (nullptr when empty); valid until the size changes.
  void* Memory() { return FData.empty() ? nullptr : FData.data(); }
  void Clear();
  // The whole of stream, from its start.
  void LoadFromStream(TStream* stream);
  void SaveToStream(TStream* stream);
  void LoadFromFile(const AnsiString& fileName);
  void SaveToFile(const AnsiString& fileName);

 private:
  std::vector<char> FData;
  Int64 FPosition = 0;
};

class TStringStream : public TStream {
 public:
  using TStream::Seek;
  explicit TStringStream(const AnsiString& data = AnsiString()) : FDataString(data) {}
  Integer Read(void* buffer, Integer count) override;
  // Overwrites from the position and extends the string past its end; bytes after the written ones stay.
  Integer Write(const void* buffer, Integer count) override;
  // Clamped to the string: the position stays between 0 and its length.
  Int64 Seek(Int64 offset, TSeekOrigin origin) override;
  void SetSize(Int64 newSize) override;

  const AnsiString& DataString() const { return FDataString; }
  // Up to count bytes from the position.
  AnsiString ReadString(Integer count);
  void WriteString(const AnsiString& s) { Write(s.data(), static_cast<Integer>(s.size())); }

 private:
  AnsiString FDataString;
  Int64 FPosition = 0;
};

// A file through its host name (HostPath). Share flags are accepted and not enforced here: the engine's own
// file layer enforces sharing where the program depends on it.
class TFileStream : public TStream {
 public:
  using TStream::Seek;
  // fmCreate creates or truncates (EFCreateError "Cannot create file <name>"); otherwise the file must exist
  // and not be a folder (EFOpenError "Cannot open file <name>").
  TFileStream(const AnsiString& fileName, Word mode);
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  Integer Read(void* buffer, Integer count) override;
  Integer Write(const void* buffer, Integer count) override;
  Int64 Seek(Int64 offset, TSeekOrigin origin) override;
  // Truncates or extends the file and moves the position to the new end; EWriteError on failure.
  void SetSize(Int64 newSize) override;

  const AnsiString& FileName() const { return FFileName; }
  // The host file descriptor.
  int Handle() const { return FHandle; }

 private:
  AnsiString FFileName;
  int FHandle = -1;
};
