// The starter dishes' nutrients from their recipes: sums of the foods' values per 100 g, rounded as the table
// holds them, the guide's energy and salt left where the table has them, set meals untouched; a fault of the
// data files names its file and line; and the shipped files give every plain dish its nutrients, with an
// energy that agrees with the guide's.
#include "data/dish_nutrients.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>

#include "app/starter_rows.h"
#include "platform/rtl/text_codec.h"

namespace {

// The data files are UTF-8; the test's own literals are compiled to CP932, so its texts are u8 literals.
const char* const kFoods = u8"# 食品\n"
                           u8"01088\tめし\t156\t60.0\t2.5\t0.3\t37.1\t29\t34\t0\n"
                           u8"17012\t食塩\t0\t0.1\t0\t0\t0\t100\t0\t99.5\n"
                           u8"-\t水\t0\t100\t0\t0\t0\t0\t0\t0\n";
const char* const kDishes = u8"# 料理\n"
                            u8"Rcode\tRname\tKcal\tSalt\tWater\tgr\tProt\tFat\tCarbo\tK\tP\tBunrui\n"
                            u8"0011002\tご飯\t234\t\t\t150\t\t\t\t\t\t主食\n"
                            u8"0011004\tおにぎり\t\t0.4\t\t105\t\t\t\t\t\t主食\n"
                            u8"0081001\t朝定食\t\t\t\t11002\t11004\t\t\t\t\t定食,朝定\n";
const char* const kRecipes = u8"# 材料\n"
                             u8"0011002\tご飯\n"
                             u8"\t01088\tめし\t150\n"
                             u8"\n"
                             u8"0011004\tおにぎり\n"
                             u8"\t01088\tめし\t100\n"
                             u8"\t17012\t食塩\t0.55\n"
                             u8"\t-\t水\t5\n";

std::vector<std::vector<std::string>> Rows(const std::string& Text) {
  std::vector<std::vector<std::string>> rows;
  size_t start = 0;
  while (start < Text.size()) {
    size_t end = Text.find('\n', start);
    if (end == std::string::npos) end = Text.size();
    const std::string line = Text.substr(start, end - start);
    start = end + 1;
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> row;
    size_t from = 0;
    for (;;) {
      const size_t tab = line.find('\t', from);
      row.push_back(line.substr(from, tab == std::string::npos ? std::string::npos : tab - from));
      if (tab == std::string::npos) break;
      from = tab + 1;
    }
    rows.push_back(row);
  }
  return rows;
}

TEST(DishNutrientsTest, TheRecipesSumsFillThePlainDishesAndTheGuidesEnergyAndSaltStay) {
  const auto rows = Rows(FillStarterNutrients(kDishes, kFoods, kRecipes));
  ASSERT_EQ(4u, rows.size());
  // Kcal Salt Water gr Prot Fat Carbo K P: rice 150 g is 234 kcal, 90 g water, 3.75 g protein ...
  EXPECT_EQ((std::vector<std::string>{"0011002", u8"ご飯", "234", "", "90", "150", "3.8", "0.5", "55.7", "44", "51",
                                      u8"主食"}),
            rows[1]);
  // The stored salt 0.4 stays; the energy the table lacks is the recipe's, water counting in the water.
  EXPECT_EQ((std::vector<std::string>{"0011004", u8"おにぎり", "156", "0.4", "65", "105", "2.5", "0.3", "37.1", "30",
                                      "34", u8"主食"}),
            rows[2]);
  // A set meal keeps its dishes' codes.
  EXPECT_EQ((std::vector<std::string>{"0081001", u8"朝定食", "", "", "", "11002", "11004", "", "", "", "",
                                      u8"定食,朝定"}),
            rows[3]);
}

TEST(DishNutrientsTest, AFaultOfTheDataFilesNamesItsFileAndLine) {
  const std::string dishes = kDishes, foods = kFoods, recipes = kRecipes;
  auto replaced = [](std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(std::string::npos, at) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
  };
  const struct {
    const char* Name;
    std::string Dishes, Foods, Recipes;
    const char* Message;
  } cases[] = {
      {"a plain dish without a recipe", dishes + u8"0011009\t赤飯\t279\t\t\t150\t\t\t\t\t\t主食\n", foods, recipes,
       "Rdata.txt:6: the dish 0011009 has no recipe"},
      {"a recipe of no dish", dishes, foods, recipes + u8"0099001\t何か\n\t01088\tめし\t1\n",
       "Recipes.txt:9: no plain dish 0099001"},
      {"a dish under another name", dishes, foods, replaced(recipes, u8"0011004\tおにぎり", u8"0011004\tむすび"),
       "Recipes.txt:5: the dish 0011004 is"},
      {"a food number the table lacks", dishes, foods, replaced(recipes, "\t17012\t", "\t17013\t"),
       "Recipes.txt:7: no food 17013"},
      {"a food number of another food", dishes, foods, replaced(recipes, "\t17012\t", "\t01088\t"),
       "Recipes.txt:7: food 01088 is"},
      {"a weight that is no number", dishes, foods, replaced(recipes, "\t0.55\n", "\tg\n"),
       "Recipes.txt:7: \"g\" is no weight"},
      {"a dish without ingredients", dishes, foods, replaced(recipes, u8"\t01088\tめし\t150\n", ""),
       "Recipes.txt:2: the dish 0011002 has no ingredients"},
      {"a food value that is no number", dishes, replaced(foods, "\t37.1\t", "\tx\t"), recipes,
       "Foods.txt:2: \"x\" is no value"},
      {"a food twice", dishes, foods + u8"01088\tめし\t1\t1\t1\t1\t1\t1\t1\t1\n", recipes,
       "Foods.txt:5: food 01088 twice"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    try {
      FillStarterNutrients(c.Dishes, c.Foods, c.Recipes);
      ADD_FAILURE() << "no fault reported";
    } catch (const EStarterData& e) {
      EXPECT_NE(std::string::npos, std::string(e.what()).find(c.Message)) << e.what();
    }
  }
}

std::string SourceText(const char* Name) {
  std::ifstream in(std::string(TAVELIN_DATA_SOURCE_DIR) + "/tables/" + Name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(DishNutrientsTest, EveryPlainStarterDishHasItsNutrientsAndItsRecipeAgreesWithTheGuidesEnergyAndSalt) {
  const std::string dishes = SourceText("Rdata.txt");
  const std::map<std::string, TFood> foods = ParseFoods(SourceText("Foods.txt"));
  const std::vector<TRecipe> recipes = ParseRecipes(SourceText("Recipes.txt"));
  ASSERT_NO_THROW(FillStarterNutrients(dishes, SourceText("Foods.txt"), SourceText("Recipes.txt")));
  const auto rows = Rows(dishes);
  ASSERT_FALSE(rows.empty());
  std::map<std::string, size_t> at;
  for (size_t f = 0; f < rows[0].size(); ++f) at[rows[0][f]] = f;
  std::map<std::string, const TRecipe*> byCode;
  for (const TRecipe& r : recipes) byCode[r.Code] = &r;
  size_t plain = 0;
  for (size_t i = 1; i < rows.size(); ++i) {
    std::vector<std::string> row = rows[i];
    row.resize(rows[0].size());
    if (IsSetMealClass(row[at["Bunrui"]])) continue;
    ++plain;
    SCOPED_TRACE(row[at["Rcode"]] + " " + row[at["Rname"]]);
    ASSERT_EQ(1u, byCode.count(row[at["Rcode"]]));
    const std::vector<double> totals = DishTotals(*byCode[row[at["Rcode"]]], foods);
    // The guide's energy and salt, where the table has them, are what the recipe gives, within what the
    // rounding of a dish to its guide amount moves them.
    const double kcal = std::stod(row[at["Kcal"]]);
    EXPECT_LE(std::fabs(totals[nuKcal] - kcal), std::max(20.0, 0.15 * kcal)) << totals[nuKcal] << " kcal";
    const double salt = row[at["Salt"]].empty() ? 0 : std::stod(row[at["Salt"]]);
    EXPECT_LE(std::fabs(totals[nuSalt] - salt), std::max(0.3, 0.25 * salt)) << totals[nuSalt] << " g salt";
  }
  EXPECT_EQ(113u, plain);

  // The rows built into the program carry the filled values: every plain dish shows its potassium, the
  // ninth target and column of a fresh installation, and the other nutrients.
  const TStarterTable& built = StarterRows("Rdata");
  size_t filled = 0;
  for (size_t r = 0; r < built.Rows.size(); ++r) {
    if (built.Value(r, "Bunrui").rfind("定食", 0) == 0) continue;
    SCOPED_TRACE(Cp932ToUtf8(built.Value(r, "Rname")));
    for (const char* field : {"Water", "Prot", "Fat", "Carbo", "K", "P"}) {
      EXPECT_FALSE(built.Value(r, field).empty()) << field;
    }
    EXPECT_GT(std::stod(built.Value(r, "K")), 0);
    ++filled;
  }
  EXPECT_EQ(plain, filled);
}

}  // namespace
