#include "formats/CardFolder.h"

#include <dirent.h>

#include "util/TreeWalker.h"

CardFolder::CardFolder(const QString& path) : path_(path) {
  const auto listed = TreeWalker::list(path, true);
  if (!listed) return;
  exists_ = true;
  for (const TreeWalker::Listed& entry : *listed) {
    const QString name = QString::fromStdString(entry.name);
    if (entry.type == DT_DIR) {
      folders_.append(name);
    } else if (entry.type == DT_REG || entry.type == DT_UNKNOWN) {
      names_.append(name);
      byUpperName_.insert(name.toUpper(), name);
    }
  }
}

std::optional<QString> CardFolder::file(const QString& name) const {
  const auto found = byUpperName_.constFind(name.toUpper());
  if (found == byUpperName_.constEnd()) return std::nullopt;
  return path_ + QLatin1Char('/') + *found;
}

QStringList CardFolder::filesEndingWith(const QString& suffix) const {
  QStringList files;
  for (const QString& name : names_) {
    if (name.endsWith(suffix, Qt::CaseInsensitive) && name.size() > suffix.size()) {
      files.append(path_ + QLatin1Char('/') + name);
    }
  }
  return files;
}
