#include "base/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QMutexLocker>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <algorithm>
#include <optional>

#include "base/Diagnostics.h"
#include "base/ReplacementFile.h"

namespace {

// A settings file larger than this is not one Fenlo wrote (a library of
// thousands of groups stays well below); it is treated as damaged.
constexpr qint64 kMaxSettingsBytes = 64LL * 1024 * 1024;

// One JSON object per file; keys are the setting names. None when damaged.
std::optional<QVariantMap> parseJson(const QByteArray& bytes) {
  if (bytes.trimmed().isEmpty()) return QVariantMap();
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
  return document.object().toVariantMap();
}

std::optional<QByteArray> readAll(int fd) {
  QByteArray bytes;
  char chunk[65536];
  for (;;) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got == 0) return bytes;
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (bytes.size() + got > kMaxSettingsBytes) return std::nullopt;
    bytes.append(chunk, got);
  }
}

QString systemError() { return QString::fromLocal8Bit(strerror(errno)); }

// Whether a stored value has the shape of its registered default: a
// dictionary for a dictionary, a list for a list; single values (texts,
// numbers, booleans, null) read as each other and always fit.
bool shapeFits(const QVariant& stored, const QVariant& registered) {
  auto isDictionary = [](const QVariant& v) {
    return v.typeId() == QMetaType::QVariantMap || v.typeId() == QMetaType::QVariantHash;
  };
  auto isList = [](const QVariant& v) {
    return v.typeId() == QMetaType::QVariantList || v.typeId() == QMetaType::QStringList;
  };
  if (isDictionary(registered)) return isDictionary(stored);
  if (isList(registered)) return isList(stored);
  return !isDictionary(stored) && !isList(stored);
}

// The settings file opened and locked exclusively. Saves replace the file by
// renaming a new one over it, so a lock won on a file that has meanwhile been
// replaced is given up and taken again on the file now at the path.
class LockedFile {
 public:
  explicit LockedFile(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    for (int attempt = 0; attempt < 100; ++attempt) {
      fd_ = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
      if (fd_ < 0) break;
      int locked;
      do locked = ::flock(fd_, LOCK_EX);
      while (locked != 0 && errno == EINTR);
      struct stat held {}, current {};
      if (locked == 0 && ::fstat(fd_, &held) == 0 && S_ISREG(held.st_mode) && ::stat(name.constData(), &current) == 0 &&
          held.st_dev == current.st_dev && held.st_ino == current.st_ino)
        return;
      const bool regular = locked != 0 || S_ISREG(held.st_mode);
      ::close(fd_);
      fd_ = -1;
      if (!regular) {
        errno = EINVAL;
        break;
      }
    }
    error_ = systemError();
  }
  ~LockedFile() {
    if (fd_ >= 0) ::close(fd_);  // also gives up the lock
  }
  LockedFile(const LockedFile&) = delete;
  LockedFile& operator=(const LockedFile&) = delete;

  int fd() const { return fd_; }
  QString error() const { return error_; }

 private:
  int fd_ = -1;
  QString error_;
};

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
  QFile file(filePath_);
  if (!file.exists()) return;
  keepPrivate();
  std::optional<QVariantMap> values;
  // Saves rename a whole new file into place, so an unlocked read sees one whole file.
  const int fd = ::open(QFile::encodeName(filePath_).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  struct stat info {};
  if (fd >= 0 && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    if (std::optional<QByteArray> bytes = readAll(fd)) values = parseJson(*bytes);
  }
  if (fd >= 0) ::close(fd);
  if (!values) {
    setAsideDamagedFile(QStringLiteral("damaged"));
    return;
  }
  values_ = *values;
  fromFile_ = *values;
}

UserDefaults::~UserDefaults() {
  QMutexLocker locker(&mutex_);
  if (!changed_.isEmpty()) synchronizeLocked();
}

// The file holds secrets (the version server's password): only its user may
// read it. A save creates it so and each rewrite takes the mode of the file
// it replaces, so the mode set here lasts.
void UserDefaults::keepPrivate() {
  const int fd = ::open(QFile::encodeName(filePath_).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 077) != 0) ::fchmod(fd, 0600);
  ::close(fd);
}

void UserDefaults::setAsideDamagedFile(const QString& why) {
  // Copies are numbered on from the newest, so a name once told to the user
  // keeps its copy until it is among the oldest past the bound.
  const QFileInfo settings(filePath_);
  const QString baseName = settings.fileName() + QStringLiteral(".bad");
  QDir folder = settings.absoluteDir();
  QList<int> taken;  // 0 is "<file>.bad"
  for (const QString& name : folder.entryList({baseName + QLatin1Char('*')}, QDir::Files | QDir::Hidden | QDir::System)) {
    if (name == baseName) {
      taken.append(0);
      continue;
    }
    bool isNumber = false;
    const int number = name.startsWith(baseName + QLatin1Char('.')) ? name.mid(baseName.size() + 1).toInt(&isNumber) : 0;
    if (isNumber && number > 0 && QString::number(number) == name.mid(baseName.size() + 1)) taken.append(number);
  }
  std::sort(taken.begin(), taken.end());
  auto nameFor = [&](int number) {
    return folder.filePath(number == 0 ? baseName : baseName + QLatin1Char('.') + QString::number(number));
  };
  const int next = taken.isEmpty() ? 0 : taken.last() + 1;
  const QString aside = nameFor(next);
  // rename(2) never replaces here: the name is free, or the copy fails and
  // the file stays where it is.
  if (QFileInfo::exists(aside) || !QFile::rename(filePath_, aside)) {
    Diagnostics::log(QStringLiteral("settings file %1 is %2 and cannot be set aside").arg(filePath_, why));
    return;
  }
  setAside_.append(aside);
  taken.append(next);
  while (taken.size() > kKeptDamagedCopies) QFile::remove(nameFor(taken.takeFirst()));
  Diagnostics::log(QStringLiteral("settings file %1 is %2; kept as %3, starting with the defaults").arg(filePath_, why, aside));
}

QStringList UserDefaults::setAsideCopies() const {
  QMutexLocker locker(&mutex_);
  return setAside_;
}

void UserDefaults::registerDefaults(const QVariantMap& defaults) {
  QMutexLocker locker(&mutex_);
  QStringList misshapen;
  for (auto it = defaults.cbegin(); it != defaults.cend(); ++it) {
    registered_.insert(it.key(), it.value());
    const auto stored = values_.constFind(it.key());
    if (stored != values_.cend() && !shapeFits(stored.value(), it.value())) misshapen.append(it.key());
  }
  if (misshapen.isEmpty()) return;
  // Read as it is, the file would lose those values at the next save. The
  // file as it is now (another process may have rewritten it) is kept aside
  // when it still holds them, and the well-shaped values are written again.
  bool setAside = false;
  {
    const LockedFile locked(filePath_);
    const std::optional<QByteArray> bytes = locked.fd() >= 0 ? readAll(locked.fd()) : std::nullopt;
    const std::optional<QVariantMap> onDisk = bytes ? parseJson(*bytes) : std::nullopt;
    const bool stillMisshapen = onDisk && std::any_of(misshapen.cbegin(), misshapen.cend(), [&](const QString& key) {
      return onDisk->contains(key) && !shapeFits(onDisk->value(key), registered_.value(key));
    });
    if (stillMisshapen) {
      const qsizetype before = setAside_.size();
      setAsideDamagedFile(QStringLiteral("of the wrong shape at %1").arg(misshapen.join(QStringLiteral(", "))));
      setAside = setAside_.size() > before;
    }
  }
  for (const QString& key : misshapen) {
    values_.remove(key);
    fromFile_.remove(key);
    changed_.remove(key);
  }
  if (!setAside) return;
  fromFile_.clear();
  for (const QString& key : values_.keys()) changed_.insert(key);
  synchronizeLocked();
}

void UserDefaults::registerMergeRule(const QString& key, MergeRule rule) {
  QMutexLocker locker(&mutex_);
  mergeRules_.insert(key, std::move(rule));
}

QVariant UserDefaults::mergeDictionaryEntries(const QVariant& base, const QVariant& mine, const QVariant& theirs) {
  const QVariantMap before = base.toMap();
  const QVariantMap now = mine.toMap();
  QVariantMap merged = theirs.toMap();
  for (auto it = now.cbegin(); it != now.cend(); ++it) {
    const auto old = before.constFind(it.key());
    if (old == before.cend() || old.value() != it.value()) merged.insert(it.key(), it.value());
  }
  for (auto it = before.cbegin(); it != before.cend(); ++it) {
    if (!now.contains(it.key())) merged.remove(it.key());
  }
  return merged;
}

QVariant UserDefaults::objectForKey(const QString& key) const {
  QMutexLocker locker(&mutex_);
  const auto stored = values_.constFind(key);
  return stored != values_.cend() ? stored.value() : registered_.value(key);
}

QString UserDefaults::stringForKey(const QString& key) const { return objectForKey(key).toString(); }
bool UserDefaults::boolForKey(const QString& key) const { return objectForKey(key).toBool(); }
qint64 UserDefaults::integerForKey(const QString& key) const { return objectForKey(key).toLongLong(); }
double UserDefaults::doubleForKey(const QString& key) const { return objectForKey(key).toDouble(); }
QVariantList UserDefaults::arrayForKey(const QString& key) const { return objectForKey(key).toList(); }
QVariantMap UserDefaults::dictionaryForKey(const QString& key) const { return objectForKey(key).toMap(); }

void UserDefaults::setObject(const QVariant& value, const QString& key) {
  QMutexLocker locker(&mutex_);
  if (!value.isValid()) {
    values_.remove(key);
  } else {
    // Stored as the file will give it back, so a value read before and after a
    // save compares equal.
    values_.insert(key, QJsonValue::fromVariant(value).toVariant());
  }
  changed_.insert(key);
}

void UserDefaults::removeObjectForKey(const QString& key) {
  QMutexLocker locker(&mutex_);
  values_.remove(key);
  changed_.insert(key);
}

bool UserDefaults::synchronize() {
  QMutexLocker locker(&mutex_);
  return synchronizeLocked();
}

bool UserDefaults::synchronizeLocked() {
  auto fail = [this](const QString& why) {
    Diagnostics::log(QStringLiteral("cannot write the settings file %1: %2").arg(filePath_, why));
    return false;
  };
  const LockedFile locked(filePath_);
  if (locked.fd() < 0) return fail(locked.error());
  std::optional<QByteArray> bytes = readAll(locked.fd());
  if (!bytes) return fail(systemError());
  std::optional<QVariantMap> onDisk = parseJson(*bytes);
  bool mustWrite = false;
  if (!onDisk) {
    // Damaged by someone else since the start: kept aside, this process's values stand.
    setAsideDamagedFile(QStringLiteral("damaged"));
    onDisk = values_;
    for (const QString& key : fromFile_.keys()) changed_.insert(key);
    for (const QString& key : values_.keys()) changed_.insert(key);
    mustWrite = true;
  }
  QVariantMap merged = *onDisk;
  for (const QString& key : std::as_const(changed_)) {
    const auto mine = values_.constFind(key);
    if (mine == values_.cend()) {
      merged.remove(key);
      continue;
    }
    const auto rule = mergeRules_.constFind(key);
    const auto theirs = merged.constFind(key);
    if (rule != mergeRules_.cend() && theirs != merged.cend()) {
      const QVariant base = fromFile_.contains(key) ? fromFile_.value(key) : registered_.value(key);
      merged.insert(key, QJsonValue::fromVariant(rule.value()(base, mine.value(), theirs.value())).toVariant());
    } else {
      merged.insert(key, mine.value());
    }
  }
  if (mustWrite || merged != *onDisk) {
    const QByteArray text = QJsonDocument(QJsonObject::fromVariantMap(merged)).toJson(QJsonDocument::Indented);
    ReplacementFile replacement(filePath_);
    if (!replacement.isReserved()) return fail(QStringLiteral("no temporary file"));
    QFile out(replacement.path());
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(text) != text.size() || !out.flush())
      return fail(out.errorString());
    out.close();
    if (!replacement.commit()) return fail(QStringLiteral("the new file cannot be moved into place"));
  }
  values_ = merged;
  fromFile_ = merged;
  changed_.clear();
  return true;
}
