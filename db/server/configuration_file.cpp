// TConfiguration's file: the three layouts it reads, the one it writes, and the ".scb" copy.
#include <cstring>
#include <stdexcept>

#include "db/engine/data_engine.h"
#include "db/server/configuration.h"
#include "db/server/configuration_lists.h"
#include "db/storage/cipher.h"
#include "db/storage/digest.h"
#include "db/storage/engine_file.h"
#include "db/storage/engine_text.h"
#include "platform/os/engine_file.h"
#include "platform/rtl/files.h"
#include "platform/rtl/strings.h"

using namespace config_lists;

namespace {

// Layout thresholds.
constexpr Int64 kCompressedLayoutVersion = 40000;
constexpr Int64 kProcedureVersion = 40400;  // procedures only above it
// A 40300 file has no connection limit in its user records, so the reader leaves the default of
// TConfigUser in place.
constexpr Int64 kUserLimitVersion = 40900;
constexpr Int64 kDatabaseDescriptionVersion = 42200;
// A 42200 file has descriptions for its databases but none for its procedures, so the two need
// separate thresholds.
constexpr Int64 kProcedureDescriptionVersion = 42300;

constexpr Integer kMaxTextLength = 255;
// A configuration image is small; a body that unpacks past this is no configuration.
constexpr Integer kMaxImageLength = 64 * 1024 * 1024;

const char* const kCorruptMessage = "Configuration file corrupted or invalid, server starting using default settings";
const char* const kSaveFailedMessage = "Server could not save configuration file to disk - ";

// Raised inside the reader when the image does not hold what it claims.
struct EDamagedImage : std::runtime_error {
  EDamagedImage() : std::runtime_error("damaged configuration image") {}
};

}  // namespace

// Reads the items of an image; any read past its end, or a text longer than a short string, is damage.
class TConfiguration::TImageReader {
 public:
  TImageReader(const Byte* Data, size_t Length, bool Scrambled)
      : FData(Data), FLength(Length), FScrambled(Scrambled) {}

  void Read(void* Target, size_t Count) {
    // The subtraction cannot wrap because FPosition never passes FLength, whereas adding Count to
    // FPosition could overflow. With 8 of 10 bytes read, a request for 4 throws and copies
    // nothing.
    if (Count > FLength - FPosition) throw EDamagedImage();
    std::memcpy(Target, FData + FPosition, Count);
    FPosition += Count;
  }
  // Copied through memcpy since an item can start at any offset, where a cast pointer could be
  // misaligned. T must be trivially copyable, and its size and byte order are those of the file.
  template <typename T>
  T Value() {
    T value{};
    Read(&value, sizeof(T));
    return value;
  }
  // A count of items that each take at least one byte more; a larger one cannot be true.
  Integer Count() {
    Integer count = Value<Integer>();
    // Negative counts are refused before the cast, which would turn them into huge sizes. The
    // check also bounds the loops of the callers: a count of 0x7FFFFFFF fails here at once.
    if (count < 0 || static_cast<size_t>(count) > FLength - FPosition) throw EDamagedImage();
    return count;
  }
  // A text is an Integer length followed by that many bytes without a terminator; length 0 gives
  // an empty string. A length of 300 is refused even when 300 bytes do follow.
  AnsiString Text() {
    Integer length = Value<Integer>();
    if (length < 0 || length > kMaxTextLength) throw EDamagedImage();
    AnsiString text(static_cast<size_t>(length), '\0');
    Read(text.data(), text.size());
    // The length is stored plain and just the characters are scrambled, starting from the same
    // seeds for every text. The same call scrambles and restores, so it must run exactly once per
    // text.
    if (FScrambled) ScrambleBuffer(text.data(), length, kOldConfigSeedLow, kOldConfigSeedHigh);
    return text;
  }

 private:
  const Byte* FData;
  size_t FLength;
  size_t FPosition = 0;
  bool FScrambled;
};

// Appends raw bytes in the widths TImageReader expects, with texts unscrambled. Nothing in the
// image names an item, so the order is entirely up to the caller.
class TConfiguration::TImageWriter {
 public:
  void Write(const void* Data, size_t Count) {
    const Byte* bytes = static_cast<const Byte*>(Data);
    FImage.insert(FImage.end(), bytes, bytes + Count);
  }
  template <typename T>
  void Value(T Number) {
    Write(&Number, sizeof(T));
  }
  // The length is not checked here, while the reader refuses more than 255 bytes, so a text has to
  // be short before it is written.
  void Text(const AnsiString& Text) {
    Value<Integer>(static_cast<Integer>(Text.size()));
    Write(Text.data(), Text.size());
  }
  // A mutable reference, so that WriteImage can move the finished bytes out.
  std::vector<Byte>& Image() { return FImage; }

 private:
  std::vector<Byte> FImage;
};

// ---- Cipher and life cycle ----

TConfiguration::TCipher::TCipher(const AnsiString& Password) {
  // The key is the MD5 digest of the password, so "Secret" and "secret" give different keys.
  // DoCryptoInit sets Context and ContextSize, and the destructor needs both to free the context.
  TMD5Digest digest = MD5DigestOfText(Password);
  DataEngine()->DoCryptoInit(digest.data(), kDigestSize, ContextSize, Context);
}

TConfiguration::TCipher::~TCipher() { TDataEngine::FreeCryptoContext(Context, ContextSize); }

// ---- Reading ----

void TConfiguration::ReadImage(TImageReader& Reader, Int64 Version) {
  // The image carries no tags: a field is found by reading everything before it in the right order
  // and width. Items go straight into FSettings and the lists, so a throw leaves them half filled
  // and Load has to clear them.
  const bool old = Version < kCompressedLayoutVersion;
  for (std::vector<AnsiString>* list : {&FSettings.AuthorizedAddresses, &FSettings.BlockedAddresses}) {
    Integer count = Reader.Count();
    for (Integer i = 0; i < count; ++i) list->push_back(Reader.Text());
  }
  FSettings.DenyLogins = Reader.Value<Byte>();
  FSettings.MaxConnections = Reader.Value<Word>();
  FSettings.ConnectTimeout = Reader.Value<Word>();
  FSettings.DeadSessionInterval = Reader.Value<Word>();
  FSettings.DeadSessionExpiration = Reader.Value<Word>();
  FSettings.MaxDeadSessions = Reader.Value<Word>();
  FSettings.TempDirectory = Reader.Text();

  Integer users = Reader.Count();
  for (Integer i = 0; i < users; ++i) {
    AnsiString name = Reader.Text();
    TConfigUser user;
    user.UserTitle = Reader.Text();
    user.Password = Reader.Text();
    user.Description = Reader.Text();
    user.IsAdministrator = Reader.Value<Byte>();
    // For older files nothing may be read here, or the limit would swallow the first two bytes of
    // the next record.
    if (Version >= kUserLimitVersion) user.MaxUserConnections = Reader.Value<Word>();
    // Insert refuses a name that is listed already, so of two records whose names differ only in
    // case the first one stays. It also sorts, whatever order the file has.
    Insert(FUsers, name, user);
  }

  Integer databases = Reader.Count();
  for (Integer i = 0; i < databases; ++i) {
    AnsiString name = Reader.Text();
    TConfigDatabase database;
    // The description sits between name and directory. Read from a 40300 file, it would take the
    // directory for itself and shift everything after it.
    if (Version >= kDatabaseDescriptionVersion) database.Description = Reader.Text();
    database.Directory = Reader.Text();
    Integer entries = Reader.Count();
    for (Integer e = 0; e < entries; ++e) {
      // Pattern and rights are read in separate statements because C++ does not fix the order in
      // which the arguments of one call are evaluated.
      AnsiString pattern = Reader.Text();
      // Below 40000 the rights take a single byte, which is widened: a stored 0x0F becomes the
      // LongWord 0x0F.
      LongWord rights = old ? Reader.Value<Byte>() : Reader.Value<LongWord>();
      AddEntry(database.DatabaseUsers, pattern, rights);
    }
    Insert(FDatabases, name, std::move(database));
  }
  // The layout below 40000 ends with the databases, so procedures and events stay empty.
  if (old) return;

  // Strictly above, unlike the other thresholds: in a file of exactly 40400 the events follow the
  // databases directly.
  if (Version > kProcedureVersion) {
    Integer procedures = Reader.Count();
    for (Integer i = 0; i < procedures; ++i) {
      AnsiString name = Reader.Text();
      TConfigProcedure procedure;
      if (Version >= kProcedureDescriptionVersion) procedure.Description = Reader.Text();
      Integer entries = Reader.Count();
      for (Integer e = 0; e < entries; ++e) {
        AnsiString pattern = Reader.Text();
        AddEntry(procedure.ProcedureUsers, pattern, Reader.Value<LongWord>());
      }
      Insert(FProcedures, name, std::move(procedure));
    }
  }

  Integer events = Reader.Count();
  for (Integer i = 0; i < events; ++i) {
    AnsiString name = Reader.Text();
    TConfigEvent event;
    event.Description = Reader.Text();
    event.RunType = Reader.Value<Byte>();
    event.StartDate = Reader.Value<double>();
    event.EndDate = Reader.Value<double>();
    event.StartTime = Reader.Value<double>();
    event.EndTime = Reader.Value<double>();
    event.Interval = Reader.Value<Word>();
    // The value is dropped but the bytes must be consumed, or Days would start two bytes too
    // early.
    Reader.Value<Word>();  // the copy of the first two day flags
    Reader.Read(event.Days, sizeof(event.Days));
    event.DayOfMonth = Reader.Value<Byte>();
    event.DayOfWeek = Reader.Value<Byte>();
    Reader.Read(event.Months, sizeof(event.Months));
    event.LastRun = Reader.Value<double>();
    Insert(FEvents, name, event);
  }
}

// The file is an eight-byte version in clear, then the body. Below 40000 the body is the image
// itself; from 40000 on it has to be deciphered and unpacked first. Damage leaves this method as
// an exception, which Load turns into the defaults.
void TConfiguration::ReadFile() {
  std::vector<Byte> bytes;
  {
    TEngineFile file;
    file.FileName = FFileName;
    file.Open();
    Int64 size = file.GetSize();
    // Fewer than 8 bytes cannot hold the version. The upper bound of 67108864 bytes also keeps the
    // casts to Integer in range.
    if (size < static_cast<Int64>(sizeof(Int64)) || size > kMaxImageLength) throw EDamagedImage();
    bytes.resize(static_cast<size_t>(size));
    file.Read(bytes.data(), static_cast<Integer>(size));
    file.Close();
  }
  Int64 version;
  std::memcpy(&version, bytes.data(), sizeof(version));
  Byte* body = bytes.data() + sizeof(Int64);
  Integer bodyLength = static_cast<Integer>(bytes.size() - sizeof(Int64));
  if (version < kCompressedLayoutVersion) {
    TImageReader reader(body, static_cast<size_t>(bodyLength), true);
    ReadImage(reader, version);
    return;
  }
  // WriteFile compresses first and enciphers second, so this undoes the steps in reverse, in
  // place. FCipher must hold the password the file was written with; under another one the file
  // counts as damaged.
  DataEngine()->DecryptBuffer(FCipher->Context, body, bodyLength);
  std::vector<Byte> image;
  DataEngine()->DoDecompress(body, bodyLength, image, kMaxImageLength);
  TImageReader reader(image.data(), image.size(), false);
  ReadImage(reader, version);
}

void TConfiguration::MoveDamagedFile() {
  // The next save must neither overwrite the damaged file nor copy it over the ".scb" of the last good one.
  AnsiString target = FFileName + ".bad";
  // Looks for a free name: with ".bad" and ".bad2" taken it settles on ".bad3". The search gives
  // up at ".bad999", and RenameFile then decides.
  for (Integer n = 2; FileExists(target) && n < 1000; ++n) target = FFileName + ".bad" + std::to_string(n);
  if (RenameFile(FFileName, target)) {
    FDamagedFileName = target;
    Log(1, "Damaged configuration file kept as " + target);
  } else {
    Log(2, "Damaged configuration file " + FFileName + " could not be moved aside");
  }
}

void TConfiguration::Load() {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  // DamagedFileName thus speaks of this load alone, and stays empty if the damaged file could not
  // be renamed.
  FDamagedFileName.clear();
  if (!FileExists(FFileName)) {
    SetDefaults();
  } else {
    // ReadImage appends addresses and skips names already listed, so leftovers of an earlier load
    // would mix with the new content or block it.
    ClearAll();
    try {
      ReadFile();
    } catch (...) {
      // Nothing of a damaged file is kept: a half-read user list could hold anything.
      ClearAll();
      // Logged before the file is moved, so this message precedes the one telling where the
      // damaged file went.
      Log(2, kCorruptMessage);
      MoveDamagedFile();
      SetDefaults();
    }
  }
  // Defaults count as unmodified too: after a start without a file, none is written until
  // something changes.
  FModified = false;
}

// ---- Writing ----

std::vector<Byte> TConfiguration::WriteImage() const {
  // Must mirror ReadImage item for item, as read at kConfigFormatVersion, which is why no field
  // here depends on a version. A new field needs a higher format version and a matching threshold
  // in the reader.
  TImageWriter writer;
  for (const std::vector<AnsiString>* list : {&FSettings.AuthorizedAddresses, &FSettings.BlockedAddresses}) {
    writer.Value<Integer>(static_cast<Integer>(list->size()));
    for (const AnsiString& pattern : *list) writer.Text(pattern);
  }
  writer.Value<Byte>(FSettings.DenyLogins);
  writer.Value<Word>(FSettings.MaxConnections);
  writer.Value<Word>(FSettings.ConnectTimeout);
  writer.Value<Word>(FSettings.DeadSessionInterval);
  writer.Value<Word>(FSettings.DeadSessionExpiration);
  writer.Value<Word>(FSettings.MaxDeadSessions);
  writer.Text(FSettings.TempDirectory);

  writer.Value<Integer>(static_cast<Integer>(FUsers.size()));
  for (const auto& [name, user] : FUsers) {
    writer.Text(name);
    writer.Text(user.UserTitle);
    writer.Text(user.Password);
    writer.Text(user.Description);
    writer.Value<Byte>(user.IsAdministrator);
    writer.Value<Word>(user.MaxUserConnections);
  }

  writer.Value<Integer>(static_cast<Integer>(FDatabases.size()));
  for (const auto& [name, database] : FDatabases) {
    writer.Text(name);
    writer.Text(database.Description);
    writer.Text(database.Directory);
    writer.Value<Integer>(static_cast<Integer>(database.DatabaseUsers.size()));
    for (const TConfigUserRights& entry : database.DatabaseUsers) {
      writer.Text(entry.Pattern);
      writer.Value<LongWord>(entry.Rights);
    }
  }

  writer.Value<Integer>(static_cast<Integer>(FProcedures.size()));
  for (const auto& [name, procedure] : FProcedures) {
    writer.Text(name);
    writer.Text(procedure.Description);
    writer.Value<Integer>(static_cast<Integer>(procedure.ProcedureUsers.size()));
    for (const TConfigUserRights& entry : procedure.ProcedureUsers) {
      writer.Text(entry.Pattern);
      writer.Value<LongWord>(entry.Rights);
    }
  }

  writer.Value<Integer>(static_cast<Integer>(FEvents.size()));
  for (const auto& [name, event] : FEvents) {
    writer.Text(name);
    writer.Text(event.Description);
    writer.Value<Byte>(event.RunType);
    writer.Value<double>(event.StartDate);
    writer.Value<double>(event.EndDate);
    writer.Value<double>(event.StartTime);
    writer.Value<double>(event.EndTime);
    writer.Value<Word>(event.Interval);
    // Stores Days[0] and Days[1] once more, as the Word that ReadImage skips.
    writer.Write(event.Days, 2);
    writer.Write(event.Days, sizeof(event.Days));
    writer.Value<Byte>(event.DayOfMonth);
    writer.Value<Byte>(event.DayOfWeek);
    writer.Write(event.Months, sizeof(event.Months));
    writer.Value<double>(event.LastRun);
  }
  // Image() returns a reference, so without the move the whole vector would be copied.
  return std::move(writer.Image());
}

// Compression comes before the cipher because enciphered bytes hardly compress. The version stays
// outside both, since ReadFile needs it to choose the layout before it can decipher anything.
void TConfiguration::WriteFile() {
  std::vector<Byte> image = WriteImage();
  std::vector<Byte> compressed;
  DataEngine()->DoCompress(image.data(), static_cast<Integer>(image.size()), compressed, 9);
  std::vector<Byte> bytes(sizeof(Int64) + compressed.size());
  Int64 version = kConfigFormatVersion;
  std::memcpy(bytes.data(), &version, sizeof(version));
  std::memcpy(bytes.data() + sizeof(Int64), compressed.data(), compressed.size());
  DataEngine()->EncryptBuffer(FCipher->Context, bytes.data() + sizeof(Int64),
                              static_cast<Integer>(compressed.size()));
  // The file holds every user's password: only its owner may read it, from before anything goes into it.
  if (!SetOwnerOnlyAccess(FFileName)) throw std::runtime_error("its access could not be limited to its owner");
  TEngineFile file;
  file.FileName = FFileName;
  file.CreateFile();
  file.Write(bytes.data(), static_cast<Integer>(bytes.size()));
  // Flushed before WriteFile returns, because Save takes the return as proof that the change is
  // stored.
  file.FlushToDisk();
  file.Close();
}

bool TConfiguration::Save() {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  // Nothing pending counts as success and leaves both files untouched, even if the file has been
  // deleted meanwhile.
  if (!FModified) return true;
  try {
    // The copy takes the file's access; one made by an older server is limited first.
    if (FileExists(FFileName) && (!SetOwnerOnlyAccess(FFileName) || !SetOwnerOnlyAccess(BackupFileName()) ||
                                  !CopyFile(FFileName, BackupFileName(), false))) {
      throw std::runtime_error("the copy " + BackupFileName() + " could not be written");
    }
    // Reached only when there was no file yet or its ".scb" copy has been made, so the previous
    // state is kept before the file is written.
    WriteFile();
    // Cleared after the write alone: if WriteFile throws, the change stays pending and the next
    // Save tries again.
    FModified = false;
    return true;
  } catch (const std::exception& error) {
    Log(2, kSaveFailedMessage + AnsiString(error.what()));
    return false;
  }
}
