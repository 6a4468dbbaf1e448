/*
 * Exercises TRegistry against a real settings file, checking both what a caller gets back and what
 * reaches the store. A fixture points XDG_CONFIG_HOME at a folder named after the running test and
 * the process id, and removes it afterwards. Several tests use a second TRegistry, or a forked
 * process, as the other writer, so their results depend on what was written to the file and not on
 * one object's memory. Expected failures go through MessageOf, which turns an ERegistryException
 * into text that can be compared. The damage test writes the file by hand and therefore fixes the
 * text format as well.
 */
#include "platform/os/registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Each test gets a settings folder of its own, so that tests running side by side share no store.
class RegistryTest : public testing::Test {
 protected:
  // The old value is copied into FOld before setenv, because the pointer from getenv may no longer
  // be valid once the variable changes. The variable must be set before a test touches the store,
  // since the store's path is derived from it.
  void SetUp() override {
    const char* old = std::getenv("XDG_CONFIG_HOME");
    FOld = old != nullptr ? old : "";
    FFolder = std::string(TAVELIN_TEST_SANDBOX) + "/config/" +
              testing::UnitTest::GetInstance()->current_test_info()->name() + "-" + std::to_string(getpid());
    mkdir(FFolder.c_str(), 0700);
    setenv("XDG_CONFIG_HOME", FFolder.c_str(), 1);
  }
  // The order matters. RegistryStorePath follows XDG_CONFIG_HOME, so the variable is restored
  // last; rmdir removes only empty folders, so the files go first, then the inner folder, then the
  // outer one. A test that leaves another file beside the store must delete it itself, or both
  // folders stay behind.
  void TearDown() override {
    unlink(RegistryStorePath().c_str());
    unlink((FFolder + "/zimra/registry.lock").c_str());
    rmdir((FFolder + "/zimra").c_str());
    rmdir(FFolder.c_str());
    setenv("XDG_CONFIG_HOME", FOld.c_str(), 1);
  }
  std::string ReadStore() {
    std::ifstream in(RegistryStorePath(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Replaces the store without taking the lock, so call it only while nothing else is writing. The
  // mkdir may fail because the folder exists already, which does no harm. The unnamed stream is
  // destroyed at the end of the statement, so the bytes are flushed and the file closed before the
  // caller goes on.
  void WriteStore(const std::string& text) {
    mkdir((FFolder + "/zimra").c_str(), 0700);
    std::ofstream(RegistryStorePath(), std::ios::binary) << text;
  }
  std::string FFolder, FOld;
};

// Catches ERegistryException alone; an exception of another type passes through and fails the
// test. The text returned when nothing was thrown differs from the messages the tests expect, so a
// call that wrongly succeeds shows up as a mismatch.
template <typename F>
std::string MessageOf(F f) {
  try {
    f();
  } catch (const ERegistryException& e) {
    return e.Message();
  }
  return "(no exception)";
}

TEST_F(RegistryTest, EveryTypeRoundTripsThroughTheFile) {
  // The explicit length 26 takes in the literal's own terminating NUL after the 25 visible and
  // control bytes. With one more NUL and "end" the text has 30 bytes, so a string cut at its first
  // NUL would not compare equal.
  const std::string text = std::string("a b%25 \"q\" =\\ 表示ソ\n\t\r\x01\xFF", 26) + std::string(1, '\0') + "end";
  const unsigned char bin[] = {0, 0xFF, '\n', '%', ' ', ':', 0x5C, 0x81};
  {
    // The writer lives in its own block and is gone before the reader is made, so the values
    // checked below can only have come from the file.
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\Software\\Zimra\\表示", true));
    reg.WriteString("text", text);
    reg.WriteString("empty", "");
    reg.WriteExpandString("expand", "%TEMP%\\x");
    reg.WriteInteger("min", INT_MIN);
    reg.WriteInteger("minus one", -1);
    reg.WriteBool("yes", true);
    reg.WriteBool("no", false);
    reg.WriteFloat("tenth", 0.1);
    reg.WriteFloat("huge", -1.5e300);
    reg.WriteDateTime("when", 45000.75);
    reg.WriteBinaryData("bin", bin, sizeof bin);
    reg.WriteBinaryData("nothing", bin, 0);
    reg.WriteString("", "default value");
  }
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("\\Software\\Zimra\\表示", false));
  EXPECT_EQ(reg.ReadString("text"), text);
  EXPECT_EQ(reg.ReadString("empty"), "");
  EXPECT_TRUE(reg.ValueExists("empty"));
  EXPECT_EQ(reg.ReadString("expand"), "%TEMP%\\x");
  EXPECT_EQ(reg.ReadInteger("min"), INT_MIN);
  EXPECT_EQ(reg.ReadInteger("minus one"), -1);
  EXPECT_TRUE(reg.ReadBool("yes"));
  EXPECT_FALSE(reg.ReadBool("no"));
  EXPECT_EQ(reg.ReadInteger("yes"), 1) << "booleans are stored as integers";
  EXPECT_EQ(reg.ReadFloat("tenth"), 0.1);
  EXPECT_EQ(reg.ReadFloat("huge"), -1.5e300);
  EXPECT_EQ(reg.ReadDateTime("when"), 45000.75);
  unsigned char back[16] = {};
  EXPECT_EQ(reg.ReadBinaryData("bin", back, sizeof back), static_cast<Integer>(sizeof bin));
  EXPECT_EQ(std::memcmp(back, bin, sizeof bin), 0);
  // A missing value gives 0 here too, so this line alone does not prove that "nothing" was stored.
  // The table below does: its size is 0 and its type binary, where a missing value has size -1 and
  // an unknown type.
  EXPECT_EQ(reg.ReadBinaryData("nothing", back, sizeof back), 0);
  EXPECT_EQ(reg.ReadString(""), "default value");

  struct Case {
    const char* name;
    TRegDataType type;
    Integer size;
  } cases[] = {
      {"text", rdString, 31}, {"empty", rdString, 1},   {"expand", rdExpandString, 9}, {"min", rdInteger, 4},
      {"yes", rdInteger, 4},  {"tenth", rdBinary, 8},   {"bin", rdBinary, 8},         {"nothing", rdBinary, 0},
      {"missing", rdUnknown, -1},
  };
  // String sizes count a terminating NUL: "text" is 30 + 1 = 31, "empty" 0 + 1 = 1 and "expand" 8
  // + 1 = 9. The binary sizes are the bare byte counts.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(reg.GetDataType(c.name), c.type);
    EXPECT_EQ(reg.GetDataSize(c.name), c.size);
  }
}

TEST_F(RegistryTest, MissingValuesAndValuesOfAnotherTypeAreReportedAsTheRuntimeDoes) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("Software\\Zimra", true));
  reg.WriteString("s", "12");
  reg.WriteInteger("i", 5);
  reg.WriteFloat("f", 1.0);
  // Four bytes that would pass for the integer 1 in memory. They show that the stored type
  // decides, not the size: ReadInteger refuses them, and ReadFloat refuses a binary value that is
  // not 8 bytes long.
  reg.WriteBinaryData("b4", "\x01\x00\x00\x00", 4);
  EXPECT_EQ(reg.ReadString("missing"), "");
  unsigned char buf[4];
  EXPECT_EQ(reg.ReadBinaryData("missing", buf, sizeof buf), 0);

  struct Case {
    const char* what;
    std::function<void()> read;
    const char* message;
  } cases[] = {
      {"integer of missing", [&] { reg.ReadInteger("missing"); }, "Invalid data type for 'missing'"},
      {"bool of missing", [&] { reg.ReadBool("missing"); }, "Invalid data type for 'missing'"},
      {"float of missing", [&] { reg.ReadFloat("missing"); }, "Invalid data type for 'missing'"},
      {"integer of string", [&] { reg.ReadInteger("s"); }, "Invalid data type for 's'"},
      {"integer of 4 binary bytes", [&] { reg.ReadInteger("b4"); }, "Invalid data type for 'b4'"},
      {"float of integer", [&] { reg.ReadFloat("i"); }, "Invalid data type for 'i'"},
      {"float of 4 binary bytes", [&] { reg.ReadFloat("b4"); }, "Invalid data type for 'b4'"},
      {"string of integer", [&] { reg.ReadString("i"); }, "Invalid data type for 'i'"},
      {"binary of string", [&] { reg.ReadBinaryData("s", buf, sizeof buf); }, "Invalid data type for 's'"},
      {"binary into short buffer", [&] { reg.ReadBinaryData("f", buf, sizeof buf); }, "Invalid data type for 'f'"},
  };
  // The lambdas run only here, one at a time. The short buffer case reads "f", a double of 8
  // bytes, into the 4 bytes of buf.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(MessageOf(c.read), c.message);
  }
}

TEST_F(RegistryTest, WritingWithoutAWritableOpenKeyRaises) {
  TRegistry reg;
  EXPECT_EQ(MessageOf([&] { reg.WriteString("x", "1"); }), "Failed to set data for 'x'");
  ASSERT_TRUE(reg.OpenKey("A", true));
  reg.WriteInteger("kept", 1);
  reg.CloseKey();
  EXPECT_EQ(MessageOf([&] { reg.WriteInteger("n", 1); }), "Failed to set data for 'n'");
  ASSERT_TRUE(reg.OpenKeyReadOnly("A"));
  EXPECT_EQ(MessageOf([&] { reg.WriteBool("b", true); }), "Failed to set data for 'b'");
  // Deleting through a read-only key reports false where a write raises; the read after it proves
  // that the value survived.
  EXPECT_FALSE(reg.DeleteValue("kept"));
  EXPECT_EQ(reg.ReadInteger("kept"), 1);

  // A key another object deleted cannot take values any more.
  ASSERT_TRUE(reg.OpenKey("\\A", false));
  TRegistry other;
  ASSERT_TRUE(other.DeleteKey("\\A"));
  EXPECT_EQ(MessageOf([&] { reg.WriteFloat("f", 1); }), "Failed to set data for 'f'");
  EXPECT_FALSE(other.KeyExists("\\A")) << "a write must not bring a deleted key back";
}

TEST_F(RegistryTest, KeyPathsAreRelativeUnlessTheyStartWithABackslash) {
  TRegistry reg;
  EXPECT_EQ(reg.RootKey(), HKEY_CURRENT_USER);
  ASSERT_TRUE(reg.OpenKey("Software", true));
  EXPECT_EQ(reg.CurrentPath(), "Software");
  // The path is relative to the open Software key, and the trailing backslash adds no empty name
  // to it.
  ASSERT_TRUE(reg.OpenKey("Zimra\\Settings\\", true));
  EXPECT_EQ(reg.CurrentPath(), "Software\\Zimra\\Settings");
  EXPECT_FALSE(reg.OpenKey("Missing", false));
  EXPECT_EQ(reg.CurrentPath(), "Software\\Zimra\\Settings") << "a failed open keeps the open key";
  ASSERT_TRUE(reg.OpenKey("\\Other", true));
  EXPECT_EQ(reg.CurrentPath(), "Other");
  EXPECT_TRUE(reg.KeyExists("\\Software\\Zimra"));
  EXPECT_FALSE(reg.KeyExists("Software")) << "relative to Other";
  reg.CloseKey();
  EXPECT_EQ(reg.CurrentPath(), "");
  EXPECT_TRUE(reg.KeyExists("Software\\Zimra")) << "with no key open, relative to the root";
  EXPECT_TRUE(reg.CreateKey("Software\\New"));
  EXPECT_EQ(reg.CurrentPath(), "") << "CreateKey opens nothing";
  EXPECT_TRUE(reg.KeyExists("\\Software\\New"));
}

TEST_F(RegistryTest, NamesIgnoreAsciiCaseButNeverFoldATrailByte) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("\\Software\\Zimra", true));
  reg.WriteString("Mail Host", "smtp.example.jp");
  // With canCreate false the open succeeds only if the differently cased path matches the existing
  // key.
  ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\zimra", false));
  EXPECT_EQ(reg.ReadString("MAIL HOST"), "smtp.example.jp");
  reg.WriteString("mail host", "pop.example.jp");
  std::vector<AnsiString> names;
  reg.GetValueNames(names);
  EXPECT_EQ(names, std::vector<AnsiString>{"Mail Host"}) << "one value, keeping the case it was made with";

  // ア is 0x83 0x41 and ヂ is 0x83 0x61: folding the trail byte would make them one key.
  ASSERT_TRUE(reg.OpenKey("\\ア", true));
  reg.WriteInteger("v", 1);
  ASSERT_TRUE(reg.OpenKey("\\ヂ", true));
  // If 0x41 were folded to 0x61, this write would land in the first key and the read below would
  // give 2 instead of 1.
  reg.WriteInteger("v", 2);
  ASSERT_TRUE(reg.OpenKey("\\ア", false));
  EXPECT_EQ(reg.ReadInteger("v"), 1);

  // 表 ends in the byte 0x5C, which does not split the key.
  ASSERT_TRUE(reg.OpenKey("\\表示\\設定", true));
  EXPECT_EQ(reg.CurrentPath(), "表示\\設定");
  reg.CloseKey();
  // An empty path with no key open opens the root key itself, so the names listed are the topmost
  // keys.
  ASSERT_TRUE(reg.OpenKey("", false));
  reg.GetKeyNames(names);
  // The vector still held "Mail Host" before the call, so this also checks that GetKeyNames
  // replaces the contents. Creation order and byte order agree for these four names, so the test
  // does not tell which of them is kept.
  EXPECT_EQ(names, (std::vector<AnsiString>{"Software", "ア", "ヂ", "表示"}));
}

TEST_F(RegistryTest, DeleteKeyTakesItsSubkeysWithIt) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("\\A\\B\\C", true));
  reg.WriteString("deep", "1");
  ASSERT_TRUE(reg.OpenKey("\\A", false));
  reg.WriteString("top", "1");
  ASSERT_TRUE(reg.OpenKey("\\Keep", true));
  reg.CloseKey();
  // With no key open, "a" is resolved from the root and matches "A" regardless of case.
  EXPECT_TRUE(reg.DeleteKey("a"));
  EXPECT_FALSE(reg.KeyExists("\\A\\B\\C"));
  EXPECT_FALSE(reg.KeyExists("\\A"));
  EXPECT_TRUE(reg.KeyExists("\\Keep"));
  EXPECT_FALSE(reg.DeleteKey("\\A"));
  ASSERT_TRUE(reg.OpenKey("\\A\\B\\C", true));
  EXPECT_FALSE(reg.ValueExists("deep")) << "a made-again key starts empty";
  EXPECT_FALSE(reg.DeleteKey("\\")) << "the root key stays";

  ASSERT_TRUE(reg.OpenKey("\\Keep", false));
  reg.WriteInteger("x", 1);
  EXPECT_TRUE(reg.DeleteValue("X"));
  EXPECT_FALSE(reg.ValueExists("x"));
  EXPECT_FALSE(reg.DeleteValue("x"));
}

TEST_F(RegistryTest, KeyDeletedWhileOpenTakesNoNewSubkeys) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("\\Gone", true));
  TRegistry other;
  ASSERT_TRUE(other.DeleteKey("\\Gone"));
  // The relative path depends on the open key, which is gone, so OpenKey answers false even with
  // canCreate; CreateKey raises for the same reason.
  EXPECT_FALSE(reg.OpenKey("Sub", true));
  EXPECT_EQ(MessageOf([&] { reg.CreateKey("Sub2"); }), "Failed to create key Sub2");
  EXPECT_FALSE(other.KeyExists("\\Gone")) << "a subkey must not bring its deleted parent back";
  EXPECT_TRUE(reg.OpenKey("\\Gone\\Sub", true)) << "a path from the root makes it anew";
  EXPECT_TRUE(other.KeyExists("\\Gone\\Sub"));
}

TEST_F(RegistryTest, RootKeysAreKeptApart) {
  TRegistry user;
  ASSERT_TRUE(user.OpenKey("\\Software\\Zimra", true));
  user.WriteInteger("where", 1);
  TRegistry machine;
  machine.SetRootKey(HKEY_LOCAL_MACHINE);
  EXPECT_FALSE(machine.OpenKey("\\Software\\Zimra", false));
  ASSERT_TRUE(machine.OpenKey("\\Software\\Zimra", true));
  EXPECT_FALSE(machine.ValueExists("where"));
  machine.WriteInteger("where", 2);
  // A new object starts at HKEY_CURRENT_USER; reading 1 shows that the 2 written under the same
  // path in the other root did not replace it.
  TRegistry again;
  ASSERT_TRUE(again.OpenKey("\\Software\\Zimra", false));
  EXPECT_EQ(again.ReadInteger("where"), 1);
}

TEST_F(RegistryTest, TwoObjectsSeeEachOthersWritesAndLoseNone) {
  TRegistry one, two;
  ASSERT_TRUE(one.OpenKey("\\S", true));
  ASSERT_TRUE(two.OpenKey("\\S", false));
  one.WriteString("first", "1");
  // The key was opened by "two" before this value existed, so the read succeeds only if it picks
  // up the replaced file.
  EXPECT_EQ(two.ReadString("first"), "1");
  two.WriteString("second", "2");
  EXPECT_EQ(one.ReadString("second"), "2");
  one.WriteString("third", "3");  // from a cache that had not seen "second" when "third" was made
  std::vector<AnsiString> names;
  two.GetValueNames(names);
  EXPECT_EQ(names, (std::vector<AnsiString>{"first", "second", "third"}));
}

TEST_F(RegistryTest, TwoProcessesWritingAtOnceKeepEveryChange) {
  constexpr int kEach = 15;
  pid_t pid = fork();
  if (pid == 0) {
    int rc = 0;
    try {
      TRegistry reg;
      if (!reg.OpenKey("\\Shared", true)) rc = 1;
      for (int i = 0; i < kEach && rc == 0; ++i) reg.WriteInteger("child" + std::to_string(i), i);
    } catch (...) {
      rc = 2;
    }
    // _exit leaves at once, so the child runs neither the rest of this test nor TearDown, which
    // would delete the store under the parent. The exit code carries the result: 1 for a failed
    // open, 2 for an exception.
    _exit(rc);
  }
  // The child ends by itself; it is reaped on every path out of this test, a failed assertion included.
  struct TReaper {
    pid_t pid;
    int status = -1;
    int Join() {
      // Once the child is reaped pid becomes 0, so the destructor does not wait a second time. If
      // fork failed, pid is -1, nothing is waited for and status stays -1, which WIFEXITED rejects
      // below.
      if (pid > 0 && waitpid(pid, &status, 0) == pid) pid = 0;
      return status;
    }
    ~TReaper() { Join(); }
  } child{pid};
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("\\Shared", true));
  for (int i = 0; i < kEach; ++i) reg.WriteInteger("parent" + std::to_string(i), i);
  const int status = child.Join();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  TRegistry fresh;
  ASSERT_TRUE(fresh.OpenKey("\\Shared", false));
  std::vector<AnsiString> names;
  fresh.GetValueNames(names);
  // Both processes wrote 15 values under different names, so 30 must remain; a writer saving from
  // an outdated copy would drop some of the other's.
  EXPECT_EQ(names.size(), 2u * kEach);
  for (int i = 0; i < kEach; ++i) {
    EXPECT_EQ(fresh.ReadInteger("child" + std::to_string(i)), i);
    EXPECT_EQ(fresh.ReadInteger("parent" + std::to_string(i)), i);
  }
}

TEST_F(RegistryTest, DamagedStoreIsReportedOnceAndKeptAsideWhileANewOneBegins) {
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"no header", "K 80000001\nEND\n"},
      {"garbage", std::string("\x00\xFF\x13garbage", 10)},
      {"cut short", "ZIMRA-REGISTRY 1\nK 80000001 :A\nV 1 :x :abc\n"},
      {"cut mid-line", "ZIMRA-REGISTRY 1\nK 80000001 :A\nV 1 :x :ab"},
      {"bad escape", "ZIMRA-REGISTRY 1\nK 80000001 :A%G1\nEND\n"},
      {"escape cut", "ZIMRA-REGISTRY 1\nK 80000001 :A%4\nEND\n"},
      {"odd hex", "ZIMRA-REGISTRY 1\nK 80000001 :A\nV 3 :b ABC\nEND\n"},
      {"integer too big", "ZIMRA-REGISTRY 1\nK 80000001 :A\nV 4 :i 4294967296\nEND\n"},
      {"value before a key", "ZIMRA-REGISTRY 1\nV 1 :x :y\nEND\n"},
      {"unknown root", "ZIMRA-REGISTRY 1\nK 12 :A\nEND\n"},
      {"text after END", "ZIMRA-REGISTRY 1\nEND\nK 80000001 :A\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteStore(c.text);
    TRegistry reg;
    // The open raises even though it may create keys, so \A is not made by this call.
    const std::string message = MessageOf([&] { reg.OpenKey("\\A", true); });
    EXPECT_NE(message.find("is damaged (line"), std::string::npos) << message;
    const size_t at = message.find("kept as ");
    ASSERT_NE(at, std::string::npos) << message;
    // The path lies between "kept as ", which is 8 characters long, and " and a new"; changing the
    // wording of the message breaks this extraction.
    const std::string aside = message.substr(at + 8, message.find(" and a new") - at - 8);
    std::ifstream in(aside, std::ios::binary);
    std::stringstream kept;
    kept << in.rdbuf();
    EXPECT_EQ(kept.str(), c.text) << "the damaged file's bytes must stay for the user";
    // TearDown knows only the store and its lock, so the file moved aside has to be removed here
    // for the folder to be deletable.
    std::remove(aside.c_str());
    // The store works again: nothing of the damaged one is read, and a change is kept.
    EXPECT_FALSE(reg.KeyExists("\\A"));
    EXPECT_NO_THROW(reg.CreateKey("\\B"));
    // A separate, temporary object looks for the key, so it must have been written to the new
    // file.
    EXPECT_TRUE(TRegistry().KeyExists("\\B"));
    std::remove(RegistryStorePath().c_str());
  }
  // A store that parses is read as written: the text form is the one documented in the header.
  WriteStore("ZIMRA-REGISTRY 1\nK 80000001 :Software :%95%5C%8E%A6\nV 1 :a%20b :x%25y\nV 4 :n 4294967295\n"
             "V 3 :b 00FF\nV 3 :e -\nEND\n");
  // In the text above, %95%5C%8E%A6 spells the four bytes of 表示, with the 0x5C inside a name and
  // not as a separator. The decimal 4294967295 is the unsigned form of -1, 00FF is two bytes, and
  // a lone "-" stands for binary data of length 0.
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("\\software\\表示", false));
  EXPECT_EQ(reg.ReadString("a b"), "x%y");
  EXPECT_EQ(reg.ReadInteger("n"), -1);
  EXPECT_EQ(reg.GetDataSize("b"), 2);
  EXPECT_EQ(reg.GetDataSize("e"), 0);
}

}  // namespace
