/*
 * Wraps the cabinet writer and reader with the file handling they need around them: target folders
 * are made on demand and an older cabinet is replaced.
 */
#include "mail/send/mail_cabinet.h"

#include "platform/cab/cabinet.h"
#include "platform/rtl/files.h"

void CabPack(const AnsiString& cabinet, const AnsiString& folder) {
  const AnsiString cabinetFolder = ExtractFileDir(cabinet);
  // A bare file name has no folder part, so nothing is created for it.
  if (!cabinetFolder.empty() && !DirectoryExists(cabinetFolder)) ForceDirectories(cabinetFolder);
  if (FileExists(cabinet)) DeleteFile(cabinet);
  TCabinetWriter writer;
  writer.Create(cabinet);
  writer.AddFolderFiles(folder, "*");
  writer.Close();
}

std::vector<AnsiString> CabUnpack(const AnsiString& cabinet, const AnsiString& folder) {
  if (!DirectoryExists(folder)) ForceDirectories(folder);
  TCabinetReader reader;
  reader.Open(cabinet);
  return reader.ExtractAll(folder).Refused;
}

bool CabPackUnpack(Integer mode, const AnsiString& cabinet, const AnsiString& folder) {
  if (mode == 1) {
    CabPack(cabinet, folder);
  } else if (mode == 2) {
    // The refused names are dropped here; a caller that needs them calls CabUnpack directly.
    CabUnpack(cabinet, folder);
  }
  return true;
}
