#pragma once

#include <QElapsedTimer>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "offload/CardOffload.h"
#include "offload/CardSource.h"

// One copy of a card into its destinations (a CardOffload run that is not
// a verification). Each source file is read once, hashed while it is read
// and written to every destination at the same time; each destination
// writes on a thread of its own and reads its copies back on others, so the
// card's next block is read while the last one is written and earlier files
// are proven. A copy lives under a short hidden temporary name until its
// re-read hash matches, then moves to its final name without replacing a
// file. A file already in a destination is read back against the card; one
// the history knows as the card's that reads otherwise now is copied again
// once the first pass is done, and so are the further names of hard-linked
// files, made as links of their one copy.
class CardCopy {
 public:
  CardCopy(const CardOffload::Options& options, const CardSource& card, CardOffload::Result& result);
  ~CardCopy();
  CardCopy(const CardCopy&) = delete;
  CardCopy& operator=(const CardCopy&) = delete;

  // CardOffload's seams.
  std::function<void(const QString& relativePath)> afterSourceRead;
  std::function<void(qint64 filesCommitted)> afterFileCommitted;

  // Fills the result's copy figures, problems and destinations.
  void run(const std::function<void(const CardOffload::Progress&)>& progress, const std::atomic_bool* cancel);

 private:
  struct Block;
  struct Check;
  struct Write;
  struct Piece;
  struct Destination;
  struct Waiting {
    int destinations = 0;
    bool good = true;
  };

  void report(const QString& destination, const QString& path, const QString& message);
  void stop(Destination& destination, const QString& message);
  bool prepareFolder(Destination& destination, const QString& relativeFolder);
  void settled(const QString& relativePath, bool good);
  bool prove(Destination& destination, Check& check);
  void checkCopies(Destination& destination);
  void writeCopies(Destination& destination);
  static void hand(Destination& destination, Check&& check);
  static void post(Destination& destination, Piece&& piece);
  void release(Block* block);
  void copyLinks();
  void copyFile(const CardSource::File& file, const std::vector<Destination*>* only, bool copyingAgain);
  void waitUntilSettled();
  void copyChangedAgain();
  void linkFurtherNames();
  void showProgress();
  bool cancelled() const;

  const CardOffload::Options& options_;
  const CardSource& card_;
  CardOffload::Result& result_;
  std::function<void(const CardOffload::Progress&)> progress_;
  const std::atomic_bool* cancel_ = nullptr;
  CardOffload::Progress state_;  // of the calling thread
  QElapsedTimer clock_;

  std::mutex resultMutex_;  // the result, the files waiting and the copies to make again
  std::condition_variable allSettled_;
  // A file counts as committed once every destination that took it has it;
  // each pass of the copy ends when every file it handed on is settled.
  std::map<QString, Waiting> waiting_;
  qint64 committed_ = 0;
  // Copies that read otherwise than the card though the history knows them
  // as the card's: they changed on the destination, and are copied again.
  std::map<QString, std::vector<Destination*>> copyAgain_;
  qint64 firstReadBack_ = -1;
  qint64 lastReadBack_ = -1;

  // The card's blocks in flight: each is read once and written by every
  // destination's writer at the same time, then goes back to the pool.
  std::vector<std::unique_ptr<Block>> blocks_;
  std::vector<Block*> freeBlocks_;
  std::mutex poolMutex_;
  std::condition_variable poolChanged_;

  std::vector<std::unique_ptr<Destination>> destinations_;
};
