/*
 * Turns accounts and contacts into comma-joined lines and back, keeps lists of those lines in
 * program-wide variables, and loads and saves them, with account passwords scrambled only on the
 * stored side. Loading and saving both set the current account and contact again from the first
 * line of their lists, so a choice lasts only if its line is put first. The request mail and the
 * trace read these current records, which must therefore be set beforehand; both kinds of mail
 * fill the same outgoing record.
 */
#include "mail/start/mail_accounts.h"

#include <initializer_list>

#include "base/folders.h"
#include "base/ini_settings.h"
#include "base/text_files.h"
#include "mail/start/password_scramble.h"
#include "platform/os/plain_file.h"
#include "platform/rtl/format.h"
#include "platform/rtl/host_path.h"
#include "platform/rtl/strings.h"

T_HostData StarterHost;
T_HostData CurHost;
TStringList HostList;
TIRI_Data CurIrai;
TStringList IraiList;
TMail_SendD CurMailSendD;
// 0 is neither mail kind; SetMailSendD sets this together with CurMailSendD.Kind.
Integer CurMailKind = 0;
bool NewSetMd = true;
TStringList SidoMemoLines;
TStringList TraceLines;
AnsiString SaveDirMail;

namespace {

const char kMailSection[] = "Mail";
const char kCrLf[] = "\r\n";

// The labels the editors show, as the messages name the fields.
const char* const kHostLabels[kHostFieldCount] = {"名称",       "SMTPﾎｽﾄ",     "SMTP Port",
                                                  "POPﾎｽﾄ",     "POP Port",    "ユーザー名",
                                                  "M・アドレス", "受信後サーバから削除", "パスワード"};
// Indexed by the kIrai constants, as the labels above are by the kHost ones, so the order must
// stay the same.
const char* const kIraiLabels[kIraiFieldCount] = {"名称", "本人コ－ド", "ユーザー名", "M・アドレス", "メモ"};

// Splits at the first Count - 1 commas; the last item is the rest of the line.
template <size_t Count>
std::array<AnsiString, Count> SplitFields(const AnsiString& Line) {
  std::array<AnsiString, Count> items;
  size_t start = 0;
  for (size_t i = 0; i + 1 < Count; ++i) {
    const size_t comma = Line.find(',', start);
    // A line with too few commas ends here: "N,s,25" puts "25" into item 2 and leaves the items
    // after it empty.
    if (comma == AnsiString::npos) {
      items[i] = Line.substr(start);
      return items;
    }
    items[i] = Line.substr(start, comma - start);
    start = comma + 1;
  }
  items[Count - 1] = Line.substr(start);
  return items;
}

// Joins without checking: a comma inside any item but the last would shift the later fields at the
// next split. HostRecordError and ContactRecordError look for that beforehand.
template <size_t Count>
AnsiString JoinFields(const std::array<AnsiString, Count>& Items) {
  AnsiString line;
  for (size_t i = 0; i < Count; ++i) {
    if (i > 0) line += ',';
    line += Items[i];
  }
  return line;
}

// CR or LF alone is enough, as either could cut one record into two lines.
bool HasLineBreak(const AnsiString& Text) { return Text.find_first_of("\r\n") != AnsiString::npos; }
bool HasCommaOrLineBreak(const AnsiString& Text) { return Text.find_first_of(",\r\n") != AnsiString::npos; }

AnsiString FieldMessage(const char* Label) {
  return Format("「%s」に「,」や改行は使えません。", {AnsiString(Label)});
}

// The file gets the mode 0600 before it is written, so that no moment passes in which others may read it;
// an existing file keeps that mode through the truncating write.
void RestrictToOwner(const AnsiString& Path) { MakePlainFileOwnerOnly(HostPath(Path)); }

// The non-blank lines, each passed through Convert, written readable by the owner only; the first line
// written in First ("" without one).
template <typename Convert>
bool SaveOwnerOnlyLines(const TStrings& Lines, const AnsiString& Path, Convert convert, AnsiString& First) {
  TStringList out;
  First.clear();
  for (Integer i = 0; i < Lines.Count(); ++i) {
    const AnsiString& line = Lines.Strings(i);
    // Trim only decides whether the line is dropped. A kept line goes out with its blanks, which
    // may belong to a password.
    if (Trim(line).empty()) continue;
    // Taken before convert, so an account's first line still has its password in clear and can
    // become CurHost as it is.
    if (out.Count() == 0) First = line;
    out.Add(convert(line));
  }
  RestrictToOwner(Path);
  return SaveTextFile(&out, Path, false);
}

void LoadNonEmptyLines(const AnsiString& Path, TStringList& Into, bool Unscramble) {
  TStringList lines;
  LoadTextFile(&lines, Path, false);
  Into.Clear();
  for (Integer i = 0; i < lines.Count(); ++i) {
    const AnsiString& line = lines.Strings(i);
    // Only a wholly empty line is skipped on loading, whereas saving also drops lines of blanks.
    if (line.empty()) continue;
    Into.Add(Unscramble ? ScrambleHostLine(line, kScramblePasswordRead) : line);
  }
}

T_HostData StoredHostToRecord(const AnsiString& Stored) {
  return HostLineToRecord(ScrambleHostLine(Stored, kScramblePasswordRead));
}

}  // namespace

T_HostData HostLineToRecord(const AnsiString& Line) { return T_HostData{SplitFields<kHostFieldCount>(Line)}; }

AnsiString HostRecordToLine(const T_HostData& Record) {
  // Works on a copy: a flag "yes" stays in the caller's record and only the line gets "0".
  T_HostData written = Record;
  written.Items[kHostDeleteOnServer] = Record.Items[kHostDeleteOnServer] == "1" ? "1" : "0";
  return JoinFields(written.Items);
}

// Splits first and changes the last field alone, so a comma produced by the scrambling falls into
// the password, which the next split takes whole. The other fields pass unchanged, even a delete
// flag such as "yes", but a short line comes back with all eight commas.
AnsiString ScrambleHostLine(const AnsiString& Line, Integer Mode) {
  T_HostData record = HostLineToRecord(Line);
  record.Items[kHostPassword] = ScramblePassword(record.Items[kHostPassword], Mode);
  return JoinFields(record.Items);
}

TIRI_Data ContactLineToRecord(const AnsiString& Line) { return TIRI_Data{SplitFields<kIraiFieldCount>(Line)}; }

AnsiString ContactRecordToLine(const TIRI_Data& Record) { return JoinFields(Record.Items); }

AnsiString HostRecordError(const T_HostData& Record) {
  // Stops before kHostPassword, the last index, because a comma there does no harm. The first bad
  // field in line order is the one named.
  for (Integer i = 0; i < kHostPassword; ++i) {
    if (HasCommaOrLineBreak(Record.Items[i])) return FieldMessage(kHostLabels[i]);
  }
  if (HasLineBreak(Record.Items[kHostPassword])) {
    return Format("「%s」に改行は使えません。", {AnsiString(kHostLabels[kHostPassword])});
  }
  return "";
}

AnsiString NormalizePersonalCode(const AnsiString& Code) { return UpperCase(Code); }

AnsiString ContactRecordError(const TIRI_Data& Record) {
  for (Integer i = 0; i < kIraiFieldCount; ++i) {
    if (HasCommaOrLineBreak(Record.Items[i])) return FieldMessage(kIraiLabels[i]);
  }
  const AnsiString& code = Record.Items[kIraiCode];
  // The length alone does not decide: "..\AB" has five characters too and fails at its first dot.
  bool valid = code.size() == 5;
  for (const char c : code) {
    valid = valid && ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'));
  }
  if (!valid) return Format("「%s」は英数字5文字で入力して下さい。", {AnsiString(kIraiLabels[kIraiCode])});
  return "";
}

AnsiString MailHostFileName() { return ProgramFolder + "\\MailHost.txt"; }
AnsiString MailIraiFileName() { return ProgramFolder + "\\MailIrai.txt"; }

void LoadHostList(const AnsiString& Path) {
  LoadNonEmptyLines(Path, HostList, true);
  // An empty list gives a blank record, so no account of an earlier load stays current.
  CurHost = HostList.Count() > 0 ? HostLineToRecord(HostList.Strings(0)) : T_HostData{};
}

bool SaveHostList(const AnsiString& Path) {
  AnsiString first;
  const bool saved = SaveOwnerOnlyLines(
      HostList, Path, [](const AnsiString& line) { return ScrambleHostLine(line, kScramblePasswordWrite); },
      first);
  // Set whether or not the file could be written. With no line kept, first is "" and CurHost
  // becomes empty. HostList itself keeps its blank lines and clear passwords.
  CurHost = HostLineToRecord(first);
  return saved;
}

void PutHostFirst(TStrings* List, const T_HostData& Host) {
  List->Insert(0, HostRecordToLine(Host));
  // Runs from the end because Delete moves the later lines up, and stops at 1 to spare the line
  // just inserted. With M/a, N/a, N/b in the list and N/a put first, the list is N/a, M/a, N/a,
  // N/b and index 2 goes. The password is not compared, so a changed one replaces the old.
  for (Integer i = List->Count() - 1; i >= 1; --i) {
    const T_HostData other = HostLineToRecord(List->Strings(i));
    if (other.Items[kHostName] == Host.Items[kHostName] && other.Items[kHostUserName] == Host.Items[kHostUserName]) {
      List->Delete(i);
    }
  }
}

// Saving reads CurHost back from the line just put first, so its delete flag ends as "0" or "1".
bool SetDefaultHost() {
  PutHostFirst(&HostList, CurHost);
  return SaveHostList(MailHostFileName());
}

void LoadContactBook(const AnsiString& Path) {
  LoadNonEmptyLines(Path, IraiList, false);
  CurIrai = IraiList.Count() > 0 ? ContactLineToRecord(IraiList.Strings(0)) : TIRI_Data{};
}

bool SaveContactBook(const AnsiString& Path) {
  AnsiString first;
  // Contact lines hold no password, so the callback returns them unchanged.
  const bool saved = SaveOwnerOnlyLines(IraiList, Path, [](const AnsiString& line) { return line; }, first);
  CurIrai = ContactLineToRecord(first);
  return saved;
}

// ProgramFolder must be set before this call, since both file names are built from it.
void LoadMailSettings() {
  StarterHost = StoredHostToRecord(IniReadStr(kMailSection, "TVQHost", ""));
  // Only the password is tested: a "TVQHost" line with a name but no password is replaced whole,
  // not merged field by field.
  if (StarterHost.Items[kHostPassword].empty()) {
    StarterHost = StoredHostToRecord(IniReadStr(kMailSection, "StarterHost", ""));
  }
  NewSetMd = IniReadBool(kMailSection, "NewSetMd", true);
  LoadHostList(MailHostFileName());
  LoadContactBook(MailIraiFileName());
}

bool SaveMailSettings() {
  // Quoted: the settings file trims the blanks around a value and takes one pair of quotes off, so the line
  // comes back with every byte (a scrambled password may end in a blank).
  IniWriteStr(kMailSection, "TVQHost",
              "\"" + ScrambleHostLine(HostRecordToLine(StarterHost), kScramblePasswordWrite) + "\"");
  IniWriteBool(kMailSection, "NewSetMd", NewSetMd);
  // Both saves run before their results are combined; joined in one && expression, a failed
  // account list would leave the contact book unsaved.
  const bool hosts = SaveHostList(MailHostFileName());
  const bool contacts = SaveContactBook(MailIraiFileName());
  return hosts && contacts;
}

AnsiString MailSubject(Integer Kind, const AnsiString& SubjectText) {
  const char* tag = Kind == kMailKindIrai ? "Irai" : Kind == kMailKindSido ? "Sido" : nullptr;
  if (tag == nullptr) return "";
  return Format("[%s%s] %s", {AnsiString("tavelin~"), AnsiString(tag), SubjectText});
}

// Leaves CurMailSendD.ClientName as it was, so each mail builder below sets or clears it after
// this call.
void SetMailSendD(Integer Kind, const AnsiString& SubjectText, const AnsiString& Body, const AnsiString& Address,
                  const AnsiString& UserName, const AnsiString& Attachment) {
  CurMailSendD.Kind = Kind;
  CurMailSendD.Subject = SubjectText;
  CurMailSendD.Body = Body;
  CurMailSendD.Address = Address;
  CurMailSendD.UserName = UserName;
  CurMailSendD.Attachment = Attachment;
  CurMailKind = Kind;
}

// Eight lines: greeting, blank, the attachment sentence, three blanks, client, sender's address.
// CurIrai and CurHost are read at the time of the call, so a later change of either needs a fresh
// body.
AnsiString IraiMailBody(const AnsiString& ClientName) {
  AnsiString body;
  for (const AnsiString& line :
       {Format(" %s 様", {CurIrai.Items[kIraiName]}), AnsiString(),
        Format("%s を添付して_送信します。", {AnsiString("食事調査")}), AnsiString(), AnsiString(), AnsiString(),
        Format("               %s ", {ClientName}), Format("               %s ", {CurHost.Items[kHostAddress]})}) {
    body += line;
    body += kCrLf;
  }
  return body;
}

// The greeting and the user name come from CurIrai but the address from the caller, so the two
// must belong to the same contact.
void SetIraiMail(const AnsiString& ClientName, const AnsiString& Address, const AnsiString& CabinetPath) {
  SetMailSendD(kMailKindIrai, Format("  %s -  ( %s  ) ", {AnsiString("IRAI"), ClientName}),
               IraiMailBody(ClientName), Address, CurIrai.Items[kIraiUserName], CabinetPath);
  CurMailSendD.ClientName = ClientName;
}

void SetSidoMail(const AnsiString& AccountName, const AnsiString& UserName, const AnsiString& Address) {
  AnsiString body;
  // The line break goes between memo lines only, so the body does not end in one as a request's
  // does; an empty memo gives an empty body.
  for (Integer i = 0; i < SidoMemoLines.Count(); ++i) {
    if (i > 0) body += kCrLf;
    body += SidoMemoLines.Strings(i);
  }
  SetMailSendD(kMailKindSido, Format("  %s -  ( %s  ) ", {AnsiString("SIDO"), AccountName}), body, Address,
               UserName, "");
  // Removes the client that an earlier request may have left in the shared record.
  CurMailSendD.ClientName.clear();
}

void TraceStart(const AnsiString& FormName) {
  TraceLines.Clear();
  TraceLines.Add(Format("NowFm:=%s", {FormName}));
  // FmHost and FmPort each appear twice, first for SMTP and then for POP; only their order tells
  // them apart.
  TraceLines.Add(Format("FmHost=%s", {CurHost.Items[kHostSmtpHost]}));
  TraceLines.Add(Format("FmPort=%s", {CurHost.Items[kHostSmtpPort]}));
  TraceLines.Add(Format("FmHost=%s", {CurHost.Items[kHostPopHost]}));
  TraceLines.Add(Format("FmPort=%s", {CurHost.Items[kHostPopPort]}));
  TraceLines.Add(Format("FmYname=%s", {CurHost.Items[kHostUserName]}));
  TraceLines.Add(Format("FmMlAdr=%s", {CurHost.Items[kHostAddress]}));
  TraceLines.Add(Format("SaveDirMail=%s", {SaveDirMail}));
  TraceLines.Add("");
}

// Kept in memory until TraceSave, under the same prefix as the form name.
void TraceLine(const AnsiString& Text) { TraceLines.Add(Format("NowFm:=%s", {Text})); }

// Replaces the file of an earlier run. TraceLines is not cleared here but by the next TraceStart.
bool TraceSave(const AnsiString& FormName) {
  const AnsiString path = Format("%s\\%s_Trace.Txt", {BTextFolder, FormName});
  RestrictToOwner(path);
  return SaveTextFile(&TraceLines, path, false);
}
