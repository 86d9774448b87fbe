#include "base/ReplacementFile.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/Diagnostics.h"

ReplacementFile::ReplacementFile(const QString& destination) : destination_(destination) {
  const QFileInfo info(destination);
  const QString suffix = info.suffix().isEmpty() ? QString() : QStringLiteral(".") + info.suffix();
  QByteArray pattern = QFile::encodeName(info.absolutePath() + QStringLiteral("/.fenlo-XXXXXX") + suffix);
  const int fd = ::mkstemps(pattern.data(), int(QFile::encodeName(suffix).size()));
  if (fd < 0) {
    Diagnostics::log(QStringLiteral("Cannot create a temporary file beside %1: %2")
                         .arg(destination, QString::fromLocal8Bit(strerror(errno))));
    return;
  }
  ::close(fd);
  path_ = QFile::decodeName(pattern);
}

ReplacementFile::~ReplacementFile() {
  if (!path_.isEmpty() && !committed_) ::unlink(QFile::encodeName(path_).constData());
}

bool ReplacementFile::commit(bool replace) {
  if (path_.isEmpty()) return false;
  QString reason;
  if (!moveIntoPlace(path_, destination_, replace, &reason)) {
    Diagnostics::log(QStringLiteral("Cannot %1").arg(reason));
    return false;
  }
  committed_ = true;
  return true;
}

bool ReplacementFile::moveIntoPlace(const QString& from, const QString& destination, bool replace, QString* reason) {
  const QByteArray fromName = QFile::encodeName(from);
  const QByteArray toName = QFile::encodeName(destination);
  auto fail = [reason, &destination](const char* what) {
    if (reason)
      *reason = QStringLiteral("%1 %2: %3").arg(QLatin1String(what), destination, QString::fromLocal8Bit(strerror(errno)));
    return false;
  };
  const int fd = ::open(fromName.constData(), O_RDONLY);
  if (fd < 0) return fail("reopen the new file for");
  struct stat original {};
  if (::stat(toName.constData(), &original) == 0) {
    ::fchmod(fd, original.st_mode & 07777);
    // Only the owner's own files can be handed to the owner; otherwise ours stays.
    if (::fchown(fd, original.st_uid, original.st_gid) != 0) {
    }
  }
  const bool flushed = ::fsync(fd) == 0;
  ::close(fd);
  if (!flushed) return fail("flush the new file for");
  const int renamed = replace ? ::rename(fromName.constData(), toName.constData())
                              : ::renameat2(AT_FDCWD, fromName.constData(), AT_FDCWD, toName.constData(), RENAME_NOREPLACE);
  if (renamed != 0) return fail("move the new file to");
  const int folder = ::open(QFile::encodeName(QFileInfo(destination).absolutePath()).constData(), O_RDONLY | O_DIRECTORY);
  if (folder >= 0) {  // makes the rename itself durable
    ::fsync(folder);
    ::close(folder);
  }
  return true;
}
