// A remote session through the engine's own server on loopback beside a local session, on the same rows: a
// database and its table opened, the first record read and both closed again; a client's month of meals
// selected and summed; 1,000 appends through a table cursor. Both sides run in one process and one engine
// (a server engine, as a program that serves its databases runs it), each on a folder of its own holding the
// same table; the remote session goes through the channel's TLS, with a certificate of a CA made for the run.
// Each workload runs several times with the two sides in turn; a row's ratio is the median of
// the ratios remote time / local time. Both sides must give the same checksum, else the run fails.
//
// Then many clients at once, each a remote session on a thread of its own, over TLS and over the plain
// protocol (its default settings: packets not enciphered) of a second server on the same folder: each client
// repeats the three workloads' units in turn (a month selected, the table opened and read, one meal appended
// to a table of its own), and every unit done is one operation. The two channels take turns in slices, so
// that a change in the machine's load falls on both; the row gives each one's operations a second over its
// slices and their ratio.
//
//   remote_local_bench [--runs N] [--months N] [--clients N] [--seconds N] [--slice N]
//
// Defaults: 5 runs, 100 months, 16 clients for 60 s on each channel in slices of 5 s (--clients 0: none).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/engine_bench_tools.h"
#include "db/cursor/data_cursor.h"
#include "db/cursor/data_table.h"
#include "db/engine/data_engine.h"
#include "db/engine/data_session.h"
#include "db/engine/engine_errors.h"
#include "db/remote/remote_session.h"
#include "db/server/configuration.h"
#include "db/server/data_server.h"
#include "db/sql/query_statement.h"
#include "platform/mailnet/testing/test_server_support.h"
#include "db/storage/data_directory.h"
#include "platform/rtl/host_path.h"

namespace {

struct TOptions {
  int Runs = 5;
  int Months = 100;
  int Clients = 16;
  int Seconds = 60;
  int Slice = 5;
};

TOptions ParseOptions(int argc, char** argv) {
  TOptions o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    int* value = a == "--runs"      ? &o.Runs
                 : a == "--months"  ? &o.Months
                 : a == "--clients" ? &o.Clients
                 : a == "--seconds" ? &o.Seconds
                 : a == "--slice"   ? &o.Slice
                                    : nullptr;
    if (value == nullptr || i + 1 >= argc) {
      std::fprintf(stderr, "usage: %s [--runs N] [--months N] [--clients N] [--seconds N] [--slice N]\n",
                   argv[0]);
      std::exit(64);
    }
    *value = std::atoi(argv[++i]);
  }
  o.Runs = std::max(1, o.Runs);
  o.Months = std::max(1, o.Months);
  o.Clients = std::max(0, o.Clients);
  o.Seconds = std::max(1, o.Seconds);
  o.Slice = std::max(1, std::min(o.Slice, o.Seconds));
  return o;
}

constexpr int kClients = 50;
constexpr int kDays = 200;
constexpr int kFirstDay = 46000;
constexpr int kAppends = 1000;
constexpr int kOpens = 100;
constexpr const char* kPlainKey = "bench plain key";

void RunStatement(TDataDirectory* Database, const std::string& Sql) {
  TQueryStatement statement(Database);
  statement.Prepare(Sql);
  TDataCursor* result = nullptr;
  AnsiString plan;
  statement.Execute(result, 0, nullptr, 0, nullptr, false, plan);
}

Integer IntegerField(TDataCursor& Cursor, Integer Field, const Byte* Record) {
  bool isNull = false;
  Byte value[16] = {};
  Cursor.GetField(Field, Record, isNull, value);
  Integer v = 0;
  if (!isNull) std::memcpy(&v, value, sizeof v);
  return v;
}

// One side's database: a local folder, or the server's database reached through a remote session.
struct TSide {
  const char* Name;
  std::function<TDataDirectory*()> Open;
  std::function<void(TDataDirectory*)> Close;
  TDataDirectory* Database = nullptr;
};

// The database and its table opened, the first record's energy read, both closed.
long long OpenAndReadOnce(TSide& Side) {
  long long sum = 0;
  TDataDirectory* database = Side.Open();
  {
    TDataCursor cursor(database);
    cursor.SetTableName("meals");
    cursor.OpenCursor();
    std::vector<Byte> record(static_cast<size_t>(cursor.RecordSize), 0);
    cursor.SetToBegin();
    if (cursor.GetNextRecord(record.data()) == 0) sum += IntegerField(cursor, 4, record.data());
    cursor.CloseCursor(true);
  }
  Side.Close(database);
  return sum;
}

long long OpenAndRead(TSide& Side) {
  long long sum = 0;
  for (int i = 0; i < kOpens; ++i) sum += OpenAndReadOnce(Side);
  return sum;
}

// The energy of one client's meals over 30 days from From, selected and summed.
long long SelectMonth(TDataDirectory* Database, int Client, int From) {
  TQueryStatement statement(Database);
  statement.Prepare("SELECT kcal, day FROM meals WHERE k = " + std::to_string(Client) + " AND day BETWEEN " +
                    std::to_string(From) + " AND " + std::to_string(From + 29));
  TDataCursor* result = nullptr;
  AnsiString plan;
  statement.Execute(result, 0, nullptr, 0, nullptr, false, plan);
  std::vector<Byte> record(static_cast<size_t>(std::max<Integer>(result->GetRecordSize(), result->RecordSize)));
  long long sum = 0;
  result->SetToBegin();
  while (result->GetNextRecord(record.data()) == 0) sum += IntegerField(*result, 1, record.data());
  return sum;
}

// Months clients and months, drawn alike on both sides.
long long SelectMonths(TSide& Side, int Months) {
  std::mt19937 random(11);
  long long sum = 0;
  for (int i = 0; i < Months; ++i) {
    const int client = 1 + static_cast<int>(random() % kClients);
    const int from = kFirstDay + static_cast<int>(random() % (kDays - 30));
    sum += SelectMonth(Side.Database, client, from);
  }
  return sum;
}

// 1,000 appends through a table cursor into an empty table; the checksum is the table's record count.
long long Append(TSide& Side) {
  RunStatement(Side.Database, "CREATE TABLE appends (k INTEGER, day INTEGER, seq INTEGER, kcal INTEGER, "
                              "PRIMARY KEY (k, day, seq))");
  std::vector<std::vector<int>> rows;
  for (int i = 0; i < kAppends; ++i) rows.push_back({1 + i % kClients, kFirstDay + i / kClients, 1, 300 + i});
  long long count = 0;
  {
    bench_tools::AppendIntegerRows(Side.Database, "appends", rows);
    TDataCursor cursor(Side.Database);
    cursor.SetTableName("appends");
    cursor.OpenCursor();
    count = cursor.GetRecordCount();
    cursor.CloseCursor(true);
  }
  RunStatement(Side.Database, "DROP TABLE appends");
  return count;
}

double Median(std::vector<double> Values) {
  std::sort(Values.begin(), Values.end());
  return Values[Values.size() / 2];
}

// A remote session of the bench's user to Server.
TDataSession* Connect(TDataEngine& Engine, TDataServer& Server) {
  TDataSession* remote = Engine.CreateSession();
  remote->SetRemote(true);
  remote->RemotePort = Server.MainListenPort();
  remote->RemoteCAFile = TestCAFile();
  remote->RemotePlainProtocol = Server.Settings().PlainProtocol;
  if (remote->RemotePlainProtocol) remote->SetRemoteEncryptionPassword(kPlainKey);
  remote->RemoteUser = "bench";
  remote->RemotePassword = "bench";
  remote->Connect();
  remote->Login();
  return remote;
}

TEngineServerSettings ServerSettings(const std::string& Folder, const std::string& Name, bool Plain) {
  TEngineServerSettings settings;
  settings.MainAddress = "127.0.0.1";
  settings.MainPort = 0;
  settings.AdminAddress = "127.0.0.1";
  settings.AdminPort = 0;
  settings.ConfigurationFileName = WinPath(Folder + "/" + Name);
  if (Plain) {
    settings.PlainProtocol = true;
    settings.EncryptionPassword = kPlainKey;
  } else {
    const auto certificate = TestServerCertificate("localhost");
    settings.CertificateFile = certificate.first;
    settings.PrivateKeyFile = certificate.second;
  }
  return settings;
}

void ConfigureServer(TDataServer& Server, const AnsiString& Served, const std::string& Folder, int Clients) {
  bool failed = false;
  Server.Configuration().AddUser("bench", "bench", "", false, std::max(10, 2 * Clients + 2));
  Server.Configuration().AddDatabase("bench", "", Served, failed);
  Server.Configuration().AddDatabaseUser("bench", "*", TConfiguration::GetAllRights());
  TConfigSettings config = Server.Configuration().GetConfig();
  config.TempDirectory = WinPath(Folder + "/temp");
  config.MaxConnections = std::max<Integer>(config.MaxConnections, 2 * Clients + 4);
  Server.Configuration().SetConfig(config);
}

// ---- Many clients at once ----

// One client of the load: a session on each channel, and what it has done on each.
struct TLoadClient {
  TDataSession* Sessions[2] = {nullptr, nullptr};
  TDataDirectory* Databases[2] = {nullptr, nullptr};
  long long Operations[2] = {0, 0};
  int Appended[2] = {0, 0};
  std::mt19937 Random;
  std::string Failure;
};

// The slices of the load: which channel runs (-1: none), and how many clients are inside one operation.
class TLoadGate {
 public:
  void Open(int Channel) {
    std::lock_guard<std::mutex> guard(FLock);
    FChannel = Channel;
    FChanged.notify_all();
  }
  // Closes the gate and waits until every client has ended the operation it was in.
  void CloseAndDrain() {
    std::unique_lock<std::mutex> guard(FLock);
    FChannel = -1;
    FIdle.wait(guard, [this] { return FBusy == 0; });
  }
  void Stop() {
    std::lock_guard<std::mutex> guard(FLock);
    FStopped = true;
    FChannel = -1;
    FChanged.notify_all();
  }
  // The channel the next operation runs on; -1 when the load is over.
  int Enter() {
    std::unique_lock<std::mutex> guard(FLock);
    FChanged.wait(guard, [this] { return FStopped || FChannel >= 0; });
    if (FStopped) return -1;
    ++FBusy;
    return FChannel;
  }
  // Whether the channel the client is in still runs.
  bool Running(int Channel) {
    std::lock_guard<std::mutex> guard(FLock);
    return FChannel == Channel;
  }
  void Leave() {
    std::lock_guard<std::mutex> guard(FLock);
    if (--FBusy == 0) FIdle.notify_all();
  }

 private:
  std::mutex FLock;
  std::condition_variable FChanged;
  std::condition_variable FIdle;
  int FChannel = -1;
  int FBusy = 0;
  bool FStopped = false;
};

// One unit of a workload, the n-th of the client on Channel.
void LoadOperation(TLoadClient& Client, int Index, int Channel, long long N) {
  TDataSession* session = Client.Sessions[Channel];
  TDataDirectory* database = Client.Databases[Channel];
  switch (N % 3) {
    case 0: {
      const int client = 1 + static_cast<int>(Client.Random() % kClients);
      const int from = kFirstDay + static_cast<int>(Client.Random() % (kDays - 30));
      SelectMonth(database, client, from);
      break;
    }
    case 1: {
      TSide side{"remote", [&] { return session->OpenDataDirectory("bench", ""); },
                 [&](TDataDirectory* d) { session->CloseDataDirectory(d); }};
      OpenAndReadOnce(side);
      break;
    }
    default: {
      const int seq = ++Client.Appended[Channel];
      bench_tools::AppendIntegerRows(database, "load" + std::to_string(Index) + "_" + std::to_string(Channel),
                                     {{1 + seq % kClients, kFirstDay + seq / kClients, seq, 300}});
      break;
    }
  }
}

void RunLoadClient(TLoadGate& Gate, TLoadClient& Client, int Index) {
  for (;;) {
    const int channel = Gate.Enter();
    if (channel < 0) return;
    try {
      while (Gate.Running(channel)) {
        LoadOperation(Client, Index, channel, Client.Operations[channel]);
        ++Client.Operations[channel];
      }
    } catch (const std::exception& e) {
      if (Client.Failure.empty()) Client.Failure = e.what();
    }
    Gate.Leave();
  }
}

// Operations a second over TLS and over the plain protocol.
void RunLoad(const TOptions& Options, TDataEngine& Engine, TDataServer* Servers[2], double Rates[2]) {
  std::vector<TLoadClient> clients(static_cast<size_t>(Options.Clients));
  for (int i = 0; i < Options.Clients; ++i) {
    TLoadClient& c = clients[static_cast<size_t>(i)];
    c.Random.seed(static_cast<unsigned>(100 + i));
    for (int channel = 0; channel < 2; ++channel) {
      c.Sessions[channel] = Connect(Engine, *Servers[channel]);
      c.Databases[channel] = c.Sessions[channel]->OpenDataDirectory("bench", "");
      RunStatement(c.Databases[channel], "CREATE TABLE load" + std::to_string(i) + "_" + std::to_string(channel) +
                                             " (k INTEGER, day INTEGER, seq INTEGER, kcal INTEGER, "
                                             "PRIMARY KEY (k, day, seq))");
    }
  }
  TLoadGate gate;
  std::vector<std::thread> threads;
  for (int i = 0; i < Options.Clients; ++i) {
    threads.emplace_back([&gate, &clients, i] { RunLoadClient(gate, clients[static_cast<size_t>(i)], i); });
  }
  double elapsed[2] = {0, 0};
  for (int done = 0; done < Options.Seconds;) {
    const int slice = std::min(Options.Slice, Options.Seconds - done);
    for (int turn = 0; turn < 2; ++turn) {
      const int channel = (done / Options.Slice) % 2 == 0 ? turn : 1 - turn;
      elapsed[channel] += bench_tools::Seconds([&] {
        gate.Open(channel);
        std::this_thread::sleep_for(std::chrono::seconds(slice));
        gate.CloseAndDrain();
      });
    }
    done += slice;
  }
  gate.Stop();
  for (std::thread& t : threads) t.join();
  long long operations[2] = {0, 0};
  std::string failure;
  for (int i = 0; i < Options.Clients; ++i) {
    TLoadClient& c = clients[static_cast<size_t>(i)];
    if (failure.empty() && !c.Failure.empty()) failure = c.Failure;
    for (int channel = 0; channel < 2; ++channel) {
      operations[channel] += c.Operations[channel];
      RunStatement(c.Databases[channel], "DROP TABLE load" + std::to_string(i) + "_" + std::to_string(channel));
      c.Sessions[channel]->CloseDataDirectory(c.Databases[channel]);
      Engine.FreeSession(c.Sessions[channel]);
    }
  }
  if (!failure.empty()) throw std::runtime_error("a client of the load failed: " + failure);
  for (int channel = 0; channel < 2; ++channel) Rates[channel] = operations[channel] / elapsed[channel];
}

}  // namespace

int main(int argc, char** argv) {
  const TOptions options = ParseOptions(argc, argv);
  const std::string folder = bench_tools::MakeScratchFolder("tavelin_remote");
  if (folder.empty()) return 1;
  int status = 0;
  try {
    const AnsiString local = WinPath(folder + "/local") + "\\";
    const AnsiString served = WinPath(folder + "/served") + "\\";
    std::filesystem::create_directories(folder + "/local");
    std::filesystem::create_directories(folder + "/served");
    std::filesystem::create_directories(folder + "/temp");
    InstallDataTableFactory();
    InstallRemoteChannels();
    TDataEngine engine;
    engine.SetEngineType(etServer);

    // The same meals on both folders: 50 clients, three meals a day over 200 days.
    std::mt19937 random(7);
    std::vector<std::vector<int>> meals;
    for (int day = 0; day < kDays; ++day) {
      for (int k = 1; k <= kClients; ++k) {
        for (int seq = 1; seq <= 3; ++seq) {
          meals.push_back({k, kFirstDay + day, seq, 200 + static_cast<int>(random() % 600)});
        }
      }
    }
    TDataSession* session = engine.CreateSession();
    // The server's own process holds every right on its local databases.
    session->SetCheckDatabaseRightHandler([](TDataDirectory*, Integer) {});
    session->SetPrivateDir(WinPath(folder + "/temp") + "\\");
    for (const AnsiString& path : {local, served}) {
      TDataDirectory* database = session->OpenDataDirectory("bench", path);
      RunStatement(database, "CREATE TABLE meals (k INTEGER, day INTEGER, seq INTEGER, kcal INTEGER, "
                             "PRIMARY KEY (k, day, seq))");
      bench_tools::AppendIntegerRows(database, "meals", meals);
      session->CloseDataDirectory(database);
    }

    TDataServer server(engine, ServerSettings(folder, "bench", false));
    ConfigureServer(server, served, folder, options.Clients);
    server.StartServer();
    TDataSession* remote = Connect(engine, server);

    TSide sides[2] = {
        {"local", [&] { return session->OpenDataDirectory("bench", local); },
         [&](TDataDirectory* d) { session->CloseDataDirectory(d); }},
        {"remote", [&] { return remote->OpenDataDirectory("bench", ""); },
         [&](TDataDirectory* d) { remote->CloseDataDirectory(d); }},
    };
    for (TSide& side : sides) side.Database = side.Open();

    struct TWorkload {
      std::string Name;
      std::function<long long(TSide&)> Run;
      const char* Goal;
    };
    const std::string months = std::to_string(options.Months);
    const TWorkload workloads[] = {
        {"open database and table, read the first record (100 times)", OpenAndRead, ""},
        {"SELECT a client's month of meals (" + months + " months)",
         [&](TSide& Side) { return SelectMonths(Side, options.Months); }, "<= 2x"},
        {"1,000 appends through a table cursor", Append, ""},
    };
    std::printf("%-60s %10s %10s %8s %7s   (median of %d runs, wall-clock)\n", "workload", "local ms",
                "remote ms", "ratio", "goal", options.Runs);
    for (const TWorkload& w : workloads) {
      std::vector<double> times[2];
      std::vector<double> ratios;
      long long sums[2] = {0, 0};
      for (int run = 0; run < options.Runs; ++run) {
        double t[2] = {0, 0};
        for (int turn = 0; turn < 2; ++turn) {
          const int side = (run % 2 == 0) ? turn : 1 - turn;
          t[side] = bench_tools::Seconds([&] { sums[side] = w.Run(sides[side]); });
          times[side].push_back(t[side]);
        }
        if (sums[0] != sums[1]) {
          std::fprintf(stderr, "%s: local %lld, remote %lld\n", w.Name.c_str(), sums[0], sums[1]);
          throw std::runtime_error("the two sides disagree");
        }
        ratios.push_back(t[1] / t[0]);
      }
      std::printf("%-60s %10.1f %10.1f %7.2fx %7s\n", w.Name.c_str(), Median(times[0]) * 1000,
                  Median(times[1]) * 1000, Median(ratios), w.Goal);
    }
    for (TSide& side : sides) side.Close(side.Database);
    engine.FreeSession(remote);

    if (options.Clients > 0) {
      TDataServer plain(engine, ServerSettings(folder, "plain", true));
      ConfigureServer(plain, served, folder, options.Clients);
      plain.StartServer();
      TDataServer* servers[2] = {&server, &plain};
      double rates[2] = {0, 0};
      RunLoad(options, engine, servers, rates);
      std::printf("\n%-60s %10s %10s %8s %7s   (%d s each, slices of %d s)\n", "clients at once", "TLS op/s",
                  "plain op/s", "ratio", "goal", options.Seconds, options.Slice);
      const std::string row = std::to_string(options.Clients) + " clients over TLS, beside the plain protocol";
      std::printf("%-60s %10.0f %10.0f %8.2f %7s\n", row.c_str(), rates[0], rates[1], rates[0] / rates[1],
                  ">= 0.9");
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "remote_local_bench: %s\n", e.what());
    status = 2;
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return status;
}
