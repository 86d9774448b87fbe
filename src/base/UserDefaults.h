#pragma once

#include <QHash>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <functional>

// The user-defaults store: registered defaults live in memory and are never
// written; values live in one human-readable JSON file written atomically.
// A damaged file is never thrown away: it is set aside under a name of its
// own ("<file>.bad", "<file>.bad.1", ...; the oldest copies go only once more
// than kKeptDamagedCopies are kept) and the store starts empty. A file of
// valid JSON whose registered keys hold values of the wrong shape (a list
// where the default is a dictionary, ...) is set aside the same way when the
// defaults are registered; its well-shaped values are kept.
//
// More than one process may use the same file. A save takes an advisory lock
// (flock) on the file, reads it again and writes only the keys this process
// changed since its last save over what is there; a key with a merge rule is
// merged instead, so two processes that each add to one stored collection both
// keep their additions. Keys this process did not change take the file's value.
class UserDefaults {
 public:
  // Merges one key at a save: base is the value as this process last read it
  // from the file (or the registered default), mine the value this process
  // holds now, theirs the value in the file now. The answer is written.
  using MergeRule = std::function<QVariant(const QVariant& base, const QVariant& mine, const QVariant& theirs)>;

  // The process-wide store, on $FENLO_SETTINGS_FILE when set, else on
  // "Brenlow/Fenlo.json" in the user's configuration folder.
  static UserDefaults& standardUserDefaults();
  static QString defaultFilePath();

  explicit UserDefaults(const QString& filePath);
  ~UserDefaults();
  UserDefaults(const UserDefaults&) = delete;
  UserDefaults& operator=(const UserDefaults&) = delete;

  static constexpr int kKeptDamagedCopies = 10;

  // Registers the defaults; a stored value of a registered key whose shape
  // differs from its default's (dictionary, list or single value) is dropped
  // and the file as it was is set aside first.
  void registerDefaults(const QVariantMap& defaults);
  void registerMergeRule(const QString& key, MergeRule rule);

  // A merge rule for a dictionary of independent entries: the entries this
  // process added, changed or removed since its last read are applied to the
  // file's dictionary; every other entry stays as the file has it.
  static QVariant mergeDictionaryEntries(const QVariant& base, const QVariant& mine, const QVariant& theirs);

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

  // Writes pending changes under the file's lock and takes in what other
  // processes wrote; false (logged) when the file cannot be written.
  bool synchronize();
  QString filePath() const { return filePath_; }
  // The copies of damaged files this store set aside since it was made, in
  // order; empty when the file was sound.
  QStringList setAsideCopies() const;

 private:
  bool synchronizeLocked();
  void keepPrivate();
  void setAsideDamagedFile(const QString& why);

  QString filePath_;
  mutable QMutex mutex_;
  QVariantMap registered_;
  QHash<QString, MergeRule> mergeRules_;
  QVariantMap values_;    // what this process holds
  QVariantMap fromFile_;  // the file's values as last read or written
  QSet<QString> changed_; // keys set or removed since then
  QStringList setAside_;  // copies of damaged files made by this store
};
