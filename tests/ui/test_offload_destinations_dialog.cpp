#include <QListWidget>
#include <QPushButton>

#include <gtest/gtest.h>

#include "ui/OffloadDestinationsDialog.h"

namespace {

QPushButton* button(const QDialog& dialog, const QString& text) {
  for (QPushButton* each : dialog.findChildren<QPushButton*>())
    if (each->text() == text) return each;
  return nullptr;
}

}  // namespace

// Copy waits for a folder; a folder is listed once and can be taken out again.
TEST(OffloadDestinationsDialog, ListsEachChosenFolderOnceAndCopiesOnlyWithOne) {
  OffloadDestinationsDialog dialog(nullptr, QStringLiteral("P2CARD"));
  QPushButton* copy = button(dialog, QStringLiteral("Copy"));
  QPushButton* remove = button(dialog, QStringLiteral("Remove"));
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(remove, nullptr);
  EXPECT_FALSE(copy->isEnabled());
  EXPECT_FALSE(remove->isEnabled());
  for (const char* folder : {"/media/a", "/media/b", "/media/a", ""}) dialog.addDestination(QString::fromUtf8(folder));
  EXPECT_EQ(dialog.destinations(), (QStringList{"/media/a", "/media/b"}));
  EXPECT_TRUE(copy->isEnabled());

  auto* list = dialog.findChild<QListWidget*>();
  ASSERT_NE(list, nullptr);
  list->item(0)->setSelected(true);
  ASSERT_TRUE(remove->isEnabled());
  remove->click();
  EXPECT_EQ(dialog.destinations(), QStringList{"/media/b"});

  // Not shown: a window of its own would take the X server's focus from
  // the window tests beside it.
  copy->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.destinations(), QStringList{"/media/b"});
}
