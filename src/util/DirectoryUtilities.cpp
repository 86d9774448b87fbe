/*
 * Lists, counts and measures folder trees, finds and changes volumes, checks names and paths, and
 * deletes. The tree methods hand TreeWalker::walk a callback whose Action tells it to go on, skip
 * what lies below an entry, or stop. Listings built on walkFiles share one rule for hidden names,
 * while the plain counting, sizing and deleting walks take hidden entries too. Failures are
 * answered with false, none, zero or an empty list, and some are also logged.
 */
#include "util/DirectoryUtilities.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "base/Diagnostics.h"
#include "platform/VolumeSource.h"
#include "util/CharacterSets.h"
#include "util/FileUtilities.h"
#include "util/TreeWalker.h"

namespace {

using Action = TreeWalker::Action;
using Entry = TreeWalker::Entry;

bool startsWithDot(const char* name) { return name[0] == '.'; }

// An entry at the first level whose name begins with "." hides all below it.
bool isHiddenSubtree(const Entry& entry) { return entry.depth == 1 && startsWithDot(entry.name); }

// What an entry is with links followed: nothing, a folder, or something else
// with its size.
struct Kind {
  bool exists = false;
  bool isDirectory = false;
  // Stays 0 for a folder, and for a plain file unless the caller asked for sizes.
  uint64_t size = 0;
};

// Spends a status call only where the listed type is not enough: a folder is known already, a link
// has to be followed, and a file is looked up just for its size. So without wantSize a file
// deleted since the listing still counts as existing.
Kind kindOf(const Entry& entry, bool wantSize) {
  Kind kind;
  struct stat status;
  if (entry.type == DT_DIR) {
    kind.exists = true;
    kind.isDirectory = true;
  } else if (entry.type == DT_LNK) {
    if (!TreeWalker::followedStatus(entry, status)) return kind;  // dangling
    kind.exists = true;
    kind.isDirectory = S_ISDIR(status.st_mode);
    kind.size = kind.isDirectory ? 0 : uint64_t(status.st_size);
  } else if (wantSize) {
    if (!TreeWalker::ownStatus(entry, status)) return kind;  // vanished since the listing
    kind.exists = true;
    kind.size = uint64_t(status.st_size);
  } else {
    kind.exists = true;
  }
  return kind;
}

QString childPath(const QString& prefix, const Entry& entry) {
  const QByteArray& relative = entry.relativePath;
  // Plain ASCII, by far the commonest, is copied in without a decoded copy of its own.
  if (std::all_of(relative.begin(), relative.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    QString path;
    path.reserve(prefix.size() + relative.size());
    path += prefix;
    // Below 0x80 a byte means the same character in Latin-1 as in UTF-8, so nothing needs
    // decoding.
    path += QLatin1StringView(relative);
    return path;
  }
  return prefix + TreeWalker::decode(relative);
}

// Folders known by what they are, not by how a path names them.
struct FolderId {
  // An inode number is unique only within its device, so the two are compared together. Different
  // spellings of a path, or a link to the folder, lead to the same pair.
  dev_t device;
  ino_t inode;
  bool operator==(const FolderId& other) const { return device == other.device && inode == other.inode; }
};
using FolderIds = std::vector<FolderId>;

// Entries that are empty, missing or not folders are dropped without a message, so the result can
// be shorter than the input. Since stat follows links, a link to a folder gives the id of its
// target.
FolderIds folderIds(const QStringList& folders) {
  FolderIds ids;
  for (const QString& folder : folders) {
    struct stat status;
    if (folder.isEmpty() || ::stat(QFile::encodeName(folder).constData(), &status) != 0 || !S_ISDIR(status.st_mode))
      continue;
    ids.push_back({status.st_dev, status.st_ino});
  }
  return ids;
}

bool isOneOf(const struct stat& status, const FolderIds& ids) {
  return std::find(ids.cbegin(), ids.cend(), FolderId{status.st_dev, status.st_ino}) != ids.cend();
}

// The path itself or any folder above it (links followed) is one of the ids.
bool liesInside(const QString& path, const FolderIds& ids) {
  if (ids.empty()) return false;
  // Resolves links and ".." first, so that cutting off the last part really gives the parent
  // folder. The answer is empty for a path that does not exist, which then counts as outside.
  QString current = QFileInfo(path).canonicalFilePath();
  if (current.isEmpty()) return false;
  for (;;) {
    struct stat status;
    if (::stat(QFile::encodeName(current).constData(), &status) == 0 && isOneOf(status, ids)) return true;
    if (current == QLatin1String("/")) return false;
    const qsizetype slash = current.lastIndexOf(QLatin1Char('/'));
    // From "/media/card" the loop goes on to "/media" and then "/". The root needs its own case
    // because left(0) would give an empty text; it is tested as well before the loop ends.
    current = slash <= 0 ? QStringLiteral("/") : current.left(slash);
  }
}

// The full walk: visible entries in walk order, files counted and sized;
// folders among `excluded` are not entered.
QStringList walkFiles(const QString& directory, bool countDirectories, bool wantSizes, uint64_t& numberOfFiles,
                      uint64_t& sizeOfFiles, const FolderIds& excluded = {}) {
  // The counts start afresh on each call, so a caller's earlier values are not added to.
  numberOfFiles = 0;
  sizeOfFiles = 0;
  QStringList result;
  const QString prefix = directory + QLatin1Char('/');
  TreeWalker::walk(directory, [&](const Entry& entry) {
    if (isHiddenSubtree(entry)) return Action::SkipChildren;
    // The extra status call is made only when there is something to exclude. An excluded folder is
    // left out of the list along with its contents.
    if (!excluded.empty() && entry.type == DT_DIR) {
      struct stat status;
      if (TreeWalker::ownStatus(entry, status) && isOneOf(status, excluded)) return Action::SkipChildren;
    }
    const Kind kind = kindOf(entry, wantSizes);
    // Leaving a folder out of the list still returns Continue, so the files below it are reached.
    if (!kind.exists || (kind.isDirectory && !countDirectories)) return Action::Continue;
    // A hidden folder deeper down is left out, but its contents are not.
    if (startsWithDot(entry.name)) return Action::Continue;
    result.append(childPath(prefix, entry));
    // A link to a file counts as a file with its target's size; a link to a folder counts as a
    // folder and adds nothing.
    if (!kind.isDirectory) {
      ++numberOfFiles;
      sizeOfFiles += kind.size;
    }
    return Action::Continue;
  });
  return result;
}

// Follows links, so a link to a folder passes; somethingExistsAt looks at the link itself and also
// sees a dangling one.
bool isExistingDirectory(const QString& path) {
  struct stat status;
  return ::stat(QFile::encodeName(path).constData(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool somethingExistsAt(const QString& path) {
  struct stat status;
  return ::lstat(QFile::encodeName(path).constData(), &status) == 0;
}

// "/media/CARD/" gives "CARD", and a text without a slash comes back whole. For "/" the chopping
// stops at one character and the result is empty.
QString lastComponent(QString path) {
  while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) path.chop(1);
  return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// The one volume whose mount point ends with the name, or none.
std::optional<QString> volumeNamed(const QStringList& mountPoints, const QString& name) {
  // All matches are collected, not just the first, because callers relabel or unmount the answer:
  // with two volumes of the same name neither is picked, and the log lists both.
  QStringList matches;
  for (const QString& point : mountPoints) {
    if (lastComponent(point) == name) matches.append(point);
  }
  if (matches.size() == 1) return matches.first();
  Diagnostics::log(matches.isEmpty() ? QStringLiteral("no volume is named %1").arg(name)
                                     : QStringLiteral("several volumes are named %1: %2").arg(name, matches.join(QStringLiteral(", "))));
  return std::nullopt;
}

}  // namespace

// --- Walks

QStringList DirectoryUtilities::sourceFilesAtDirectory(const QString& directory, bool countDirectories,
                                                       uint64_t& numberOfFiles, uint64_t& sizeOfFiles) {
  return walkFiles(directory, countDirectories, true, numberOfFiles, sizeOfFiles);
}

QStringList DirectoryUtilities::sourceFilesAtDirectory(const QString& directory, uint64_t& numberOfFiles,
                                                       uint64_t& sizeOfFiles) {
  return walkFiles(directory, false, true, numberOfFiles, sizeOfFiles);
}

QStringList DirectoryUtilities::sourceFilesAtDirectory(const QString& directory, bool recursiveSearch,
                                                       const QStringList& excludedFolders) {
  const FolderIds excluded = folderIds(excludedFolders);
  // When none of the excluded folders exists there is nothing to compare, and the plain overload
  // does the work.
  if (excluded.empty()) return sourceFilesAtDirectory(directory, recursiveSearch);
  // The walk tests only what lies below its start, so a start that is itself excluded, or inside
  // an excluded folder, has to be caught here.
  if (liesInside(directory, excluded)) return {};
  // Not recursive, the listing holds no folders: only the start matters.
  if (!recursiveSearch) return sourceFilesAtDirectory(directory, false);
  uint64_t files = 0;
  uint64_t bytes = 0;
  return walkFiles(directory, false, false, files, bytes, excluded);
}

// Compares folders by identity, so a path that reaches one of them through a link also counts as
// inside. A path that does not exist answers false.
bool DirectoryUtilities::pathIsInsideFolders(const QString& path, const QStringList& folders) {
  return liesInside(path, folderIds(folders));
}

QStringList DirectoryUtilities::sourceFilesAtDirectory(const QString& directory, bool recursiveSearch) {
  if (recursiveSearch) {
    uint64_t files = 0;
    uint64_t bytes = 0;
    // The counts are discarded, so files need no status call of their own.
    return walkFiles(directory, false, false, files, bytes);
  }
  QStringList result;
  const std::optional<std::vector<TreeWalker::Listed>> entries = TreeWalker::list(directory);
  // A folder that cannot be listed gives the same empty list as one without files.
  if (!entries) return result;
  const QString prefix = directory + QLatin1Char('/');
  for (const TreeWalker::Listed& entry : *entries) {
    if (startsWithDot(entry.name.c_str()) || entry.type == DT_DIR) continue;
    const QString path = prefix + QFile::decodeName(entry.name.c_str());
    if (entry.type == DT_LNK) {
      struct stat status;
      // The listing shows only that this is a link; stat follows it, and dangling links and links
      // to folders are passed over.
      if (::stat(QFile::encodeName(path).constData(), &status) != 0 || S_ISDIR(status.st_mode)) continue;
    }
    result.append(path);
  }
  return result;
}

QStringList DirectoryUtilities::sourceFilesAtDirectory(const QString& directory) {
  return sourceFilesAtDirectory(directory, true);
}

// Sums what walkFiles lists, so files with hidden names are left out and a link to a file adds its
// target's size. fastFolderSizeAtFSRef can therefore give another total for the same folder.
uint64_t DirectoryUtilities::numberOfBytesAtDirectory(const QString& directory) {
  uint64_t files = 0;
  uint64_t bytes = 0;
  walkFiles(directory, false, true, files, bytes);
  return bytes;
}

QStringList DirectoryUtilities::subDirectoriesAtDirectory(const QString& directory) {
  QStringList result;
  const QString prefix = directory + QLatin1Char('/');
  TreeWalker::walk(directory, [&](const Entry& entry) {
    if (isHiddenSubtree(entry)) return Action::SkipChildren;
    // Only a folder or a link can turn out to be a folder, so everything else is dropped before
    // kindOf has to look. Links to folders are listed too.
    if (startsWithDot(entry.name) || (entry.type != DT_DIR && entry.type != DT_LNK)) return Action::Continue;
    if (kindOf(entry, false).isDirectory) result.append(childPath(prefix, entry));
    return Action::Continue;
  });
  return result;
}

uint64_t DirectoryUtilities::numberOfFilesAtDirectory(const QString& directory) {
  if (!isExistingDirectory(directory)) return 0;
  uint64_t count = 0;
  // No hidden test here: files with a leading dot and files below hidden folders are counted,
  // unlike in sourceFilesAtDirectory.
  TreeWalker::walk(directory, [&](const Entry& entry) {
    const Kind kind = kindOf(entry, false);
    if (kind.exists && !kind.isDirectory) ++count;
    return Action::Continue;
  });
  return count;
}

uint64_t DirectoryUtilities::fastFolderSizeAtFSRef(const QString& folder) {
  uint64_t total = 0;
  TreeWalker::walk(folder, [&](const Entry& entry) {
    struct stat status;
    // Takes regular files alone, hidden ones included, so links add nothing. A file whose status
    // cannot be read is left out of the sum.
    if (entry.type == DT_REG && TreeWalker::ownStatus(entry, status)) total += uint64_t(status.st_size);
    return Action::Continue;
  });
  return total;
}

// --- Volumes and probes

QStringList DirectoryUtilities::removableDrives() { return VolumeSource::removableVolumes(); }

QStringList DirectoryUtilities::localVolumes() { return VolumeSource::localVolumes(); }

// Compares whole texts, so the path has to be spelled as VolumeSource lists it; a folder on the
// drive does not match.
bool DirectoryUtilities::driveIsRemovable(const QString& path) { return removableDrives().contains(path); }

bool DirectoryUtilities::removableDriveHasFilesContainingSubPath(const QString& drivePath, const QString& subPath,
                                                                 bool subPathIsSuffix, const QString& extension) {
  // Tested first, so that a path which is not a removable drive is never walked.
  if (!driveIsRemovable(drivePath)) return false;
  return directoryPathHasFilesContainingSubPath(drivePath, subPath, subPathIsSuffix, extension);
}

bool DirectoryUtilities::directoryPathHasFilesContainingSubPath(const QString& directoryPath, const QString& subPath,
                                                                bool subPathIsSuffix, const QString& extension) {
  // A null extension means that a matching path alone is enough. Otherwise the match must be a
  // folder with a direct child whose name ends with the extension.
  const bool withExtension = !extension.isNull();
  const QString upperExtension = extension.toUpper();
  const QString prefix = directoryPath + QLatin1Char('/');
  bool found = false;
  TreeWalker::walk(directoryPath, [&](const Entry& entry) {
    if (isHiddenSubtree(entry)) return Action::SkipChildren;
    const QString path = childPath(prefix, entry);
    // Compares the full path with directoryPath in front, and case matters here, unlike for the
    // extension.
    const bool matches = subPathIsSuffix ? path.endsWith(subPath) : path.contains(subPath);
    if (!matches) return Action::Continue;
    if (!withExtension) {
      found = true;
      return Action::Stop;
    }
    // Only a real folder is listed: a link to a folder may lead off the card.
    if (entry.type != DT_DIR) return Action::Continue;
    if (const auto children = TreeWalker::list(path, true)) {
      for (const TreeWalker::Listed& child : *children) {
        // With subPath "/DCIM" as a suffix and extension ".mov", the folder "/media/CARD/DCIM"
        // matches and its child "a.mov" is compared as "A.MOV" against ".MOV".
        if (QFile::decodeName(child.name.c_str()).toUpper().endsWith(upperExtension)) {
          found = true;
          return Action::Stop;
        }
      }
    }
    return Action::Continue;
  });
  return found;
}

std::optional<QString> DirectoryUtilities::renameDrive(const QString& newName, const QString& oldName) {
  if (!isDirectoryNameValid(newName)) return std::nullopt;
  // The disk with the old name: by its label first, then by its volume name.
  for (const Volume& volume : VolumeSource::volumes()) {
    // Volumes without a label are passed over, so an empty old name cannot pick one of them. The
    // first label that matches settles the result: if setLabel fails, the volume names are not
    // tried.
    if (!volume.label.isEmpty() && volume.label == oldName) {
      return VolumeSource::setLabel(volume.mountPoint, newName) ? std::optional<QString>(newName) : std::nullopt;
    }
  }
  const std::optional<QString> mountPoint = volumeNamed(localVolumes(), oldName);
  if (!mountPoint || !VolumeSource::setLabel(*mountPoint, newName)) return std::nullopt;
  return newName;
}

bool DirectoryUtilities::ejectDrive(const QString& volumeName) {
  // Searches the removable volumes only, so the name of a fixed volume is not found and answers
  // false.
  const std::optional<QString> mountPoint = volumeNamed(removableDrives(), volumeName);
  return mountPoint && VolumeSource::unmount(*mountPoint, true);
}

// --- Items

bool DirectoryUtilities::filePathIsHidden(const QString& path) {
  const QString name = lastComponent(path);
  // The second test looks at the start of the whole path, so a relative path such as "./clip.mov"
  // counts as hidden too.
  if (name.startsWith(QLatin1Char('.')) || path.startsWith(QLatin1Char('.'))) return true;
  // The invisible mark of file managers: the name listed in the folder's ".hidden".
  QString folder = path;
  while (folder.size() > 1 && folder.endsWith(QLatin1Char('/'))) folder.chop(1);
  const qsizetype slash = folder.lastIndexOf(QLatin1Char('/'));
  // "/a/b" gives "/a" and a bare "b" gives ".". For "/b" the folder becomes empty, which still
  // forms the right path "/.hidden".
  folder = slash < 0 ? QStringLiteral(".") : folder.left(slash);
  QFile hidden(folder + QStringLiteral("/.hidden"));
  if (!hidden.open(QIODevice::ReadOnly)) return false;
  const QByteArray wanted = QFile::encodeName(name);
  // Reads at most 1 MiB, which bounds the memory used; names beyond that are not seen. Lines are
  // compared as bytes with the encoded name and must match whole.
  for (const QByteArray& line : hidden.read(1 << 20).split('\n')) {
    if (line == wanted) return true;
  }
  return false;
}

std::optional<uint64_t> DirectoryUtilities::spaceRemainingAtDirectory(const QString& path) {
  if (!isExistingDirectory(path)) return std::nullopt;
  struct statvfs status;
  if (statvfs(QFile::encodeName(path).constData(), &status) != 0) return std::nullopt;
  // f_bavail leaves out the blocks reserved for privileged users and counts in units of f_frsize.
  // Both are widened first: 2000000 blocks of 4096 bytes are 8192000000 bytes, more than 32 bits
  // can hold.
  return uint64_t(status.f_bavail) * uint64_t(status.f_frsize);
}

bool DirectoryUtilities::doesPathHaveWritePermissions(const QString& path) {
  // AT_EACCESS asks for the effective user and group, which decide whether a write succeeds;
  // without it the real ones are checked. A missing path answers false.
  return faccessat(AT_FDCWD, QFile::encodeName(path).constData(), W_OK, AT_EACCESS) == 0;
}

std::optional<uint32_t> DirectoryUtilities::directoryPermissionsForPath(const QString& path) {
  struct stat status;
  if (::stat(QFile::encodeName(path).constData(), &status) != 0) return std::nullopt;
  // Drops the file type and keeps the permission, set-id and sticky bits: 040755 becomes 0755.
  return uint32_t(status.st_mode & 07777);
}

// --- Names

bool DirectoryUtilities::isDirectoryNameValid(const QString& name) {
  return !charactersets::containsAny(name, charactersets::kSetB);
}

QString DirectoryUtilities::removeInvalidPathCharactersFromString(const QString& text) {
  // Set C holds both kinds of slash, so a path comes out as a single name: "a/b:c" gives "abc".
  return charactersets::remove(text, charactersets::kSetC);
}

QString DirectoryUtilities::escapeCharachters(const QString& text) {
  return charactersets::escape(text, charactersets::kSetA);
}

QString DirectoryUtilities::directoryPathThatDoesNotYetExistsForPath(const QString& path) {
  // lstat: a dangling link counts as taken, or a new folder would appear at its target.
  if (!somethingExistsAt(path)) return path;
  // The number is always added to the original path: with "Card" and "Card-2" taken, the answer is
  // "Card-3".
  for (int n = 2;; ++n) {
    const QString candidate = QStringLiteral("%1-%2").arg(path).arg(n);
    if (!somethingExistsAt(candidate)) return candidate;
  }
}

std::optional<QString> DirectoryUtilities::createUniqueDirectoryPathForPath(const QString& path) {
  const QString chosen = directoryPathThatDoesNotYetExistsForPath(path);
  // mkpath also creates missing parent folders.
  if (!QDir().mkpath(chosen)) {
    Diagnostics::log(QStringLiteral("cannot create the folder %1").arg(chosen));
    return std::nullopt;
  }
  return chosen;
}

// --- Destructive operations

bool DirectoryUtilities::clearDirectoryContents(const QString& directory) {
  // Two results are kept apart: ok turns false when a deletion fails, complete when the walk
  // itself does not finish. Success needs both.
  bool ok = true;
  const bool complete = TreeWalker::walk(directory, [&](const Entry& entry) {
    // Folders stay in place, so a cleared tree keeps its structure without the files. Hidden files
    // are deleted like the others.
    if (entry.type == DT_DIR) return Action::Continue;
    // A link goes as a link; unlinkat never follows it.
    if (unlinkat(entry.parentFd, entry.name, 0) != 0) {
      // Saved at once, because building the log message may change errno.
      const int error = errno;
      Diagnostics::log(QStringLiteral("cannot delete %1/%2: %3")
                           .arg(directory, TreeWalker::decode(entry.relativePath), QString::fromLocal8Bit(std::strerror(error))));
      ok = false;
      // The first failure ends the walk; files deleted before it are gone, and the rest stay.
      return Action::Stop;
    }
    return Action::Continue;
  });
  return ok && complete;
}

bool DirectoryUtilities::removeDirectoriesAtPath(const QString& path) {
  const std::optional<std::vector<TreeWalker::Listed>> entries = TreeWalker::list(path);
  if (!entries) return false;
  for (const TreeWalker::Listed& entry : *entries) {
    // Only real folders: a link to a folder stays, like the files here.
    if (entry.type != DT_DIR || std::strstr(entry.name.c_str(), "CONTENTS") != nullptr) continue;
    const QString child = path + QLatin1Char('/') + QFile::decodeName(entry.name.c_str());
    // Goes down into a child before removing it. A failure at either step ends the loop with
    // false, when earlier siblings have already been removed.
    if (!removeDirectoriesAtPath(child) || !removeContentsAtPath(child)) return false;
  }
  return true;
}

bool DirectoryUtilities::removeContentsAtPath(const QString& path) {
  int error = 0;
  // The reason comes back through the argument, so the message does not depend on errno still
  // being intact.
  if (TreeWalker::removeTree(path, &error)) return true;
  Diagnostics::log(QStringLiteral("cannot remove %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(error))));
  return false;
}

bool DirectoryUtilities::unlockDirectory(const QString& path) {
  // A path that is missing or not writable is refused before unlockFile is called.
  if (!doesPathHaveWritePermissions(path)) return false;
  return FileUtilities::unlockFile(path);
}
