#include "support_app.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

#include <thread>

#include "library/FenloPreferences.h"
#include "player/PlayerBusName.h"

namespace apptest {

QString buildDir() {
  const QByteArray set = qgetenv("FENLO_BINARY_DIR");
  if (!set.isEmpty()) return QString::fromLocal8Bit(set);
  return QDir(QCoreApplication::applicationDirPath() + "/../..").absolutePath();
}

QProcessEnvironment fenloEnvironment(const QString& home, const QString& settingsFile) {
  QDir().mkpath(home);
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("HOME", home);
  environment.insert("XDG_CONFIG_HOME", home + "/.config");
  environment.insert("TMPDIR", home);
  environment.insert("FENLO_SETTINGS_FILE", settingsFile);
  return environment;
}

QVariantMap playerState(const QString& busName) {
  const QDBusMessage call = QDBusMessage::createMethodCall(busName, "/", PlayerBusName::kInterface, "playerState");
  const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
  return qdbus_cast<QVariantMap>(reply.arguments().first());
}

bool runFixture(const QString& script, const QStringList& arguments, QString* why) {
  const QString path = testsupport::fixtureScript(script);
  if (!QFileInfo::exists(path)) {
    if (why) *why = QStringLiteral("fixture generator %1 is not in the tree").arg(script);
    return false;
  }
  const CommandResult result = testsupport::runOffMainThread(QStringLiteral("python3"), QStringList{path} + arguments, 600000);
  if (!result.succeeded() && why) *why = QString::fromUtf8(result.standardError);
  return result.succeeded();
}

FenloController& AppHome::start(int watcherMs, int stabilityMs) {
  store = std::make_unique<UserDefaults>(settingsPath);
  // The thumbnails folder as a user would set it.
  store->setObject(thumbnails, FenloPreferences::kThumbnailsFolder);
  FenloController::Options options;
  options.userDefaults = store.get();
  options.bundlePath = bundle;
  options.temporaryRoot = temporary;
  options.watcherIntervalMs = watcherMs;
  options.stabilityIntervalMs = stabilityMs;
  options.progressDelayMs = 50;
  options.playerLaunchWaitMs = playerLaunchWaitMs;
  options.playerCallTimeoutMs = playerCallTimeoutMs;
  options.clipLoader = clipLoader;
  options.alert = [this](const QString& title, const QString& message) { alerts.append(title + "|" + message); };
  options.alertChoice = [this](const AlertPanel::Request& request) {
    alerts.append(request.title + "|" + request.message);
    return answer ? answer(request) : request.buttons.first();
  };
  options.chooseDestinations = [this](const QString& card) {
    return chooseDestinations ? chooseDestinations(card) : QStringList();
  };
  controller = std::make_unique<FenloController>(options);
  controller->awakeFromNib();
  return *controller;
}

void AppHome::stop() {
  controller.reset();
  store.reset();
}

}  // namespace apptest
