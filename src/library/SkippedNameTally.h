#pragma once

#include <QString>

#include <map>
#include <utility>

// Counts the names the folder walks skipped below one root while the tally
// lives, so that an import can tell its user how many names it left out.
// Walks run on any thread and list a folder more than once in one import
// (the family layouts, the clip search); each folder counts once per reason.
class SkippedNameTally {
 public:
  explicit SkippedNameTally(const QString& root);
  ~SkippedNameTally();
  SkippedNameTally(const SkippedNameTally&) = delete;
  SkippedNameTally& operator=(const SkippedNameTally&) = delete;

  int count() const;

  // Called with every folder a walk skipped names in (any thread).
  void noteFolder(const QString& folder, int count, int reason);

 private:
  const QString root_;
  std::map<std::pair<QString, int>, int> folders_;  // guarded by the registry's lock
};
