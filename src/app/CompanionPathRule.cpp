#include "app/CompanionPathRule.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include "base/CardFile.h"

namespace {

// The path with "." and ".." folded away and, where it exists, its links
// followed, so that "/home/me/.." or a link to "/" is seen for what it is.
QString resolved(const QString& path) {
  const QString canonical = QFileInfo(path).canonicalFilePath();
  return canonical.isEmpty() ? QDir::cleanPath(path) : canonical;
}

bool isTooWide(const QString& path, const QString& ownHome) {
  if (path == QStringLiteral("/")) return true;
  // The home folder itself, or a folder holding it.
  if (!ownHome.isEmpty() && (path == ownHome || ownHome.startsWith(path + QLatin1Char('/')))) return true;
  // A folder directly under /home is some user's home folder.
  return QFileInfo(path).absolutePath() == QStringLiteral("/home");
}

// What stands at an existing path that is not a folder; empty for a folder
// or for nothing at all (an import of a missing path does nothing).
QString nonFolderKind(const QString& path) {
  struct stat status {};
  if (::stat(QFile::encodeName(path).constData(), &status) != 0) return {};
  if (S_ISDIR(status.st_mode)) return {};
  if (S_ISREG(status.st_mode)) return CompanionPathRule::kPlainFile;
  if (S_ISFIFO(status.st_mode)) return QStringLiteral("a FIFO");
  if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode)) return QStringLiteral("a device");
  if (S_ISSOCK(status.st_mode)) return QStringLiteral("a socket");
  return QStringLiteral("not a folder");
}

}  // namespace

CompanionPathRule::CompanionPathRule(const QString& home)
    : home_(!home.isEmpty() && QDir::isAbsolutePath(home) ? resolved(home) : QString()) {}

CompanionPathRule::Checked CompanionPathRule::check(const QString& path) const {
  if (path.isEmpty() || !QDir::isAbsolutePath(path)) return {Verdict::Malformed, {}, {}};
  const QString real = resolved(path);
  if (isTooWide(real, home_)) return {Verdict::TooWide, real, {}};
  // devtmpfs reports the type of tmpfs, so /dev is known by its name.
  if (real == QStringLiteral("/dev") || real.startsWith(QStringLiteral("/dev/"))) return {Verdict::Special, real, {}};
  if (CardFile::isOnSpecialFileSystem(real)) return {Verdict::Special, real, {}};
  if (const QString kind = nonFolderKind(real); !kind.isEmpty()) return {Verdict::NotFolder, real, kind};
  return {Verdict::Import, real, {}};
}
