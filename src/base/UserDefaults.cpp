#include "base/UserDefaults.h"

#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QMutexLocker>
#include <QSettings>
#include <QStandardPaths>

#include <unistd.h>

#include "base/Diagnostics.h"
#include "base/ReplacementFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One JSON object per file; keys are the setting names. QSettings writes it
// through a save file (a new file beside the old one, given the old one's
// permissions and renamed over it), so a kill mid-write leaves the previous
// file whole. QSettings owns that rename; what it leaves out of the atomic
// write is done here: the new file is flushed before the rename, and the
// folder after it (ReplacementFile::flushFolderOf).
bool readJson(QIODevice& device, QSettings::SettingsMap& map) {
  const QByteArray bytes = device.readAll();
  if (bytes.trimmed().isEmpty()) return true;
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) return false;
  const QVariantMap values = document.object().toVariantMap();
  for (auto it = values.cbegin(); it != values.cend(); ++it) map.insert(it.key(), it.value());
  return true;
}

bool writeJson(QIODevice& device, const QSettings::SettingsMap& map) {
  QVariantMap values;
  for (auto it = map.cbegin(); it != map.cend(); ++it) values.insert(it.key(), it.value());
  const QByteArray bytes = QJsonDocument(QJsonObject::fromVariantMap(values)).toJson(QJsonDocument::Indented);
  if (device.write(bytes) != bytes.size()) return false;
  if (auto* file = qobject_cast<QFileDevice*>(&device)) {
    if (!file->flush() || (file->handle() >= 0 && ::fsync(file->handle()) != 0)) return false;
  }
  return true;
}

// QSettings flushes itself from the event loop of the thread it lives on,
// outside the store's lock; writes happen only in synchronize() instead.
class LockedSettings : public QSettings {
 public:
  using QSettings::QSettings;

 protected:
  bool event(QEvent* event) override {
    if (event->type() == QEvent::UpdateRequest) return true;
    return QSettings::event(event);
  }
};

QSettings::Format jsonFormat() {
  static const QSettings::Format format = QSettings::registerFormat(QStringLiteral("json"), readJson, writeJson);
  return format;
}

bool fileIsReadableJson(const QString& path) {
  QFile file(path);
  if (!file.exists()) return true;
  if (!file.open(QIODevice::ReadOnly)) return false;
  QSettings::SettingsMap ignored;
  return readJson(file, ignored);
}

}  // namespace

UserDefaults& UserDefaults::standardUserDefaults() {
  static UserDefaults store(defaultFilePath());
  return store;
}

QString UserDefaults::defaultFilePath() {
  const QByteArray override = qgetenv("FENLO_SETTINGS_FILE");
  if (!override.isEmpty()) return QString::fromLocal8Bit(override);
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/Brenlow/Fenlo.json");
}

UserDefaults::UserDefaults(const QString& filePath) : filePath_(filePath) {
  QDir().mkpath(QFileInfo(filePath_).absolutePath());
  if (!fileIsReadableJson(filePath_)) setAsideDamagedFile();
  keepPrivate();
  settings_ = std::make_unique<LockedSettings>(filePath_, jsonFormat());
  settings_->setFallbacksEnabled(false);
}

UserDefaults::~UserDefaults() {
  QMutexLocker locker(&mutex_);
  settings_->sync();
  if (changed_) ReplacementFile::flushFolderOf(filePath_);
}

// The file holds secrets (the version server's password): only its user may
// read it. Each rewrite goes through a save file, which takes the permissions
// of the file it replaces, so the mode set here lasts.
void UserDefaults::keepPrivate() {
  const QByteArray native = QFile::encodeName(filePath_);
  const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    Diagnostics::log(QStringLiteral("cannot open the settings file %1 to make it private").arg(filePath_));
    return;
  }
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 077) != 0) ::fchmod(fd, 0600);
  ::close(fd);
}

void UserDefaults::setAsideDamagedFile() {
  const QString aside = filePath_ + QStringLiteral(".bad");
  QFile::remove(aside);
  if (QFile::rename(filePath_, aside)) {
    Diagnostics::log(QStringLiteral("settings file %1 is damaged; kept as %2, starting with the defaults")
                         .arg(filePath_, aside));
  } else {
    Diagnostics::log(QStringLiteral("settings file %1 is damaged and cannot be set aside").arg(filePath_));
  }
}

void UserDefaults::registerDefaults(const QVariantMap& defaults) {
  QMutexLocker locker(&mutex_);
  for (auto it = defaults.cbegin(); it != defaults.cend(); ++it) registered_.insert(it.key(), it.value());
}

QVariant UserDefaults::objectForKey(const QString& key) const {
  QMutexLocker locker(&mutex_);
  const QVariant stored = settings_->value(key);
  return stored.isValid() ? stored : registered_.value(key);
}

QString UserDefaults::stringForKey(const QString& key) const { return objectForKey(key).toString(); }
bool UserDefaults::boolForKey(const QString& key) const { return objectForKey(key).toBool(); }
qint64 UserDefaults::integerForKey(const QString& key) const { return objectForKey(key).toLongLong(); }
double UserDefaults::doubleForKey(const QString& key) const { return objectForKey(key).toDouble(); }
QVariantList UserDefaults::arrayForKey(const QString& key) const { return objectForKey(key).toList(); }
QVariantMap UserDefaults::dictionaryForKey(const QString& key) const { return objectForKey(key).toMap(); }

void UserDefaults::setObject(const QVariant& value, const QString& key) {
  QMutexLocker locker(&mutex_);
  changed_ = true;
  if (!value.isValid()) {
    settings_->remove(key);
  } else {
    settings_->setValue(key, value);
  }
}

void UserDefaults::removeObjectForKey(const QString& key) {
  QMutexLocker locker(&mutex_);
  changed_ = true;
  settings_->remove(key);
}

bool UserDefaults::synchronize() {
  QMutexLocker locker(&mutex_);
  settings_->sync();
  if (settings_->status() != QSettings::NoError) {
    Diagnostics::log(QStringLiteral("cannot write the settings file %1").arg(filePath_));
    return false;
  }
  if (changed_) ReplacementFile::flushFolderOf(filePath_);
  changed_ = false;
  return true;
}
