// The engine as the programs use it: the program's engine at its default buffer settings (32 KB of data and
// 64 KB of index buffers per table), an application database component on a folder, and table components
// with persistent field pointers: appending with Append, the fields set and Post, as the data modules do;
// searching with FindKey, reading ranges with SetRangeStart / SetRangeEnd / ApplyRange and Next, counting
// with Filter and RecordCount. The appends also take the cursor under the table component (an import's road)
// for the extra rows.
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench_side.h"
#include "bench/cursor_appender.h"
#include "db/components/database_component.h"
#include "db/components/engine_component.h"
#include "db/components/session_component.h"
#include "db/components/table_component.h"
#include "platform/data/field.h"
#include "platform/data/field_defs.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/host_path.h"

namespace {

const char* const kDatabaseName = "Bench";

// The meal table's fields, in the order of its records.
struct TMealFields {
  TField* Kcode = nullptr;
  TField* Sday = nullptr;
  TField* Seq = nullptr;
  TField* Dcode = nullptr;
  TField* Meal = nullptr;
  TField* Amount = nullptr;
  TField* Sv[5] = {};
  TField* Kcal = nullptr;
  bool Dated = false;  // Sday is a date field

  void Bind(TROVADATable& Table) {
    Kcode = Table.FieldByName("Kcode");
    Sday = Table.FieldByName("Sday");
    Seq = Table.FieldByName("Seq");
    Dcode = Table.FieldByName("Dcode");
    Meal = Table.FieldByName("Meal");
    Amount = Table.FieldByName("Amount");
    for (int g = 0; g < 5; ++g) Sv[g] = Table.FieldByName("Sv" + std::to_string(g + 1));
    Kcal = Table.FieldByName("Kcal");
    Dated = Sday->DataType() == ftDate;
  }

  void SetDay(int Day) const {
    if (Dated) {
      Sday->SetAsDateTime(static_cast<TDateTime>(Day));
    } else {
      Sday->SetAsInteger(Day);
    }
  }
};

class TEngineSide : public TBenchSide {
 public:
  explicit TEngineSide(const std::string& HostFolder) {
    Session()->SetActive(true);
    FDatabase = std::make_unique<TROVADADatabase>(nullptr);
    FDatabase->SetDatabaseName(kDatabaseName);
    FDatabase->SetDirectory(WinPath(HostFolder));
  }
  ~TEngineSide() override {
    FOpen.clear();
    FTable = nullptr;
    FDatabase.reset();
    FreeEngine();
  }

  const char* Name() const override { return "engine"; }

  void CreateEmptyTable(const std::string& Table, bool Dated) override {
    Guard([&] {
      CloseTable();
      auto table = NewTable(Table);
      if (table->TableExists()) table->DeleteTable();
      AddField(*table, "Kcode", ftString, 10);
      AddField(*table, "Sday", Dated ? ftDate : ftInteger, 0);
      AddField(*table, "Seq", ftSmallint, 0);
      AddField(*table, "Dcode", ftString, 8);
      AddField(*table, "Meal", ftSmallint, 0);
      AddField(*table, "Amount", ftFloat, 0);
      for (int g = 1; g <= 5; ++g) AddField(*table, "Sv" + std::to_string(g), ftFloat, 0);
      AddField(*table, "Kcal", ftFloat, 0);
      table->IndexDefs()->Add("", "Kcode;Sday;Seq", {ixPrimary});
      table->IndexDefs()->Add("Dcode", "Dcode", {});
      table->IndexDefs()->Add("Sday", "Sday", {});
      table->CreateTable();
    });
  }

  // On the dataset's road each row is appended as a data module appends one: Append, the fields set through
  // their persistent pointers, Post. On the cursor's road each record is built in a record buffer and
  // appended without the dataset's browsing around it (and without repositioning after each one); the
  // dataset is refreshed once at the end.
  std::int64_t Append(const std::string& Table, const std::vector<TMealRow>& Rows, TAppendMode Mode,
                      TAppendRoad Road) override {
    std::int64_t count = 0;
    Guard([&] {
      auto table = NewTable(Table);
      table->SetExclusive(Mode == TAppendMode::ExclusiveFlush);
      table->Open();
      TMealFields fields;
      fields.Bind(*table);
      std::unique_ptr<TCursorAppender> appender;
      // The cursor's appender writes the day as an integer: a dated table takes its rows by the dataset.
      if (Road == TAppendRoad::Cursor && !fields.Dated) appender = std::make_unique<TCursorAppender>(*table->Cursor());
      if (Mode != TAppendMode::ExclusiveFlush) FDatabase->StartTransaction();
      for (size_t i = 0; i < Rows.size(); ++i) {
        if (Mode == TAppendMode::ThousandPerCommit && i > 0 && i % 1000 == 0) {
          FDatabase->Commit();
          FDatabase->StartTransaction();
        }
        if (appender) {
          appender->Append(Rows[i]);
        } else {
          AppendRow(*table, fields, Rows[i]);
        }
      }
      if (Mode == TAppendMode::ExclusiveFlush) {
        table->FlushBuffers();
      } else {
        FDatabase->Commit();
      }
      if (appender) table->Refresh();
      count = table->RecordCount();
      table->Close();
    });
    return count;
  }

  void OpenTable(const std::string& Table) override {
    Guard([&] {
      auto& open = FOpen[Table];
      if (!open) {
        open = NewTable(Table);
        open->Open();
      }
    });
    UseTable(Table);
  }

  void UseTable(const std::string& Table) override {
    FTable = FOpen.at(Table).get();
    FFields.Bind(*FTable);
  }

  void CloseTable() override {
    Guard([&] {
      for (auto& open : FOpen) open.second->Close();
      FOpen.clear();
      FTable = nullptr;
    });
  }

  std::int64_t FindKeys(const std::vector<TKey>& Keys) override {
    std::int64_t sum = 0;
    Guard([&] {
      for (const TKey& k : Keys) {
        if (FTable->FindKey({Variant(k.Kcode), Variant(k.Sday), Variant(k.Seq)})) {
          sum += MilliKcal(FFields.Kcal->AsFloat());
        }
      }
    });
    return sum;
  }

  std::int64_t ReadMonths(const std::vector<TMonthRange>& Months) override {
    std::int64_t sum = 0;
    Guard([&] {
      for (const TMonthRange& m : Months) {
        // Keys without a Seq stand before every row of their day: from the first day up to the day after
        // the last is the month. A dated table's month ends at its last day's largest sequence.
        FTable->SetRangeStart();
        FFields.Kcode->SetAsString(m.Kcode);
        FFields.SetDay(m.FirstDay);
        FTable->SetRangeEnd();
        FFields.Kcode->SetAsString(m.Kcode);
        if (FFields.Dated) {
          FFields.SetDay(m.LastDay);
          FFields.Seq->SetAsInteger(32767);
        } else {
          FFields.SetDay(m.LastDay + 1);
        }
        // ApplyRange moves to the first row only when the range changed.
        FTable->ApplyRange();
        FTable->First();
        for (; !FTable->Eof(); FTable->Next()) sum += MilliKcal(FFields.Kcal->AsFloat()) + 1;
      }
      FTable->CancelRange();
    });
    return sum;
  }

  std::int64_t WalkClients(const std::vector<std::string>& Codes) override {
    std::int64_t sum = 0;
    Guard([&] {
      for (const std::string& code : Codes) {
        FTable->SetFilterText("[Kcode] = '" + code + "'");
        FTable->SetFiltered(true);
        for (FTable->First(); !FTable->Eof(); FTable->Next()) sum += MilliKcal(FFields.Kcal->AsFloat()) + 1;
        FTable->SetFiltered(false);
      }
    });
    return sum;
  }

  std::int64_t CountDishes(const std::vector<std::string>& Dishes) override {
    std::int64_t sum = 0;
    Guard([&] {
      for (const std::string& d : Dishes) sum += FilteredCount("[Dcode] = '" + d + "'");
    });
    return sum;
  }

  std::int64_t CountDishMeals(const std::vector<TDishMeal>& Questions) override {
    std::int64_t sum = 0;
    Guard([&] {
      for (const TDishMeal& q : Questions) {
        sum += FilteredCount("[Dcode] = '" + q.Dcode + "' and [Meal] = " + std::to_string(q.Meal));
      }
    });
    return sum;
  }

  std::int64_t CountAmountsAbove(const std::vector<int>& Limits) override {
    std::int64_t sum = 0;
    Guard([&] {
      for (int limit : Limits) sum += FilteredCount("[Amount] > " + std::to_string(limit));
    });
    return sum;
  }

  std::int64_t OpenAndReadFirst(const std::string& Table, int Times) override {
    std::int64_t sum = 0;
    Guard([&] {
      CloseTable();
      for (int i = 0; i < Times; ++i) {
        FDatabase->Open();
        auto table = NewTable(Table);
        table->Open();
        sum += MilliKcal(table->FieldByName("Kcal")->AsFloat());
        table->Close();
        FDatabase->Close();
      }
    });
    return sum;
  }

 private:
  std::unique_ptr<TROVADATable> NewTable(const std::string& Name) {
    auto table = std::make_unique<TROVADATable>(nullptr);
    table->SetDatabaseName(kDatabaseName);
    table->SetTableName(Name);
    return table;
  }

  static void AppendRow(TROVADATable& Table, const TMealFields& Fields, const TMealRow& Row) {
    Table.Append();
    Fields.Kcode->SetAsString(Row.Kcode);
    Fields.SetDay(Row.Sday);
    Fields.Seq->SetAsInteger(Row.Seq);
    Fields.Dcode->SetAsString(Row.Dcode);
    Fields.Meal->SetAsInteger(Row.Meal);
    Fields.Amount->SetAsFloat(Row.Amount);
    for (int g = 0; g < 5; ++g) Fields.Sv[g]->SetAsFloat(Row.Sv[g]);
    Fields.Kcal->SetAsFloat(Row.Kcal);
    Table.Post();
  }

  static void AddField(TROVADATable& Table, const AnsiString& Name, TFieldType Type, Integer Size) {
    TFieldDef* def = Table.FieldDefs()->AddFieldDef();
    def->SetName(Name);
    def->SetDataType(Type);
    def->SetSize(Size);
  }

  Integer FilteredCount(const AnsiString& Filter) {
    FTable->SetFilterText(Filter);
    FTable->SetFiltered(true);
    const Integer n = FTable->RecordCount();
    FTable->SetFiltered(false);
    return n;
  }

  // Engine errors leave the benchmark as runtime errors with the engine's message.
  template <typename F>
  static void Guard(F&& Work) {
    try {
      Work();
    } catch (const Exception& e) {
      throw std::runtime_error("engine: " + e.Message());
    }
  }

  std::unique_ptr<TROVADADatabase> FDatabase;
  std::map<std::string, std::unique_ptr<TROVADATable>> FOpen;
  TROVADATable* FTable = nullptr;  // the table the reading workloads read, one of FOpen
  TMealFields FFields;
};

}  // namespace

std::unique_ptr<TBenchSide> MakeEngineSide(const std::string& HostFolder) {
  return std::make_unique<TEngineSide>(HostFolder);
}
