// TConfiguration: what the database server keeps between runs (the address lists, the server-wide limits,
// the users, the configured databases and procedures with their per-user rights, and the scheduled events),
// stored in one compressed and encrypted file with a ".scb" copy of its previous state. The server owns it;
// one recursive lock guards every list and setting, so the request threads, the administration thread and
// the scheduled-event threads may call any operation at any time. Nothing here raises to its caller: lookups
// and changes report false, and load and save failures go to the server log.
//
// The file (integers little-endian; a text is an int32 length and that many characters, at most 255):
//
// | offset | size | content                                                                          |
// |--------|------|----------------------------------------------------------------------------------|
// | 0      | 8    | format version, int64 (42800 when written)                                       |
// | 8      | rest | from 40000: the items below compressed at level 9, then enciphered in 8-byte      |
// |        |      | blocks with the configuration password's key (a tail under 8 bytes stays plain); |
// |        |      | below 40000: items 1 to 7 plain, every text's characters scrambled               |
//
// | # | item                                                                                    | versions   |
// |---|-----------------------------------------------------------------------------------------|------------|
// | 1 | int32 count, count texts: authorized address patterns                                   | all        |
// | 2 | int32 count, count texts: blocked address patterns                                      | all        |
// | 3 | uint8 DenyLogins                                                                        | all        |
// | 4 | uint16 MaxConnections, ConnectTimeout, DeadSessionInterval, DeadSessionExpiration,      | all        |
// |   | MaxDeadSessions                                                                         |            |
// | 5 | text TempDirectory                                                                      | all        |
// | 6 | int32 count; per user: text name, UserTitle, Password, Description, uint8               | all        |
// |   | IsAdministrator, uint16 MaxUserConnections (from 40900)                                 |            |
// | 7 | int32 count; per database: text name, Description (from 42200), Directory, int32 count; | all        |
// |   | per entry: text user pattern, int32 Rights (one byte below 40000)                       |            |
// | 8 | int32 count; per procedure: text name, Description (from 42300), int32 count; per      | above 40400|
// |   | entry: text user pattern, int32 Rights                                                  |            |
// | 9 | int32 count; per event: text name, Description, uint8 RunType, float64 StartDate,       | from 40000 |
// |   | EndDate, StartTime, EndTime, uint16 Interval and a copy of Days[0..1], 7 bytes Days,    |            |
// |   | uint8 DayOfMonth, uint8 DayOfWeek, 12 bytes Months, float64 LastRun                     |            |
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/rtl/sys_types.h"

class TStrings;

constexpr Int64 kConfigFormatVersion = 42800;
// The highest right number; right 0 is access (list and open a database, run a procedure).
constexpr Integer kMaxRightNumber = 10;
// The default file name when the server is given none.
constexpr const char* kDefaultConfigFileName = "riruve.scf";
// The log category of the configuration's own entries.
constexpr Byte kConfigLogCategory = 14;
// The scrambler seeds of the texts in files below version 40000.
constexpr Byte kOldConfigSeedLow = 0x3C;
constexpr Byte kOldConfigSeedHigh = 0xA7;
// The name of the administrator the defaults create.
constexpr const char* kDefaultAdminName = "Admin";

// Event run types.
constexpr Byte kEventOnce = 0;
constexpr Byte kEventHourly = 1;
constexpr Byte kEventDaily = 2;
constexpr Byte kEventWeekly = 3;
constexpr Byte kEventMonthly = 4;

// Where the configuration's log entries go: event type (0 information, 1 warning, 2 error), category and
// message. The server points it at its log.
using TConfigLogHandler = std::function<void(Byte EventType, Byte Category, const AnsiString& Message)>;
// The clock the events' run times are taken from.
using TConfigClock = std::function<TDateTime()>;

struct TConfigUser {
  AnsiString UserTitle;  // kept with the user; only the default administrator has one
  AnsiString Password;   // compared exactly
  AnsiString Description;
  Byte IsAdministrator = 0;
  Word MaxUserConnections = 100;
  Word ConnectionCount = 0;  // in memory only
};

// A user pattern of a database or procedure and its rights (bit n = right n).
struct TConfigUserRights {
  AnsiString Pattern;
  LongWord Rights = 1;
};

struct TConfigDatabase {
  AnsiString Description;
  AnsiString Directory;  // as given, "/" made "\"; expanded to a full path whenever handed out
  std::vector<TConfigUserRights> DatabaseUsers;  // sorted by pattern, case ignored
};

struct TConfigProcedure {
  AnsiString Description;
  std::vector<TConfigUserRights> ProcedureUsers;
};

struct TConfigEvent {
  AnsiString Description;
  Byte RunType = kEventOnce;
  TDateTime StartDate = 0;
  TDateTime EndDate = 0;
  TDateTime StartTime = 0;
  TDateTime EndTime = 0;
  Word Interval = 0;
  Byte Days[7] = {};     // Sunday first
  Byte DayOfWeek = 0;    // 1 Sunday .. 7 Saturday
  Byte DayOfMonth = 0;   // 1..31 a day; 32..35 the first to fourth DayOfWeek; 36 the last one
  Byte Months[12] = {};  // January first
  TDateTime LastRun = 0;
  Byte Running = 0;      // in memory only
  TDateTime RunTime = 0; // in memory only: the scheduled time of the run under way
};

// The server-wide settings as the administration reads and writes them together.
struct TConfigSettings {
  Byte DenyLogins = 0;
  Word MaxConnections = 5;
  Word ConnectTimeout = 300;
  Word DeadSessionInterval = 30;
  Word DeadSessionExpiration = 43200;
  Word MaxDeadSessions = 64;
  AnsiString TempDirectory;
  std::vector<AnsiString> AuthorizedAddresses;
  std::vector<AnsiString> BlockedAddresses;
};

// A list of named objects kept sorted by name (case ignored); a name is listed once.
template <typename T>
using TConfigList = std::vector<std::pair<AnsiString, T>>;

class TConfiguration : public TObject {
 public:
  // The defaults of a new configuration (address lists empty, no users), keyed with the engine's default
  // password. REQUIRES: the engine object (DataEngine()) lives as long as the configuration.
  explicit TConfiguration(TObject* Server = nullptr);
  ~TConfiguration() override;
  TConfiguration(const TConfiguration&) = delete;
  TConfiguration& operator=(const TConfiguration&) = delete;

  TObject* Server() const { return FServer; }

  // ---- Wiring, set by the server before Load ----
  void SetFileName(const AnsiString& FileName);
  AnsiString FileName() const;
  // The ".scb" copy Save keeps of the previous file.
  AnsiString BackupFileName() const;
  // An empty password means the engine's default password. A password that differs from the current one,
  // if only in case, rekeys the file's cipher.
  void SetConfigPassword(const AnsiString& Password);
  // The password the defaults give the administrator "Admin"; while it is empty "Admin" cannot log in.
  void SetAdminPassword(const AnsiString& Password);
  void SetOnLog(TConfigLogHandler Handler);
  void SetClock(TConfigClock Clock);

  // ---- File ----
  // Reads the file; a missing one gives the defaults. A file that cannot be read is renamed aside (its
  // name returned by DamagedFileName), logged, and the configuration starts from nothing but the defaults.
  void Load();
  // Writes the file when something changed since the last load or save; true when it is on disk.
  bool Save();
  // Adds the pattern "*", the default settings and the user "Admin" (kept when present).
  void SetDefaults();
  // When TempDirectory is missing and cannot be made, it becomes the system's temporary folder.
  void EnsureTempDirectory();
  bool Modified() const;
  // Where the last Load moved a damaged file; empty when none was.
  AnsiString DamagedFileName() const;

  // ---- Checks of the request threads ----
  // True when the address matches an authorized pattern and no blocked one ("*" any run, case ignored).
  bool IsAddressAllowed(const AnsiString& Address) const;
  bool CheckLogin(const AnsiString& User, const AnsiString& Password) const;
  bool AddUserConnection(const AnsiString& User);
  void RemoveUserConnection(const AnsiString& User);
  // The user's counted connections; 0 for an unknown user.
  Integer UserConnectionCount(const AnsiString& User) const;
  bool IsAdministrator(const AnsiString& User) const;
  static LongWord GetAllRights();
  static bool HasRight(LongWord Rights, Integer Right) { return Right >= 0 && Right <= 31 && (Rights >> Right) & 1; }
  // All rights for an administrator; else the rights of the entry named exactly as the user (case
  // ignored), or failing that of the first pattern in list order that matches; 0 without either.
  LongWord GetDatabaseRights(const AnsiString& User, const AnsiString& Database) const;
  LongWord GetProcedureRights(const AnsiString& User, const AnsiString& Procedure) const;
  // The database's directory as a full path when the user may open it.
  bool GetDatabaseDirectory(const AnsiString& User, const AnsiString& Database, AnsiString& Directory) const;
  bool CanExecuteProcedure(const AnsiString& User, const AnsiString& Procedure) const;

  // ---- Lists (sorted by name) ----
  void GetUserNames(TStrings* List) const;
  void GetEventNames(TStrings* List) const;
  // With OnlyUsable and a user who is no administrator, only the names the user has right 0 on.
  void GetUserDatabaseNames(const AnsiString& User, bool OnlyUsable, TStrings* List) const;
  void GetUserProcedureNames(const AnsiString& User, bool OnlyUsable, TStrings* List) const;
  bool GetDatabaseUsers(const AnsiString& Database, TStrings* List) const;
  bool GetProcedureUsers(const AnsiString& Procedure, TStrings* List) const;

  // ---- Changes (each saves when it succeeds) ----
  bool AddUser(const AnsiString& Name, const AnsiString& Password, const AnsiString& Description,
               bool Administrator, Word MaxConnections);
  bool ModifyUser(const AnsiString& Name, const AnsiString& Password, const AnsiString& Description,
                  bool Administrator, Word MaxConnections);
  bool SetUserPassword(const AnsiString& Name, const AnsiString& Password);
  bool DeleteUser(const AnsiString& Name);
  bool GetUser(const AnsiString& Name, AnsiString& Password, AnsiString& Description, bool& Administrator,
               Word& MaxConnections) const;

  // A directory that is not empty must exist or be made; when it cannot, DirectoryFailed is set and
  // nothing changes.
  bool AddDatabase(const AnsiString& Name, const AnsiString& Description, const AnsiString& Directory,
                   bool& DirectoryFailed);
  bool ModifyDatabase(const AnsiString& Name, const AnsiString& Description, const AnsiString& Directory,
                      bool& DirectoryFailed);
  bool DeleteDatabase(const AnsiString& Name);
  // The directory as stored.
  bool GetDatabase(const AnsiString& Name, AnsiString& Description, AnsiString& Directory) const;
  bool AddDatabaseUser(const AnsiString& Database, const AnsiString& Pattern, LongWord Rights);
  bool ModifyDatabaseUser(const AnsiString& Database, const AnsiString& Pattern, LongWord Rights);
  bool DeleteDatabaseUser(const AnsiString& Database, const AnsiString& Pattern);
  bool GetDatabaseUser(const AnsiString& Database, const AnsiString& Pattern, LongWord& Rights) const;

  bool AddProcedure(const AnsiString& Name, const AnsiString& Description);
  bool ModifyProcedure(const AnsiString& Name, const AnsiString& Description);
  bool DeleteProcedure(const AnsiString& Name);
  bool GetProcedure(const AnsiString& Name, AnsiString& Description) const;
  bool AddProcedureUser(const AnsiString& Procedure, const AnsiString& Pattern, LongWord Rights);
  bool ModifyProcedureUser(const AnsiString& Procedure, const AnsiString& Pattern, LongWord Rights);
  bool DeleteProcedureUser(const AnsiString& Procedure, const AnsiString& Pattern);
  bool GetProcedureUser(const AnsiString& Procedure, const AnsiString& Pattern, LongWord& Rights) const;

  // Add and Modify take every field of Event up to Months; LastRun, Running and RunTime stay the
  // configuration's own.
  bool AddEvent(const AnsiString& Name, const TConfigEvent& Event);
  bool ModifyEvent(const AnsiString& Name, const TConfigEvent& Event);
  bool DeleteEvent(const AnsiString& Name);
  bool GetEvent(const AnsiString& Name, TConfigEvent& Event) const;
  // Sets the running flag; when set, RunTime becomes the scheduled time of this run: now for an hourly
  // event, else today (the day before when now is earlier in the day than StartTime) at StartTime's time of
  // day. No save.
  bool SetEventRunning(const AnsiString& Name, bool Running);
  // LastRun := RunTime; saves.
  bool SetEventLastRun(const AnsiString& Name);

  // ---- Server settings ----
  TConfigSettings GetConfig() const;
  // Stores the settings and copies of both address lists; saves.
  void SetConfig(const TConfigSettings& Settings);
  Byte DenyLogins() const;
  Word MaxConnections() const;
  Word ConnectTimeout() const;
  Word DeadSessionInterval() const;
  Word DeadSessionExpiration() const;
  Word MaxDeadSessions() const;
  AnsiString TempDirectory() const;

 private:
  // The file's cipher: an engine crypto context keyed with the MD5 digest of the password.
  struct TCipher {
    explicit TCipher(const AnsiString& Password);
    ~TCipher();
    TCipher(const TCipher&) = delete;
    TCipher& operator=(const TCipher&) = delete;
    void* Context = nullptr;
    Integer ContextSize = 0;
  };
  class TImageReader;
  class TImageWriter;

  void ClearAll();
  void Log(Byte EventType, const AnsiString& Message) const;
  void SetModifiedAndSave();
  void ReadImage(TImageReader& Reader, Int64 Version);
  std::vector<Byte> WriteImage() const;
  void ReadFile();
  void WriteFile();
  void MoveDamagedFile();
  bool ChangeDatabase(bool Adding, const AnsiString& Name, const AnsiString& Description,
                      const AnsiString& Directory, bool& DirectoryFailed);
  static LongWord RightsOf(const std::vector<TConfigUserRights>& Entries, const AnsiString& User);

  TObject* FServer;
  mutable std::recursive_mutex FLock;
  AnsiString FFileName;
  AnsiString FConfigPassword;
  AnsiString FAdminPassword;
  std::unique_ptr<TCipher> FCipher;
  TConfigLogHandler FOnLog;
  TConfigClock FClock;
  AnsiString FDamagedFileName;

  TConfigSettings FSettings;
  TConfigList<TConfigUser> FUsers;
  TConfigList<TConfigDatabase> FDatabases;
  TConfigList<TConfigProcedure> FProcedures;
  TConfigList<TConfigEvent> FEvents;
  bool FModified = false;
};
