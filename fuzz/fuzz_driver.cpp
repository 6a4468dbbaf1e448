// The driver of a fuzz target where no libFuzzer is at hand: it runs the target's LLVMFuzzerTestOneInput on
// inputs and, guided by the code coverage the instrumented code reports through __sanitizer_cov_trace_pc
// (g++'s -fsanitize-coverage=trace-pc), keeps the mutations that reach new code. AddressSanitizer and
// UndefinedBehaviorSanitizer end the process at the first fault; the input that caused it is saved first.
//
//   fuzz_NAME --replay PATH...                 every file under the paths (folders searched) once, in name order
//   fuzz_NAME --fuzz --seconds N --corpus DIR [--corpus DIR ...] --found DIR --crashes DIR
//             [--dict FILE] [--seed N] [--max-len BYTES] [--timeout SECONDS]
//   fuzz_NAME --make-seeds DIR                 writes the target's seeds, when it can make them
//
// Inputs that reached new code go to the --found folder, the input of a fault (or of a run that used more
// processor time than the timeout: a busy machine makes no input slow) to the --crashes folder as crash-<hash>
// (timeout-<hash>). The process then exits with 1. One
// thread; the coverage map is this process's.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "cmake/test_sandbox.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* Argc, char*** Argv);
// A target that can make its own seeds defines this; it returns 0 on success.
extern "C" __attribute__((weak)) int TavelinFuzzMakeSeeds(const char* Directory);
extern "C" void __sanitizer_set_death_callback(void (*Callback)());

// Faults end the process; an allocation no input could need is one (a size taken on trust), and so is an
// abort. Leaks are not looked for: the engine keeps its caches.
extern "C" const char* __asan_default_options() {
  return "handle_abort=1:detect_leaks=0:allocator_may_return_null=0:max_allocation_size_mb=512";
}
// UndefinedBehaviorSanitizer keeps its own death callbacks, which never reach the one set here: it aborts
// instead, and AddressSanitizer, handling the abort, ends the process through the callback that saves the input.
extern "C" const char* __ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1:abort_on_error=1"; }

namespace {

using TInput = std::vector<uint8_t>;

// ---- Coverage ----

constexpr size_t kMapSize = 1 << 16;
uint8_t gMap[kMapSize];
uint8_t gSeen[kMapSize];  // per edge, the hit-count classes met so far
uintptr_t gPrevious = 0;

}  // namespace

extern "C" __attribute__((no_sanitize_address)) void __sanitizer_cov_trace_pc() {
  const uintptr_t pc = reinterpret_cast<uintptr_t>(__builtin_return_address(0));
  const uintptr_t here = (pc * 0x9E3779B97F4A7C15ull) >> 48;
  const size_t edge = (here ^ gPrevious) & (kMapSize - 1);
  if (gMap[edge] != 255) ++gMap[edge];
  gPrevious = here >> 1;
}

namespace {

uint8_t CountClass(uint8_t Count) {
  if (Count == 0) return 0;
  if (Count <= 3) return static_cast<uint8_t>(1u << (Count - 1));
  if (Count <= 7) return 8;
  if (Count <= 15) return 16;
  if (Count <= 31) return 32;
  if (Count <= 127) return 64;
  return 128;
}

// Folds the last run's map into what was seen; true when it met an edge or a hit-count class for the first
// time.
bool TakeCoverage() {
  bool fresh = false;
  for (size_t i = 0; i < kMapSize; ++i) {
    if (gMap[i] == 0) continue;
    const uint8_t c = CountClass(gMap[i]);
    if ((gSeen[i] & c) == 0) {
      gSeen[i] |= c;
      fresh = true;
    }
  }
  std::memset(gMap, 0, sizeof(gMap));
  gPrevious = 0;
  return fresh;
}

size_t EdgesSeen() {
  size_t n = 0;
  for (uint8_t s : gSeen) n += s != 0 ? 1 : 0;
  return n;
}

// ---- Saving the input of a fault ----

const TInput* gCurrent = nullptr;
const char* gCurrentName = nullptr;
char gCrashFolder[4096] = "";

uint64_t Hash(const uint8_t* Data, size_t Size) {
  uint64_t h = 1469598103934665603ull;
  for (size_t i = 0; i < Size; ++i) h = (h ^ Data[i]) * 1099511628211ull;
  return h;
}

// Only calls that are safe in a signal handler.
void SaveCurrent(const char* Kind) {
  if (gCurrentName != nullptr) {
    const char* prefix = "fuzz: the fault came with ";
    (void)!write(2, prefix, std::strlen(prefix));
    (void)!write(2, gCurrentName, std::strlen(gCurrentName));
    (void)!write(2, "\n", 1);
    return;
  }
  if (gCurrent == nullptr || gCrashFolder[0] == '\0') return;
  char path[4200];
  uint64_t h = Hash(gCurrent->data(), gCurrent->size());
  char hex[17];
  for (int i = 15; i >= 0; --i, h >>= 4) hex[i] = "0123456789abcdef"[h & 15];
  hex[16] = '\0';
  std::snprintf(path, sizeof(path), "%s/%s-%s", gCrashFolder, Kind, hex);
  const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd >= 0) {
    (void)!write(fd, gCurrent->data(), gCurrent->size());
    close(fd);
  }
  const char* prefix = "fuzz: the input is saved as ";
  (void)!write(2, prefix, std::strlen(prefix));
  (void)!write(2, path, std::strlen(path));
  (void)!write(2, "\n", 1);
}

void OnDeath() { SaveCurrent("crash"); }

void OnTimeout(int) {
  SaveCurrent("timeout");
  const char* text = "fuzz: an input ran longer than the timeout\n";
  (void)!write(2, text, std::strlen(text));
  _exit(1);
}

void RunOne(const TInput& Input, unsigned TimeoutSeconds) {
  gCurrent = &Input;
  if (TimeoutSeconds > 0) {
    itimerval timer{};
    timer.it_value.tv_sec = TimeoutSeconds;
    setitimer(ITIMER_PROF, &timer, nullptr);
  }
  // A copy of exactly the input's size, so that a read past its end is caught.
  std::unique_ptr<uint8_t[]> copy(new uint8_t[Input.size() == 0 ? 1 : Input.size()]);
  if (!Input.empty()) std::memcpy(copy.get(), Input.data(), Input.size());
  LLVMFuzzerTestOneInput(copy.get(), Input.size());
  if (TimeoutSeconds > 0) {
    itimerval off{};
    setitimer(ITIMER_PROF, &off, nullptr);
  }
  gCurrent = nullptr;
}

// ---- Files ----

bool ReadFile(const std::string& Path, TInput& Out) {
  std::ifstream in(Path, std::ios::binary);
  if (!in) return false;
  Out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

void WriteFile(const std::string& Path, const TInput& Data) {
  std::ofstream out(Path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(Data.data()), static_cast<std::streamsize>(Data.size()));
}

bool IsFolder(const std::string& Path) {
  struct stat st;
  return stat(Path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The files under Path (itself when it is a file), in name order; a missing path has none.
void ListFiles(const std::string& Path, std::vector<std::string>& Out) {
  if (!IsFolder(Path)) {
    struct stat st;
    if (stat(Path.c_str(), &st) == 0) Out.push_back(Path);
    return;
  }
  std::vector<std::string> names;
  if (DIR* dir = opendir(Path.c_str())) {
    while (dirent* e = readdir(dir)) {
      const std::string name = e->d_name;
      if (name != "." && name != ".." && name[0] != '.') names.push_back(name);
    }
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) ListFiles(Path + "/" + name, Out);
}

void MakeFolder(const std::string& Path) {
  for (size_t slash = Path.find('/', 1);; slash = Path.find('/', slash + 1)) {
    mkdir(Path.substr(0, slash).c_str(), 0755);
    if (slash == std::string::npos) break;
  }
}

// A dictionary in the form libFuzzer and AFL read: one "token" per line, optionally name="token", with \\, \"
// and \xNN escapes; # starts a comment.
std::vector<TInput> ReadDictionary(const std::string& Path) {
  std::vector<TInput> tokens;
  std::ifstream in(Path);
  for (std::string line; std::getline(in, line);) {
    const size_t open = line.find('"');
    const size_t close = line.rfind('"');
    if (line.empty() || line[0] == '#' || open == std::string::npos || close <= open) continue;
    TInput token;
    for (size_t i = open + 1; i < close; ++i) {
      if (line[i] == '\\' && i + 1 < close) {
        if (line[i + 1] == 'x' && i + 3 < close) {
          token.push_back(static_cast<uint8_t>(std::strtoul(line.substr(i + 2, 2).c_str(), nullptr, 16)));
          i += 3;
        } else {
          token.push_back(static_cast<uint8_t>(line[++i]));
        }
      } else {
        token.push_back(static_cast<uint8_t>(line[i]));
      }
    }
    if (!token.empty()) tokens.push_back(token);
  }
  return tokens;
}

// ---- Mutation ----

class TMutator {
 public:
  TMutator(unsigned Seed, const std::vector<TInput>& Corpus, const std::vector<TInput>& Dictionary, size_t MaxLength)
      : FRandom(Seed), FCorpus(Corpus), FDictionary(Dictionary), FMaxLength(MaxLength) {}

  TInput Mutate(const TInput& Base) {
    TInput x = Base;
    const unsigned rounds = 1 + Below(8);
    for (unsigned r = 0; r < rounds; ++r) Step(x);
    if (x.size() > FMaxLength) x.resize(FMaxLength);
    return x;
  }

 private:
  size_t Below(size_t N) { return N == 0 ? 0 : static_cast<size_t>(FRandom() % N); }

  // A number of the kind that sits on a boundary of a check.
  uint64_t Interesting() {
    static const uint64_t values[] = {0, 1, 2, 7, 8, 16, 31, 32, 63, 64, 100, 127, 128, 255, 256, 511, 512, 1000,
                                      1023, 1024, 4095, 4096, 32767, 32768, 65535, 65536, 0x7FFFFFFF,
                                      0x80000000, 0xFFFFFFFF, 0xFFFFFFFFFFFFFFFFull, 0x7FFFFFFFFFFFFFFFull};
    uint64_t v = values[Below(sizeof(values) / sizeof(values[0]))];
    if (Below(4) == 0) v = ~v + 1;  // negated
    return v;
  }

  void Step(TInput& X) {
    switch (Below(12)) {
      case 0:  // a bit
        if (!X.empty()) X[Below(X.size())] ^= static_cast<uint8_t>(1u << Below(8));
        break;
      case 1:  // a byte
        if (!X.empty()) X[Below(X.size())] = static_cast<uint8_t>(FRandom());
        break;
      case 2:  // a byte nudged
        if (!X.empty()) X[Below(X.size())] += static_cast<uint8_t>(Below(33) - 16);
        break;
      case 3:
      case 4: {  // a number of 1, 2, 4 or 8 bytes
        const size_t width = size_t{1} << Below(4);
        if (X.size() < width) break;
        const size_t at = Below(X.size() - width + 1);
        uint64_t v = Interesting();
        if (Below(3) == 0) {
          std::memcpy(&v, &X[at], width);
          v += Below(17) - 8;
        }
        std::memcpy(&X[at], &v, width);
        break;
      }
      case 5: {  // a range erased
        if (X.empty()) break;
        const size_t at = Below(X.size());
        X.erase(X.begin() + static_cast<std::ptrdiff_t>(at),
                X.begin() + static_cast<std::ptrdiff_t>(std::min(X.size(), at + 1 + Below(64))));
        break;
      }
      case 6: {  // random bytes inserted
        const size_t at = Below(X.size() + 1);
        TInput bytes(1 + Below(16));
        for (uint8_t& b : bytes) b = static_cast<uint8_t>(FRandom());
        X.insert(X.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin(), bytes.end());
        break;
      }
      case 7: {  // a range of the input copied over another place, or inserted there
        if (X.size() < 2) break;
        const size_t from = Below(X.size());
        const size_t length = 1 + Below(std::min<size_t>(X.size() - from, 128));
        const TInput piece(X.begin() + static_cast<std::ptrdiff_t>(from),
                           X.begin() + static_cast<std::ptrdiff_t>(from + length));
        const size_t to = Below(X.size());
        if (Below(2) == 0) {
          X.insert(X.begin() + static_cast<std::ptrdiff_t>(to), piece.begin(), piece.end());
        } else {
          for (size_t i = 0; i < piece.size() && to + i < X.size(); ++i) X[to + i] = piece[i];
        }
        break;
      }
      case 8:
      case 9: {  // a token of the dictionary
        if (FDictionary.empty()) break;
        const TInput& token = FDictionary[Below(FDictionary.size())];
        const size_t at = Below(X.size() + 1);
        if (Below(2) == 0 || at + token.size() > X.size()) {
          X.insert(X.begin() + static_cast<std::ptrdiff_t>(at), token.begin(), token.end());
        } else {
          std::copy(token.begin(), token.end(), X.begin() + static_cast<std::ptrdiff_t>(at));
        }
        break;
      }
      case 10: {  // spliced with another input: this one's head, the other's tail
        if (FCorpus.empty()) break;
        const TInput& other = FCorpus[Below(FCorpus.size())];
        const size_t head = Below(X.size() + 1);
        const size_t tail = Below(other.size() + 1);
        X.resize(head);
        X.insert(X.end(), other.begin() + static_cast<std::ptrdiff_t>(tail), other.end());
        break;
      }
      default: {  // a range of the same byte
        if (X.empty()) break;
        const size_t at = Below(X.size());
        const size_t length = std::min(X.size() - at, 1 + Below(32));
        std::fill(X.begin() + static_cast<std::ptrdiff_t>(at), X.begin() + static_cast<std::ptrdiff_t>(at + length),
                  Below(2) == 0 ? uint8_t{0} : uint8_t{0xFF});
        break;
      }
    }
  }

  std::mt19937_64 FRandom;
  const std::vector<TInput>& FCorpus;
  const std::vector<TInput>& FDictionary;
  size_t FMaxLength;
};

std::string HexName(const TInput& X) {
  char hex[17];
  uint64_t h = Hash(X.data(), X.size());
  for (int i = 15; i >= 0; --i, h >>= 4) hex[i] = "0123456789abcdef"[h & 15];
  hex[16] = '\0';
  return hex;
}

int Replay(const std::vector<std::string>& Paths) {
  std::vector<std::string> files;
  for (const std::string& p : Paths) ListFiles(p, files);
  for (const std::string& file : files) {
    TInput input;
    if (!ReadFile(file, input)) {
      std::fprintf(stderr, "fuzz: cannot read %s\n", file.c_str());
      return 1;
    }
    gCurrentName = file.c_str();
    RunOne(input, 0);
  }
  gCurrentName = nullptr;
  std::printf("fuzz: %zu inputs replayed without a fault\n", files.size());
  return 0;
}

struct TFuzzOptions {
  double Seconds = 60;
  std::vector<std::string> Corpora;
  std::string Found;
  std::string Crashes;
  std::string Dictionary;
  unsigned Seed = 0;
  size_t MaxLength = 0;
  unsigned Timeout = 10;
};

int Fuzz(const TFuzzOptions& O) {
  if (O.Found.empty() || O.Crashes.empty()) {
    std::fprintf(stderr, "fuzz: --found and --crashes are needed\n");
    return 2;
  }
  MakeFolder(O.Found);
  MakeFolder(O.Crashes);
  std::snprintf(gCrashFolder, sizeof(gCrashFolder), "%s", O.Crashes.c_str());
  signal(SIGPROF, &OnTimeout);

  std::vector<TInput> corpus;
  std::vector<std::string> files;
  for (const std::string& c : O.Corpora) ListFiles(c, files);
  ListFiles(O.Found, files);
  size_t largest = 0;
  for (const std::string& f : files) {
    TInput x;
    if (!ReadFile(f, x)) continue;
    largest = std::max(largest, x.size());
    RunOne(x, O.Timeout);
    TakeCoverage();
    corpus.push_back(std::move(x));
  }
  if (corpus.empty()) corpus.push_back(TInput());
  const size_t maxLength = O.MaxLength > 0 ? O.MaxLength : std::max<size_t>(4096, largest * 2);
  const std::vector<TInput> dictionary = O.Dictionary.empty() ? std::vector<TInput>() : ReadDictionary(O.Dictionary);
  const unsigned seed = O.Seed != 0 ? O.Seed : static_cast<unsigned>(std::random_device{}());
  TMutator mutator(seed, corpus, dictionary, maxLength);
  std::mt19937 pick(seed ^ 0x5bd1e995u);

  using TClock = std::chrono::steady_clock;
  const auto start = TClock::now();
  const auto deadline = start + std::chrono::duration_cast<TClock::duration>(std::chrono::duration<double>(O.Seconds));
  auto report = start;
  uint64_t runs = 0;
  std::printf("fuzz: seed %u, %zu inputs to start from, %zu edges\n", seed, corpus.size(), EdgesSeen());
  std::fflush(stdout);
  while (TClock::now() < deadline) {
    // Newer finds are picked more often: they stand for the code reached last.
    const size_t n = corpus.size();
    const size_t base = pick() % 2 == 0 ? n - 1 - pick() % std::min<size_t>(n, 16) : pick() % n;
    TInput x = mutator.Mutate(corpus[base]);
    RunOne(x, O.Timeout);
    ++runs;
    if (TakeCoverage()) {
      WriteFile(O.Found + "/" + HexName(x), x);
      corpus.push_back(std::move(x));
    }
    if (TClock::now() - report > std::chrono::seconds(30)) {
      report = TClock::now();
      std::printf("fuzz: %llu runs, %zu inputs, %zu edges\n", static_cast<unsigned long long>(runs), corpus.size(),
                  EdgesSeen());
      std::fflush(stdout);
    }
  }
  const double seconds = std::chrono::duration<double>(TClock::now() - start).count();
  std::printf("fuzz: done after %.0f s: %llu runs, %zu inputs, %zu edges, no fault\n", seconds,
              static_cast<unsigned long long>(runs), corpus.size(), EdgesSeen());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  TestSandbox sandbox;
  __sanitizer_set_death_callback(&OnDeath);
  if (LLVMFuzzerInitialize != nullptr) LLVMFuzzerInitialize(&argc, &argv);
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    std::fprintf(stderr, "usage: %s --replay PATH... | --fuzz --seconds N --corpus DIR --found DIR --crashes DIR "
                         "[--dict FILE] [--seed N] [--max-len N] [--timeout S] | --make-seeds DIR\n", argv[0]);
    return 2;
  }
  if (args[0] == "--replay") return Replay(std::vector<std::string>(args.begin() + 1, args.end()));
  if (args[0] == "--make-seeds") {
    if (TavelinFuzzMakeSeeds == nullptr || args.size() < 2) {
      std::fprintf(stderr, "fuzz: this target makes no seeds\n");
      return 2;
    }
    MakeFolder(args[1]);
    return TavelinFuzzMakeSeeds(args[1].c_str());
  }
  if (args[0] != "--fuzz") {
    std::fprintf(stderr, "fuzz: unknown mode %s\n", args[0].c_str());
    return 2;
  }
  TFuzzOptions options;
  for (size_t i = 1; i + 1 < args.size(); i += 2) {
    const std::string& key = args[i];
    const std::string& value = args[i + 1];
    if (key == "--seconds") options.Seconds = std::atof(value.c_str());
    else if (key == "--corpus") options.Corpora.push_back(value);
    else if (key == "--found") options.Found = value;
    else if (key == "--crashes") options.Crashes = value;
    else if (key == "--dict") options.Dictionary = value;
    else if (key == "--seed") options.Seed = static_cast<unsigned>(std::strtoul(value.c_str(), nullptr, 10));
    else if (key == "--max-len") options.MaxLength = std::strtoul(value.c_str(), nullptr, 10);
    else if (key == "--timeout") options.Timeout = static_cast<unsigned>(std::strtoul(value.c_str(), nullptr, 10));
    else {
      std::fprintf(stderr, "fuzz: unknown option %s\n", key.c_str());
      return 2;
    }
  }
  return Fuzz(options);
}
