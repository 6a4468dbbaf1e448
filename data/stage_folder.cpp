/*
 * Builds a fresh ZimData folder from the source tree: it creates and fills the database tables,
 * converts the text folders to CP932, has the pictures drawn and generates a WAV tone per sound
 * file name. StageZimData drives the work and calls the helpers above it for the parts. The order
 * matters: settings files are held in memory while the old folder is deleted, the tables are made
 * through the shared session and engine, and the engine is freed before its lock file is deleted.
 * A failure ends the run with an exception and can leave the folder partly made.
 */
#include "data/stage_folder.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>

#include "app/schema.h"
#include "app/starter_fill.h"
#include "base/sounds.h"
#include "data/dish_pictures.h"
#include "data/guide_pictures.h"
#include "db/components/engine_component.h"
#include "db/components/session_component.h"
#include "db/components/table_component.h"
#include "platform/rtl/host_path.h"
#include "platform/rtl/text_codec.h"

// The closing nullptr is the end mark StageZimData's pointer loop stops at, so a new folder goes
// before it.
const char* const kShippedTextFolders[] = {"btext", "SData", nullptr};
const char* const kShippedTableFolder = "DBSJ";
const char* const kShippedSoundFolder = "Sound";
const TStagedSettingsFile kStagedSettingsFiles[2] = {
    {"Tavelin.INI", "[D_M1]\r\nAppDBASEDunit=C:\\Zimra\\ZimData\\DBSJ\r\n"},
    {"Lettrio.INI", "[D_M1]\r\nAppDBASEDir=C:\\Zimra\\ZimData\\DBSJ\r\n"},
};

namespace fs = std::filesystem;

namespace {

// The length of the UTF-8 character that starts at p (1 for a stray byte).
size_t Utf8Length(unsigned char c) {
  return c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
}

// Binary mode keeps the line ends as stored, so a settings file can be written back byte for byte.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so a full disk shows in the stream state tested next; the
  // destructor would swallow that error.
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

void MakeTables(const fs::path& folder, const AnsiString& password) {
  fs::create_directories(folder);
  Session()->SetActive(true);
  // The password must be known to the session before the encrypted tables are opened below.
  Session()->AddPassword(password);
  for (const TTableSchema& schema : kSchemaTables) {
    TROVADATable table(nullptr);
    table.SetDatabaseName(WinPath(folder.string()));
    table.SetTableName(schema.TableName);
    CreateSchemaTable(&table, schema, password);
    table.Open();
    FillStarterTable(&table, schema);
    table.Close();
  }
}

void CopyTextFolder(const fs::path& from, const fs::path& to) {
  fs::create_directories(to);
  for (const fs::directory_entry& entry : fs::directory_iterator(from)) {
    if (!entry.is_regular_file()) continue;
    const std::string name = entry.path().filename().string();
    ShippedText(name, name);  // a file name, too, must exist in CP932
    WriteFile(to / entry.path().filename(), ShippedText(ReadFile(entry.path()), name));
  }
}

bool IsSettingsFile(const fs::path& path) {
  std::string ext = path.extension().string();
  // toupper is undefined for negative values, which bytes from 0x80 up give where char is signed,
  // hence the cast. Folding the case lets "x.ini" count like "x.INI".
  for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return ext == ".INI";
}

// The settings files directly in folder, by name, as they stand.
std::map<fs::path, std::string> ReadSettingsFiles(const fs::path& folder) {
  std::map<fs::path, std::string> files;
  // On a first staging there is no folder yet; directory_iterator would throw, so the result is an
  // empty map.
  if (!fs::is_directory(folder)) return files;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    if (entry.is_regular_file() && IsSettingsFile(entry.path())) {
      files[entry.path().filename()] = ReadFile(entry.path());
    }
  }
  return files;
}

// Appends the low bytes of value, lowest first, as WAV fields need: 22050 is 0x5622, so four bytes
// come out as 22 56 00 00 in hex.
void PutLE(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

// Writes a 44-byte header, then two bytes per sample. For 120 ms that is 22050 * 120 / 1000 = 2646
// samples, 5292 data bytes and a file of 5336 bytes; the size after "RIFF" leaves out the first
// eight bytes, so it is 5328.
std::string ToneWave(double Frequency, int Milliseconds) {
  const std::uint32_t rate = 22050;
  const std::uint32_t samples = rate * static_cast<std::uint32_t>(Milliseconds) / 1000;
  const std::uint32_t fade = std::min<std::uint32_t>(samples / 4, rate / 200);  // 5 ms, no click at the ends
  std::string wave;
  wave += "RIFF";
  PutLE(wave, 36 + samples * 2, 4);
  wave += "WAVEfmt ";
  PutLE(wave, 16, 4);
  PutLE(wave, 1, 2);  // PCM
  PutLE(wave, 1, 2);  // mono
  PutLE(wave, rate, 4);
  PutLE(wave, rate * 2, 4);
  PutLE(wave, 2, 2);
  PutLE(wave, 16, 2);
  wave += "data";
  PutLE(wave, samples * 2, 4);
  const double pi = std::acos(-1.0);
  for (std::uint32_t i = 0; i < samples; ++i) {
    double gain = 0.4;
    // With fade = 110 the first and the last sample both get gain 0. The limit of a quarter of the
    // samples keeps the two ramps apart in short tones, and with fade 0 neither branch is taken,
    // so nothing is divided by zero.
    if (i < fade) gain *= static_cast<double>(i) / fade;
    if (samples - i <= fade) gain *= static_cast<double>(samples - i - 1) / fade;
    const double v = gain * std::sin(2 * pi * Frequency * i / rate);
    // The peak is 0.4 * 32767, about 13107, so it fits 16 bits. The casts keep the two's
    // complement bits of negative samples: -1 is stored as FF FF.
    PutLE(wave, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(v * 32767))), 2);
  }
  return wave;
}

AnsiString ShippedText(const std::string& Utf8, const std::string& Name) {
  std::string text;
  text.reserve(Utf8.size() + Utf8.size() / 16);
  for (size_t i = 0; i < Utf8.size(); ++i) {
    // Dropping each CR and adding one before each LF makes LF and CR LF input come out alike, with
    // no CR doubled.
    if (Utf8[i] == '\r') continue;
    if (Utf8[i] == '\n') text += '\r';
    text += Utf8[i];
  }
  // The converter replaces what CP932 lacks; a character that does not come back unchanged is such a one.
  int line = 1;
  for (size_t i = 0; i < text.size();) {
    // A sequence cut short by the end of the text is limited to the bytes that are left, so i
    // never passes the end.
    const size_t n = std::min(Utf8Length(static_cast<unsigned char>(text[i])), text.size() - i);
    const std::string ch = text.substr(i, n);
    if (ch == "\n") ++line;
    if (n > 1 && Cp932ToUtf8(Utf8ToCp932(ch)) != ch) {
      throw std::runtime_error(Name + ":" + std::to_string(line) + ": " + ch + " has no CP932 code");
    }
    if (n == 1 && static_cast<unsigned char>(ch[0]) >= 0x80) {
      throw std::runtime_error(Name + ":" + std::to_string(line) + ": a byte that is no UTF-8");
    }
    i += n;
  }
  return Utf8ToCp932(text);
}

void StageZimData(const std::string& Source, const std::string& Target, const AnsiString& Password) {
  // A path with a trailing slash has an empty filename(), so the name check below refuses it.
  const fs::path target(Target);
  // The folder is emptied first: only a folder named as the shipped one, never a path given by mistake.
  if (target.filename() != "ZimData") throw std::runtime_error("not a ZimData folder: " + Target);
  // What the user set in the programs' settings stays across a new staging.
  const std::map<fs::path, std::string> settings = ReadSettingsFiles(target);
  fs::remove_all(target);
  fs::create_directories(target);
  for (const auto& [name, text] : settings) WriteFile(target / name, text);
  for (const TStagedSettingsFile& file : kStagedSettingsFiles) {
    if (!fs::exists(target / file.Name)) WriteFile(target / file.Name, file.Text);
  }
  for (const char* folder : {"bdata", "ScrJpg"}) fs::create_directories(target / folder);
  MakeTables(target / kShippedTableFolder, Password);
  // The engine leaves its lock file in a folder it used; a shipped folder carries none.
  const std::string lockFile = Cp932ToUtf8(Engine()->LockFileName());
  FreeEngine();
  fs::remove(target / kShippedTableFolder / lockFile);
  for (const char* const* folder = kShippedTextFolders; *folder; ++folder) {
    CopyTextFolder(fs::path(Source) / *folder, target / *folder);
  }
  // These calls rely on btext and bdata having been made above.
  DrawGuidePictures(WinPath((target / "btext").string()));
  DrawMenuGlyphs(WinPath((target / "btext").string()));
  DrawDishPictures(WinPath((target / "bdata").string()));
  // One short tone per sound file, each a little higher than the last, so that the sounds stay apart.
  const fs::path sounds = target / kShippedSoundFolder;
  fs::create_directories(sounds);
  std::set<AnsiString> written;
  for (Integer n = 0; n <= kLastSoundNo; ++n) {
    const AnsiString name = SoundFileName(n);
    // A file name that several numbers share is written once, and the pitch does not rise for the
    // repeats.
    if (!written.insert(name).second) continue;
    // Each new name is a semitone higher: the first gets 440 Hz, the second about 466.2 Hz, a
    // thirteenth would get 880 Hz.
    const double frequency = 440.0 * std::pow(2.0, static_cast<double>(written.size() - 1) / 12.0);
    WriteFile(sounds / Cp932ToUtf8(name), ToneWave(frequency, 120));
  }
}
