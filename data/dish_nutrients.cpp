/*
 * Fills the nutrient columns of a tab-separated dish table from recipes in grams and food values
 * per 100 g. FillStarterNutrients parses foods and recipes into maps, then walks the dish lines,
 * sums each plain dish with DishTotals and writes the sums back as rounded text. Numbers and names
 * are cross-checked between the three texts. The first inconsistency throws EStarterData with file
 * and line, so a caller gets a complete table or none.
 */
#include "data/dish_nutrients.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>

namespace {

// Gives one part more than there are tabs and keeps empty ones, so columns hold their positions. A
// leading tab yields an empty first part, which ParseRecipes counts on.
std::vector<std::string> SplitTabs(const std::string& Line) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t tab = Line.find('\t', start);
    parts.push_back(Line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) return parts;
    start = tab + 1;
  }
}

// The lines of a text without their line ends, numbered from 1.
std::vector<std::string> Lines(const std::string& Text) {
  std::vector<std::string> lines;
  std::istringstream in(Text);
  std::string line;
  while (std::getline(in, line)) {
    // getline cuts only at the line feed, so a file with CR LF ends would otherwise carry the CR
    // into its last column.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// Being noreturn, it lets callers go on after a failed check without an else. The message reads
// like "Foods.txt:12: ...".
[[noreturn]] void Fail(const char* File, int Line, const std::string& What) {
  throw EStarterData(std::string(File) + ":" + std::to_string(Line) + ": " + What);
}

// The whole text must be a number: "12g" fails because strtod stops before the g. "inf" and "nan"
// do parse and are turned down by isfinite.
bool ParseNumber(const std::string& Text, double& Value) {
  if (Text.empty()) return false;
  char* end = nullptr;
  Value = std::strtod(Text.c_str(), &end);
  return end == Text.c_str() + Text.size() && std::isfinite(Value);
}

// One decimal without a trailing ".0"; whole numbers when Decimals is 0.
std::string FieldText(double Value, int Decimals) {
  const double scale = Decimals == 0 ? 1 : 10;
  // A sum of decimal values lies a hair beside its decimal (0.45 as 0.44999...): taken to the millionth
  // first, it rounds as the decimal does.
  const double cleaned = std::round(Value * 1e6) / 1e6;
  // With one decimal, 0.44999... is first cleaned to 0.45, then 4.5 rounds to 5 and gives 0.5;
  // without the cleaning it would give 0.4.
  const double rounded = std::round(cleaned * scale) / scale;
  char text[32];
  std::snprintf(text, sizeof text, Decimals == 0 ? "%.0f" : "%.1f", rounded);
  std::string s = text;
  if (Decimals > 0 && s.size() > 2 && s.compare(s.size() - 2, 2, ".0") == 0) s.resize(s.size() - 2);
  // A small negative value such as -0.04 rounds to negative zero, which prints with its sign.
  return s == "-0" ? "0" : s;
}

}  // namespace

// Food numbers stay text, so leading zeros count. The value columns must stand in the order of the
// TNutrient indexes, as they are stored by position.
std::map<std::string, TFood> ParseFoods(const std::string& Text) {
  std::map<std::string, TFood> foods;
  const std::vector<std::string> lines = Lines(Text);
  for (size_t i = 0; i < lines.size(); ++i) {
    const int no = static_cast<int>(i) + 1;
    if (lines[i].empty() || lines[i][0] == '#') continue;
    const std::vector<std::string> parts = SplitTabs(lines[i]);
    if (parts.size() != 2 + kNutrientCount) {
      Fail("Foods.txt", no, std::to_string(parts.size()) + " texts, not a number, a name and eight values");
    }
    TFood food;
    food.Number = parts[0];
    food.Name = parts[1];
    if (food.Number.empty() || food.Name.empty()) Fail("Foods.txt", no, "a food without its number or name");
    for (int n = 0; n < kNutrientCount; ++n) {
      // ParseNumber has to run first, since it sets the value that the second test reads. Zero is
      // allowed, negative values are not.
      if (!ParseNumber(parts[2 + n], food.Per100g[n]) || food.Per100g[n] < 0) {
        Fail("Foods.txt", no, "\"" + parts[2 + n] + "\" is no value");
      }
    }
    // emplace keeps the first entry and reports false for a repeated number.
    if (!foods.emplace(food.Number, food).second) Fail("Foods.txt", no, "food " + food.Number + " twice");
  }
  return foods;
}

std::vector<TRecipe> ParseRecipes(const std::string& Text) {
  std::vector<TRecipe> recipes;
  std::set<std::string> codes;
  const std::vector<std::string> lines = Lines(Text);
  // Whether a dish is empty is known only when the next one starts or the text ends, so this runs
  // at both places and reports the line of the dish itself.
  auto closeDish = [&] {
    if (!recipes.empty() && recipes.back().Items.empty()) {
      Fail("Recipes.txt", recipes.back().Line, "the dish " + recipes.back().Code + " has no ingredients");
    }
  };
  for (size_t i = 0; i < lines.size(); ++i) {
    const int no = static_cast<int>(i) + 1;
    const std::string& line = lines[i];
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> parts = SplitTabs(line);
    // A line that starts with a tab belongs to the last dish above it; any other opens a new dish.
    if (line[0] != '\t') {
      closeDish();
      if (parts.size() != 2 || parts[0].empty()) Fail("Recipes.txt", no, "a dish line is \"code TAB name\"");
      // Must be caught here: the map in FillStarterNutrients would silently drop a second recipe
      // with the same code.
      if (!codes.insert(parts[0]).second) Fail("Recipes.txt", no, "the dish " + parts[0] + " twice");
      recipes.push_back({parts[0], parts[1], {}, no});
      continue;
    }
    if (recipes.empty()) Fail("Recipes.txt", no, "an ingredient before the first dish");
    // Four parts for three texts, because the leading tab gives an empty parts[0].
    if (parts.size() != 4) Fail("Recipes.txt", no, "an ingredient line is \"TAB number TAB name TAB grams\"");
    TRecipeItem item{parts[1], parts[2], 0, no};
    if (!ParseNumber(parts[3], item.Grams) || item.Grams <= 0) {
      Fail("Recipes.txt", no, "\"" + parts[3] + "\" is no weight in grams");
    }
    recipes.back().Items.push_back(item);
  }
  closeDish();
  return recipes;
}

// Adds up the whole dish, not a portion or 100 g of it. TotalGrams may be null; it is set only
// when every ingredient was found.
std::vector<double> DishTotals(const TRecipe& Recipe, const std::map<std::string, TFood>& Foods,
                               double* TotalGrams) {
  std::vector<double> totals(kNutrientCount, 0.0);
  double grams = 0;
  for (const TRecipeItem& item : Recipe.Items) {
    const auto food = Foods.find(item.FoodNumber);
    if (food == Foods.end()) Fail("Recipes.txt", item.Line, "no food " + item.FoodNumber + " in Foods.txt");
    // The recipe repeats the food's name as a check on its number: a mistyped number that hits
    // another food is caught here.
    if (food->second.Name != item.FoodName) {
      Fail("Recipes.txt", item.Line,
           "food " + item.FoodNumber + " is " + food->second.Name + ", not " + item.FoodName);
    }
    // 150 g of a food with 2.5 per 100 g adds 2.5 * 150 / 100 = 3.75.
    for (int n = 0; n < kNutrientCount; ++n) totals[n] += food->second.Per100g[n] * item.Grams / 100.0;
    grams += item.Grams;
  }
  if (TotalGrams != nullptr) *TotalGrams = grams;
  return totals;
}

// The sources are compiled to CP932 literals; the data files are UTF-8, so the class is spelled in UTF-8 bytes.
bool IsSetMealClass(const std::string& Bunrui) { return Bunrui.rfind("\xE5\xAE\x9A\xE9\xA3\x9F", 0) == 0; }  // 定食

std::string FillStarterNutrients(const std::string& Dishes, const std::string& Foods, const std::string& Recipes) {
  const std::map<std::string, TFood> foods = ParseFoods(Foods);
  std::map<std::string, TRecipe> recipes;
  for (TRecipe& r : ParseRecipes(Recipes)) recipes.emplace(r.Code, std::move(r));
  std::set<std::string> used;
  const std::vector<std::string> lines = Lines(Dishes);
  std::vector<std::string> fields;
  std::map<std::string, size_t> at;
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    const int no = static_cast<int>(i) + 1;
    const std::string& line = lines[i];
    // The first line that is neither blank nor a comment is the header. It is copied unchanged,
    // like blank and comment lines, and sets the columns for all rows below.
    if (line.empty() || line[0] == '#' || fields.empty()) {
      if (!line.empty() && line[0] != '#' && fields.empty()) {
        fields = SplitTabs(line);
        for (size_t f = 0; f < fields.size(); ++f) at[fields[f]] = f;
        for (const char* name : {"Rcode", "Rname", "Bunrui", "Kcal", "Salt", "Water", "Prot", "Fat", "Carbo", "K",
                                 "P"}) {
          // Checked once here because at[...] below would quietly add an unknown name with index 0
          // and hit the first column.
          if (at.count(name) == 0) Fail("Rdata.txt", no, std::string("no field ") + name);
        }
      }
      out += line + "\n";
      continue;
    }
    std::vector<std::string> row = SplitTabs(line);
    if (row.size() > fields.size()) Fail("Rdata.txt", no, "more texts than fields");
    // A row may leave out its last fields; they are added as empty texts, so every index in at is
    // valid for it.
    row.resize(fields.size());
    const std::string code = row[at["Rcode"]];
    // Set meals need no recipe and keep the values they have.
    if (!IsSetMealClass(row[at["Bunrui"]])) {
      const auto recipe = recipes.find(code);
      if (recipe == recipes.end()) Fail("Rdata.txt", no, "the dish " + code + " has no recipe in Recipes.txt");
      if (recipe->second.Name != row[at["Rname"]]) {
        Fail("Recipes.txt", recipe->second.Line,
             "the dish " + code + " is " + row[at["Rname"]] + ", not " + recipe->second.Name);
      }
      used.insert(code);
      const std::vector<double> totals = DishTotals(recipe->second, foods);
      auto put = [&](const char* field, TNutrient n, int decimals) {
        row[at[field]] = FieldText(totals[n], decimals);
      };
      // These six are replaced even when the row already has a value; Kcal and Salt are filled in
      // only where they are empty.
      put("Water", nuWater, 1);
      put("Prot", nuProt, 1);
      put("Fat", nuFat, 1);
      put("Carbo", nuCarbo, 1);
      put("K", nuK, 0);
      put("P", nuP, 0);
      if (row[at["Kcal"]].empty()) put("Kcal", nuKcal, 0);
      // Salt that would round to 0 stays empty: 0.04 gives round(0.4) = 0 and is left out, 0.06
      // gives 1 and is written as 0.1.
      if (row[at["Salt"]].empty() && std::round(totals[nuSalt] * 10) > 0) put("Salt", nuSalt, 1);
    }
    for (size_t f = 0; f < row.size(); ++f) out += (f > 0 ? "\t" : "") + row[f];
    out += "\n";
  }
  // The reverse check: a recipe whose code is absent from the table, or belongs to a set meal, was
  // never used and is an error.
  for (const auto& [code, recipe] : recipes) {
    if (used.count(code) == 0) Fail("Recipes.txt", recipe.Line, "no plain dish " + code + " in Rdata.txt");
  }
  return out;
}
