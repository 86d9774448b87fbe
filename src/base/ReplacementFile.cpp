/*
 * Reserves an empty, uniquely named file beside a destination and later renames it into place. The
 * constructor creates and closes the file, a writer fills it through path(), and commit() reopens,
 * flushes and renames it. An empty path_ means nothing was reserved, and committed_ tells the
 * destructor that the file has moved. A writer must empty its own buffers before commit(), which
 * flushes only what has reached the file.
 */
#include "base/ReplacementFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/Diagnostics.h"

namespace {

QString errnoText() { return QString::fromLocal8Bit(strerror(errno)); }

}  // namespace

ReplacementFile::ReplacementFile(const QString& destination, Style style) : destination_(destination) {
  const QFileInfo info(destination);
  const QString folder = info.absolutePath();
  QByteArray suffix = info.suffix().isEmpty() ? QByteArray() : QFile::encodeName(QStringLiteral(".") + info.suffix());
  QByteArray stem;
  if (style.shortName) {
    stem = "~";
    const long limit = ::pathconf(QFile::encodeName(folder).constData(), _PC_NAME_MAX);
    // The fixed part is 15 bytes, so under a limit of 255 an extension of up to 240 bytes, dot
    // included, is kept. pathconf gives -1 on failure or when there is no limit, and 255 then
    // stands in.
    if (qsizetype(sizeof(".~.fenlo-XXXXXX") - 1) + suffix.size() > (limit > 0 ? limit : 255)) suffix.clear();
  } else {
    QString name = info.fileName();
    name.replace(QLatin1Char('%'), QLatin1Char('_'));
    stem = QFile::encodeName(name);
  }
  // mkstemps' files are always private: the name is drawn here, so that the
  // file can be made with the mode asked for.
  static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  const mode_t mode = style.folderPermissions ? 0666 : 0600;
  // Starting at EEXIST lets the loop begin. After that only a name collision draws again; another
  // error, such as a missing folder, ends the loop at once.
  int error = EEXIST;
  for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
    QByteArray random(6, Qt::Uninitialized);
    for (char& letter : random) letter = kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters - 1))];
    const QByteArray path = QFile::encodeName(folder) + "/." + stem + ".fenlo-" + random + suffix;
    // O_EXCL makes an existing file or symbolic link of that name a failure instead of opening it,
    // so two writers cannot reserve the same file.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0) {
      ::close(fd);
      path_ = QFile::decodeName(path);
      return;
    }
    error = errno;
  }
  failureCode_ = error;
  failure_ = QString::fromLocal8Bit(strerror(error));
  Diagnostics::log(QStringLiteral("Cannot create a temporary file beside %1: %2").arg(destination, failure_));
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
  if (path_.isEmpty()) return fail(QStringLiteral("create a temporary file beside %1: %2").arg(destination_, failure_));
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
  // The data goes to disk before the rename. The other order could leave the destination's name on
  // an incomplete file after a crash.
  const bool flushed = ::fsync(fd) == 0;
  ::close(fd);
  if (!flushed) return failErrno("flush the new file for");
  // RENAME_NOREPLACE joins the check for an existing destination and the move in one step, so a
  // file created in between is not overwritten.
  const int renamed = replace ? ::rename(fromName.constData(), toName.constData())
                              : ::renameat2(AT_FDCWD, fromName.constData(), AT_FDCWD, toName.constData(), RENAME_NOREPLACE);
  if (renamed != 0) return failErrno("move the new file to");
  committed_ = true;
  flushFolderOf(destination_);
  return true;
}

bool ReplacementFile::isReservedName(const QString& fileName) {
  // ".clip.mov.fenlo-a1B2c3.mov" matches, with "clip.mov" taken by the first part; a name with
  // five characters after the dash does not.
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
    if (reason) *reason = QStringLiteral("cannot create a temporary file beside it: %1").arg(file.failure());
    return false;
  }
  QFile out(file.path());
  // Truncating reuses the reserved file, so its mode stays. A short write counts as a failure, and
  // the early return lets the destructor remove the file.
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size() || !out.flush()) {
    if (reason) *reason = out.errorString();
    return false;
  }
  out.close();
  return file.commit(true, reason);
}
