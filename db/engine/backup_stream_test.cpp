/*
 * Writes known bytes into in-memory files, backs them up and restores them, and checks both the
 * restored bytes and the layout of the stream between them. A compressed stream is a 16-byte
 * marker, a level byte, then chunks that each carry a four-byte length; level 0 stores the bare
 * bytes. The fixture owns the engine and a list of open handles that its destructor closes.
 * Damaged streams are expected to raise, while missing or busy files come back as return codes.
 */
#include "db/storage/backup_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "db/engine/data_engine.h"
#include "db/storage/base_file.h"
#include "db/storage/engine_file_table.h"

namespace {

// Byte i is (i * 7 + i / 13) mod 256, so i = 40 gives 283 mod 256 = 27. The i / 13 term keeps the
// bytes from repeating every 256, so pieces restored in the wrong order would show.
std::string Pattern(size_t size) {
  std::string s(size, '\0');
  for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 7 + i / 13) & 0xFF);
  return s;
}

// Reads four bytes, lowest first: 10 27 00 00 gives 0x2710 = 10000. The cast to Byte keeps a char
// above 0x7F from sign-extending over the bytes already gathered.
Integer LengthAt(const std::string& s, size_t at) {
  LongWord v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<Byte>(s[at + i]);
  return static_cast<Integer>(v);
}

// In-memory files of the engine's file table, each held open by one user of the test.
class BackupStreamTest : public ::testing::Test {
 protected:
  struct TOpen {
    TBaseFile* File = nullptr;
    Integer Handle = 0;
  };
  // Closes whatever is still listed, so a test that closes a listed file itself has to take it off
  // the list too.
  ~BackupStreamTest() override {
    for (TOpen& o : open) table().CloseFile(o.File, true, o.Handle);
  }
  TEngineFileTable& table() { return engine.FileTable(); }

  TOpen Make(const AnsiString& name, const std::string& bytes) {
    TOpen o;
    o.Handle = table().CreateFile(name, true, false, false, o.File);
    EXPECT_GT(o.Handle, 0);
    if (!bytes.empty()) o.File->Write(o.Handle, bytes.data(), static_cast<Integer>(bytes.size()));
    // Writing leaves the position behind the last byte; the file is handed out positioned at its
    // start.
    o.File->Seek(o.Handle, kSeekBegin, 0);
    open.push_back(o);
    return o;
  }
  // Unlike Make, leaves no handle open, so the code under test can open the file by its name.
  void WriteClosed(const AnsiString& name, const std::string& bytes) {
    TBaseFile* f = nullptr;
    const Integer h = table().CreateFile(name, true, false, false, f);
    ASSERT_GT(h, 0);
    f->Write(h, bytes.data(), static_cast<Integer>(bytes.size()));
    table().CloseFile(f, true, h);
  }
  std::string Contents(const AnsiString& name) {
    TBaseFile* f = nullptr;
    bool readOnly = true, byAttribute = false;
    const Integer h = table().OpenFile(name, true, false, false, false, readOnly, byAttribute, f);
    EXPECT_GT(h, 0);
    // Without a handle there may be no file object either, and the overload below dereferences it.
    if (h <= 0) return "";
    return Contents(TOpen{f, h}, true);
  }
  std::string Contents(TOpen o, bool close = false) {
    std::string s(static_cast<size_t>(o.File->GetSize()), '\0');
    o.File->Seek(o.Handle, kSeekBegin, 0);
    if (!s.empty()) o.File->Read(o.Handle, &s[0], static_cast<Integer>(s.size()));
    if (close) table().CloseFile(o.File, true, o.Handle);
    return s;
  }
  // Backs data up as a stand-alone stream and returns the stream's bytes.
  std::string Backup(const std::string& data, Integer level) {
    TOpen source = Make("src.dat", data);
    EXPECT_EQ(0, BackupFile(engine, source.File, source.Handle, "src.dbk", true, level, 10, nullptr));
    return Contents("src.dbk");
  }

  TDataEngine engine;
  std::vector<TOpen> open;
};

TEST_F(BackupStreamTest, StandAloneStreamsRoundTrip) {
  struct TCase {
    const char* name;
    size_t size;
    Integer level;
  };
  // The sizes sit around the 65,536-byte piece: exactly one, exactly two, one and a part
  // (100,000), a single byte and nothing at all.
  const TCase cases[] = {
      {"100,000 bytes at level 6", 100000, 6}, {"65,536 bytes plain", 65536, 0}, {"empty at level 9", 0, 9},
      {"empty plain", 0, 0},                   {"one byte at level 1", 1, 1},    {"131,072 bytes at level 6", 131072, 6},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string data = Pattern(c.size);
    const std::string stream = Backup(data, c.level);
    if (c.level == 0) {
      EXPECT_EQ(data, stream);
    } else {
      // 16 marker bytes plus the level byte; even an empty source gets this header when
      // compressed.
      ASSERT_GE(stream.size(), 17u);
      const TMD5Digest marker = BackupStreamMarker();
      EXPECT_EQ(0, std::memcmp(stream.data(), marker.data(), 16));
      EXPECT_EQ(c.level, static_cast<Byte>(stream[16]));
    }
    // A target that held more than the file restored ends where the file ends.
    TOpen target = Make("restored.dat", std::string(200000, 'x'));
    EXPECT_EQ(0, RestoreFile(engine, target.File, target.Handle, "src.dbk", true, 10, nullptr));
    EXPECT_EQ(data, Contents(target));
    // The next case makes the same names again, and clearing the list keeps the destructor from
    // closing these handles twice.
    for (TOpen& o : open) table().CloseFile(o.File, true, o.Handle);
    open.clear();
  }
}

TEST_F(BackupStreamTest, ACompressedStreamHoldsOneChunkPerPiece) {
  const std::string stream = Backup(Pattern(100000), 6);
  const Integer first = LengthAt(stream, 17);
  ASSERT_GT(first, 0);
  // The first chunk's bytes start at 17 + 4 = 21, so the second length follows them at 21 + first.
  const Integer second = LengthAt(stream, 21 + first);
  ASSERT_GT(second, 0);
  // Equality proves that there are exactly two chunks and nothing behind them.
  EXPECT_EQ(stream.size(), 17u + 4 + first + 4 + second);
  std::vector<Byte> piece;
  // The second piece holds what the first left over: 100,000 - 65,536 = 34,464 bytes.
  engine.DoDecompress(stream.data() + 21 + first + 4, second, piece, 65536);
  EXPECT_EQ(34464u, piece.size());
}

TEST_F(BackupStreamTest, ADamagedStreamIsRefused) {
  const std::string good = Backup(Pattern(100000), 6);
  const Integer first = LengthAt(good, 17);
  // Returns a copy of the good stream with the four length bytes at the given offset replaced,
  // lowest byte first.
  auto withLength = [&](size_t at, LongWord v) {
    std::string s = good;
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
  };
  struct TCase {
    const char* name;
    std::string stream;
    Word code;
  };
  std::string garbled = good;
  // Chunk bytes start at 21, so the length and the first two bytes stay intact and the failure has
  // to come from decompressing.
  for (int i = 0; i < 40; ++i) garbled[23 + i] = static_cast<char>(garbled[23 + i] ^ 0x5A);
  // 0xFFFFFFF0 reads as -16 when signed. Impossible lengths count as decompression errors, while a
  // stream that ends early is a read error: the last case keeps only two of the second length's
  // four bytes.
  const TCase cases[] = {
      {"a negative chunk length", withLength(17, 0xFFFFFFF0u), ROVADA_UNCOMPRESS},
      {"a zero chunk length", withLength(17, 0), ROVADA_UNCOMPRESS},
      {"a chunk longer than any writer makes", withLength(17, 200000), ROVADA_UNCOMPRESS},
      {"chunk bytes that do not decompress", garbled, ROVADA_UNCOMPRESS},
      {"the last chunk cut short", good.substr(0, good.size() - 10), ROVADA_READERR},
      {"a chunk length cut short", good.substr(0, 17 + 4 + first + 2), ROVADA_READERR},
  };
  TOpen target = Make("t.dat", "");
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    WriteClosed("bad.dbk", c.stream);
    try {
      RestoreFile(engine, target.File, target.Handle, "bad.dbk", true, 10, nullptr);
      ADD_FAILURE() << "restored";
    } catch (const EROVADAEngineError& e) {
      EXPECT_EQ(c.code, e.ErrorCode());
      EXPECT_EQ("bad.dbk", e.ErrorTableName());
    }
    // The backup file is not left open.
    EXPECT_EQ(0, table().DeleteFile("bad.dbk", true));
  }
}

TEST_F(BackupStreamTest, MissingOrBusyFilesAreReportedAsCodes) {
  TOpen target = Make("t.dat", "");
  EXPECT_EQ(-11010, RestoreFile(engine, target.File, target.Handle, "none.dbk", true, 10, nullptr));
  // Make keeps its handle open, which is what makes this file busy for the two calls below.
  Make("busy.dbk", "abc");
  EXPECT_EQ(-11013, RestoreFile(engine, target.File, target.Handle, "busy.dbk", true, 10, nullptr));
  EXPECT_EQ(-11013, BackupFile(engine, target.File, target.Handle, "busy.dbk", true, 0, 10, nullptr));
}

TEST_F(BackupStreamTest, StreamsInsideADatabaseBackupAreFoundByTheirStoredLength) {
  const std::string one = Pattern(100000), two = Pattern(70000), three = Pattern(5000);
  TOpen a = Make("a.dat", one), b = Make("b.dat", two), c = Make("c.dat", three);
  TOpen backup = Make("db.bak", "");
  EXPECT_EQ(0, BackupFileTo(engine, a.File, a.Handle, backup.File, backup.Handle, 6, 10, nullptr));
  // A seek by 0 from the current position just reports it. The compressed size is not known
  // beforehand, so the start of the second stream has to be measured.
  const Int64 afterFirst = backup.File->Seek(backup.Handle, kSeekCurrent, 0);
  EXPECT_EQ(0, BackupFileTo(engine, b.File, b.Handle, backup.File, backup.Handle, 0, 10, nullptr));
  EXPECT_EQ(0, BackupFileTo(engine, c.File, c.Handle, backup.File, backup.Handle, 9, 10, nullptr));

  backup.File->Seek(backup.Handle, kSeekBegin, 0);
  TOpen target = Make("t.dat", std::string(150000, 'x'));
  // The length passed is that of the original file, not of the stream; the restore must stop right
  // behind its own chunks for the next stream to be found.
  EXPECT_EQ(0, RestoreFileFrom(engine, target.File, target.Handle, backup.File, backup.Handle, 100000, 10, nullptr));
  EXPECT_EQ(one, Contents(target));
  EXPECT_EQ(afterFirst, backup.File->Seek(backup.Handle, kSeekCurrent, 0));
  EXPECT_EQ(0, SkipBackupFile(engine, backup.File, backup.Handle, 70000));
  // The second stream was stored at level 0, so skipping it moves exactly its 70,000 bytes.
  EXPECT_EQ(afterFirst + 70000, backup.File->Seek(backup.Handle, kSeekCurrent, 0));
  EXPECT_EQ(0, RestoreFileFrom(engine, target.File, target.Handle, backup.File, backup.Handle, 5000, 10, nullptr));
  EXPECT_EQ(three, Contents(target));

  // A stored length the backup cannot satisfy is a truncated backup.
  backup.File->Seek(backup.Handle, kSeekBegin, afterFirst);
  // The whole backup's size is more than what remains behind the first stream, so the read runs
  // out.
  EXPECT_THROW(RestoreFileFrom(engine, target.File, target.Handle, backup.File, backup.Handle,
                               backup.File->GetSize(), 10, nullptr),
               EROVADAEngineError);
}

TEST_F(BackupStreamTest, ProgressIsReportedByStepsFromZeroToAHundred) {
  TOpen source = Make("big.dat", Pattern(1000000));
  std::vector<Integer> reported;
  AnsiString name;
  EXPECT_EQ(0, BackupFile(engine, source.File, source.Handle, "big.dbk", true, 0, 10,
                          [&](const AnsiString& n, Integer p) {
                            name = n;
                            reported.push_back(p);
                          }));
  EXPECT_EQ("big.dat", name);
  ASSERT_GE(reported.size(), 3u);
  EXPECT_EQ(0, reported.front());
  EXPECT_EQ(100, reported.back());
  // The last report is left out, because the closing 100 may follow the one before by less than a
  // step.
  for (size_t i = 1; i + 1 < reported.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_GE(reported[i] - reported[i - 1], 10);
  }
  // At most ten steps of 10 or more fit between 0 and 100; with the opening 0 and the closing 100
  // that makes 12.
  EXPECT_LE(reported.size(), 12u);
}

}  // namespace
