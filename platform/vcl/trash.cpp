#include "platform/vcl/trash.h"

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QString>

#include "platform/rtl/host_path.h"

namespace {

// The "files" folders of the trashes a path may go to: the home trash of the user's data folder, and those at
// the top of the path's disk ($topdir/.Trash/$uid and $topdir/.Trash-$uid).
QStringList TrashFileFolders(const QString& host) {
  QStringList folders;
  const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  if (!data.isEmpty() && QDir::isAbsolutePath(data)) folders << QDir::cleanPath(data + "/Trash/files");
  const QStorageInfo storage(QFileInfo(host).absolutePath());
  if (storage.isValid()) {
    const QString uid = QString::number(getuid());
    const QString top = storage.rootPath();
    folders << QDir::cleanPath(top + "/.Trash/" + uid + "/files") << QDir::cleanPath(top + "/.Trash-" + uid + "/files");
  }
  return folders;
}

// True when the folder is there, or could be made: its nearest existing folder above is a folder one may write in.
bool CanHoldFolder(const QString& folder) {
  QFileInfo at(folder);
  while (!at.exists()) {
    const QString up = at.absolutePath();
    if (up == at.absoluteFilePath()) return false;
    at = QFileInfo(up);
  }
  return at.isDir() && at.isWritable();
}

}  // namespace

bool MoveToTrash(const AnsiString& Path) {
  if (Path.empty()) return false;
  const QString host = QFileInfo(QString::fromStdString(HostPath(Path))).absoluteFilePath();
  if (!QFileInfo::exists(host)) return false;
  // The home trash is the last resort of every path; where it cannot be, there is no trash to rely on.
  const QStringList folders = TrashFileFolders(host);
  if (folders.isEmpty() || !CanHoldFolder(folders.front())) return false;
  QString inTrash;
  if (!QFile::moveToTrash(host, &inTrash)) return false;
  // Where the desktop has no trash, Qt may still move the path into a "files" folder of the working folder:
  // anything that did not land in a trash goes back and counts as not moved.
  const QString landed = QDir::cleanPath(QFileInfo(inTrash).absolutePath());
  if (folders.contains(landed)) return true;
  QFile::rename(inTrash, host);
  const QString info = QFileInfo(landed).absolutePath() + "/info";
  QFile::remove(info + "/" + QFileInfo(inTrash).fileName() + ".trashinfo");
  QDir().rmdir(info);
  QDir().rmdir(landed);
  return false;
}
