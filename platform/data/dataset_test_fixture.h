// The small tables the dataset tests share: a people table (Id autoinc, Code, Name, Qty) seeded with
// rows A..E, a data source over it, and one trace that records the dataset's events, the data source's
// events and the component overrides in the order they happened.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/data/data_source.h"
#include "platform/data/dataset.h"
#include "platform/data/memory_dataset_test_util.h"

class PeopleTable : public ::testing::Test {
 protected:
  PeopleTable() {
    People.SetName("People");
    People.Columns = {{"Id", ftAutoInc, 0, false},
                      {"Code", ftString, 10, true},
                      {"Name", ftString, 20, false},
                      {"Qty", ftInteger, 0, false}};
    People.KeyColumn = 1;
    People.Open();
    const char* names[] = {"Ann", "Bob", "Cho", "Dan", "Eve"};
    for (int i = 0; i < 5; ++i) {
      People.AppendRecord({Variant(), Variant(AnsiString(1, static_cast<char>('A' + i))), Variant(names[i]),
                           Variant((i + 1) * 10)});
    }
    People.First();
    Source.SetDataSet(&People);
  }

  // Starts recording from here on.
  void Record() {
    Events.Attach(&People);
    Events.Attach(&Source);
    People.Trace = &Events.Log;
    Events.Log.clear();
  }
  std::vector<AnsiString> Take() { return Events.Take(); }
  AnsiString Code() { return People.FieldByName("Code")->AsString(); }
  // The codes of every row of the table, in order.
  AnsiString TableCodes() {
    AnsiString codes;
    for (const auto& row : People.Rows()) codes += AnsiString(reinterpret_cast<const char*>(row.Cells[1].Bytes.data()));
    return codes;
  }
  // The codes the dataset shows from the first record on (moves the dataset).
  AnsiString VisibleCodes() {
    AnsiString codes;
    for (People.First(); !People.Eof(); People.Next()) codes += Code();
    return codes;
  }

  TEventTrace Events;  // first, so that it outlives the dataset's closing events
  TMemoryDataSet People;
  TDataSource Source{nullptr};
};

// What an operation raised: the class and its message, "" when it raised nothing.
inline AnsiString RaisedBy(const std::function<void()>& op) {
  try {
    op();
  } catch (const EDatabaseError& e) {
    return "EDatabaseError: " + e.Message();
  } catch (const EConvertError& e) {
    return "EConvertError: " + e.Message();
  } catch (const ERangeError& e) {
    return "ERangeError: " + e.Message();
  } catch (const EAbort&) {
    return "EAbort";
  } catch (const Exception& e) {
    return "Exception: " + e.Message();
  }
  return "";
}

using Trace = std::vector<AnsiString>;
