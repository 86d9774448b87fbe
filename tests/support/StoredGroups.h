#pragma once

// Groups to store, the library as the settings file holds it, and the test
// that kills a program while it saves, for the tests that save through the
// library alone and through the controller (only tests that link the
// library include this).
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QString>
#include <QThread>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <vector>

#include "base/UserDefaults.h"
#include "library/MovieGroup.h"
#include "library/MovieThumbnail.h"
#include "support/TestSupport.h"

namespace storedgroups {

// A group at `root` with `clips` clips named 1.MXF, 2.MXF, ... and their
// posters under /thumbs.
inline MovieGroupPtr groupAt(const QString& root, int clips) {
  auto group = MovieGroup::create();
  group->setRootPath(root);
  group->setGroupTitle(QFileInfo(root).fileName());
  MovieThumbnailList movies;
  for (int i = 1; i <= clips; ++i)
    movies.append(MovieThumbnail::create(QStringLiteral("/thumbs/%1.MXF").arg(i), QStringLiteral("%1/%2.MXF").arg(root).arg(i)));
  group->setGroupMovies(movies);
  return group;
}

// The stored library of the settings file at `path`, read as the file holds it.
inline QVariantMap libraryInFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QJsonDocument::fromJson(file.readAll()).object().toVariantMap().value("FenloMovieGroups").toMap();
}

// The settings file a kill test's child saves into; empty when this program
// does not run as that child.
inline QString saveLoopSettings() { return QString::fromLocal8Bit(qgetenv("FENLO_TEST_SAVE_LOOP")); }

// The child side of the kill test: stores 100 groups of 20 clips with
// `save`, says "ready", then stores them again and again, a clip more each
// round, until it is killed.
[[noreturn]] inline void saveGroupsUntilKilled(UserDefaults& store, const std::function<void(const MovieGroupPtr&)>& save) {
  std::vector<MovieGroupPtr> groups;
  for (int i = 0; i < 100; ++i) {
    groups.push_back(groupAt(QStringLiteral("/cards/G%1").arg(i), 20));
    save(groups.back());
  }
  store.synchronize();
  std::fputs("ready\n", stdout);
  std::fflush(stdout);
  for (int round = 0;; ++round) {
    for (auto& group : groups) {
      MovieThumbnailList movies = group->groupMovies();
      movies.append(MovieThumbnail::create("", QStringLiteral("/cards/extra%1.MXF").arg(round)));
      group->setGroupMovies(movies);
      save(group);
      store.synchronize();
    }
  }
}

// The parent side: runs this test program's `childTest` (whose body calls
// saveGroupsUntilKilled) eight times, kills it at a different point of its
// save cycle each run, and expects the whole library in the file each time.
inline void expectWholeLibraryAfterKills(const QString& childTest, QProcessEnvironment environment) {
  testsupport::TempDir dir;
  for (int run = 0; run < 8; ++run) {
    const QString settings = dir.file(QStringLiteral("Fenlo%1.json").arg(run));
    QProcess child;
    environment.insert(QStringLiteral("FENLO_TEST_SAVE_LOOP"), settings);
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + childTest});
    ASSERT_TRUE(child.waitForStarted());
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return child.readAllStandardOutput().contains("ready") || child.state() != QProcess::Running; }, 60000));
    QThread::msleep(30 + QRandomGenerator::global()->bounded(400));
    ::kill(pid_t(child.processId()), SIGKILL);
    child.waitForFinished();
    const QVariantMap library = libraryInFile(settings);
    ASSERT_EQ(library.size(), 100) << "run " << run;
    for (const QVariant& entry : library) ASSERT_GE(entry.toMap().size(), 5 + 20) << "run " << run;
    EXPECT_FALSE(QFileInfo::exists(settings + QStringLiteral(".bad")));
  }
}

}  // namespace storedgroups
