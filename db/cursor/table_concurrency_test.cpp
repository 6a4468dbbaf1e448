// Two processes writing one table: a second process of this test binary (started with an argument list,
// waiting on a pipe for the start signal) appends its share of the records while this process appends its
// own; afterwards every record must be in the table exactly once, reachable through every index.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "cmake/test_child.h"
#include "db/cursor/cursor_test_support.h"
#include "db/cursor/data_cursor.h"
#include "db/engine/engine_errors.h"
#include "db/storage/field_keys.h"
#include "platform/rtl/host_path.h"

namespace {

constexpr const char* kChildVariable = "CURSOR_CONCURRENT_APPEND";
constexpr Integer kShare = 150;

cursor_test::TTableSpec SharedSpec() {
  cursor_test::TTableSpec spec;
  spec.Fields = {cursor_test::Field(1, "Id", ftInteger), cursor_test::Field(2, "Writer", ftInteger)};
  spec.Secondary = {cursor_test::Index("ById", {1}, true)};
  spec.IndexPageSize = 1024;  // small pages: both writers split pages while the other one writes
  return spec;
}

// Appends the records First .. First + Count - 1 of Writer through a shared cursor, one write unit each.
void AppendShare(TDataDirectory* Database, Integer Writer, Integer First, Integer Count) {
  TDataCursor c(Database);
  c.SetTableName("Shared");
  c.OpenCursor();
  std::vector<Byte> r(c.RecordSize);
  for (Integer id = First; id < First + Count; ++id) {
    c.InitRecord(r.data());
    c.PutField(1, r.data(), false, false, &id);
    c.PutField(2, r.data(), false, false, &Writer);
    c.AppendRecord(r.data(), false, false, false, false, true);
  }
  c.CloseCursor(false);
}

class TableConcurrencyTest : public cursor_test::CursorTest {};

TEST_F(TableConcurrencyTest, TwoProcessesAppendingToOneTableKeepEveryRecordOnce) {
  MakeTable("Shared", SharedSpec(), FolderDatabase);

  int go[2];
  ASSERT_EQ(0, pipe(go));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, go[0], STDIN_FILENO);
  posix_spawn_file_actions_addclose(&actions, go[1]);
  // The child names the folder by its host path: each test process has a drive C: of its own.
  const pid_t child =
      StartChildTest("TableConcurrencyChild.AppendsItsShareWhenStarted", kChildVariable, HostPath(Folder), &actions);
  posix_spawn_file_actions_destroy(&actions);
  close(go[0]);
  ASSERT_NE(0, child);

  // Both start together: the child appends as soon as it reads the signal.
  const char signal = 'g';
  ASSERT_EQ(1, write(go[1], &signal, 1));
  close(go[1]);
  AppendShare(FolderDatabase, 1, 1, kShare);
  EXPECT_EQ(0, WaitForChildTest(child));

  TDataCursor* c = OpenCursor("Shared", FolderDatabase);
  EXPECT_EQ(2 * kShare, c->GetTableRecordCount());
  for (Integer slot : {0, 1}) {
    SCOPED_TRACE(slot);
    c->SetIndexNo(slot);
    c->SetToBegin();
    std::map<Integer, Integer> seen;
    std::vector<Byte> r(c->RecordSize);
    while (c->GetNextRecord(r.data()) == ROVADA_NONE) {
      Integer id = 0, writer = 0;
      bool isNull = false;
      c->GetField(1, r.data(), isNull, &id);
      c->GetField(2, r.data(), isNull, &writer);
      EXPECT_EQ(id <= kShare ? 1 : 2, writer) << id;
      ++seen[id];
    }
    EXPECT_EQ(static_cast<size_t>(2 * kShare), seen.size());
    for (const auto& s : seen) EXPECT_EQ(1, s.second) << s.first;
  }
}

// The second writer: runs only inside the process the test above starts.
class TableConcurrencyChild : public ::testing::Test {};

TEST_F(TableConcurrencyChild, AppendsItsShareWhenStarted) {
  const char* folder = std::getenv(kChildVariable);
  if (folder == nullptr) GTEST_SKIP() << "only run by the two-process append test";
  char signal = 0;
  ASSERT_EQ(1, read(STDIN_FILENO, &signal, 1));
  InstallDataTableFactory();
  TDataEngine engine;
  TDataSession* session = engine.CreateSession();
  TDataDirectory* database = session->OpenDataDirectory("Shop", WinPath(folder) + "\\");
  AppendShare(database, 2, kShare + 1, kShare);
  engine.FreeSessions();
}

}  // namespace
