// The build step that makes the shipped data folder: make_zimdata <data source folder> <ZimData folder>.
// It exits with 1 and says why on the first failure, so a broken starter file fails the build.
#include <stdlib.h>

#include <QGuiApplication>
#include <exception>
#include <iostream>

#include "app/data_module.h"
#include "data/stage_folder.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: make_zimdata <data source folder> <ZimData folder>\n";
    return 2;
  }
  // The dish pictures and the glyphs are drawn with text, which needs the fonts of a GUI application; no
  // window is shown.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QGuiApplication app(argc, argv);
  try {
    // The tables ship with the password a program uses while its settings name no other.
    StageZimData(argv[1], argv[2], kDefaultTablePassword);
  } catch (const std::exception& e) {
    std::cerr << "make_zimdata: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
