#include <QDir>
#include <QTimer>

#include <gtest/gtest.h>

#include "support/TestSupport.h"
#include "ui/FileOrFolderDialog.h"

using testsupport::TempDir;
using testsupport::writeFile;

// The import's open panel answers a folder or a file, whichever is chosen.
TEST(FileOrFolderDialog, OpenAnswersTheHighlightedFolderOrFile) {
  TempDir dir;
  ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("CARD 01")));
  ASSERT_TRUE(writeFile(dir.file(QStringLiteral("clip.mov")), "x"));
  const struct {
    QString name;
    QString expected;
  } cases[] = {{QStringLiteral("CARD 01"), dir.file(QStringLiteral("CARD 01"))},
               {QStringLiteral("clip.mov"), dir.file(QStringLiteral("clip.mov"))}};
  for (const auto& c : cases) {
    FileOrFolderDialog dialog(nullptr, QStringLiteral("Please select a movie file or a directory containing movie files."));
    dialog.setDirectory(dir.path());
    dialog.selectFile(c.name);
    QTimer::singleShot(0, &dialog, [&dialog] { dialog.accept(); });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted) << qPrintable(c.name);
    EXPECT_EQ(dialog.chosenPath(), c.expected);
  }
}
