// TDataCursor: upgrading tables that older engine versions wrote (formats 1.00 to 3.00) to the current
// format, and reading their data headers. The old files are only read: the upgraded table is written as a
// work table beside them (its definitions converted, every record rewritten in the current record layout,
// every BLOB value carried into chains of the current block size) and repaired with its indexes rebuilt;
// then the old files step aside to the upgrade extensions and the new ones take the table's names. The file is
// one piece: the reading of the old layouts and their conversion serve only the upgrade and GetDataHeader.
//
// Old data header (127 bytes; password and description scrambled with the header seeds when encrypted):
// | offset | size | item                                  | offset | size | item                               |
// |--------|------|---------------------------------------|--------|------|------------------------------------|
// | 0      | 4    | update counter                        | 35     | 51   | description (length byte + 50)     |
// | 4      | 4    | BLOB block size                       | 86     | 1    | encrypted flag                     |
// | 8      | 1    | version 0-5                           | 87     | 16   | password (length byte + 15)        |
// | 9      | 4    | free-record chain head                | 103    | 2    | primary language                   |
// | 13     | 4    | next physical record number           | 105    | 2    | sublanguage                        |
// | 17     | 4    | last RecordID and auto-increment value| 107    | 2    | user major version                 |
// | 21     | 2    | record size                           | 109    | 2    | user minor version                 |
// | 23     | 2    | field count                           | 112    | 4    | BLOB change counter                |
// | 25     | 2    | BLOB field count                      |        |      |                                    |
// | 27     | 8    | last update                           |        |      |                                    |
// Then the field definitions (265 bytes each up to 1.04, 768 from 1.08 on) and the records. Everything after
// the header is scrambled unit by unit with the data seeds when encrypted (a BLOB block's 18-byte header and
// its data part are two units).
#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

#include "db/cursor/data_cursor.h"
#include "db/cursor/remote_cursor.h"
#include "db/cursor/data_table.h"
#include "db/cursor/progress_steps.h"
#include "db/cursor/table_files.h"
#include "db/cursor/table_maintenance.h"
#include "db/engine/data_engine.h"
#include "db/engine/data_session.h"
#include "db/engine/engine_errors.h"
#include "db/storage/blob_file.h"
#include "db/storage/cipher.h"
#include "db/storage/data_directory.h"
#include "db/storage/data_file.h"
#include "db/storage/engine_conversions.h"
#include "db/storage/engine_file.h"
#include "db/storage/engine_locale.h"
#include "db/storage/engine_numbers.h"
#include "db/storage/index_page.h"
#include "db/storage/storage_engine.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/float_conv.h"
#include "platform/rtl/mbcs.h"
#include "platform/rtl/numbers.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/strings.h"

namespace {

constexpr Integer kOldHeaderSize = 127;
constexpr Byte kVersion108 = 3;
constexpr Byte kVersion200 = 4;
constexpr Byte kVersion300 = 5;

constexpr Integer kOldBlockSizeAt = 4;
constexpr Integer kOldFreeHeadAt = 9;
constexpr Integer kOldNextRecordAt = 13;
constexpr Integer kOldLastRecordIDAt = 17;
constexpr Integer kOldRecordSizeAt = 21;
constexpr Integer kOldFieldCountAt = 23;
constexpr Integer kOldBlobFieldCountAt = 25;
constexpr Integer kOldLastUpdateAt = 27;
constexpr Integer kOldDescriptionAt = 35;
constexpr Integer kOldDescriptionSize = 51;
constexpr Integer kOldEncryptedAt = 86;
constexpr Integer kOldPasswordAt = 87;
constexpr Integer kOldPasswordSize = 16;
constexpr Integer kOldLanguageAt = 103;
constexpr Integer kOldSublanguageAt = 105;
constexpr Integer kOldUserMajorAt = 107;
constexpr Integer kOldUserMinorAt = 109;
constexpr Integer kOldBlobChangeAt = 112;

constexpr Integer kOldBlockHeaderSize = 18;
constexpr Integer kOldPageSize = 4096;
constexpr Integer kUpgradedPageSize = 4096;
constexpr Integer kOldBlobHeaderSize = 512;
constexpr Integer kLargestBlockSize = 65536;
constexpr Byte kAutoIncSubType = 29;

template <class T>
T Load(const Byte* At) {
  T v;
  std::memcpy(&v, At, sizeof(T));
  return v;
}

// A short string of at most MaxLength characters; false when its length byte says more.
bool ShortText(const Byte* At, Integer MaxLength, AnsiString& Text) {
  if (At[0] > MaxLength) return false;
  Text.assign(reinterpret_cast<const char*>(At + 1), At[0]);
  return true;
}

bool KnownFieldType(Byte Type) {
  switch (Type) {
    case ftString: case ftDate: case ftBlob: case ftBoolean: case ftSmallInt: case ftInteger: case ftFloat:
    case ftBCD: case ftBytes: case ftTime: case ftTimeStamp: case ftWord: case ftVarBytes: case ftLargeInt:
      return true;
    default:
      return false;
  }
}

// One field definition as an older version stored it.
struct TOldField {
  Integer Number = 0;
  AnsiString Name;
  AnsiString Description;
  Byte Type = 0;
  Byte SubType = 0;
  Byte Size = 0;
  Byte Decimals = 0;
  Word Offset = 0;
  bool Required = false;
  Byte CharCase = 0;
  AnsiString MinValue;
  AnsiString MaxValue;
  AnsiString DefaultValue;
};

// One old index descriptor.
struct TOldIndex {
  AnsiString Name;
  bool Descending = false;
  bool CaseInsensitive = false;
  bool Unique = false;
  Byte Compression = 0;
  std::vector<SmallInt> Fields;
  Integer ParamsPage = 0;
};

// The files of an old table, opened for reading only and closed on every way out; every read is checked
// against the files' sizes, and every chain it follows reaches only pages or blocks inside the file that it
// has not met before.
class TOldTable {
 public:
  TOldTable(TDataCursor& Cursor, const TFileSet& Files, bool Exclusive)
      : FCursor(Cursor), FFiles(Files), FExclusive(Exclusive) {}
  ~TOldTable() { Close(); }
  TOldTable(const TOldTable&) = delete;
  TOldTable& operator=(const TOldTable&) = delete;

  void Close() {
    for (TEngineFile* f : {&FData, &FIndex, &FBlob}) {
      try {
        f->Close();
      } catch (const Exception&) {
        // A file only read from has nothing left to lose.
      }
    }
  }

  [[noreturn]] void Invalid() const { Raise(kInvalidTableFileCode); }
  [[noreturn]] void Raise(Word Code) const {
    RaiseEngineError(Code, "", FCursor.GetDisplayName(), FCursor.GetDatabaseName());
  }

  // The first bytes of the data file; Version is then known.
  void ReadHeader() {
    Open(FData, 0);
    if (FData.GetSize() < kOldHeaderSize) Invalid();
    Read(FData, 0, Header, kOldHeaderSize);
    Version = Header[kHeaderFormat];
  }

  bool Encrypted() const { return Header[kOldEncryptedAt] != 0; }
  Integer FieldCount() const { return Load<Word>(Header + kOldFieldCountAt); }
  Integer BlobFieldCount() const { return Load<Word>(Header + kOldBlobFieldCountAt); }
  Integer RecordSize() const { return Load<Word>(Header + kOldRecordSizeAt); }
  Integer RecordCount() const {
    const Integer next = Load<Integer>(Header + kOldNextRecordAt);
    return next > 0 ? next - 1 : 0;
  }
  Integer BlockSize() const { return Load<Integer>(Header + kOldBlockSizeAt); }
  Integer DefinitionSize() const { return Version >= kVersion108 ? 768 : 265; }
  LongWord LocaleID() const {
    return MakeLocaleID(MakeLanguageID(Load<Word>(Header + kOldLanguageAt), Load<Word>(Header + kOldSublanguageAt)), 0);
  }

  // Descrambles the header's texts (encrypted tables need the seeds) and checks the header's items: a table
  // whose header does not read as one is refused whole.
  void ReadHeaderTexts() {
    Byte password[kOldPasswordSize];
    Byte description[kOldDescriptionSize];
    std::memcpy(password, Header + kOldPasswordAt, kOldPasswordSize);
    std::memcpy(description, Header + kOldDescriptionAt, kOldDescriptionSize);
    if (Encrypted()) {
      const TScramblerSeeds seeds = Seeds();
      ScrambleBuffer(password, kOldPasswordSize, seeds.HeaderLow, seeds.HeaderHigh);
      ScrambleBuffer(description, kOldDescriptionSize, seeds.HeaderLow, seeds.HeaderHigh);
      if (!ShortText(password, kOldPasswordSize - 1, Password) || Trim(Password).empty()) Invalid();
    }
    if (!ShortText(description, kOldDescriptionSize - 1, Description)) Invalid();
    // An old record holds no checksum: its fields may start right after the RecordID.
    if (FieldCount() < 1 || FieldCount() > kMaxFieldCount || BlobFieldCount() > FieldCount() ||
        BlockSize() <= kOldBlockHeaderSize || BlockSize() > kLargestBlockSize || RecordSize() < kRecordHash)
      Invalid();
  }

  void ReadFields() {
    const Integer size = DefinitionSize();
    std::vector<Byte> raw(static_cast<size_t>(size));
    const bool wide = size == 768;
    Fields.clear();
    for (Integer i = 0; i < FieldCount(); ++i) {
      Read(FData, kOldHeaderSize + static_cast<Int64>(i) * size, raw.data(), size);
      Descramble(raw.data(), size);
      TOldField f;
      f.Number = Load<SmallInt>(raw.data());
      f.Type = raw[84];
      f.SubType = raw[85];
      f.Size = raw[86];
      f.Decimals = raw[87];
      f.Offset = Load<Word>(raw.data() + (wide ? 90 : 88));
      f.Required = raw[wide ? 92 : 90] != 0;
      if (wide && Version >= kVersion200) f.CharCase = raw[93];
      const Integer texts = wide ? 94 : 92;
      if (f.Number != i + 1 || !KnownFieldType(f.Type) || !ShortText(raw.data() + 2, 30, f.Name) || f.Name.empty() ||
          !ShortText(raw.data() + 33, 50, f.Description) || !ShortText(raw.data() + texts, 50, f.MinValue) ||
          !ShortText(raw.data() + texts + 51, 50, f.MaxValue) ||
          !ShortText(raw.data() + texts + 102, 50, f.DefaultValue) ||
          static_cast<Integer>(f.Offset) + OldValueSize(f) > RecordSize())
        Invalid();
      Fields.push_back(f);
    }
  }

  // The bytes an old record gives a field from its offset on.
  Integer OldValueSize(const TOldField& F) const {
    if (F.Type == ftBlob) return Version >= kVersion200 ? 9 : 5;
    if (F.Type == ftBCD) return Version >= kVersion300 ? 1 + kBcdSize : 9;
    if (F.Type == ftInteger && F.SubType == kAutoIncSubType) return 4;
    TFieldDescriptor d;
    d.DataType = F.Type;
    d.SubType = F.SubType;
    d.Size = F.Size;
    ComputeFieldPhysicalSize(d);
    return 1 + d.PhysicalSize;
  }

  void ReadRecord(Integer N, std::vector<Byte>& Raw) {
    const Integer size = RecordSize();
    Raw.assign(static_cast<size_t>(size), 0);
    Read(FData, kOldHeaderSize + static_cast<Int64>(FieldCount()) * DefinitionSize() + static_cast<Int64>(N - 1) * size,
         Raw.data(), size);
    Descramble(Raw.data(), size);
  }

  // The old index file's descriptors, when there is one: slot 0 the primary index (no fields: the RecordID
  // index), then the secondary ones, and the text index.
  bool ReadIndexes() {
    FIndex.FileName = FFiles.Name(1);
    FIndex.InMemory = FFiles.InMemory;
    if (!FIndex.Exists()) return false;
    Open(FIndex, 1);
    const bool wide = Version >= kVersion108;
    const Integer headerSize = wide ? 4096 : 2560;
    std::vector<Byte> header(static_cast<size_t>(headerSize));
    Read(FIndex, 0, header.data(), headerSize);
    Descramble(header.data(), headerSize);
    const Integer secondary = header[13];
    if (secondary > kMaxSecondaryIndexes) Invalid();
    const Integer descriptorSize = wide ? 120 : 76;
    const auto descriptor = [&](const Byte* At) {
      TOldIndex index;
      if (!ShortText(At, 30, index.Name)) Invalid();
      index.Descending = At[wide ? 33 : 32] != 0;
      index.CaseInsensitive = At[wide ? 34 : 33] != 0;
      index.Unique = At[wide ? 35 : 34] != 0;
      index.Compression = wide ? At[36] : kCompressNone;
      const Integer count = At[wide ? 37 : 35];
      if (count > 16) Invalid();
      for (Integer i = 0; i < count; ++i) index.Fields.push_back(Load<SmallInt>(At + (wide ? 54 : 36) + 2 * i));
      if (wide) index.ParamsPage = Load<Integer>(At + 96);
      return index;
    };
    Indexes.clear();
    for (Integer slot = 0; slot <= secondary; ++slot) Indexes.push_back(descriptor(header.data() + 14 + slot * descriptorSize));
    if (wide && header[3978] != 0) Indexes[0].Fields.clear();
    if (Version >= kVersion300) Text = descriptor(header.data() + 3854);
    return true;
  }

  // The old text index's parameters (3.00): the chain of parameter pages read as the current engine reads
  // its own. False when the table has none.
  bool ReadTextParams(TStrings& StopWords, TCharSet& Space, TCharSet& Include) {
    if (Version < kVersion300 || Text.ParamsPage <= 0) return false;
    const Int64 pages = (FIndex.GetSize() - kOldPageSize) / kOldPageSize;
    std::set<Integer> met;
    std::vector<Byte> page(kOldPageSize);
    Integer position = 0;
    const Integer usable = kOldPageSize - kPageHeaderSize;
    const auto open = [&](Integer Number) {
      // Only pages of the file that the chain has not passed yet.
      if (Number < 1 || Number > pages || !met.insert(Number).second) Raise(kIndexBuffersCorruptCode);
      Read(FIndex, kOldPageSize + static_cast<Int64>(Number - 1) * kOldPageSize, page.data(), kOldPageSize);
      Descramble(page.data(), kOldPageSize);
      position = 0;
    };
    const auto next = [&] { open(Load<Integer>(page.data() + 7)); };
    const auto length = [&] {
      if (usable - position < 4) next();
      const Integer v = Load<Integer>(page.data() + kPageHeaderSize + position);
      position += 4;
      return v;
    };
    const auto bytes = [&](void* To, Integer Count) {
      if (Count < 0 || Count > usable) Raise(kIndexBuffersCorruptCode);
      if (Count > usable - position) next();
      // An empty stop word has no bytes to copy, and no place to copy them to.
      if (Count > 0) std::memcpy(To, page.data() + kPageHeaderSize + position, static_cast<size_t>(Count));
      position += Count;
    };
    open(Text.ParamsPage);
    const Integer count = length();
    if (count < 0) Raise(kIndexBuffersCorruptCode);
    for (Integer i = 0; i < count; ++i) {
      const Integer size = length();
      if (size < 0 || size > usable) Raise(kIndexBuffersCorruptCode);
      AnsiString word(static_cast<size_t>(size), '\0');
      bytes(size > 0 ? &word[0] : nullptr, size);
      StopWords.Add(word);
    }
    for (TCharSet* set : {&Space, &Include}) {
      const Integer size = length();
      if (size < 0 || size > 32) Raise(kIndexBuffersCorruptCode);
      bytes(set->Bits, size);
    }
    return true;
  }

  // The value of an old BLOB whose chain starts at block First (a block number).
  std::string ReadBlob(Integer First) {
    if (!FBlob.IsOpen()) {
      FBlob.FileName = FFiles.Name(2);
      FBlob.InMemory = FFiles.InMemory;
      Open(FBlob, 2);
    }
    const Integer size = BlockSize();
    const Int64 blocks = (FBlob.GetSize() - kOldBlobHeaderSize) / size;
    std::vector<Byte> block(static_cast<size_t>(size));
    std::set<Integer> met;
    std::string value;
    Integer total = -1;
    for (Integer number = First; number != 0;) {
      if (number < 1 || number > blocks || !met.insert(number).second) Raise(ROVADA_MEMOCORRUPT);
      Read(FBlob, kOldBlobHeaderSize + static_cast<Int64>(number - 1) * size, block.data(), size);
      Descramble(block.data(), kOldBlockHeaderSize);
      Descramble(block.data() + kOldBlockHeaderSize, size - kOldBlockHeaderSize);
      if (total < 0) total = Load<Integer>(block.data() + kBlockBlobSize);
      const Integer used = Load<Word>(block.data() + kBlockUsed);
      const Integer take = std::min<Integer>(std::min(used, size - kOldBlockHeaderSize),
                                             total - static_cast<Integer>(value.size()));
      if (take < 0) Raise(ROVADA_MEMOCORRUPT);
      value.append(reinterpret_cast<const char*>(block.data() + kOldBlockHeaderSize), static_cast<size_t>(take));
      if (static_cast<Integer>(value.size()) >= total) break;
      number = BlockNumber(Load<Integer>(block.data() + kBlockNext));
    }
    if (static_cast<Integer>(value.size()) != std::max(total, 0)) Raise(ROVADA_MEMOCORRUPT);
    return value;
  }

  // A BLOB reference or link of the old files: a byte offset in the BLOB file before 3.00.
  Integer BlockNumber(Integer Reference) const {
    if (Version >= kVersion300 || Reference <= 0) return Reference;
    return (Reference - kOldBlobHeaderSize) / BlockSize() + 1;
  }

  Byte Header[kOldHeaderSize] = {};
  Byte Version = 0;
  AnsiString Password;
  AnsiString Description;
  std::vector<TOldField> Fields;
  std::vector<TOldIndex> Indexes;
  TOldIndex Text;

 private:
  TScramblerSeeds Seeds() const {
    const TDataEngine* engine = DataEngine();
    const TScramblerSeeds seeds = engine != nullptr ? engine->OldTableScramblerSeeds() : TScramblerSeeds();
    // Without the seeds an encrypted table cannot be read at all.
    if (!seeds.Known) Invalid();
    return seeds;
  }

  void Descramble(Byte* Bytes, Integer Length) const {
    if (!Encrypted()) return;
    const TScramblerSeeds seeds = Seeds();
    ScrambleBuffer(Bytes, Length, seeds.DataLow, seeds.DataHigh);
  }

  void Open(TEngineFile& File, Integer Kind) {
    File.FileName = FFiles.Name(Kind);
    File.InMemory = FFiles.InMemory;
    File.Exclusive = FExclusive;
    File.ReadOnly = true;
    File.Open();
  }

  void Read(TEngineFile& File, Int64 Offset, void* To, Integer Count) {
    TFileAccessGuard guard(File);
    File.Seek(0, Offset);
    if (File.Read(To, Count, true) != Count) Invalid();
  }

  TDataCursor& FCursor;
  TFileSet FFiles;
  bool FExclusive;
  TEngineFile FData;
  TEngineFile FIndex;
  TEngineFile FBlob;
};

// The program-wide format settings switched to a locale's under the engine lock, and back on every way out.
class TLocaleFormats {
 public:
  explicit TLocaleFormats(LongWord LocaleID) : FEngine(DataEngine()) {
    if (FEngine == nullptr) return;
    FEngine->Lock();
    TDataEngine::SaveFormatSettings(FSaved);
    TEngineFormatSettings formats;
    FEngine->GetLocaleFormats(LocaleID, formats);
    TDataEngine::RestoreFormatSettings(formats);
  }
  ~TLocaleFormats() {
    if (FEngine == nullptr) return;
    TDataEngine::RestoreFormatSettings(FSaved);
    FEngine->Unlock();
  }
  TLocaleFormats(const TLocaleFormats&) = delete;
  TLocaleFormats& operator=(const TLocaleFormats&) = delete;

 private:
  TDataEngine* FEngine;
  TEngineFormatSettings FSaved;
};

bool IsReservedName(const AnsiString& Name) {
  return AnsiSameText(Name, "RecordID") || AnsiSameText(Name, "RecordHash");
}

// The current definition of an old field (record offsets left to the data file).
TFieldDescriptor CurrentField(const TOldField& Old, Byte Version) {
  TFieldDescriptor f;
  f.FieldNo = static_cast<SmallInt>(Old.Number);
  f.Name = IsReservedName(Old.Name) ? CutToBytes("_" + Old.Name, kMaxFieldNameLength) : Old.Name;
  f.Description = Old.Description;
  f.DataType = Old.Type;
  f.SubType = Old.SubType;
  if (f.DataType == ftBlob && f.SubType != 0 && f.SubType != fstMemo && f.SubType != 26) f.SubType = 0;
  f.Size = Old.Size;
  f.Decimals = Old.Decimals;
  f.Required = Old.Required;
  f.CharCase = Old.CharCase;
  f.MinValue = Old.MinValue;
  f.MaxValue = Old.MaxValue;
  f.DefaultValue = Old.DefaultValue;
  if (Version <= kVersion200) {
    TDataCursor::ConvertOldConstraintText(Old.MinValue, f.DataType, f.MinValue);
    TDataCursor::ConvertOldConstraintText(Old.MaxValue, f.DataType, f.MaxValue);
    TDataCursor::ConvertOldConstraintText(Old.DefaultValue, f.DataType, f.DefaultValue);
  }
  if (f.DataType != ftBCD) f.Decimals = 0;
  ComputeFieldPhysicalSize(f);
  SetFieldPhysicalDecimals(f);
  return f;
}

TIndexDescriptor CurrentIndex(const TOldIndex& Old) {
  TIndexDescriptor d;
  d.SetName(Old.Name);
  d.SetDescending(Old.Descending);
  d.SetCaseInsensitive(Old.CaseInsensitive);
  d.SetUnique(Old.Unique);
  d.SetCompression(Old.Compression);
  for (size_t i = 0; i < Old.Fields.size(); ++i) d.SetFieldNumber(static_cast<Integer>(i), Old.Fields[i]);
  if (Old.Descending) {
    for (Integer i = 0; i < kMaxIndexFields; ++i) d.SetFieldDescending(i, true);
  }
  return d;
}

// Until the session holds the password, its password handler is asked; a refusal raises 10498.
void WaitForSessionPassword(TDataCursor& Cursor, const AnsiString& Password) {
  TDataSession* session = Cursor.GetSession();
  while (session == nullptr || !session->PasswordExists(Password)) {
    if (session == nullptr || !session->DoPassword())
      RaiseEngineError(kPasswordRequiredCode, "", Cursor.GetDisplayName(), Cursor.GetDatabaseName());
  }
}

// Writes every old record into Target (open on the new table, in physical order) at its own physical number:
// the fields in the current layout, the checksum of the new image, and each BLOB value as a new chain that
// carries the record's stamp.
void UpgradeRecords(TDataCursor& Cursor, TOldTable& Old, TDataCursor& Target) {
  const Integer count = Old.RecordCount();
  TProgressSteps progress(Cursor, "Upgrading records for " + Cursor.TableName());
  std::vector<Byte> raw;
  std::vector<Byte> record(Target.RecordSize);
  for (Integer n = 1; n <= count; ++n) {
    Old.ReadRecord(n, raw);
    std::fill(record.begin(), record.end(), 0);
    std::memcpy(record.data(), raw.data(), kRecordHash);
    const bool live = raw[kRecordStatus] != kRecordStatusFree;
    struct TBlobValue {
      Integer Position;
      std::string Value;
      Integer Stamp;
    };
    std::vector<TBlobValue> blobs;
    Integer k = 0;
    for (size_t p = 0; p < Old.Fields.size(); ++p) {
      const TOldField& o = Old.Fields[p];
      const TCursorField* f = Target.GetFieldDefinition(static_cast<Integer>(p) + 1);
      const Byte* from = raw.data() + o.Offset;
      Byte* to = record.data() + f->Offset;
      if (o.Type == ftBlob) {
        ++k;
        if (!live) continue;
        const Integer first = from[0] != 0 ? Old.BlockNumber(Load<Integer>(from + 1)) : 0;
        const Integer stamp = Old.Version < kVersion200 ? (n - 1) * Old.BlobFieldCount() + k : Load<Integer>(from + 5);
        blobs.push_back({static_cast<Integer>(p) + 1, first > 0 ? Old.ReadBlob(first) : std::string(), stamp});
      } else if (o.Type == ftBCD && Old.Version < kVersion300) {
        to[0] = from[0];
        if (from[0] != 0) {
          TBcd bcd;
          CurrencyToBcdValue(f->Decimals, bcd, DigitScaledToCurrency(Load<Int64>(from + 1)));
          std::memcpy(to + 1, &bcd, kBcdSize);
        }
      } else if (o.Type == ftInteger && o.SubType == kAutoIncSubType) {
        // An old auto-increment value has no NULL byte: it always holds a value.
        to[0] = 1;
        std::memcpy(to + 1, from, 4);
      } else {
        std::memcpy(to, from, static_cast<size_t>(f->PhysicalSize) + 1);
      }
    }
    if (live) {
      Byte digest[kRecordHashSize];
      Target.ComputeRecordHash(record.data(), digest);
      TDataCursor::SetRecordHash(record.data(), digest);
      TDataCursor::SetRecordLink(record.data(), n);
      bool written = false;
      for (const TBlobValue& b : blobs) {
        const TCursorField* f = Target.GetFieldDefinition(b.Position);
        Byte* to = record.data() + f->Offset;
        std::memset(to, 0, 9);
        std::memcpy(to + 5, &b.Stamp, 4);
        if (b.Value.empty()) continue;
        Integer size = 0;
        Target.OpenBlob(b.Position, record.data(), true, size, false, false, kBlobOpenWrite);
        Target.PutBlob(b.Position, record.data(), false, static_cast<Integer>(b.Value.size()), b.Value.data(), 0);
        written = true;
      }
      if (written) {
        Target.WriteModifiedBlobs(record.data());
        Target.SyncBlobHandles(record.data(), false, false);
        Target.FreeAllBlobs(true, true);
      }
      std::memcpy(record.data() + kRecordNextFree, raw.data() + kRecordNextFree, 4);
    }
    TableFileStep("append record");
    TRecord* slot = nullptr;
    if (!Target.GetRecord(n, false, kReadNoDirection, slot) || slot == nullptr) Old.Invalid();
    std::memcpy(slot->Data(), record.data(), record.size());
    slot->SetModified(true);
    Target.ReleaseRecord(slot);
    progress.Report(n, count);
  }
  progress.Finish();
}

}  // namespace

// ---- Old constraint texts ----

void TDataCursor::ConvertOldConstraintText(const AnsiString& Text, Byte FieldType, AnsiString& Converted) {
  Converted = Text;
  if (Text.empty()) return;
  const AnsiString word = UpperCase(Trim(Text));
  TDateTime value = 0;
  switch (FieldType) {
    case ftDate:
      if (word == "DATE") {
        Converted = "CURRENT_DATE";
      } else if (TryStrToDate(Text, value)) {
        Converted = DateToAnsiText(value);
      }
      break;
    case ftFloat: {
      double number = 0;
      if (TryStrToFloat(Text, number)) Converted = FloatToAnsiText(number);
      break;
    }
    case ftBCD: {
      Currency money;
      if (TryStrToCurr(Text, money)) Converted = CurrencyToAnsiText(money);
      break;
    }
    case ftTime:
      if (word == "TIME") {
        Converted = "CURRENT_TIME";
      } else if (TryStrToTime(Text, value)) {
        Converted = TimeToAnsiText(true, value);
      }
      break;
    case ftTimeStamp:
      if (word == "NOW") {
        Converted = "CURRENT_TIMESTAMP";
      } else if (word == "DATE") {
        Converted = "CURRENT_DATE";
      } else if (word == "TIME") {
        Converted = "CURRENT_TIME";
      } else if (TryStrToDate(Text, value)) {
        // A date alone stays a date (the runtime's date-time reading would take it as midnight).
        Converted = DateToAnsiText(value);
      } else if (TryStrToDateTime(Text, value)) {
        Converted = DateTimeToAnsiText(true, value);
      } else if (TryStrToTime(Text, value)) {
        Converted = TimeToAnsiText(true, value);
      }
      break;
    default:
      break;
  }
}

// ---- The old data header, converted ----

void TTableUpgrade::ReadOldDataHeader(Byte* Header, AnsiString& Password) {
  TOldTable old(C, TableFiles(C.Database, C.FTableName), false);
  old.ReadHeader();
  old.ReadHeaderTexts();
  old.ReadFields();
  Integer offset = kRecordFieldsStart;
  Integer blobs = 0;
  {
    TLocaleFormats formats(old.LocaleID());
    for (const TOldField& f : old.Fields) {
      const TFieldDescriptor d = CurrentField(f, old.Version);
      offset += d.PhysicalSize + 1;
      blobs += d.DataType == ftBlob ? 1 : 0;
    }
  }
  std::memset(Header, 0, kTableHeaderSize);
  SetHeaderInt32(Header, kHeaderUpdateCounter, Load<Integer>(old.Header));
  // The version byte stays the old one: the table still has to be upgraded before it can be opened.
  Header[kHeaderFormat] = old.Version;
  const TSignatureDigest digest = StorageEngine().SignatureDigest();
  std::memcpy(Header + kHeaderSignature, digest.data(), digest.size());
  SetHeaderInt32(Header, kHeaderFreeHead, Load<Integer>(old.Header + kOldFreeHeadAt));
  SetHeaderInt32(Header, kHeaderNextUnit, Load<Integer>(old.Header + kOldNextRecordAt));
  SetHeaderInt32(Header, kDataHeaderLastRecordID, Load<Integer>(old.Header + kOldLastRecordIDAt));
  SetHeaderInt32(Header, kDataHeaderAutoIncValue, Load<Integer>(old.Header + kOldLastRecordIDAt));
  SetHeaderWord(Header, kDataHeaderRecordSize, static_cast<Word>(RoundUpToMultiple(offset, 8)));
  SetHeaderWord(Header, kDataHeaderFieldCount, static_cast<Word>(old.FieldCount()));
  SetHeaderWord(Header, kDataHeaderBlobFieldCount, static_cast<Word>(blobs));
  SetHeaderInt32(Header, kDataHeaderBlobBlockSize, RoundUpToMultiple(old.BlockSize(), 8));
  SetHeaderInt32(Header, kDataHeaderBlobChangeStamp,
                 old.Version < kVersion200 ? old.BlobFieldCount() * old.RecordCount()
                                           : Load<Integer>(old.Header + kOldBlobChangeAt));
  SetHeaderInt32(Header, kDataHeaderIndexPageSize, kUpgradedPageSize);
  std::memcpy(Header + kDataHeaderLastUpdate, old.Header + kOldLastUpdateAt, 8);
  SetHeaderShortString(Header, kDataHeaderDescription, kMaxTableDescriptionLength, old.Description);
  Header[kDataHeaderEncrypted] = old.Encrypted() ? 1 : 0;
  SetHeaderInt32(Header, kDataHeaderLocaleID, static_cast<Integer>(old.LocaleID()));
  SetHeaderWord(Header, kDataHeaderUserMajorVersion, Load<Word>(old.Header + kOldUserMajorAt));
  SetHeaderWord(Header, kDataHeaderUserMinorVersion, Load<Word>(old.Header + kOldUserMinorAt));
  old.Close();
  if (!old.Encrypted()) return;
  // The old password is given only to a session that knows it already.
  WaitForSessionPassword(C, old.Password);
  Password = old.Password;
}

// ---- The upgrade ----

void TDataCursor::UpgradeTable(Byte OptionA, Byte OptionB) {
  CheckMaintenancePreconditions(true, true, true);
  if (IsRemote()) return Remote().UpgradeTable(OptionA, OptionB);
  TTableUpgrade(*this).Upgrade();
}

void TTableUpgrade::Upgrade() {
  const AnsiString T = C.FTableName;
  const AnsiString V = TDataEngine::GetTableVersionText(kTableFormatVersion);
  const auto log = C.MaintenanceLog;
  const auto progress = C.MaintenanceProgress;
  const auto lost = C.DataLost;
  const auto clearCallbacks = [this] {
    C.MaintenanceLog = {};
    C.MaintenanceProgress = {};
  };
  const TFileSet tableFiles = TableFiles(C.Database, C.FTableName);
  TOldTable old(C, tableFiles, true);
  old.ReadHeader();
  if (old.Version == kTableFormatVersion) {
    C.DoMaintenanceLog(T + " is already at the highest " + "table version of " + V + ", upgrade aborted");
    return clearCallbacks();
  }
  if (old.Version > kTableFormatVersion) {
    C.DoMaintenanceLog(T + " is already at a higher " + "table version then the current engine version" +
                     ", upgrade aborted");
    return clearCallbacks();
  }
  C.DoMaintenanceLog("Upgrade of table " + T + " to version " + V + " started at " + DateTimeToStr(Now()));
  old.ReadHeaderTexts();
  TDataSession* session = C.GetSession();
  if (old.Encrypted()) WaitForSessionPassword(C, old.Password);
  old.ReadFields();

  // The definitions in the current forms.
  const LongWord localeID = old.LocaleID();
  std::vector<TFieldDescriptor> fields;
  {
    TLocaleFormats formats(localeID);
    for (const TOldField& f : old.Fields) {
      fields.push_back(CurrentField(f, old.Version));
      if (IsReservedName(f.Name)) {
        C.DoMaintenanceLog("Field name '" + f.Name + "'" + " is a reserved field name and has been changed to " + "'" +
                         fields.back().Name + "'");
      }
      C.DoMaintenanceProgress("Upgrading field definitions for " + T,
                            static_cast<Integer>(fields.size() * 100 / old.Fields.size()));
    }
  }
  C.DoMaintenanceLog("Field definitions of " + T + " upgraded to " + "latest table version " + V);
  std::vector<TIndexDescriptor> descriptors(kIndexSlotCount);
  Integer secondary = 0;
  if (old.ReadIndexes()) {
    secondary = static_cast<Integer>(old.Indexes.size()) - 1;
    for (Integer slot = 0; slot <= secondary; ++slot) {
      descriptors[static_cast<size_t>(slot)] = CurrentIndex(old.Indexes[static_cast<size_t>(slot)]);
      C.DoMaintenanceProgress("Upgrading index definitions for " + T, (slot + 1) * 100 / (secondary + 1));
    }
    if (old.Version >= kVersion300) {
      TOldIndex text = old.Text;
      text.Compression = kCompressBoth;
      descriptors[kTextIndexSlot] = CurrentIndex(text);
    }
  }
  const Integer blockSize = std::max(RoundUpToMultiple(old.BlockSize(), 8), 64);
  const AnsiString password = old.Encrypted() ? old.Password : AnsiString();
  C.ValidateTableDefinition(localeID, old.Encrypted(), password, descriptors.data(), secondary, fields.data(),
                          static_cast<Integer>(fields.size()), blockSize, kUpgradedPageSize);
  TStringList stopWords;
  TCharSet space, include;
  const bool params = old.ReadTextParams(stopWords, space, include);

  TWorkDatabase work(session, C.Database);
  const AnsiString workName = UnusedTableName(work.Database);
  const TFileSet workFiles = TableFiles(work.Database, workName);
  try {
    TTableDefinition definition;
    definition.LocaleID = static_cast<Integer>(localeID);
    definition.UserMajorVersion = Load<Word>(old.Header + kOldUserMajorAt);
    definition.UserMinorVersion = Load<Word>(old.Header + kOldUserMinorAt);
    definition.AutoIncValue = Load<Integer>(old.Header + kOldLastRecordIDAt);
    definition.IndexDescriptors = descriptors;
    definition.SecondaryIndexCount = secondary;
    definition.FieldDefinitions = fields;
    definition.BlobBlockSize = blockSize;
    definition.IndexPageSize = kUpgradedPageSize;
    definition.Description = old.Description;
    definition.PasswordText = password;
    definition.Encrypted = old.Encrypted();
    work.Database->ReleaseTableForChange(workName, true);
    {
      TDataTable table(work.Database, workName, T);
      table.Exclusive = true;
      table.CreateTable(definition);
    }
    Integer blocks = 0;
    {
      TDataCursor target(work.Database);
      target.SetTableName(workName);
      target.SetDisplayName(T);
      target.Exclusive = true;
      target.MaintenanceOpen = true;
      target.OpenCursor();
      try {
        target.SelectIndex(kPhysicalOrderIndex);
        if (params) target.SetTextIndexParams(&stopWords, space, include);
        UpgradeRecords(C, old, target);
        target.SetLastRecordID(Load<Integer>(old.Header + kOldLastRecordIDAt));
        target.SetNextAutoIncValue(Load<Integer>(old.Header + kOldLastRecordIDAt));
        target.SetFreeRecordHead(Load<Integer>(old.Header + kOldFreeHeadAt));
        target.Table->DataFile->SetBlobChangeStamp(old.Version < kVersion200
                                                        ? old.BlobFieldCount() * old.RecordCount()
                                                        : Load<Integer>(old.Header + kOldBlobChangeAt));
        blocks = target.GetBlobBlockCount();
        TableFileStep("write work table");
        target.CloseCursor(false);
      } catch (...) {
        CloseQuietly(target);
        throw;
      }
    }
    C.DoMaintenanceLog(IntToStr(old.RecordCount()) + " records of " + T + " upgraded to " + "latest table version " + V);
    C.DoMaintenanceLog("Index definitions of " + T + " upgraded to " + "latest table version " + V);
    if (old.BlobFieldCount() > 0) {
      C.DoMaintenanceLog("BLOB header of " + T + " upgraded to " + "latest table version " + V);
      C.DoMaintenanceProgress("Upgrading BLOB blocks for " + T, 100);
      C.DoMaintenanceLog(IntToStr(blocks) + " BLOB blocks of " + T + " upgraded to " + "latest table version " + V);
    }
    // The closing repair sets the record count and rebuilds the indexes, still on the work table.
    {
      TDataCursor fix(work.Database);
      fix.SetTableName(workName);
      fix.SetDisplayName(T);
      fix.Exclusive = true;
      fix.MaintenanceLog = log;
      fix.MaintenanceProgress = progress;
      fix.DataLost = lost;
      TTableRepair(fix).Repair(false, true, false, true, T);
    }
    old.Close();
    work.Database->ReleaseTableForChange(workName, false);
    C.Database->ReleaseTableForChange(C.FTableName, false);
    ReplaceTable(tableFiles, workFiles, tableFiles.As(TFileSetKind::Upgrade), true,
                 [this](const AnsiString& Text) { C.DoMaintenanceLog(Text); });
  } catch (...) {
    old.Close();
    DropWorkTable(tableFiles, workFiles);
    clearCallbacks();
    throw;
  }
  C.DoMaintenanceLog("Upgrade of table " + T + " to version " + V + " completed at " + DateTimeToStr(Now()));
  clearCallbacks();
}
