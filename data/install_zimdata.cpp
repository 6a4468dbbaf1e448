// The build step of `make run` that brings the staged program folder to the one the programs run from:
// install_zimdata <staged ZimData folder>. It prints that folder's host path on the standard output, for the
// caller to start the program there, and on the error output what it left as a person changed it.
#include <exception>
#include <iostream>

#include "data/install_folder.h"
#include "platform/rtl/host_path.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: install_zimdata <staged ZimData folder>\n";
    return 2;
  }
  try {
    const std::string target = HostPath("C:\\Zimra\\ZimData");
    const TInstallReport report = InstallProgramFolder(argv[1], target);
    std::cerr << "install_zimdata: " << report.Copied.size() << " files copied, " << report.Updated.size()
              << " updated in " << target << "\n";
    for (const std::string& kept : report.Kept) {
      std::cerr << "install_zimdata: kept " << kept << " as it was changed there (remove it for the shipped one)\n";
    }
    std::cout << target << "\n";
  } catch (const std::exception& e) {
    std::cerr << "install_zimdata: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
