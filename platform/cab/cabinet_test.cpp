#include "platform/cab/cabinet.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/cab/cabinet_test_util.h"
#include "platform/rtl/files.h"
#include "platform/rtl/host_path.h"
#include "platform/rtl/text_codec.h"

namespace {

namespace fs = std::filesystem;

using FileMap = std::map<std::string, std::string>;  // host name -> contents

std::string NoisyBytes(size_t size, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(size, '\0');
  for (char& c : s) c = static_cast<char>(gen() & 0xFF);
  return s;
}

// Runs a command line; its exit status and what it printed.
int RunCommand(const std::string& command, std::string* output = nullptr) {
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return -1;
  std::string text;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
  const int status = pclose(pipe);
  if (output != nullptr) *output = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Quoted(const std::string& s) { return "'" + s + "'"; }

// Names and sizes where two folders differ, so that a failure does not print whole photos.
std::string Differences(const FileMap& actual, const FileMap& expected) {
  std::string out;
  for (const auto& [name, data] : expected) {
    const auto it = actual.find(name);
    if (it == actual.end()) {
      out += " missing " + name + ";";
    } else if (it->second != data) {
      out += " " + name + " differs (" + std::to_string(it->second.size()) + " bytes);";
    }
  }
  for (const auto& entry : actual) {
    if (expected.count(entry.first) == 0) out += " extra " + entry.first + ";";
  }
  return out;
}

FileMap ReadFolder(const std::string& hostFolder) {
  FileMap files;
  for (const auto& entry : fs::recursive_directory_iterator(hostFolder)) {
    if (entry.is_regular_file()) {
      files[fs::relative(entry.path(), hostFolder).string()] = ReadCabTestFile(entry.path().string());
    }
  }
  return files;
}

class CabinetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    Root = AnsiString("C:\\cabtest\\") + info->test_suite_name() + "_" + info->name();
    for (char& c : Root) {
      if (c == '/') c = '_';
    }
    fs::remove_all(HostPath(Root));
    ASSERT_TRUE(ForceDirectories(Root + "\\in"));
    ASSERT_TRUE(ForceDirectories(Root + "\\out"));
  }
  void TearDown() override { fs::remove_all(HostPath(Root)); }

  std::string Host(const AnsiString& rel) const { return HostPath(Root + "\\" + rel); }

  void WriteInput(const FileMap& files) const {
    for (const auto& [name, data] : files) WriteCabTestFile(Host("in") + "/" + name, data);
  }

  // Packs every file of "in" into a cabinet "pack.cab".
  AnsiString PackInput() const {
    TCabinetWriter writer;
    writer.Create(Root + "\\pack.cab");
    writer.AddFolderFiles(Root + "\\in", "*");
    writer.Close();
    return Root + "\\pack.cab";
  }

  TCabinetExtractReport Unpack(const AnsiString& cabinet) const {
    TCabinetReader reader;
    reader.Open(cabinet);
    return reader.ExtractAll(Root + "\\out");
  }

  AnsiString Root;
};

TEST(CabinetNames, BareNamesOnly) {
  struct Case {
    const char* name;
    bool bare;
  };
  const Case cases[] = {
      {"12345241205.csv", true}, {"a.jpg", true}, {"CONTRACT.csv", true}, {"com0", true}, {"COM10", true},
      {".hidden", true},         {"表.csv", true},  // trail byte 0x5C is no separator
      {"", false},               {".", false},     {"..", false},        {"...", false}, {"..\\evil.csv", false},
      {"a\\b", false},           {"a/b", false},   {"/etc/x", false},    {"\\x", false}, {"C:\\x", false},
      {"C:x", false},            {"a:stream", false}, {"CON", false},    {"con.txt", false}, {"Nul", false},
      {"PRN.csv", false},        {"aux ", false},  {"COM1", false},      {"lpt9.log", false}, {"a\tb", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsBareEntryName(c.name), c.bare) << c.name;
}

// What our writer makes, checked by an independent reader (cabextract) and by ours.
TEST_F(CabinetTest, WrittenCabinetsPassAnIndependentReader) {
  std::string version;
  ASSERT_EQ(RunCommand("cabextract --version", &version), 0) << "cabextract is needed: " << version;
  struct Case {
    const char* label;
    FileMap files;
  };
  FileMap photos{{"12345241205.csv", "1205A,\r\n"}};
  for (int i = 0; i < 100; ++i) {
    photos["P" + std::to_string(1000 + i) + ".jpg"] = "\xFF\xD8\xFF\xE0" + NoisyBytes(300 + 37 * i, i);
  }
  const Case cases[] = {
      {"an empty file", {{"empty.txt", ""}}},
      {"files over one 32 KB block", {{"big.bin", NoisyBytes(70000, 1)}, {"text.csv", std::string(50000, 'x')}}},
      {"a hundred photos", photos},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(Host("in"));
    fs::remove_all(Host("out"));
    fs::create_directories(Host("in"));
    fs::create_directories(Host("out"));
    WriteInput(c.files);
    const AnsiString cab = PackInput();

    std::string log;
    EXPECT_EQ(RunCommand("cabextract -t " + Quoted(HostPath(cab)), &log), 0) << log;
    EXPECT_EQ(RunCommand("cabextract -q -d " + Quoted(Host("out")) + " " + Quoted(HostPath(cab)), &log), 0) << log;
    EXPECT_EQ(Differences(ReadFolder(Host("out")), c.files), "");

    fs::remove_all(Host("out"));
    fs::create_directories(Host("out"));
    const TCabinetExtractReport report = Unpack(cab);
    EXPECT_EQ(report.Written.size(), c.files.size());
    EXPECT_TRUE(report.Refused.empty());
    EXPECT_EQ(Differences(ReadFolder(Host("out")), c.files), "");
  }
}

TEST_F(CabinetTest, ReaderReadsHandBuiltCabinets) {
  const std::vector<TestCabEntry> entries = {
      {"first.csv", "1205A,\r\n1,name\r\n"}, {"empty.txt", ""}, {"big.bin", NoisyBytes(40000, 7)},
      {"表.jpg", "jpg"}};  // a CP932 name not flagged as UTF-8, as Windows writers store it
  struct Case {
    const char* label;
    bool mszip, checksums;
  };
  for (const Case& c : {Case{"MSZIP", true, true}, Case{"stored", false, true}, Case{"no checksums", true, false}}) {
    SCOPED_TRACE(c.label);
    fs::remove_all(Host("out"));
    fs::create_directories(Host("out"));
    WriteCabTestFile(Host("hand.cab"), BuildTestCabinet(entries, c.mszip, c.checksums));
    std::string log;
    ASSERT_EQ(RunCommand("cabextract -t " + Quoted(Host("hand.cab")), &log), 0) << log;

    TCabinetReader reader;
    reader.Open(Root + "\\hand.cab");
    const std::vector<TCabinetEntry> listed = reader.Entries();
    ASSERT_EQ(listed.size(), entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
      EXPECT_EQ(listed[i].Name, entries[i].Name);
      EXPECT_EQ(listed[i].Size, static_cast<Int64>(entries[i].Data.size()));
    }
    reader.ExtractAll(Root + "\\out");
    FileMap expected;
    for (const auto& e : entries) expected[Cp932ToUtf8(e.Name)] = e.Data;
    EXPECT_EQ(Differences(ReadFolder(Host("out")), expected), "");
  }
}

TEST_F(CabinetTest, NonAsciiNamesKeepTheirCharacters) {
  // Host names are UTF-8, entry names CP932.
  WriteInput({{u8"表示.csv", "x"}});
  const AnsiString cab = PackInput();
  TCabinetReader reader;
  reader.Open(cab);
  ASSERT_EQ(reader.Entries().size(), 1u);
  EXPECT_EQ(reader.Entries()[0].Name, AnsiString("表示.csv"));
  reader.ExtractAll(Root + "\\out");
  EXPECT_EQ(ReadFolder(Host("out")), (FileMap{{u8"表示.csv", "x"}}));
}

TEST_F(CabinetTest, EntriesNamedOutsideTheFolderAreRefused) {
  const std::vector<TestCabEntry> entries = {
      {"..\\evil.csv", "evil"}, {"C:\\x", "drive"}, {"/etc/x", "root"}, {"CON", "device"},
      {"../evil2.csv", "evil"}, {"good.csv", "good"},
  };
  WriteCabTestFile(Host("evil.cab"), BuildTestCabinet(entries));
  const FileMap before = ReadFolder(Host(""));
  const TCabinetExtractReport report = Unpack(Root + "\\evil.cab");

  EXPECT_EQ(report.Written, (std::vector<AnsiString>{"good.csv"}));
  EXPECT_EQ(report.Refused, (std::vector<AnsiString>{"..\\evil.csv", "C:\\x", "/etc/x", "CON", "../evil2.csv"}));
  FileMap after = ReadFolder(Host(""));
  EXPECT_EQ(after.erase("out/good.csv"), 1u);
  EXPECT_EQ(after, before);
  EXPECT_FALSE(fs::exists(HostPath("C:\\evil.csv")));
  EXPECT_FALSE(fs::exists(HostPath("C:\\x")));
  EXPECT_FALSE(fs::exists(HostPath("C:\\cabtest\\evil2.csv")));
}

// A damaged cabinet raises ECabinetError wherever it is cut; random bytes never load.
TEST_F(CabinetTest, DamagedCabinetsRaiseErrors) {
  WriteInput({{"a.csv", std::string(3000, 'a') + "end"}, {"b.bin", NoisyBytes(40000, 3)}});
  const std::string whole = ReadCabTestFile(HostPath(PackInput()));
  std::vector<size_t> cuts;
  // Every cut inside the header, folder and file list (about 90 bytes), then cuts through the data.
  for (size_t at = 0; at < 120; ++at) cuts.push_back(at);
  for (size_t at = 120; at < whole.size(); at += 331) cuts.push_back(at);
  cuts.push_back(whole.size() - 1);
  for (size_t cut : cuts) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    WriteCabTestFile(Host("cut.cab"), whole.substr(0, cut));
    EXPECT_THROW(Unpack(Root + "\\cut.cab"), ECabinetError);
  }
  for (unsigned seed = 0; seed < 20; ++seed) {
    WriteCabTestFile(Host("noise.cab"), NoisyBytes(64 + seed * 50, seed));
    EXPECT_THROW(Unpack(Root + "\\noise.cab"), ECabinetError) << seed;
  }
  // Noise after a sound header and file list: an error or, where the noise happens to decode, files; no crash.
  const size_t dataAt = whole.size() - 40000;
  for (unsigned seed = 0; seed < 20; ++seed) {
    std::string damaged = whole;
    const std::string noise = NoisyBytes(2000, 100 + seed);
    damaged.replace(dataAt + seed * 1000 % 30000, noise.size(), noise);
    WriteCabTestFile(Host("noisy.cab"), damaged);
    try {
      Unpack(Root + "\\noisy.cab");
    } catch (const ECabinetError& e) {
      EXPECT_NE(e.Message().find("noisy.cab"), AnsiString::npos) << e.Message();
    }
  }
}

TEST_F(CabinetTest, CallErrorsNameTheFile) {
  TCabinetWriter writer;
  EXPECT_THROW(writer.AddFile(Root + "\\in\\a", "a"), ECabinetError);
  writer.Create(Root + "\\w.cab");
  try {
    writer.AddFile(Root + "\\in\\missing.csv", "missing.csv");
    FAIL() << "a missing file was added";
  } catch (const ECabinetError& e) {
    EXPECT_NE(e.Message().find("missing.csv"), AnsiString::npos) << e.Message();
  }
  WriteInput({{"a.csv", "a"}});
  EXPECT_THROW(writer.AddFile(Root + "\\in\\a.csv", "..\\a.csv"), ECabinetError);
  writer.AddFile(Root + "\\in\\a.csv", "a.csv");
  EXPECT_THROW(writer.AddFile(Root + "\\in\\a.csv", "A.CSV"), ECabinetError);

  TCabinetWriter empty;
  empty.Create(Root + "\\empty.cab");
  EXPECT_THROW(empty.Close(), ECabinetError);
  EXPECT_FALSE(FileExists(Root + "\\empty.cab"));

  TCabinetReader reader;
  try {
    reader.Open(Root + "\\none.cab");
    FAIL() << "a missing cabinet was opened";
  } catch (const ECabinetError& e) {
    EXPECT_NE(e.Message().find("none.cab"), AnsiString::npos) << e.Message();
  }
  EXPECT_THROW(reader.ExtractAll(Root + "\\out"), ECabinetError);
}

TEST_F(CabinetTest, WriterFailureKeepsTheOldCabinet) {
  WriteInput({{"a.csv", "first"}});
  const AnsiString cab = PackInput();
  const std::string first = ReadCabTestFile(HostPath(cab));
  TCabinetWriter writer;
  writer.Create(cab);
  writer.AddFile(Root + "\\in\\a.csv", "a.csv");
  fs::remove(Host("in/a.csv"));
  EXPECT_THROW(writer.Close(), ECabinetError);
  EXPECT_EQ(ReadCabTestFile(HostPath(cab)), first);
}

}  // namespace
