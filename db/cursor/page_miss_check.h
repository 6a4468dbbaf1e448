// TPageMissCheck: the change check of a positioning read's page miss, a level of the table read lock taken
// before the page is read from disk and given back after it unless the cursor keeps it. Private to the
// cursor's navigation sources.
#pragma once

#include "db/cursor/data_table.h"
#include "db/storage/buffered_file.h"
#include "platform/rtl/sys_types.h"

class TPageMissCheck final : public TBufferCursor {
 public:
  explicit TPageMissCheck(TDataTable& Table) : FTable(Table), FDepth(Table.ReadLockDepth()) {}
  ~TPageMissCheck() override { GiveBack(); }
  TPageMissCheck(const TPageMissCheck&) = delete;
  TPageMissCheck& operator=(const TPageMissCheck&) = delete;
  bool CheckTableChanged() override { return FTable.ReadLockAndCheck(); }
  Integer GetReadAheadCount(Integer /*Count*/, Integer /*Direction*/) override { return 1; }
  Integer GetBlobReadAheadCount(Integer /*Count*/) override { return 1; }
  // The levels taken here stay held: their holder gives them back.
  void Keep() { FDepth = FTable.ReadLockDepth(); }
  void GiveBack() {
    for (Integer level = FTable.ReadLockDepth(); level > FDepth; --level) FTable.ReadUnlock();
  }

 private:
  TDataTable& FTable;
  Integer FDepth;
};
