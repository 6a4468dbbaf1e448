// Data sources and data links: what controls hear, their record windows, DisableControls, and master/detail
// links between two datasets.
#include "platform/data/data_link.h"

#include "platform/data/dataset_test_fixture.h"

namespace {

// A control's link that writes down what it hears.
class TProbeLink : public TDataLink {
 public:
  // No source is set yet, so this just stores the count; the dataset asks for it when the link is
  // attached.
  explicit TProbeLink(Trace* log, Integer buffers = 1) : FLog(log) { SetBufferCount(buffers); }
  std::function<void()> OnUpdate;

 protected:
  void ActiveChanged() override { FLog->push_back(Active() ? "active" : "inactive"); }
  void EditingChanged() override { FLog->push_back(Editing() ? "editing" : "not editing"); }
  // The overrides do not call the base versions, which would pass a scroll on to DataSetChanged
  // and then RecordChanged. One event therefore gives one log entry.
  void DataSetChanged() override { FLog->push_back("changed"); }
  void DataSetScrolled(Integer distance) override { FLog->push_back("scrolled " + std::to_string(distance)); }
  void RecordChanged(TField* field) override {
    FLog->push_back("record " + (field != nullptr ? field->FieldName() : AnsiString("-")));
  }
  void UpdateData() override {
    FLog->push_back("update data");
    if (OnUpdate) OnUpdate();
  }

 private:
  Trace* FLog;
};

TEST_F(PeopleTable, LinksHearOpeningEditingFieldChangesAndPosting) {
  Trace log;
  TProbeLink link(&log);
  link.SetDataSource(&Source);
  EXPECT_EQ(log, (Trace{"active"}));
  log.clear();
  People.Edit();
  People.FieldByName("Name")->SetAsString("Amy");
  // Edit produces two entries: the state change, then a record change without a field. Setting
  // Name adds the third, which carries the field.
  EXPECT_EQ(log, (Trace{"editing", "record -", "record Name"}));
  log.clear();
  // The control writes its pending text at post; it does not hear of its own write.
  link.OnUpdate = [&] { People.FieldByName("Qty")->SetAsInteger(11); };
  People.Post();
  // No "record Qty" appears although OnUpdate sets that field: the change event does reach the
  // link, but FUpdating is set during UpdateData and DataEvent drops it.
  EXPECT_EQ(log, (Trace{"update data", "not editing", "changed"}));
  EXPECT_EQ(People.FieldByName("Qty")->AsInteger(), 11);
  log.clear();
  People.Close();
  EXPECT_EQ(log, (Trace{"inactive"}));
  EXPECT_FALSE(link.Active());
}

// Both links share one ring, sized for the larger request of 3, and differ in the window they keep
// in it. The table gives the expected code, the grid's active row and the distance each link is
// told for every move.
TEST_F(PeopleTable, EachLinkSeesAWindowOfItsOwnSizeAroundTheActiveRecord) {
  Trace gridLog, editLog;
  TProbeLink grid(&gridLog, 3);
  TProbeLink edit(&editLog, 1);
  grid.SetDataSource(&Source);
  edit.SetDataSource(&Source);
  struct Step {
    Integer move;
    const char* code;
    Integer gridRow, gridScroll, editScroll;
  } steps[] = {
      {1, "B", 1, 0, 1}, {1, "C", 2, 0, 1}, {1, "D", 2, 1, 1}, {1, "E", 2, 1, 1},
      {-1, "D", 1, 0, -1}, {-1, "C", 0, 0, -1}, {-1, "B", 0, -1, -1}, {-1, "A", 0, -1, -1},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.code);
    gridLog.clear();
    editLog.clear();
    // Moving from C to D shifts the ring by one: the grid's rows go from A B C to B C D, a scroll
    // of 1 with the active row still 2. Going back from E to D stays inside C D E, so the grid
    // scrolls 0 and its row drops to 1, while the one-record link scrolls -1.
    People.MoveBy(s.move);
    EXPECT_EQ(Code(), s.code);
    EXPECT_EQ(grid.ActiveRecord(), s.gridRow);
    EXPECT_EQ(grid.RecordCount(), 3);
    EXPECT_EQ(edit.ActiveRecord(), 0);
    EXPECT_EQ(gridLog, (Trace{"scrolled " + std::to_string(s.gridScroll)}));
    EXPECT_EQ(editLog, (Trace{"scrolled " + std::to_string(s.editScroll)}));
  }
  // A grid paints its rows by making each the active one for a moment.
  People.MoveBy(1);  // B, the second row of the grid's window
  AnsiString rows;
  // SetActiveRecord really changes which record the fields read, so the old row has to be kept and
  // put back; the last check would otherwise read C instead of B.
  const Integer keep = grid.ActiveRecord();
  for (Integer r = 0; r < grid.RecordCount(); ++r) {
    grid.SetActiveRecord(r);
    rows += Code();
  }
  grid.SetActiveRecord(keep);
  EXPECT_EQ(rows, "ABC");
  EXPECT_EQ(Code(), "B");
}

TEST_F(PeopleTable, ReadOnlyLinksAndAutoEditDecideWhetherAControlMayEdit) {
  Trace log;
  TProbeLink link(&log);
  link.SetDataSource(&Source);
  link.SetReadOnly(true);
  // A read-only link does not even ask its source, so the dataset stays in dsBrowse.
  EXPECT_FALSE(link.Edit());
  EXPECT_EQ(People.State(), dsBrowse);
  link.SetReadOnly(false);
  Source.SetAutoEdit(false);
  // Here the link does ask, but the source ignores the request with AutoEdit off.
  EXPECT_FALSE(link.Edit());
  EXPECT_EQ(People.State(), dsBrowse);
  Source.SetAutoEdit(true);
  EXPECT_TRUE(link.Edit());
  EXPECT_EQ(People.State(), dsEdit);
  // SetReadOnly recomputes the state at once, so Editing() turns false without any event from the
  // dataset.
  link.SetReadOnly(true);  // still editing in the dataset, but not through this control
  EXPECT_FALSE(link.Editing());
}

TEST_F(PeopleTable, ADisabledSourceShowsItsLinksNoDataset) {
  Trace log;
  TProbeLink link(&log);
  link.SetDataSource(&Source);
  Record();
  Source.SetEnabled(false);
  EXPECT_EQ(Source.State(), dsInactive);
  EXPECT_FALSE(link.Active());
  People.Next();
  // The dataset goes on scrolling with its own events. The source, now dsInactive, drops the
  // scroll, so there is no DataChange entry.
  EXPECT_EQ(Take(), (Trace{"source:StateChange dsInactive", "BeforeScroll", "AfterScroll"}));
  Source.SetEnabled(true);
  // Going from inactive to active raises DataChange after StateChange, which lets a handler load
  // the record it missed.
  EXPECT_EQ(Take(), (Trace{"source:StateChange dsBrowse", "source:DataChange -"}));
  EXPECT_TRUE(link.Active());
}

TEST_F(PeopleTable, DisabledControlsHearNothingUntilTheLastEnableSendsOneChange) {
  Trace log;
  TProbeLink link(&log);
  link.SetDataSource(&Source);
  Record();
  log.clear();
  // Disabling nests: two calls need two EnableControls, and the first of these must stay silent.
  People.DisableControls();
  People.DisableControls();
  EXPECT_TRUE(People.ControlsDisabled());
  People.Next();
  People.Edit();
  People.FieldByName("Name")->SetAsString("Bo");
  People.Post();
  People.Last();
  Trace quiet = Take();
  // Searching backwards from position 0 can match only at the start, so this asserts that no entry
  // begins with "source:". The dataset's own events are allowed.
  for (const AnsiString& s : quiet) EXPECT_EQ(s.rfind("source:", 0), AnsiString::npos) << s;
  EXPECT_TRUE(log.empty());
  People.EnableControls();
  EXPECT_TRUE(log.empty());
  People.EnableControls();
  EXPECT_FALSE(People.ControlsDisabled());
  // The dataset was browsing both when it was disabled and when it was enabled again, so no state
  // change is told; the scroll, edit and post collapse into one data change.
  EXPECT_EQ(Take(), (Trace{"source:DataChange -"}));
  EXPECT_EQ(log, (Trace{"changed"}));
  // A state change while disabled is told when controls come back.
  People.DisableControls();
  People.Edit();
  People.EnableControls();
  // Now the state differs from the one remembered by DisableControls, so the state event comes
  // first and the data change follows.
  EXPECT_EQ(Take(), (Trace{"BeforeEdit", "InternalEdit", "AfterEdit", "source:StateChange dsEdit",
                           "source:DataChange -"}));
}

TEST_F(PeopleTable, SourcesAndLinksOutliveWhatTheyPointAt) {
  Trace log;
  auto* link = new TProbeLink(&log);
  auto* source = new TDataSource(nullptr);
  source->SetDataSet(&People);
  link->SetDataSource(source);
  delete source;  // the link loses its source and its dataset
  EXPECT_EQ(link->DataSource(), nullptr);
  EXPECT_FALSE(link->Active());
  // The source cleared the link's pointer when it was deleted, so the link's destructor has
  // nothing to unregister from.
  delete link;
  {
    TDataSource other(nullptr);
    TProbeLink watcher(&log);
    {
      // The opposite order: the dataset dies before its source, and must detach itself from it so
      // that the watcher turns inactive.
      TMemoryDataSet temporary;
      temporary.Columns = {{"X", ftInteger, 0, false}};
      temporary.Open();
      other.SetDataSet(&temporary);
      watcher.SetDataSource(&other);
      EXPECT_TRUE(watcher.Active());
    }
    EXPECT_EQ(other.DataSet(), nullptr);
    EXPECT_FALSE(watcher.Active());
    TProbeLink fixed(&log);
    fixed.SetDataSource(&other);
    // Set after the first assignment, which would otherwise be refused as well.
    fixed.SetDataSourceFixed(true);
    EXPECT_EQ(RaisedBy([&] { fixed.SetDataSource(&Source); }), "EDatabaseError: DataSource cannot be changed");
  }
}

// Clients and their day records, the records following the current client.
class ClientRecords : public ::testing::Test {
 protected:
  // Days is filled while it has no master, so its rows are stored as given, for k1 and k2 alike.
  // It is then closed, linked and opened again, this time limited to the current client. Its trace
  // starts just before that last open, so the log holds nothing of the filling.
  ClientRecords() {
    Clients.SetName("Clients");
    Clients.Columns = {{"Kcode", ftString, 10, false}, {"Name", ftString, 10, false}};
    Clients.Open();
    // k2 comes twice so that a test can move the master without changing the key.
    for (const char* row : {"k1", "k2", "k2", "k3"}) Clients.AppendRecord({row, "x"});
    Clients.First();
    ClientSource.SetDataSet(&Clients);
    Days.SetName("Days");
    Days.Columns = {{"Kcode", ftString, 10, false}, {"Sday", ftInteger, 0, false}};
    Days.Open();
    for (auto [code, day] : {std::pair{"k1", 1}, {"k2", 2}, {"k1", 3}, {"k2", 4}, {"k1", 5}}) {
      Days.AppendRecord({code, day});
    }
    Days.Close();
    Days.SetMasterSource(&ClientSource);
    Days.SetMasterFields("Kcode");
    Days.Trace = &Log;
    Days.Open();
  }
  AnsiString DaysShown() {
    AnsiString days;
    for (Days.First(); !Days.Eof(); Days.Next()) days += Days.FieldByName("Sday")->AsString();
    return days;
  }
  Trace Log;
  TMemoryDataSet Clients;
  TDataSource ClientSource{nullptr};
  // Declared last and so destroyed first, while its master, the source between them and the log it
  // writes to still exist.
  TMemoryDataSet Days;
};

TEST_F(ClientRecords, TheDetailShowsOnlyTheCurrentMastersRecords) {
  // The client is k1, whose days are 1, 3 and 5; the next client, k2, has 2 and 4.
  EXPECT_EQ(DaysShown(), "135");
  Clients.Next();
  EXPECT_EQ(DaysShown(), "24");
  Clients.Next();  // the same client code again: the detail stays where it is
  Days.Last();
  Log.clear();
  Clients.Prior();
  Clients.Next();
  // Both moves go between the two k2 rows. An unchanged key must not reload the detail, so Days
  // keeps its place on day 4 instead of returning to day 2.
  EXPECT_EQ(std::count(Log.begin(), Log.end(), "MasterChanged"), 0);
  EXPECT_EQ(Days.FieldByName("Sday")->AsInteger(), 4);
  Clients.Next();  // k3 has no records
  EXPECT_TRUE(Days.IsEmpty());
  EXPECT_EQ(DaysShown(), "");
}

TEST_F(ClientRecords, ANewDetailRecordStartsWithTheMastersKey) {
  Clients.Next();
  AnsiString seenInNewRecord;
  Days.OnNewRecord = [&](TDataSet* ds) { seenInNewRecord = ds->FieldByName("Kcode")->AsString(); };
  Days.Append();
  Days.FieldByName("Sday")->SetAsInteger(6);
  Days.Post();
  // The key is already filled in when OnNewRecord runs, so a handler can rely on it.
  EXPECT_EQ(seenInNewRecord, "k2");
  EXPECT_EQ(DaysShown(), "246");
}

TEST_F(ClientRecords, ClosingTheMasterShowsEveryDetailRecord) {
  Clients.Close();
  EXPECT_NE(std::find(Log.begin(), Log.end(), "MasterDisabled"), Log.end());
  // Without a master there is no key to filter by: all five days appear, in the order they were
  // added.
  EXPECT_EQ(DaysShown(), "12345");
}

TEST_F(ClientRecords, ALoopOfLinksIsRefused) {
  TDataSource daySource(nullptr);
  daySource.SetDataSet(&Days);
  // Clients following Days, which follows Clients.
  EXPECT_EQ(RaisedBy([&] { Clients.SetMasterSource(&daySource); }),
            "EDatabaseError: Clients: Circular data links are not allowed");
  EXPECT_EQ(RaisedBy([&] { Days.SetMasterSource(&daySource); }),
            "EDatabaseError: Days: Circular data links are not allowed");
  TDataSource loose(nullptr);
  loose.SetName("Loose");
  Clients.SetMasterSource(&loose);
  // A loop can also be closed from the source's side. Clients could follow the source while it was
  // empty; giving it Days would make Clients follow Days, which follows Clients.
  EXPECT_EQ(RaisedBy([&] { loose.SetDataSet(&Days); }), "EDatabaseError: Loose: Circular data links are not allowed");
  Clients.SetMasterSource(nullptr);
}

}  // namespace
