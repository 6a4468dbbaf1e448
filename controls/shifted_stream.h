// TShiftedMemoryStream reads and writes two memory blocks as one stream: a header block followed by a
// second block, both owned by the caller and never grown. It lets a 14-byte file header stand in front of a
// block that lacks one (a bitmap handed over without its file header). Its position is 32-bit and a seek is
// not limited to the blocks. One thread at a time, as every stream.
#pragma once

#include "platform/rtl/streams.h"

class TShiftedMemoryStream : public TStream {
 public:
  using TStream::Seek;
  // REQUIRES: both blocks live as long as the stream.
  TShiftedMemoryStream(void* HeaderAddress, Integer HeaderLength, void* BlockAddress, Integer BlockLength);

  // At most the bytes left before the end of the second block; 0 when the position or count is negative or
  // the position is at or past the end.
  Integer Read(void* Buffer, Integer Count) override;
  Integer Write(const void* Buffer, Integer Count) override;
  // Origin 0 sets the position, 1 adds to it, 2 adds to the total size.
  Int64 Seek(Int64 Offset, TSeekOrigin Origin) override;

 private:
  Integer Total() const { return FHeaderLength + FBlockLength; }
  // Copies n bytes between the stream at the position and Buffer, in either direction.
  void Transfer(Byte* Buffer, Integer n, bool ToStream);

  Byte* FHeader;
  Integer FHeaderLength;
  Byte* FBlock;
  Integer FBlockLength;
  Integer FPosition = 0;
};
