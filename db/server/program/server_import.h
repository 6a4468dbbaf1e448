// The plain text in which a person writes the server's users, databases and rights, and its import into the
// server's configuration. One entry a line; blanks separate words, double quotes hold a word with blanks in
// it, and "#" starts a comment that runs to the end of the line:
//
//   user <name> <password> [administrator]
//   database <name> <folder> [<description>]
//   rights <database> <user or pattern> <rights>
//   setting <name> <value>
//
// <rights> is a comma list of right numbers (0 to 10), ranges of them ("0-3") and names: read 0, insert 1,
// update 2, delete 3, create 4, alter 5, drop 6, rename 7, maintain 8, backup 9, restore 10, all. A pattern
// may hold "*" (any run of characters). A folder is a host path; a relative one is taken from the text
// file's own folder. A setting is one of the server-wide settings the configuration keeps, in seconds where
// it is a time: MaxConnections (the sessions logged in at once, 5 unless set), ConnectTimeout (300),
// DeadSessionInterval (30), DeadSessionExpiration (43200) and MaxDeadSessions (64); a setting the text leaves
// out keeps its value. The file is UTF-8; what is parsed is CP932 as the configuration keeps it. Plain data and
// functions; the caller's thread only.
#pragma once

#include <string>
#include <vector>

#include "platform/rtl/sys_types.h"

class TConfiguration;

struct TImportUser {
  AnsiString Name;
  AnsiString Password;
  bool Administrator = false;
};

struct TImportDatabase {
  AnsiString Name;
  AnsiString Folder;  // a Windows path ("Z:\..." form)
  AnsiString Description;
};

struct TImportRights {
  AnsiString Database;
  AnsiString Pattern;
  LongWord Rights = 0;
};

struct TImportSetting {
  AnsiString Name;  // as the text spells it
  Word Value = 0;
};

struct TServerImport {
  std::vector<TImportUser> Users;
  std::vector<TImportDatabase> Databases;
  std::vector<TImportRights> Rights;
  std::vector<TImportSetting> Settings;
};

// Parses Text, whose relative folders are taken from BaseFolder (a host path). At the first line it cannot
// take: false, with Error naming the line and what is wrong in it. The default administrator is not the
// text's: its password comes from where the program takes it.
bool ParseServerImport(const std::string& Text, const std::string& BaseFolder, TServerImport& Import,
                       AnsiString& Error);

// Makes Import the configuration's users (the default administrator stays), databases and their rights: what
// the configuration held of them before goes. The settings it names take their values. False with Error when a database's folder can be neither found
// nor made; the configuration then holds the entries before that database.
bool ApplyServerImport(const TServerImport& Import, TConfiguration& Config, AnsiString& Error);
