#include "mail/receive/mail_recv_store.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>

#include "mail/jis_code.h"
#include "mail/start/lettrio_jobs.h"
#include "mail/send/mail_cabinet.h"
#include "mail/mail_dates.h"
#include "mail/mail_files.h"
#include "mail/receive/mail_text.h"
#include "platform/cab/cabinet.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/files.h"
#include "platform/rtl/format.h"
#include "platform/rtl/host_path.h"
#include "platform/rtl/numbers.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/strings.h"

const char kStoredMailFile[] = "HeaderAndBody";
const char kStoredTempFolder[] = "Temp";
const char kStoredTextMarker[] = "X-Lettrio-Text: Shift_JIS";

namespace {

constexpr Integer kLastFolderSuffix = 99;

bool WriteBytes(const AnsiString& Path, const AnsiString& Bytes) {
  std::ofstream out(HostPath(Path), std::ios::binary | std::ios::trunc);
  out.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
  out.close();
  return !out.fail();
}

bool ReadBytes(const AnsiString& Path, AnsiString& Bytes) {
  if (!FileExists(Path)) return false;
  std::ifstream in(HostPath(Path), std::ios::binary);
  if (!in) return false;
  std::ostringstream text;
  text << in.rdbuf();
  Bytes = text.str();
  return !in.bad();
}

// The deepest forwarded message inside a forwarded message whose text is still taken.
constexpr int kMaxForwardDepth = 8;
// The attachment name of a forwarded message that has none.
const char kForwardedName[] = "message";

// The text with CR LF line ends, ending in one when it is not empty.
AnsiString CrLfLines(const AnsiString& Text) {
  AnsiString out;
  out.reserve(Text.size() + Text.size() / 32 + 2);
  for (std::size_t i = 0; i < Text.size(); ++i) {
    const char c = Text[i];
    if (c == '\r') {
      out += "\r\n";
      if (i + 1 < Text.size() && Text[i + 1] == '\n') ++i;
    } else if (c == '\n') {
      out += "\r\n";
    } else {
      out += c;
    }
  }
  if (!out.empty() && (out.size() < 2 || out.compare(out.size() - 2, 2, "\r\n") != 0)) out += "\r\n";
  return out;
}

AnsiString JoinHeader(const std::vector<AnsiString>& Lines) {
  AnsiString text;
  for (const AnsiString& line : Lines) text += line + "\r\n";
  return text;
}

// One text of the stored file: an empty line, then its lines in Shift_JIS, converted by the charset its part
// names.
AnsiString StoredTextBlock(const AnsiString& Bytes, const AnsiString& Charset) {
  return "\r\n" + CrLfLines(MailTextToSjis(Bytes, Charset));
}

bool IsForwardedMessage(const AnsiString& ContentType) { return ContentType == "message/rfc822"; }

// The text blocks of a forwarded message: its plain texts (parts from the last to the first), then those of the
// messages it forwards in turn. A message that cannot be read gives none.
AnsiString ForwardedTexts(const AnsiString& Raw, int Depth) {
  if (Depth > kMaxForwardDepth) return "";
  TParsedMail inner;
  AnsiString error;
  if (!ParseMailMessage(Raw, inner, error)) return "";
  if (!inner.Multipart) {
    if (IsForwardedMessage(inner.ContentType)) return ForwardedTexts(inner.Body, Depth + 1);
    return inner.ContentType == "text/plain" ? StoredTextBlock(inner.Body, inner.BodyCharset) : AnsiString();
  }
  AnsiString texts;
  for (auto part = inner.Parts.rbegin(); part != inner.Parts.rend(); ++part) {
    if (!part->IsAttachment && part->ContentType == "text/plain") texts += StoredTextBlock(part->Bytes, part->Charset);
  }
  for (const TMailPart& part : inner.Parts) {
    if (IsForwardedMessage(part.ContentType)) texts += ForwardedTexts(part.Bytes, Depth + 1);
  }
  return texts;
}

// The file a forwarded message is kept under in Temp: its own bare name (with ".eml" added unless it ends so),
// else "message.eml"; free and fitting as FreeBareName makes it. "" when none is free.
AnsiString ForwardedFileName(const AnsiString& Temp, const AnsiString& Name) {
  AnsiString stem = BareAttachmentName(Name);
  if (stem.empty()) stem = kForwardedName;
  if (LowerCase(ExtractFileExt(stem)) == ".eml") stem = stem.substr(0, stem.size() - 4);
  return FreeBareName(Temp, stem + ".eml");
}

// The same mail: the same Message-ID, or for mails without one the same header lines.
bool SameMail(const TParsedMail& A, const TParsedMail& B) {
  if (!A.MessageId.empty() || !B.MessageId.empty()) return A.MessageId == B.MessageId;
  return A.HeaderLines == B.HeaderLines;
}

// The folder for the mail: "" when every name is taken by other mails.
AnsiString ChooseFolder(const AnsiString& Base, const TParsedMail& Mail, bool KeepAll) {
  AnsiString firstFree;
  for (Integer suffix = 0; suffix <= kLastFolderSuffix; ++suffix) {
    const AnsiString name = suffix == 0 ? Base : Base + Format("%.2d", {suffix});
    if (!DirectoryExists(name)) {
      if (firstFree.empty()) firstFree = name;
      if (KeepAll) break;
      continue;
    }
    if (KeepAll) continue;
    TStoredMail stored;
    if (ReadStoredMail(name + "\\" + kStoredMailFile, stored) && SameMail(stored.Header, Mail)) return name;
  }
  return firstFree;
}

bool KeptPackageFile(const AnsiString& Name) {
  const AnsiString ext = LowerCase(ExtractFileExt(Name));
  return ext == ".jpg" || ext == ".csv";
}

AnsiString CabinetExtension() { return MailCabinetExt.empty() ? AnsiString(".cab") : MailCabinetExt; }

}  // namespace

AnsiString BareAttachmentName(const AnsiString& Name) {
  AnsiString path = Name;
  for (char& c : path) {
    if (c == '/') c = '\\';  // never a trail byte of Shift_JIS
  }
  const AnsiString bare = ExtractFileName(path);
  return IsBareEntryName(bare) ? bare : AnsiString();
}

std::vector<TRefusedPart> UnpackPackageAttachment(const AnsiString& Path, Int64& Remaining) {
  if (ExtractFileExt(Path) != CabinetExtension()) return {};
  const AnsiString folder = ExtractFileDir(Path);
  TCabinetReader reader;
  reader.Open(Path);
  // A cabinet's own size bounds what it may unpack, beside what the mail's cabinets have left.
  const Int64 size = static_cast<Int64>(FileSizeInMail(Path));
  TCabinetExtractOptions options;
  options.MaxTotalBytes =
      std::max<Int64>(0, std::min(Remaining, std::max(kPackageMinBound, kPackageMaxRatio * size)));
  std::vector<AnsiString> noRoom;
  options.TargetName = [&folder, &noRoom](const AnsiString& Entry) {
    const AnsiString name = FreeBareName(folder, Entry);
    if (name.empty()) noRoom.push_back(Entry);
    return name;
  };
  const TCabinetExtractReport report = reader.ExtractAll(folder, options);
  reader.Close();
  std::vector<TRefusedPart> refused;
  for (const AnsiString& entry : report.Refused) {
    const bool room = std::find(noRoom.begin(), noRoom.end(), entry) != noRoom.end();
    refused.push_back({entry, room ? TRefusedWhy::NoRoom : TRefusedWhy::NoFileName});
  }
  for (const AnsiString& entry : report.OverBound) refused.push_back({entry, TRefusedWhy::OverBound});
  for (const AnsiString& file : report.Written) {
    const AnsiString path = folder + "\\" + file;
    Remaining -= static_cast<Int64>(FileSizeInMail(path));
    if (!KeptPackageFile(file)) DeleteFile(path);
  }
  DeleteFile(Path);
  return refused;
}

namespace {

// The texts of a file stored before every text was kept in Shift_JIS. Texts in the Japanese charsets were kept
// as they came, the others in Shift_JIS: a single-part mail is read by the charset its header names; the texts
// of a multipart mail, whose parts named theirs, by the code they are found to be in.
AnsiString OldStoredText(const AnsiString& Header, const AnsiString& Body) {
  TParsedMail single;
  AnsiString error;
  if (ParseMailMessage(Header, single, error) && !single.Multipart) {
    return IsKanjiCodeCharset(single.BodyCharset) ? MailTextToSjis(Body, single.BodyCharset) : Body;
  }
  return ConvertKanjiCode(Body, kKanjiCodeSjis);
}

}  // namespace

bool ParseMailHeader(const AnsiString& HeaderText, TParsedMail& Mail) {
  // The header alone: without its content type a multipart header is read as an empty single part.
  std::vector<AnsiString> lines;
  std::size_t start = 0;
  while (start < HeaderText.size()) {
    std::size_t end = HeaderText.find('\n', start);
    if (end == AnsiString::npos) end = HeaderText.size();
    AnsiString line = HeaderText.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    start = end + 1;
    if (line.empty()) break;
    lines.push_back(line);
  }
  AnsiString raw;
  bool skipping = false;
  for (const AnsiString& line : lines) {
    const bool continuation = line[0] == ' ' || line[0] == '\t';
    if (!continuation) {
      const AnsiString name = UpperCase(line.substr(0, line.find(':')));
      skipping = name == "CONTENT-TYPE" || name == "CONTENT-TRANSFER-ENCODING";
    }
    if (!skipping) raw += line + "\r\n";
  }
  raw += "\r\n";
  AnsiString error;
  if (lines.empty() || !ParseMailMessage(raw, Mail, error)) return false;
  Mail.HeaderLines = lines;
  return true;
}

bool ReadStoredMail(const AnsiString& HeaderAndBodyPath, TStoredMail& Mail) {
  AnsiString bytes;
  if (!ReadBytes(HeaderAndBodyPath, bytes)) return false;
  std::size_t bodyAt = AnsiString::npos;
  for (std::size_t i = bytes.find('\n'); i != AnsiString::npos; i = bytes.find('\n', i + 1)) {
    const std::size_t next = i + 1;
    if (next < bytes.size() && bytes[next] == '\n') {
      bodyAt = next + 1;
      break;
    }
    if (next + 1 < bytes.size() && bytes[next] == '\r' && bytes[next + 1] == '\n') {
      bodyAt = next + 2;
      break;
    }
  }
  Mail = TStoredMail();
  Mail.HasBody = bodyAt != AnsiString::npos;
  if (Mail.HasBody) Mail.Body = bytes.substr(bodyAt);
  const AnsiString header = Mail.HasBody ? bytes.substr(0, bodyAt) : bytes;
  if (!ParseMailHeader(header, Mail.Header)) return false;
  std::vector<AnsiString>& lines = Mail.Header.HeaderLines;
  Mail.TextInSjis = !lines.empty() && lines.back() == kStoredTextMarker;
  if (Mail.TextInSjis) {
    lines.pop_back();
    Mail.Text = Mail.Body;
  } else {
    Mail.Text = OldStoredText(header, Mail.Body);
  }
  return true;
}

AnsiString StoredSubjectSjis(const TParsedMail& Mail) { return MailTextToSjis(Mail.Subject, Mail.SubjectCharset); }
AnsiString StoredSenderNameSjis(const TParsedMail& Mail) {
  return MailTextToSjis(Mail.SenderName, Mail.SenderNameCharset);
}

TStoreResult StoreReceivedMail(const AnsiString& Raw, const AnsiString& MailFolder, bool KeepAll,
                               TDateTime ReceivedAt, Int64 MaxMailBytes) {
  TStoreResult result;
  TParsedMail mail;
  if (!ParseMailMessage(Raw, mail, result.Error)) {
    result.Error = "メールの形式が読めません（" + result.Error + "）";
    return result;
  }

  AnsiString stamp;
  FormatDateByCodeInMail(6, stamp, mail.Date.Valid ? mail.Date.Value() : ReceivedAt);
  if (stamp.size() != 12) {
    result.Error = "日付が読めません";
    return result;
  }
  const AnsiString month = MailFolder + "\\" + stamp.substr(0, 4);
  const AnsiString base = month + "\\" + (mail.Multipart ? "I" : "S") + stamp;
  AnsiString folder;
  try {
    ForceDirectories(month);
    folder = ChooseFolder(base, mail, KeepAll);
    if (folder.empty()) {
      result.Outcome = TStoreOutcome::NoRoom;
      result.Error = "保存先のフォルダ名がありません";
      return result;
    }
    const AnsiString temp = folder + "\\" + kStoredTempFolder;
    if (!DeleteFolderTree(folder) || !ForceDirectories(temp)) throw Exception("フォルダ " + folder + " を作れません");

    AnsiString content = JoinHeader(mail.HeaderLines) + kStoredTextMarker + "\r\n";
    // Forwarded messages are kept whole as ".eml" files once the attachments are in place (a package's
    // cleaning would take them away), and their texts follow the mail's own.
    std::vector<const TMailPart*> forwarded;
    TMailPart single;
    if (!mail.Multipart && IsForwardedMessage(mail.ContentType)) {
      single.ContentType = mail.ContentType;
      single.Bytes = mail.Body;
      forwarded.push_back(&single);
      content += "\r\n";
    } else if (!mail.Multipart) {
      content += StoredTextBlock(mail.Body, mail.BodyCharset);
    } else {
      // The texts from the last part to the first; the attachments in mail order, so that of two of one name
      // the first keeps it.
      for (auto part = mail.Parts.rbegin(); part != mail.Parts.rend(); ++part) {
        if (IsForwardedMessage(part->ContentType)) {
          forwarded.insert(forwarded.begin(), &*part);
        } else if (!part->IsAttachment && part->ContentType == "text/plain") {
          content += StoredTextBlock(part->Bytes, part->Charset);
        }
      }
      Int64 unpackable = MailUnpackBound(MaxMailBytes);
      for (const TMailPart& part : mail.Parts) {
        if (IsForwardedMessage(part.ContentType) || !part.IsAttachment) continue;
        const AnsiString name = MailTextToSjis(part.FileName, part.FileNameCharset);
        const AnsiString bare = BareAttachmentName(name);
        const AnsiString free = bare.empty() ? AnsiString() : FreeBareName(temp, bare);
        if (free.empty()) {
          result.Refused.push_back({name, bare.empty() ? TRefusedWhy::NoFileName : TRefusedWhy::NoRoom});
          continue;
        }
        const AnsiString path = temp + "\\" + free;
        if (!WriteBytes(path, part.Bytes)) throw Exception("添付ファイル " + free + " を書けません");
        try {
          for (const TRefusedPart& entry : UnpackPackageAttachment(path, unpackable)) result.Refused.push_back(entry);
        } catch (const ECabinetError& e) {
          throw Exception("添付の食事資料 " + free + " を展開できません（" + e.Message() + "）");
        }
      }
    }
    for (const TMailPart* part : forwarded) {
      content += ForwardedTexts(part->Bytes, 1);
      const AnsiString name = ForwardedFileName(temp, MailTextToSjis(part->FileName, part->FileNameCharset));
      if (name.empty()) {
        result.Refused.push_back({MailTextToSjis(part->FileName, part->FileNameCharset), TRefusedWhy::NoRoom});
        continue;
      }
      const AnsiString path = temp + "\\" + name;
      if (!WriteBytes(path, part->Bytes)) throw Exception("添付ファイル " + name + " を書けません");
    }
    const AnsiString file = folder + "\\" + kStoredMailFile;
    AnsiString back;
    if (!WriteBytes(file, content) || !ReadBytes(file, back) || back != content || !DirectoryExists(temp)) {
      throw Exception("メールを " + file + " に保存できません");
    }
  } catch (const Exception& e) {
    if (!folder.empty()) DeleteFolderTree(folder);
    result.Error = e.Message();
    return result;
  } catch (const std::exception& e) {
    if (!folder.empty()) DeleteFolderTree(folder);
    result.Error = e.what();
    return result;
  }
  result.Outcome = TStoreOutcome::Stored;
  result.Folder = folder;
  return result;
}
