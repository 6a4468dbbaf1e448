/*
 * Turns a command line into a running database server and keeps it up until asked to stop.
 * ParseServerProgramArgs and ReadAdminPassword check everything that can be checked beforehand,
 * and their results go to RunServerProgram. That starts the engine, optionally rebuilds the
 * configuration from the import text, sets the administrator's password and only then starts the
 * two listeners. Messages are held in CP932 and converted to UTF-8 where they are written; host
 * paths become Windows paths on their way into the engine's settings.
 */
#include "db/server/program/server_program.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

#include "db/cursor/data_table.h"
#include "db/engine/data_engine.h"
#include "db/server/configuration.h"
#include "db/server/data_server.h"
#include "db/server/program/server_import.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/host_path.h"
#include "platform/rtl/numbers.h"
#include "platform/rtl/text_codec.h"

namespace {

// A stop request is noticed at most about this much later.
constexpr auto kStopPoll = std::chrono::milliseconds(100);

// A whole number from 0 to 65535: a port, a count or seconds.
bool ParseWordNumber(const std::string& Text, Integer& Number) {
  // Five digits keep value at or below 99999, so it cannot overflow before the range check: 65535
  // passes, 65536 does not. Signs and blanks are refused, and Number is untouched on failure.
  if (Text.empty() || Text.size() > 5) return false;
  Integer value = 0;
  for (char c : Text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value > 65535) return false;
  Number = value;
  return true;
}

// Writes whole lines, from whichever thread logs.
class TLineWriter {
 public:
  explicit TLineWriter(std::ostream& Out) : FOut(Out) {}
  void Write(const AnsiString& Line) {
    std::lock_guard<std::mutex> guard(FLock);
    // std::endl flushes each line, so a program reading the output through a pipe sees it at once.
    FOut << Cp932ToUtf8(Line) << std::endl;
  }

 private:
  std::mutex FLock;
  std::ostream& FOut;
};

std::string ReadWholeFile(const std::string& Path, bool& Ok) {
  std::ifstream in(Path, std::ios::binary);
  // Taken right after opening, so an empty file is a success with empty text.
  Ok = static_cast<bool>(in);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The configuration made from the import text; false with the reason on Err.
bool ImportConfiguration(const std::string& File, TConfiguration& Config, std::ostream& Err) {
  bool ok = false;
  const std::string text = ReadWholeFile(File, ok);
  AnsiString error;
  TServerImport import;
  if (!ok) {
    error = "ファイル「" + Utf8ToCp932(File) + "」を読めません";
  } else {
    // Made absolute first because a bare "users.txt" has an empty parent path; relative database
    // folders then start from the directory the text lies in.
    const std::string folder = std::filesystem::absolute(File).parent_path().string();
    if (ParseServerImport(text, folder, import, error) && ApplyServerImport(import, Config, error)) return true;
    // Both stages report through the same error, so the file's name goes in front of either the
    // parser's line number or the folder that could not be made.
    error = Utf8ToCp932(File) + " の " + error;
  }
  Err << "rovada-server: " << Cp932ToUtf8(error) << std::endl;
  return false;
}

}  // namespace

// The defaults quoted here are plain text; a change to those in TServerProgramOptions has to be
// repeated by hand.
AnsiString ServerProgramUsage() {
  return "使い方: rovada-server [オプション] <構成ファイル>\n"
         "  構成ファイル              サーバーの構成（ユーザー、データベース、権利）のファイル。拡張子 .scf は省略できます\n"
         "  --import <テキスト>        構成をテキストのユーザー、データベース、権利から作り直してから始めます\n"
         "  --admin-password-file <ファイル>\n"
         "                            既定の管理者 Admin のパスワードを、このファイルの 1 行目から読みます\n"
         "                            （ないときは環境変数 ROVADA_ADMIN_PASSWORD から）\n"
         "  --address <アドレス>       待ち受けるアドレス（既定はすべて）\n"
         "  --port <番号>             サーバーのポート（既定 12005、0 はシステムが選びます）\n"
         "  --admin-port <番号>       管理のポート（既定 12006、0 はシステムが選びます）\n"
         "  --certificate <ファイル>   サーバーの TLS 証明書（PEM、中間 CA の証明書を続けて）。必須です\n"
         "  --key <ファイル>           その秘密鍵（PEM）。必須です\n"
         "  --max-open-connections <数>\n"
         "                            各ポートが同時に受ける接続の上限（既定 200、0 は上限なし）。ログインしていない\n"
         "                            接続から閉じて空けます\n"
         "  --dead-session-lock-expiration <秒>\n"
         "                            応答のないまま切られた接続のセッションがトランザクションとロックを持っていられる秒数\n"
         "                            （既定 60）。クライアントが閉じた接続や強制終了したクライアントのものはすぐに\n"
         "                            手放します（0 はどちらもしません）\n"
         "ログは標準出力に書きます。SIGTERM か SIGINT で終わります。\n";
}

// Options is reset first, then filled from left to right, so a repeated option keeps its last
// value. After a false return it may be partly filled and must not be used.
bool ParseServerProgramArgs(const std::vector<std::string>& Args, TServerProgramOptions& Options,
                            AnsiString& Error) {
  Options = TServerProgramOptions();
  for (size_t i = 0; i < Args.size(); ++i) {
    const std::string& arg = Args[i];
    if (arg == "--help" || arg == "-h") {
      // Help ends the parsing at once: later arguments go unchecked and ConfigFile may be empty,
      // so the caller has to look at Help before anything else.
      Options.Help = true;
      return true;
    }
    const bool takesValue = arg == "--import" || arg == "--admin-password-file" || arg == "--address" ||
                            arg == "--port" || arg == "--admin-port" || arg == "--certificate" || arg == "--key" ||
                            arg == "--max-open-connections" || arg == "--dead-session-lock-expiration";
    if (takesValue) {
      if (i + 1 >= Args.size() || Args[i + 1].empty()) {
        Error = "オプション " + arg + " の後に値がありません";
        return false;
      }
      // Advances i past the value, so the loop does not read it again as an option or as the
      // configuration file.
      const std::string& value = Args[++i];
      if (arg == "--import") {
        Options.ImportFile = value;
      } else if (arg == "--admin-password-file") {
        Options.AdminPasswordFile = value;
      } else if (arg == "--address") {
        Options.Address = value;
      } else if (arg == "--certificate") {
        Options.CertificateFile = value;
      } else if (arg == "--key") {
        Options.KeyFile = value;
      } else if (arg == "--max-open-connections" || arg == "--dead-session-lock-expiration") {
        if (!ParseWordNumber(value, arg == "--max-open-connections" ? Options.MaxOpenConnections
                                                                     : Options.DeadSessionLockExpiration)) {
          // Here arg is one of the known ASCII names and needs no conversion; the value is the
          // user's own text and does.
          Error = arg + " の値「" + Utf8ToCp932(value) + "」は 0～65535 の整数ではありません";
          return false;
        }
      } else if (!ParseWordNumber(value, arg == "--port" ? Options.Port : Options.AdminPort)) {
        Error = "「" + Utf8ToCp932(value) + "」はポート番号（0～65535）ではありません";
        return false;
      }
    } else if (arg.size() > 1 && arg[0] == '-') {
      Error = "「" + Utf8ToCp932(arg) + "」というオプションはありません";
      return false;
    } else if (!Options.ConfigFile.empty()) {
      Error = "構成ファイルは一つだけ指定します（「" + Utf8ToCp932(arg) + "」は余分です）";
      return false;
    } else {
      Options.ConfigFile = arg;
    }
  }
  if (Options.ConfigFile.empty()) {
    Error = "構成ファイルが指定されていません";
    return false;
  }
  // Two zeros are allowed, since the system then picks a port for each listener.
  if (Options.Port != 0 && Options.Port == Options.AdminPort) {
    Error = "サーバーのポートと管理のポートが同じです";
    return false;
  }
  return true;
}

// A password file, once named, decides alone: if it cannot be read or its first line is empty, the
// call fails without falling back to Environment. Environment may be null, and an empty value
// counts as none. Password is set only on success.
bool ReadAdminPassword(const TServerProgramOptions& Options, const char* Environment, AnsiString& Password,
                       AnsiString& Error) {
  std::string password;
  if (!Options.AdminPasswordFile.empty()) {
    bool ok = false;
    const std::string text = ReadWholeFile(Options.AdminPasswordFile, ok);
    if (!ok) {
      Error = "管理者のパスワードのファイル「" + Utf8ToCp932(Options.AdminPasswordFile) + "」を読めません";
      return false;
    }
    // Cuts at the first CR or LF, so "boss pw\r\n" gives "boss pw"; blanks are kept, and a file
    // without a line end is taken whole.
    password = text.substr(0, text.find_first_of("\r\n"));
    if (password.empty()) {
      Error = "管理者のパスワードのファイル「" + Utf8ToCp932(Options.AdminPasswordFile) + "」の 1 行目が空です";
      return false;
    }
  } else if (Environment != nullptr) {
    password = Environment;
  }
  if (password.empty()) {
    Error = AnsiString("既定の管理者 Admin のパスワードがないので始めません。環境変数 ") + kAdminPasswordVariable +
            " に入れるか、--admin-password-file でそれを 1 行目に書いたファイルを指定してください";
    return false;
  }
  // Converted because the configuration keeps its text in CP932; logins compare against that form.
  Password = Utf8ToCp932(password);
  return true;
}

AnsiString ServerLogLine(const TLogRecord& Record) {
  static const char* const kTypes[] = {"info", "warning", "error"};
  // In this format "nn" stands for minutes, as "mm" is the month. A type beyond the table is
  // written as "event" rather than read past its end.
  AnsiString line = FormatDateTime("yyyy-mm-dd hh:nn:ss", Record.DateTime) + " " +
                    (Record.EventType < 3 ? kTypes[Record.EventType] : "event") + " " + Record.Message;
  AnsiString context;
  const auto add = [&context](const AnsiString& Name, const AnsiString& Value) {
    // Skipping empty values here keeps names without a value, and stray commas, out of the line.
    if (Value.empty()) return;
    context += (context.empty() ? "" : ", ") + Name + " " + Value;
  };
  add("user", Record.UserName);
  add("address", Record.RemoteAddress);
  if (Record.SessionID != 0) add("session", IntToStr(static_cast<Int64>(Record.SessionID)));
  // Entries of no connection carry request code 0 all the same, whose name would mislead.
  if (Record.RequestCode != 0 || !Record.RemoteAddress.empty()) add("request", Record.RequestName);
  if (!context.empty()) line += " (" + context + ")";
  return line;
}

// Blocks the calling thread until StopRequested returns true. Returns 0 after an orderly stop and
// 1 when the server could not be started, with the reason on Err.
int RunServerProgram(const TServerProgramOptions& Options, const AnsiString& AdminPassword, std::ostream& Out,
                     std::ostream& Err, const std::function<bool()>& StopRequested) {
  if (Options.CertificateFile.empty() || Options.KeyFile.empty()) {
    Err << "rovada-server: "
        << Cp932ToUtf8("サーバーの証明書と秘密鍵がないので始めません。--certificate と --key で PEM のファイルを"
                       "指定してください（クライアントとは TLS で話します）")
        << std::endl;
    return 1;
  }
  // Declared before the engine and so destroyed after it: the log hook holds a reference to it and
  // may still write while the engine stops.
  TLineWriter log(Out);
  InstallDataTableFactory();
  InstallDataServerFactory();
  TDataEngine engine;
  engine.SetEngineType(etServer);
  engine.SetServerLogEventHook(
      [&log](TObject*, const TServerLogRecord& Record) { log.Write(ServerLogLine(TLogRecord::Unpack(Record))); });
  TEngineServerSettings settings;
  settings.ServerName = "rovada-server";
  settings.MainAddress = Options.Address;
  settings.MainPort = Options.Port;
  settings.AdminAddress = Options.Address;
  settings.AdminPort = Options.AdminPort;
  settings.ConfigurationFileName = WinPath(Options.ConfigFile);
  settings.AdminPassword = AdminPassword;
  settings.CertificateFile = WinPath(Options.CertificateFile);
  settings.PrivateKeyFile = WinPath(Options.KeyFile);
  settings.MaxOpenConnections = Options.MaxOpenConnections;
  // The cast loses nothing, because the argument parser admits only 0 to 65535.
  settings.DeadSessionLockExpiration = static_cast<Word>(Options.DeadSessionLockExpiration);
  try {
    engine.Start("", settings);
    auto* server = dynamic_cast<TDataServer*>(engine.Server());
    if (server == nullptr) throw Exception("the engine made no server");
    TConfiguration& config = server->Configuration();
    // The import needs the configuration of the started engine, yet must be complete before the
    // listeners start below, so that no client logs in against users or rights about to be
    // replaced.
    if (!Options.ImportFile.empty()) {
      if (!ImportConfiguration(Options.ImportFile, config, Err)) {
        // ImportConfiguration has already written the reason to Err, so only the engine remains to
        // be stopped.
        engine.Stop();
        return 1;
      }
      // The sweep of dead sessions was timed by the configuration as it was loaded.
      server->SetDeadSessionInterval(config.DeadSessionInterval());
    }
    // The password given now is the administrator's, whatever an earlier run left in the file.
    config.SetUserPassword(kDefaultAdminName, AdminPassword);
    engine.StartAdminServer();
    engine.StartServer();
    // Written only once both listeners have started, since a port given as 0 has its real number
    // only then. The process tests wait for this line and read the port out of it, so its wording
    // around "server port" must stay.
    log.Write("rovada-server: configuration " + Utf8ToCp932(HostPath(server->ConfigFileName())) + ", server port " +
              IntToStr(server->MainListenPort()) + ", administration port " + IntToStr(server->AdminListenPort()));
  } catch (const std::exception& e) {
    Err << "rovada-server: サーバーを始められません: " << Cp932ToUtf8(e.what()) << std::endl;
    // The failure may come after one listener has started, so the engine is stopped here as well.
    engine.Stop();
    return 1;
  }
  while (!StopRequested()) std::this_thread::sleep_for(kStopPoll);
  log.Write("rovada-server: stopping");
  // Stopped explicitly between the two log lines, so "stopped" is written only after Stop has
  // returned.
  engine.Stop();
  log.Write("rovada-server: stopped");
  return 0;
}
