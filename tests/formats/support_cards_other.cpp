#include "support_cards_other.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLockFile>
#include <QTemporaryDir>

#include <mutex>

#include "base/CommandRunner.h"
#include "support/TestSupport.h"

namespace othercards {

QString awkwardFolderName() { return QStringLiteral("Kärtchen 2024.06.14 CLIPS"); }

QJsonArray Cards::clips(const QString& family) const {
  QJsonArray found;
  for (const QJsonValue& value : manifest.value(QStringLiteral("clips")).toArray()) {
    if (value.toObject().value(QStringLiteral("family")).toString() == family) found.append(value);
  }
  return found;
}

QJsonObject Cards::clipEndingWith(const QString& suffix) const {
  for (const QJsonValue& value : manifest.value(QStringLiteral("clips")).toArray()) {
    if (value.toObject().value(QStringLiteral("path")).toString().endsWith(suffix)) return value.toObject();
  }
  return {};
}

QString Cards::card(const QString& name) const {
  return manifest.value(QStringLiteral("cards")).toObject().value(name).toString();
}

QString Cards::nonMediaFolder() const { return manifest.value(QStringLiteral("nonmedia")).toString(); }

Cards makeCards(const QString& outdir, const QStringList& extraArguments) {
  Cards cards;
  cards.outdir = outdir;
  if (CommandRunner::findExecutable(QStringLiteral("ffmpeg")).isEmpty() ||
      CommandRunner::findExecutable(QStringLiteral("python3")).isEmpty()) {
    cards.error = QStringLiteral("ffmpeg or python3 missing");
    return cards;
  }
  const QStringList arguments =
      QStringList{testsupport::fixtureScript(QStringLiteral("cards_other.py")), outdir} + extraArguments;
  const CommandResult result = testsupport::runOffMainThread(QStringLiteral("python3"), arguments, 600000);
  if (!result.succeeded()) {
    cards.error = QString::fromUtf8(result.standardError);
    return cards;
  }
  cards.manifest = QJsonDocument::fromJson(testsupport::readFile(outdir + QStringLiteral("/manifest.json"))).object();
  cards.ok = !cards.manifest.isEmpty();
  if (!cards.ok) cards.error = QStringLiteral("no manifest");
  return cards;
}

namespace {

Cards loadCards(const QString& outdir) {
  Cards cards;
  cards.outdir = outdir;
  cards.manifest = QJsonDocument::fromJson(testsupport::readFile(outdir + QStringLiteral("/manifest.json"))).object();
  cards.ok = !cards.manifest.isEmpty();
  return cards;
}

// ctest runs each test case as its own process: the cards are made once per
// build tree and generator version, in a folder that appears whole (renamed
// into place), so parallel test processes never see half a card.
Cards cachedCards() {
  const QByteArray script = testsupport::readFile(testsupport::fixtureScript(QStringLiteral("cards_other.py")));
  const QString key = QString::fromLatin1(QCryptographicHash::hash(script, QCryptographicHash::Sha1).toHex().left(12));
  const QString base = testsupport::binaryDir() + QStringLiteral("/test-cards/other-") + key;
  const QString outdir = base + QLatin1Char('/') + awkwardFolderName();
  if (QFileInfo::exists(outdir + QStringLiteral("/manifest.json"))) return loadCards(outdir);

  QDir().mkpath(testsupport::binaryDir() + QStringLiteral("/test-cards"));
  // One process generates; the others wait for it and then read its cards.
  QLockFile lock(base + QStringLiteral(".lock"));
  lock.setStaleLockTime(10 * 60 * 1000);
  if (!lock.lock()) return makeCards(base + QStringLiteral("-unlocked"));
  if (QFileInfo::exists(outdir + QStringLiteral("/manifest.json"))) return loadCards(outdir);
  QTemporaryDir staging(base + QStringLiteral("-staging-XXXXXX"));
  staging.setAutoRemove(true);
  const QString stagedOut = staging.path() + QLatin1Char('/') + awkwardFolderName();
  Cards made = makeCards(stagedOut);
  if (!made.ok) return made;
  // The manifest names absolute paths: write it again for the final place.
  QByteArray manifest = testsupport::readFile(stagedOut + QStringLiteral("/manifest.json"));
  manifest.replace(stagedOut.toUtf8(), outdir.toUtf8());
  testsupport::writeFile(stagedOut + QStringLiteral("/manifest.json"), manifest);
  if (QDir().rename(staging.path(), base)) {
    staging.setAutoRemove(false);
  }
  // Whoever won the race, the final folder is complete now.
  return loadCards(outdir);
}

}  // namespace

const Cards& sharedCards() {
  static Cards cards;
  static std::once_flag once;
  std::call_once(once, [] { cards = cachedCards(); });
  return cards;
}

bool copyTree(const QString& from, const QString& to) {
  if (!QDir().mkpath(to)) return false;
  QDirIterator it(from, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString source = it.next();
    const QString target = to + source.mid(from.size());
    if (it.fileInfo().isDir()) {
      if (!QDir().mkpath(target)) return false;
    } else if (!QFile::copy(source, target)) {
      return false;
    }
  }
  return true;
}

}  // namespace othercards
