#pragma once

#include <QString>
#include <QStringList>

// Builds a small tree below root: an entry ending with "/" is a folder, any
// other a file holding its own name (so sizes are known).
void makeTree(const QString& root, const QStringList& entries);
// A symbolic link at path pointing at target.
void makeLink(const QString& target, const QString& path);
// The paths below root, relative, as `find` lists them (sorted), for checks.
QStringList relativeTo(const QString& root, const QStringList& paths);

#include <ostream>

// Readable failure messages for texts and lists.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QStringList& list, std::ostream* out) {
  *out << '{';
  for (qsizetype i = 0; i < list.size(); ++i) *out << (i ? ", \"" : "\"") << list[i].toStdString() << '"';
  *out << '}';
}
