/*
 * Runs an index file through creation, writing, reopening, checking, repair and changes of its
 * definitions, and compares both the in-memory images and the raw bytes with worked-out values.
 * The fixture installs an engine and a five-field table, and its helper writes a small file with a
 * primary, one secondary and the text index, which most of the tests take as their sound starting
 * point. A test then damages that file through setters that do not check their input, or closes it
 * and patches its bytes, and looks at the error code, the message or the repaired item. Bytes on
 * file are read through a separate file object, so a file has to be closed before it is read or
 * patched that way.
 */
#include "db/storage/index_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <filesystem>
#include <vector>

#include "db/storage/engine_error.h"
#include "db/storage/index_test_table.h"
#include "db/storage/storage_engine.h"
#include "platform/rtl/files.h"
#include "platform/rtl/host_path.h"

namespace {

using TBytes = std::vector<Byte>;
using TMessages = std::vector<AnsiString>;

// Copies the four bytes instead of casting the pointer, because header items such as those at 25
// and 29 are not aligned for a 32-bit read. The value comes out in the host's byte order, and
// nothing checks that At + 4 lies within the vector.
Integer Int32At(const TBytes& B, size_t At) {
  Integer v;
  std::memcpy(&v, B.data() + At, 4);
  return v;
}

// Builds a definition from exactly what the caller passes: nothing is computed or checked, so a
// test can also ask for a wrong key length or a field that does not exist. A sound length for a
// non-unique index includes 4 extra bytes, so field 1 with its 12 bytes takes 16.
TIndexDescriptor Secondary(const AnsiString& Name, std::initializer_list<SmallInt> Fields, Word KeyLength,
                           bool Unique = false) {
  TIndexDescriptor d;
  d.SetName(Name);
  Integer i = 0;
  for (SmallInt f : Fields) d.SetFieldNumber(i++, f);
  d.SetFieldCount(static_cast<Byte>(i));
  d.SetKeyLength(KeyLength);
  d.SetUnique(Unique);
  d.SetCompression(kCompressBoth);
  return d;
}

// Each test runs on an engine of its own, so its in-memory files and signature are its own.
class IndexFileTest : public testing::Test {
 protected:
  // The engine is installed before the table gets its fields and before a test creates a file.
  // Field 5 is added with a length of 500 so that a few key parts can exceed the longest key a
  // page takes.
  IndexFileTest() {
    SetStorageEngine(&engine);
    table.AddStandardFields();
    table.Fields.push_back(TTestIndexTable::MakeField(5, "Note", ftString, 0, 500));
    // The process id keeps test processes that run side by side out of each other's folder.
    folder = "C:\\index_file_" + std::to_string(getpid()) + "\\";
    ForceDirectories(folder);
  }
  ~IndexFileTest() override {
    SetStorageEngine(nullptr);
    // With an error code argument, a failed removal is reported through the code and does not
    // throw out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(HostPath(folder), ignored);
  }

  // A table's new index file: the default primary index, "ByName" on field 1 (12 + 4 bytes, not unique)
  // and the text index on the memo field 3; header and descriptors written.
  std::unique_ptr<TIndexFile> NewFile(const AnsiString& Name = "M:\\t.idx", bool InMemory = true) {
    // The file is returned open, and the caller closes it. AddSecondaryIndex puts ByName in slot 1
    // and raises the count to 1, while SetIndexDescriptor addresses its slot directly and is used
    // for slots 0 and 31.
    auto file = table.NewIndexFile(Name, InMemory);
    file->CreateFile();
    file->InitCache();
    file->SetIndexDescriptor(kPrimaryIndexSlot, TIndexDescriptor::DefaultPrimary());
    file->AddSecondaryIndex(Secondary("ByName", {1}, 16));
    TIndexDescriptor text = TIndexDescriptor::EmptyTextIndex();
    text.SetFieldNumber(0, 3);
    text.SetFieldCount(1);
    file->SetIndexDescriptor(kTextIndexSlot, text);
    // This forced write is the first one and brings the update counter to 1; the tests that check
    // the counter reckon from here. The descriptors need their own write, because the header write
    // leaves them out.
    file->WriteHeader(true);
    file->WriteIndexDescriptors(true);
    return file;
  }
  // The bytes of a closed file, read through the file table.
  static TBytes FileBytes(const AnsiString& Name, bool InMemory) {
    // Returns the bytes as stored, without deciphering, so for an encrypted table the result is
    // the enciphered form.
    TEngineFile f;
    f.FileName = Name;
    f.InMemory = InMemory;
    f.Open();
    TBytes bytes(static_cast<size_t>(f.GetSize()));
    f.Seek(0, 0);
    f.Read(bytes.data(), static_cast<Integer>(bytes.size()), false);
    f.Close();
    return bytes;
  }
  // Overwrites bytes behind the index file's back: a TIndexFile that is open would keep its own
  // header image and not see the change. The offsets are those of the plain layout, so this suits
  // in-memory files of an unencrypted table.
  static void PatchFile(const AnsiString& Name, size_t At, const TBytes& Bytes) {
    TEngineFile f;
    f.FileName = Name;
    f.InMemory = true;
    f.Open();
    f.Seek(0, static_cast<Int64>(At));
    f.Write(Bytes.data(), static_cast<Integer>(Bytes.size()));
    f.Close();
  }

  TDefaultStorageEngine engine;
  TTestIndexTable table;
  AnsiString folder;
};

// Header: counter 1 after the first write, format 6, the engine's digest, next page 1; slot 0 at 512 holds
// key length 5, unique, one field -1; slot 31 at 512 + 31 x 768 = 24320 is "Sys Text", 68, compression 3.
TEST_F(IndexFileTest, ANewFileHoldsItsHeaderAndDescriptorsAtTheirOffsets) {
  NewFile()->Close();
  const TBytes b = FileBytes("M:\\t.idx", true);
  // 512 header bytes + 32 x 768 descriptor bytes = 25088 (0x6200), and no page yet.
  ASSERT_EQ(25088u, b.size());
  EXPECT_EQ(1, Int32At(b, 0));
  EXPECT_EQ(6, b[8]);
  EXPECT_EQ(0, std::memcmp(b.data() + 9, engine.SignatureDigest().data(), 16));
  EXPECT_EQ(0, Int32At(b, 25));
  EXPECT_EQ(1, Int32At(b, 29));
  EXPECT_EQ(1, b[33]);
  EXPECT_EQ(1, b[290]) << "written because it changed";
  EXPECT_EQ(0, b[512]) << "empty name";
  // The key length is a 16-bit value with its low byte first, hence 5, 0.
  EXPECT_EQ(TBytes({5, 0}), TBytes(b.begin() + 512 + 61, b.begin() + 512 + 63));
  EXPECT_EQ(1, b[512 + 128]);
  EXPECT_EQ(1, b[512 + 130]);
  // Field numbers are 16-bit and signed, so -1 (RecordID) is FF FF; the zero after it is the
  // unused second field.
  EXPECT_EQ(TBytes({0xFF, 0xFF, 0, 0}), TBytes(b.begin() + 512 + 259, b.begin() + 512 + 263));
  EXPECT_EQ(0, b[512 + 515]) << "with key statistics";
  // Slot 1 starts at 512 + 768 = 1280. A name is stored as a length byte followed by its
  // characters, so the text begins one byte further on.
  const size_t s1 = 512 + 768;
  EXPECT_EQ("ByName", AnsiString(reinterpret_cast<const char*>(b.data() + s1 + 1), b[s1]));
  EXPECT_EQ(16, b[s1 + 61]);
  EXPECT_EQ(0, b[s1 + 128]);
  const size_t text = 24320;
  EXPECT_EQ("Sys Text", AnsiString(reinterpret_cast<const char*>(b.data() + text + 1), b[text]));
  EXPECT_EQ(68, b[text + 61]);
  EXPECT_EQ(3, b[text + 129]);
  EXPECT_EQ(1, b[text + 515]);
  // Slots 2 to 30 cover the bytes from 2048 up to 24319, just before the text index.
  for (size_t at = 512 + 2 * 768; at < text; ++at) ASSERT_EQ(0, b[at]) << "unused slots are zero, at " << at;
}

TEST_F(IndexFileTest, HeaderDescriptorsAndPagesSurviveCloseAndReopen) {
  const struct {
    const char* Name;
    bool InMemory, Encrypted;
  } cases[] = {{"memory", true, false}, {"memory, encrypted", true, true}, {"disk", false, false},
               {"disk, encrypted", false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // The cases share one table, so the flag left by an encrypted case has to be cleared before
    // the next plain one.
    table.Encrypted = false;
    if (c.Encrypted) table.SetPassword("kagi");
    const AnsiString name = c.InMemory ? AnsiString("M:\\round.idx") : folder + "顧客.idx";
    {
      auto file = NewFile(name, c.InMemory);
      TBuffer* buffer = nullptr;
      // The file has no pages yet, so this call appends one, which gets number 1 and moves the
      // next page number from 1 to 2.
      ASSERT_TRUE(file->GetBuffer(nullptr, 1, buffer, kReadNoDirection, false, 1));
      TPage* page = static_cast<TPage*>(buffer);
      page->SetPageType(ptRootLeaf);
      // 16 bytes, the key length ByName was defined with; the bytes after the name stay zero.
      TBytes key(16, 0);
      key[0] = 1;
      std::memcpy(key.data() + 1, "SATO", 4);
      Integer p = 0;
      page->InsertEntry(key.data(), p);
      page->SetEntryPointer(p, 42);
      page->UpdateEntryCompression(p, true);
      // Read the page number before the page is released; after ReleaseBuffer the pointer is no
      // longer this code's to use.
      file->SetRootPage(1, page->Number());
      ReleaseBuffer(nullptr, page);
      file->WriteModifiedBuffers(false);
      // An unforced write takes place because SetRootPage and the new page changed the header. It
      // is the second write, after the forced one in NewFile, and so gives the counter of 2
      // expected below.
      file->WriteHeader(false);
      file->Close();
    }
    const TBytes raw = FileBytes(name, c.InMemory);
    EXPECT_EQ(25088u + 4096u, raw.size());
    const bool plainText = std::search(raw.begin(), raw.end(), std::begin("Sys Text"), std::end("Sys Text") - 1) !=
                           raw.end();
    const bool plainKey = std::search(raw.begin(), raw.end(), std::begin("SATO"), std::end("SATO") - 1) != raw.end();
    EXPECT_EQ(!c.Encrypted, plainText);
    EXPECT_EQ(!c.Encrypted, plainKey);

    // A fresh object starts with empty images, so what it shows from here on can only have come
    // from the file.
    auto file = table.NewIndexFile(name, c.InMemory);
    file->Open();
    EXPECT_EQ(1, file->GetSecondaryIndexCount());
    EXPECT_EQ("ByName", file->GetIndexDescriptor(1).Name());
    EXPECT_EQ(16, file->GetIndexDescriptor(1).KeyLength());
    EXPECT_TRUE(file->HasDefaultPrimaryIndex());
    EXPECT_EQ("Sys Text", file->GetIndexDescriptor(kTextIndexSlot).Name());
    EXPECT_EQ(1, file->GetRootPage(1));
    EXPECT_EQ(2, file->GetNextPageNumber());
    EXPECT_EQ(2, file->GetUpdateCounter()) << "two header writes";
    TBuffer* buffer = nullptr;
    ASSERT_TRUE(file->GetBuffer(nullptr, 1, buffer, kReadNoDirection, false, 1));
    TPage* page = static_cast<TPage*>(buffer);
    ASSERT_EQ(1, page->GetEntryCount());
    EXPECT_EQ(0, std::memcmp(page->GetEntry(1) + 1, "SATO", 4));
    EXPECT_EQ(42, page->GetEntryPointer(1));
    ReleaseBuffer(nullptr, page);
    file->Close();
    // Two cases use the same in-memory name, so the file is removed before the next one creates it
    // again.
    file->DeleteFile();
  }
}

TEST_F(IndexFileTest, OpenRefusesOtherFormatsAndForeignSignatures) {
  TSignatureDigest foreign{};
  foreign.fill(0x5A);
  const TSignatureDigest standard = engine.DefaultSignatureDigest();
  const struct {
    const char* Name;
    size_t At;
    TBytes Bytes;
    Word Code;  // 0: opens
  } cases[] = {
      {"older format 5", 8, {5}, 12035},
      {"unknown format 7", 8, {7}, 12036},
      {"foreign signature", 9, TBytes(foreign.begin(), foreign.end()), 12036},
      {"default signature", 9, TBytes(standard.begin(), standard.end()), 0},
      {"31 secondary indexes", 33, {31}, 8961},
  };
  // The engine gets a digest that differs from the default one; otherwise the default signature
  // case would merely repeat the engine's own signature. Open has to accept both, and refuse the
  // 0x5A digest, which is neither.
  TSignatureDigest custom{};
  custom.fill(0x11);
  engine.SetSignatureDigest(custom);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // The file is created anew for each case, so the patch of the case before is gone.
    NewFile()->Close();
    PatchFile("M:\\t.idx", c.At, c.Bytes);
    auto file = table.NewIndexFile("M:\\t.idx");
    if (c.Code == 0) {
      EXPECT_NO_THROW(file->Open());
      EXPECT_EQ(0, std::memcmp(file->Header().data() + 9, standard.data(), 16)) << "the digest stays as stored";
      file->Close();
      continue;
    }
    try {
      file->Open();
      ADD_FAILURE() << "opened";
    } catch (const EEngineError& e) {
      EXPECT_EQ(c.Code, e.ErrorCode());
      EXPECT_EQ("Kokyaku", e.Info().TableName);
    }
    // A refused open must leave the file closed, whichever check refused it.
    EXPECT_FALSE(file->IsOpen());
  }
}

// Each case damages one item of a sound file; the check reports it, the repair reports it with its ending
// and leaves a file the check passes (unless the fault is one that is only reported).
TEST_F(IndexFileTest, HeaderChecksReportAndRepairEachFault) {
  // 60 characters is the longest name a descriptor holds: the length byte is byte 0, the
  // characters are bytes 1 to 60, and the key length follows at byte 61.
  const AnsiString long60(60, 'L');
  const struct {
    const char* Name;
    std::function<void(TIndexFile&)> Damage;
    AnsiString Message;
    AnsiString Ending;  // of the repaired message; empty: reported only
    std::function<void(const TIndexFile&)> Repaired;
  } cases[] = {
      {"free head", [](TIndexFile& f) { f.SetFreePageHead(9); }, "Invalid free index page pointer", "", nullptr},
      {"name start", [](TIndexFile& f) { f.RedefineIndex(1, Secondary("1st", {1}, 16)); },
       "Invalid index name for index 1st", ", error fixed",
       [](const TIndexFile& f) { EXPECT_EQ("_1st", f.GetIndexDescriptor(1).Name()); }},
      {"name length",
       [&](TIndexFile& f) {
         TIndexDescriptor d = Secondary(long60, {1}, 16);
         // Only the length byte is damaged: it claims 61 characters, one more than there is room
         // for. The message still shows the 60 real ones, and the repair sets the byte back to 60.
         d.Bytes()[0] = 61;
         f.RedefineIndex(1, d);
       },
       "Invalid index name (too long) for index " + long60, ", error fixed",
       [&](const TIndexFile& f) { EXPECT_EQ(60, f.GetIndexDescriptor(1).Bytes()[0]); }},
      {"duplicate name, made unique past an existing one",
       [](TIndexFile& f) {
         // Three steps set up a double collision. Slot 2 takes _BYNAME, then slot 3 is renamed to
         // "BYNAME ", which equals ByName in slot 1 once trimmed and compared without case. An
         // underscore in front alone would clash with slot 2, so the repaired name is expected to
         // be "_BYNAME 1". RedefineIndex is used because AddSecondaryIndex would refuse the
         // duplicate.
         f.AddSecondaryIndex(Secondary("_BYNAME", {1}, 16));
         f.AddSecondaryIndex(Secondary("Other", {1}, 16));
         f.RedefineIndex(3, Secondary("BYNAME ", {1}, 16));
       },
       "Duplicate index name for index BYNAME ", ", error fixed",
       [](const TIndexFile& f) { EXPECT_EQ("_BYNAME 1", f.GetIndexDescriptor(3).Name()); }},
      {"primary slot", [](TIndexFile& f) { f.RedefineIndex(0, Secondary("P", {-1}, 5, true)); },
       "Invalid primary index definition", ", error fixed",
       [](const TIndexFile& f) { EXPECT_EQ("", f.GetIndexDescriptor(0).Name()); }},
      {"missing key field", [](TIndexFile& f) { f.SetIndexDescriptor(1, Secondary("ByName", {1, 9}, 16)); },
       "Invalid field number 9 in index ByName", ", error fixed and field removed from index",
       [](const TIndexFile& f) {
         // Field 9 does not exist, so it is taken out and its place is zeroed. The stored length
         // of 16 already fits field 1 alone (12 + 4), which keeps the damage to a single message.
         EXPECT_EQ(1, f.GetIndexDescriptor(1).FieldCount());
         EXPECT_EQ(0, f.GetIndexDescriptor(1).FieldNumber(1));
       }},
      {"BLOB key field", [](TIndexFile& f) { f.SetIndexDescriptor(1, Secondary("ByName", {4, 1}, 16)); },
       "Invalid field number 4 in index ByName", ", error fixed and field removed from index",
       [](const TIndexFile& f) { EXPECT_EQ(1, f.GetIndexDescriptor(1).FieldNumber(0)); }},
      {"field count",
       [](TIndexFile& f) {
         TIndexDescriptor d = Secondary("ByName", {1}, 16);
         // The count says 3 while a single field number is set; the other two are 0. The repair
         // brings the count back to 1.
         d.SetFieldCount(3);
         f.SetIndexDescriptor(1, d);
       },
       "Invalid key field count of 3 for index ByName", ", error fixed",
       [](const TIndexFile& f) { EXPECT_EQ(1, f.GetIndexDescriptor(1).FieldCount()); }},
      // 3 x (500 + 2) bytes, above a third of 4083.
      {"computed key size", [](TIndexFile& f) { f.SetIndexDescriptor(1, Secondary("ByName", {5, 5, 5}, 1510)); },
       "Invalid key size of 1506 for index ByName", ", error fixed and index removed",
       [](const TIndexFile& f) {
         // The limit is 4083 / 3 = 1361 bytes, and the key needs 1506. The stored length of 1510
         // is 1506 + 4 and thus agrees with the fields, so size is the one fault. Such an index
         // cannot be mended, so it is removed: the count drops to 0 and slot 1 becomes blank.
         EXPECT_EQ(0, f.GetSecondaryIndexCount());
         EXPECT_EQ(TIndexDescriptor(), f.GetIndexDescriptor(1));
       }},
      {"stored key length", [](TIndexFile& f) { f.SetIndexDescriptor(1, Secondary("ByName", {1}, 12)); },
       "Invalid key size of 12 for index ByName", ", error fixed",
       [](const TIndexFile& f) { EXPECT_EQ(16, f.GetIndexDescriptor(1).KeyLength()); }},
      {"root page", [](TIndexFile& f) { f.SetRootPage(1, 3); }, "Invalid root page pointer for index ByName", "",
       nullptr},
      {"parameter page", [](TIndexFile& f) { f.SetParamsPage(1, -1); },
       "Invalid data root page pointer for index ByName", "", nullptr},
      {"text index", [](TIndexFile& f) {
         // Starts from the slot's present descriptor so that the name is the only item that is
         // wrong; the text index must be called "Sys Text".
         TIndexDescriptor d = f.GetIndexDescriptor(kTextIndexSlot);
         d.SetName("Text");
         f.SetIndexDescriptor(kTextIndexSlot, d);
       },
       "Invalid index definition for index Text", ", error fixed",
       [](const TIndexFile& f) { EXPECT_EQ("Sys Text", f.GetIndexDescriptor(kTextIndexSlot).Name()); }},
      {"text index field", [](TIndexFile& f) {
         TIndexDescriptor d = f.GetIndexDescriptor(kTextIndexSlot);
         // Field 2 exists and serves as a key field of ordinary indexes in these tests, but the
         // text index may not take it. Removing it leaves the text index without fields, which the
         // next check accepts.
         d.SetFieldNumber(0, 2);
         f.SetIndexDescriptor(kTextIndexSlot, d);
       },
       "Invalid field number 2 in index Sys Text", ", error fixed and field removed from index",
       [](const TIndexFile& f) { EXPECT_EQ(0, f.GetIndexDescriptor(kTextIndexSlot).FieldCount()); }},
  };
  {
    // The starting file has to pass without a message; otherwise the single message expected for
    // each damaged item below would prove nothing.
    auto sound = NewFile();
    TMessages log;
    EXPECT_TRUE(sound->VerifyAndRepairHeader([&](const AnsiString& m) { log.push_back(m); }, true));
    EXPECT_EQ(TMessages(), log);
    EXPECT_NO_THROW(sound->VerifyHeader());
    sound->Close();
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    auto file = NewFile();
    // The damage is done to the images in memory and is not written, so the checks that follow
    // judge the images.
    c.Damage(*file);
    TMessages log;
    auto collect = [&](const AnsiString& m) { log.push_back(m); };
    // A check must not change anything. The repair run further down confirms this, because it
    // still finds the same fault and reports the same message, now with its ending.
    EXPECT_FALSE(file->VerifyAndRepairHeader(collect, true));
    EXPECT_EQ(TMessages({c.Message}), log);
    try {
      file->VerifyHeader();
      ADD_FAILURE() << "passed";
    } catch (const EEngineError& e) {
      EXPECT_EQ(8961, e.ErrorCode());
    }
    log.clear();
    EXPECT_FALSE(file->VerifyAndRepairHeader(collect, false));
    EXPECT_EQ(TMessages({c.Message + c.Ending}), log);
    EXPECT_TRUE(file->HeaderModified());
    // Where there is no repaired state to look at, the fault is merely reported and stays, so a
    // second check would fail again and is left out.
    if (c.Repaired) {
      c.Repaired(*file);
      log.clear();
      EXPECT_TRUE(file->VerifyAndRepairHeader(collect, true));
      EXPECT_EQ(TMessages(), log);
    }
    file->Close();
  }
}

TEST_F(IndexFileTest, AFileThatEndsInsideItsDescriptorsIsCorrupt) {
  auto file = table.NewIndexFile("M:\\short.idx");
  file->CreateFile();
  file->SetIndexDescriptor(kPrimaryIndexSlot, TIndexDescriptor::DefaultPrimary());
  file->SetIndexDescriptor(kTextIndexSlot, TIndexDescriptor::EmptyTextIndex());
  // Only the header reaches the file here. The descriptor images in memory are sound, but the file
  // ends before 0x6200, so VerifyHeader has to compare the layout with the real file size.
  file->WriteHeader(true);
  try {
    file->VerifyHeader();
    ADD_FAILURE() << "passed";
  } catch (const EEngineError& e) {
    EXPECT_EQ(8961, e.ErrorCode());
  }
  file->WriteIndexDescriptors(true);
  EXPECT_NO_THROW(file->VerifyHeader());
  // A header that counts pages the file does not hold: the next new page would land far past its end.
  TBuffer* page = nullptr;
  // The new page exists in the cache while the file still ends at 25088. With the header counting
  // one page, the file should reach 25088 + 4096 = 29184.
  ASSERT_TRUE(file->GetBuffer(nullptr, kPrimaryIndexSlot, page, kReadNoDirection, false, 1));
  // Marked as modified so that WriteModifiedBuffers further down puts the page into the file,
  // after which the header is true again.
  page->SetModified(true);
  ReleaseBuffer(nullptr, page);
  file->WriteHeader(true);
  EXPECT_EQ(2, file->GetNextPageNumber());
  try {
    file->VerifyHeader();
    ADD_FAILURE() << "passed";
  } catch (const EEngineError& e) {
    EXPECT_EQ(8961, e.ErrorCode());
  }
  file->WriteModifiedBuffers(false);
  EXPECT_NO_THROW(file->VerifyHeader());
  file->Close();
}

TEST_F(IndexFileTest, DefinitionsAreRefusedWithTheirCodes) {
  auto blobKey = Secondary("ByPhoto", {4}, 13);
  TIndexDescriptor tooMany = Secondary("Wide", {1}, 16);
  // Just the count is raised, one beyond the limit of 128; the other field numbers stay unset, so
  // it is the count itself that gets refused.
  tooMany.SetFieldCount(129);
  const struct {
    const char* Name;
    std::function<void(TIndexFile&)> Act;
    Word Code;
    AnsiString IndexName, FieldName;
  } cases[] = {
      {"no name", [](TIndexFile& f) { f.AddSecondaryIndex(Secondary("  ", {1}, 16)); }, 10010, "", ""},
      {"name start", [](TIndexFile& f) { f.AddSecondaryIndex(Secondary("9th", {1}, 16)); }, 10022, "9th", ""},
      {"name in use", [](TIndexFile& f) { f.AddSecondaryIndex(Secondary(" byname", {2}, 9)); }, 10027, "byname",
       ""},
      {"BLOB key field", [&](TIndexFile& f) { f.AddSecondaryIndex(blobKey); }, 12292, "ByPhoto", "Photo"},
      {"129 fields", [&](TIndexFile& f) { f.AddSecondaryIndex(tooMany); }, 9487, "Wide", ""},
      {"31st secondary index",
       [](TIndexFile& f) {
         // With ByName in slot 1, these 29 additions fill slots 2 to 30, and the one after them is
         // the 31st.
         for (Integer i = 2; i <= 30; ++i) f.AddSecondaryIndex(Secondary("I" + std::to_string(i), {2}, 9));
         f.AddSecondaryIndex(Secondary("Last", {2}, 9));
       },
       9487, "Last", ""},
      {"second primary index",
       [](TIndexFile& f) {
         // The first definition is accepted because it replaces the default index; the second
         // meets a real primary index and is refused. A primary index has an empty name, so the
         // error calls it "Primary".
         f.DefinePrimaryIndex(Secondary("", {2}, 5, true));
         f.DefinePrimaryIndex(Secondary("", {1}, 12, true));
       },
       9993, "Primary", ""},
      {"BLOB primary key", [](TIndexFile& f) { f.DefinePrimaryIndex(Secondary("", {3}, 9, true)); }, 12292,
       "Primary", "Memo"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    auto file = NewFile();
    const Integer before = file->GetSecondaryIndexCount();
    try {
      c.Act(*file);
      ADD_FAILURE() << "accepted";
    } catch (const EEngineError& e) {
      EXPECT_EQ(c.Code, e.ErrorCode());
      // The name is reported trimmed: " byname" arrives as "byname", and a name of blanks as an
      // empty one.
      EXPECT_EQ(c.IndexName, e.Info().IndexName);
      EXPECT_EQ(c.FieldName, e.Info().FieldName);
      EXPECT_EQ("Kokyaku", e.Info().TableName);
    }
    // The 31st index case adds 29 indexes before its refusal, so its count rightly differs from
    // the one taken before. The other cases of these two codes are left out along with it.
    if (c.Code != 9487 && c.Code != 9993) {
      EXPECT_EQ(before, file->GetSecondaryIndexCount());
    }
    file->Close();
  }
}

TEST_F(IndexFileTest, DefiningThePrimaryIndexReplacesOnlyTheDefaultOne) {
  auto file = NewFile();
  // No page 7 exists; the setter takes any number. It stands for an old tree, which the new
  // definition must drop because its keys were built from other fields.
  file->SetRootPage(0, 7);
  file->DefinePrimaryIndex(Secondary("Named", {2, -1}, 10, false));
  // This refers to the slot itself and is no copy, so after the DeleteIndex below it would show
  // the default index.
  const TIndexDescriptor& p = file->GetIndexDescriptor(0);
  EXPECT_EQ("", p.Name());
  EXPECT_TRUE(p.Unique()) << "a primary index is always unique";
  EXPECT_EQ(2, p.FieldNumber(0));
  EXPECT_EQ(0, file->GetRootPage(0));
  EXPECT_FALSE(file->HasDefaultPrimaryIndex());
  // Deleting it brings the default RecordID index back, emptied.
  file->SetRootPage(0, 7);
  // Slot 0 can't be taken away: even with Remove set, it goes back to the default definition and
  // the secondary slots do not move.
  file->DeleteIndex(0, true);
  EXPECT_EQ(TIndexDescriptor::DefaultPrimary(), file->GetIndexDescriptor(0));
  EXPECT_EQ(0, file->GetRootPage(0));
  // A RecordID index (a result table's is compressed) is the default one already: it keeps its pages and
  // the compression they were built with.
  TIndexDescriptor compressed = TIndexDescriptor::DefaultPrimary();
  compressed.SetCompression(kCompressBoth);
  file->SetIndexDescriptor(0, compressed);
  file->SetRootPage(0, 9);
  file->DeleteIndex(0, true);
  EXPECT_EQ(compressed, file->GetIndexDescriptor(0));
  EXPECT_EQ(9, file->GetRootPage(0));
  file->Close();
}

TEST_F(IndexFileTest, DeletingASecondaryIndexMovesTheLaterOnesDown) {
  auto file = NewFile();
  for (Integer s = 2; s <= 30; ++s) file->AddSecondaryIndex(Secondary("I" + std::to_string(s), {2}, 9));
  // The page numbers are made up so that each tells which slot it came from: slot 6 gets 106 and
  // 206.
  for (Integer s = 1; s <= 30; ++s) {
    file->SetRootPage(s, 100 + s);
    file->SetParamsPage(s, 200 + s);
  }
  file->DeleteIndex(5, true);
  EXPECT_EQ(29, file->GetSecondaryIndexCount());
  EXPECT_EQ("I4", file->GetIndexDescriptor(4).Name());
  EXPECT_EQ(104, file->GetRootPage(4));
  // After slot 5 is deleted, slot s holds what was in s + 1. For s = 5 that is I6 with root 106
  // (101 + 5) and parameter page 206 (201 + 5); definition and pages must move together, or an
  // index would read another one's tree.
  for (Integer s = 5; s <= 29; ++s) {
    SCOPED_TRACE(s);
    EXPECT_EQ("I" + std::to_string(s + 1), file->GetIndexDescriptor(s).Name());
    EXPECT_EQ(101 + s, file->GetRootPage(s));
    EXPECT_EQ(201 + s, file->GetParamsPage(s));
  }
  // The vacated last slot has to be blank, or the last index would be there twice.
  EXPECT_EQ(TIndexDescriptor(), file->GetIndexDescriptor(30));
  EXPECT_EQ(0, file->GetRootPage(30));
  EXPECT_EQ(0, file->GetParamsPage(30));
  EXPECT_FALSE(file->IndexExists("I5"));
  // Now in slot 29, and found although the name has blanks around it and a small letter.
  EXPECT_TRUE(file->IndexExists(" i30 "));
  // Without removing, an index is only emptied.
  file->DeleteIndex(3, false);
  EXPECT_EQ("I3", file->GetIndexDescriptor(3).Name());
  EXPECT_EQ(0, file->GetRootPage(3));
  file->Close();
}

TEST_F(IndexFileTest, TruncateEmptiesEveryTreeAndTheFreeChain) {
  auto file = NewFile();
  TBuffer* buffer = nullptr;
  ASSERT_TRUE(file->GetBuffer(nullptr, 1, buffer, kReadNoDirection, false, 1));
  ReleaseBuffer(nullptr, buffer);
  file->SetRootPage(1, 1);
  // Slot 31 is the last parameter entry, at 162 + 4 x 31 = 286, so clearing that stops short of
  // the end would show here.
  file->SetParamsPage(kTextIndexSlot, 1);
  file->SetFreePageHead(1);
  file->WriteModifiedBuffers(false);
  // The buffers are given up before the cut, so the cache holds no page that the file no longer
  // has.
  file->FreeBuffers();
  file->Truncate();
  EXPECT_EQ(kIndexDataOffset, file->GetSize());
  EXPECT_EQ(1, file->GetNextPageNumber());
  EXPECT_EQ(0, file->GetFreePageHead());
  EXPECT_EQ(0, file->GetRootPage(1));
  EXPECT_EQ(0, file->GetParamsPage(kTextIndexSlot));
  // With the free chain empty, this falls back to the next page number, which is 1 again.
  EXPECT_EQ(1, file->GetFreePageNumber());
  EXPECT_EQ("ByName", file->GetIndexDescriptor(1).Name()) << "the definitions stay";
  file->Close();
}

}  // namespace
