// TDataCursor: the client side of the index requests. The server builds or drops the index; the client keeps
// its copy of the index definitions (which its keys and bookmarks are built from) in step with the server's.
#include "db/cursor/data_cursor.h"
#include "db/cursor/data_table.h"
#include "platform/rtl/strings.h"

namespace {

constexpr Word kRequestAddPrimaryIndex = 600;
constexpr Word kRequestAddSecondaryIndex = 610;
constexpr Word kRequestDeleteIndex = 620;
constexpr Word kRequestDeleteAllIndexes = 630;
// Servers from this version on take the second callback flag of an index build.
constexpr Integer kSecondCallbackFlagVersion = 42500;

}  // namespace

void TDataCursor::AddIndexRemote(TIndexDescriptor& Descriptor, bool Primary, bool CallbackFlagA, bool CallbackFlagB) {
  PrepareIndexDescriptor(Descriptor, Primary);
  RemoteRequest(
      Primary ? kRequestAddPrimaryIndex : kRequestAddSecondaryIndex,
      [&] {
        WriteRequestPosition();
        WriteRequestItem(Descriptor.Bytes(), kIndexDescriptorSize);
        WriteRequestBool(CallbackFlagA);
        if (GetServerVersion() >= kSecondCallbackFlagVersion) WriteRequestBool(CallbackFlagB);
      },
      [&] {
        if (Primary) {
          Table->DefinePrimaryIndex(Descriptor);
        } else {
          Table->AddSecondaryIndex(Descriptor);
        }
        ReadPosition();
      });
}

void TDataCursor::DeleteIndexRemote(const AnsiString& Name, bool All) {
  RemoteRequest(
      All ? kRequestDeleteAllIndexes : kRequestDeleteIndex,
      [&] {
        WriteRequestPosition();
        if (!All) WriteRequestText(Name);
      },
      [&] {
        ClearRange();
        const Integer count = Table->GetSecondaryIndexCount();
        if (All) {
          for (Integer slot = count; slot >= 0; --slot) Table->DeleteIndex(slot, true);
        } else {
          const AnsiString wanted = Trim(Name);
          for (Integer slot = 0; slot <= count; ++slot) {
            if (CompareText(Table->GetIndexDefinition(slot).Name(), wanted) != 0) continue;
            Table->DeleteIndex(slot, true);
            break;
          }
        }
        SelectIndex(kPrimaryIndexSlot);
        ReadPosition();
      });
}
