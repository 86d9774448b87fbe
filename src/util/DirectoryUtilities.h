#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

// Folder walks, card probes, volumes and folder naming. Stateless; every
// operation may run on any thread.
//
// Paths are texts: a child path is the folder, "/" and the entry's
// sub-path, never normalised (a folder given with a trailing "/" gives
// children with "//"). The walks never follow a link to a folder and never
// leave the folder given; a folder that cannot be read is logged and
// contributes nothing. Links are followed only for the question whether an
// entry exists and whether it is a folder.
class DirectoryUtilities {
 public:
  // --- Walks. Hidden entries (own name, or first-level component, beginning
  // with ".") are left out; counts and sizes cover non-folders only.
  static QStringList sourceFilesAtDirectory(const QString& directory, bool countDirectories, uint64_t& numberOfFiles,
                                            uint64_t& sizeOfFiles);
  static QStringList sourceFilesAtDirectory(const QString& directory, uint64_t& numberOfFiles, uint64_t& sizeOfFiles);
  // Recursive: every visible file at any depth. Not recursive: the visible
  // files directly inside the folder.
  static QStringList sourceFilesAtDirectory(const QString& directory, bool recursiveSearch);
  static QStringList sourceFilesAtDirectory(const QString& directory);
  // The same, leaving out the folders named in `excludedFolders` and all
  // below them, wherever they lie and by whatever path the walk meets them
  // (they are known by device and inode); nothing when the folder itself is
  // one of them or lies inside one.
  static QStringList sourceFilesAtDirectory(const QString& directory, bool recursiveSearch,
                                            const QStringList& excludedFolders);
  // Whether the path is one of the folders or lies inside one (links in the
  // path followed); false for folders that do not exist.
  static bool pathIsInsideFolders(const QString& path, const QStringList& folders);
  static uint64_t numberOfBytesAtDirectory(const QString& directory);
  // Every visible folder at any depth, in walk order.
  static QStringList subDirectoriesAtDirectory(const QString& directory);
  // Non-folder entries at any depth, hidden ones included; 0 when the path is
  // not an existing folder.
  static uint64_t numberOfFilesAtDirectory(const QString& directory);
  // Data sizes of all regular files below the folder (hidden included, links
  // not counted); 0 when it cannot be opened.
  static uint64_t fastFolderSizeAtFSRef(const QString& folder);

  // --- Volumes and card probes. Mount points are compared as texts.
  static QStringList removableDrives();
  static QStringList localVolumes();
  static bool driveIsRemovable(const QString& path);
  // False unless the drive path is one of removableDrives().
  static bool removableDriveHasFilesContainingSubPath(const QString& drivePath, const QString& subPath,
                                                      bool subPathIsSuffix, const QString& extension = QString());
  // Whether an entry below the folder (first-level hidden ones left out)
  // ends with (suffix) or contains subPath, case-sensitive; with an
  // extension (a null text means none), the entry must also be a folder
  // holding a name that ends with the extension, case-blind.
  static bool directoryPathHasFilesContainingSubPath(const QString& directoryPath, const QString& subPath,
                                                     bool subPathIsSuffix, const QString& extension = QString());
  // Relabels the mounted disk whose volume name is oldName; answers newName,
  // or none for an invalid name or a failed request.
  static std::optional<QString> renameDrive(const QString& newName, const QString& oldName);
  // Unmounts (and ejects) the removable volume with that volume name.
  static bool ejectDrive(const QString& volumeName);

  // --- Items.
  // A name beginning with ".", or one listed in its folder's ".hidden" file.
  static bool filePathIsHidden(const QString& path);
  // Free bytes for the user on the file system of an existing folder.
  static std::optional<uint64_t> spaceRemainingAtDirectory(const QString& path);
  static bool doesPathHaveWritePermissions(const QString& path);
  static std::optional<uint32_t> directoryPermissionsForPath(const QString& path);

  // --- Names.
  static bool isDirectoryNameValid(const QString& name);
  static QString removeInvalidPathCharactersFromString(const QString& text);
  // Backslash-escapes the text for one pass through sh(1).
  static QString escapeCharachters(const QString& text);
  // The path when nothing is there, else the first free of path-2, path-3...
  static QString directoryPathThatDoesNotYetExistsForPath(const QString& path);
  // The same choice, then the folder is made with its missing parents; none
  // when it could not be made.
  static std::optional<QString> createUniqueDirectoryPathForPath(const QString& path);

  // --- Destructive operations. They touch only what lies inside the path
  // given: a link inside is removed as a link, its target left alone.
  // Deletes every non-folder below the folder and keeps the folders; stops at
  // the first entry that vanished or could not be deleted (false).
  static bool clearDirectoryContents(const QString& directory);
  // Deletes each folder directly inside the path whose name does not contain
  // "CONTENTS", with all it holds; files directly inside stay.
  static bool removeDirectoriesAtPath(const QString& path);
  // Deletes the item at the path with everything below it.
  static bool removeContentsAtPath(const QString& path);
  // Clears the immutable flag below the folder (chattr -R -i); false without
  // running anything when the folder is not writable.
  static bool unlockDirectory(const QString& path);
};
