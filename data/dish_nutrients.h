// The nutrients of the starter dishes, computed at build time from the food composition table and each dish's
// recipe: data/tables/Foods.txt holds the foods by their food number with their values per 100 g (the
// Japanese food composition tables, 2020 edition), data/tables/Recipes.txt each plain dish's ingredients with
// their food numbers and grams, and data/tables/Rdata.txt the dishes. Every text is UTF-8 as the source
// files are; the build turns the filled dish table into the program's CP932 starter rows. Any thread.
#pragma once

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

// The values a food gives per 100 g, and a dish's totals, in this order.
enum TNutrient { nuKcal, nuWater, nuProt, nuFat, nuCarbo, nuK, nuP, nuSalt, kNutrientCount };

struct TFood {
  std::string Number;  // five digits, or "-" for drinking water, which the table does not list
  std::string Name;
  double Per100g[kNutrientCount] = {};
};

struct TRecipeItem {
  std::string FoodNumber;
  std::string FoodName;  // as the food table names it: a wrong number shows as a wrong name
  double Grams = 0;
  int Line = 0;
};

struct TRecipe {
  std::string Code;  // the dish's Rcode
  std::string Name;  // its Rname
  std::vector<TRecipeItem> Items;
  int Line = 0;
};

// A fault of the data files, naming the file and the line.
class EStarterData : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Foods.txt: lines opening with "#" are notes; each other line is "number TAB name TAB" and the eight values
// of TNutrient's order (energy kcal, water g, protein g, fat g, carbohydrate g, potassium mg, phosphorus mg,
// salt g). Throws EStarterData on a line of another shape, a value that is no number, or a number met twice.
std::map<std::string, TFood> ParseFoods(const std::string& Text);

// Recipes.txt: notes opening with "#"; a dish line "Rcode TAB Rname", then its ingredient lines, each opening
// with a TAB: "TAB food number TAB food name TAB grams". Throws EStarterData on an ingredient before any dish,
// a dish without ingredients, a dish met twice, grams that are no positive number.
std::vector<TRecipe> ParseRecipes(const std::string& Text);

// The dish's totals: each food's values times its grams over 100, and the grams in TotalGrams. Throws
// EStarterData on a food number the table lacks or a food name that is not the table's.
std::vector<double> DishTotals(const TRecipe& Recipe, const std::map<std::string, TFood>& Foods,
                               double* TotalGrams = nullptr);

// Whether a dish row (Bunrui) is a set meal, whose nutrient fields hold its dishes' codes.
bool IsSetMealClass(const std::string& Bunrui);

// The dish table's text with the nutrients of every plain dish filled from its recipe: Water, Prot, Fat and
// Carbo in grams with one decimal, K and P in whole milligrams; Kcal and Salt, the guide's values where the
// table has them, only where it has none. Set meals and every other field stay as they are. Throws
// EStarterData when a plain dish has no recipe, when a recipe names a dish the table lacks or by another
// name, and on the faults above.
std::string FillStarterNutrients(const std::string& Dishes, const std::string& Foods, const std::string& Recipes);
