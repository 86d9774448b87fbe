/*
 * Checks that a path can be run and starts it as a process of its own, which goes on after this
 * application quits. launch() repeats the check of whyNotLaunchable() itself, so callers need not
 * ask first, and a refusal reaches them in the same words. Page addresses get a separate test by
 * scheme and host.
 */
#include "update/CompanionLauncher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <sys/stat.h>
#include <unistd.h>

#include "base/Diagnostics.h"

QString CompanionLauncher::whyNotLaunchable(const QString& path) {
  if (path.isEmpty() || !QDir::isAbsolutePath(path)) return QStringLiteral("no absolute path is set");
  const QByteArray native = QFile::encodeName(path);
  struct stat info {};
  // stat() follows links, so a link to a regular file passes and a dangling one counts as missing.
  if (::stat(native.constData(), &info) != 0) return QStringLiteral("nothing exists at %1").arg(path);
  if (!S_ISREG(info.st_mode)) return QStringLiteral("%1 is not a file").arg(path);
  if (::access(native.constData(), X_OK) != 0) return QStringLiteral("%1 is not executable").arg(path);
  return QString();
}

bool CompanionLauncher::launch(const QString& path, QString* reason) {
  const QString why = whyNotLaunchable(path);
  if (!why.isEmpty()) {
    if (reason) *reason = why;
    return false;
  }
  QProcess process;
  process.setProgram(path);
  process.setArguments({});
  process.setWorkingDirectory(QDir::homePath());
  // The child reads end of file at once instead of sharing this application's input.
  process.setStandardInputFile(QProcess::nullDevice());
  qint64 pid = 0;
  if (!process.startDetached(&pid)) {
    if (reason) *reason = process.errorString();
    Diagnostics::log(QStringLiteral("cannot start %1: %2").arg(path, process.errorString()));
    return false;
  }
  Diagnostics::log(QStringLiteral("started %1 (process %2)").arg(path).arg(pid));
  return true;
}

bool CompanionLauncher::purchaseAddressIsAllowed(const QUrl& address) {
  const QString scheme = address.scheme().toLower();
  return address.isValid() && !address.host().isEmpty() &&
         (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}
