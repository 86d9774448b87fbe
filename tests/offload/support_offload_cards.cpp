/*
 * Builds a throwaway camera card for a test and reads back what a card or its copy holds. makeCard
 * puts the card in the test's own directory, so changes made by one test never reach another.
 * Files and links are described apart: contents maps relative paths to SHA-1 digests, and
 * ownLinkText gives the raw text of one link, so card and copy compare by value.
 */
#include "offload/support_offload_cards.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace offloadcards {

std::map<std::string, std::string> contents(const QString& folder) {
  std::map<std::string, std::string> files;
  QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    const QString relative = QDir(folder).relativeFilePath(path);
    // The Files filter also returns a link to a file, and System a broken one. Without this skip
    // LAST.TXT would be hashed through its target.
    if (relative.startsWith(QLatin1String("ascmhl/")) || QFileInfo(path).isSymLink()) continue;
    files[relative.toStdString()] =
        QCryptographicHash::hash(testsupport::readFile(path), QCryptographicHash::Sha1).toHex().toStdString();
  }
  return files;
}

// A null target stands for the test's own "outside" folder. "../LASTCLIP.TXT" resolves from
// CONTENTS, so it names the file in the card's root.
const char* const kCardLinks[3][2] = {
    {"LINKED", nullptr}, {"CONTENTS/LAST.TXT", "../LASTCLIP.TXT"}, {"CONTENTS/GONE", "NO_SUCH_CLIP"}};

QByteArray ownLinkText(const QString& path) {
  char text[4096];
  // readlink adds no terminating zero, so the length must come from its result. A failure gives an
  // empty array.
  const ssize_t length = ::readlink(QFile::encodeName(path).constData(), text, sizeof text);
  return length < 0 ? QByteArray() : QByteArray(text, length);
}

QString makeCard(const testsupport::TempDir& dir) {
  // Generated once per run, copied for each test (the tests change their card).
  static testsupport::TempDir generated;
  static const bool made = [] {
    testsupport::runTool(QStringLiteral("python3"), {testsupport::fixtureScript(QStringLiteral("cards_p2_sony.py")),
                                                     generated.file(QStringLiteral("gen"))});
    return true;
  }();
  Q_UNUSED(made);
  // The directory exists already, so cp creates gen inside it; -a keeps times and attributes.
  testsupport::runTool(QStringLiteral("cp"), {QStringLiteral("-a"), generated.file(QStringLiteral("gen")), dir.path()});
  const QString card = dir.file(QStringLiteral("gen/P2CARD"));
  EXPECT_TRUE(QFileInfo(card).isDir());
  testsupport::writeFile(card + QStringLiteral("/.camera_state"), "hidden but part of the card");
  QDir().mkpath(card + QStringLiteral("/CONTENTS/EMPTY"));
  QDir().mkpath(dir.file(QStringLiteral("outside")));
  testsupport::writeFile(dir.file(QStringLiteral("outside/not-on-card.bin")), "x");
  for (const auto& [name, target] : kCardLinks) {
    const QByteArray text = target ? QByteArray(target) : QFile::encodeName(dir.file(QStringLiteral("outside")));
    EXPECT_EQ(::symlink(text.constData(), QFile::encodeName(card + QLatin1Char('/') + QLatin1String(name)).constData()), 0);
  }
  return card;
}

QStringList manifests(const QString& copy) {
  // Names start with a zero-padded number (0001_, 0002_), so name order is age order. A missing
  // ascmhl folder gives an empty list.
  return QDir(copy + QStringLiteral("/ascmhl")).entryList({QStringLiteral("*.mhl")}, QDir::Files, QDir::Name);
}

XmlNode child(const XmlNode& node, const char* name) {
  for (const XmlNode& each : node.children())
    if (each.isElement() && each.name() == QLatin1String(name)) return each;
  return {};
}

QString offloadTool() { return testsupport::binaryDir() + QStringLiteral("/src/cli/fenlo-offload"); }

}  // namespace offloadcards
