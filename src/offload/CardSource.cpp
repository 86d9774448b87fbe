#include "offload/CardSource.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <utility>

#include "offload/AscMhlHistory.h"
#include "util/TreeWalker.h"

namespace {

QString errnoText(int error) { return QString::fromLocal8Bit(strerror(error)); }

// Every name in a folder, whatever its bytes.
qint64 entryCount(const QString& folder) {
  DIR* dir = ::opendir(QFile::encodeName(folder).constData());
  if (dir == nullptr) return 0;  // the walk has told that it cannot be read
  qint64 count = 0;
  while (const struct dirent* entry = ::readdir(dir)) {
    const char* name = entry->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    ++count;
  }
  ::closedir(dir);
  return count;
}

}  // namespace

QByteArray CardSource::linkText(int folderFd, const char* name) {
  QByteArray text(4096, Qt::Uninitialized);
  const ssize_t length = ::readlinkat(folderFd, name, text.data(), size_t(text.size()));
  if (length < 0 || length >= text.size()) return {};
  text.truncate(length);
  return text;
}

CardSource CardSource::list(const QString& folder) {
  CardSource card;
  std::map<QString, qint64> visited;  // entries the walk showed, by folder ("" for the card's own)
  std::map<std::pair<dev_t, ino_t>, QString> firstNames;  // of files with more than one name
  const bool whole = TreeWalker::walk(folder, [&](const TreeWalker::Entry& entry) {
    const QString relative = TreeWalker::decode(entry.relativePath);
    const qsizetype slash = relative.lastIndexOf(QLatin1Char('/'));
    ++visited[slash < 0 ? QString() : relative.left(slash)];
    if (entry.depth == 1 && relative == QLatin1String(AscMhlHistory::kFolderName))
      return TreeWalker::Action::SkipChildren;
    struct stat status {};
    if (entry.type == DT_DIR) {
      card.folders.append(relative);
      return TreeWalker::Action::Continue;
    }
    if (entry.type == DT_LNK) {
      // A link is part of the card as a link: its text is copied, whatever it
      // points at, and never followed (a folder link would copy what is not
      // on the card, or loop).
      const QByteArray target = linkText(entry.parentFd, entry.name);
      if (target.isEmpty() || !TreeWalker::ownStatus(entry, status))
        card.problems.append({relative, QStringLiteral("is a link that cannot be read: %1").arg(errnoText(errno))});
      else
        card.links.append({relative, target, status.st_mtim});
      return TreeWalker::Action::Continue;
    }
    if (!TreeWalker::ownStatus(entry, status)) {
      card.problems.append({relative, QStringLiteral("cannot be read: %1").arg(errnoText(errno))});
      return TreeWalker::Action::Continue;
    }
    if (!S_ISREG(status.st_mode)) {
      card.problems.append({relative, QStringLiteral("is not a regular file; not copied")});
      return TreeWalker::Action::Continue;
    }
    File file{relative, qint64(status.st_size), qint64(status.st_blocks) * 512 < qint64(status.st_size), {}};
    if (status.st_nlink > 1) {
      const auto [first, added] = firstNames.try_emplace({status.st_dev, status.st_ino}, relative);
      if (!added) {
        file.hardLinkOf = first->second;
        ++card.hardLinks;
      }
    }
    if (file.sparse && file.hardLinkOf.isEmpty()) ++card.sparseFiles;
    card.files.append(file);
    return TreeWalker::Action::Continue;
  });
  if (!whole) card.problems.append({{}, QStringLiteral("a folder of the source could not be read")});
  // The walk leaves out names it cannot give as text (not UTF-8, too long):
  // such a file would not be copied, so the card is not safe to format.
  QStringList listed{QString()};
  listed += card.folders;
  for (const QString& each : listed) {
    const qint64 left = entryCount(folder + (each.isEmpty() ? QString() : QLatin1Char('/') + each)) - visited[each];
    if (left > 0)
      card.problems.append({each, QStringLiteral("holds %1 name%2 that cannot be copied (not UTF-8, or too long)")
                                      .arg(left)
                                      .arg(left == 1 ? "" : "s")});
  }
  return card;
}
