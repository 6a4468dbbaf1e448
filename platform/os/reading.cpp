#include "platform/os/reading.h"

#include <mecab.h>
#include <sys/stat.h>
#include <unicode/unistr.h>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <vector>

#include "platform/rtl/text_codec.h"

namespace {

std::mutex gLock;
mecab_t* gTagger = nullptr;
bool gTried = false;              // an open was attempted for the current folder setting
std::string gFolderSetting;       // "" = look the dictionary up

bool IsFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string TrimAscii(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
  return s.substr(b, e - b);
}

// The "dicdir" of a MeCab configuration file, "" when it has none.
std::string DicDirOfRc(const std::string& rcFile) {
  std::ifstream in(rcFile);
  std::string line;
  while (std::getline(in, line)) {
    const size_t eq = line.find('=');
    if (line.empty() || line[0] == ';' || eq == std::string::npos) continue;
    if (TrimAscii(line.substr(0, eq)) == "dicdir") return TrimAscii(line.substr(eq + 1));
  }
  return "";
}

std::vector<std::string> CandidateFolders() {
  if (!gFolderSetting.empty()) return {gFolderSetting};
  std::vector<std::string> folders;
  if (const char* rc = std::getenv("MECABRC")) folders.push_back(DicDirOfRc(rc));
  folders.push_back(DicDirOfRc("/etc/mecabrc"));
  folders.push_back("/var/lib/mecab/dic/ipadic-utf8");
  folders.push_back("/usr/lib/x86_64-linux-gnu/mecab/dic/ipadic-utf8");
  folders.push_back("/usr/share/mecab/dic/ipadic");
  return folders;
}

bool IsUtf8Charset(const char* charset) {
  std::string c = charset ? charset : "";
  for (char& ch : c) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return c == "utf-8" || c == "utf8";
}

// The tagger, opened on first use. REQUIRES: gLock held.
mecab_t* Tagger() {
  if (gTried) return gTagger;
  gTried = true;
  for (const std::string& folder : CandidateFolders()) {
    if (folder.empty() || !IsFile(folder + "/sys.dic") || !IsFile(folder + "/dicrc")) continue;
    // An empty configuration file: the folder is given here, and no user setting can change the output.
    const char* argv[] = {"mecab", "-r", "/dev/null", "-d", folder.c_str()};
    mecab_t* tagger = mecab_new(5, const_cast<char**>(argv));
    if (!tagger) continue;
    const mecab_dictionary_info_t* info = mecab_dictionary_info(tagger);
    if (info && IsUtf8Charset(info->charset)) {
      gTagger = tagger;
      return gTagger;
    }
    mecab_destroy(tagger);
  }
  return nullptr;
}

// The 8th field (the reading) of an IPA feature text, "" when it has none.
std::string ReadingField(const char* feature) {
  std::string f = feature ? feature : "";
  size_t start = 0;
  for (int i = 0; i < 7; ++i) {
    const size_t comma = f.find(',', start);
    if (comma == std::string::npos) return "";
    start = comma + 1;
  }
  const size_t end = f.find(',', start);
  std::string r = f.substr(start, end == std::string::npos ? std::string::npos : end - start);
  return r == "*" ? "" : r;
}

bool IsKatakana(UChar32 c) { return (c >= 0x30A1 && c <= 0x30F6) || c == 0x30FC || c == 0x30FB; }
bool IsHiragana(UChar32 c) { return c >= 0x3041 && c <= 0x3093; }

// Whether a surface the dictionary gives no reading for can stand as its own reading.
bool SpellsItself(const icu::UnicodeString& s) {
  for (int32_t i = 0; i < s.length();) {
    const UChar32 c = s.char32At(i);
    const bool ok = IsKatakana(c) || IsHiragana(c) || c < 0x80 || (c >= 0xFF01 && c <= 0xFF5E) || c == 0x3000;
    if (!ok) return false;
    i += U16_LENGTH(c);
  }
  return true;
}

icu::UnicodeString ToKana(const icu::UnicodeString& s, TReadingKana kana) {
  icu::UnicodeString out;
  for (int32_t i = 0; i < s.length();) {
    UChar32 c = s.char32At(i);
    i += U16_LENGTH(c);
    if (kana == rkKatakana && IsHiragana(c)) c += 0x60;
    // ヴ ヵ ヶ (0x30F4..0x30F6) have hiragana forms outside CP932, so they stay katakana.
    else if (kana == rkHiragana && c >= 0x30A1 && c <= 0x30F3) c -= 0x60;
    out.append(c);
  }
  return out;
}

}  // namespace

bool TextReading(const AnsiString& text, TReadingKana kana, AnsiString& reading) {
  reading.clear();
  if (text.empty()) return false;
  const std::string utf8 = Cp932ToUtf8(text);
  icu::UnicodeString result;
  {
    std::lock_guard<std::mutex> guard(gLock);
    mecab_t* tagger = Tagger();
    if (!tagger) return false;
    const mecab_node_t* node = mecab_sparse_tonode2(tagger, utf8.data(), utf8.size());
    if (!node) return false;
    for (; node; node = node->next) {
      if (node->stat == MECAB_BOS_NODE || node->stat == MECAB_EOS_NODE) continue;
      // The blanks before a word are not part of it; a name keeps them between its parts.
      if (node->rlength > node->length) {
        result.append(icu::UnicodeString::fromUTF8(
            icu::StringPiece(node->surface - (node->rlength - node->length),
                             static_cast<int32_t>(node->rlength - node->length))));
      }
      const std::string field = ReadingField(node->feature);
      if (!field.empty()) {
        result.append(icu::UnicodeString::fromUTF8(field));
        continue;
      }
      const icu::UnicodeString surface =
          icu::UnicodeString::fromUTF8(icu::StringPiece(node->surface, static_cast<int32_t>(node->length)));
      if (!SpellsItself(surface)) return false;
      result.append(surface);
    }
  }
  if (result.isEmpty()) return false;
  std::string out;
  ToKana(result, kana).toUTF8String(out);
  reading = Utf8ToCp932(out);
  return true;
}

void SetReadingDictionaryFolder(const std::string& hostFolder) {
  std::lock_guard<std::mutex> guard(gLock);
  if (gTagger) mecab_destroy(gTagger);
  gTagger = nullptr;
  gTried = false;
  gFolderSetting = hostFolder;
}

bool ReadingDictionaryAvailable() {
  std::lock_guard<std::mutex> guard(gLock);
  return Tagger() != nullptr;
}
