/*
 * Writes BLOB files through the block cache, closes them, then checks the stored bytes or opens
 * the same name again. One fixture runs in memory and on disk, each plain and enciphered; the
 * other two keep their files in memory. Tests of damage edit the raw image between Close and Open,
 * so their offsets pin down the stored layout: a 512-byte header, then blocks that each begin with
 * 18 bytes of links, used size, stamp and value size. The last tests need no file and cover the
 * buffer that holds a value in memory, its resizing and its packing.
 */
#include "db/storage/blob_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "db/storage/table_files_test_support.h"

namespace {

using namespace table_files_test;

// Blocks of 60 bytes hold 42 data bytes; 60 is no multiple of 8, so an enciphered block keeps its last 4
// bytes plain.
constexpr Integer kBlockSize = 60;
constexpr Integer kBlockData = 42;

struct TBlobCase {
  const char* Name;
  bool OnDisk;
  bool Encrypted;
};

// The parameter picks where the file lives and whether it is enciphered. Each test must hold in
// all four combinations, so a check on raw bytes deciphers them first when the case calls for it.
class BlobFileTest : public testing::TestWithParam<TBlobCase> {
 protected:
  BlobFileTest() {
    // For a file in memory FFolder stays null, and the name is made without a folder.
    if (GetParam().OnDisk) FFolder = std::make_unique<TDiskFolder>();
    FName = TableFileName(FFolder.get(), ".blb");
    FOwner.BlockSize = kBlockSize;
    FOwner.Encrypted = GetParam().Encrypted;
    Byte check[16];
    FOwner.UsePassword("鍵", check);
  }
  // Returns a file object, not yet open, on the shared name and owner. A second call after Close
  // is how a test reopens the file: the new object starts with an empty cache, so what it gives
  // back comes from the stored bytes.
  std::unique_ptr<TBlobFile> NewFile() {
    auto file = std::make_unique<TBlobFile>(&FOwner);
    file->InMemory = !GetParam().OnDisk;
    file->FileName = FName;
    return file;
  }
  // Gets a block through the cache; a number one past the block count appends a new block. The pin
  // is dropped before returning, so the pointer holds only while the cache keeps the block: use it
  // at once, and never after Close.
  TBlock* Block(TBlobFile& File, Integer Number) {
    TBuffer* b = nullptr;
    EXPECT_TRUE(File.GetBuffer(nullptr, 0, b, kReadNoDirection, false, Number));
    ReleaseBuffer(nullptr, b);
    return static_cast<TBlock*>(b);
  }

  std::unique_ptr<TDiskFolder> FFolder;
  AnsiString FName;
  TFakeOwner FOwner;
};

TEST_P(BlobFileTest, ANewFileIsAnEmptyHeader) {
  auto file = NewFile();
  file->CreateFile();
  // Written explicitly because TBufferedFile::Close writes a header only after it has written
  // modified blocks, and this file has none.
  EXPECT_TRUE(file->WriteHeader(false));
  file->Close();
  std::vector<Byte> raw = ReadRaw(FName, !GetParam().OnDisk);
  ASSERT_EQ(512u, raw.size());
  if (GetParam().Encrypted) {
    EXPECT_NE(6, raw[8]) << "the BLOB header is enciphered";
    // 512 is a multiple of 8, so the whole header is enciphered and no plain tail remains, unlike
    // in the 60-byte blocks.
    BlowfishDecryptUnit(FOwner.Context, raw.data(), 512);
  }
  EXPECT_EQ(1, HeaderInt32(raw.data(), 0));
  EXPECT_EQ(6, raw[8]);
  const TSignatureDigest digest = StorageEngine().SignatureDigest();
  EXPECT_EQ(0, std::memcmp(raw.data() + 9, digest.data(), 16));
  EXPECT_EQ(0, HeaderInt32(raw.data(), 25));
  EXPECT_EQ(1, HeaderInt32(raw.data(), 29));
  EXPECT_EQ(1, raw[33]);
  file = NewFile();
  file->Open();
  EXPECT_EQ(1, file->GetNextBlockNumber());
  // With no freed block to hand out, the free number is the next new one.
  EXPECT_EQ(1, file->GetFreeBlockNumber());
}

TEST_P(BlobFileTest, AValueChainedOverSeveralBlocksReadsBackAfterReopen) {
  std::vector<Byte> value(150);
  // 7 is odd, so the 150 values are all different modulo 256: a block read back in the wrong place
  // or twice cannot compare equal.
  for (size_t i = 0; i < value.size(); ++i) value[i] = static_cast<Byte>(i * 7 + 1);
  {
    auto file = NewFile();
    file->CreateFile();
    file->WriteHeader(true);
    file->InitCache();
    // 150 bytes: 42 + 42 + 42 + 24 in blocks 1 to 4.
    Integer prior = 0;
    for (Integer n = 1, done = 0; done < 150; ++n) {
      // Nothing has been freed, so the number is one past the last block and Block appends it.
      TBlock* block = Block(*file, file->GetFreeBlockNumber());
      ASSERT_EQ(n, block->Number());
      block->SetPriorBlock(prior);
      // The forward link can be set only now that block n exists. The last block keeps 0, which
      // ends the reading loop further down.
      if (prior != 0) Block(*file, prior)->SetNextBlock(n);
      // The stamp and the value's full size go into the first block of a chain only; the raw check
      // of block 2 expects 0 in both fields.
      if (n == 1) {
        block->SetBlobStamp(77);
        block->SetBlobSize(150);
      }
      done += block->WriteData(0, std::min(kBlockData, 150 - done), value.data() + done);
      prior = n;
    }
    file->Close();  // writes the blocks and the header
  }

  std::vector<Byte> raw = ReadRaw(FName, !GetParam().OnDisk);
  ASSERT_EQ(512u + 4 * kBlockSize, raw.size());
  // Block n starts at 512 + (n - 1) * 60, so block 2 covers bytes 572 to 631.
  std::vector<Byte> block2(raw.begin() + 512 + kBlockSize, raw.begin() + 512 + 2 * kBlockSize);
  if (GetParam().Encrypted) {
    EXPECT_NE(1, HeaderInt32(block2.data(), 0)) << "blocks are enciphered";
    // Seven units of 8 bytes end at 56. Byte 56 of the block is its data byte 56 - 18 = 38, and
    // block 2 carries the value from byte 42 on, hence value[80].
    EXPECT_EQ(0, std::memcmp(&block2[56], &value[42 + 38], 4)) << "the last 4 bytes stay plain";
    BlowfishDecryptUnit(FOwner.Context, block2.data(), kBlockSize);
  }
  EXPECT_EQ(1, HeaderInt32(block2.data(), 0));
  EXPECT_EQ(3, HeaderInt32(block2.data(), 4));
  EXPECT_EQ(42, HeaderWord(block2.data(), 8));
  EXPECT_EQ(0, HeaderInt32(block2.data(), 10));
  EXPECT_EQ(0, HeaderInt32(block2.data(), 14));
  EXPECT_EQ(0, std::memcmp(&block2[18], &value[42], 42));

  auto file = NewFile();
  file->Open();
  EXPECT_EQ(5, file->GetNextBlockNumber());
  TBlock* first = Block(*file, 1);
  EXPECT_EQ(0, first->GetPriorBlock());
  EXPECT_EQ(77, first->GetBlobStamp());
  EXPECT_EQ(150, first->GetBlobSize());
  std::vector<Byte> back(150);
  Integer done = 0;
  Integer blocks = 0;
  // Follows the next links until 0, as a reader that knows just the first block must. Too long a
  // chain would show in the block count, a short one in the byte count.
  for (Integer n = 1; n != 0; ++blocks) {
    TBlock* block = Block(*file, n);
    done += block->ReadData(0, std::min(kBlockData, 150 - done), back.data() + done);
    n = block->GetNextBlock();
  }
  EXPECT_EQ(4, blocks);
  EXPECT_EQ(150, done);
  EXPECT_EQ(value, back);
  // Three full blocks take 126 bytes, which leaves 150 - 126 = 24 for the fourth.
  EXPECT_EQ(24, Block(*file, 4)->GetUsedSize());
}

// Freed blocks form a stack: the header holds the top one, and each block's next link names the
// one freed before it. The chain has to survive Close and Open.
TEST_P(BlobFileTest, FreedBlocksAreTakenBackLastFreedFirst) {
  {
    auto file = NewFile();
    file->CreateFile();
    file->WriteHeader(true);
    file->InitCache();
    for (Integer n = 1; n <= 4; ++n) Block(*file, n)->WriteData(0, 1, "x");
    for (Integer n : {2, 4}) {
      // The old head must go into the block before the block becomes the head. Block 2 gets link 0
      // and block 4 gets link 2, which leaves 4 as the head.
      Block(*file, n)->SetNextBlock(file->GetFreeBlockHead());
      file->SetFreeBlockHead(n);
    }
    EXPECT_TRUE(file->HeaderModified());
    file->Close();
  }
  auto file = NewFile();
  file->Open();
  std::vector<Integer> taken;
  for (int i = 0; i < 3; ++i) {
    const Integer n = file->GetFreeBlockNumber();
    taken.push_back(n);
    TBlock* block = Block(*file, n);
    // The link is read before Clear zeroes it; the other way round, the rest of the free chain
    // would be lost. A newly appended block is not the head, so it leaves the head alone.
    if (n == file->GetFreeBlockHead()) file->SetFreeBlockHead(block->GetNextBlock());
    block->Clear(0);
  }
  // Blocks 4 and 2 empty the chain, and the third request appends block 5 after the four stored
  // ones.
  EXPECT_EQ((std::vector<Integer>{4, 2, 5}), taken);
}

// GoogleTest builds each test's full name from the returned string, so a new case needs a unique
// name of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Files, BlobFileTest,
                         testing::Values(TBlobCase{"Memory", false, false}, TBlobCase{"MemoryEncrypted", false, true},
                                         TBlobCase{"Disk", true, false}, TBlobCase{"DiskEncrypted", true, true}),
                         [](const testing::TestParamInfo<TBlobCase>& i) { return std::string(i.param.Name); });

// ---- Block data bounds ----

class BlobBlockTest : public testing::Test {
 protected:
  BlobBlockTest() {
    FOwner.BlockSize = 64;  // 46 data bytes
    FFile.InMemory = true;
    FFile.FileName = TableFileName(nullptr, ".blb");
    FFile.CreateFile();
    FFile.InitCache();
  }
  TFakeOwner FOwner;
  // Declared after FOwner, so it is built after the owner whose address it takes and destroyed
  // before it.
  TBlobFile FFile{&FOwner};
};

TEST_F(BlobBlockTest, AccessBeyondTheBlocksDataIsRefusedAndChangesNothing) {
  // A block made directly is in no cache, so changing its modified flag touches none of the file's
  // lists.
  TBlock block(&FFile);
  ASSERT_EQ(46, block.DataSize());
  std::vector<Byte> source(64, 0x5A), dest(64, 0);
  ASSERT_EQ(10, block.WriteData(0, 10, source.data()));
  // Two limits are at work. A range that leaves the 46 data bytes is an error: 40 + 7 = 47 is
  // refused. A read inside them is cut to the 10 used bytes: offset 5 with count 10 gives 5,
  // offset 12 gives 0. A negative offset is refused even where offset plus count is positive, as
  // in -2 + 4.
  struct Case {
    const char* Name;
    bool Write;
    Integer Offset;
    Integer Count;
    Integer Result;  // -1: error 10029
  } cases[] = {
      {"write one byte more than the block holds", true, 0, 47, -1},
      {"write running past the end from an offset", true, 40, 7, -1},
      {"write at a negative offset", true, -1, 2, -1},
      {"write of a negative count", true, 0, -1, -1},
      {"read more than the block holds, used or not", false, 0, 47, -1},
      {"read running past the end from an offset", false, 40, 7, -1},
      {"read at a negative offset", false, -2, 4, -1},
      {"read within the used bytes", false, 2, 5, 5},
      {"read past the used bytes gives the rest", false, 5, 10, 5},
      {"read at the used end", false, 10, 3, 0},
      {"read beyond the used end", false, 12, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const TEngineErrorInfo info = ErrorOf([&] {
      const Integer result = c.Write ? block.WriteData(c.Offset, c.Count, source.data())
                                     : block.ReadData(c.Offset, c.Count, dest.data());
      // Reached only if the call returns. Where an error is due, returning at all fails here,
      // since no call should give -1.
      EXPECT_EQ(c.Result, result);
    });
    EXPECT_EQ(c.Result < 0 ? 10029 : 0, info.Code);
    if (c.Result < 0) {
      EXPECT_EQ("Orders", info.TableName);
    }
    // The successful cases are all reads, so the 10 bytes written at the start must still be the
    // used size after every case.
    EXPECT_EQ(10, block.GetUsedSize());
  }
}

TEST_F(BlobBlockTest, AWriteOfTheWholeDataSizeFillsTheBlock) {
  TBlock block(&FFile);
  std::vector<Byte> source(46, 0x33), dest(46, 0);
  EXPECT_EQ(46, block.WriteData(0, 46, source.data()));
  EXPECT_EQ(46, block.GetUsedSize());
  EXPECT_TRUE(block.Modified());
  EXPECT_EQ(46, block.ReadData(0, 46, dest.data()));
  EXPECT_EQ(source, dest);
  // The used size becomes offset plus count: 40 + 6 = 46 here, and 0 + 3 = 3 for the next write,
  // which shortens the block's content.
  EXPECT_EQ(6, block.WriteData(40, 6, source.data()));
  EXPECT_EQ(46, block.GetUsedSize());
  EXPECT_EQ(3, block.WriteData(0, 3, source.data()));
  EXPECT_EQ(3, block.GetUsedSize()) << "the used size is where the last write ended";
}

// The used size is a 16-bit field taken from the file as it stands, so it can exceed the block.
// Reading has to be bounded by the 46 data bytes as well.
TEST_F(BlobBlockTest, ADamagedUsedCountNeverReadsPastTheBlock) {
  FFile.WriteHeader(true);
  TBlock* block = nullptr;
  TBuffer* b = nullptr;
  ASSERT_TRUE(FFile.GetBuffer(nullptr, 0, b, kReadNoDirection, false, 1));
  block = static_cast<TBlock*>(b);
  block->WriteData(0, 46, std::vector<Byte>(46, 0x11).data());
  // The pin must go before Close, which raises an error on a modified block that is still pinned.
  ReleaseBuffer(nullptr, b);
  FFile.Close();
  std::vector<Byte> raw = ReadRaw(FFile.FileName, true);
  // Block 1 starts right after the 512-byte header, and its used size stands at byte 8 of the
  // block.
  SetHeaderWord(raw.data(), 512 + 8, 60000);
  WriteRaw(FFile.FileName, true, raw);
  FFile.Open();
  ASSERT_TRUE(FFile.GetBuffer(nullptr, 0, b, kReadNoDirection, false, 1));
  block = static_cast<TBlock*>(b);
  EXPECT_EQ(60000, block->GetUsedSize());
  std::vector<Byte> dest(46, 0);
  // 60000 used bytes would allow far more; the read still stops at byte 46, and so does 40 + 6
  // below.
  EXPECT_EQ(46, block->ReadData(0, 46, dest.data()));
  EXPECT_EQ(6, block->ReadData(40, 6, dest.data()));
  ReleaseBuffer(nullptr, b);
}

// The links, stamp, value size and used size lie outside the bytes TBuffer handles, so a block has
// to copy and reset them itself.
TEST_F(BlobBlockTest, AssignAndClearIncludeTheBlockHeader) {
  TBlock a(&FFile), b(&FFile);
  a.SetPriorBlock(3);
  a.SetNextBlock(5);
  a.SetBlobStamp(9);
  a.SetBlobSize(100);
  a.WriteData(0, 2, "ab");
  b.Assign(a);
  EXPECT_EQ(3, b.GetPriorBlock());
  EXPECT_EQ(5, b.GetNextBlock());
  EXPECT_EQ(9, b.GetBlobStamp());
  EXPECT_EQ(100, b.GetBlobSize());
  EXPECT_EQ(2, b.GetUsedSize());
  b.Clear(0);
  EXPECT_EQ(0, b.GetNextBlock());
  EXPECT_EQ(0, b.GetBlobSize());
  EXPECT_EQ(0, b.GetUsedSize());
  // Assign took over the modified flag from a, so this shows that Clear resets it.
  EXPECT_FALSE(b.Modified());
  b.SetNextBlock(0);
  EXPECT_FALSE(b.Modified()) << "a setter that changes nothing marks nothing";
}

// ---- Opening, verify and repair ----

class BlobFileHeader : public testing::Test {
 protected:
  // A closed file of three blocks of 64 bytes.
  void MakeFile(const std::function<void(std::vector<Byte>&)>& Damage) {
    {
      TBlobFile file(&FOwner);
      file.InMemory = true;
      file.FileName = FName;
      file.CreateFile();
      file.WriteHeader(true);
      file.InitCache();
      for (Integer n = 1; n <= 3; ++n) {
        TBuffer* b = nullptr;
        ASSERT_TRUE(file.GetBuffer(nullptr, 0, b, kReadNoDirection, false, n));
        // One byte is enough to mark the block modified, so that Close writes it.
        static_cast<TBlock*>(b)->WriteData(0, 1, "z");
        ReleaseBuffer(nullptr, b);
      }
      file.Close();
    }
    std::vector<Byte> raw = ReadRaw(FName, true);
    ASSERT_EQ(512u + 3 * 64, raw.size());
    // Damage gets the whole image, 512 + 3 * 64 = 704 bytes, and may change its length as well as
    // its content.
    Damage(raw);
    WriteRaw(FName, true, raw);
  }
  std::unique_ptr<TBlobFile> NewFile() {
    auto file = std::make_unique<TBlobFile>(&FOwner);
    file->InMemory = true;
    file->FileName = FName;
    return file;
  }

  TFakeOwner FOwner = [] {
    TFakeOwner o;
    o.BlockSize = 64;
    return o;
  }();
  AnsiString FName = TableFileName(nullptr, ".blb");
};

TEST_F(BlobFileHeader, ForeignOldOrCutFilesAreRefused) {
  // Byte 8 holds the format and bytes 9 to 24 the signature, so changing byte 20 makes it foreign.
  // A block size of 18 is the block's own header with nothing left for data.
  struct Case {
    const char* Name;
    std::function<void(std::vector<Byte>&)> Damage;
    Integer BlockSize;
    Word Code;
  } cases[] = {
      {"sound", [](std::vector<Byte>&) {}, 64, 0},
      {"older format 4", [](std::vector<Byte>& b) { b[8] = 4; }, 64, 12035},
      {"unknown format 9", [](std::vector<Byte>& b) { b[8] = 9; }, 64, 12036},
      {"foreign signature", [](std::vector<Byte>& b) { b[20] ^= 1; }, 64, 12036},
      {"shorter than the header", [](std::vector<Byte>& b) { b.resize(100); }, 64, 8961},
      {"a block size with no room for data", [](std::vector<Byte>&) {}, 18, 9498},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // The file is made with a sound block size, since the case before may have left another one in
    // the owner. The size under test is set just before opening.
    FOwner.BlockSize = 64;
    MakeFile(c.Damage);
    FOwner.BlockSize = c.BlockSize;
    auto file = NewFile();
    const TEngineErrorInfo info = ErrorOf([&] { file->Open(); });
    EXPECT_EQ(c.Code, info.Code);
    EXPECT_EQ(c.Code == 0, file->IsOpen());
  }
}

// Each case starts from 704 bytes and next block number 4. Ten extra bytes are cut off again. Ten
// missing bytes leave 182 = 2 * 64 + 54 after the header, so the broken third block goes: the size
// becomes 512 + 128 = 640 and the next number 3, which is why that case logs two messages.
TEST_F(BlobFileHeader, EachFaultIsLoggedWithItsMessageAndRepaired) {
  struct Case {
    const char* Name;
    std::function<void(std::vector<Byte>&)> Damage;
    std::vector<AnsiString> Messages;
    Int64 SizeAfter;
    Integer NextAfter;
  } cases[] = {
      {"sound", [](std::vector<Byte>&) {}, {}, 704, 4},
      {"bytes after the last block", [](std::vector<Byte>& b) { b.resize(b.size() + 10); },
       {"BLOB blocks not aligned on even block size boundaries"}, 704, 4},
      {"cut inside the last block", [](std::vector<Byte>& b) { b.resize(b.size() - 10); },
       {"BLOB blocks not aligned on even block size boundaries", "Physical BLOB block count not correct"}, 640, 3},
      {"next block number", [](std::vector<Byte>& b) { SetHeaderInt32(b.data(), 29, 9); },
       {"Physical BLOB block count not correct"}, 704, 4},
      {"free head past the blocks", [](std::vector<Byte>& b) { SetHeaderInt32(b.data(), 25, 4); },
       {"Invalid free BLOB block pointer in header"}, 704, 4},
      {"negative free head", [](std::vector<Byte>& b) { SetHeaderInt32(b.data(), 25, -3); },
       {"Invalid free BLOB block pointer in header"}, 704, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    MakeFile(c.Damage);
    auto file = NewFile();
    file->Open();
    TLogCursor verify;
    // With true it only checks, and returns true when it finds nothing. The faults must stay in
    // place for the repairing call to find and log them again.
    EXPECT_EQ(c.Messages.empty(), file->VerifyAndRepair(&verify, true));
    EXPECT_EQ(c.Messages, verify.Log);
    TLogCursor repair;
    file->VerifyAndRepair(&repair, false);
    std::vector<AnsiString> fixed;
    for (const AnsiString& m : c.Messages) fixed.push_back(m + ", error fixed");
    EXPECT_EQ(fixed, repair.Log);
    EXPECT_EQ(c.SizeAfter, file->GetSize());
    EXPECT_EQ(c.NextAfter, file->GetNextBlockNumber());
    EXPECT_EQ(0, ErrorOf([&] { file->VerifyHeader(); }).Code);
    // Writing, closing and opening again shows that the repair reached the stored file and not
    // just the object's fields.
    file->WriteHeader(false);
    file->Close();
    file->Open();
    TLogCursor again;
    EXPECT_TRUE(file->VerifyAndRepair(&again, true));
  }
}

TEST_F(BlobFileHeader, AFreeHeadOutsideTheBlocksIsCorruptAtOpen) {
  // With three blocks a head of 1 to 3 names a block and 0 means none is free; 4 and -1 lie
  // outside.
  struct Case {
    Integer Head;
    Word Code;
  } cases[] = {{0, 0}, {3, 0}, {4, 8961}, {-1, 8961}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Head);
    MakeFile([&](std::vector<Byte>& b) { SetHeaderInt32(b.data(), 25, c.Head); });
    auto file = NewFile();
    // Open itself accepts the damaged field; the error comes from VerifyHeader.
    file->Open();
    const TEngineErrorInfo info = ErrorOf([&] { file->VerifyHeader(); });
    EXPECT_EQ(c.Code, info.Code);
  }
}

// A header that counts blocks the file does not hold would put the next new block far past the file's end.
TEST_F(BlobFileHeader, AHeaderCountingMoreBlocksThanTheFileHoldsIsCorruptAtOpen) {
  // Three stored blocks make 4 the exact next number. 3 counts fewer blocks than the file holds
  // and passes this check; 5 counts one too many. 0 is below 1, the value of an empty file.
  struct Case {
    Integer Next;
    Word Code;
  } cases[] = {{4, 0}, {3, 0}, {5, 8961}, {1000000, 8961}, {0, 8961}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Next);
    MakeFile([&](std::vector<Byte>& b) { SetHeaderInt32(b.data(), 29, c.Next); });
    auto file = NewFile();
    file->Open();
    EXPECT_EQ(c.Code, ErrorOf([&] { file->VerifyHeader(); }).Code);
  }
}

TEST_F(BlobFileHeader, TruncateLeavesAnEmptyHeader) {
  // Starts with a free head of 2, so that the 0 expected after Truncate proves a reset.
  MakeFile([](std::vector<Byte>& b) { SetHeaderInt32(b.data(), 25, 2); });
  auto file = NewFile();
  file->Open();
  file->Truncate();
  EXPECT_EQ(512, file->GetSize());
  EXPECT_EQ(1, file->GetNextBlockNumber());
  EXPECT_EQ(0, file->GetFreeBlockHead());
  EXPECT_EQ(0, file->GetUpdateCounter());
  EXPECT_TRUE(file->HeaderModified());
}

// ---- BLOB buffers ----

TEST(BlobBuffer, SizeChangesMarkTheValueAndKeepItsBytes) {
  TBlobBuffer blob(nullptr);
  blob.Data = {1, 2, 3};
  // Setting the size it already has must not mark the value as changed.
  blob.SetSize(3);
  EXPECT_FALSE(blob.Modified);
  blob.SetSize(5);
  EXPECT_TRUE(blob.Modified);
  EXPECT_EQ((std::vector<Byte>{1, 2, 3, 0, 0}), blob.Data);
  blob.SetSize(2);
  EXPECT_EQ((std::vector<Byte>{1, 2}), blob.Data);
  // Original is a copy of its own: the later change to Data does not reach it.
  blob.SaveOriginal();
  blob.Data[0] = 9;
  EXPECT_EQ((std::vector<Byte>{1, 2}), blob.Original);
  blob.Release();
  EXPECT_EQ(0, blob.RefCount) << "the use count never goes below 0";
  blob.AddRef();
  EXPECT_EQ(1, blob.RefCount);
}

// Compress leaves a value alone when its field has level 0 or the value is empty. Decompress must
// give back the exact bytes in either case.
TEST(BlobBuffer, OnlyAFieldWithACompressionLevelCompressesAValue) {
  TFieldDescriptor plain = MakeField("Memo", ftBlob);
  TFieldDescriptor packed = plain;
  packed.CompressionLevel = 6;
  const std::vector<Byte> text(2000, 'a');
  struct Case {
    const char* Name;
    const TFieldDescriptor* Field;
    std::vector<Byte> Value;
    bool Changes;
  } cases[] = {
      {"level 0", &plain, text, false},
      {"empty value", &packed, {}, false},
      {"level 6", &packed, text, true},
      // About 1 KB packed: far more than the first room the unpacking tries.
      {"a value that packs a thousandfold", &packed, std::vector<Byte>(1000000, 0), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TBlobBuffer blob(nullptr);
    blob.Field = c.Field;
    blob.Data = c.Value;
    blob.Compress();
    EXPECT_EQ(c.Changes, blob.Data != c.Value);
    if (c.Changes) {
      EXPECT_LT(blob.Data.size(), c.Value.size());
    }
    blob.Decompress();
    EXPECT_EQ(c.Value, blob.Data);
  }
  TBlobBuffer damaged(nullptr);
  damaged.Field = &packed;
  damaged.Data = {0x78, 0x9C, 1, 2, 3, 4, 5};
  // Bytes that do not unpack must end in an error, not come back as a value.
  EXPECT_EQ(15002, ErrorOf([&] { damaged.Decompress(); }).Code);
}

}  // namespace
