#include "app/CompanionPathRule.h"

#include <QDir>
#include <QFileInfo>

#include "base/CardFile.h"

namespace {

// The path with "." and ".." folded away and, where it exists, its links
// followed, so that "/home/me/.." or a link to "/" is seen for what it is.
QString resolved(const QString& path) {
  const QString canonical = QFileInfo(path).canonicalFilePath();
  return canonical.isEmpty() ? QDir::cleanPath(path) : canonical;
}

bool isTooWide(const QString& path, const QString& home) {
  if (path == QStringLiteral("/")) return true;
  if (!home.isEmpty() && QDir::isAbsolutePath(home) && path == resolved(home)) return true;
  // A folder directly under /home is some user's home folder.
  return QFileInfo(path).absolutePath() == QStringLiteral("/home");
}

}  // namespace

CompanionPathRule::Verdict CompanionPathRule::check(const QString& path, const QString& home) {
  if (path.isEmpty() || !QDir::isAbsolutePath(path)) return Verdict::Malformed;
  const QString real = resolved(path);
  if (isTooWide(real, home)) return Verdict::TooWide;
  // devtmpfs reports the type of tmpfs, so /dev is known by its name.
  if (real == QStringLiteral("/dev") || real.startsWith(QStringLiteral("/dev/"))) return Verdict::Special;
  if (CardFile::isOnSpecialFileSystem(real)) return Verdict::Special;
  return Verdict::Import;
}
