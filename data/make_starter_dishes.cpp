// The build step that fills the starter dishes' nutrients from their recipes and the food composition table
// (data/dish_nutrients.h): make_starter_dishes <Rdata.txt> <Foods.txt> <Recipes.txt> <filled Rdata.txt>. It
// exits with 1 and names the file and line of the first fault, so a dish without a recipe fails the build.
#include <exception>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "data/dish_nutrients.h"

namespace {

std::string ReadText(const char* File) {
  std::ifstream in(File, std::ios::binary);
  if (!in) throw std::runtime_error(std::string("cannot read ") + File);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: make_starter_dishes <Rdata.txt> <Foods.txt> <Recipes.txt> <filled Rdata.txt>\n";
    return 2;
  }
  try {
    const std::string filled = FillStarterNutrients(ReadText(argv[1]), ReadText(argv[2]), ReadText(argv[3]));
    // Written only when it changed, so that nothing built from it is built again for nothing.
    std::ifstream old(argv[4], std::ios::binary);
    const std::string before((std::istreambuf_iterator<char>(old)), std::istreambuf_iterator<char>());
    if (before != filled) {
      std::ofstream out(argv[4], std::ios::binary | std::ios::trunc);
      out << filled;
      out.close();
      if (!out) throw std::runtime_error(std::string("cannot write ") + argv[4]);
    }
  } catch (const std::exception& e) {
    std::cerr << "make_starter_dishes: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
