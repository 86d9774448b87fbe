#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

// File naming, orderings, text helpers, tool runs and checksum tools.
// Class operations are stateless and may run on any thread; an object holds
// the paths of the two checksum tools, resolved when it is made.
class FileUtilities {
 public:
  // Checksums, comparisons and shell lines take time that grows with the
  // file: they are bounded, but generously; locators are quick.
  static constexpr int kToolTimeoutMs = 6 * 60 * 60 * 1000;
  static constexpr int kLocatorTimeoutMs = 30 * 1000;

  // Resolves md5Path and crc32Path (each at most two locator runs).
  FileUtilities();
  static FileUtilities fileUtility() { return FileUtilities(); }

  const QString& md5Path() const { return md5Path_; }
  const QString& crc32Path() const { return crc32Path_; }

  // --- Names.
  // folder/base.ext when nothing is there (a name without an extension gets
  // a trailing "."), else folder/base-2.ext, -3 ...; nothing is created.
  static QString ensureFilePathDoesNotExist(const QString& path);
  // Copies the file into the folder under its own name, or name(1).ext,
  // name(2).ext ... when taken; never overwrites.
  static bool copyFileWithConsecutiveNumbering(const QString& file, const QString& location);
  static QString removeInvalidFileCharacters(const QString& text);
  // Backslash-escapes the text for one pass through sh(1).
  static QString escapeCharachters(const QString& text);

  // --- Orderings (stable, ascending).
  // By creation date: the birth time where the file system keeps one, else
  // the modification time. Input order when a date cannot be read.
  static QStringList orderFilePathsByCreationDate(const QStringList& paths);
  // By the number that all digits of the last component form (32-bit, saturating).
  static QStringList orderFilePathsByAscendingNumericValue(const QStringList& paths);

  // --- Texts and lookups.
  static QString removeNonNumericsFromString(const QString& text, bool keepDecimal);
  // The first entry of the folder (walk order) whose name contains the pattern.
  static std::optional<QString> findFileMatchingPattern(const QString& pattern, const QString& directory);
  // The same for several patterns over one listing of the folder: for each
  // pattern its first entry, or none. Empty when the folder cannot be read.
  static QList<std::optional<QString>> findFilesMatchingPatterns(const QStringList& patterns, const QString& directory);
  // The path for a folder, its folder for anything else; none when nothing is there.
  static std::optional<QString> findDirectoryPathForFile(const QString& path);
  static std::optional<QString> findDirectoryNameForFile(const QString& path);
  // The last byteRun bytes; none when the file cannot be read or is shorter.
  static std::optional<QByteArray> lastBytesinFile(const QString& path, uint64_t byteRun);
  static std::optional<QString> findArrayEntryPreceedingIdentifier(const QStringList& list, const QString& identifier,
                                                                   bool exactMatch);
  // A link's final target; otherwise the path itself.
  static QString resolvePath(const QString& path);

  // --- Sizes.
  static int64_t findSizeOfFile(const QString& path);
  static uint64_t sizeOfFileAtPath(const QString& path);
  static double convertByteSizeToMegaBytes(int64_t bytes);
  static double rawSizeToMegaBytes(uint64_t bytes);
  static QString sizeDescriptionForFile(const QString& path);
  static bool compareFileSize(const QString& source, const QString& destination);
  static bool compareFileContents(const QString& source, const QString& destination);

  // --- Tools. Arguments go to the tool as a vector, never through a shell.
  // The tool's standard output as UTF-8 with every line feed removed; none
  // when nothing exists at the tool path, it could not run, timed out or
  // printed text that is not UTF-8. The exit status is not looked at.
  static std::optional<QString> executeTerminalCommand(const QString& toolPath, const QStringList& arguments = {},
                                                       int timeoutMs = kToolTimeoutMs);
  static std::optional<QString> runTerminalCommand(const QString& toolPath, const QStringList& arguments = {});
  static bool terminalCommandPathIsAvailable(const QString& path);
  // Runs the shell line with /bin/sh -c; true exactly when it ended with status 0.
  static bool runAppleScriptCommand(const QString& script);
  // The first binary that whereis(1) knows for the name; none when it knows none.
  static std::optional<QString> pathForTerminalCommand(const QString& name);
  static QString commandPathForMD5Checksum();
  static QString commandPathForCRC32BitChecksum();
  static bool unlockFile(const QString& path);

  // --- Checksums. Type 0 is MD5, type 1 the POSIX cksum CRC ("CRC SIZE").
  std::optional<QString> generateChecksumForFile(const QString& path, int checksumType) const;
  static std::optional<QString> md5Checksum(const QString& path, const QString& commandPath = QString());
  static std::optional<QString> crc32BitChecksum(const QString& path, const QString& commandPath = QString());
  static std::optional<QString> oldMD5Checksum(const QString& path, const QString& commandPath = QString());

 private:
  QString md5Path_;
  QString crc32Path_;
};
