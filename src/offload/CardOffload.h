#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "offload/AscMhlHistory.h"
#include "offload/OffloadHash.h"

struct CardSource;

// Copies a card folder to one or more destinations and proves each copy by
// reading it back from the disk (CardCopy), or reads the copies back against
// their history (verifyOnly). The card itself is never written to. Every
// destination keeps an ASC MHL history. A later run reads the card again and
// proves each copy already there against it: what is missing is copied, and
// a copy the history knows as the card's that reads otherwise now is copied
// again. Holes of sparse files stay holes, and the further names of a file
// linked more than once on the card are made again as hard links of its one
// copy.
class CardOffload {
 public:
  struct Options {
    QString source;
    QStringList destinations;
    QString name;  // the copy's folder inside each destination; the card's folder name by default
    OffloadHash::Format format = OffloadHash::Format::Xxh64;
    bool verifyOnly = false;  // re-read every copy and write a "verified" generation
  };

  struct Problem {
    QString destination;  // empty for a problem of the source
    QString path;         // relative to the card, empty for a whole destination
    QString message;
  };

  struct Progress {
    qint64 filesDone = 0;
    qint64 filesTotal = 0;
    qint64 bytesDone = 0;
    qint64 bytesTotal = 0;
    QString currentPath;
  };

  struct DestinationResult {
    QString folder;  // DEST/NAME
    qint64 filesVerified = 0;
    bool stopped = false;  // the destination failed as a whole
    QString manifest;      // the generation written by this run, if any
    qint64 linksVerified = 0;  // the card's links made again (or found) with the same text
    qint64 hardLinksVerified = 0;  // further names of a card's file made (or found) as links of its copy
    qint64 filesCopiedAgain = 0;   // copies that had changed since they were verified, copied anew
  };

  struct Result {
    bool safeToFormat = false;
    bool cancelled = false;
    qint64 filesInSource = 0;
    qint64 linksInSource = 0;  // copied as links, never followed
    qint64 hardLinksInSource = 0;    // files named again elsewhere on the card (counted in filesInSource)
    qint64 sparseFilesInSource = 0;  // files with holes, which stay holes in the copies
    qint64 bytesCopied = 0;
    qint64 bytesRead = 0;      // of the card, once for every destination
    qint64 bytesReadBack = 0;  // of the copies, from the disk
    // Wall time of the copy (reading the card and writing the copies) and of
    // the reading back; the two overlap when copying.
    qint64 copyMsecs = 0;
    qint64 verifyMsecs = 0;
    QList<Problem> problems;
    QList<DestinationResult> destinations;
  };

  explicit CardOffload(Options options);

  // The options with defaults filled in, or the reason they are refused:
  // nothing is written for refused options.
  static std::optional<QString> validate(Options& options);

  // Runs the copy (or the verification). progress is called from the calling
  // thread; cancel is polled between blocks. Cancelling leaves every finished
  // file verified and no partial file under a final name.
  Result run(const std::function<void(const Progress&)>& progress = {}, const std::atomic_bool* cancel = nullptr);

  // Seams for tests: after a source file has been read (before its checks),
  // and after each file moved to its final name in every destination.
  std::function<void(const QString& relativePath)> afterSourceRead;
  std::function<void(qint64 filesCommitted)> afterFileCommitted;

  static QStringList ignorePatterns();

 private:
  void verify(const CardSource& card, Result& result, const std::function<void(const Progress&)>& progress,
              const std::atomic_bool* cancel);

  Options options_;
};
