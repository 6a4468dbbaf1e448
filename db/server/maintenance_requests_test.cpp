/*
 * Drives the maintenance handlers from both ends: through cursors of a remote session, and through
 * a raw client that sends hand-built items. The script test runs one sequence of table operations
 * on a local and on a remote session and compares the two traces as text, so call-backs, error
 * codes and records must agree word for word. The raw tests send the cursor handle first and then
 * the items in the order the handler reads them, varying the content, the rights or the client
 * version. Both sides work on tables of the same folder, so a result reached over the server can
 * be checked locally.
 */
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
#include "db/server/session_requests.h"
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

// The field numbers 1 to 3 are the ones the tests pass to PutField and GetField, so a changed
// order here has to be followed there.
std::vector<TFieldDescriptor> FoodFields(Word NameSize = 20) {
  return {Field(1, "Id", ftInteger), Field(2, "Name", ftString, NameSize), Field(3, "Kcal", ftInteger)};
}

// The array has all kIndexSlotCount entries although two are filled: besides slots 0 to the
// secondary count, a table definition also carries the text index, which lies in a slot of its
// own. Callers pass a secondary count of 1, for ByName.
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
  // Any result but ROVADA_NONE ends the walk, so a read error shortens the text in the same way as
  // the end of the table.
  while (C->GetNextRecord(r.data()) == ROVADA_NONE) {
    out += " [";
    for (Integer n = 1; n <= C->FieldCount; ++n) {
      const TCursorField* f = C->GetFieldDefinition(n);
      bool isNull = false;
      if (f->DataType == ftString) {
        // One byte more than the field's size, zero-filled, so that a text filling the field still
        // ends in a terminator.
        std::vector<char> text(static_cast<size_t>(f->Size) + 1, '\0');
        C->GetField(n, r.data(), isNull, text.data());
        out += isNull ? std::string("-") : std::string(text.data());
      } else {
        // Fields other than strings are read as a 4-byte Integer, which fits the ftInteger fields
        // used here; a field of another type needs a branch of its own.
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

// Puts a space before each value, so the result can follow a label directly: 4, 2, 5 gives " 4 2
// 5" and an empty list gives nothing.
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

 public:
  // Makes the fixture's ServerDatabase reachable for TRawCursor, which does not derive from the
  // fixture.
  LongWord ServerDatabaseOf(LongWord SessionID, LongWord Rights) { return ServerDatabase(SessionID, Rights); }

 protected:

  // A closed, exclusive cursor named after the table, with its call-backs writing into the trace.
  TDataCursor* Closed(TDataDirectory* Database, const AnsiString& Table) {
    // The cursor stays in the fixture's Cursors, and the steps use the pointer without deleting
    // it.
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
    // The call-backs are set after the open, so the trace holds only what later operations report.
    Watch(c);
    return c;
  }
  // Keeps the percent values themselves, but of status messages and log lines only the number. The
  // lambdas write into the fixture's members, which Step clears before each action.
  void Watch(TDataCursor* C) {
    C->SetProgressCallback([this](TObject*, Integer Percent) { Percents.push_back(Percent); }, nullptr);
    C->SetMaintenanceProgressCallback([this](TObject*, const AnsiString&, Integer) { ++StatusCount; }, nullptr);
    C->SetMaintenanceLogCallback([this](TObject*, const AnsiString&) { ++LogLines; }, nullptr);
  }

  // Runs one action and writes one line of trace: the name, whatever the action wrote, then an
  // engine error's code and the call-backs it met. An engine error ends only its own step, so the
  // script goes on; any other exception passes through. A stopped alteration, for example, gives
  // "alter names shorter, stopped: lost 4 Name error 10000", followed by any progress.
  template <typename TAction>
  void Step(const char* Name, TAction Action) {
    // Cleared for each step, so that call-backs are counted for the operation that caused them.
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

  // Replaces a table of the same name, since the overwrite argument is true. Null StopWords leaves
  // the choice of words to the engine. The counts 1 and 3 are the secondary indexes and the fields
  // and must match FoodIndexes and FoodFields.
  void CreateFoods(TDataCursor* C, TStrings* StopWords = nullptr) {
    std::vector<TFieldDescriptor> fields = FoodFields();
    std::vector<TIndexDescriptor> indexes = FoodIndexes();
    C->CreateTable(0, 1, false, indexes.data(), 1, fields.data(), 3, true, TCharSet(), TCharSet(), StopWords, 0, 512,
                   4096, "foods", "", false, 2);
  }

  // The alteration to Fields (the two indexes kept); the data-lost question is answered with GoOn and,
  // after the first question, StopAsking.
  void Alter(TDataCursor* C, std::vector<TFieldDescriptor> Fields, bool GoOn, bool StopAsking) {
    // The answers are captured by value because the call-back stays on the cursor after Alter has
    // returned and its parameters are gone.
    C->SetDataLostCallback(
        [=](TObject*, Byte Cause, const AnsiString& Context, bool& Continue, bool& Stop) {
          Out << " lost " << static_cast<int>(Cause) << " " << Context;
          Continue = GoOn;
          Stop = StopAsking;
        },
        nullptr);
    std::vector<TIndexDescriptor> indexes = FoodIndexes();
    // Null stop words keep those the table has. The last three arguments ask for no backup, for
    // progress and for the data-lost question; the question has to be wanted here as well as
    // having its call-back set.
    C->AlterTable(0, 1, 2, false, "", "foods", 4096, 512, -1, Fields.data(), static_cast<Integer>(Fields.size()),
                  indexes.data(), 1, nullptr, TCharSet(), TCharSet(), true, true, true);
  }

  // One script of table maintenance on the tables named T...; FilePath gives the path a text file of the
  // database's folder goes by for this kind of session.
  std::string RunScript(TDataDirectory* Database, const AnsiString& T,
                        const std::function<AnsiString(const AnsiString&)>& FilePath) {
    // The fixture's trace is shared by both runs, so it is emptied for the returned text to hold
    // this run alone.
    Out.str("");
    TDataCursor* foods = nullptr;
    Step("create", [&] {
      TStringList words;
      words.Add("と");
      words.Add("の");
      CreateFoods(Closed(Database, T), &words);
      {
        // Opened on the local database in the remote run too, so the stop words are read from the
        // table as stored and not through the connection. The block ends the cursor before the
        // table is opened exclusively below.
        TDataCursor check(LocalDatabase);
        check.SetTableName(T);
        check.OpenCursor();
        check.LoadTextIndexParams();
        Out << " stop words " << check.GetTextIndexStopWords()->CommaText();
      }
      foods = Opened(Database, T);
      const struct {
        Integer Id;
        const char* Name;
        Integer Kcal;
      } rows[] = {{1, "ごはん", 252}, {2, "みそ汁", 40}, {3, "焼き魚", 180}, {4, "ほうれん草のおひたし", 30},
                  {5, "りんご", 60}};
      for (const auto& row : rows) {
        // A fresh zeroed buffer for each row, so nothing of the previous record carries over.
        std::vector<Byte> r(foods->RecordSize);
        foods->PutField(1, r.data(), false, false, &row.Id);
        foods->PutField(2, r.data(), false, false, row.Name);
        foods->PutField(3, r.data(), false, false, &row.Kcal);
        foods->AppendRecord(r.data(), false, false, false, false, true);
      }
      Out << Rows(foods);
    });
    // Stays null when the create step met an error; the steps that follow all need the open table.
    if (foods == nullptr) return Out.str();
    Step("secondary index", [&] {
      TIndexDescriptor byKcal = Index("ByKcal", {3});
      foods->AddSecondaryIndex(byKcal, false, true, true);
      // Ordered by Kcal, the values 30, 40, 60, 180 and 252 belong to Ids 4, 2, 5, 3 and 1, hence
      // "by kcal 4 2 5 3 1". After the deletion, selecting the index again must give an error
      // code.
      foods->SetIndexName("ByKcal");
      foods->SetToBegin();
      Out << " by kcal" << Join(cursor_test::NextIds(foods));
      foods->DeleteIndex("ByKcal");
      Out << " after delete " << cursor_test::EngineErrorCode([&] { foods->SetIndexName("ByKcal"); });
    });
    Step("unique index over a duplicate", [&] {
      TIndexDescriptor byName = Index("Unique", {3}, true);
      std::vector<Byte> r(foods->RecordSize);
      // Id 6 gets the 40 Kcal that Id 2 already has, so a unique index over field 3 cannot hold
      // both. Its name is not set. The record is appended before the index build and stays when
      // the build is refused, which is why the later steps export and import 6 records.
      const Integer id = 6, kcal = 40;
      foods->PutField(1, r.data(), false, false, &id);
      foods->PutField(3, r.data(), false, false, &kcal);
      foods->AppendRecord(r.data(), false, false, false, false, true);
      foods->SetDataLostCallback(
          [&](TObject*, Byte Cause, const AnsiString& Context, bool& Continue, bool&) {
            Out << " lost " << static_cast<int>(Cause) << " " << Context;
            // Refuses to go on, so the build stops and the index must not come into being at the
            // cost of a record.
            Continue = false;
          },
          nullptr);
      foods->AddSecondaryIndex(byName, false, true, true);
    });
    Step("stream", [&] {
      // The empty name is the one FoodIndexes gives to slot 0, so the stream is saved with the
      // table on its Id index.
      foods->SetIndexName("");
      Byte* block = nullptr;
      Integer length = 0;
      foods->SaveToStream(block, length, 1, 0);
      // SaveToStream hands over an array that the caller must free. The owner lives to the end of
      // the step, so block stays valid for the load below.
      std::unique_ptr<Byte[]> owned(block);
      CreateFoods(Closed(Database, T + "_s"));
      TDataCursor* copy = Opened(Database, T + "_s");
      copy->LoadFromStream(block, length, 0, 1, 0);
      Out << Rows(copy);
    });
    Step("export and import", [&] {
      // The export lists its three fields, while the import passes no list at all; both have the
      // header line switched on. The file name is the same for both and goes through FilePath,
      // because the two kinds of session take it in different forms.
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
      // The empty target keeps the copy in the cursor's own database. Indexes are copied along,
      // which the selection of ByName on the copy then proves.
      foods->CopyTable("", T + "_c", 1, true);
      TDataCursor* copy = Opened(Database, T + "_c");
      copy->SetIndexName("ByName");
      Out << Rows(copy);
    });
    // The steps from here on open the table exclusively with new cursors, so this one has to let
    // go of it first. Each later step closes the cursor it opened for the same reason.
    foods->CloseCursor(false);
    Step("optimize", [&] {
      Closed(Database, T)->OptimizeTable("ByName", true, 1);
      // The records now lie in the order of their names.
      TDataCursor* c = Opened(Database, T);
      std::vector<Byte> r(c->RecordSize);
      c->SetToBegin();
      // The walk goes by Id while the records lie by name. The nameless Id 6 comes first, then Ids
      // 1, 4, 2, 5 and 3, so Ids 1 to 6 have the physical numbers 2, 4, 6, 3, 5 and 1.
      Out << " physical numbers";
      while (c->GetNextRecord(r.data()) == ROVADA_NONE) Out << " " << c->GetPhysicalRecordNo();
      c->CloseCursor(false);
    });
    Step("alter a field away and one in", [&] {
      // Kcal, field 3, is left out and Note comes in as number 4, so it is not taken for the
      // dropped field. The later alterations list Note as number 3.
      Alter(Closed(Database, T), {Field(1, "Id", ftInteger), Field(2, "Name", ftString, 20), Field(4, "Note", ftString, 8)},
            true, false);
      TDataCursor* c = Opened(Database, T);
      Out << " fields " << c->FieldCount << Rows(c);
      c->CloseCursor(false);
    });
    Step("alter names shorter, stopped", [&] {
      // Name shrinks from 20 to 6 while longer names are stored, which raises the data-lost
      // question with cause 4. The answer is no, so the alteration ends in error 10000 and the
      // next step can try the same one again.
      Alter(Closed(Database, T), {Field(1, "Id", ftInteger), Field(2, "Name", ftString, 6), Field(3, "Note", ftString, 8)},
            false, false);
    });
    Step("alter names shorter, going on", [&] {
      // Going on accepts the shortened names, and stop-asking keeps the question from being put
      // again for the names that follow.
      Alter(Closed(Database, T), {Field(1, "Id", ftInteger), Field(2, "Name", ftString, 6), Field(3, "Note", ftString, 8)},
            true, true);
      TDataCursor* c = Opened(Database, T);
      Out << Rows(c);
      c->CloseCursor(false);
    });
    // Verifies only, without rebuilding indexes; the next step repairs with the rebuild switched
    // on. The result prints as 1 for a sound table.
    Step("verify", [&] { Out << " sound " << Closed(Database, T)->RepairTable(true, false, false, false, 1, 1); });
    Step("repair", [&] { Out << " sound " << Closed(Database, T)->RepairTable(false, false, false, true, 1, 1); });
    Step("upgrade", [&] { Closed(Database, T)->UpgradeTable(1, 1); });
    Step("all indexes away", [&] {
      TDataCursor* c = Opened(Database, T);
      c->DeleteAllIndexes();
      // With the indexes gone the name must be refused with 10022, while the records can still be
      // read in full.
      Out << " by name " << cursor_test::EngineErrorCode([&] { c->SetIndexName("ByName"); });
      Out << Rows(c);
      c->CloseCursor(false);
    });
    return Out.str();
  }

  // The one trace that Step, the call-backs and the script's actions write into, in the order
  // things happen.
  std::ostringstream Out;
  std::vector<Integer> Percents;
  Integer StatusCount = 0;
  Integer LogLines = 0;
};

// The same script on a local session and on a remote one against the server: the same records, counts,
// call-backs and errors.
TEST_F(MaintenanceRequestsTest, AScriptOfTableMaintenanceRunsAlikeOnALocalAndARemoteSession) {
  // A local session takes the full path of the text file.
  const std::string local = RunScript(LocalDatabase, "lfoods", [this](const AnsiString& Name) { return Folder + Name; });
  // The remote session sends a bare name: the server refuses a name with a folder in it and puts
  // the database's folder in front itself.
  const std::string remote = RunScript(RemoteDatabase(), "rfoods", [](const AnsiString& Name) { return Name; });
  EXPECT_EQ(local, remote);
  // The script did its work rather than meeting the same error on both sides.
  for (const char* seen : {"create: stop words と,の [1 ごはん 252]", "by kcal 4 2 5 3 1", "exported 6 imported 6",
                           "unique index over a duplicate: lost 1 Unique", "stopped: lost 4 Name error 10000",
                           "physical numbers 2 4 6 3 5 1", "sound 1 status", "by name 10022"}) {
    EXPECT_NE(std::string::npos, local.find(seen)) << seen << "\n" << local;
  }
}

// A raw client logged in with the database "data" at Rights, and a cursor of it, open on Table unless
// Table is empty.
struct TRawCursor {
  TRawCursor(MaintenanceRequestsTest& Test, TDataEngine& Engine, Integer Port, LongWord Rights,
             const AnsiString& Table = "", Int64 Version = 42800)
      : Client(Engine, Port) {
    // The version decides which items the server expects, so it is set before the connection is
    // made and is the same in both places.
    Client.Version = Version;
    EXPECT_NE(0u, Client.Connect(false, Version));
    EXPECT_EQ(0, Client.Login());
    Database = Test.ServerDatabaseOf(Client.SessionID, Rights);
    EXPECT_EQ(0, Client.Exchange(REQUEST_CREATECURSOR, {IntegerItem(static_cast<Integer>(Database))}));
    // The handle is in the reply to the create request and is taken out before the next exchange.
    Cursor = Client.Packet().ReadReplyInteger();
    // With an empty Table the cursor stays closed, so that a test can send its own open request
    // and check the answer.
    if (!Table.empty()) Client.Exchange(REQUEST_OPENCURSOR, {IntegerItem(Cursor), Table, ByteItem(0), ByteItem(0)});
  }
  // The cursor handle followed by Items.
  TItems With(const TItems& Items) const {
    // The handlers read the handle before anything else.
    TItems all{IntegerItem(Cursor)};
    all.insert(all.end(), Items.begin(), Items.end());
    return all;
  }
  TRawClient Client;
  LongWord Database = 0;
  Integer Cursor = 0;
};

// The same raw layout of kFieldDescriptorSize bytes that the server loads a field definition from.
std::string FieldItem(const TFieldDescriptor& Field) {
  std::string raw(kFieldDescriptorSize, '\0');
  SaveFieldDescriptor(Field, reinterpret_cast<Byte*>(&raw[0]));
  return raw;
}

// The position a client sends before it has moved: an empty key, before the first record.
const TItems kStartPosition{std::string(4, '\0'), ByteItem(1), ByteItem(0)};

// Left is taken by value, so joining onto kStartPosition leaves the constant unchanged.
TItems operator+(TItems Left, const TItems& Right) {
  Left.insert(Left.end(), Right.begin(), Right.end());
  return Left;
}

// Import and export of FileName, of the field Id.
TItems TransferItems(const std::string& FileName) {
  // The final zero turns progress off, so the reply is not preceded by call-backs that the client
  // would have to answer.
  return kStartPosition + TItems{FileName,    ByteItem(','), WordItem(1), FieldItem(Field(1, "Id", ftInteger)),
                                 "yyyy/mm/dd", "hh:nn:ss",   ByteItem('.'), ByteItem(1), ByteItem(0)};
}

// A create request up to the field count: the options and defaults, then Definition.
TItems CreateItems(const TItems& Words, const TItems& Definition) {
  // Words holds the stop-word count and the words, with a count of -1 for none sent. It stands
  // between the auto-increment value and the two character sets; the overwrite flag comes just
  // before Definition. The items have to keep this order, since the server reads them one after
  // another.
  return TItems{"made", ByteItem(0), IntegerItem(0), WordItem(1), WordItem(0), ByteItem(0), "", "",
                IntegerItem(4096), IntegerItem(512), IntegerItem(0)} +
         Words + TItems{"", "", ByteItem(1)} + Definition;
}

TEST_F(MaintenanceRequestsTest, HostileRequestsGetAnErrorReplyAndTheServerKeepsServing) {
  CreateTable("foods", FoodFields(), FoodIndexes(), 1);
  // All rights are granted, so a refusal comes from the check of the items and not from a missing
  // right.
  TRawCursor raw(*this, Engine, Port(), TConfiguration::GetAllRights(), "foods");
  TRawClient& client = raw.Client;
  const std::string oneField = FieldItem(Field(1, "Id", ftInteger));
  const std::string index(kIndexDescriptorSize, '\0');
  struct TCase {
    const char* Name;
    Word Code;
    TItems Items;
  };
  // Each case is well formed up to the one item that must be refused. The stream case, for
  // example, announces 1 << 30 bytes but carries 8, and the stop-word case announces as many words
  // and holds none, so reading fails on the first. The altered cursor is refused because
  // TRawCursor has already opened it.
  const std::vector<TCase> cases = {
      {"export to the parent folder", REQUEST_EXPORTTABLE, TransferItems("..\\x")},
      {"export to a drive", REQUEST_EXPORTTABLE, TransferItems("C:\\x")},
      {"export into a sub-folder", REQUEST_EXPORTTABLE, TransferItems("sub\\x")},
      {"export to a host path", REQUEST_EXPORTTABLE, TransferItems("/tmp/x")},
      {"export to no name", REQUEST_EXPORTTABLE, TransferItems("")},
      {"import from a drive", REQUEST_IMPORTTABLE, TransferItems("C:\\x")},
      {"copy into a folder of the server", REQUEST_COPYTABLE, {"C:\\elsewhere", "copied", ByteItem(1), ByteItem(0)}},
      {"field count above a table's", REQUEST_CREATETABLE, CreateItems({IntegerItem(-1)}, {WordItem(5000)})},
      {"index count above the slots", REQUEST_CREATETABLE,
       CreateItems({IntegerItem(-1)}, {WordItem(1), oneField, ByteItem(40)})},
      {"stop words the request does not hold", REQUEST_CREATETABLE,
       CreateItems({IntegerItem(1 << 30)}, {WordItem(1), oneField, ByteItem(0), index, index})},
      {"alter of an open cursor", REQUEST_ALTERTABLE, {"foods"}},
      {"stream shorter than its length", REQUEST_LOADFROMSTREAM,
       kStartPosition + TItems{IntegerItem(1 << 30), std::string(8, 'x'), ByteItem(0), ByteItem(0), ByteItem(0)}},
      {"stream of a negative length", REQUEST_LOADFROMSTREAM,
       kStartPosition + TItems{IntegerItem(-1), "", ByteItem(0), ByteItem(0), ByteItem(0)}},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(ROVADA_REMOTEINVREQUEST, client.Exchange(c.Code, raw.With(c.Items))) << c.Name;
    // A harmless request on the same cursor must still work after each refusal, which shows that
    // the connection and the open cursor have survived it.
    EXPECT_EQ(0, client.Exchange(REQUEST_SETTOBEGIN, raw.With({}))) << "after " << c.Name;
  }
  EXPECT_FALSE(FileExists(Folder + "..\\x"));
  EXPECT_FALSE(FileExists("C:\\x"));
  // The create cases all name the table "made"; their items are refused while being read, before
  // the cursor's CreateTable is reached.
  EXPECT_FALSE(LocalDatabase->TableExists("made", false, false));
  EXPECT_FALSE(LocalDatabase->TableExists("copied", false, false));
  // A plain name lands in the database's folder.
  EXPECT_EQ(0, client.Exchange(REQUEST_EXPORTTABLE, raw.With(TransferItems("plain.txt"))));
  EXPECT_TRUE(FileExists(Folder + "plain.txt"));
}

// The password of an encrypted table comes with the table info to clients from 4.16 on, and a remote
// session opens and reads the table.
TEST_F(MaintenanceRequestsTest, ARemoteOpenOfAnEncryptedTableGetsItsPasswordFromVersion41600) {
  Local->AddPassword("kome");
  TDataCursor* maker = Closed(LocalDatabase, "secret");
  std::vector<TFieldDescriptor> fields = FoodFields();
  std::vector<TIndexDescriptor> indexes = FoodIndexes();
  // The third argument is true here, unlike in CreateFoods, and the records are then appended
  // without a separate OpenCursor.
  maker->CreateTable(0, 1, true, indexes.data(), 1, fields.data(), 3, true, TCharSet(), TCharSet(), nullptr, 0, 512,
                     4096, "", "kome", true, 0);
  std::vector<Byte> r(maker->RecordSize);
  const Integer id = 7;
  maker->PutField(1, r.data(), false, false, &id);
  maker->PutField(2, r.data(), false, false, "梅干し");
  maker->AppendRecord(r.data(), false, false, false, false, true);
  // The maker holds the table exclusively, so it is closed before the remote sessions open it.
  maker->CloseCursor(false);

  TDataDirectory* remote = RemoteDatabase();
  // The remote session needs the password of its own; the one added to the local session does not
  // reach it.
  dynamic_cast<TDataSession*>(remote->Session())->AddPassword("kome");
  TDataCursor* c = Open(remote, "secret");
  EXPECT_EQ("kome", c->Table->GetPasswordText());
  EXPECT_EQ(" [7 梅干し -]", Rows(c));

  // Before 41600 the item after the header is the block of three field definitions. From 41600 on
  // the password comes in between, and 4 is the length of its text.
  const struct {
    Int64 Version;
    Integer AfterHeader;  // the length of the item after the data header
  } versions[] = {{41500, 3 * kFieldDescriptorSize}, {41600, 4}};
  for (const auto& v : versions) {
    SCOPED_TRACE(v.Version);
    TRawCursor raw(*this, Engine, Port(), TConfiguration::GetAllRights(), "", v.Version);
    // The raw client has no session object to hold a password, so it is added to its session on
    // the server.
    Server->FindSession(raw.Client.SessionID)->DataSession()->AddPassword("kome");
    ASSERT_EQ(0, raw.Client.Exchange(REQUEST_OPENCURSOR, raw.With({"secret", ByteItem(0), ByteItem(0)})));
    TRemotePacket& reply = raw.Client.Packet();
    std::vector<Byte> item(kTableHeaderSize);
    // Steps over two one-byte items and the table header, checking each length, to arrive at the
    // item in question.
    for (Integer length : {1, 1, kTableHeaderSize}) EXPECT_EQ(length, reply.ReadReplyItem(item.data(), length));
    EXPECT_EQ(v.AfterHeader, reply.NextReplyItemLength());
  }
}

// Every request that needs a right checks it right after its handle: with only the handle sent, a user
// without the right gets 11288 and one with every right meets the missing items instead. (The result
// requests name a statement first and have tests of their own.)
TEST_F(MaintenanceRequestsTest, EveryRequestChecksItsRightRightAfterItsHandle) {
  std::vector<Word> codes;
  for (Integer code = 0; code <= 2000; ++code) {
    const Word c = static_cast<Word>(code);
    if (RequestRight(c) >= 0 && c != REQUEST_SAVERESULT && Server->MainRequests().Find(c) != nullptr) codes.push_back(c);
  }
  // Guards against passing with nothing tested, should the table of handlers be empty or the
  // rights lookup find none.
  ASSERT_GE(codes.size(), 20u);
  // Backup, backup info and restore start with a database handle, the other requests with a cursor
  // handle.
  const auto handleOf = [](const TRawCursor& Raw, Word Code) {
    const bool database = Code == REQUEST_BACKUP || Code == REQUEST_BACKUPINFO || Code == REQUEST_RESTORE;
    return IntegerItem(static_cast<Integer>(database ? Raw.Database : static_cast<LongWord>(Raw.Cursor)));
  };
  TRawCursor all(*this, Engine, Port(), TConfiguration::GetAllRights());
  for (Integer right = 0; right <= 10; ++right) {
    SCOPED_TRACE(right);
    // All rights but one: for right 3 the bit 1 << 3 is cleared.
    TRawCursor lacking(*this, Engine, Port(), TConfiguration::GetAllRights() & ~(1u << right));
    for (Word code : codes) {
      const bool needed = RequestRight(code) == right;
      const Word reply = lacking.Client.Exchange(code, {handleOf(lacking, code)});
      // Holds in both directions: the request is refused for its own missing right and not for the
      // lack of another one.
      EXPECT_EQ(needed, reply == ROVADA_REMOTENOTAUTH) << code;
      // The replies to the client with all rights do not depend on the round, so one pass over the
      // codes is enough.
      if (right == 0) {
        EXPECT_NE(ROVADA_REMOTENOTAUTH, all.Client.Exchange(code, {handleOf(all, code)})) << code;
      }
    }
  }
}

// A change stream whose first change meets a key violation is loaded into a local table and into the same
// table over the server: the record-error questions, the client's answers and the records left match.
TEST_F(MaintenanceRequestsTest, RecordErrorsOfAChangeStreamAreAskedOfTheRemoteClient) {
  // Kcal is left unset and shows as "-" in Rows.
  auto append = [](TDataCursor* C, Integer Id, const char* Name) {
    std::vector<Byte> r(C->RecordSize);
    C->PutField(1, r.data(), false, false, &Id);
    C->PutField(2, r.data(), false, false, Name);
    C->AppendRecord(r.data(), false, false, false, false, true);
  };
  // An identical copy (record headers and all) of Source under Name.
  auto copyOf = [this](TDataCursor* Source, const AnsiString& Name) {
    // The table must exist before the stream can be loaded; saving and loading both use mode 1.
    CreateFoods(Closed(LocalDatabase, Name));
    Byte* block = nullptr;
    Integer length = 0;
    Source->SaveToStream(block, length, 0, 1);
    std::unique_ptr<Byte[]> owned(block);
    TDataCursor* copy = Opened(LocalDatabase, Name);
    copy->LoadFromStream(block, length, 0, 0, 1);
    return copy;
  };
  CreateFoods(Closed(LocalDatabase, "target"));
  TDataCursor* target = Opened(LocalDatabase, "target");
  for (Integer id = 1; id <= 3; ++id) append(target, id, "x");
  TDataCursor* changed = copyOf(target, "changed");
  // Switched on after the copy was loaded, so that the change stream holds only the two changes
  // made below.
  changed->ChangeMarking = true;
  // Appended after "changed" was copied and before "remote_target" is. Both targets therefore have
  // Id 7, while the changed copy can still rename a record to it.
  append(target, 7, "g");
  copyOf(target, "remote_target")->CloseCursor(false);
  // The changed copy renames its Id 2 to 7, which the targets have already, and deletes Id 3.
  std::vector<Byte> r(changed->RecordSize);
  // Leaves the cursor on the record with this Id and its image in r, which the deletion and the
  // change below work on.
  auto seek = [&](Integer Id) {
    changed->SetToBegin();
    while (changed->GetNextRecord(r.data()) == ROVADA_NONE) {
      Integer id = 0;
      bool isNull = false;
      changed->GetField(1, r.data(), isNull, &id);
      if (id == Id) return;
    }
    FAIL() << "no record " << Id;
  };
  seek(3);
  changed->DeleteRecord(r.data(), true);
  seek(2);
  changed->GetCurrentRecord(r.data(), true);
  const Integer renamed = 7;
  changed->PutField(1, r.data(), false, false, &renamed);
  changed->ModifyRecord(r.data(), true, false, false);
  Byte* block = nullptr;
  Integer length = 0;
  // Mode 2 is the change stream, the one mode for which the server passes record errors on to the
  // client.
  changed->SaveToStream(block, length, 0, 2);
  std::unique_ptr<Byte[]> stream(block);

  auto load = [&](TDataCursor* C) {
    std::ostringstream out;
    C->SetTriggerCallback(
        [&out, C](TObject*, Integer Value, Integer, Byte& Action, Byte, Byte Kind, const TEngineErrorInfo* Error,
                  Byte* Old, Byte* Record) {
          Integer oldId = 0, newId = 0;
          bool isNull = false;
          // Both images have the table's record layout, so the cursor being loaded can read the Id
          // out of each.
          C->GetField(1, Old, isNull, &oldId);
          C->GetField(1, Record, isNull, &newId);
          out << " asked " << Value << " kind " << static_cast<int>(Kind) << " " << oldId << "->" << newId
              << " index " << (Error != nullptr ? Error->IndexName : AnsiString("?"));
          Action = 3;  // on with the next record
        },
        nullptr);
    // Asks for record errors and no progress, in mode 2. A load without an engine error gives code
    // 0.
    const Integer code = cursor_test::EngineErrorCode([&] { C->LoadFromStream(stream.get(), length, 1, 0, 2); });
    out << " code " << code << Rows(C);
    return out.str();
  };
  const std::string local = load(target);
  const std::string remote = load(Open(RemoteDatabase(), "remote_target"));
  // The change 2 to 7 fails on the primary index and is skipped, so Id 2 keeps its number and Id 7
  // its own name "g". The deletion of Id 3 still goes through. The literal text keeps both sides
  // from being wrong in the same way.
  EXPECT_EQ(" asked 2 kind 1 2->7 index Primary code 0 [1 x -] [2 x -] [7 g -]", local);
  EXPECT_EQ(local, remote);
}

// Older clients send fewer items: the stream's mode and record-error flag from 4.17, the data-lost flag of
// an index build from 4.25.
TEST_F(MaintenanceRequestsTest, StreamAndIndexRequestsFollowTheClientsVersion) {
  CreateTable("foods", FoodFields(), FoodIndexes(), 1);
  auto index = [](const char* Name) {
    const TIndexDescriptor d = Index(Name, {3});
    return std::string(reinterpret_cast<const char*>(d.Bytes()), kIndexDescriptorSize);
  };
  // Each pair lies on the two sides of a version limit. Below 41700 a save sends only the progress
  // flag and a load its length, bytes and progress flag; from then on the mode comes before that
  // flag, and a load adds the record-error flag. An index build gains its data-lost flag at 42500.
  const struct {
    Int64 Version;
    Word Code;
    TItems Items;
  } cases[] = {
      {41600, REQUEST_SAVETOSTREAM, {ByteItem(0)}},
      {41700, REQUEST_SAVETOSTREAM, {ByteItem(1), ByteItem(0)}},
      {41600, REQUEST_LOADFROMSTREAM, {IntegerItem(0), "", ByteItem(0)}},
      {41700, REQUEST_LOADFROMSTREAM, {IntegerItem(0), "", ByteItem(0), ByteItem(0), ByteItem(0)}},
      {42400, REQUEST_ADDSECONDARYINDEX, {index("Old"), ByteItem(0)}},
      {42500, REQUEST_ADDSECONDARYINDEX, {index("New"), ByteItem(0), ByteItem(0)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.Version) + " " + std::to_string(c.Code));
    // No table is named, so the open below can send a first byte of 1 where TRawCursor sends 0.
    TRawCursor raw(*this, Engine, Port(), TConfiguration::GetAllRights(), "", c.Version);
    ASSERT_EQ(0, raw.Client.Exchange(REQUEST_OPENCURSOR, raw.With({"foods", ByteItem(1), ByteItem(0)})));
    EXPECT_EQ(0, raw.Client.Exchange(c.Code, raw.With(kStartPosition + c.Items)));
    if (c.Code == REQUEST_SAVETOSTREAM) {
      EXPECT_GT(raw.Client.Packet().ReadReplyInteger(), 16);
    }
    // Lets go of the table so that the next case's client can open it.
    ASSERT_EQ(0, raw.Client.Exchange(REQUEST_CLOSECURSOR, raw.With({})));
  }
  TDataCursor* c = Open(LocalDatabase, "foods");
  // Selecting both indexes on a local cursor shows that the builds of the older and the newer
  // client reached the stored table.
  for (const char* name : {"Old", "New"}) EXPECT_EQ(0, cursor_test::EngineErrorCode([&] { c->SetIndexName(name); }));
}

}  // namespace
