// Release downloads from the tests' own loopback server.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTimer>

#include "support/QtPrinters.h"
#include "support/TestSupport.h"
#include "update/UpdateDownload.h"
#include "update/support_update.h"

using updatetest::ReleaseServer;

namespace {

QStringList entries(const QString& folder) {
  return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

struct Outcome {
  bool finished = false;
  bool failed = false;
  bool cancelled = false;
  QString path;
  QString reason;
  qint64 announced = -2;
  int progressSignals = 0;
};

Outcome download(const QUrl& url, const QString& folder, std::function<void(UpdateDownload&)> whileRunning = {}) {
  UpdateDownload transfer;
  Outcome run;
  QObject::connect(&transfer, &UpdateDownload::responseReceived, [&](qint64 length) { run.announced = length; });
  QObject::connect(&transfer, &UpdateDownload::progress, [&](qint64, qint64) { ++run.progressSignals; });
  QObject::connect(&transfer, &UpdateDownload::finished, [&](const QString& path) { run.finished = true; run.path = path; });
  QObject::connect(&transfer, &UpdateDownload::failed, [&](const QString& reason, bool cancelled) {
    run.failed = true;
    run.cancelled = cancelled;
    run.reason = reason;
  });
  QString reason;
  if (!transfer.start(url, folder, "Fenlo", &reason)) {
    run.failed = true;
    run.reason = reason;
    return run;
  }
  QSignalSpy done(&transfer, &UpdateDownload::finished);
  QSignalSpy failed(&transfer, &UpdateDownload::failed);
  if (whileRunning) whileRunning(transfer);
  for (int i = 0; i < 300 && done.isEmpty() && failed.isEmpty(); ++i) done.wait(100);
  return run;
}

TEST(UpdateDownload, WholeBodyBecomesTheFileNamedForTheAddress) {
  ReleaseServer server;
  ASSERT_TRUE(server.isRunning());
  testsupport::TempDir folder;
  const Outcome run = download(server.url("/release.tar.gz"), folder.path());
  ASSERT_TRUE(run.finished) << qPrintable(run.reason);
  EXPECT_EQ(run.path, folder.file("Fenlo.tar.gz"));
  EXPECT_EQ(run.announced, ReleaseServer::kBodyLength);
  EXPECT_EQ(testsupport::readFile(run.path), ReleaseServer::body());
  EXPECT_EQ(entries(folder.path()), QStringList{"Fenlo.tar.gz"}) << "no temporary file left";
  EXPECT_FALSE(QFileInfo(run.path).isExecutable());
}

TEST(UpdateDownload, ExistingFileIsKeptAndTheDownloadTakesAFreeName) {
  ReleaseServer server;
  ASSERT_TRUE(server.isRunning());
  testsupport::TempDir folder;
  ASSERT_TRUE(testsupport::writeFile(folder.file("Fenlo.dmg"), "the user's own file"));
  const Outcome run = download(server.url("/release"), folder.path());
  ASSERT_TRUE(run.finished) << qPrintable(run.reason);
  EXPECT_EQ(run.path, folder.file("Fenlo-2.dmg")) << "an address without extension falls back to .dmg";
  EXPECT_EQ(testsupport::readFile(folder.file("Fenlo.dmg")), "the user's own file");
}

TEST(UpdateDownload, IncompleteOrWrongAnswersLeaveNothing) {
  ReleaseServer server;
  ASSERT_TRUE(server.isRunning());
  struct Case {
    const char* path;
    const char* reason;
  };
  const Case cases[] = {
      {"/no-length", "did not announce the length"},
      {"/missing", "404"},
      {"/drop.tar.gz", ""},
      {"/to-remote", ""},  // a redirect to plain http elsewhere is refused
  };
  for (const Case& c : cases) {
    testsupport::TempDir folder;
    ASSERT_TRUE(testsupport::writeFile(folder.file("Fenlo.tar.gz"), "kept"));
    const Outcome run = download(server.url(c.path), folder.path());
    EXPECT_TRUE(run.failed) << c.path;
    EXPECT_FALSE(run.finished) << c.path;
    EXPECT_TRUE(run.reason.contains(c.reason)) << c.path << ": " << qPrintable(run.reason);
    EXPECT_EQ(entries(folder.path()), QStringList{"Fenlo.tar.gz"}) << c.path;
    EXPECT_EQ(testsupport::readFile(folder.file("Fenlo.tar.gz")), "kept");
  }
}

TEST(UpdateDownload, CancelRemovesTheTemporaryFile) {
  ReleaseServer server;
  ASSERT_TRUE(server.isRunning());
  testsupport::TempDir folder;
  const Outcome run = download(server.url("/slow.tar.gz"), folder.path(), [&](UpdateDownload& transfer) {
    QSignalSpy progress(&transfer, &UpdateDownload::progress);
    ASSERT_TRUE(progress.wait(10000));
    EXPECT_EQ(entries(folder.path()).size(), 1) << "the temporary file while receiving";
    transfer.cancel();
  });
  EXPECT_TRUE(run.cancelled);
  EXPECT_TRUE(entries(folder.path()).isEmpty());
}

TEST(UpdateDownload, OnlySecureAddressesAreFetched) {
  struct Case {
    const char* address;
    bool allowed;
  };
  const Case cases[] = {
      {"https://example.org/Fenlo.tar.gz", true}, {"http://example.org/Fenlo.tar.gz", false},
      {"http://127.0.0.1:8080/x", true},          {"http://[::1]:8080/x", true},
      {"http://localhost.example.org/x", false},  {"ftp://example.org/x", false},
      {"file:///etc/passwd", false},              {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(UpdateDownload::addressIsAllowed(QUrl(c.address)), c.allowed) << c.address;
  testsupport::TempDir folder;
  const Outcome refused = download(QUrl("http://192.0.2.1/Fenlo.tar.gz"), folder.path());
  EXPECT_TRUE(refused.failed);
  EXPECT_TRUE(entries(folder.path()).isEmpty());
}

TEST(UpdateDownload, FileNameTakesTheAddressExtension) {
  EXPECT_EQ(UpdateDownload::fileNameForAddress("Fenlo", QUrl("https://h/r/fenlo-2.0.tar.gz")), "Fenlo.tar.gz");
  EXPECT_EQ(UpdateDownload::fileNameForAddress("Fenlo", QUrl("https://h/r/fenlo-2.0.AppImage")), "Fenlo.AppImage");
  EXPECT_EQ(UpdateDownload::fileNameForAddress("Fenlo", QUrl("https://h/r/Fenlo.deb?x=1")), "Fenlo.deb");
  EXPECT_EQ(UpdateDownload::fileNameForAddress("Fenlo", QUrl("https://h/r/latest")), "Fenlo.dmg");
  EXPECT_EQ(UpdateDownload::fileNameForAddress("Fenlo", QUrl("https://h/r/x.../")), "Fenlo.dmg");
}

}  // namespace
