#pragma once

// Groups to store and the library as the settings file holds it, for the
// tests that save through the library alone and through the controller.
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QVariantMap>

#include "library/MovieGroup.h"
#include "library/MovieThumbnail.h"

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

}  // namespace storedgroups
