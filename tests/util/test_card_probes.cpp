/*
 * Checks how removable drives are recognised, probed for camera folders, ejected and renamed
 * without real hardware. The fixture creates two equal trees, writes an environment that tells
 * them apart, and puts it in force for the length of one test. The tests then call
 * DirectoryUtilities, which gets no environment as an argument and so has to see the injected one
 * through the scope object.
 */
#include <QDir>

#include <gtest/gtest.h>

#include "base/Diagnostics.h"
#include "platform/VolumeSource.h"
#include "support/TestSupport.h"
#include "util/DirectoryUtilities.h"
#include "util/support_tree.h"

using testsupport::TempDir;

// A temporary folder poses as a mounted card through an injected mount table
// and /sys look-alike; a second one as a fixed disk holding the same layout.
class CardProbe : public ::testing::Test {
 protected:
  // The environment names both trees and the scope is built from the stored environment, so the
  // steps must stay in this order.
  void SetUp() override {
    // The name holds a space, so the expectations on card_ also show that such a path comes back
    // from the mount table unaltered.
    card_ = work_.file(QStringLiteral("media/CARD 01"));
    disk_ = work_.file(QStringLiteral("media/DISK"));
    // Equal contents on both roots mean that a different answer can only stem from the mount data.
    for (const QString& root : {card_, disk_}) {
      makeTree(root, {QStringLiteral("DCIM/100GOPRO/GOPR0001.MP4"), QStringLiteral("CONTENTS/VIDEO/0001AB.MXF")});
    }
    QDir().mkpath(work_.file(QStringLiteral("env")));
    environment_.emplace(VolumeSource::writeFakeEnvironment(work_.file(QStringLiteral("env")), {card_}, {disk_}));
    scope_.emplace(*environment_);
  }

  TempDir work_;
  QString card_;
  QString disk_;
  std::optional<VolumeEnvironment> environment_;
  // Members are destroyed in reverse order, so the scope ends before the environment it was built
  // from and before the temporary folder.
  std::optional<VolumeSource::ScopedEnvironment> scope_;
};

TEST_F(CardProbe, TheFakeCardIsTheOnlyRemovableDrive) {
  EXPECT_EQ(DirectoryUtilities::removableDrives(), QStringList{card_});
  // The root file system belongs to the local volumes too and comes first.
  EXPECT_EQ(DirectoryUtilities::localVolumes(), (QStringList{QStringLiteral("/"), card_, disk_}));
  EXPECT_TRUE(DirectoryUtilities::driveIsRemovable(card_));
  // Compared as texts: no trailing slash, no folder inside the card.
  EXPECT_FALSE(DirectoryUtilities::driveIsRemovable(card_ + QLatin1Char('/')));
  EXPECT_FALSE(DirectoryUtilities::driveIsRemovable(card_ + QStringLiteral("/DCIM")));
  EXPECT_FALSE(DirectoryUtilities::driveIsRemovable(disk_));
}

TEST_F(CardProbe, RemovableProbeAsksOnlyMountedCards) {
  EXPECT_TRUE(DirectoryUtilities::removableDriveHasFilesContainingSubPath(card_, QStringLiteral("GOPRO"), true));
  EXPECT_TRUE(DirectoryUtilities::removableDriveHasFilesContainingSubPath(card_, QStringLiteral("/CONTENTS/VIDEO"), true,
                                                                          QStringLiteral(".MXF")));
  // With false the sub-path may lie anywhere in the path, and the extension matches whatever its
  // case: .mp4 finds GOPR0001.MP4.
  EXPECT_TRUE(DirectoryUtilities::removableDriveHasFilesContainingSubPath(card_, QStringLiteral("/DCIM/"), false,
                                                                          QStringLiteral(".mp4")));
  EXPECT_FALSE(DirectoryUtilities::removableDriveHasFilesContainingSubPath(card_, QStringLiteral("/BPAV/CLPR/"), false,
                                                                           QStringLiteral(".MP4")));
  // Same layout, but not a mount point of removable media.
  EXPECT_FALSE(DirectoryUtilities::removableDriveHasFilesContainingSubPath(disk_, QStringLiteral("GOPRO"), true));
  EXPECT_FALSE(DirectoryUtilities::removableDriveHasFilesContainingSubPath(card_ + QStringLiteral("/DCIM"),
                                                                           QStringLiteral("GOPRO"), true));
  // The plain folder probe finds the same files on the fixed disk, so the refusal above comes from
  // the drive check.
  EXPECT_TRUE(DirectoryUtilities::directoryPathHasFilesContainingSubPath(disk_, QStringLiteral("GOPRO"), true));
}

TEST_F(CardProbe, EjectAndRenameWithoutADiskServiceAnswerNo) {
  DiagnosticsCapture capture;
  EXPECT_FALSE(DirectoryUtilities::ejectDrive(QStringLiteral("NO SUCH CARD")));
  EXPECT_TRUE(capture.contains(QStringLiteral("no volume is named NO SUCH CARD")));
  EXPECT_EQ(DirectoryUtilities::renameDrive(QStringLiteral("BAD:NAME"), QStringLiteral("CARD 01")), std::nullopt);
  EXPECT_EQ(DirectoryUtilities::renameDrive(QStringLiteral("CARD 02"), QStringLiteral("CARD 01")), std::nullopt);
  EXPECT_TRUE(capture.contains(QStringLiteral("no disk service")));
}
