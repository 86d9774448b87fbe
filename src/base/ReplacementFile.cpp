#include "base/ReplacementFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/Diagnostics.h"

namespace {

QString errnoText() { return QString::fromLocal8Bit(strerror(errno)); }

}  // namespace

ReplacementFile::ReplacementFile(const QString& destination) : destination_(destination) {
  const QFileInfo info(destination);
  const QString suffix = info.suffix().isEmpty() ? QString() : QStringLiteral(".") + info.suffix();
  QString name = info.fileName();
  name.replace(QLatin1Char('%'), QLatin1Char('_'));
  QByteArray pattern =
      QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + name + QStringLiteral(".fenlo-XXXXXX") + suffix);
  const int fd = ::mkstemps(pattern.data(), int(QFile::encodeName(suffix).size()));
  if (fd < 0) {
    Diagnostics::log(QStringLiteral("Cannot create a temporary file beside %1: %2").arg(destination, errnoText()));
    return;
  }
  ::close(fd);
  path_ = QFile::decodeName(pattern);
}

ReplacementFile::~ReplacementFile() {
  if (!path_.isEmpty() && !committed_) ::unlink(QFile::encodeName(path_).constData());
}

bool ReplacementFile::commit(bool replace, QString* reason) {
  auto fail = [&](const QString& why) {
    if (reason) {
      *reason = why;
    } else {
      Diagnostics::log(QStringLiteral("Cannot %1").arg(why));
    }
    return false;
  };
  auto failErrno = [&](const char* what) {
    return fail(QStringLiteral("%1 %2: %3").arg(QLatin1String(what), destination_, errnoText()));
  };
  if (path_.isEmpty()) return fail(QStringLiteral("create a temporary file beside %1").arg(destination_));
  const QByteArray fromName = QFile::encodeName(path_);
  const QByteArray toName = QFile::encodeName(destination_);
  const int fd = ::open(fromName.constData(), O_RDONLY);
  if (fd < 0) return failErrno("reopen the new file for");
  // Only a file being replaced hands on its mode and owner.
  struct stat original {};
  if (replace && ::stat(toName.constData(), &original) == 0) {
    ::fchmod(fd, original.st_mode & 07777);
    // Only the owner's own files can be handed to the owner; otherwise ours stays.
    if (::fchown(fd, original.st_uid, original.st_gid) != 0) {
    }
  }
  const bool flushed = ::fsync(fd) == 0;
  ::close(fd);
  if (!flushed) return failErrno("flush the new file for");
  const int renamed = replace ? ::rename(fromName.constData(), toName.constData())
                              : ::renameat2(AT_FDCWD, fromName.constData(), AT_FDCWD, toName.constData(), RENAME_NOREPLACE);
  if (renamed != 0) return failErrno("move the new file to");
  committed_ = true;
  flushFolderOf(destination_);
  return true;
}

bool ReplacementFile::isReservedName(const QString& fileName) {
  static const QRegularExpression pattern(QStringLiteral("^\\..+\\.fenlo-[A-Za-z0-9]{6}(\\.[^.]*)?$"));
  return pattern.match(fileName).hasMatch();
}

void ReplacementFile::flushFolderOf(const QString& path) {
  const int folder = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
}

bool ReplacementFile::writeAtomically(const QString& destination, const QByteArray& bytes, QString* reason) {
  ReplacementFile file(destination);
  if (!file.isReserved()) {
    if (reason) *reason = QStringLiteral("cannot create a temporary file beside it");
    return false;
  }
  QFile out(file.path());
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size() || !out.flush()) {
    if (reason) *reason = out.errorString();
    return false;
  }
  out.close();
  return file.commit(true, reason);
}
