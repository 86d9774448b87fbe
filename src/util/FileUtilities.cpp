/*
 * Names, orders, searches, measures and checksums files, partly with direct system calls and
 * partly by running command line tools. Paths are split once by splitName and put together again
 * by inFolder, so both numbering schemes agree on what the base name and the extension are. The
 * tool calls that need printed text go through executeTerminalCommand, which checks that the tool
 * exists, and the checksum methods then cut their answer out of that one joined text. Folder
 * searches share the process-wide listings of FolderListingCache. An object carries just the two
 * tool paths found at construction; the other operations keep nothing between calls.
 */
#include "base/CardFile.h"
#include "util/FileUtilities.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <utility>
#include <vector>

#include "base/CommandRunner.h"
#include "base/Diagnostics.h"
#include "util/BRNChecksumUtility.h"
#include "util/CharacterSets.h"
#include "util/ProcessUtilities.h"
#include "util/FolderListingCache.h"
#include "util/TreeWalker.h"

namespace {

const QString kLocator = QStringLiteral("/usr/bin/whereis");
const QString kOldLocator = QStringLiteral("/usr/bin/where");

// Does not follow links, unlike followedStatus: a link counts as present even when its target is
// gone. The error is not looked at, so a path that cannot be examined, for example below an
// unreadable folder, also counts as free.
bool somethingExistsAt(const QString& path) {
  struct stat status;
  return ::lstat(QFile::encodeName(path).constData(), &status) == 0;
}

// Follows links, so type and size are those of the target. A dangling link gives none here
// although somethingExistsAt finds it.
std::optional<struct stat> followedStatus(const QString& path) {
  struct stat status;
  if (::stat(QFile::encodeName(path).constData(), &status) != 0) return std::nullopt;
  return status;
}

// A path split the way the naming rules need it: the folder (without the
// last component and its slashes), the base name and the extension after
// the last "." that does not start the name.
struct NameParts {
  QString folder;
  // Tells "clip.mov", which has no folder and must stay relative, from "/clip.mov", whose folder
  // is the empty text.
  bool hasFolder = false;
  QString base;
  QString extension;
};

// Splits the text alone and does not touch the disk. "/card/a.tar.gz" gives folder "/card", base
// "a.tar" and extension "gz". Trailing slashes go first, so "/card/clips/" is split as the name
// "clips" in "/card".
NameParts splitName(QString path) {
  while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) path.chop(1);
  NameParts parts;
  const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
  QString name = path;
  if (slash >= 0) {
    parts.hasFolder = true;
    parts.folder = path.left(slash);
    while (parts.folder.size() > 1 && parts.folder.endsWith(QLatin1Char('/'))) parts.folder.chop(1);
    name = path.mid(slash + 1);
  }
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  // Greater than 0 and not just found: in ".profile" the dot is at 0, so the whole name is the
  // base and numbering gives ".profile-2." rather than a name that starts with "-2".
  if (dot > 0) {
    parts.base = name.left(dot);
    parts.extension = name.mid(dot + 1);
  } else {
    parts.base = name;
  }
  return parts;
}

// Reverses splitName for a new name in the same folder. An empty folder text stands for the root
// and yields "/name" through the last line; a folder of "/", left over from a path such as
// "//name", needs its own case to avoid a doubled slash.
QString inFolder(const NameParts& parts, const QString& name) {
  if (!parts.hasFolder) return name;
  if (parts.folder == QLatin1String("/")) return QLatin1Char('/') + name;
  return parts.folder + QLatin1Char('/') + name;
}

QString lastComponent(const QString& path) { return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1); }

// Digits of the extension count too: "A001C002.mov" gives 1002, but "clip2.mp4" gives 24. A name
// without digits gives 0 and sorts among the first.
int32_t numericKey(const QString& path) {
  const QString digits = FileUtilities::removeNonNumericsFromString(lastComponent(path), false);
  int64_t value = 0;
  for (const QChar c : digits) {
    value = value * 10 + (c.unicode() - u'0');
    // Checked after each digit, so the value before the next multiplication is at most 2147483647
    // and the 64-bit arithmetic cannot overflow however long the name is. Names beyond the limit
    // share one key and keep their input order.
    if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  }
  return int32_t(value);
}

// Birth time where the file system keeps one (statx), else modification time.
std::optional<std::pair<int64_t, uint32_t>> creationDate(const QString& path) {
  struct statx status;
  if (statx(AT_FDCWD, QFile::encodeName(path).constData(), AT_STATX_SYNC_AS_STAT, STATX_BTIME | STATX_MTIME, &status) != 0) {
    return std::nullopt;
  }
  // The kernel sets the STATX_BTIME bit in the answer only when it filled in a birth time, so the
  // mask has to be asked before the field is used. One list may therefore mix birth and
  // modification times.
  const struct statx_timestamp& stamp = (status.stx_mask & STATX_BTIME) ? status.stx_btime : status.stx_mtime;
  return std::make_pair(int64_t(stamp.tv_sec), stamp.tv_nsec);
}

// Insertion before the first member with a strictly greater key keeps equal
// keys in input order: that is a stable sort.
template <typename Key>
QStringList stableOrder(const QStringList& paths, const std::vector<Key>& keys) {
  // Sorts positions instead of paths, because each key is found by the position of its path in the
  // input. The caller must supply one key per path, in the same order.
  std::vector<qsizetype> order(size_t(paths.size()));
  for (qsizetype i = 0; i < paths.size(); ++i) order[size_t(i)] = i;
  std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) { return keys[size_t(a)] < keys[size_t(b)]; });
  QStringList result;
  result.reserve(paths.size());
  for (const qsizetype index : order) result.append(paths[index]);
  return result;
}

std::optional<QString> strictUtf8(const QByteArray& bytes) {
  // Stateless makes a character cut off at the end of the bytes an error; a decoder with state
  // would wait for the rest.
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = decoder(bytes);
  // Has to come after the conversion to QString above, which is what runs the decoder and sets the
  // error.
  if (decoder.hasError()) return std::nullopt;
  return text;
}

// A tool path for one name: on PATH, else from the locator, else from the
// older locator; the empty text when none knows it.
QString locateTool(const QString& name) {
  const QString onPath = CommandRunner::findExecutable(name);
  if (!onPath.isEmpty()) return onPath;
  if (const std::optional<QString> located = FileUtilities::pathForTerminalCommand(name)) return *located;
  // Where nothing exists at the old locator's path, runTerminalCommand answers none and the result
  // is a null text. The checksum methods that run a tool take a null path as a request to look it
  // up again.
  return FileUtilities::runTerminalCommand(kOldLocator, {name}).value_or(QString());
}

QString absoluteForTool(const QString& path) {
  return path.startsWith(QLatin1Char('/')) ? path : QFileInfo(path).absoluteFilePath();
}

}  // namespace

// Looking up a tool may start other programs, so one object should be kept for many checksums
// instead of making a new one for each file.
FileUtilities::FileUtilities() : md5Path_(commandPathForMD5Checksum()), crc32Path_(commandPathForCRC32BitChecksum()) {}

// --- Names

QString FileUtilities::ensureFilePathDoesNotExist(const QString& path) {
  const NameParts parts = splitName(path);
  QString candidate = inFolder(parts, parts.base + QLatin1Char('.') + parts.extension);
  // lstat: a dangling link counts as taken, or writing there would create its target.
  for (int n = 2; somethingExistsAt(candidate); ++n) {
    // Numbering starts at 2 because the unnumbered name counts as the first: with "clip.mov" and
    // "clip-2.mov" present the answer is "clip-3.mov". The name is not reserved, so another
    // process can take it before the caller creates the file.
    candidate = inFolder(parts, QStringLiteral("%1-%2.%3").arg(parts.base).arg(n).arg(parts.extension));
  }
  return candidate;
}

bool FileUtilities::copyFileWithConsecutiveNumbering(const QString& file, const QString& location) {
  const std::optional<struct stat> source = followedStatus(file);
  // The status follows links, so a link to a folder is refused as well as a folder itself.
  if (!source || S_ISDIR(source->st_mode)) return false;
  const NameParts parts = splitName(file);
  // A name without an extension keeps its name; no "." is added to a copy.
  const QString dotExtension = parts.extension.isEmpty() ? QString() : QLatin1Char('.') + parts.extension;
  // With "clip.mov" and "clip(1).mov" in the folder, n reaches 2 and the copy becomes
  // "clip(2).mov". The bound ends the search with false after a million taken names.
  for (int n = 0; n < 1000000; ++n) {
    const QString name = n == 0 ? parts.base + dotExtension : QStringLiteral("%1(%2)%3").arg(parts.base).arg(n).arg(dotExtension);
    const QString target = location + QLatin1Char('/') + name;
    if (somethingExistsAt(target)) continue;
    // QFile::copy never replaces an existing file; a name taken meanwhile moves on.
    if (QFile::copy(file, target)) return true;
    // Tells the two reasons for a failed copy apart. If the target is there now, the name is
    // treated as taken and the next number is tried; if it is not, the trouble lies elsewhere,
    // such as a missing folder or a full disk, and more numbers would not help.
    if (!somethingExistsAt(target)) {
      Diagnostics::log(QStringLiteral("cannot copy %1 to %2").arg(file, target));
      return false;
    }
  }
  return false;
}

QString FileUtilities::removeInvalidFileCharacters(const QString& text) {
  return charactersets::remove(text, charactersets::kSetE);
}

QString FileUtilities::escapeCharachters(const QString& text) { return charactersets::escape(text, charactersets::kSetD); }

// --- Orderings

QStringList FileUtilities::orderFilePathsByCreationDate(const QStringList& paths) {
  std::vector<std::pair<int64_t, uint32_t>> keys;
  keys.reserve(size_t(paths.size()));
  for (const QString& path : paths) {
    const auto date = creationDate(path);
    if (!date) {
      Diagnostics::log(QStringLiteral("cannot read the creation date of %1; order unchanged").arg(path));
      // One unreadable date gives up the whole ordering, since stableOrder needs a key for every
      // path and a made-up one would place the file wrongly.
      return paths;
    }
    keys.push_back(*date);
  }
  return stableOrder(paths, keys);
}

QStringList FileUtilities::orderFilePathsByAscendingNumericValue(const QStringList& paths) {
  std::vector<int32_t> keys;
  keys.reserve(size_t(paths.size()));
  for (const QString& path : paths) keys.push_back(numericKey(path));
  return stableOrder(paths, keys);
}

// --- Texts and lookups

QString FileUtilities::removeNonNumericsFromString(const QString& text, bool keepDecimal) {
  QString out;
  out.reserve(text.size());
  for (const QChar c : text) {
    // Only the ASCII digits pass, not those of other scripts, which numericKey relies on when it
    // subtracts '0'. With keepDecimal every point stays, so "v1.2.mov" gives "1.2.".
    if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (keepDecimal && c == QLatin1Char('.'))) out += c;
  }
  return out;
}

std::optional<QString> FileUtilities::findFileMatchingPattern(const QString& pattern, const QString& directory) {
  // Asked once per clip of a card about the same few folders.
  return FolderListingCache::firstEntryContaining(directory, pattern);
}

QList<std::optional<QString>> FileUtilities::findFilesMatchingPatterns(const QStringList& patterns,
                                                                     const QString& directory) {
  // One cached listing of the folder answers every pattern, for every clip.
  const std::optional<struct stat> status = followedStatus(directory);
  // An empty list means there is no such folder. For a folder that exists the result has one place
  // per pattern, in the order of the patterns, so callers can match them by index.
  if (!status || !S_ISDIR(status->st_mode)) return {};
  QList<std::optional<QString>> found;
  found.reserve(patterns.size());
  for (const QString& pattern : patterns) found.append(FolderListingCache::firstEntryContaining(directory, pattern));
  return found;
}

std::optional<QString> FileUtilities::findDirectoryPathForFile(const QString& path) {
  const std::optional<struct stat> status = followedStatus(path);
  if (!status) return std::nullopt;
  if (S_ISDIR(status->st_mode)) return path;
  const NameParts parts = splitName(path);
  // "/clip.mov" gives "/", while a bare "clip.mov" gives an empty text: it exists in the working
  // directory, but its path names no folder. Callers must tell that empty text from none, which
  // means nothing is there.
  return parts.hasFolder ? (parts.folder.isEmpty() ? QStringLiteral("/") : parts.folder) : QString();
}

std::optional<QString> FileUtilities::findDirectoryNameForFile(const QString& path) {
  std::optional<QString> folder = findDirectoryPathForFile(path);
  if (!folder) return std::nullopt;
  QString text = *folder;
  while (text.size() > 1 && text.endsWith(QLatin1Char('/'))) text.chop(1);
  // The root keeps its slash as its name, because lastComponent would return an empty text for it.
  return text == QLatin1String("/") ? text : lastComponent(text);
}

std::optional<QByteArray> FileUtilities::lastBytesinFile(const QString& path, uint64_t byteRun) {
  const int fd = CardFile::open(path);
  if (fd < 0) return std::nullopt;
  std::optional<QByteArray> answer;
  struct stat status;
  // The size test must come before the subtraction below, which is unsigned and would wrap for a
  // file shorter than byteRun. The second test keeps the conversion to qsizetype in range. A
  // byteRun of 0 passes and gives an empty array, not none.
  if (fstat(fd, &status) == 0 && uint64_t(status.st_size) >= byteRun &&
      byteRun <= uint64_t(std::numeric_limits<qsizetype>::max())) {
    QByteArray bytes(qsizetype(byteRun), Qt::Uninitialized);
    // For a file of 1000 bytes and a byteRun of 200 this is 800.
    const off_t start = off_t(uint64_t(status.st_size) - byteRun);
    qsizetype got = 0;
    bool failed = false;
    while (got < bytes.size()) {
      // pread may return fewer bytes than asked for, so each round continues at start + got. An
      // interrupted call leaves got as it is and the same place is read again.
      const ssize_t n = pread(fd, bytes.data() + got, size_t(bytes.size() - got), start + got);
      if (n > 0) {
        got += n;
      } else if (n == 0) {
        break;  // the file shrank meanwhile
      } else if (errno != EINTR) {
        failed = true;
        break;
      }
    }
    if (!failed) {
      // Drops the uninitialised rest when the file ended early, so the answer can be shorter than
      // byteRun. After a read error the bytes already read are discarded and the answer is none.
      bytes.truncate(got);
      answer = bytes;
    }
  }
  ::close(fd);
  return answer;
}

std::optional<QString> FileUtilities::findArrayEntryPreceedingIdentifier(const QStringList& list, const QString& identifier,
                                                                         bool exactMatch) {
  // Begins at 1 because the first entry has nothing before it. A match there is passed over and
  // the search goes on: for "a" in the list "a", "b", "a" the answer is "b".
  for (qsizetype i = 1; i < list.size(); ++i) {
    if (exactMatch ? list[i] == identifier : list[i].contains(identifier)) return list[i - 1];
  }
  return std::nullopt;
}

QString FileUtilities::resolvePath(const QString& path) {
  QString current = path;
  // Links are the aliases here; a chain longer than the kernel's own limit is a loop.
  for (int hops = 0; hops < 40; ++hops) {
    const QFileInfo info(current);
    // Looks at the last component only; links among the parent folders stay in the path. A
    // dangling link resolves to its missing target, since that is no link itself.
    if (!info.isSymLink()) return current;
    current = info.symLinkTarget();
    if (current.isEmpty()) return path;
  }
  Diagnostics::log(QStringLiteral("link loop at %1").arg(path));
  return path;
}

// --- Sizes

int64_t FileUtilities::findSizeOfFile(const QString& path) {
  const std::optional<struct stat> status = followedStatus(path);
  // An empty file and a missing one both give 0; callers that need the difference must test for
  // existence separately.
  return status ? int64_t(status->st_size) : 0;
}

uint64_t FileUtilities::sizeOfFileAtPath(const QString& path) {
  const std::optional<struct stat> status = followedStatus(path);
  return status ? uint64_t(status->st_size) : 0;
}

// Decimal megabytes of 1,000,000 bytes, not 1,048,576: 1,500,000 bytes give 1.5.
double FileUtilities::convertByteSizeToMegaBytes(int64_t bytes) { return double(bytes) / 1000000.0; }

double FileUtilities::rawSizeToMegaBytes(uint64_t bytes) { return double(bytes) / 1000000.0; }

QString FileUtilities::sizeDescriptionForFile(const QString& path) {
  double size = rawSizeToMegaBytes(sizeOfFileAtPath(path));
  QString unit = QStringLiteral("MB");
  // 2,500,000,000 bytes are 2500 MB and become "2.50 GB". There is no larger unit, and a missing
  // file reads "0.00 MB".
  if (size >= 1000.0) {
    size /= 1000.0;
    unit = QStringLiteral("GB");
  }
  return QString::asprintf("%.2f ", size) + unit;
}

bool FileUtilities::compareFileSize(const QString& source, const QString& destination) {
  const std::optional<struct stat> a = followedStatus(source);
  const std::optional<struct stat> b = followedStatus(destination);
  // Both files must be there; two missing files do not count as equal.
  return a && b && a->st_size == b->st_size;
}

bool FileUtilities::compareFileContents(const QString& source, const QString& destination) {
  const CommandResult result =
      CommandRunner::run(QStringLiteral("cmp"), {QStringLiteral("--"), source, destination}, kToolTimeoutMs);
  // Status 1 means "they differ"; anything else is trouble worth a line.
  if (result.started && !result.timedOut && result.exitCode > 1) {
    Diagnostics::log(QStringLiteral("cmp: %1").arg(QString::fromLocal8Bit(result.standardError).trimmed()));
  }
  // False covers both differing contents and a comparison that could not be made, so it does not
  // prove a difference.
  return result.succeeded();
}

// --- Tools

std::optional<QString> FileUtilities::executeTerminalCommand(const QString& toolPath, const QStringList& arguments,
                                                             int timeoutMs) {
  // The tool is looked for as a path, relative to the working directory if it has no leading
  // slash. A bare command name is not searched on PATH here; locateTool does that.
  if (toolPath.isEmpty() || !QFileInfo::exists(toolPath)) {
    Diagnostics::log(QStringLiteral("no tool at %1").arg(toolPath.isEmpty() ? QStringLiteral("(none)") : toolPath));
    return std::nullopt;
  }
  // An absolute path, so that what runs is what exists at the path, not a namesake on PATH.
  const CommandResult result = CommandRunner::run(absoluteForTool(toolPath), arguments, timeoutMs);
  if (!result.started || result.timedOut) {
    Diagnostics::log(QStringLiteral("Ex"));
    return std::nullopt;
  }
  std::optional<QString> text = strictUtf8(result.standardOutput);
  if (!text) return std::nullopt;
  // Lines are joined without a separator, so "a\nb\n" becomes "ab". It suits tools that answer
  // with one line.
  text->remove(QLatin1Char('\n'));
  return text;
}

std::optional<QString> FileUtilities::runTerminalCommand(const QString& toolPath, const QStringList& arguments) {
  return executeTerminalCommand(toolPath, arguments);
}

bool FileUtilities::terminalCommandPathIsAvailable(const QString& path) { return QFileInfo::exists(path); }

bool FileUtilities::runAppleScriptCommand(const QString& script) {
  // The text is a whole shell line, so file names placed in it must first go through
  // escapeCharachters, or spaces and quotes in them would change the command.
  const CommandResult result = ProcessUtilities::runShellLine(script);
  if (result.succeeded()) return true;
  if (result.started && !result.timedOut) {
    Diagnostics::log(QStringLiteral("shell line ended with status %1: %2")
                         .arg(result.exitCode)
                         .arg(QString::fromLocal8Bit(result.standardError).trimmed()));
  }
  return false;
}

std::optional<QString> FileUtilities::pathForTerminalCommand(const QString& name) {
  // whereis(1) takes no "--": a name that looks like an option cannot be asked.
  if (name.isEmpty() || name.startsWith(QLatin1Char('-'))) return std::nullopt;
  const CommandResult result = CommandRunner::run(kLocator, {QStringLiteral("-b"), name}, kLocatorTimeoutMs);
  if (!result.started || result.timedOut) {
    Diagnostics::log(QStringLiteral("Ex"));
    return std::nullopt;
  }
  // "name: /usr/bin/name /usr/sbin/name" on one line, or just "name:" when unknown.
  QString output = QString::fromLocal8Bit(result.standardOutput);
  output.remove(QLatin1Char('\n'));
  // Takes what follows the first colon; without a colon, mid(0) keeps the whole text. "cksum:
  // /usr/bin/cksum /opt/cksum" leads to "/usr/bin/cksum".
  const qsizetype colon = output.indexOf(QLatin1Char(':'));
  const QStringList found = output.mid(colon + 1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
  for (const QString& candidate : found) {
    // Skips pieces that are not absolute paths, such as the rest of a name that holds a colon
    // itself.
    if (candidate.startsWith(QLatin1Char('/'))) return candidate;
  }
  return std::nullopt;
}

QString FileUtilities::commandPathForMD5Checksum() { return locateTool(QStringLiteral("md5sum")); }

QString FileUtilities::commandPathForCRC32BitChecksum() { return locateTool(QStringLiteral("cksum")); }

bool FileUtilities::unlockFile(const QString& path) {
  // With -R a folder is changed together with everything below it. Linux lets only a privileged
  // process change this flag, and some file systems do not have it; chattr then fails and the
  // answer is false.
  const CommandResult result = CommandRunner::run(
      QStringLiteral("chattr"), {QStringLiteral("-R"), QStringLiteral("-i"), QStringLiteral("--"), path}, kToolTimeoutMs);
  if (result.succeeded()) return true;
  Diagnostics::log(QStringLiteral("Message: %1").arg(result.exitCode));
  return false;
}

// --- Checksums

std::optional<QString> FileUtilities::generateChecksumForFile(const QString& path, int checksumType) const {
  // The two types answer in different forms: MD5 is a digest alone, while type 1 is two numbers
  // with a space between them. Results can be compared only within one type.
  switch (checksumType) {
    case 0: return md5Checksum(path, md5Path_);
    case 1: return crc32BitChecksum(path, crc32Path_);
    default: return std::nullopt;
  }
}

std::optional<QString> FileUtilities::md5Checksum(const QString& path, const QString& /*commandPath*/) {
  // BRNChecksumUtility makes this digest without the tool path; oldMD5Checksum is the variant that
  // runs a tool. An empty digest stands for failure and becomes none.
  const QString digest = BRNChecksumUtility::md5ChecksumForFile(path);
  if (digest.isEmpty()) return std::nullopt;
  return digest;
}

std::optional<QString> FileUtilities::crc32BitChecksum(const QString& path, const QString& commandPath) {
  const QString tool = commandPath.isNull() ? commandPathForCRC32BitChecksum() : commandPath;
  // "CRC SIZE /path": an absolute path makes " /" the end of the two numbers.
  const std::optional<QString> output = executeTerminalCommand(tool, {QStringLiteral("--"), absoluteForTool(path)});
  if (!output) return std::nullopt;
  // The exit status is not passed on by executeTerminalCommand, so a missing marker is how a
  // failed run is noticed: cksum reports an unreadable file on standard error and prints no line
  // for it.
  const qsizetype marker = output->indexOf(QStringLiteral(" /"));
  if (marker < 0) {
    Diagnostics::log(QStringLiteral("%1 gave no checksum for %2").arg(tool, path));
    return std::nullopt;
  }
  // "12345 678 /card/clip.mov" gives "12345 678". The first " /" is the right one, as only the two
  // numbers stand before the path.
  return output->left(marker);
}

std::optional<QString> FileUtilities::oldMD5Checksum(const QString& path, const QString& commandPath) {
  const QString tool = commandPath.isNull() ? commandPathForMD5Checksum() : commandPath;
  // md5sum prints "MD5 (path) = digest" with --tag; the digest follows the
  // last "= ", as a name may hold "= " itself.
  const QStringList arguments = lastComponent(tool) == QLatin1String("md5sum")
                                    ? QStringList{QStringLiteral("--tag"), QStringLiteral("--"), path}
                                    : QStringList{path};
  const std::optional<QString> output = executeTerminalCommand(tool, arguments);
  if (!output) return std::nullopt;
  // In "MD5 (x= 1) = ab12" the first "= " belongs to the name and the last one leads to "ab12".
  // Tools not called md5sum get the path alone and must print this form on their own.
  const qsizetype marker = output->lastIndexOf(QStringLiteral("= "));
  if (marker < 0) {
    Diagnostics::log(QStringLiteral("%1 gave no checksum for %2").arg(tool, path));
    return std::nullopt;
  }
  return output->mid(marker + 2);
}
