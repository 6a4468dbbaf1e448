#include "db/server/maintenance_requests.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "db/cursor/cursor_test_support.h"
#include "db/cursor/data_cursor.h"
#include "db/cursor/data_table.h"
#include "db/engine/data_session.h"
#include "db/engine/engine_errors.h"
#include "db/remote/remote_requests.h"
#include "db/server/remote_table_test_support.h"
#include "db/server/server_session.h"
#include "db/storage/engine_error.h"
#include "db/storage/field_keys.h"
#include "db/storage/index_descriptor.h"
#include "db/storage/locale_string_list.h"
#include "db/storage/table_header.h"
#include "platform/rtl/files.h"
#include "platform/rtl/string_list.h"

namespace {

using cursor_test::Field;
using cursor_test::Index;
using server_test::ByteItem;
using server_test::IntegerItem;
using server_test::TItems;
using server_test::TRawClient;
using server_test::WordItem;

std::vector<TFieldDescriptor> FoodFields(Word NameSize = 20) {
  return {Field(1, "Id", ftInteger), Field(2, "Name", ftString, NameSize), Field(3, "Kcal", ftInteger)};
}

std::vector<TIndexDescriptor> FoodIndexes() {
  std::vector<TIndexDescriptor> d(kIndexSlotCount);
  d[0] = Index("", {1}, true);
  d[1] = Index("ByName", {2});
  return d;
}

// Every record from the first: its fields as text, NULL as "-".
std::string Rows(TDataCursor* C) {
  std::string out;
  std::vector<Byte> r(C->RecordSize);
  C->SetToBegin();
  while (C->GetNextRecord(r.data()) == ROVADA_NONE) {
    out += " [";
    for (Integer n = 1; n <= C->FieldCount; ++n) {
      const TCursorField* f = C->GetFieldDefinition(n);
      bool isNull = false;
      if (f->DataType == ftString) {
        std::vector<char> text(static_cast<size_t>(f->Size) + 1, '\0');
        C->GetField(n, r.data(), isNull, text.data());
        out += isNull ? std::string("-") : std::string(text.data());
      } else {
        Integer value = 0;
        C->GetField(n, r.data(), isNull, &value);
        out += isNull ? std::string("-") : std::to_string(value);
      }
      if (n < C->FieldCount) out += " ";
    }
    out += "]";
  }
  return out;
}

template <typename T>
std::string Join(const std::vector<T>& Values) {
  std::ostringstream out;
  for (const T& v : Values) out << " " << v;
  return out.str();
}

// The table operations the programs reach through a cursor, each step written down with what it met.
class MaintenanceRequestsTest : public server_test::RemoteTableFixture {
 protected:
  MaintenanceRequestsTest() : RemoteTableFixture("srvmaint") {}

  // A closed, exclusive cursor named after the table, with its call-backs writing into the trace.
  TDataCursor* Closed(TDataDirectory* Database, const AnsiString& Table) {
    Cursors.push_back(new TDataCursor(Database));
    TDataCursor* c = Cursors.back();
    c->SetTableName(Table);
    c->Exclusive = true;
    Watch(c);
    return c;
  }
  // An open cursor that has the table to itself, as index changes want it.
  TDataCursor* Opened(TDataDirectory* Database, const AnsiString& Table) {
    Cursors.push_back(new TDataCursor(Database));
    TDataCursor* c = Cursors.back();
    c->SetTableName(Table);
    c->Exclusive = true;
    c->OpenCursor();
    Watch(c);
    return c;
  }
  void Watch(TDataCursor* C) {
    C->SetProgressCallback([this](TObject*, Integer Percent) { Percents.push_back(Percent); }, nullptr);
    C->SetMaintenanceProgressCallback([this](TObject*, const AnsiString&, Integer) { ++StatusCount; }, nullptr);
    C->SetMaintenanceLogCallback([this](TObject*, const AnsiString&) { ++LogLines; }, nullptr);
  }

  template <typename TAction>
  void Step(const char* Name, TAction Action) {
    Percents.clear();
    StatusCount = 0;
    LogLines = 0;
    Out << Name << ":";
    try {
      Action();
    } catch (const EEngineError& e) {
      Out << " error " << e.Info().Code;
    }
    if (!Percents.empty()) Out << " progress" << Join(Percents);
    if (StatusCount > 0) Out << " status " << StatusCount;
    if (LogLines > 0) Out << " log " << LogLines;
    Out << "\n";
  }

  void CreateFoods(TDataCursor* C, TStrings* StopWords = nullptr) {
    std::vector<TFieldDescriptor> fields = FoodFields();
    std::vector<TIndexDescriptor> indexes = FoodIndexes();
    C->CreateTable(0, 1, false, indexes.data(), 1, fields.data(), 3, true, TCharSet(), TCharSet(), StopWords, 0, 512,
                   4096, "foods", "", false, 2);
  }

  // The alteration to Fields (the two indexes kept); the data-lost question is answered with GoOn and,
  // after the first question, StopAsking.
  void Alter(TDataCursor* C, std::vector<TFieldDescriptor> Fields, bool GoOn, bool StopAsking) {
    C->SetDataLostCallback(
        [=](TObject*, Byte Cause, const AnsiString& Context, bool& Continue, bool& Stop) {
          Out << " lost " << static_cast<int>(Cause) << " " << Context;
          Continue = GoOn;
          Stop = StopAsking;
        },
        nullptr);
    std::vector<TIndexDescriptor> indexes = FoodIndexes();
    C->AlterTable(0, 1, 2, false, "", "foods", 4096, 512, -1, Fields.data(), static_cast<Integer>(Fields.size()),
                  indexes.data(), 1, nullptr, TCharSet(), TCharSet(), true, true, true);
  }

  // One script of table maintenance on the tables named T...; FilePath gives the path a text file of the
  // database's folder goes by for this kind of session.
  std::string RunScript(TDataDirectory* Database, const AnsiString& T,
                        const std::function<AnsiString(const AnsiString&)>& FilePath) {
    Out.str("");
    TDataCursor* foods = nullptr;
    Step("create", [&] {
      TStringList words;
      words.Add("と");
      words.Add("の");
      CreateFoods(Closed(Database, T), &words);
      foods = Opened(Database, T);
      const struct {
        Integer Id;
        const char* Name;
        Integer Kcal;
      } rows[] = {{1, "ごはん", 252}, {2, "みそ汁", 40}, {3, "焼き魚", 180}, {4, "ほうれん草のおひたし", 30},
                  {5, "りんご", 60}};
      for (const auto& row : rows) {
        std::vector<Byte> r(foods->RecordSize);
        foods->PutField(1, r.data(), false, false, &row.Id);
        foods->PutField(2, r.data(), false, false, row.Name);
        foods->PutField(3, r.data(), false, false, &row.Kcal);
        foods->AppendRecord(r.data(), false, false, false, false, true);
      }
      Out << Rows(foods);
      foods->LoadTextIndexParams();
      Out << " stop words " << foods->GetTextIndexStopWords()->CommaText();
    });
    if (foods == nullptr) return Out.str();
    Step("secondary index", [&] {
      TIndexDescriptor byKcal = Index("ByKcal", {3});
      foods->AddSecondaryIndex(byKcal, false, true, true);
      foods->SetIndexName("ByKcal");
      foods->SetToBegin();
      Out << " by kcal" << Join(cursor_test::NextIds(foods));
      foods->DeleteIndex("ByKcal");
      Out << " after delete " << cursor_test::EngineErrorCode([&] { foods->SetIndexName("ByKcal"); });
    });
    Step("unique index over a duplicate", [&] {
      TIndexDescriptor byName = Index("Unique", {3}, true);
      std::vector<Byte> r(foods->RecordSize);
      const Integer id = 6, kcal = 40;
      foods->PutField(1, r.data(), false, false, &id);
      foods->PutField(3, r.data(), false, false, &kcal);
      foods->AppendRecord(r.data(), false, false, false, false, true);
      foods->SetDataLostCallback(
          [&](TObject*, Byte Cause, const AnsiString& Context, bool& Continue, bool&) {
            Out << " lost " << static_cast<int>(Cause) << " " << Context;
            Continue = false;
          },
          nullptr);
      foods->AddSecondaryIndex(byName, false, true, true);
    });
    Step("stream", [&] {
      foods->SetIndexName("");
      Byte* block = nullptr;
      Integer length = 0;
      foods->SaveToStream(block, length, 1, 0);
      std::unique_ptr<Byte[]> owned(block);
      CreateFoods(Closed(Database, T + "_s"));
      TDataCursor* copy = Opened(Database, T + "_s");
      copy->LoadFromStream(block, length, 0, 1, 0);
      Out << Rows(copy);
    });
    Step("export and import", [&] {
      std::vector<TFieldDescriptor> fields = FoodFields();
      Out << " exported "
          << foods->ExportTable(FilePath(T + ".txt"), ',', fields.data(), 3, "yyyy/mm/dd", "hh:nn:ss", '.', true, true);
      CreateFoods(Closed(Database, T + "_i"));
      TDataCursor* imported = Opened(Database, T + "_i");
      Out << " imported "
          << imported->ImportTable(FilePath(T + ".txt"), ',', nullptr, 0, "yyyy/mm/dd", "hh:nn:ss", '.', true, true);
      Out << Rows(imported);
    });
    Step("copy", [&] {
      foods->CopyTable("", T + "_c", 1, true);
      TDataCursor* copy = Opened(Database, T + "_c");
      copy->SetIndexName("ByName");
      Out << Rows(copy);
    });
    foods->CloseCursor(false);
    Step("optimize", [&] {
      Closed(Database, T)->OptimizeTable("ByName", true, 1);
      // The records now lie in the order of their names.
      TDataCursor* c = Opened(Database, T);
      std::vector<Byte> r(c->RecordSize);
      c->SetToBegin();
      Out << " physical numbers";
      while (c->GetNextRecord(r.data()) == ROVADA_NONE) Out << " " << c->GetPhysicalRecordNo();
      c->CloseCursor(false);
    });
    Step("alter a field away and one in", [&] {
      Alter(Closed(Database, T), {Field(1, "Id", ftInteger), Field(2, "Name", ftString, 20), Field(4, "Note", ftString, 8)},
            true, false);
      TDataCursor* c = Opened(Database, T);
      Out << " fields " << c->FieldCount << Rows(c);
      c->CloseCursor(false);
    });
    Step("alter names shorter, stopped", [&] {
      Alter(Closed(Database, T), {Field(1, "Id", ftInteger), Field(2, "Name", ftString, 6), Field(3, "Note", ftString, 8)},
            false, false);
    });
    Step("alter names shorter, going on", [&] {
      Alter(Closed(Database, T), {Field(1, "Id", ftInteger), Field(2, "Name", ftString, 6), Field(3, "Note", ftString, 8)},
            true, true);
      TDataCursor* c = Opened(Database, T);
      Out << Rows(c);
      c->CloseCursor(false);
    });
    Step("verify", [&] { Out << " sound " << Closed(Database, T)->RepairTable(true, false, false, false, 1, 1); });
    Step("repair", [&] { Out << " sound " << Closed(Database, T)->RepairTable(false, false, false, true, 1, 1); });
    Step("upgrade", [&] { Closed(Database, T)->UpgradeTable(1, 1); });
    Step("all indexes away", [&] {
      TDataCursor* c = Opened(Database, T);
      c->DeleteAllIndexes();
      Out << " by name " << cursor_test::EngineErrorCode([&] { c->SetIndexName("ByName"); });
      Out << Rows(c);
      c->CloseCursor(false);
    });
    return Out.str();
  }

  std::ostringstream Out;
  std::vector<Integer> Percents;
  Integer StatusCount = 0;
  Integer LogLines = 0;
};

// The same script on a local session and on a remote one against the server: the same records, counts,
// call-backs and errors.
TEST_F(MaintenanceRequestsTest, AScriptOfTableMaintenanceRunsAlikeOnALocalAndARemoteSession) {
  const std::string local = RunScript(LocalDatabase, "lfoods", [this](const AnsiString& Name) { return Folder + Name; });
  const std::string remote = RunScript(RemoteDatabase(), "rfoods", [](const AnsiString& Name) { return Name; });
  EXPECT_EQ(local, remote);
  // The script did its work rather than meeting the same error on both sides.
  for (const char* seen : {"create: [1 ごはん 252]", "stop words と,の", "by kcal 4 2 5 3 1", "exported 6 imported 6",
                           "unique index over a duplicate: lost 1 Unique", "stopped: lost 4 Name error 10000",
                           "physical numbers 2 4 6 3 5 1", "sound 1 status", "by name 10022"}) {
    EXPECT_NE(std::string::npos, local.find(seen)) << seen << "\n" << local;
  }
}

}  // namespace
