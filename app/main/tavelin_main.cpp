// The main program Tavelin. Without a screen to show its windows on it says so in one line and ends with 2.
// On any screen, the offscreen one too, its boxes and modal forms wait for a person.
#include <QApplication>
#include <cstdlib>
#include <iostream>
#include <memory>

#include "app/main/tavelin_app.h"
#include "platform/rtl/files.h"
#include "platform/vcl/dialogs.h"

int main(int argc, char** argv) {
  const std::string noDisplay = NoDisplayLine([](const char* name) { return std::getenv(name); });
  if (!noDisplay.empty()) {
    std::cerr << noDisplay << "\n";
    return 2;
  }
  SetCommandLine(argc, argv);
  DialogService().SetUnattended(false);
  std::unique_ptr<QApplication> windows;
  return TavelinMain([&] { windows = std::make_unique<QApplication>(argc, argv); });
}
