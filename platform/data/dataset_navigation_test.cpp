// Navigation through the buffer ring, record numbers, bookmarks, filtering, Locate and Lookup.
#include "platform/data/data_link.h"
#include "platform/data/dataset_test_fixture.h"

namespace {

// A control that wants a number of records at once, as a grid does.
class TRowsLink : public TDataLink {};

// One move and what must hold after it. First and Last return nothing, so their steps report 0 as
// moved.
struct NavStep {
  const char* what;
  std::function<Integer(TDataSet&)> op;
  const char* code;
  Integer moved;
  bool bof, eof;
};

}  // namespace

// Each step starts where the one before ended. From D, MoveBy(5) reaches E, fails to read further,
// sets Eof and returns 1. From A, MoveBy(4) uses up its distance on E without trying to read past
// it, so Eof stays false until the next step tries.
TEST_F(PeopleTable, NavigationStopsAtBothEndsWhateverTheRingSize) {
  const NavStep steps[] = {
      {"First", [](TDataSet& d) { d.First(); return 0; }, "A", 0, true, false},
      {"Next", [](TDataSet& d) { return d.MoveBy(1); }, "B", 1, false, false},
      {"MoveBy 2", [](TDataSet& d) { return d.MoveBy(2); }, "D", 2, false, false},
      {"MoveBy 5 stops at the last", [](TDataSet& d) { return d.MoveBy(5); }, "E", 1, false, true},
      {"Next at the end", [](TDataSet& d) { return d.MoveBy(1); }, "E", 0, false, true},
      {"Prior", [](TDataSet& d) { return d.MoveBy(-1); }, "D", -1, false, false},
      {"MoveBy -10 stops at the first", [](TDataSet& d) { return d.MoveBy(-10); }, "A", -3, true, false},
      {"Prior at the start", [](TDataSet& d) { return d.MoveBy(-1); }, "A", 0, true, false},
      {"Last", [](TDataSet& d) { d.Last(); return 0; }, "E", 0, false, true},
      {"First again", [](TDataSet& d) { d.First(); return 0; }, "A", 0, true, false},
      {"MoveBy 4 lands on the last without Eof", [](TDataSet& d) { return d.MoveBy(4); }, "E", 4, false, false},
      {"Next past the last", [](TDataSet& d) { return d.MoveBy(1); }, "E", 0, false, true},
      {"MoveBy -2 from the end", [](TDataSet& d) { return d.MoveBy(-2); }, "C", -2, false, false},
  };
  // A ring of 1 has to read a record for each move, while a ring of 8 holds the five records at
  // once, so moves stay within the buffers until an end is reached. The results must not differ.
  for (Integer ring : {1, 2, 3, 8}) {
    SCOPED_TRACE("ring of " + std::to_string(ring));
    TRowsLink link;
    link.SetBufferCount(ring);
    link.SetDataSource(&Source);
    EXPECT_EQ(People.RingSize(), ring);
    for (const NavStep& s : steps) {
      SCOPED_TRACE(s.what);
      EXPECT_EQ(s.op(People), s.moved);
      EXPECT_EQ(Code(), s.code);
      EXPECT_EQ(People.Bof(), s.bof);
      EXPECT_EQ(People.Eof(), s.eof);
    }
    // Without a link asking for more, the ring shrinks back to one buffer, the least
    // UpdateBufferCount allows.
    link.SetDataSource(nullptr);
  }
  EXPECT_EQ(People.RingSize(), 1);
}

// MoveBy reports a scroll and Last a full change, yet the data source passes on a single
// DataChange for either. The event comes between the two scroll events, when the new record is
// already in place.
TEST_F(PeopleTable, ScrollingRunsBeforeScrollAndAfterScrollAroundOneDataChange) {
  Record();
  People.Next();
  EXPECT_EQ(Take(), (Trace{"BeforeScroll", "source:DataChange -", "AfterScroll"}));
  People.Last();
  EXPECT_EQ(Take(), (Trace{"BeforeScroll", "source:DataChange -", "AfterScroll"}));
  // A distance of 0 returns before BeforeScroll, so nothing is logged.
  People.MoveBy(0);
  EXPECT_TRUE(Take().empty());
}

// Record numbers start at 1, so moving by 2 from the first record gives 3.
TEST_F(PeopleTable, RecordNumbersAndCountFollowTheCursor) {
  EXPECT_EQ(People.RecordCount(), 5);
  EXPECT_EQ(People.RecNo(), 1);
  People.MoveBy(2);
  EXPECT_EQ(People.RecNo(), 3);
  People.SetRecNo(5);
  EXPECT_EQ(Code(), "E");
  People.SetRecNo(2);
  EXPECT_EQ(Code(), "B");
}

TEST_F(PeopleTable, BookmarksReturnToTheirRecordAndKnowWhenItIsGone) {
  People.MoveBy(2);
  TBookmark c = People.GetBookmark();
  ASSERT_EQ(c.size(), static_cast<size_t>(People.BookmarkSize()));
  People.First();
  TBookmark a = People.GetBookmark();
  People.Last();
  Record();
  // The exact Resync inside reads the marked record and refills the ring around it, but tells the
  // controls once, after the ring is complete.
  People.GotoBookmark(c);
  EXPECT_EQ(Take(), (Trace{"BeforeScroll", "source:DataChange -", "AfterScroll"}));
  EXPECT_EQ(Code(), "C");
  struct Case {
    const char* what;
    TBookmark b1, b2;
    Integer expected;
  } cases[] = {
      {"earlier first", a, c, -1}, {"later first", c, a, 1}, {"same", a, a, 0},
      {"absent sorts after", TBookmark{}, a, 1}, {"present before absent", a, TBookmark{}, -1},
      {"both absent", TBookmark{}, TBookmark{}, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // The result is -1, 0 or 1 by position in the dataset. An empty bookmark sorts after a real
    // one, and two empty ones are equal.
    EXPECT_EQ(People.CompareBookmarks(k.b1, k.b2), k.expected);
  }
  EXPECT_TRUE(People.BookmarkValid(c));
  // An empty bookmark returns before pending edits are checked or events run. The log has been
  // open since the last Take, so this also shows that comparing and validating bookmarks raise no
  // events.
  People.GotoBookmark(TBookmark{});  // nothing to go to: nothing happens
  EXPECT_TRUE(Take().empty());
  // Another user deletes C.
  People.Last();
  // Rows counts from 0, so index 2 is C. The row goes without a call to Delete, and the dataset
  // stands on E at that moment.
  People.EraseRowById(People.Rows()[2].Id);
  EXPECT_FALSE(People.BookmarkValid(c));
  // GotoBookmark asks Resync for the exact record, so a missing one raises an error instead of
  // settling on a neighbour as a plain Resync would.
  EXPECT_EQ(RaisedBy([&] { People.GotoBookmark(c); }), "EDatabaseError: People: Record not found");
  People.FreeBookmark(c);
  EXPECT_TRUE(c.empty());
}

// A bookmark needs an active record flagged bfCurrent. An appended one is flagged bfEOF until it
// is posted, and once the last record is deleted there is no active record at all.
TEST_F(PeopleTable, NoBookmarkWithoutACurrentRecord) {
  People.Append();
  EXPECT_TRUE(People.GetBookmark().empty());  // the new record has no place yet
  People.Cancel();
  while (!People.IsEmpty()) People.Delete();
  EXPECT_TRUE(People.GetBookmark().empty());
  EXPECT_FALSE(People.BookmarkAvailable());
}

// The handler reads fields of the candidate, not of the record on show, so the dataset is in
// dsFilter with controls disabled while it runs, and no state change may reach the data source.
TEST_F(PeopleTable, FilterHandlerSeesEachCandidateInFilterStateWithoutTellingControls) {
  Trace seen;
  People.SetOnFilterRecord([&](TDataSet* ds, bool& accept) {
    seen.push_back(AnsiString(StateName(ds->State())) + (ds->ControlsDisabled() ? " quiet " : " loud ") +
                   ds->FieldByName("Code")->AsString());
    accept = ds->FieldByName("Qty")->AsInteger() >= 30;
  });
  Record();
  People.SetFiltered(true);
  // The search starts at the first record: A with 10 and B with 20 are refused, and C with 30 is
  // the first to pass.
  EXPECT_EQ(Code(), "C");  // a change of filtering moves to the first record
  EXPECT_EQ(People.RecordCount(), 3);
  EXPECT_EQ(VisibleCodes(), "CDE");
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen[0], "dsFilter quiet A");
  for (const AnsiString& s : Take()) EXPECT_EQ(s.find("source:StateChange"), AnsiString::npos) << s;
  // The handler stays assigned; switching Filtered off is enough to bring A and B back.
  People.SetFiltered(false);
  EXPECT_EQ(VisibleCodes(), "ABCDE");
}

// A trailing asterisk matches any ending, so 'E*' finds Eve. With foNoPartialCompare it is an
// ordinary character and finds nothing.
TEST_F(PeopleTable, FilterTextHonoursItsOptions) {
  struct Case {
    const char* what;
    const char* filter;
    TFilterOptions options;
    const char* codes;
  } cases[] = {
      {"exact", "Code=B", {}, "B"},
      {"case matters by default", "Code=b", {}, ""},
      {"case ignored", "Code=b", {foCaseInsensitive}, "B"},
      {"partial", "Name='E*'", {}, "E"},
      {"partial compare off", "Name='E*'", {foNoPartialCompare}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Filtering is off while text and options change, so the filter of the case before is not
    // applied with half of the new settings.
    People.SetFiltered(false);
    People.SetFilterText(c.filter);
    People.SetFilterOptions(c.options);
    People.SetFiltered(true);
    EXPECT_EQ(VisibleCodes(), c.codes);
    EXPECT_EQ(People.IsEmpty(), AnsiString(c.codes).empty());
  }
  // Kept while closed and applied at the next open.
  People.Close();
  // Filtered is still true from the last case, so the open applies the new text without being told
  // to filter again.
  People.SetFilterText("Code=D");
  People.SetFilterOptions({});
  People.Open();
  EXPECT_TRUE(People.Filtered());
  EXPECT_EQ(VisibleCodes(), "D");
}

// The handler does not set accept, so the records other than B pass on the value it starts with. B
// passes although its call throws, and the error is reported instead of stopping the walk.
TEST_F(PeopleTable, AFailingFilterHandlerIsReportedAndLetsTheRecordThrough) {
  // Reported errors go to the same log as the events, where the last check looks for them.
  People.Trace = &Events.Log;
  People.SetOnFilterRecord([](TDataSet* ds, bool&) {
    if (ds->FieldByName("Code")->AsString() == "B") throw EDatabaseError("boom");
  });
  People.SetFiltered(true);
  EXPECT_EQ(VisibleCodes(), "ABCDE");
  EXPECT_NE(std::find(Events.Log.begin(), Events.Log.end(), "handled: boom"), Events.Log.end());
}

// Several field names take an array of values, matched by position. A single value serves the
// first name only and leaves the second to be compared with null.
TEST_F(PeopleTable, LocateFindsByOneOrSeveralFieldsWithItsOptions) {
  struct Case {
    const char* what;
    const char* fields;
    Variant values;
    TLocateOptions options;
    const char* found;  // "" when not found
  } cases[] = {
      {"one field", "Code", Variant("D"), {}, "D"},
      {"case ignored", "Name", Variant("bob"), {loCaseInsensitive}, "B"},
      {"case kept", "Name", Variant("bob"), {}, ""},
      {"partial key", "Name", Variant("Ch"), {loPartialKey}, "C"},
      {"two fields", "Code;Qty", VarArrayOf({"C", 30}), {}, "C"},
      {"two fields, one differs", "Code;Qty", VarArrayOf({"C", 31}), {}, ""},
      {"text for a number", "Qty", Variant("40"), {}, "D"},
      {"one value for two fields wants the second null", "Code;Name", Variant("E"), {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts on B, since a search that fails must leave the cursor where it was. The
    // search for "bob" that succeeds also ends on B, so there only the returned value tells the
    // two apart.
    People.SetRecNo(2);
    const bool found = People.Locate(c.fields, c.values, c.options);
    EXPECT_EQ(found, *c.found != '\0');
    EXPECT_EQ(Code(), found ? c.found : "B");
  }
  EXPECT_EQ(RaisedBy([&] { People.Locate("Nope", Variant(1), {}); }),
            "EDatabaseError: People: 項目 'Nope' が見つかりません");
}

// The pending change must be posted, not cancelled, before the search moves away. The second
// Locate proves it by finding the new name on A.
TEST_F(PeopleTable, LocatePostsAPendingEditFirst) {
  People.Edit();
  People.FieldByName("Name")->SetAsString("Ada");
  EXPECT_TRUE(People.Locate("Code", Variant("E"), {}));
  EXPECT_EQ(People.State(), dsBrowse);
  EXPECT_TRUE(People.Locate("Name", Variant("Ada"), {}));
  EXPECT_EQ(Code(), "A");
}

// One result field gives a plain value, several give an array in the order they are named, and a
// key that is not found gives null. The cursor stays on B and no event runs.
TEST_F(PeopleTable, LookupAnswersValuesWithoutMovingOrScrolling) {
  People.SetRecNo(2);
  Record();
  EXPECT_EQ(People.Lookup("Code", Variant("D"), "Name").AsString(), "Dan");
  const Variant both = People.Lookup("Code", Variant("E"), "Name;Qty");
  ASSERT_TRUE(both.IsArray());
  EXPECT_EQ(both[0].AsString(), "Eve");
  EXPECT_EQ(both[1].AsInteger(), 50);
  EXPECT_TRUE(People.Lookup("Code", Variant("Q"), "Name").IsNull());
  EXPECT_EQ(Code(), "B");
  EXPECT_TRUE(Take().empty());
}

TEST_F(PeopleTable, FieldValuesReadAndWriteSeveralFieldsAtOnce) {
  const Variant values = People.FieldValues("Code;Qty");
  ASSERT_TRUE(values.IsArray());
  EXPECT_EQ(values[0].AsString(), "A");
  EXPECT_EQ(values[1].AsInteger(), 10);
  People.Edit();
  // Values go to the fields in the order of their names, and the text "12" is converted for the
  // integer field.
  People.SetFieldValues("Name;Qty", VarArrayOf({"Amy", "12"}));
  People.Post();
  EXPECT_EQ(People.FieldValues("Name").AsString(), "Amy");
  EXPECT_EQ(People.FieldByName("Qty")->AsInteger(), 12);
}

// For the bookmark of E, Resync puts E alone in the ring, adds (3 - 1) / 2 = 1 record before it,
// finds none after it, and then fills the last buffer with C. That gives C, D, E with E in row 2.
// For D, E still fits after it, so D is in row 1.
TEST_F(PeopleTable, AJumpNearTheEndStillFillsAGridsWindowWithTheRecordsBefore) {
  TRowsLink grid;
  grid.SetBufferCount(3);
  grid.SetDataSource(&Source);
  struct Case {
    const char* what;
    std::function<void()> jump;
    const char* code;
    Integer row;
  } cases[] = {
      {"bookmark of the last", [&] {
         People.Last();
         const TBookmark last = People.GetBookmark();
         People.First();
         People.GotoBookmark(last);
       }, "E", 2},
      {"locate the last", [&] { People.First(); People.Locate("Code", Variant("E"), {}); }, "E", 2},
      {"locate the one before the last", [&] { People.First(); People.Locate("Code", Variant("D"), {}); }, "D", 1},
      {"record number of the last", [&] { People.First(); People.SetRecNo(5); }, "E", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.jump();
    EXPECT_EQ(Code(), c.code);
    EXPECT_EQ(grid.RecordCount(), 3);
    EXPECT_EQ(grid.ActiveRecord(), c.row);
    AnsiString rows;
    // SetActiveRecord changes which buffer the fields read, so the row is remembered here and put
    // back after the loop has read each one.
    const Integer keep = grid.ActiveRecord();
    for (Integer r = 0; r < grid.RecordCount(); ++r) {
      grid.SetActiveRecord(r);
      rows += Code();
    }
    grid.SetActiveRecord(keep);
    EXPECT_EQ(rows, "CDE");
  }
}
