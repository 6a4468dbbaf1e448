// TConfiguration's lists, checks and changes. The file is read and written in configuration_file.cpp.
#include "db/server/configuration.h"

#include <algorithm>

#include "db/engine/data_engine.h"
#include "db/server/configuration_lists.h"
#include "db/storage/engine_text.h"
#include "db/storage/system_services.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/files.h"
#include "platform/rtl/mbcs.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/strings.h"

using namespace config_lists;

namespace {


// The order of the arguments matters: the address or user name is the text, and the stored entry
// is the pattern.
bool MatchesPattern(const AnsiString& Text, const AnsiString& Pattern) {
  return MatchWildcard(Text, Pattern, false, false, "");
}

// Replaces whatever the list held. The update bracket lets a listening control repaint once and
// not for every name, and a null list is passed over.
void FillList(TStrings* List, const std::vector<AnsiString>& Names) {
  if (List == nullptr) return;
  List->BeginUpdate();
  List->Clear();
  for (const AnsiString& name : Names) List->Add(name);
  List->EndUpdate();
}

// Works for users, databases, procedures and events alike, since each list item pairs its name
// with its data. The names keep the list's order.
template <typename T>
std::vector<AnsiString> NamesOf(const TConfigList<T>& List) {
  std::vector<AnsiString> names;
  for (const auto& item : List) names.push_back(item.first);
  return names;
}

}  // namespace

// ---- Life cycle ----

TConfiguration::TConfiguration(TObject* Server)
    : FServer(Server), FFileName(kDefaultConfigFileName), FClock([] { return Now(); }) {
  // The folder has to be asked for at run time, so it is filled in here and again wherever the
  // settings are reset.
  FSettings.TempDirectory = GetTempFolder();
  // Creates the cipher during construction, so FCipher is set before any other method can need it.
  SetConfigPassword("");
}

// The guard ends with the body, before the members are destroyed, so FLock is free when it goes.
// No other thread may still be using the object.
TConfiguration::~TConfiguration() {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  ClearAll();
  FCipher.reset();
}

// Takes no lock, so the caller has to hold FLock. File name, passwords, cipher and the modified
// flag are left alone.
void TConfiguration::ClearAll() {
  FSettings = TConfigSettings();
  FSettings.TempDirectory = GetTempFolder();
  FUsers.clear();
  FDatabases.clear();
  FProcedures.clear();
  FEvents.clear();
}

void TConfiguration::SetFileName(const AnsiString& FileName) {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  FFileName = FileName;
}

AnsiString TConfiguration::FileName() const {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  return FFileName;
}

// Worked out from the current file name at each call, so it follows SetFileName without being
// stored.
AnsiString TConfiguration::BackupFileName() const {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  return ReplaceOrAppendFileExt(FFileName, ".scf", ".scb");
}

void TConfiguration::SetConfigPassword(const AnsiString& Password) {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  // An empty password stands for the engine's default. Shortening comes before the comparison
  // because FConfigPassword holds the shortened form, and the two must be compared alike.
  AnsiString password = Short(Password.empty() ? DataEngine()->DefaultEncryptionPassword() : Password);
  // Passwords compare exactly: one that differs only in case is another key.
  if (FCipher && password == FConfigPassword) return;
  FConfigPassword = password;
  // Password and cipher change together under the lock, so neither is seen without the other. The
  // configuration is not saved here.
  FCipher = std::make_unique<TCipher>(password);
}

// SetDefaults copies this into the administrator it adds, so it has to be set beforehand. A later
// call does not change a user who already exists.
void TConfiguration::SetAdminPassword(const AnsiString& Password) {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  FAdminPassword = Short(Password);
}

void TConfiguration::SetOnLog(TConfigLogHandler Handler) {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  FOnLog = std::move(Handler);
}

// SetEventRunning calls the clock without testing it, so the function given here must not be
// empty.
void TConfiguration::SetClock(TConfigClock Clock) {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  FClock = std::move(Clock);
}

// The handler may run while the calling method holds FLock. The mutex is recursive, so a handler
// can call back into the configuration on the same thread, but it should not wait for another
// thread that needs the lock.
void TConfiguration::Log(Byte EventType, const AnsiString& Message) const {
  if (FOnLog) FOnLog(EventType, kConfigLogCategory, Message);
}

bool TConfiguration::Modified() const {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  return FModified;
}

AnsiString TConfiguration::DamagedFileName() const {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  return FDamagedFileName;
}

// Every change to users, databases, procedures, events and settings ends here, with FLock already
// held by the caller. The flag goes up first so that Save finds the configuration marked as
// modified.
void TConfiguration::SetModifiedAndSave() {
  FModified = true;
  Save();
}

// Builds on what is there and does not clear it first, so it belongs on an empty configuration. It
// neither marks the configuration modified nor saves it.
void TConfiguration::SetDefaults() {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  // IsAddressAllowed needs at least one authorised match, so without this entry a default
  // configuration would turn away every address.
  FSettings.AuthorizedAddresses.push_back("*");
  FSettings.DenyLogins = 0;
  FSettings.MaxConnections = 5;
  FSettings.ConnectTimeout = 300;
  FSettings.DeadSessionInterval = 30;
  FSettings.DeadSessionExpiration = 43200;
  FSettings.MaxDeadSessions = 64;
  FSettings.TempDirectory = GetTempFolder();
  TConfigUser admin;
  admin.UserTitle = "Server Administrator";
  admin.Password = FAdminPassword;
  admin.Description =
      "Default Administrator - For security reasons please remove after establishing existing users and "
      "administrators";
  admin.IsAdministrator = 1;
  admin.MaxUserConnections = 100;
  // A null result means the administrator was not added, and the warning is then left out. It
  // matters for an added one because CheckLogin refuses this name while its password is empty.
  if (Insert(FUsers, kDefaultAdminName, admin) != nullptr && FAdminPassword.empty()) {
    Log(1, "No administrator password is set (ServerAdminPassword), the default administrator cannot log in");
  }
}

// Keeps a folder that exists or can be created, and otherwise falls back to the system's. An
// exception, such as one for a malformed path, counts as a failure. The replacement is not saved.
void TConfiguration::EnsureTempDirectory() {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  AnsiString folder = FSettings.TempDirectory;
  bool ok = false;
  try {
    ok = !folder.empty() && (DirectoryExists(folder) || ForceDirectories(folder));
  } catch (...) {
    ok = false;
  }
  if (!ok) FSettings.TempDirectory = GetTempFolder();
}

// ---- Checks ----

bool TConfiguration::IsAddressAllowed(const AnsiString& Address) const {
  // Blocking wins over authorising: with "*" authorised, an address that matches a single blocked
  // pattern is still refused. An empty authorised list refuses everyone.
  std::lock_guard<std::recursive_mutex> guard(FLock);
  auto matches = [&](const std::vector<AnsiString>& Patterns) {
    return std::any_of(Patterns.begin(), Patterns.end(),
                       [&](const AnsiString& Pattern) { return MatchesPattern(Address, Pattern); });
  };
  return matches(FSettings.AuthorizedAddresses) && !matches(FSettings.BlockedAddresses);
}

bool TConfiguration::CheckLogin(const AnsiString& User, const AnsiString& Password) const {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  // An unknown user and a wrong password both give false, so the caller cannot tell them apart
  // from the result.
  const TConfigUser* user = Find(FUsers, User);
  if (user == nullptr) return false;
  // The defaults' administrator without a configured password is no open door.
  if (user->Password.empty() && AnsiSameText(User, kDefaultAdminName)) return false;
  // An exact comparison, so a difference in case fails the login.
  return user->Password == Password;
}

bool TConfiguration::AddUserConnection(const AnsiString& User) {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  TConfigUser* user = Find(FUsers, User);
  // The count after adding may equal the limit but not pass it: with a limit of 5, a user with 4
  // connections gets a fifth and the sixth is refused. Test and increment share one lock, so two
  // threads cannot both take the last place.
  if (user == nullptr || user->ConnectionCount + 1 > user->MaxUserConnections) return false;
  ++user->ConnectionCount;
  return true;
}

void TConfiguration::RemoveUserConnection(const AnsiString& User) {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  TConfigUser* user = Find(FUsers, User);
  // The user may have been deleted while connected, so a missing entry is ignored. The floor at
  // zero keeps an unmatched removal from making room for connections beyond the limit.
  if (user != nullptr && user->ConnectionCount > 0) --user->ConnectionCount;
}

Integer TConfiguration::UserConnectionCount(const AnsiString& User) const {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  const TConfigUser* user = Find(FUsers, User);
  return user == nullptr ? 0 : user->ConnectionCount;
}

bool TConfiguration::IsAdministrator(const AnsiString& User) const {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  const TConfigUser* user = Find(FUsers, User);
  return user != nullptr && user->IsAdministrator != 0;
}

// Sets bits 0 to kMaxRightNumber. If that were 3, (1 << 4) - 1 would give 15, four rights. The
// shift has to stay below 32, so the constant may be at most 30.
LongWord TConfiguration::GetAllRights() { return (1u << (kMaxRightNumber + 1)) - 1; }

// Rights are not added up: one entry decides. With "*" giving 1 and "clerk" giving 7, the user
// "Clerk" gets 7 in either order, since names compare without case. An own entry of 0 denies even
// where a pattern would grant.
LongWord TConfiguration::RightsOf(const std::vector<TConfigUserRights>& Entries, const AnsiString& User) {
  // The user's own entry comes first, whatever pattern sorts before it.
  for (const TConfigUserRights& entry : Entries) {
    if (AnsiSameText(entry.Pattern, User)) return entry.Rights;
  }
  // Reached only without an own entry. The first matching pattern in list order decides, so that
  // order matters when patterns overlap, and no match means no rights.
  for (const TConfigUserRights& entry : Entries) {
    if (MatchesPattern(User, entry.Pattern)) return entry.Rights;
  }
  return 0;
}

LongWord TConfiguration::GetDatabaseRights(const AnsiString& User, const AnsiString& Database) const {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  // Administrators are answered before the database is looked up, so they get full rights even for
  // a name that does not exist. Callers that need an existing database have to check for it
  // themselves.
  if (IsAdministrator(User)) return GetAllRights();
  const TConfigDatabase* database = Find(FDatabases, Database);
  return database == nullptr ? 0 : RightsOf(database->DatabaseUsers, User);
}

LongWord TConfiguration::GetProcedureRights(const AnsiString& User, const AnsiString& Procedure) const {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  // As with databases, an administrator gets full rights without the procedure being looked up.
  if (IsAdministrator(User)) return GetAllRights();
  const TConfigProcedure* procedure = Find(FProcedures, Procedure);
  return procedure == nullptr ? 0 : RightsOf(procedure->ProcedureUsers, User);
}

bool TConfiguration::GetDatabaseDirectory(const AnsiString& User, const AnsiString& Database,
                                          AnsiString& Directory) const {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  const TConfigDatabase* database = Find(FDatabases, Database);
  // The lookup is needed besides the right, because an administrator holds the right for unknown
  // names too and database would be null below.
  if (database == nullptr || !HasRight(GetDatabaseRights(User, Database), 0)) return false;
  // The stored directory may be relative, so the caller gets it expanded to a full path. Directory
  // is untouched when the result is false.
  Directory = ExpandFileName(database->Directory);
  return true;
}

bool TConfiguration::CanExecuteProcedure(const AnsiString& User, const AnsiString& Procedure) const {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  // Without the lookup an administrator would be told that a procedure exists when it does not.
  return Find(FProcedures, Procedure) != nullptr && HasRight(GetProcedureRights(User, Procedure), 0);
}

// ---- Lists ----

void TConfiguration::GetUserNames(TStrings* List) const {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  FillList(List, NamesOf(FUsers));
}

void TConfiguration::GetEventNames(TStrings* List) const {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  FillList(List, NamesOf(FEvents));
}

void TConfiguration::GetUserDatabaseNames(const AnsiString& User, bool OnlyUsable, TStrings* List) const {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  std::vector<AnsiString> names;
  for (const auto& item : FDatabases) {
    // Without OnlyUsable the user plays no part and all names are listed. GetDatabaseRights locks
    // again while the lock is held, which the recursive mutex allows.
    if (!OnlyUsable || HasRight(GetDatabaseRights(User, item.first), 0)) names.push_back(item.first);
  }
  FillList(List, names);
}

void TConfiguration::GetUserProcedureNames(const AnsiString& User, bool OnlyUsable, TStrings* List) const {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  std::vector<AnsiString> names;
  for (const auto& item : FProcedures) {
    // Uses the same right number 0 as CanExecuteProcedure, so the usable list and the check agree.
    if (!OnlyUsable || HasRight(GetProcedureRights(User, item.first), 0)) names.push_back(item.first);
  }
  FillList(List, names);
}

namespace {
std::vector<AnsiString> PatternsOf(const TEntries& Entries) {
  std::vector<AnsiString> patterns;
  for (const TConfigUserRights& entry : Entries) patterns.push_back(entry.Pattern);
  return patterns;
}
}  // namespace

// False means the database is unknown and List keeps its contents. A known database without
// entries gives true and an emptied list.
bool TConfiguration::GetDatabaseUsers(const AnsiString& Database, TStrings* List) const {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  const TConfigDatabase* database = Find(FDatabases, Database);
  if (database == nullptr) return false;
  FillList(List, PatternsOf(database->DatabaseUsers));
  return true;
}

bool TConfiguration::GetProcedureUsers(const AnsiString& Procedure, TStrings* List) const {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  const TConfigProcedure* procedure = Find(FProcedures, Procedure);
  if (procedure == nullptr) return false;
  FillList(List, PatternsOf(procedure->ProcedureUsers));
  return true;
}

// ---- Users ----

bool TConfiguration::AddUser(const AnsiString& Name, const AnsiString& Password, const AnsiString& Description,
                             bool Administrator, Word MaxConnections) {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  TConfigUser user;
  user.Password = Short(Password);
  user.Description = Short(Description);
  user.IsAdministrator = Administrator ? 1 : 0;
  user.MaxUserConnections = MaxConnections;
  // A null result means the list did not take the user. Nothing is marked modified or saved in
  // that case.
  if (Insert(FUsers, Name, user) == nullptr) return false;
  SetModifiedAndSave();
  return true;
}

bool TConfiguration::ModifyUser(const AnsiString& Name, const AnsiString& Password,
                                const AnsiString& Description, bool Administrator, Word MaxConnections) {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  TConfigUser* user = Find(FUsers, Name);
  if (user == nullptr) return false;
  // The entry is changed in place, so the user's current connection count survives. A lower limit
  // closes nothing and only refuses further connections. The password is always replaced, so a
  // caller who wants to keep it has to pass it again.
  user->Password = Short(Password);
  user->Description = Short(Description);
  user->IsAdministrator = Administrator ? 1 : 0;
  user->MaxUserConnections = MaxConnections;
  SetModifiedAndSave();
  return true;
}

bool TConfiguration::SetUserPassword(const AnsiString& Name, const AnsiString& Password) {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  TConfigUser* user = Find(FUsers, Name);
  if (user == nullptr) return false;
  user->Password = Short(Password);
  SetModifiedAndSave();
  return true;
}

// Rights entries that name the user stay in the databases and procedures, so a user added later
// under the same name gets them again.
bool TConfiguration::DeleteUser(const AnsiString& Name) {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  if (!Erase(FUsers, Name)) return false;
  SetModifiedAndSave();
  return true;
}

// The out parameters are written only on success, so a caller's values survive an unknown name.
bool TConfiguration::GetUser(const AnsiString& Name, AnsiString& Password, AnsiString& Description,
                             bool& Administrator, Word& MaxConnections) const {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  const TConfigUser* user = Find(FUsers, Name);
  if (user == nullptr) return false;
  Password = user->Password;
  Description = user->Description;
  Administrator = user->IsAdministrator != 0;
  MaxConnections = user->MaxUserConnections;
  return true;
}

// ---- Databases ----

bool TConfiguration::ChangeDatabase(bool Adding, const AnsiString& Name, const AnsiString& Description,
                                    const AnsiString& Directory, bool& DirectoryFailed) {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  // Tells the two kinds of false apart: it stays false for a name that is taken or missing and
  // becomes true when the directory cannot be had.
  DirectoryFailed = false;
  TConfigDatabase* existing = Find(FDatabases, Name);
  // Adding needs a free name and modifying an existing one, so the test turns round with Adding.
  if (Adding ? existing != nullptr : existing == nullptr) return false;
  AnsiString directory = SlashesToBackslashes(Short(Directory));
  // The directory is made before the list is touched, so a failure leaves the configuration as it
  // was. An empty directory skips this and is stored as it is.
  if (!directory.empty()) {
    bool made = false;
    try {
      // The full path serves only for the check. What gets stored is the directory as given, with
      // backslashes, so a relative one stays relative.
      AnsiString full = ExpandFileName(directory);
      made = DirectoryExists(full) || ForceDirectories(full);
    } catch (...) {
      made = false;
    }
    if (!made) {
      DirectoryFailed = true;
      return false;
    }
  }
  // When modifying, this is the entry found above, and its user rights stay because only
  // description and directory are set. When adding, existing is null and the new entry takes its
  // place.
  TConfigDatabase* database = existing;
  if (Adding) database = Insert(FDatabases, Name, TConfigDatabase());
  database->Description = Short(Description);
  database->Directory = directory;
  SetModifiedAndSave();
  return true;
}

bool TConfiguration::AddDatabase(const AnsiString& Name, const AnsiString& Description,
                                 const AnsiString& Directory, bool& DirectoryFailed) {
  return ChangeDatabase(true, Name, Description, Directory, DirectoryFailed);
}

bool TConfiguration::ModifyDatabase(const AnsiString& Name, const AnsiString& Description,
                                    const AnsiString& Directory, bool& DirectoryFailed) {
  return ChangeDatabase(false, Name, Description, Directory, DirectoryFailed);
}

// Only the configuration's entry goes, with the rights kept in it. The directory on disk is not
// touched.
bool TConfiguration::DeleteDatabase(const AnsiString& Name) {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  if (!Erase(FDatabases, Name)) return false;
  SetModifiedAndSave();
  return true;
}

bool TConfiguration::GetDatabase(const AnsiString& Name, AnsiString& Description, AnsiString& Directory) const {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  const TConfigDatabase* database = Find(FDatabases, Name);
  if (database == nullptr) return false;
  Description = database->Description;
  // The directory as stored, unlike GetDatabaseDirectory, which expands it and asks for a right.
  Directory = database->Directory;
  return true;
}

bool TConfiguration::AddDatabaseUser(const AnsiString& Database, const AnsiString& Pattern, LongWord Rights) {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  TConfigDatabase* database = Find(FDatabases, Database);
  // An unknown database and an entry that AddEntry refuses give the same false, and neither leads
  // to a save.
  if (database == nullptr || !AddEntry(database->DatabaseUsers, Pattern, Rights)) return false;
  SetModifiedAndSave();
  return true;
}

bool TConfiguration::ModifyDatabaseUser(const AnsiString& Database, const AnsiString& Pattern, LongWord Rights) {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  TConfigDatabase* database = Find(FDatabases, Database);
  // A missing database yields a null entry, so the one test below covers both an unknown database
  // and an unknown pattern.
  TConfigUserRights* entry = database == nullptr ? nullptr : FindEntry(database->DatabaseUsers, Pattern);
  if (entry == nullptr) return false;
  entry->Rights = Rights;
  SetModifiedAndSave();
  return true;
}

bool TConfiguration::DeleteDatabaseUser(const AnsiString& Database, const AnsiString& Pattern) {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  TConfigDatabase* database = Find(FDatabases, Database);
  TConfigUserRights* entry = database == nullptr ? nullptr : FindEntry(database->DatabaseUsers, Pattern);
  if (entry == nullptr) return false;
  // FindEntry gives a pointer while erase wants an iterator. Subtracting the start of the vector's
  // storage turns one into the other: the third entry gives begin() + 2. The pointer must not be
  // used after the erase.
  database->DatabaseUsers.erase(database->DatabaseUsers.begin() + (entry - database->DatabaseUsers.data()));
  SetModifiedAndSave();
  return true;
}

bool TConfiguration::GetDatabaseUser(const AnsiString& Database, const AnsiString& Pattern,
                                     LongWord& Rights) const {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  const TConfigDatabase* database = Find(FDatabases, Database);
  const TConfigUserRights* entry = database == nullptr ? nullptr : FindEntry(database->DatabaseUsers, Pattern);
  if (entry == nullptr) return false;
  Rights = entry->Rights;
  return true;
}

// ---- Procedures ----

bool TConfiguration::AddProcedure(const AnsiString& Name, const AnsiString& Description) {
  // A new procedure has no rights entries, so only administrators can execute it until
  // AddProcedureUser adds one.
  std::lock_guard<std::recursive_mutex> guard(FLock);
  TConfigProcedure procedure;
  procedure.Description = Short(Description);
  if (Insert(FProcedures, Name, procedure) == nullptr) return false;
  SetModifiedAndSave();
  return true;
}

bool TConfiguration::ModifyProcedure(const AnsiString& Name, const AnsiString& Description) {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  TConfigProcedure* procedure = Find(FProcedures, Name);
  if (procedure == nullptr) return false;
  // Only the description changes, so the procedure's user rights carry over.
  procedure->Description = Short(Description);
  SetModifiedAndSave();
  return true;
}

// The procedure's rights entries live in its own entry and go with it.
bool TConfiguration::DeleteProcedure(const AnsiString& Name) {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  if (!Erase(FProcedures, Name)) return false;
  SetModifiedAndSave();
  return true;
}

bool TConfiguration::GetProcedure(const AnsiString& Name, AnsiString& Description) const {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  const TConfigProcedure* procedure = Find(FProcedures, Name);
  if (procedure == nullptr) return false;
  Description = procedure->Description;
  return true;
}

bool TConfiguration::AddProcedureUser(const AnsiString& Procedure, const AnsiString& Pattern, LongWord Rights) {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  TConfigProcedure* procedure = Find(FProcedures, Procedure);
  if (procedure == nullptr || !AddEntry(procedure->ProcedureUsers, Pattern, Rights)) return false;
  SetModifiedAndSave();
  return true;
}

bool TConfiguration::ModifyProcedureUser(const AnsiString& Procedure, const AnsiString& Pattern,
                                         LongWord Rights) {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  TConfigProcedure* procedure = Find(FProcedures, Procedure);
  // The null entry again stands for either a missing procedure or a missing pattern.
  TConfigUserRights* entry = procedure == nullptr ? nullptr : FindEntry(procedure->ProcedureUsers, Pattern);
  if (entry == nullptr) return false;
  entry->Rights = Rights;
  SetModifiedAndSave();
  return true;
}

bool TConfiguration::DeleteProcedureUser(const AnsiString& Procedure, const AnsiString& Pattern) {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  TConfigProcedure* procedure = Find(FProcedures, Procedure);
  TConfigUserRights* entry = procedure == nullptr ? nullptr : FindEntry(procedure->ProcedureUsers, Pattern);
  if (entry == nullptr) return false;
  // The same step from pointer to iterator as for a database's entries. It is valid because a
  // vector keeps its elements in one block.
  procedure->ProcedureUsers.erase(procedure->ProcedureUsers.begin() +
                                  (entry - procedure->ProcedureUsers.data()));
  SetModifiedAndSave();
  return true;
}

bool TConfiguration::GetProcedureUser(const AnsiString& Procedure, const AnsiString& Pattern,
                                      LongWord& Rights) const {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  const TConfigProcedure* procedure = Find(FProcedures, Procedure);
  const TConfigUserRights* entry = procedure == nullptr ? nullptr : FindEntry(procedure->ProcedureUsers, Pattern);
  if (entry == nullptr) return false;
  Rights = entry->Rights;
  return true;
}

// ---- Events ----

namespace {
// Copies what the administration sets; the run state stays the configuration's.
void AssignEvent(TConfigEvent& Target, const TConfigEvent& Source) {
  // The three run fields are set aside because the assignment of the whole event overwrites them.
  // An administrator who edits a running event therefore neither stops it nor changes its last
  // run.
  TDateTime lastRun = Target.LastRun;
  Byte running = Target.Running;
  TDateTime runTime = Target.RunTime;
  // The event is copied whole, so a field added to TConfigEvent is carried over without a change
  // here, unless it is run state and has to be kept as well.
  Target = Source;
  Target.Description = Short(Source.Description);
  Target.LastRun = lastRun;
  Target.Running = running;
  Target.RunTime = runTime;
}
}  // namespace

bool TConfiguration::AddEvent(const AnsiString& Name, const TConfigEvent& Event) {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  TConfigEvent event;
  // The run state comes from the fresh event and not from the caller, whose LastRun, Running and
  // RunTime are ignored.
  AssignEvent(event, Event);
  if (Insert(FEvents, Name, event) == nullptr) return false;
  SetModifiedAndSave();
  return true;
}

bool TConfiguration::ModifyEvent(const AnsiString& Name, const TConfigEvent& Event) {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  TConfigEvent* event = Find(FEvents, Name);
  if (event == nullptr) return false;
  // Works on the stored event itself, so its run state is the one that is kept.
  AssignEvent(*event, Event);
  SetModifiedAndSave();
  return true;
}

bool TConfiguration::DeleteEvent(const AnsiString& Name) {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  if (!Erase(FEvents, Name)) return false;
  SetModifiedAndSave();
  return true;
}

bool TConfiguration::GetEvent(const AnsiString& Name, TConfigEvent& Event) const {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  const TConfigEvent* event = Find(FEvents, Name);
  if (event == nullptr) return false;
  // The copy includes the run state, which the caller can read but cannot set through ModifyEvent.
  Event = *event;
  return true;
}

// Running and RunTime change in memory only and nothing is saved here. Stopping leaves RunTime
// alone, so SetEventLastRun can still use it afterwards.
bool TConfiguration::SetEventRunning(const AnsiString& Name, bool Running) {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  TConfigEvent* event = Find(FEvents, Name);
  if (event == nullptr) return false;
  event->Running = Running ? 1 : 0;
  if (Running) {
    TDateTime now = FClock();
    if (event->RunType == kEventHourly) {
      // An hourly event may run many times a day, so the moment it starts identifies the run.
      event->RunTime = now;
    } else {
      TDateTime day = DateOf(now);
      // Other events are dated by the start time they belong to. With a start time of 22:00, a run
      // at 01:30 on the 5th is before that day's start and counts as 22:00 on the 4th, while one
      // at 23:00 on the 5th counts as 22:00 on the 5th.
      if (TimeOf(now) < TimeOf(event->StartTime)) day -= 1;
      event->RunTime = day + TimeOf(event->StartTime);
    }
  }
  return true;
}

bool TConfiguration::SetEventLastRun(const AnsiString& Name) {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  TConfigEvent* event = Find(FEvents, Name);
  if (event == nullptr) return false;
  // Takes the run's own time and not the current one, so a run that ends after midnight is still
  // recorded for the start it belongs to. SetEventRunning has to have been called with true first,
  // since that sets RunTime.
  event->LastRun = event->RunTime;
  SetModifiedAndSave();
  return true;
}

// ---- Server settings ----

TConfigSettings TConfiguration::GetConfig() const {
  // The caller gets a copy taken under the lock, so it can be changed freely and has no effect
  // until it is passed to SetConfig.
  std::lock_guard<std::recursive_mutex> guard(FLock);
  return FSettings;
}

void TConfiguration::SetConfig(const TConfigSettings& Settings) {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  // Replaces all the settings at once, so a caller changing one value starts from GetConfig. The
  // strings are shortened afterwards in the stored copy, which leaves the caller's object alone.
  // The temporary directory is not checked here; EnsureTempDirectory does that.
  FSettings = Settings;
  FSettings.TempDirectory = Short(Settings.TempDirectory);
  for (AnsiString& pattern : FSettings.AuthorizedAddresses) pattern = Short(pattern);
  for (AnsiString& pattern : FSettings.BlockedAddresses) pattern = Short(pattern);
  SetModifiedAndSave();
}

// This getter and the ones below lock for a single value, so two calls in a row may straddle a
// SetConfig. Values that have to belong together should come from one GetConfig.
Byte TConfiguration::DenyLogins() const {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  return FSettings.DenyLogins;
}

Word TConfiguration::MaxConnections() const {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  return FSettings.MaxConnections;
}

Word TConfiguration::ConnectTimeout() const {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  return FSettings.ConnectTimeout;
}

Word TConfiguration::DeadSessionInterval() const {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  return FSettings.DeadSessionInterval;
}

Word TConfiguration::DeadSessionExpiration() const {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  return FSettings.DeadSessionExpiration;
}

Word TConfiguration::MaxDeadSessions() const {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  return FSettings.MaxDeadSessions;
}

// Returned by value because a reference would outlive the lock and could be read while SetConfig
// or EnsureTempDirectory replaces the string.
AnsiString TConfiguration::TempDirectory() const {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  return FSettings.TempDirectory;
}
