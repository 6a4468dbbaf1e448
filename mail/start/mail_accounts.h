// The mail program's accounts, contacts and outgoing mail: the records of one mail account, one contact and
// one outgoing mail, their text lines, the account list "MailHost.txt" and the contact book "MailIrai.txt" in
// the program folder, the starter account of section "Mail" in the program INI, the subjects and bodies of
// the request and guidance mails, and the receive form's trace file. The lists and records are program-wide
// state, made at start and kept until the end. Main thread only.
//
// Account line: name,SMTP host,SMTP port,POP3 host,POP3 port,user name,mail address,delete flag,password
// Fields are neither quoted nor escaped: the first eight end at the next comma and the password is the rest
// of the line after the eighth comma, so only the password may hold a comma. In "MailHost.txt" and in the
// INI the password is scrambled (password_scramble.h, mode 1 on writing, mode 2 on reading); in memory the
// account list holds the lines with their passwords in clear.
//
// Contact line: name,personal code,user name,mail address,memo (stored as it is).
#pragma once

#include <array>

#include "platform/rtl/string_list.h"
#include "platform/rtl/sys_types.h"

// ---- Records -----------------------------------------------------------------------------------------------
constexpr Integer kHostName = 0;
constexpr Integer kHostSmtpHost = 1;
constexpr Integer kHostSmtpPort = 2;
constexpr Integer kHostPopHost = 3;
constexpr Integer kHostPopPort = 4;
constexpr Integer kHostUserName = 5;
constexpr Integer kHostAddress = 6;
constexpr Integer kHostDeleteOnServer = 7;  // "1" deletes the received mails on the server
constexpr Integer kHostPassword = 8;
constexpr Integer kHostFieldCount = 9;

// One mail account: nine texts in the order of the line.
struct T_HostData {
  std::array<AnsiString, kHostFieldCount> Items;
  bool operator==(const T_HostData& Other) const { return Items == Other.Items; }
};

constexpr Integer kIraiName = 0;
constexpr Integer kIraiCode = 1;  // the personal code the contact issued to this user
constexpr Integer kIraiUserName = 2;
constexpr Integer kIraiAddress = 3;
constexpr Integer kIraiMemo = 4;
constexpr Integer kIraiFieldCount = 5;

// One contact: five texts in the order of the line.
struct TIRI_Data {
  std::array<AnsiString, kIraiFieldCount> Items;
  bool operator==(const TIRI_Data& Other) const { return Items == Other.Items; }
};

constexpr Integer kMailKindIrai = 1;  // a request for guidance, with the week package attached
constexpr Integer kMailKindSido = 2;  // a guidance reply

// One outgoing mail.
struct TMail_SendD {
  Integer Kind = 0;
  AnsiString Subject;  // the subject text of the send form, without its tag
  AnsiString Body;
  AnsiString Attachment;
  AnsiString UserName;  // the recipient's
  AnsiString Address;   // the recipient's
  AnsiString ClientName;  // a request's client, for a fresh request body
};

// ---- Program-wide state ------------------------------------------------------------------------------------
extern T_HostData StarterHost;  // the shared starter account
extern T_HostData CurHost;      // the current account
extern TStringList HostList;    // account lines, passwords in clear
extern TIRI_Data CurIrai;       // the current contact
extern TStringList IraiList;    // contact lines
extern TMail_SendD CurMailSendD;
extern Integer CurMailKind;
extern bool NewSetMd;             // true until an account is registered through the setup offered at start
extern TStringList SidoMemoLines;  // the guidance memo, filled by the week viewer
extern TStringList TraceLines;
extern AnsiString SaveDirMail;  // the folder of the received mails, named in the trace

// ---- Lines -------------------------------------------------------------------------------------------------
// Missing fields are empty; the password is the whole rest of the line after the eighth comma.
T_HostData HostLineToRecord(const AnsiString& Line);
// The nine fields joined by commas; a delete flag other than "1" is written "0".
AnsiString HostRecordToLine(const T_HostData& Record);
// The line as it is stored: the password scrambled (Mode kScramblePasswordWrite) or unscrambled (Read).
AnsiString ScrambleHostLine(const AnsiString& Line, Integer Mode);

TIRI_Data ContactLineToRecord(const AnsiString& Line);
AnsiString ContactRecordToLine(const TIRI_Data& Record);

// Why the record cannot be stored as a line, naming the field ("" when it can): a comma or a line break in
// one of the first eight fields, a line break in the password.
AnsiString HostRecordError(const T_HostData& Record);
// The same for a contact: a comma or line break in any field, and a personal code that is not five ASCII
// letters or digits. Lower-case letters count; NormalizePersonalCode upper-cases them.
AnsiString ContactRecordError(const TIRI_Data& Record);
AnsiString NormalizePersonalCode(const AnsiString& Code);

// ---- Files -------------------------------------------------------------------------------------------------
// ProgramFolder + "\MailHost.txt" and ProgramFolder + "\MailIrai.txt".
AnsiString MailHostFileName();
AnsiString MailIraiFileName();

// HostList := the file's non-empty lines, passwords unscrambled; CurHost := the first (empty without one).
// A missing file gives an empty list.
void LoadHostList(const AnsiString& Path);
// Writes the non-blank lines of HostList with scrambled passwords, the file readable by its owner only;
// CurHost := the first line written. False after the box "File access error (<path>)" when it cannot.
bool SaveHostList(const AnsiString& Path);
// Puts the account's line first in the list and drops the later lines of the same name and user name.
void PutHostFirst(TStrings* List, const T_HostData& Host);
// PutHostFirst(HostList, CurHost), then saves the list to MailHostFileName().
bool SetDefaultHost();

// IraiList := the file's non-empty lines; CurIrai := the first.
void LoadContactBook(const AnsiString& Path);
// Writes the non-blank lines of IraiList, readable by the owner only; CurIrai := the first.
bool SaveContactBook(const AnsiString& Path);

// Section "Mail": "TVQHost" (the starter account, password scrambled; when it holds no password the
// installation's line "StarterHost" in the same form is taken) and "NewSetMd" (default true); then the
// account list and the contact book from the program folder.
void LoadMailSettings();
// Writes "TVQHost" and "NewSetMd" and saves the account list and the contact book. False when a file
// could not be written.
bool SaveMailSettings();

// ---- Mails -------------------------------------------------------------------------------------------------
// "[tavelin~Irai] " or "[tavelin~Sido] " before the subject text; "" for any other kind.
AnsiString MailSubject(Integer Kind, const AnsiString& SubjectText);
void SetMailSendD(Integer Kind, const AnsiString& SubjectText, const AnsiString& Body, const AnsiString& Address,
                  const AnsiString& UserName, const AnsiString& Attachment);
// The request body to CurIrai for the client, signed with CurHost's address; CR LF lines ending in CR LF.
AnsiString IraiMailBody(const AnsiString& ClientName);
// A request (kind 1) to CurIrai's user name at the address, with the week package's cabinet file attached
// under its own path.
void SetIraiMail(const AnsiString& ClientName, const AnsiString& Address, const AnsiString& CabinetPath);
// A guidance reply (kind 2) signed with the account name, its body the guidance memo.
void SetSidoMail(const AnsiString& AccountName, const AnsiString& UserName, const AnsiString& Address);

// ---- Trace -------------------------------------------------------------------------------------------------
// TraceLines := the form name and CurHost's hosts, ports, user name and address (never its password), the
// folder of the received mails and an empty line.
void TraceStart(const AnsiString& FormName);
void TraceLine(const AnsiString& Text);
// BTextFolder + "\<form name>_Trace.Txt" := TraceLines, readable by the owner only.
bool TraceSave(const AnsiString& FormName);
