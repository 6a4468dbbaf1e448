// States and the order of events: open, close, edit, insert, append, post, cancel, delete, refresh, the
// error events and the checks that refuse an operation.
#include "platform/data/dataset_test_fixture.h"

// Drives the shared five-row table through its states and compares what happened with exact
// expected lists. Record clears the log and starts tracing, so the set-up before it stays out of
// the result, and Take hands back what gathered since the previous Take. Entries starting with
// "source:" come from the data source, the others from the dataset's events and the component's
// overrides, all in one order. Refusals and failures are compared as text through RaisedBy, which
// joins exception class and message. The fixture is built anew for each test, so edits and
// deletions don't carry over.
TEST_F(PeopleTable, OpenRunsBeforeOpenTheComponentTheSourceAfterOpenAndAfterScroll) {
  People.Close();
  Record();
  People.Open();
  EXPECT_EQ(Take(), (Trace{"BeforeOpen", "InternalOpen", "InternalInitFieldDefs", "source:StateChange dsBrowse",
                           "source:DataChange -", "AfterOpen", "AfterScroll"}));
  EXPECT_EQ(People.State(), dsBrowse);
  EXPECT_TRUE(People.Bof());
  EXPECT_FALSE(People.Eof());
  EXPECT_EQ(Code(), "A");
  EXPECT_EQ(People.FieldCount(), 4);
}

TEST_F(PeopleTable, OpeningAnEmptyTableHasNoRecordToScrollTo) {
  // Declared before the dataset so that it is destroyed after it and can still take events fired
  // while the dataset goes away.
  TEventTrace events;
  TMemoryDataSet empty;
  empty.Columns = {{"Code", ftString, 4, false}};
  events.Attach(&empty);
  empty.Open();
  // No component trace is set on this table, so InternalOpen doesn't show. AfterScroll is missing
  // because there is no record to arrive at.
  EXPECT_EQ(events.Log, (Trace{"BeforeOpen", "AfterOpen"}));
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_TRUE(empty.Bof());
  EXPECT_TRUE(empty.Eof());
  EXPECT_EQ(empty.RecordCount(), 0);
}

TEST_F(PeopleTable, CloseRunsBeforeCloseTheSourceTheComponentAndAfterCloseAndDropsDefaultFields) {
  Record();
  People.Close();
  // The source learns of dsInactive before InternalClose runs, so its listeners are told before
  // the component shuts down.
  EXPECT_EQ(Take(), (Trace{"BeforeClose", "source:StateChange dsInactive", "InternalClose", "AfterClose"}));
  EXPECT_FALSE(People.Active());
  EXPECT_EQ(People.FieldCount(), 0);
  EXPECT_EQ(Source.State(), dsInactive);
}

TEST_F(PeopleTable, ClosingWhileEditingCancelsTheEditFirst) {
  People.Edit();
  People.FieldByName("Name")->SetAsString("Zed");
  Record();
  People.Close();
  EXPECT_EQ(Take(), (Trace{"BeforeCancel", "InternalCancel", "source:StateChange dsBrowse", "source:DataChange -",
                           "AfterCancel", "BeforeClose", "source:StateChange dsInactive", "InternalClose",
                           "AfterClose"}));
  // Reopening reads the stored row again. "Ann" shows that "Zed" lived only in the edit that
  // closing threw away.
  People.Open();
  EXPECT_EQ(People.FieldByName("Name")->AsString(), "Ann");
}

TEST_F(PeopleTable, EditAndPostRunInThePlatformOrderAndStoreTheRecord) {
  // Moves to B, the row at index 1 that the checks on Rows() look at below.
  People.Next();
  Record();
  People.Edit();
  EXPECT_EQ(Take(), (Trace{"BeforeEdit", "InternalEdit", "source:StateChange dsEdit", "source:DataChange -",
                           "AfterEdit"}));
  People.FieldByName("Name")->SetAsString("Bea");
  // A field write reports the field's name, while a change of the whole record reports "-".
  EXPECT_EQ(Take(), (Trace{"source:DataChange Name"}));
  EXPECT_TRUE(People.Modified());
  People.Post();
  // UpdateData comes before BeforePost and while the state is still dsEdit, so a source handler
  // can put pending input into the record before it is stored.
  EXPECT_EQ(Take(), (Trace{"source:UpdateData", "BeforePost", "InternalPost", "source:StateChange dsBrowse",
                           "source:DataChange -", "AfterPost"}));
  EXPECT_EQ(People.State(), dsBrowse);
  EXPECT_EQ(Code(), "B");
  EXPECT_EQ(People.FieldByName("Name")->AsString(), "Bea");
  // Reads the table's own bytes in the Name column, not the field, to prove the post reached the
  // row. "Bob" also starts with 'B', so only the second byte, 'e' against 'o', tells old from new.
  EXPECT_EQ(People.Rows()[1].Cells[2].Bytes[0], 'B');
  EXPECT_EQ(People.Rows()[1].Cells[2].Bytes[1], 'e');
}

TEST_F(PeopleTable, InsertRunsNewRecordInInsertStateAndPostsBeforeTheCurrentRecord) {
  People.Next();  // on B
  Record();
  // Assigned after Record so that it replaces the tracing handler. The trace therefore holds the
  // text pushed here and no plain "OnNewRecord".
  People.OnNewRecord = [this](TDataSet* ds) {
    Events.Log.push_back(AnsiString("OnNewRecord in ") + StateName(ds->State()));
    ds->FieldByName("Qty")->SetAsInteger(99);
  };
  People.Insert();
  // The Qty notice precedes the "-" one because the handler writes its default before the finished
  // new record is announced.
  EXPECT_EQ(Take(), (Trace{"BeforeInsert", "BeforeScroll", "InternalInsert", "source:StateChange dsInsert",
                           "OnNewRecord in dsInsert", "source:DataChange Qty", "source:DataChange -", "AfterInsert",
                           "AfterScroll"}));
  // Values set by OnNewRecord do not count as the user's change.
  EXPECT_FALSE(People.Modified());
  People.FieldByName("Code")->SetAsString("AB");
  People.Post();
  // The new row lands before B, where the cursor stood: A, AB, B, C, D, E.
  EXPECT_EQ(TableCodes(), "AABBCDE");
  EXPECT_EQ(Code(), "AB");
  EXPECT_EQ(People.FieldByName("Qty")->AsInteger(), 99);
  EXPECT_EQ(People.FieldByName("Id")->AsInteger(), 6);  // the component numbered it
}

TEST_F(PeopleTable, AppendPutsTheNewRecordAfterTheLastAndShowsIt) {
  Record();
  People.Append();
  EXPECT_EQ(Take(), (Trace{"BeforeInsert", "BeforeScroll", "InternalInsert", "source:StateChange dsInsert",
                           "OnNewRecord", "source:DataChange -", "AfterInsert", "AfterScroll"}));
  People.FieldByName("Code")->SetAsString("F");
  People.Post();
  EXPECT_EQ(TableCodes(), "ABCDEF");
  EXPECT_EQ(Code(), "F");
  // One step past F reaches the end, which confirms that F is the last record and not merely the
  // current one.
  People.Next();
  EXPECT_TRUE(People.Eof());
}

TEST_F(PeopleTable, CancellingAnInsertLeavesTheTableAndReturnsToTheRecordBefore) {
  People.Next();
  People.Next();  // on C
  // The new record opens in front of C, so C is the record that cancelling has to return to.
  People.Insert();
  People.FieldByName("Code")->SetAsString("X");
  Record();
  People.Cancel();
  EXPECT_EQ(Take(), (Trace{"BeforeCancel", "InternalCancel", "source:StateChange dsBrowse", "source:DataChange -",
                           "AfterCancel"}));
  EXPECT_EQ(TableCodes(), "ABCDE");
  EXPECT_EQ(Code(), "C");
  // An appended record cancelled: back on the last one.
  People.Append();
  People.Cancel();
  EXPECT_EQ(Code(), "E");
  EXPECT_EQ(TableCodes(), "ABCDE");
}

TEST_F(PeopleTable, CancellingAnEditPutsTheOldValuesBack) {
  People.Edit();
  People.FieldByName("Qty")->SetAsInteger(1);
  // During an edit both values can be read: OldValue still gives the stored 10 while Value gives
  // the pending 1.
  EXPECT_EQ(People.FieldByName("Qty")->OldValue().AsInteger(), 10);
  EXPECT_EQ(People.FieldByName("Qty")->Value().AsInteger(), 1);
  People.Cancel();
  EXPECT_EQ(People.FieldByName("Qty")->AsInteger(), 10);
  EXPECT_EQ(People.State(), dsBrowse);
}

TEST_F(PeopleTable, DeleteRunsItsEventsAndMovesToTheNextRecordOrTheLast) {
  People.Next();  // B
  Record();
  People.Delete();
  // There is no StateChange entry, since deleting a stored record leaves the dataset in dsBrowse
  // throughout.
  EXPECT_EQ(Take(), (Trace{"BeforeDelete", "BeforeScroll", "InternalDelete", "source:DataChange -", "AfterDelete",
                           "AfterScroll"}));
  EXPECT_EQ(TableCodes(), "ACDE");
  EXPECT_EQ(Code(), "C");
  People.Last();
  // E has no record after it, so the cursor falls back to D. Of the five rows A, C and D remain.
  People.Delete();
  EXPECT_EQ(Code(), "D");
  EXPECT_EQ(People.RecordCount(), 3);
  // Deleting while inserting only drops the new record.
  People.Insert();
  People.Delete();
  EXPECT_EQ(TableCodes(), "ACD");
}

TEST_F(PeopleTable, EditOnAnEmptyDatasetInserts) {
  while (!People.IsEmpty()) People.Delete();
  // With no record to change, Edit starts a new one and the state becomes dsInsert instead of
  // dsEdit.
  People.Edit();
  EXPECT_EQ(People.State(), dsInsert);
  People.FieldByName("Code")->SetAsString("N");
  People.Post();
  EXPECT_EQ(TableCodes(), "N");
  EXPECT_EQ(Code(), "N");
}

TEST_F(PeopleTable, RefreshRunsItsEventsAroundTheComponentsRefresh) {
  People.Next();
  Record();
  People.Refresh();
  // The cursor stays on B, so neither BeforeScroll nor AfterScroll appears.
  EXPECT_EQ(Take(), (Trace{"BeforeRefresh", "InternalRefresh", "source:DataChange -", "AfterRefresh"}));
  EXPECT_EQ(Code(), "B");
}

TEST_F(PeopleTable, ScrollingWhileEditingPostsAModifiedRecordAndCancelsAnUntouchedOne) {
  People.Edit();
  People.FieldByName("Name")->SetAsString("Ada");
  Record();
  People.Next();
  Trace posted = Take();
  EXPECT_EQ(posted.front(), "source:UpdateData");
  EXPECT_NE(std::find(posted.begin(), posted.end(), "AfterPost"), posted.end());
  EXPECT_EQ(Code(), "B");
  People.Edit();
  // Drops the entries of Edit itself, so that the next Take holds only what the scroll caused.
  Take();
  // Nothing was written since Edit, so leaving the record cancels it. The first scroll found a
  // changed Name and posted it.
  People.Next();
  Trace cancelled = Take();
  EXPECT_NE(std::find(cancelled.begin(), cancelled.end(), "AfterCancel"), cancelled.end());
  EXPECT_EQ(std::find(cancelled.begin(), cancelled.end(), "AfterPost"), cancelled.end());
  People.First();
  EXPECT_EQ(People.FieldByName("Name")->AsString(), "Ada");
}

TEST_F(PeopleTable, ErrorEventsDecideWhetherAFailedOperationFailsAbortsOrRetries) {
  // One failing operation per row: arm plants the failure, run triggers it, and the handler
  // answers with action. An empty raised means the operation must succeed in the end.
  struct Case {
    const char* what;
    TDataAction action;
    std::function<void()> arm;
    std::function<void()> run;
    const char* raised;
    TDataSetState stateAfter;
  } cases[] = {
      {"post fails", daFail, [&] { People.FailNextPost = "disk full"; },
       [&] { People.Edit(); People.FieldByName("Qty")->SetAsInteger(5); People.Post(); },
       "EDatabaseError: People: disk full", dsEdit},
      {"post aborts", daAbort, [&] { People.FailNextPost = "disk full"; },
       [&] { People.Edit(); People.FieldByName("Qty")->SetAsInteger(5); People.Post(); }, "EAbort", dsEdit},
      {"post retries", daRetry, [&] { People.FailNextPost = "disk full"; },
       [&] { People.Edit(); People.FieldByName("Qty")->SetAsInteger(5); People.Post(); }, "", dsBrowse},
      {"delete fails", daFail, [&] { People.FailNextDelete = "locked"; }, [&] { People.Delete(); },
       "EDatabaseError: People: locked", dsBrowse},
      {"edit fails", daFail, [&] { People.FailNextEdit = "in use"; }, [&] { People.Edit(); },
       "EDatabaseError: People: in use", dsBrowse},
      {"edit retries", daRetry, [&] { People.FailNextEdit = "in use"; }, [&] { People.Edit(); }, "", dsEdit},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Cases that end in dsEdit leave their edit open. Cancelling it discards the pending Qty and
    // gives the next case a browsing dataset.
    if (People.State() != dsBrowse) People.Cancel();
    Trace errors;
    auto handler = [&](TDataSet*, EDatabaseError& e, TDataAction& action) {
      errors.push_back(e.Message());
      // The answer goes back through the reference: daFail lets the original error out, daAbort
      // turns it into EAbort, and daRetry runs the operation again.
      action = c.action;
    };
    People.OnPostError = People.OnDeleteError = People.OnEditError = handler;
    c.arm();
    EXPECT_EQ(RaisedBy(c.run), c.raised);
    // Also holds for the retry cases: the planted failure strikes once, so the second attempt goes
    // through without calling the handler again.
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_EQ(People.State(), c.stateAfter);
  }
  // The failed post kept the edit and its value; the retried one stored it.
  People.Cancel();
  // Qty of A began as 10. The failed and aborted posts were cancelled before the next case, so the
  // 5 can only come from the retried post.
  EXPECT_EQ(People.FieldByName("Qty")->AsInteger(), 5);
  EXPECT_EQ(TableCodes(), "ABCDE");
}

TEST_F(PeopleTable, RefusedOperationsRaiseThePlatformTexts) {
  TMemoryDataSet closed;
  closed.SetName("Closed");
  closed.Columns = {{"Code", ftString, 4, false}};
  // Order matters here: the required-field case must stay last, because its Append leaves the
  // dataset in dsInsert, which is checked after the loop. Fields(4) is one past the end, as the
  // four fields have indexes 0 to 3.
  struct Case {
    const char* what;
    std::function<void()> op;
    const char* raised;
  } cases[] = {
      {"edit a closed dataset", [&] { closed.Edit(); },
       "EDatabaseError: Closed: Cannot perform this operation on a closed dataset"},
      {"count a closed dataset", [&] { closed.RecordCount(); },
       "EDatabaseError: Closed: Cannot perform this operation on a closed dataset"},
      {"post while browsing", [&] { People.Post(); }, "EDatabaseError: People: Dataset not in edit or insert mode"},
      {"write a field while browsing", [&] { People.FieldByName("Name")->SetAsString("x"); },
       "EDatabaseError: People: Dataset not in edit or insert mode"},
      {"unknown field", [&] { People.FieldByName("Nope"); }, "EDatabaseError: People: 項目 'Nope' が見つかりません"},
      {"field index", [&] { People.Fields()->Fields(4); }, "EDatabaseError: People: Field index out of range"},
      {"required field left empty", [&] { People.Append(); People.Post(); },
       "EDatabaseError: Field 'Code' must have a value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(RaisedBy(c.op), c.raised);
  }
  // The refused post left the new record in place to be completed.
  EXPECT_EQ(People.State(), dsInsert);
  People.Cancel();
  People.ReadOnlyTable = true;
  EXPECT_EQ(RaisedBy([&] { People.Edit(); }), "EDatabaseError: People: Cannot modify a read-only dataset");
  EXPECT_EQ(RaisedBy([&] { People.Delete(); }), "EDatabaseError: People: Cannot modify a read-only dataset");
  EXPECT_EQ(RaisedBy([&] { People.Append(); }), "EDatabaseError: People: Cannot modify a read-only dataset");
  EXPECT_EQ(TableCodes(), "ABCDE");
  // Must be lifted before the loop below, whose deletions would otherwise be refused.
  People.ReadOnlyTable = false;
  while (!People.IsEmpty()) People.Delete();
  EXPECT_EQ(RaisedBy([&] { People.Delete(); }),
            "EDatabaseError: People: Cannot perform this operation on an empty dataset");
}

TEST_F(PeopleTable, AFailingNewRecordHandlerLeavesNoRecordBehind) {
  People.Next();
  // The handler runs when the state is already dsInsert, so Insert has to undo that step before
  // the error leaves it. The text has no "People: " in front because it is thrown without a
  // component.
  People.OnNewRecord = [](TDataSet*) { throw EDatabaseError("no codes left"); };
  EXPECT_EQ(RaisedBy([&] { People.Insert(); }), "EDatabaseError: no codes left");
  EXPECT_EQ(People.State(), dsBrowse);
  EXPECT_EQ(Code(), "B");
  EXPECT_EQ(TableCodes(), "ABCDE");
}

TEST_F(PeopleTable, InsertRecordAndAppendRecordWriteThroughTheComponentsAddRecord) {
  People.Next();
  Record();
  // Values fill the columns in order. The unassigned Variant leaves Id to the component, as in the
  // fixture's own rows.
  People.InsertRecord({Variant(), "Q", "Quin", 7});
  Trace trace = Take();
  EXPECT_NE(std::find(trace.begin(), trace.end(), "InternalAddRecord insert"), trace.end());
  // InternalAddRecord takes the place of InternalPost on this path, so code placed only in
  // InternalPost would not run for these calls.
  EXPECT_EQ(std::find(trace.begin(), trace.end(), "InternalPost"), trace.end());
  EXPECT_EQ(TableCodes(), "AQBCDE");
  EXPECT_EQ(People.FieldByName("Name")->AsString(), "Quin");
  People.AppendRecord({Variant(), "Z", Null()});
  EXPECT_EQ(TableCodes(), "AQBCDEZ");
  EXPECT_TRUE(People.FieldByName("Name")->IsNull());
}

TEST_F(PeopleTable, AFailedInsertRecordOrAppendRecordLeavesNoHalfMadeRecord) {
  struct Case {
    const char* what;
    std::function<void()> op;
    const char* raised;
  } cases[] = {
      {"insert with a bad value", [&] { People.InsertRecord({Variant(), "Q", "Quin", "many"}); },
       "Exception: Could not convert variant of type (String) into type (Integer)"},
      {"append with a bad value", [&] { People.AppendRecord({Variant(), "Z", "Zoe", "many"}); },
       "Exception: Could not convert variant of type (String) into type (Integer)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts each case on B, so that the insert and the append both begin from a record in the
    // middle.
    People.SetRecNo(2);
    // "many" is meant for the integer Qty and fails in the variant conversion, so the error is not
    // an EDatabaseError and carries no component name.
    EXPECT_EQ(RaisedBy(c.op), c.raised);
    EXPECT_EQ(People.State(), dsBrowse);
    EXPECT_FALSE(People.IsEmpty());
    // Moving on must not write the dropped record.
    People.First();
    EXPECT_EQ(TableCodes(), "ABCDE");
    EXPECT_EQ(People.RecordCount(), 5);
  }
}

TEST_F(PeopleTable, KeyStateEditsOnlyTheKeyAndCancelRestoresIt) {
  Record();
  People.SetKey();
  EXPECT_EQ(People.State(), dsSetKey);
  // Code is the key because the fixture sets KeyColumn to 1. Writing any other column in this
  // state is refused.
  People.FieldByName("Code")->SetAsString("D");
  EXPECT_EQ(RaisedBy([&] { People.FieldByName("Name")->SetAsString("x"); }),
            "EDatabaseError: People: Field 'Name' is not the key");
  // In dsSetKey, Post keeps the typed key for GotoKey and returns to browsing.
  People.Post();
  EXPECT_EQ(People.State(), dsBrowse);
  EXPECT_TRUE(People.GotoKey());
  EXPECT_EQ(Code(), "D");
  People.SetKey();
  People.FieldByName("Code")->SetAsString("Q");
  People.Cancel();  // the key set before comes back
  EXPECT_TRUE(People.GotoKey());
  EXPECT_EQ(Code(), "D");
  Trace trace = Take();
  // The state change is the first entry, so no Before event announces SetKey.
  EXPECT_EQ(trace[0], "source:StateChange dsSetKey");
}
