#include <gtest/gtest.h>

#include <memory>
#include <tuple>
#include <vector>

#include "db/components/component_test_fixture.h"
#include "db/engine/data_session.h"
#include "db/components/database_component.h"
#include "db/components/engine_component.h"
#include "db/engine/engine_exception.h"
#include "db/components/session_component.h"
#include "db/components/table_component.h"
#include "db/components/trigger_record.h"
#include "platform/data/field_defs.h"
#include "platform/rtl/variant.h"

namespace {

using AttachedSessionTest = ComponentTest;

// A wrapper made for a trigger or a server session goes after the call; the core session stays. A password
// handler left behind would call the freed wrapper at the next password question.
TEST_F(AttachedSessionTest, ReleasedWrapperTakesItsPasswordHandlerOffTheCoreSession) {
  TROVADAEngine* engine = Engine();
  engine->SetActive(true);
  TDataSession* core = engine->Core()->CreateSession();
  int asked = 0;
  auto* wrapper = new TROVADASession(nullptr);
  wrapper->OnPassword = [&](TObject*, bool& Continue) {
    ++asked;
    Continue = true;
  };
  wrapper->AttachCoreSession(core);
  EXPECT_TRUE(core->DoPassword());
  delete wrapper;
  EXPECT_FALSE(core->DoPassword());
  EXPECT_EQ(1, asked);
  // The core session is still the engine's.
  EXPECT_EQ(core, engine->Core()->Sessions(engine->Core()->SessionCount() - 1));
}

// Each test runs on a folder database and on the in-memory database, with an "Items" table: Code (primary
// key), Qty.
class TriggerTest : public ComponentTest, public ::testing::WithParamInterface<bool> {
 protected:
  TriggerTest() : table(CreateOpenTable(GetParam(), "Items", {{"Code", ftString, 10}, {"Qty", ftInteger, 0}})) {}
  ~TriggerTest() override { table.reset(); }

  void Append(const AnsiString& Code, Integer Qty) {
    table->Append();
    table->FieldByName("Code")->SetAsString(Code);
    table->FieldByName("Qty")->SetAsInteger(Qty);
    table->Post();
  }
  AnsiString QtyOf(const AnsiString& Code) {
    table->First();
    while (!table->Eof()) {
      if (table->FieldByName("Code")->AsString() == Code) return table->FieldByName("Qty")->AsString();
      table->Next();
    }
    return "missing";
  }

  std::unique_ptr<TROVADATable> table;
};

INSTANTIATE_TEST_SUITE_P(FilesAndMemory, TriggerTest, ::testing::Bool());

TEST_P(TriggerTest, BeforeInsertHandlerReadsAndChangesTheRecordBeingWritten) {
  TROVADAEngine* engine = Engine();
  AnsiString seen;
  engine->BeforeInsertTrigger = [&](TObject* Sender, TROVADASession* S, TROVADADatabase* D, const AnsiString& Table,
                                    TROVADARecord* Record) {
    EXPECT_EQ(engine, Sender);
    // The application's own session component, not a second wrapper of its core session.
    EXPECT_EQ(Session(), S);
    ASSERT_NE(nullptr, D);
    TROVADARecordDataSet* ds = Record->DataSet();
    EXPECT_TRUE(Record->IsEditing());
    EXPECT_EQ(1, ds->RecordCount());
    seen = Table + " " + ds->FieldByName("Code")->AsString() + " " + ds->FieldByName("Qty")->AsString();
    ds->FieldByName("Qty")->SetAsInteger(ds->FieldByName("Qty")->AsInteger() * 10);
    // Cancel ends the edit but cannot take back what is already in the engine's record.
    ds->Cancel();
  };
  Append("A", 4);
  EXPECT_EQ("Items A 4", seen);
  EXPECT_EQ("40", QtyOf("A"));
}

TEST_P(TriggerTest, OneRecordDatasetHasOnlyItsRecordAndIgnoresWritesOutsideAnEdit) {
  TROVADAEngine* engine = Engine();
  std::vector<AnsiString> steps;
  engine->AfterInsertTrigger = [&](TObject*, TROVADASession*, TROVADADatabase*, const AnsiString&,
                                   TROVADARecord* Record) {
    TROVADARecordDataSet* ds = Record->DataSet();
    EXPECT_FALSE(Record->IsEditing());
    ds->First();
    steps.push_back(ds->FieldByName("Qty")->AsString());
    ds->Next();
    steps.push_back(ds->Eof() ? "eof" : "not eof");
    ds->First();
    ds->Prior();
    steps.push_back(ds->Bof() ? "bof" : "not bof");
    // Not in an edit state: the write is dropped without an error.
    ds->FieldByName("Qty")->SetAsInteger(99);
    steps.push_back(ds->FieldByName("Qty")->AsString());
  };
  Append("B", 7);
  EXPECT_EQ((std::vector<AnsiString>{"7", "eof", "bof", "7"}), steps);
  EXPECT_EQ("7", QtyOf("B"));
}

TEST_P(TriggerTest, PlainExceptionOfAHandlerBecomesTriggerErrorAndNothingIsWritten) {
  Engine()->BeforeInsertTrigger = [](TObject*, TROVADASession*, TROVADADatabase*, const AnsiString&,
                                     TROVADARecord*) { throw Exception("boom"); };
  try {
    Append("C", 1);
    FAIL() << "nothing raised";
  } catch (const EROVADAEngineError& e) {
    EXPECT_EQ(11314, e.ErrorCode());
    EXPECT_NE(AnsiString::npos, e.Message().find("An error occurred during a trigger on the table 'Items' - boom"));
  }
  table->Cancel();
  Engine()->BeforeInsertTrigger = nullptr;
  EXPECT_EQ("missing", QtyOf("C"));
}

TEST_P(TriggerTest, InsertErrorHandlerMendsTheRecordAndRetries) {
  Append("D", 1);
  int calls = 0;
  Engine()->OnInsertError = [&](TObject*, TROVADASession*, TROVADADatabase*, const AnsiString& Table,
                                TROVADARecord* Record, const Exception&, TDataAction& Action) {
    ++calls;
    EXPECT_EQ("Items", Table);
    Record->DataSet()->FieldByName("Code")->SetAsString("E");
    Action = daRetry;
  };
  Append("D", 2);
  EXPECT_EQ(1, calls);
  EXPECT_EQ("1", QtyOf("D"));
  EXPECT_EQ("2", QtyOf("E"));
}

// A "Notes" table (Code primary key, Note memo) holding one record whose memo spans two BLOB blocks, on a
// folder database and on the in-memory database.
class TriggerMemoTest : public ComponentTest, public ::testing::WithParamInterface<bool> {
 protected:
  TriggerMemoTest() : table(CreateOpenTable(GetParam(), "Notes", {{"Code", ftString, 10}, {"Note", ftMemo, 0}})) {
    table->Append();
    table->FieldByName("Code")->SetAsString("A");
    table->FieldByName("Note")->SetAsString(kOldText);
    table->Post();
  }
  ~TriggerMemoTest() override { table.reset(); }

  // "<current>|<old>" of the record's memo as a handler sees it.
  static AnsiString MemoOf(TROVADARecord* Record) {
    TField* note = Record->DataSet()->FieldByName("Note");
    return note->AsString() + "|" + VarToStr(note->OldValue());
  }

  const AnsiString kOldText = AnsiString(600, 'o') + "朝は食べない";
  std::unique_ptr<TROVADATable> table;
};

INSTANTIATE_TEST_SUITE_P(FilesAndMemory, TriggerMemoTest, ::testing::Bool());

TEST_P(TriggerMemoTest, UpdateTriggersReadTheOldMemoAndTheNewOne) {
  std::vector<AnsiString> seen;
  Engine()->BeforeUpdateTrigger = [&](TObject*, TROVADASession*, TROVADADatabase*, const AnsiString&,
                                      TROVADARecord* Record) { seen.push_back("before " + MemoOf(Record)); };
  Engine()->AfterUpdateTrigger = [&](TObject*, TROVADASession*, TROVADADatabase*, const AnsiString&,
                                     TROVADARecord* Record) {
    seen.push_back("after " + MemoOf(Record));
  };
  table->First();
  table->Edit();
  table->FieldByName("Note")->SetAsString("減塩");
  table->Post();
  EXPECT_EQ((std::vector<AnsiString>{"before 減塩|" + kOldText, "after 減塩|" + kOldText}), seen);
  EXPECT_EQ("減塩", table->FieldByName("Note")->AsString());
}

// The stored memo is freed by the delete itself: the handler after it reads what the record held, also when
// no handler ran before the delete.
TEST_P(TriggerMemoTest, DeleteTriggersReadTheMemoOfTheDeletedRecord) {
  for (const bool before : {true, false}) {
    SCOPED_TRACE(before ? "both triggers" : "after-delete trigger only");
    if (!table->Locate("Code", Variant(AnsiString("A")), {})) {
      table->Append();
      table->FieldByName("Code")->SetAsString("A");
      table->FieldByName("Note")->SetAsString(kOldText);
      table->Post();
    }
    std::vector<AnsiString> seen;
    Engine()->BeforeDeleteTrigger = nullptr;
    if (before) {
      Engine()->BeforeDeleteTrigger = [&](TObject*, TROVADASession*, TROVADADatabase*, const AnsiString&,
                                          TROVADARecord* Record) {
        seen.push_back("before " + Record->DataSet()->FieldByName("Note")->AsString());
      };
    }
    Engine()->AfterDeleteTrigger = [&](TObject*, TROVADASession*, TROVADADatabase*, const AnsiString&,
                                       TROVADARecord* Record) {
      seen.push_back("after " + VarToStr(Record->DataSet()->FieldByName("Note")->OldValue()));
    };
    table->First();
    table->Delete();
    std::vector<AnsiString> expected;
    if (before) expected.push_back("before " + kOldText);
    expected.push_back("after " + kOldText);
    EXPECT_EQ(expected, seen);
    EXPECT_TRUE(table->IsEmpty());
  }
}

// A refused update leaves the record's memo, loaded for the triggers, open nowhere: more refusals than
// the cursor's 128 open BLOBs would otherwise leave no memo readable.
TEST_P(TriggerMemoTest, UpdatesRefusedByTheBeforeTriggerLeaveNoBlobOpen) {
  Engine()->BeforeUpdateTrigger = [](TObject*, TROVADASession*, TROVADADatabase*, const AnsiString&,
                                     TROVADARecord*) { throw Exception("変更できません"); };
  table->First();
  for (int i = 0; i < 130; ++i) {
    table->Edit();
    table->FieldByName("Code")->SetAsString("B");
    ASSERT_EQ(11314, EngineCode([&] { table->Post(); })) << i;
    table->Cancel();
  }
  Engine()->BeforeUpdateTrigger = nullptr;
  EXPECT_EQ(kOldText, table->FieldByName("Note")->AsString());
  table->Edit();
  table->FieldByName("Note")->SetAsString("減塩");
  table->Post();
  EXPECT_EQ("減塩", table->FieldByName("Note")->AsString());
}

}  // namespace
