#include "support_p2_sony_cards.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QJsonDocument>

#include <mutex>

#include "base/CommandRunner.h"
#include "support/TestSupport.h"

namespace p2sony {

QString awkwardFolderName() { return QStringLiteral("Cärd 2024.06.14 shoot"); }

QJsonObject Cards::card(const QString& family) const {
  for (const QJsonValue& value : manifest.value(QStringLiteral("cards")).toArray()) {
    if (value.toObject().value(QStringLiteral("family")).toString() == family) return value.toObject();
  }
  return {};
}

QJsonArray Cards::clips(const QString& family) const { return card(family).value(QStringLiteral("clips")).toArray(); }

QString Cards::root(const QString& family) const { return card(family).value(QStringLiteral("root")).toString(); }

Cards makeCards(const QString& outdir, int clips, const QStringList& extraArguments) {
  Cards cards;
  cards.outdir = outdir;
  if (CommandRunner::findExecutable(QStringLiteral("ffmpeg")).isEmpty() ||
      CommandRunner::findExecutable(QStringLiteral("python3")).isEmpty()) {
    cards.toolsMissing = true;
    cards.error = QStringLiteral("ffmpeg or python3 missing");
    return cards;
  }
  QStringList arguments{testsupport::fixtureScript(QStringLiteral("cards_p2_sony.py")), outdir};
  if (clips > 0) arguments << QStringLiteral("--clips") << QString::number(clips);
  arguments << extraArguments;
  const CommandResult result = testsupport::runOffMainThread(QStringLiteral("python3"), arguments, 300000);
  if (!result.succeeded()) {
    cards.error = QString::fromUtf8(result.standardError);
    return cards;
  }
  const QByteArray manifest = testsupport::readFile(outdir + QStringLiteral("/manifest.json"));
  cards.manifest = QJsonDocument::fromJson(manifest).object();
  cards.ok = !cards.manifest.isEmpty();
  if (!cards.ok) cards.error = QStringLiteral("no manifest");
  return cards;
}

const Cards& sharedCards() {
  // One read-only set per generator version, shared by every test program of
  // a run (ctest starts one process per test): the first maker holds the lock,
  // the others wait for it and read its manifest.
  static Cards cards;
  static std::once_flag once;
  std::call_once(once, [] {
    const QByteArray script = testsupport::readFile(testsupport::fixtureScript(QStringLiteral("cards_p2_sony.py")));
    const QString key = QString::fromLatin1(QCryptographicHash::hash(script, QCryptographicHash::Sha1).toHex().left(12));
    const QString cache = QDir::tempPath() + QStringLiteral("/fenlo-p2sony-cards-") + key;
    QLockFile lock(cache + QStringLiteral(".lock"));
    lock.setStaleLockTime(0);
    lock.lock();
    const QString outdir = cache + QLatin1Char('/') + awkwardFolderName();
    if (QFileInfo::exists(outdir + QStringLiteral("/manifest.json"))) {
      cards.outdir = outdir;
      cards.manifest = QJsonDocument::fromJson(testsupport::readFile(outdir + QStringLiteral("/manifest.json"))).object();
      cards.ok = !cards.manifest.isEmpty();
    }
    if (!cards.ok) {
      QDir(cache).removeRecursively();
      cards = makeCards(outdir);
    }
    lock.unlock();
  });
  return cards;
}

}  // namespace p2sony
