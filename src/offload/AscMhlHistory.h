#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The ASC MHL history of one copied card: the folder "ascmhl" at the top of
// the copy, holding one manifest per run ("NNNN_NAME_YYYY-MM-DD_HHMMSSZ.mhl",
// generations from 0001) and the chain file "ascmhl_chain.xml" that lists each
// manifest with its C4 ID, so a later reader can tell a manifest was changed.
class AscMhlHistory {
 public:
  struct Entry {
    QString path;  // relative to the card folder, "/"-separated
    qint64 size = 0;
    QDateTime lastModified;
    QString format;  // "xxh64", "md5", "sha1"
    QString hash;    // lower-case hexadecimal
    QString action;  // "original", "verified" or "failed"
    QDateTime hashDate;
  };

  static constexpr const char* kFolderName = "ascmhl";
  static constexpr const char* kChainName = "ascmhl_chain.xml";

  explicit AscMhlHistory(const QString& cardCopyFolder);

  // Reads every manifest of the folder; a missing folder is an empty history.
  // False (with the reason) when a manifest or the chain cannot be read.
  bool load(QString* reason);

  int generations() const { return generations_; }
  // Whether a manifest is outside the chain (a run stopped between the two files).
  bool hasUnchained() const { return !unchained_.isEmpty(); }
  // The newest entry of a path whose hash was good (original or verified).
  std::optional<Entry> latest(const QString& path) const;
  QList<Entry> latestEntries() const;
  // The newest good entry of a path even when a later check failed: what
  // the copy held when it was last proven.
  std::optional<Entry> lastGood(const QString& path) const;

  // Writes the next generation's manifest and adds it to the chain (with any
  // manifest an earlier run left outside it). process is "transfer" for a
  // copy and "in-place" for a verification of the copy. On failure nothing
  // of the generation is left and the reason says why.
  bool writeGeneration(const QList<Entry>& entries, const QString& cardName, const QString& process,
                       const QStringList& ignorePatterns, QString* manifestPath, QString* reason);

  // The manifest's XML (for tests of the format).
  static QByteArray manifestXml(const QList<Entry>& entries, const QString& process,
                                const QStringList& ignorePatterns, const QDateTime& created);
  // ISO 8601 with the local offset, seconds precision.
  static QString isoDate(const QDateTime& date);

 private:
  struct ChainLink {
    int sequence = 0;
    QString path;
    QString c4;
  };
  bool readManifest(const QString& path, QString* reason);
  bool readChain(QString* reason);
  void remember(const Entry& entry);
  static QByteArray chainXml(const QList<ChainLink>& chain);

  QString folder_;
  int generations_ = 0;
  QList<ChainLink> chain_;
  QList<ChainLink> unchained_;  // manifests the chain does not list yet
  QHash<QString, Entry> latest_;
  QHash<QString, Entry> lastGood_;
};
