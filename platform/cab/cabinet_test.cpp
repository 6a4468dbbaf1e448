/*
 * Packs files with TCabinetWriter, unpacks cabinets with TCabinetReader and compares folders byte
 * for byte, using host file access beside the platform's own paths. The fixture gives a test its
 * own folder with "in" for what is packed and "out" for what is extracted; PackInput and Unpack
 * run the usual way between them. Sound cabinets are also checked with the external cabextract
 * program, so writer and reader cannot agree on a shared mistake. Odd or damaged cabinets come
 * from BuildTestCabinet or from cutting and overwriting a good file. Names in FileMap are UTF-8
 * host names, while names handed to the writer and reader are CP932.
 */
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

// The generator is seeded with a fixed number, so a failure repeats with the same bytes. Noise
// hardly compresses, which makes the compressed size close to the given one;
// DamagedCabinetsRaiseErrors relies on that to find the data.
std::string NoisyBytes(size_t size, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(size, '\0');
  for (char& c : s) c = static_cast<char>(gen() & 0xFF);
  return s;
}

// Runs a command line; its exit status and what it printed.
int RunCommand(const std::string& command, std::string* output = nullptr) {
  // stderr is joined to stdout so that a tool's complaint ends up in the text the assertions
  // print.
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return -1;
  std::string text;
  char buffer[4096];
  // The pipe is read to its end before pclose, or a command with much output could be cut off
  // while still writing.
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
  const int status = pclose(pipe);
  if (output != nullptr) *output = text;
  // A command ended by a signal has no exit status; it gives -1, the same as a pipe that could not
  // be opened, so comparing with 0 fails in both cases.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Keeps the shell from splitting or expanding a path. s must hold no single quote itself, as none
// is escaped.
std::string Quoted(const std::string& s) { return "'" + s + "'"; }

// Names and sizes where two folders differ, so that a failure does not print whole photos.
std::string Differences(const FileMap& actual, const FileMap& expected) {
  // An empty result means equal folders. The first loop finds missing and changed files, the
  // second those that nobody expected.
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

// Keys are paths relative to hostFolder, such as "out/good.csv", so a file written into a
// subfolder shows up as well. Folders themselves are not recorded.
FileMap ReadFolder(const std::string& hostFolder) {
  FileMap files;
  for (const auto& entry : fs::recursive_directory_iterator(hostFolder)) {
    if (entry.is_regular_file()) {
      files[fs::relative(entry.path(), hostFolder).string()] = ReadCabTestFile(entry.path().string());
    }
  }
  return files;
}

// Root is named after the suite and the test, so tests do not see each other's files. It is a
// CP932 Windows path; Host turns a path below it into the host's.
class CabinetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    Root = AnsiString("C:\\cabtest\\") + info->test_suite_name() + "_" + info->name();
    // The names of parameterized tests contain '/', which would split Root into further folders.
    for (char& c : Root) {
      if (c == '/') c = '_';
    }
    // A run that was broken off never reached TearDown, and its files would otherwise count as
    // input or output of this one.
    fs::remove_all(HostPath(Root));
    ASSERT_TRUE(ForceDirectories(Root + "\\in"));
    ASSERT_TRUE(ForceDirectories(Root + "\\out"));
  }
  void TearDown() override { fs::remove_all(HostPath(Root)); }

  std::string Host(const AnsiString& rel) const { return HostPath(Root + "\\" + rel); }

  // The names are already UTF-8 host names, so they are added after the mapped folder instead of
  // going through HostPath, which takes CP932.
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

  // With default options entries keep their own names and overwrite files in "out". Errors of Open
  // and ExtractAll both pass through to the caller.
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
  // Near misses stand beside the refused names: "CONTRACT.csv" merely begins with a device name,
  // and "com0" and "COM10" lie on both sides of COM1 to COM9. "aux " shows that a trailing space
  // does not hide a device name.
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
  // Without cabextract the test fails here instead of passing with half of its checks left out.
  std::string version;
  ASSERT_EQ(RunCommand("cabextract --version", &version), 0) << "cabextract is needed: " << version;
  struct Case {
    const char* label;
    FileMap files;
  };
  // The photos take 304 to 3967 bytes, with the CSV file 213558 bytes in all. That is more than
  // six blocks of 32768, so block borders fall inside files and many files share a block.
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
    // Both folders start empty for a case: files left in "in" would be packed again, and files
    // left in "out" would be reported as extra.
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

    // Emptied once more, or the files cabextract has just written would hide any that our reader
    // failed to write.
    fs::remove_all(Host("out"));
    fs::create_directories(Host("out"));
    const TCabinetExtractReport report = Unpack(cab);
    EXPECT_EQ(report.Written.size(), c.files.size());
    EXPECT_TRUE(report.Refused.empty());
    EXPECT_EQ(Differences(ReadFolder(Host("out")), c.files), "");
  }
}

TEST_F(CabinetTest, ReaderReadsHandBuiltCabinets) {
  // The data adds up to 16 + 0 + 40000 + 3 = 40019 bytes, which makes two blocks. big.bin starts
  // at 16 and runs over the border at 32768, the last entry lies wholly in the second block, and
  // empty.txt has the same offset as big.bin.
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
    // Shows first that the hand-built cabinet is well formed, so a failure further down points to
    // our reader.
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
    // The cabinet stores CP932 bytes while the folder is read back with UTF-8 names, so the
    // expected keys are converted.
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
  // Taken after evil.cab is written, so the cabinet is in both snapshots and good.csv is the one
  // difference allowed. The whole of Root is read because "..\\evil.csv", seen from "out", would
  // land there.
  const FileMap before = ReadFolder(Host(""));
  const TCabinetExtractReport report = Unpack(Root + "\\evil.cab");

  EXPECT_EQ(report.Written, (std::vector<AnsiString>{"good.csv"}));
  EXPECT_EQ(report.Refused, (std::vector<AnsiString>{"..\\evil.csv", "C:\\x", "/etc/x", "CON", "../evil2.csv"}));
  FileMap after = ReadFolder(Host(""));
  EXPECT_EQ(after.erase("out/good.csv"), 1u);
  EXPECT_EQ(after, before);
  // These places lie outside Root, where the snapshots do not look.
  EXPECT_FALSE(fs::exists(HostPath("C:\\evil.csv")));
  EXPECT_FALSE(fs::exists(HostPath("C:\\x")));
  EXPECT_FALSE(fs::exists(HostPath("C:\\cabtest\\evil2.csv")));
}

// Names too long for Windows or for the host are shortened before their extension, and taken names get "_2",
// "_3" ...; a name that cannot fit at all is none.
TEST_F(CabinetTest, FreeNamesFitTheLimitsAndTakeNoExistingName) {
  const AnsiString in = Root + "\\in";
  WriteInput({{"p1.jpg", "x"}, {"P1_2.JPG", "x"}, {"readme", "x"}});
  const AnsiString kanji90 = [] {
    AnsiString s;
    for (int i = 0; i < 90; ++i) s += "漢";
    return s;
  }();
  // A kanji takes two bytes in CP932 but three in UTF-8. With ".jpg", 83 of them make 83 * 3 + 4 =
  // 253 bytes, within the host's 255, while 84 would make 256.
  const AnsiString kanji83 = kanji90.substr(0, 83 * 2);
  const AnsiString ascii300(300, 'a');
  const AnsiString deep = in + "\\" + AnsiString(150, 'd');
  struct Case {
    const char* Label;
    AnsiString Folder, Name, Free;
  };
  // In "C:" the name limit decides: 251 + 4 = 255. In the folder of 68 characters the path limit
  // does: 259 - 68 - 1 - 4 leaves 186 letters, and in the deep one, of 219 characters, 35. The
  // extension of 300 letters is past the 16 that are kept, so it is cut like the rest of the name.
  const Case cases[] = {
      {"free as it is", in, "p2.jpg", "p2.jpg"},
      {"taken in another case, and its second form too", in, "P1.jpg", "P1_3.jpg"},
      {"taken without an extension", in, "README", "README_2"},
      {"90 kanji: 270 bytes of UTF-8 on the host", in, kanji90 + ".jpg", kanji83 + ".jpg"},
      {"300 ASCII bytes", "C:", ascii300 + ".csv", AnsiString(251, 'a') + ".csv"},
      {"a long extension is cut with the rest", "C:", "x." + ascii300, "x." + AnsiString(253, 'a')},
      {"300 ASCII bytes in a folder of 68 characters", in, ascii300 + ".csv",
       AnsiString(259 - in.size() - 1 - 4, 'a') + ".csv"},
      {"a deep folder leaves the path 259 characters", deep, ascii300 + ".jpg",
       AnsiString(259 - deep.size() - 1 - 4, 'a') + ".jpg"},
      {"no room at all", in + "\\" + AnsiString(257, 'e'), "a.jpg", ""},
      {"a device name", in, "CON.jpg", ""},
      {"a path", in, "..\\a.jpg", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Label);
    const AnsiString free = FreeBareName(c.Folder, c.Name);
    EXPECT_EQ(free, c.Free);
    // "C:" lies outside the test's folder and the deep folders are not created, so names are
    // written in "in" alone. A name written there is taken for the cases that follow, which
    // matters when adding one.
    if (free.empty() || c.Folder != in) continue;
    // Written there, it reads back under that name.
    WriteCabTestFile(HostPath(in + "\\" + free), "y");
    EXPECT_TRUE(FileExists(in + "\\" + free));
  }
}

// An extraction can name each entry itself and bound what the entries write together: past the bound an entry
// and every one after it are refused and nothing of them is written.
TEST_F(CabinetTest, DamagedCabinetsUnpackNoMoreThanTheBoundUnderFreeNames) {
  const AnsiString out = Root + "\\out";
  WriteCabTestFile(Host("out/a.csv"), "old");
  const std::vector<TestCabEntry> entries = {{"a.csv", std::string(1000, 'a')}, {"A.CSV", std::string(1000, 'b')},
                                             {"big.bin", std::string(3000, 'c')}, {"small.txt", "d"}};
  WriteCabTestFile(Host("four.cab"), BuildTestCabinet(entries));
  TCabinetReader reader;
  reader.Open(Root + "\\four.cab");
  TCabinetExtractOptions options;
  // Asked while the extraction runs, so it sees the files already written: A.CSV finds a.csv and
  // a_2.csv taken, whatever their case, and becomes A_3.CSV.
  options.TargetName = [&out](const AnsiString& name) { return FreeBareName(out, name); };
  // The first two entries bring the sum to 2000 and big.bin would make it 5000. small.txt would
  // still fit at 2001 but comes after the refused entry, so it is refused too.
  options.MaxTotalBytes = 2500;
  const TCabinetExtractReport report = reader.ExtractAll(out, options);
  EXPECT_EQ(report.Written, (std::vector<AnsiString>{"a_2.csv", "A_3.CSV"}));
  EXPECT_TRUE(report.Refused.empty());
  EXPECT_EQ(report.OverBound, (std::vector<AnsiString>{"big.bin", "small.txt"}));
  EXPECT_EQ(ReadFolder(Host("out")), (FileMap{{"a.csv", "old"},
                                              {"a_2.csv", std::string(1000, 'a')},
                                              {"A_3.CSV", std::string(1000, 'b')}}));
}

// The bound rests on the sizes the cabinet gives its entries: one that says it is smaller than its data writes
// only what it says, and the entry after it still reads from its own place.
TEST_F(CabinetTest, DamagedEntrySizesBoundWhatIsWritten) {
  std::string cab = BuildTestCabinet({{"a.bin", std::string(100000, 'z')}, {"b.bin", "bbbb"}});
  const size_t firstFileSize = 36 + 8;  // after the header and the one folder
  // The new size is appended as scratch bytes in little-endian order, copied over the first file
  // record's size field and then taken off again, which leaves the cabinet's length as it was.
  CabPutLe(cab, 1000, 4);
  cab.replace(firstFileSize, 4, cab.substr(cab.size() - 4));
  cab.resize(cab.size() - 4);
  WriteCabTestFile(Host("lie.cab"), cab);
  const TCabinetExtractReport report = Unpack(Root + "\\lie.cab");
  EXPECT_EQ(report.Written.size(), 2u);
  // b.bin's record still gives offset 100000, so the reader has to pass over the 99000 bytes of
  // a.bin that are no longer claimed.
  EXPECT_EQ(ReadFolder(Host("out")), (FileMap{{"a.bin", std::string(1000, 'z')}, {"b.bin", "bbbb"}}));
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
    // The error may come from Open or from ExtractAll, depending on where the cut falls. Even a
    // cabinet short of its last byte has to raise it.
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
    // The noise replaces as many bytes as it has, so the file keeps its length and the sizes in
    // its header still hold. Its start moves on by 1000 bytes a seed, from dataAt to dataAt +
    // 19000.
    damaged.replace(dataAt + seed * 1000 % 30000, noise.size(), noise);
    WriteCabTestFile(Host("noisy.cab"), damaged);
    try {
      // Returning normally is accepted here. An exception of another type is not caught and fails
      // the test.
      Unpack(Root + "\\noisy.cab");
    } catch (const ECabinetError& e) {
      EXPECT_NE(e.Message().find("noisy.cab"), AnsiString::npos) << e.Message();
    }
  }
}

TEST_F(CabinetTest, CallErrorsNameTheFile) {
  TCabinetWriter writer;
  // Adding before Create is an error, and the writer can still be started afterwards.
  EXPECT_THROW(writer.AddFile(Root + "\\in\\a", "a"), ECabinetError);
  writer.Create(Root + "\\w.cab");
  try {
    writer.AddFile(Root + "\\in\\missing.csv", "missing.csv");
    FAIL() << "a missing file was added";
  } catch (const ECabinetError& e) {
    EXPECT_NE(e.Message().find("missing.csv"), AnsiString::npos) << e.Message();
  }
  WriteInput({{"a.csv", "a"}});
  // The failed calls leave the writer usable: the proper AddFile after this one succeeds. The call
  // after that shows that entry names differing in case alone count as duplicates.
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
  // The failed Open left no cabinet open, so extracting is an error as well.
  EXPECT_THROW(reader.ExtractAll(Root + "\\out"), ECabinetError);
}

TEST_F(CabinetTest, WriterFailureKeepsTheOldCabinet) {
  WriteInput({{"a.csv", "first"}});
  const AnsiString cab = PackInput();
  const std::string first = ReadCabTestFile(HostPath(cab));
  TCabinetWriter writer;
  writer.Create(cab);
  writer.AddFile(Root + "\\in\\a.csv", "a.csv");
  // AddFile has found the file, but its contents are read at Close, so removing it in between
  // makes Close itself fail. The cabinet already at that path must then keep its old bytes.
  fs::remove(Host("in/a.csv"));
  EXPECT_THROW(writer.Close(), ECabinetError);
  EXPECT_EQ(ReadCabTestFile(HostPath(cab)), first);
}

}  // namespace
