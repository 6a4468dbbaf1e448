#include "platform/cab/cabinet.h"

#include <libgcab.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <utility>

#include "platform/rtl/files.h"
#include "platform/rtl/host_path.h"
#include "platform/rtl/mbcs.h"
#include "platform/rtl/text_codec.h"

namespace {

// Owning handles for the GLib objects used here.
template <typename T>
struct GObjectRef {
  T* p = nullptr;
  GObjectRef() = default;
  explicit GObjectRef(T* object) : p(object) {}
  ~GObjectRef() {
    if (p != nullptr) g_object_unref(p);
  }
  GObjectRef(const GObjectRef&) = delete;
  GObjectRef& operator=(const GObjectRef&) = delete;
  void Reset(T* object = nullptr) {
    if (p != nullptr) g_object_unref(p);
    p = object;
  }
};

struct GErrorRef {
  GError* p = nullptr;
  ~GErrorRef() {
    if (p != nullptr) g_error_free(p);
  }
  AnsiString Text() const { return p != nullptr ? Utf8ToCp932(p->message) : AnsiString("unknown error"); }
};

[[noreturn]] void Fail(const AnsiString& what, const AnsiString& path, const AnsiString& reason) {
  throw ECabinetError(what + " " + path + ": " + reason);
}

bool IsAscii(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The entry name a cabinet holds, in CP932. Names flagged as UTF-8 (and names that read as UTF-8 at all,
// since the library may have converted them) are converted; any other name is taken as CP932 bytes.
AnsiString EntryNameOf(GCabFile* file) {
  const char* raw = gcab_file_get_name(file);
  const std::string name = raw != nullptr ? raw : "";
  if (IsAscii(name)) return name;
  if ((gcab_file_get_attributes(file) & GCAB_FILE_ATTRIBUTE_NAME_IS_UTF) != 0 ||
      g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr)) {
    return Utf8ToCp932(name);
  }
  return name;
}

AnsiString UpperAscii(AnsiString s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

uint32_t ReadLe(const std::string& bytes, size_t at, int size) {
  uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// Fills in the checksum of every data block that has none, so that the library, which checks every block,
// reads cabinets whose writer left the field 0. Any layout that does not add up is left as it is, for the
// library to report.
void FillMissingChecksums(std::string& cab) {
  constexpr size_t kHeader = 36;
  if (cab.size() < kHeader || cab.compare(0, 4, "MSCF") != 0) return;
  const uint32_t folders = ReadLe(cab, 26, 2);
  const uint32_t flags = ReadLe(cab, 30, 2);
  size_t at = kHeader;
  size_t folderReserve = 0, dataReserve = 0;
  if ((flags & 0x0004) != 0) {
    if (cab.size() < at + 4) return;
    const size_t headerReserve = ReadLe(cab, at, 2);
    folderReserve = ReadLe(cab, at + 2, 1);
    dataReserve = ReadLe(cab, at + 3, 1);
    at += 4 + headerReserve;
  }
  // The names of a previous and of a next cabinet, each with its disk name.
  const int names = ((flags & 0x0001) != 0 ? 2 : 0) + ((flags & 0x0002) != 0 ? 2 : 0);
  for (int i = 0; i < names; ++i) {
    const size_t end = cab.find('\0', at);
    if (end == std::string::npos) return;
    at = end + 1;
  }
  for (uint32_t f = 0; f < folders; ++f, at += 8 + folderReserve) {
    if (cab.size() < at + 8) return;
    size_t block = ReadLe(cab, at, 4);
    const uint32_t blocks = ReadLe(cab, at + 4, 2);
    for (uint32_t b = 0; b < blocks; ++b) {
      const size_t fields = block + 4;  // cbData, cbUncomp and the reserved bytes follow the checksum
      if (block > cab.size() || cab.size() - block < 8 + dataReserve) return;
      const size_t dataSize = ReadLe(cab, block + 4, 2);
      const size_t data = fields + 4 + dataReserve;
      if (cab.size() - data < dataSize) return;
      if (ReadLe(cab, block, 4) == 0) {
        const uint32_t sum =
            CabinetChecksum(cab.data() + fields, 4 + dataReserve, CabinetChecksum(cab.data() + data, dataSize, 0));
        for (int i = 0; i < 4; ++i) cab[block + i] = static_cast<char>(sum >> (8 * i) & 0xFF);
      }
      block = data + dataSize;
    }
  }
}

}  // namespace

uint32_t CabinetChecksum(const void* bytes, size_t size, uint32_t seed) {
  const auto* p = static_cast<const unsigned char*>(bytes);
  uint32_t sum = seed;
  size_t i = 0;
  for (; i + 4 <= size; i += 4) {
    sum ^= static_cast<uint32_t>(p[i]) | static_cast<uint32_t>(p[i + 1]) << 8 | static_cast<uint32_t>(p[i + 2]) << 16 |
           static_cast<uint32_t>(p[i + 3]) << 24;
  }
  uint32_t tail = 0;
  for (; i < size; ++i) tail = tail << 8 | p[i];
  return sum ^ tail;
}

bool IsBareEntryName(const AnsiString& name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (size_t i = 0; i < name.size(); i += CharLengthAt(name, i)) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (IsLeadByte(name[i])) continue;
    if (c < 0x20 || c == 0x7F || c == '\\' || c == '/' || c == ':') return false;
  }
  // A name that Windows trims to nothing or to a device: the part before the first dot, trailing blanks cut.
  AnsiString stem = UpperAscii(name.substr(0, name.find('.')));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  if (name.find_first_not_of(". ") == AnsiString::npos) return false;
  static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "CLOCK$"};
  for (const char* device : kDevices) {
    if (stem == device) return false;
  }
  if (stem.size() == 4 && (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0) && stem[3] >= '1' &&
      stem[3] <= '9') {
    return false;
  }
  return true;
}

namespace {

constexpr size_t kMaxNameUnits = 255;      // Windows: the UTF-16 units of one name
constexpr size_t kMaxPathUnits = 259;      // Windows: a whole path, its terminating NUL not counted
constexpr size_t kMaxHostNameBytes = 255;  // the host's file systems: the bytes of one name
constexpr size_t kMaxKeptExtension = 16;   // the characters of an extension that is kept whole
constexpr int kMaxNameVariants = 99;

// The characters of a CP932 text, which are also its UTF-16 units (CP932 lies in the Basic Multilingual Plane).
size_t CharCount(const AnsiString& s) {
  size_t count = 0;
  for (size_t i = 0; i < s.size(); i += CharLengthAt(s, i)) ++count;
  return count;
}

bool NameFits(const AnsiString& folder, const AnsiString& name) {
  const size_t units = CharCount(name);
  return units <= kMaxNameUnits && CharCount(folder) + 1 + units <= kMaxPathUnits &&
         Cp932ToUtf8(name).size() <= kMaxHostNameBytes;
}

// The text without its last character.
AnsiString WithoutLastChar(const AnsiString& s) {
  size_t last = 0;
  for (size_t i = 0; i < s.size(); i += CharLengthAt(s, i)) last = i;
  return s.substr(0, last);
}

}  // namespace

AnsiString FreeBareName(const AnsiString& folder, const AnsiString& name) {
  if (!IsBareEntryName(name)) return "";
  const AnsiString dir = ExcludeTrailingPathDelimiter(folder);
  // '.' is never the trail byte of a character.
  const size_t dot = name.rfind('.');
  AnsiString stem = name;
  AnsiString ext;
  if (dot != AnsiString::npos && dot > 0 && CharCount(name.substr(dot)) <= kMaxKeptExtension) {
    stem = name.substr(0, dot);
    ext = name.substr(dot);
  }
  for (int n = 1; n <= kMaxNameVariants; ++n) {
    const AnsiString suffix = n == 1 ? AnsiString() : "_" + std::to_string(n);
    AnsiString cut = stem;
    bool shortened = false;
    while (!cut.empty() && !NameFits(dir, cut + suffix + ext)) {
      cut = WithoutLastChar(cut);
      shortened = true;
    }
    // Windows drops the blanks and dots a name ends in: a shortened name must not end so.
    while (shortened && ext.empty() && suffix.empty() && !cut.empty() && (cut.back() == ' ' || cut.back() == '.')) {
      cut.pop_back();
    }
    if (cut.empty()) return "";
    const AnsiString candidate = cut + suffix + ext;
    if (!IsBareEntryName(candidate)) continue;
    const AnsiString path = dir + "\\" + candidate;
    if (!FileExists(path) && !DirectoryExists(path)) return candidate;
  }
  return "";
}

// ---- writer ----

struct TCabinetWriter::State {
  AnsiString CabinetPath;
  std::vector<std::pair<AnsiString, AnsiString>> Files;  // (file, entry name)
};

TCabinetWriter::TCabinetWriter() = default;
TCabinetWriter::~TCabinetWriter() = default;

bool TCabinetWriter::Active() const { return FState != nullptr; }

void TCabinetWriter::Create(const AnsiString& cabinetPath) {
  if (cabinetPath.empty()) throw ECabinetError("Cannot create a cabinet without a file name");
  FState = std::make_unique<State>();
  FState->CabinetPath = cabinetPath;
}

void TCabinetWriter::AddFile(const AnsiString& fileName, const AnsiString& entryName) {
  if (!Active()) throw ECabinetError("Cannot add " + fileName + ": no cabinet has been created");
  if (!IsBareEntryName(entryName)) Fail("Cannot add", fileName, "'" + entryName + "' is not a file name");
  if (!FileExists(fileName)) Fail("Cannot add", fileName, "the file does not exist");
  for (const auto& entry : FState->Files) {
    if (UpperAscii(entry.second) == UpperAscii(entryName)) {
      Fail("Cannot add", fileName, "the cabinet already holds '" + entryName + "'");
    }
  }
  FState->Files.emplace_back(fileName, entryName);
}

Integer TCabinetWriter::AddFolderFiles(const AnsiString& folder, const AnsiString& mask) {
  if (!Active()) throw ECabinetError("Cannot add " + folder + ": no cabinet has been created");
  const AnsiString dir = IncludeTrailingPathDelimiter(folder);
  if (!DirectoryExists(folder)) Fail("Cannot add", folder, "the folder does not exist");
  std::vector<AnsiString> names;
  TSearchRec sr;
  for (Integer rc = FindFirst(dir + mask, faArchive | faReadOnly, sr); rc == 0; rc = FindNext(sr)) {
    if ((sr.Attr & (faDirectory | faSysFile)) == 0) names.push_back(sr.Name);
  }
  FindClose(sr);
  std::sort(names.begin(), names.end());
  for (const AnsiString& name : names) AddFile(dir + name, name);
  return static_cast<Integer>(names.size());
}

void TCabinetWriter::Close() {
  if (!Active()) return;
  const std::unique_ptr<State> state = std::move(FState);
  const AnsiString& path = state->CabinetPath;
  if (state->Files.empty()) Fail("Cannot write", path, "there are no files to pack");

  GObjectRef<GCabCabinet> cabinet(gcab_cabinet_new());
  GObjectRef<GCabFolder> folder(gcab_folder_new(GCAB_COMPRESSION_MSZIP));
  for (const auto& [fileName, entryName] : state->Files) {
    const std::string hostName = Cp932ToUtf8(entryName);
    GObjectRef<GFile> source(g_file_new_for_path(HostPath(fileName).c_str()));
    GObjectRef<GCabFile> file(gcab_file_new_with_file(hostName.c_str(), source.p));
    guint32 attributes = GCAB_FILE_ATTRIBUTE_ARCH;
    if (!IsAscii(hostName)) attributes |= GCAB_FILE_ATTRIBUTE_NAME_IS_UTF;
    gcab_file_set_attributes(file.p, attributes);
    GErrorRef error;
    if (!gcab_folder_add_file(folder.p, file.p, FALSE, nullptr, &error.p)) Fail("Cannot add", fileName, error.Text());
  }
  {
    GErrorRef error;
    if (!gcab_cabinet_add_folder(cabinet.p, folder.p, &error.p)) Fail("Cannot write", path, error.Text());
  }
  // Written to memory first and then replaced in one step, so that a failure leaves no broken cabinet.
  GObjectRef<GOutputStream> out(g_memory_output_stream_new_resizable());
  GErrorRef error;
  if (!gcab_cabinet_write_simple(cabinet.p, out.p, nullptr, nullptr, nullptr, &error.p) ||
      !g_output_stream_close(out.p, nullptr, &error.p)) {
    Fail("Cannot write", path, error.Text());
  }
  auto* memory = G_MEMORY_OUTPUT_STREAM(out.p);
  const std::string hostPath = HostPath(path);
  if (!g_file_set_contents(hostPath.c_str(), static_cast<const gchar*>(g_memory_output_stream_get_data(memory)),
                           static_cast<gssize>(g_memory_output_stream_get_data_size(memory)), &error.p)) {
    Fail("Cannot write", path, error.Text());
  }
}

// ---- reader ----

struct TCabinetReader::State {
  AnsiString CabinetPath;
  GObjectRef<GInputStream> Stream;
  GObjectRef<GCabCabinet> Cabinet;
};

TCabinetReader::TCabinetReader() = default;
TCabinetReader::~TCabinetReader() = default;

void TCabinetReader::Close() { FState.reset(); }

void TCabinetReader::Open(const AnsiString& cabinetPath) {
  Close();
  if (!FileExists(cabinetPath)) Fail("Cannot open", cabinetPath, "the file does not exist");
  auto state = std::make_unique<State>();
  state->CabinetPath = cabinetPath;
  GObjectRef<GFile> file(g_file_new_for_path(HostPath(cabinetPath).c_str()));
  GErrorRef error;
  char* contents = nullptr;
  gsize length = 0;
  if (!g_file_load_contents(file.p, nullptr, &contents, &length, nullptr, &error.p)) {
    Fail("Cannot open", cabinetPath, error.Text());
  }
  std::string bytes(contents, length);
  g_free(contents);
  FillMissingChecksums(bytes);
  GBytes* data = g_bytes_new(bytes.data(), bytes.size());
  state->Stream.Reset(g_memory_input_stream_new_from_bytes(data));
  g_bytes_unref(data);
  state->Cabinet.Reset(gcab_cabinet_new());
  if (!gcab_cabinet_load(state->Cabinet.p, state->Stream.p, nullptr, &error.p)) {
    Fail("Cannot read", cabinetPath, error.Text());
  }
  FState = std::move(state);
}

namespace {

template <typename Visit>
void ForEachCabFile(GCabCabinet* cabinet, Visit visit) {
  GPtrArray* folders = gcab_cabinet_get_folders(cabinet);
  for (guint i = 0; folders != nullptr && i < folders->len; ++i) {
    GSList* files = gcab_folder_get_files(GCAB_FOLDER(g_ptr_array_index(folders, i)));
    for (GSList* node = files; node != nullptr; node = node->next) visit(GCAB_FILE(node->data));
    g_slist_free(files);
  }
}

struct ExtractState {
  AnsiString Folder;  // with its trailing '\'
  const TCabinetExtractOptions* Options = nullptr;
  TCabinetExtractReport* Report = nullptr;
  Int64 Total = 0;         // the bytes of the entries taken so far
  bool PastBound = false;  // an entry was refused for the bound: the rest are too
  std::string CurrentHostPath;  // the file being written, removed when extraction fails inside it
};

gboolean ExtractOne(GCabFile* file, gpointer userData) {
  auto* state = static_cast<ExtractState*>(userData);
  const AnsiString name = EntryNameOf(file);
  const AnsiString target = !IsBareEntryName(name)          ? AnsiString()
                            : state->Options->TargetName ? state->Options->TargetName(name)
                                                         : name;
  if (!IsBareEntryName(target)) {
    state->Report->Refused.push_back(name);
    return FALSE;
  }
  // The library writes of each entry the size the cabinet gives it, so the sizes bound what is written.
  const Int64 size = gcab_file_get_size(file);
  const Int64 bound = state->Options->MaxTotalBytes;
  if (state->PastBound || (bound >= 0 && size > bound - state->Total)) {
    state->PastBound = true;
    state->Report->OverBound.push_back(name);
    return FALSE;
  }
  state->Total += size;
  // The host file the name stands for in the folder (an existing one differing only in case is reused), given
  // to the library as a bare name relative to the folder.
  const std::string hostPath = HostPath(state->Folder + target);
  const std::string hostName = hostPath.substr(hostPath.rfind('/') + 1);
  gcab_file_set_extract_name(file, hostName.c_str());
  state->Report->Written.push_back(target);
  state->CurrentHostPath = hostPath;
  return TRUE;
}

}  // namespace

std::vector<TCabinetEntry> TCabinetReader::Entries() const {
  std::vector<TCabinetEntry> entries;
  if (FState == nullptr) return entries;
  ForEachCabFile(FState->Cabinet.p, [&](GCabFile* file) {
    entries.push_back(TCabinetEntry{EntryNameOf(file), static_cast<Int64>(gcab_file_get_size(file))});
  });
  return entries;
}

TCabinetExtractReport TCabinetReader::ExtractAll(const AnsiString& folder, const TCabinetExtractOptions& options) {
  if (FState == nullptr) throw ECabinetError("Cannot extract into " + folder + ": no cabinet is open");
  if (!DirectoryExists(folder)) Fail("Cannot extract into", folder, "the folder does not exist");
  TCabinetExtractReport report;
  ExtractState state;
  state.Folder = IncludeTrailingPathDelimiter(folder);
  state.Options = &options;
  state.Report = &report;
  GObjectRef<GFile> target(g_file_new_for_path(HostPath(folder).c_str()));
  GErrorRef error;
  if (!gcab_cabinet_extract_simple(FState->Cabinet.p, target.p, ExtractOne, &state, nullptr, &error.p)) {
    // The entry the damage was found in is incomplete: it goes, the ones before it stay.
    if (!state.CurrentHostPath.empty()) {
      GObjectRef<GFile> partial(g_file_new_for_path(state.CurrentHostPath.c_str()));
      g_file_delete(partial.p, nullptr, nullptr);
    }
    Fail("Cannot extract", FState->CabinetPath, error.Text());
  }
  return report;
}
