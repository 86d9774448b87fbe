#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <ctime>

// What a card holds for a copy, listed once without following any link:
// its files (with what tells their holes and further names), its folders
// and links, and what of it cannot be copied. The folder "ascmhl" at its
// top is a history, never part of the card.
struct CardSource {
  struct File {
    QString relativePath;
    qint64 size = 0;
    bool sparse = false;  // fewer blocks than its size: holes are looked for
    QString hardLinkOf;   // another name of the same file, listed before this one
  };
  struct Link {
    QString relativePath;
    QByteArray target;  // the link's own text, never followed
    struct timespec modified {};
  };
  struct Problem {
    QString path;  // relative to the card
    QString message;
  };

  QList<File> files;
  QStringList folders;
  QList<Link> links;
  QList<Problem> problems;
  qint64 hardLinks = 0;    // files that are further names of one listed before
  qint64 sparseFiles = 0;  // files with holes, each counted once

  static CardSource list(const QString& folder);
  // A link's own text; empty when it cannot be read.
  static QByteArray linkText(int folderFd, const char* name);
};
