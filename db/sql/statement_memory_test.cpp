// What a statement takes from the free store it gives back: the objects held there are counted (this test
// binary's operator new and delete count them), and running the same statement many times leaves the count
// where it was. The first runs fill the engine's own lasting tables (sessions, locales, files) and are not
// counted.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "db/sql/sql_test_support.h"

namespace {

std::atomic<long long> gLiveObjects{0};

}  // namespace

void* operator new(std::size_t Size) {
  void* p = std::malloc(Size != 0 ? Size : 1);
  if (p == nullptr) throw std::bad_alloc();
  gLiveObjects.fetch_add(1, std::memory_order_relaxed);
  return p;
}
void* operator new[](std::size_t Size) { return ::operator new(Size); }
void* operator new(std::size_t Size, const std::nothrow_t&) noexcept {
  void* p = std::malloc(Size != 0 ? Size : 1);
  if (p != nullptr) gLiveObjects.fetch_add(1, std::memory_order_relaxed);
  return p;
}
void* operator new[](std::size_t Size, const std::nothrow_t& Tag) noexcept { return ::operator new(Size, Tag); }
// Every form of delete gives the memory back through one routine, kept out of line: inlined where a test's
// own new and delete meet, its free would read to the compiler as freeing memory that new gave, which
// these replacements take from malloc.
__attribute__((noinline)) static void ReleaseCounted(void* P) noexcept {
  if (P == nullptr) return;
  gLiveObjects.fetch_sub(1, std::memory_order_relaxed);
  std::free(P);
}
void operator delete(void* P) noexcept { ReleaseCounted(P); }
void operator delete[](void* P) noexcept { ReleaseCounted(P); }
void operator delete(void* P, std::size_t) noexcept { ReleaseCounted(P); }
void operator delete[](void* P, std::size_t) noexcept { ReleaseCounted(P); }
void operator delete(void* P, const std::nothrow_t&) noexcept { ReleaseCounted(P); }
void operator delete[](void* P, const std::nothrow_t&) noexcept { ReleaseCounted(P); }

namespace {

class StatementMemoryTest : public sql_test::SqlTest {
 protected:
  StatementMemoryTest() {
    Session->SetPrivateDir(Folder);
    Run("CREATE TABLE t (id INTEGER, a INTEGER, PRIMARY KEY (id))");
    Run("CREATE TABLE u (k INTEGER, v INTEGER)");
    for (int i = 1; i <= 20; ++i) {
      Run("INSERT INTO t VALUES (" + std::to_string(i) + ", " + std::to_string(i % 6) + ")");
      Run("INSERT INTO u VALUES (" + std::to_string(i % 4) + ", " + std::to_string(i) + ")");
    }
  }

  void Run(const AnsiString& Sql) { sql_test::RunStatement(MemoryDatabase, Sql); }
};

// An IN sub-query evaluates the outer row's value again for each outer row from a copy of its expression:
// that copy goes with the statement.
TEST_F(StatementMemoryTest, InSubQueriesGiveBackTheCopiesOfTheirOuterValues) {
  const char* statements[] = {
      "SELECT id FROM t WHERE a IN (SELECT k FROM u)",
      "SELECT id FROM t WHERE a + 1 NOT IN (SELECT k FROM u WHERE v > 5)",
      "UPDATE t SET a = a WHERE id IN (SELECT v FROM u WHERE k = 1)",
  };
  for (const char* sql : statements) {
    SCOPED_TRACE(sql);
    for (int i = 0; i < 3; ++i) Run(sql);
    const long long before = gLiveObjects.load();
    for (int i = 0; i < 25; ++i) Run(sql);
    EXPECT_LT(gLiveObjects.load() - before, 25);
  }
}

}  // namespace
