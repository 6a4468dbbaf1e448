// Fields in a dataset: persistent fields and their binding, calculated and lookup fields, and the events
// and properties a field adds around its value.
#include "platform/data/dataset_test_fixture.h"
#include "platform/data/field_defs.h"
#include "platform/data/numeric_fields.h"
#include "platform/data/params.h"
#include "platform/data/string_field.h"
#include "platform/rtl/strings.h"

namespace {

// The people table with persistent fields, as a data module declares them, plus a calculated field.
class PersistentFields : public PeopleTable {
 protected:
  // The table is closed first because a field cannot change its dataset while that is open; it is
  // opened again once the five fields and the handler are in place.
  PersistentFields() {
    People.Close();
    People.SetName("People");
    Id = Make<TAutoIncField>("Id");
    CodeField = Make<TStringField>("Code");
    CodeField->SetSize(10);
    NameField = Make<TStringField>("Name");
    Qty = Make<TIntegerField>("Qty");
    Double = Make<TIntegerField>("Double");
    // No column is called Double. The kind has to be set before the open, which refuses a data
    // field without a column.
    Double->SetFieldKind(fkCalculated);
    // Each call notes the state it ran in. A null Qty leaves Double without a value, which the
    // test of an appended record relies on.
    People.OnCalcFields = [this](TDataSet* ds) {
      States.push_back(StateName(ds->State()));
      if (!Qty->IsNull()) Double->SetAsInteger(Qty->AsInteger() * 2);
    };
    People.Open();
  }
  // The fields go with Owner before the dataset goes; close it while they are still there.
  ~PersistentFields() override { People.Close(); }
  // The name is set before SetDataSet, since joining the dataset is when a duplicate name is
  // refused. Owner frees the field, so callers must not delete what they get while still using it
  // through the fixture.
  template <class T>
  T* Make(const char* name) {
    auto* field = new T(&Owner);
    field->SetFieldName(name);
    field->SetDataSet(&People);
    return field;
  }
  TComponent Owner{nullptr};
  TAutoIncField* Id;
  TStringField* CodeField;
  TStringField* NameField;
  TIntegerField* Qty;
  TIntegerField* Double;
  // The handler is installed before the constructor opens the table, so calls made by that open
  // are recorded here too.
  Trace States;
};

// A calculated field has no column, hence the FieldNo of -1, and its value takes space among the
// calculated fields: its DataSize and one more.
TEST_F(PersistentFields, CalculatedFieldsAreWorkedOutForEveryRecordInCalcState) {
  EXPECT_FALSE(People.DefaultFields());
  EXPECT_EQ(Double->FieldNo(), -1);
  EXPECT_EQ(People.CalcFieldsSize(), Double->DataSize() + 1);
  AnsiString doubles;
  // Qty runs from 10 to 50 in steps of 10, so the doubles run from 20 to 100. Each value is
  // followed by a space, the last one included.
  for (People.First(); !People.Eof(); People.Next()) doubles += Double->AsString() + " ";
  EXPECT_EQ(doubles, "20 40 60 80 100 ");
  ASSERT_FALSE(States.empty());
  for (const AnsiString& s : States) EXPECT_EQ(s, "dsCalcFields");
  People.Close();  // persistent fields stay
  EXPECT_EQ(People.FieldCount(), 5);
}

TEST_F(PersistentFields, EditingRecalculatesAtOnceUnlessAutoCalcIsOff) {
  People.Edit();
  Qty->SetAsInteger(7);
  EXPECT_EQ(Double->AsInteger(), 14);
  // Cancelling brings Qty back to 10, which is why Double is expected to be 20 further down and
  // not 14.
  People.Cancel();
  People.SetAutoCalcFields(false);
  People.Edit();
  Qty->SetAsInteger(8);
  EXPECT_EQ(Double->AsInteger(), 20);  // still the value read with the record
  // Post ends in Resync, which reads the record again. That read runs the handler even with
  // automatic calculation off: 8 * 2 = 16.
  People.Post();
  EXPECT_EQ(Double->AsInteger(), 16);  // worked out again as the record is read back
}

// The appended record has no Qty yet, so the handler sets nothing and Double stays null until the
// test writes to it.
TEST_F(PersistentFields, ACalculatedFieldWithNoValueReadsAsNull) {
  People.Append();
  EXPECT_TRUE(Double->IsNull());
  Double->SetAsInteger(3);  // a program may set it itself while editing
  EXPECT_EQ(Double->AsInteger(), 3);
  Double->Clear();
  EXPECT_TRUE(Double->IsNull());
}

// Who has no column in orders. Its value is the Name of the People record whose Code equals the
// Code of the current order, or null when there is none.
TEST_F(PersistentFields, LookupFieldsShowTheValueOfAnotherDataset) {
  TMemoryDataSet orders;
  orders.SetName("Orders");
  orders.Columns = {{"Code", ftString, 10, false}, {"Amount", ftInteger, 0, false}};
  // The three fields are owned by orders itself and are freed with it, so the test deletes none of
  // them.
  auto* code = new TStringField(&orders);
  code->SetFieldName("Code");
  code->SetSize(10);
  code->SetDataSet(&orders);
  auto* amount = new TIntegerField(&orders);
  amount->SetFieldName("Amount");
  amount->SetDataSet(&orders);
  auto* who = new TStringField(&orders);
  who->SetFieldName("Who");
  who->SetFieldKind(fkLookup);
  who->SetDataSet(&orders);
  // Incomplete lookup information refuses the open and leaves the dataset closed.
  EXPECT_EQ(RaisedBy([&] { orders.Open(); }), "EDatabaseError: Orders: Lookup information for field 'Who' is incomplete");
  EXPECT_FALSE(orders.Active());
  who->SetLookupDataSet(&People);
  who->SetKeyFields("Code");
  who->SetLookupKeyFields("Code");
  who->SetLookupResultField("Name");
  orders.Open();
  // Two values are given for three fields: they fill Code and Amount, and Who is left to the
  // lookup. C exists in People and gives Cho, while Q has no match.
  orders.AppendRecord({"C", 5});
  orders.AppendRecord({"Q", 6});
  orders.First();
  EXPECT_EQ(who->AsString(), "Cho");
  orders.Next();
  EXPECT_TRUE(who->IsNull());
  EXPECT_EQ(Code(), "A");  // the lookup did not move the other dataset
  orders.Close();
  // A lookup dataset freed first is forgotten, not read after it is gone.
  {
    // This dataset lives only to the end of the block, so it is destroyed while orders is open and
    // its field still refers to it.
    TMemoryDataSet names;
    names.Columns = {{"Code", ftString, 10, false}, {"Name", ftString, 20, false}};
    names.Open();
    names.AppendRecord({"C", "Cy"});
    who->SetLookupDataSet(&names);
    orders.Open();
    EXPECT_EQ(who->AsString(), "Cy");
  }
  EXPECT_EQ(who->LookupDataSet(), nullptr);
  // Moving on makes orders work out Who for another record, now with no lookup dataset to ask.
  orders.Next();
  EXPECT_TRUE(who->IsNull());
  orders.Close();
}

TEST_F(PersistentFields, BindingRefusesFieldsTheComponentDoesNotHave) {
  People.Close();
  auto* wrong = new TStringField(&Owner);
  wrong->SetFieldName("Qty2");
  wrong->SetDataSet(&People);
  EXPECT_EQ(RaisedBy([&] { People.Open(); }), "EDatabaseError: People: 項目 'Qty2' が見つかりません");
  EXPECT_FALSE(People.Active());
  // Deleting the field also takes it out of People; otherwise the next open would fail on Qty2
  // again and not reach the type check.
  delete wrong;
  People.Columns[3].Type = ftString;  // Qty is now a text column behind an integer field
  People.Columns[3].Size = 5;
  EXPECT_EQ(RaisedBy([&] { People.Open(); }),
            "EDatabaseError: People: Type mismatch for field 'Qty', expecting: Integer actual: String");
  EXPECT_FALSE(People.Active());
  // The column is put back as it was, so that the size of Name is the only mismatch left for the
  // next open.
  People.Columns[3] = {"Qty", ftInteger, 0, false};
  // A text field shorter than its column would be handed more bytes than its buffer holds.
  NameField->SetSize(5);
  EXPECT_EQ(RaisedBy([&] { People.Open(); }),
            "EDatabaseError: People: Size mismatch for field 'Name', expecting: 5 actual: 20");
  EXPECT_FALSE(People.Active());
  NameField->SetSize(20);
  // With the sizes equal again the open succeeds, which the last check needs: a field cannot leave
  // an open dataset, and the refused call leaves it attached.
  People.Open();
  EXPECT_EQ(RaisedBy([&] { Qty->SetDataSet(nullptr); }),
            "EDatabaseError: People: Cannot perform this operation on an open dataset");
  EXPECT_EQ(Qty->DataSet(), &People);
}

// Names are compared without regard to case. The check runs when a field joins a dataset, and
// again when a field already in one is renamed.
TEST_F(PersistentFields, AFieldNameIsUniqueWithinItsDataset) {
  People.Close();
  auto* second = new TStringField(&Owner);
  second->SetFieldName("code");
  EXPECT_EQ(RaisedBy([&] { second->SetDataSet(&People); }), "EDatabaseError: People: Duplicate field name 'code'");
  // The refused field is left without a dataset, not half attached.
  EXPECT_EQ(second->DataSet(), nullptr);
  EXPECT_EQ(RaisedBy([&] { NameField->SetFieldName("CODE"); }), "EDatabaseError: People: Duplicate field name 'CODE'");
}

// Inside OnValidate the field already reads as the new value. An exception there keeps the old
// one, so after -1 is refused Qty is still 5 and no change event follows.
TEST_F(PeopleTable, ValidateSeesTheNewValueAndMayRefuseIt) {
  TField* qty = People.FieldByName("Qty");
  Trace seen;
  qty->OnValidate = [&](TField* f) {
    seen.push_back("validate " + f->AsString());
    if (f->AsInteger() < 0) throw EDatabaseError("no negative amounts");
  };
  qty->OnChange = [&](TField* f) { seen.push_back("change " + f->AsString()); };
  People.Edit();
  qty->SetAsInteger(5);
  EXPECT_EQ(RaisedBy([&] { qty->SetAsInteger(-1); }), "EDatabaseError: no negative amounts");
  EXPECT_EQ(qty->AsInteger(), 5);
  qty->Clear();
  // Clearing goes through both events as well, with an empty text.
  EXPECT_EQ(seen, (Trace{"validate 5", "change 5", "validate -1", "validate ", "change "}));
}

TEST_F(PeopleTable, TextEventsReplaceTheKindsText) {
  TField* name = People.FieldByName("Name");
  // DisplayText passes true for display and Text passes false. AsString gives the stored value
  // without this event, so the handler can call it without calling itself.
  name->OnGetText = [](TField* f, AnsiString& text, bool display) {
    text = (display ? "[" : "(") + f->AsString() + (display ? "]" : ")");
  };
  // SetText leaves the storing to the handler, so the text is kept only because the handler writes
  // it with SetAsString.
  name->OnSetText = [](TField* f, const AnsiString& text) { f->SetAsString(UpperCase(text)); };
  EXPECT_EQ(name->DisplayText(), "[Ann]");
  EXPECT_EQ(name->Text(), "(Ann)");
  People.Edit();
  name->SetText("amy");
  EXPECT_EQ(name->AsString(), "AMY");
}

// Label and width have defaults, the field name and the column size of 20, until they are set.
// Error messages use the label once there is one.
TEST_F(PeopleTable, LabelsWidthsAndReadOnlyFields) {
  TField* name = People.FieldByName("Name");
  EXPECT_EQ(name->DisplayLabel(), "Name");
  name->SetDisplayLabel("氏名");
  EXPECT_EQ(name->DisplayLabel(), "氏名");
  EXPECT_EQ(name->DisplayName(), "氏名");
  EXPECT_EQ(name->DisplayWidth(), 20);
  name->SetDisplayWidth(8);
  EXPECT_EQ(name->DisplayWidth(), 8);
  EXPECT_TRUE(People.FieldByName("Code")->Required());
  name->SetReadOnly(true);
  // The dataset may still be edited; the refusal comes from the field when it is written to.
  People.Edit();
  EXPECT_EQ(RaisedBy([&] { name->SetAsString("x"); }), "EDatabaseError: People: Field '氏名' cannot be modified");
  EXPECT_EQ(name->Index(), 2);
  name->SetIndex(0);
  EXPECT_EQ(People.Fields()->Fields(0), name);
  // A field without a dataset has no record to read from, and its error has no dataset name in
  // front.
  TStringField loose(nullptr);
  loose.SetFieldName("Loose");
  EXPECT_EQ(RaisedBy([&] { loose.AsString(); }), "EDatabaseError: Field 'Loose' has no dataset");
}

TEST_F(PeopleTable, AssignGivesAFieldTheValueOfAnotherFieldOrAParameterOrClearsIt) {
  TField* name = People.FieldByName("Name");
  TField* qty = People.FieldByName("Qty");
  TParams params;
  params.CreateParam(ftInteger, "Q", ptInput)->SetAsInteger(77);
  People.Edit();
  // The cases run in order on one edited record and build on each other: the refused text leaves
  // Qty at 10, which the next case copies into Name.
  struct Case {
    const char* what;
    TField* target;
    const TPersistent* source;
    const char* expected;  // the text read back, or what was raised
  } cases[] = {
      {"a text field from another field", name, People.FieldByName("Code"), "A"},
      {"a number field from a text that is no number", qty, People.FieldByName("Code"),
       "Exception: Could not convert variant of type (String) into type (Integer)"},
      {"a text field from a number field", name, qty, "10"},
      {"a number field from a parameter", qty, params.Items(0), "77"},
      {"nothing clears", name, nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AnsiString text;
    const AnsiString raised = RaisedBy([&] {
      c.target->Assign(c.source);
      text = c.target->AsString();
    });
    EXPECT_EQ(raised.empty() ? text : raised, c.expected);
  }
  // An empty text and a null both read as "", so the last case needs this check to show that Name
  // was cleared.
  EXPECT_TRUE(name->IsNull());
}

}  // namespace
