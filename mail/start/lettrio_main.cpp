// The mail program Lettrio, as the main program starts it: Lettrio dpath <mode>,<client code>,<day>,<days>.
#include <QApplication>
#include <memory>
#include <vector>

#include "mail/start/lettrio_app.h"
#include "mail/start/lettrio_seams.h"
#include "platform/rtl/files.h"

int main(int argc, char** argv) {
  SetCommandLine(argc, argv);
  InstallLettrioSeams();
  std::vector<AnsiString> args;
  for (Integer i = 1; i <= ParamCount(); ++i) args.push_back(ParamStr(i));
  std::unique_ptr<QApplication> windows;
  return LettrioMain(args, [&] { windows = std::make_unique<QApplication>(argc, argv); });
}
