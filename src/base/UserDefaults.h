#pragma once

#include <QMutex>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <memory>

class QSettings;

// The user-defaults store: registered defaults live in memory and are never
// written; values live in one human-readable JSON file written atomically.
// A damaged file is set aside as "<file>.bad" and the store starts empty.
// The file is readable by its user only (mode 0600), also after rewrites.
class UserDefaults {
 public:
  // The process-wide store, on $FENLO_SETTINGS_FILE when set, else on
  // "Brenlow/Fenlo.json" in the user's configuration folder.
  static UserDefaults& standardUserDefaults();
  static QString defaultFilePath();

  explicit UserDefaults(const QString& filePath);
  ~UserDefaults();
  UserDefaults(const UserDefaults&) = delete;
  UserDefaults& operator=(const UserDefaults&) = delete;

  void registerDefaults(const QVariantMap& defaults);

  // The stored value, else the registered default, else a null QVariant.
  QVariant objectForKey(const QString& key) const;
  QString stringForKey(const QString& key) const;
  bool boolForKey(const QString& key) const;
  qint64 integerForKey(const QString& key) const;
  double doubleForKey(const QString& key) const;
  QVariantList arrayForKey(const QString& key) const;
  QVariantMap dictionaryForKey(const QString& key) const;

  void setObject(const QVariant& value, const QString& key);
  void removeObjectForKey(const QString& key);

  // Writes pending changes; false (logged) when the file cannot be written.
  bool synchronize();
  QString filePath() const { return filePath_; }

 private:
  void setAsideDamagedFile();
  void keepPrivate();

  QString filePath_;
  mutable QMutex mutex_;
  QVariantMap registered_;
  bool changed_ = false;  // since the last write: the folder is flushed after writes only
  std::unique_ptr<QSettings> settings_;
};
