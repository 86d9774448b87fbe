#include "support_m4root_cards.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLockFile>
#include <mutex>

#include "base/CommandRunner.h"
#include "support/TestSupport.h"

namespace m4root {

QJsonObject Cards::card(const QString& family) const {
  for (const QJsonValue& value : manifest.value(QStringLiteral("cards")).toArray()) {
    if (value.toObject().value(QStringLiteral("family")).toString() == family) return value.toObject();
  }
  return {};
}

QJsonArray Cards::clips(const QString& family) const { return card(family).value(QStringLiteral("clips")).toArray(); }

QString Cards::root(const QString& family) const { return card(family).value(QStringLiteral("root")).toString(); }

QList<QJsonObject> Cards::allClips() const {
  QList<QJsonObject> out;
  for (const QJsonValue& card : manifest.value(QStringLiteral("cards")).toArray()) {
    for (const QJsonValue& clip : card.toObject().value(QStringLiteral("clips")).toArray()) {
      QJsonObject entry = clip.toObject();
      entry.insert(QStringLiteral("family"), card.toObject().value(QStringLiteral("family")));
      out << entry;
    }
  }
  return out;
}

Cards makeCards(const QString& outdir, const QStringList& extraArguments) {
  Cards cards;
  cards.outdir = outdir;
  if (CommandRunner::findExecutable(QStringLiteral("ffmpeg")).isEmpty() ||
      CommandRunner::findExecutable(QStringLiteral("python3")).isEmpty()) {
    cards.toolsMissing = true;
    cards.error = QStringLiteral("ffmpeg or python3 missing");
    return cards;
  }
  const CommandResult result = testsupport::runOffMainThread(
      QStringLiteral("python3"), QStringList{testsupport::fixtureScript(QStringLiteral("cards_m4root.py")), outdir} + extraArguments,
      300000);
  if (!result.succeeded()) {
    cards.error = QString::fromUtf8(result.standardError);
    return cards;
  }
  cards.manifest = QJsonDocument::fromJson(testsupport::readFile(outdir + QStringLiteral("/manifest.json"))).object();
  cards.ok = !cards.manifest.isEmpty();
  if (!cards.ok) cards.error = QStringLiteral("no manifest");
  return cards;
}

const Cards& sharedCards() {
  // One read-only set per generator version (this script and the helpers it
  // imports), shared by every test program of a run.
  static Cards cards;
  static std::once_flag once;
  std::call_once(once, [] {
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (const char* script : {"cards_m4root.py", "cards_p2_sony.py"}) {
      hash.addData(testsupport::readFile(testsupport::fixtureScript(QString::fromLatin1(script))));
    }
    const QString key = QString::fromLatin1(hash.result().toHex().left(12));
    const QString cache = QDir::tempPath() + QStringLiteral("/fenlo-m4root-cards-") + key;
    QLockFile lock(cache + QStringLiteral(".lock"));
    lock.setStaleLockTime(0);
    lock.lock();
    const QString outdir = cache + QStringLiteral("/Cärd 2024.06.14 shoot");
    if (QFileInfo::exists(outdir + QStringLiteral("/manifest.json"))) {
      cards.outdir = outdir;
      cards.manifest =
          QJsonDocument::fromJson(testsupport::readFile(outdir + QStringLiteral("/manifest.json"))).object();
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

}  // namespace m4root
