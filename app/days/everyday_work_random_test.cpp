// Everyday work in random orders, through the windows: targets saved in the goal wizard (and days recorded
// from it), days recorded and recorded again from the menu, the wizard looked at, a client deleted. After
// every step the stored records and what the windows showed are checked against a model of the work:
// - the targets in force are the ones saved last: a new day and the wizard show them, and they are the
//   client's last target record;
// - a recorded day has one day record, the dish lines placed on it, the totals of its dishes, and names a
//   target record that holds the targets it was recorded with, against which its evaluation is counted;
// - a body record holds what the wizard saved on its date, and no save changes a record of another date or
//   client; a deleted client leaves no record behind.
// A few short runs in the ordinary test run; many long ones with TAVELIN_STRESS set.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "app/data_module.h"
#include "app/days/everyday_work_test_fixture.h"
#include "db/components/table_component.h"
#include "platform/data/field.h"
#include "platform/rtl/float_conv.h"
#include "platform/rtl/numbers.h"

namespace {

// A dish as the master holds it: the five groups in tenths of a serving and the energy.
struct TDishValues {
  Integer Groups[5] = {};
  Integer Energy = 0;
};

// A recorded day: the targets it was recorded with and the dish on each row.
struct TModelDay {
  TShownTargets Targets;
  std::map<Integer, AnsiString> Dishes;
};

struct TModelClient {
  AnsiString Code;
  AnsiString Name;
  TShownTargets InForce;
  bool TargetWeightKnown = false;
  double TargetWeight = 0;
  // The body records: date text to "weight target-weight".
  std::map<AnsiString, AnsiString> Bodies;
  std::map<Integer, TModelDay> Days;  // by the day's number in the month
  bool Deleted = false;
};

// A stored record, read through tables of its own so that the windows' tables stay where they are.
struct TStoredTargets {
  Integer Id = 0;
  AnsiString Kcode;
  double Groups[5] = {};
  double Energy = 0;
  double TargetWeight = 0;
};
struct TStoredDay {
  Integer Id = 0;
  AnsiString Kcode;
  TDateTime Day = 0;
  Integer TargetsId = 0;
  Integer BodyId = 0;
  Integer Value = 0;
  double Groups[5] = {};
  double Energy = 0;
  std::set<std::pair<Integer, AnsiString>> Lines;
};
struct TStoredBody {
  Integer Id = 0;
  AnsiString Kcode;
  AnsiString Text;  // "yyyy/mm/dd weight target-weight"
};
struct TStored {
  std::set<AnsiString> Clients;
  std::vector<TStoredTargets> Targets;
  std::vector<TStoredDay> Days;
  std::vector<TStoredBody> Bodies;
};

template <typename Each>
void ForEachRecord(const char* Table, Each each) {
  TROVADATable t(nullptr);
  t.SetDatabaseName(kDatabaseName);
  t.SetTableName(Table);
  t.Open();
  for (t.First(); !t.Eof(); t.Next()) each(t);
}

TStored ReadStored() {
  TStored s;
  ForEachRecord("Kdata", [&](TROVADATable& t) { s.Clients.insert(t.FieldByName("Kcode")->AsString()); });
  const char* const groups[] = {"Shushoku", "Fukusai", "Shusai", "Milk", "Fruit"};
  ForEachRecord("K_Msav", [&](TROVADATable& t) {
    TStoredTargets r;
    r.Id = t.FieldByName("Id")->AsInteger();
    r.Kcode = t.FieldByName("Kcode")->AsString();
    for (Integer g = 0; g < 5; ++g) r.Groups[g] = t.FieldByName(groups[g])->AsFloat();
    r.Energy = t.FieldByName("Kcal")->AsFloat();
    r.TargetWeight = t.FieldByName("Taijyu")->AsFloat();
    s.Targets.push_back(r);
  });
  std::map<Integer, std::set<std::pair<Integer, AnsiString>>> lines;
  ForEachRecord("K_SsavSub", [&](TROVADATable& t) {
    lines[t.FieldByName("K_SsavId")->AsInteger()].insert(
        {t.FieldByName("Gno")->AsInteger(), t.FieldByName("Rcood")->AsString()});
  });
  ForEachRecord("K_Ssav", [&](TROVADATable& t) {
    TStoredDay d;
    d.Id = t.FieldByName("Id")->AsInteger();
    d.Kcode = t.FieldByName("Kcode")->AsString();
    d.Day = t.FieldByName("Sday")->AsDateTime();
    d.TargetsId = t.FieldByName("Msav_Id")->AsInteger();
    d.BodyId = t.FieldByName("Karada_Id")->AsInteger();
    d.Value = t.FieldByName("Hyouka")->AsInteger();
    for (Integer g = 0; g < 5; ++g) d.Groups[g] = t.FieldByName(groups[g])->AsFloat();
    d.Energy = t.FieldByName("Kcal")->AsFloat();
    d.Lines = lines[d.Id];
    s.Days.push_back(d);
  });
  ForEachRecord("K_Karada", [&](TROVADATable& t) {
    TStoredBody b;
    b.Id = t.FieldByName("Id")->AsInteger();
    b.Kcode = t.FieldByName("Kcode")->AsString();
    b.Text = FormatDateByCode(1, t.FieldByName("Hkday")->AsDateTime()) + " " + t.FieldByName("Taijyu")->AsString() +
             " " + t.FieldByName("K1")->AsString();
    s.Bodies.push_back(b);
  });
  return s;
}

// ---- The arithmetic of a day's evaluation, in whole tenths ----

// The two ends of a range text ("5～7", "2") in tenths: a missing high end is the low one, and the two are
// put in order.
std::pair<Integer, Integer> RangeTenths(const AnsiString& Text) {
  std::vector<Integer> ends;
  const std::string s = Text;
  size_t i = 0;
  while (i < s.size() && ends.size() < 2) {
    if (!(s[i] >= '0' && s[i] <= '9')) {
      ++i;
      continue;
    }
    Integer whole = 0, tenth = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') whole = whole * 10 + (s[i++] - '0');
    if (i < s.size() && s[i] == '.') {
      ++i;
      if (i < s.size() && s[i] >= '0' && s[i] <= '9') tenth = s[i] - '0';
      while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    }
    ends.push_back(whole * 10 + tenth);
  }
  Integer low = ends.empty() ? 0 : ends[0], high = ends.size() < 2 ? 0 : ends[1];
  if (high == 0) high = low;
  if (high < low) std::swap(low, high);
  return {low, high};
}

// The score of a value against a range, all in tenths: 10 inside, else the value over the nearer end times
// 10, cut to a tenth; then rounded to a whole number, halves to the even one.
Integer Score(Integer Value, Integer Low, Integer High) {
  Integer tenths;
  if (High == 0 || (Low <= Value && Value <= High)) {
    tenths = 100;
  } else if (Value < Low) {
    tenths = Value * 100 / Low;
  } else {
    tenths = Value * 100 / High;
  }
  const Integer whole = tenths / 10, rest = tenths % 10;
  return whole + (rest > 5 || (rest == 5 && whole % 2 == 1) ? 1 : 0);
}

// The totals of a day's dishes: the five groups, the total servings of each meal and of the day in tenths,
// and the energy.
struct TDayTotals {
  Integer Groups[5] = {};
  Integer Meals[3] = {};
  Integer Servings = 0;
  Integer Energy = 0;
};

TDayTotals TotalsOf(const TModelDay& Day, const std::map<AnsiString, TDishValues>& Master) {
  TDayTotals t;
  for (const auto& [row, code] : Day.Dishes) {
    const TDishValues& d = Master.at(code);
    Integer servings = 0;
    for (Integer g = 0; g < 5; ++g) {
      t.Groups[g] += d.Groups[g];
      servings += d.Groups[g];
    }
    if (row <= 18) t.Meals[(row - 1) / 6] += servings;
    t.Servings += servings;
    t.Energy += d.Energy;
  }
  return t;
}

// The evaluation value of a day against its targets: ten scores (the five groups, the three meals against a
// third of the total servings' target plus or minus one, the day's total servings and its energy), summed and
// divided by 10.
Integer ExpectedValue(const TModelDay& Day, const std::map<AnsiString, TDishValues>& Master) {
  const TDayTotals t = TotalsOf(Day, Master);
  Integer sum = 0, targetServings = 0;
  for (Integer g = 0; g < 5; ++g) {
    const auto [low, high] = RangeTenths(Day.Targets.Groups[g]);
    sum += Score(t.Groups[g], low, high);
    targetServings += high;
  }
  const Integer third = targetServings / 30;
  for (Integer m = 0; m < 3; ++m) sum += Score(t.Meals[m], (third - 1) * 10, (third + 1) * 10);
  sum += Score(t.Servings, targetServings, targetServings);
  const Integer energy = RangeTenths(Day.Targets.Energy).first;
  sum += Score(t.Energy * 10, energy, energy);
  return sum / 10;
}

// The packed form of a range text: low + high / 1000 when the ends differ, else the value.
double Packed(const AnsiString& Text) {
  const auto [low, high] = RangeTenths(Text);
  return low == high ? low / 10.0 : low / 10.0 + high / 10.0 / 1000;
}

bool SameTargets(const TStoredTargets& Stored, const TShownTargets& Model) {
  for (Integer g = 0; g < 5; ++g) {
    if (std::abs(Stored.Groups[g] - Packed(Model.Groups[g])) > 1e-6) return false;
  }
  return std::abs(Stored.Energy * 10 - RangeTenths(Model.Energy).first) < 1e-6;
}

AnsiString TargetsText(const TShownTargets& t) {
  AnsiString s = t.Energy;
  for (const AnsiString& g : t.Groups) s += " " + g;
  return s;
}

class EverydayWorkRandomTest : public EverydayWorkFixture {
 protected:
  EverydayWorkRandomTest() {
    ForEachRecord("Rdata", [&](TROVADATable& t) {
      const AnsiString code = t.FieldByName("Rcode")->AsString();
      const AnsiString classes = t.FieldByName("Bunrui")->AsString();
      if (classes.find("定食") != AnsiString::npos) return;
      TDishValues d;
      const char* const groups[] = {"Shushoku", "Fukusai", "Shusai", "Milk", "Fruit"};
      for (Integer g = 0; g < 5; ++g) d.Groups[g] = static_cast<Integer>(t.FieldByName(groups[g])->AsFloat() * 10 + 0.5);
      d.Energy = static_cast<Integer>(t.FieldByName("Kcal")->AsFloat());
      Master[code] = d;
      for (const char* c : {"主食", "副菜", "主菜", "乳", "果物"}) {
        if (classes.find(c) != AnsiString::npos) Pools[c].push_back(code);
      }
    });
    TModelClient a;
    a.Code = kDailyRecordClient;
    a.Name = "山田花子";
    a.InForce = {"2200", {"5～7", "5～6", "3～5", "2", "2"}, ""};
    Clients.push_back(a);
    const char* const others[][2] = {{"0112100002", "佐藤一郎"}, {"0112100003", "佐藤次郎"}};
    for (const auto& o : others) {
      AddRegisteredClient(o[0], o[1], MonthStart - 40);
      TModelClient c;
      c.Code = o[0];
      c.Name = o[1];
      c.InForce = {"1400", {"4～5", "5～6", "3～4", "2", "2"}, ""};
      c.TargetWeightKnown = true;
      c.TargetWeight = 54;
      Clients.push_back(c);
    }
    const TStored stored = ReadStored();
    for (TModelClient& c : Clients) {
      for (const TStoredBody& b : stored.Bodies) {
        if (b.Kcode != c.Code) continue;
        const size_t blank = b.Text.find(' ');
        c.Bodies[b.Text.substr(0, blank)] = b.Text.substr(blank + 1);
      }
    }
  }

  // The class of dishes a row's picture offers first.
  static const char* RowClass(Integer Row) {
    switch (Row % 6) {
      case 1: return "主食";
      case 2:
      case 3: return "副菜";
      case 4: return "主菜";
      case 5: return "乳";
      default: return "果物";
    }
  }

  Integer Pick(Integer Low, Integer High) { return std::uniform_int_distribution<Integer>(Low, High)(Rng); }

  std::vector<TPlacedDish> RandomDishes(Integer Most) {
    std::vector<TPlacedDish> dishes;
    const Integer n = Pick(0, Most);
    const Integer rows[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
    for (Integer i = 0; i < n; ++i) {
      const Integer row = rows[Pick(0, static_cast<Integer>(std::size(rows)) - 1)];
      const std::vector<AnsiString>& pool = Pools[RowClass(row)];
      dishes.push_back({row, pool[Pick(0, static_cast<Integer>(pool.size()) - 1)]});
    }
    return dishes;
  }

  static void Place(TModelDay& Day, const std::vector<TPlacedDish>& Dishes) {
    for (const TPlacedDish& d : Dishes) Day.Dishes[d.Row] = d.Code;
  }

  TModelClient& AnyLiveClient() {
    for (;;) {
      TModelClient& c = Clients[Pick(0, static_cast<Integer>(Clients.size()) - 1)];
      if (!c.Deleted) return c;
    }
  }

  // Targets of a target-table row saved in the wizard with a weight and a target weight, on a day of the
  // month; half of the time the day goes on to a day recorded from the wizard.
  void WizardSave(TModelClient& c) {
    const Integer today = Pick(0, 1) == 0 && WizardToday >= 0 ? WizardToday : Pick(1, MonthDays - 1);
    const bool fresh = today != WizardToday;
    WizardToday = today;
    SetTodayDate(MonthDay(today));
    const Integer weight = Pick(110, 130);
    const Integer targetWeight = weight / 2 - Pick(1, 5);
    const AnsiString weightText = FloatToStr(weight / 2.0);
    const AnsiString targetText = IntToStr(targetWeight);
    const Integer row = Pick(0, 8);
    const bool next = Pick(0, 1) == 1;
    const Integer day = Pick(0, MonthDays - 1);
    const std::vector<TPlacedDish> dishes = RandomDishes(3);
    TShownTargets saved, shownDay;
    Trace = "wizard " + c.Code + " today " + IntToStr(today + 1) + " row " + IntToStr(row) + " weight " + weightText +
            " target " + targetText + (next ? " then day " + IntToStr(day + 1) : AnsiString(""));
    std::function<void()> toDay;
    if (next) toDay = [&, day]() { AnswerDay(c.Code, MonthDay(day), dishes, &shownDay); };
    InWizard(c.Code, c.Name, weightText, targetText, row, &saved, fresh, toDay);
    c.InForce = saved;
    c.InForce.TargetWeight = "";
    c.TargetWeightKnown = true;
    c.TargetWeight = targetWeight;
    c.Bodies[FormatDateByCode(1, MonthDay(today))] = weightText + " " + targetText;
    if (!next) return;
    // Days opened from the wizard show the targets it saved, and are saved with them.
    EXPECT_EQ(TargetsText(c.InForce), TargetsText(shownDay)) << Trace << ": the day opened from the wizard";
    if (dishes.empty()) return;
    TModelDay& d = c.Days[day];
    d.Targets = c.InForce;
    Place(d, dishes);
  }

  // A day recorded from the menu: one recorded before or a new one.
  void MenuDay(TModelClient& c) {
    Integer day;
    if (!c.Days.empty() && Pick(0, 1) == 0) {
      auto it = c.Days.begin();
      std::advance(it, Pick(0, static_cast<Integer>(c.Days.size()) - 1));
      day = it->first;
    } else {
      day = Pick(0, MonthDays - 1);
    }
    const std::vector<TPlacedDish> dishes = RandomDishes(3);
    Trace = "day " + c.Code + " " + IntToStr(day + 1) + " with " + IntToStr(static_cast<Integer>(dishes.size())) +
            " dishes";
    const TShownTargets shown = RecordDay(c.Code, MonthDay(day), dishes);
    const auto known = c.Days.find(day);
    EXPECT_EQ(TargetsText(known != c.Days.end() ? known->second.Targets : c.InForce), TargetsText(shown))
        << Trace << ": the targets the day opened with";
    if (dishes.empty()) return;
    TModelDay& d = c.Days[day];
    if (known == c.Days.end()) d.Targets = c.InForce;
    Place(d, dishes);
  }

  void WizardLook(TModelClient& c) {
    Trace = "wizard look " + c.Code;
    const TShownTargets shown = InWizard(c.Code, c.Name, "", "", -1);
    EXPECT_EQ(TargetsText(c.InForce), TargetsText(shown)) << Trace << ": the targets the wizard read back";
    if (c.TargetWeightKnown) {
      EXPECT_EQ(c.TargetWeight, StrToFloat(shown.TargetWeight)) << Trace << ": the target weight";
    }
  }

  void Delete(TModelClient& c) {
    Trace = "delete " + c.Code;
    DeleteInClientMaster(c.Name);
    c.Deleted = true;
  }

  void Check() {
    const TStored s = ReadStored();
    for (const TModelClient& c : Clients) {
      SCOPED_TRACE("client " + c.Code);
      if (c.Deleted) {
        EXPECT_EQ(0u, s.Clients.count(c.Code));
        for (const TStoredTargets& t : s.Targets) EXPECT_NE(c.Code, t.Kcode) << "a target record is left";
        for (const TStoredDay& d : s.Days) EXPECT_NE(c.Code, d.Kcode) << "a day record is left";
        for (const TStoredBody& b : s.Bodies) EXPECT_NE(c.Code, b.Kcode) << "a body record is left";
        continue;
      }
      const TStoredTargets* last = nullptr;
      std::map<Integer, const TStoredTargets*> targets;
      for (const TStoredTargets& t : s.Targets) {
        if (t.Kcode != c.Code) continue;
        targets[t.Id] = &t;
        if (last == nullptr || t.Id > last->Id) last = &t;
      }
      ASSERT_NE(nullptr, last);
      EXPECT_TRUE(SameTargets(*last, c.InForce)) << "the last target record is not the targets in force "
                                                 << TargetsText(c.InForce) << ": " << last->Energy;
      if (c.TargetWeightKnown) {
        EXPECT_EQ(c.TargetWeight, last->TargetWeight);
      }
      std::map<Integer, const TStoredBody*> bodies;
      std::vector<AnsiString> bodyTexts, expectedBodies;
      for (const TStoredBody& b : s.Bodies) {
        if (b.Kcode != c.Code) continue;
        bodies[b.Id] = &b;
        bodyTexts.push_back(b.Text);
      }
      for (const auto& [date, rest] : c.Bodies) expectedBodies.push_back(date + " " + rest);
      std::sort(bodyTexts.begin(), bodyTexts.end());
      EXPECT_EQ(expectedBodies, bodyTexts) << "the body records";
      std::map<Integer, Integer> dayRecords;
      for (const TStoredDay& d : s.Days) {
        if (d.Kcode != c.Code) continue;
        const Integer n = static_cast<Integer>(d.Day - MonthStart);
        ++dayRecords[n];
        const auto model = c.Days.find(n);
        if (model == c.Days.end()) {
          ADD_FAILURE() << "a day record of a day not recorded: " << FormatDateByCode(1, d.Day);
          continue;
        }
        SCOPED_TRACE("day " + IntToStr(n + 1));
        const TModelDay& m = model->second;
        std::set<std::pair<Integer, AnsiString>> lines;
        for (const auto& [row, code] : m.Dishes) lines.insert({row, code});
        EXPECT_EQ(lines, d.Lines) << "the dish lines";
        const TDayTotals totals = TotalsOf(m, Master);
        for (Integer g = 0; g < 5; ++g) EXPECT_NEAR(totals.Groups[g] / 10.0, d.Groups[g], 1e-6) << "group " << g;
        EXPECT_EQ(totals.Energy, d.Energy);
        EXPECT_EQ(ExpectedValue(m, Master), d.Value) << "the evaluation against " << TargetsText(m.Targets);
        const auto t = targets.find(d.TargetsId);
        if (t == targets.end()) {
          ADD_FAILURE() << "the day names no target record of the client";
        } else {
          EXPECT_TRUE(SameTargets(*t->second, m.Targets))
              << "the day's target record does not hold " << TargetsText(m.Targets) << ": " << t->second->Energy;
        }
        EXPECT_EQ(1u, bodies.count(d.BodyId)) << "the day names no body record of the client";
      }
      for (const auto& [n, model] : c.Days) EXPECT_EQ(1, dayRecords[n]) << "day records of day " << n + 1;
    }
  }

  // One run of Steps steps of the seed.
  void Run(unsigned Seed, Integer Steps) {
    Rng.seed(Seed);
    for (Integer step = 0; step < Steps; ++step) {
      SCOPED_TRACE("seed " + IntToStr(static_cast<Integer>(Seed)) + " step " + IntToStr(step + 1));
      const Integer kind = Pick(0, 99);
      TModelClient& c = AnyLiveClient();
      if (kind < 30) {
        WizardSave(c);
      } else if (kind < 85) {
        MenuDay(c);
      } else if (kind < 97 || c.Code == kDailyRecordClient) {
        WizardLook(c);
      } else {
        Delete(c);
      }
      SCOPED_TRACE(Trace);
      Check();
      if (HasFailure()) return;
    }
  }

  std::mt19937 Rng;
  std::map<AnsiString, TDishValues> Master;
  std::map<AnsiString, std::vector<AnsiString>> Pools;
  std::vector<TModelClient> Clients;
  Integer WizardToday = -1;
  AnsiString Trace;
};

// Four runs beside each other, each a practice of three clients over a month; with TAVELIN_STRESS each run
// is long.
class EverydayWorkRandomRuns : public EverydayWorkRandomTest, public ::testing::WithParamInterface<unsigned> {};

TEST_P(EverydayWorkRandomRuns, RecordsStayRightUnderAnyOrderOfWork) {
  Run(GetParam(), std::getenv("TAVELIN_STRESS") != nullptr ? 300 : 10);
}

INSTANTIATE_TEST_SUITE_P(Seeds, EverydayWorkRandomRuns, ::testing::Range(0u, 4u));

}  // namespace
