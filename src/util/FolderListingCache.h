#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// "The first entry of this folder whose name contains this text", asked for
// every clip of a card (a P2 clip's XML in CLIP, its four sound channels in
// AUDIO, an AVCHD clip's information file): the folder is listed once and
// its listing kept while the folder's modification and change times are
// unchanged, so a card of N clips costs N look-ups, not N listings of N
// entries. The answers are those of listing the folder every time.
//
// A listing taken within a few seconds of the folder's last change is not
// kept: a file system with coarse times (FAT keeps two seconds) could change
// the folder again without changing its time.
class FolderListingCache {
 public:
  // directory + "/" + the first entry in byte order of names containing
  // text; none when none does or the folder cannot be listed.
  static std::optional<QString> firstEntryContaining(const QString& directory, const QString& text);

  // The names in the folder starting with prefix, in byte order; empty when
  // none does or the folder cannot be listed.
  static QStringList namesStartingWith(const QString& directory, const QString& prefix);

  // Forgets every kept listing.
  static void clear();
  // How many listings were read from disk (for tests and benchmarks).
  static qint64 listingsRead();
};
