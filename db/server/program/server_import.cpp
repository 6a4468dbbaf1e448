/*
 * Turns a text of user, database, rights and setting lines into a TServerImport, then carries that
 * into a server's configuration. ParseServerImport splits each line into words, checks them and
 * stops at the first bad line with its number in the error; it does not touch the configuration.
 * ApplyServerImport replaces the users, except the default administrator, and the databases, but
 * changes only the settings that were named. It relies on the checks of the parse, so it should be
 * given only what a successful parse produced.
 */
#include "db/server/program/server_import.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "db/server/configuration.h"
#include "db/storage/engine_text.h"
#include "platform/rtl/host_path.h"
#include "platform/rtl/numbers.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/strings.h"
#include "platform/rtl/text_codec.h"

namespace {

// Number is the right's bit position in the mask: "update" is 2 and sets the bit worth 4. The
// message for an unknown right in ParseServerImport spells these names out too and has to be kept
// in step.
struct TRightName {
  const char* Name;
  Integer Number;
};
const TRightName kRightNames[] = {{"read", 0},   {"insert", 1}, {"update", 2},   {"delete", 3},
                                  {"create", 4}, {"alter", 5},  {"drop", 6},     {"rename", 7},
                                  {"maintain", 8}, {"backup", 9}, {"restore", 10}};

// The settings a text may name: each is a field of the configuration's server-wide settings, at least Least.
struct TSettingName {
  // Field points to a member of type Word, so one loop can check and store each setting alike. The
  // message for an unknown setting repeats the names in this table.
  const char* Name;
  Word TConfigSettings::*Field;
  Word Least;
};
const TSettingName kSettingNames[] = {{"MaxConnections", &TConfigSettings::MaxConnections, 1},
                                      {"ConnectTimeout", &TConfigSettings::ConnectTimeout, 1},
                                      {"DeadSessionInterval", &TConfigSettings::DeadSessionInterval, 1},
                                      {"DeadSessionExpiration", &TConfigSettings::DeadSessionExpiration, 0},
                                      {"MaxDeadSessions", &TConfigSettings::MaxDeadSessions, 0}};

const TSettingName* FindSetting(const AnsiString& Name) {
  for (const TSettingName& setting : kSettingNames) {
    if (AnsiSameText(Name, setting.Name)) return &setting;
  }
  return nullptr;
}

AnsiString LineText(Integer Line) { return IntToStr(Line) + " 行目: "; }

// The words of one line (UTF-8); false when a quote is left open.
bool SplitWords(const std::string& Line, std::vector<std::string>& Words) {
  // The line is split while still UTF-8, where no byte of a multi-byte character equals a blank, a
  // quote or #. A carriage return counts as a blank, so lines ending in CR LF work.
  Words.clear();
  size_t i = 0;
  while (i < Line.size()) {
    const char c = Line[i];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
    } else if (c == '#') {
      break;
    } else if (c == '"') {
      // Quotes let a word hold blanks or #, and "" gives an empty word, which callers must check
      // for. There is no escape for a quote inside quotes.
      const size_t end = Line.find('"', i + 1);
      if (end == std::string::npos) return false;
      Words.push_back(Line.substr(i + 1, end - i - 1));
      i = end + 1;
    } else {
      size_t end = i;
      // A # ends a bare word even without a blank before it: read#x gives "read", and the rest is
      // a comment.
      while (end < Line.size() && Line[end] != ' ' && Line[end] != '\t' && Line[end] != '\r' && Line[end] != '#')
        ++end;
      Words.push_back(Line.substr(i, end - i));
      i = end;
    }
  }
  return true;
}

bool ParseNumber(const std::string& Text, Integer& Number) {
  // At most two digits keeps atoi far from overflow; the largest right number is checked
  // afterwards.
  if (Text.empty() || Text.size() > 2) return false;
  for (char c : Text) {
    if (c < '0' || c > '9') return false;
  }
  Number = std::atoi(Text.c_str());
  return Number <= kMaxRightNumber;
}

// One word of a rights list: a number, a range or a name.
bool ParseRight(const std::string& Word, LongWord& Rights) {
  // Rights are added to the mask, never cleared, so the items of a list combine whatever their
  // order. A word that fails leaves the mask as it was.
  if (AnsiSameText(Word, "all")) {
    Rights |= TConfiguration::GetAllRights();
    return true;
  }
  for (const TRightName& name : kRightNames) {
    if (AnsiSameText(Word, name.Name)) {
      Rights |= 1u << name.Number;
      return true;
    }
  }
  const size_t dash = Word.find('-');
  Integer first = 0;
  Integer last = 0;
  // A single number is treated as a range of one. "2-5" sets bits 2 to 5, the mask 60; "5-2" is
  // refused, and so is "1-2-3", whose second part is not a number.
  if (dash == std::string::npos) {
    if (!ParseNumber(Word, first)) return false;
    last = first;
  } else if (!ParseNumber(Word.substr(0, dash), first) || !ParseNumber(Word.substr(dash + 1), last) ||
             last < first) {
    return false;
  }
  for (Integer n = first; n <= last; ++n) Rights |= 1u << n;
  return true;
}

template <typename T>
bool Listed(const std::vector<T>& Items, const AnsiString& Name) {
  for (const T& item : Items) {
    if (AnsiSameText(item.Name, Name)) return true;
  }
  return false;
}

}  // namespace

bool ParseServerImport(const std::string& Text, const std::string& BaseFolder, TServerImport& Import,
                       AnsiString& Error) {
  // Starts from an empty import. After a failure it still holds the entries of the lines before
  // the bad one, so a caller must go by the return value.
  Import = TServerImport();
  std::istringstream lines(Text);
  std::string line;
  std::vector<std::string> words;
  Integer number = 0;
  while (std::getline(lines, line)) {
    // Blank and comment lines are counted as well, so the number matches what an editor shows.
    ++number;
    const AnsiString at = LineText(number);
    if (!SplitWords(line, words)) {
      Error = at + "引用符が閉じていません";
      return false;
    }
    if (words.empty()) continue;
    std::vector<AnsiString> w;
    // w holds the same words as words, at the same indexes, in code page 932 for the configuration
    // and the messages. Folders and rights lists are taken from the UTF-8 words.
    for (const std::string& word : words) w.push_back(Utf8ToCp932(word));
    const AnsiString& kind = w[0];
    if (AnsiSameText(kind, "user")) {
      if (w.size() < 3 || w.size() > 4 || (w.size() == 4 && !AnsiSameText(w[3], "administrator"))) {
        Error = at + "user の後には名前とパスワード、管理者なら administrator を書きます";
        return false;
      }
      // ApplyServerImport keeps this account, and its password comes from elsewhere, so a line for
      // it is refused.
      if (AnsiSameText(w[1], kDefaultAdminName)) {
        Error = at + "既定の管理者「" + w[1] +
                "」のパスワードは、環境変数 ROVADA_ADMIN_PASSWORD か --admin-password-file のファイルで与えます";
        return false;
      }
      if (w[2].empty()) {
        Error = at + "ユーザー「" + w[1] + "」のパスワードが空です";
        return false;
      }
      if (Listed(Import.Users, w[1])) {
        Error = at + "ユーザー「" + w[1] + "」はすでに書かれています";
        return false;
      }
      Import.Users.push_back({w[1], w[2], w.size() == 4});
    } else if (AnsiSameText(kind, "database")) {
      if (w.size() < 3 || w.size() > 4 || w[1].empty() || words[2].empty()) {
        Error = at + "database の後には名前とフォルダ、あれば説明を書きます";
        return false;
      }
      if (IsMemoryDatabaseName(w[1])) {
        Error = at + "「" + w[1] + "」はセッションごとのメモリ上のデータベースの名前で、使えません";
        return false;
      }
      if (Listed(Import.Databases, w[1])) {
        Error = at + "データベース「" + w[1] + "」はすでに書かれています";
        return false;
      }
      // A relative folder is taken from BaseFolder: data/../db under /srv becomes /srv/db. The
      // path is only rewritten as text, so the folder need not exist yet.
      std::filesystem::path folder(words[2]);
      if (folder.is_relative()) folder = std::filesystem::path(BaseFolder) / folder;
      Import.Databases.push_back({w[1], WinPath(folder.lexically_normal().string()), w.size() == 4 ? w[3] : ""});
    } else if (AnsiSameText(kind, "rights")) {
      if (w.size() != 4) {
        Error = at + "rights の後にはデータベース名、ユーザー名かパターン、権利を書きます";
        return false;
      }
      // The database must be named on an earlier line. The user is not looked up, because this
      // word may also be a pattern.
      if (!Listed(Import.Databases, w[1])) {
        Error = at + "データベース「" + w[1] + "」はこの行より前に書かれていません";
        return false;
      }
      LongWord rights = 0;
      std::istringstream list(words[3]);
      std::string item;
      // Blanks are not trimmed: "read, insert" in quotes fails at its second item. An empty item
      // between two commas fails too, while an empty list gives a mask of 0.
      while (std::getline(list, item, ',')) {
        if (!ParseRight(item, rights)) {
          Error = at + "「" + Utf8ToCp932(item) +
                  "」は権利ではありません（0～10 の番号、0-3 のような範囲、read、insert、update、delete、create、"
                  "alter、drop、rename、maintain、backup、restore、all）";
          return false;
        }
      }
      Import.Rights.push_back({w[1], w[2], rights});
    } else if (AnsiSameText(kind, "setting")) {
      if (w.size() != 3) {
        Error = at + "setting の後には設定の名前と値を書きます";
        return false;
      }
      const TSettingName* setting = FindSetting(w[1]);
      if (setting == nullptr) {
        Error = at + "「" + w[1] +
                "」は設定ではありません（MaxConnections、ConnectTimeout、DeadSessionInterval、"
                "DeadSessionExpiration、MaxDeadSessions）";
        return false;
      }
      // The digits are checked first because TryStrToInt also takes forms such as a sign or a $
      // prefix. Five digits always fit an Integer, and the range check then refuses 70000, so the
      // cast to Word below loses nothing.
      const bool digits =
          !w[2].empty() && w[2].size() <= 5 && w[2].find_first_not_of("0123456789") == AnsiString::npos;
      Integer value = -1;
      if (!digits || !TryStrToInt(w[2], value) || value < setting->Least || value > 65535) {
        Error = at + w[1] + " の値「" + w[2] + "」は " + IntToStr(setting->Least) + "～65535 の整数ではありません";
        return false;
      }
      Import.Settings.push_back({w[1], static_cast<Word>(value)});
    } else {
      Error = at + "「" + kind + "」は user、database、rights、setting のどれでもありません";
      return false;
    }
  }
  return true;
}

bool ApplyServerImport(const TServerImport& Import, TConfiguration& Config, AnsiString& Error) {
  TStringList names;
  Config.GetUserNames(&names);
  // The names are collected before the loop deletes, so removing a user does not shift the indexes
  // it walks.
  for (Integer i = 0; i < names.Count(); ++i) {
    if (!AnsiSameText(names.Strings(i), kDefaultAdminName)) Config.DeleteUser(names.Strings(i));
  }
  Config.GetUserDatabaseNames("", false, &names);
  for (Integer i = 0; i < names.Count(); ++i) Config.DeleteDatabase(names.Strings(i));
  for (const TImportUser& user : Import.Users) Config.AddUser(user.Name, user.Password, "", user.Administrator, 100);
  for (const TImportDatabase& database : Import.Databases) {
    bool failed = false;
    // A failure here ends the import halfway: the old users and databases are gone, the new users
    // and earlier databases are in, and no rights or settings have been applied.
    if (!Config.AddDatabase(database.Name, database.Description, database.Folder, failed)) {
      Error = "データベース「" + database.Name + "」のフォルダ「" + Utf8ToCp932(HostPath(database.Folder)) +
              "」を作れません";
      return false;
    }
  }
  // Rights come after the databases they refer to. Repeated lines for one database and pattern all
  // arrive here, in the order of the text.
  for (const TImportRights& entry : Import.Rights) {
    if (!Config.AddDatabaseUser(entry.Database, entry.Pattern, entry.Rights)) {
      Config.ModifyDatabaseUser(entry.Database, entry.Pattern, entry.Rights);
    }
  }
  if (!Import.Settings.empty()) {
    TConfigSettings settings = Config.GetConfig();
    // Works on a copy of the current settings, so those not named keep their values, and the last
    // line wins when one is named twice. The parse has made sure that FindSetting knows each name.
    for (const TImportSetting& setting : Import.Settings) settings.*FindSetting(setting.Name)->Field = setting.Value;
    Config.SetConfig(settings);
  }
  return true;
}
