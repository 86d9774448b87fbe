/*
 * Lays out files, folders and symbolic links on disk for tests and turns absolute results back
 * into relative ones, naming the path concerned in each failure.
 */
#include "util/support_tree.h"

#include <unistd.h>

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include "support/TestSupport.h"

void makeTree(const QString& root, const QStringList& entries) {
  for (const QString& entry : entries) {
    const QString path = root + QLatin1Char('/') + entry;
    if (entry.endsWith(QLatin1Char('/'))) {
      // A fatal assertion leaves this function only; the calling test goes on.
      ASSERT_TRUE(QDir().mkpath(path)) << qPrintable(path);
    } else {
      QDir().mkpath(path.left(path.lastIndexOf(QLatin1Char('/'))));
      ASSERT_TRUE(testsupport::writeFile(path, entry.toUtf8())) << qPrintable(path);
    }
  }
}

void makeLink(const QString& target, const QString& path) {
  ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()), 0)
      << qPrintable(path);
}

QStringList relativeTo(const QString& root, const QStringList& paths) {
  QStringList out;
  for (const QString& path : paths) {
    EXPECT_TRUE(path.startsWith(root + QLatin1Char('/'))) << qPrintable(path);
    // The extra 1 drops the slash: "/t/a/b" below "/t" becomes "a/b".
    out.append(path.mid(root.size() + 1));
  }
  return out;
}
