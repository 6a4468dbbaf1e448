// A remote session through the engine's own server on loopback beside a local session, on the same rows: a
// database and its table opened, the first record read and both closed again; a client's month of meals
// selected and summed; 1,000 appends through a table cursor. Both sides run in one process and one engine
// (a server engine, as a program that serves its databases runs it), each on a folder of its own holding the
// same table; the remote session goes through the channel's TLS, with a certificate of a CA made for the run.
// Each workload runs several times with the two sides in turn; a row's ratio is the median of
// the ratios remote time / local time. Both sides must give the same checksum, else the run fails.
//
//   remote_local_bench [--runs N] [--months N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/engine_bench_tools.h"
#include "db/cursor/data_cursor.h"
#include "db/cursor/data_table.h"
#include "db/engine/data_engine.h"
#include "db/engine/data_session.h"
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
};

TOptions ParseOptions(int argc, char** argv) {
  TOptions o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--runs" && i + 1 < argc) {
      o.Runs = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--months" && i + 1 < argc) {
      o.Months = std::max(1, std::atoi(argv[++i]));
    } else {
      std::fprintf(stderr, "usage: %s [--runs N] [--months N]\n", argv[0]);
      std::exit(64);
    }
  }
  return o;
}

constexpr int kClients = 50;
constexpr int kDays = 200;
constexpr int kFirstDay = 46000;
constexpr int kAppends = 1000;
constexpr int kOpens = 100;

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

// 100 times: the database and its table opened, the first record's energy read, both closed.
long long OpenAndRead(TSide& Side) {
  long long sum = 0;
  for (int i = 0; i < kOpens; ++i) {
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
  }
  return sum;
}

// A client's month of meals, the energy summed, for Months clients and months drawn alike on both sides.
long long SelectMonths(TSide& Side, int Months) {
  std::mt19937 random(11);
  long long sum = 0;
  for (int i = 0; i < Months; ++i) {
    const int client = 1 + static_cast<int>(random() % kClients);
    const int from = kFirstDay + static_cast<int>(random() % (kDays - 30));
    TQueryStatement statement(Side.Database);
    statement.Prepare("SELECT kcal, day FROM meals WHERE k = " + std::to_string(client) + " AND day BETWEEN " +
                      std::to_string(from) + " AND " + std::to_string(from + 29));
    TDataCursor* result = nullptr;
    AnsiString plan;
    statement.Execute(result, 0, nullptr, 0, nullptr, false, plan);
    std::vector<Byte> record(static_cast<size_t>(std::max<Integer>(result->GetRecordSize(), result->RecordSize)));
    result->SetToBegin();
    while (result->GetNextRecord(record.data()) == 0) sum += IntegerField(*result, 1, record.data());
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

    TEngineServerSettings settings;
    settings.MainAddress = "127.0.0.1";
    settings.MainPort = 0;
    settings.AdminAddress = "127.0.0.1";
    settings.AdminPort = 0;
    settings.ConfigurationFileName = WinPath(folder + "/bench");
    const auto certificate = TestServerCertificate("localhost");
    settings.CertificateFile = certificate.first;
    settings.PrivateKeyFile = certificate.second;
    TDataServer server(engine, settings);
    bool failed = false;
    server.Configuration().AddUser("bench", "bench", "", false, 10);
    server.Configuration().AddDatabase("bench", "", served, failed);
    server.Configuration().AddDatabaseUser("bench", "*", TConfiguration::GetAllRights());
    TConfigSettings config = server.Configuration().GetConfig();
    config.TempDirectory = WinPath(folder + "/temp");
    server.Configuration().SetConfig(config);
    server.StartServer();

    TDataSession* remote = engine.CreateSession();
    remote->SetRemote(true);
    remote->RemotePort = server.MainListenPort();
    remote->RemoteCAFile = TestCAFile();
    remote->RemoteUser = "bench";
    remote->RemotePassword = "bench";
    remote->Connect();
    remote->Login();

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
    };
    const std::string months = std::to_string(options.Months);
    const TWorkload workloads[] = {
        {"open database and table, read the first record (100 times)", OpenAndRead},
        {"SELECT a client's month of meals (" + months + " months)",
         [&](TSide& Side) { return SelectMonths(Side, options.Months); }},
        {"1,000 appends through a table cursor", Append},
    };
    std::printf("%-60s %10s %10s %8s   (median of %d runs)\n", "workload", "local ms", "remote ms", "ratio",
                options.Runs);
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
      std::printf("%-60s %10.1f %10.1f %7.2fx\n", w.Name.c_str(), Median(times[0]) * 1000, Median(times[1]) * 1000,
                  Median(ratios));
    }
    for (TSide& side : sides) side.Close(side.Database);
    engine.FreeSession(remote);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "remote_local_bench: %s\n", e.what());
    status = 2;
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return status;
}
