#pragma once

#include <QString>
#include <QStringList>

#include "update/BrenlowApplication.h"
#include "update/UpdatePrompter.h"
#include "update/VersionServerSettings.h"

namespace updatetest {

// The throwaway version server that run-tests starts, with this test
// program's own database and user (made once per process).
struct TestServer {
  bool available = false;
  QString skipReason;
  VersionServerSettings settings;  // TLS against the test CA
  QString otherCa;                 // a CA that signed nothing the server shows
  QString database;
};
const TestServer& versionServer();

#define FENLO_REQUIRE_VERSION_SERVER()                                              \
  do {                                                                              \
    if (!updatetest::versionServer().available)                                     \
      GTEST_SKIP() << qPrintable(updatetest::versionServer().skipReason);          \
  } while (0)

// A product with a chosen model identifier and local version.
class TestApplication : public BrenlowApplication {
 public:
  TestApplication(QString model, QString version) : model_(std::move(model)), version_(std::move(version)) {}
  unsigned application() const override { return 3; }
  QString applicationTitle() const override { return QStringLiteral("Fenlo"); }
  QString applicationId() const override { return model_; }
  QString downloadFilePath() const override { return address_; }
  QString homepage() const override { return QString(); }
  QString defaultLocation() const override { return QString(); }
  QString localVersion() const override { return version_; }
  void setDownloadAddress(const QString& address) { address_ = address; }

 private:
  QString model_;
  QString version_;
  QString address_;
};

// Records every alert as "title|message|buttons" and answers with the button
// a user would press: the answer queued for it, else the first button.
class RecordingPrompter : public UpdatePrompter {
 public:
  QString alert(const QString& title, const QString& message, const QStringList& buttons) override;
  void beginUpdateDownload() override { ++downloadsBegun; }

  QStringList answers;   // taken in order
  QStringList alerts;
  QStringList titles;
  bool calledOffMainThread = false;
  int downloadsBegun = 0;
};

}  // namespace updatetest

#include <QProcess>
#include <QUrl>

namespace updatetest {

// tests/fixtures/release_server.py on a loopback port, stopped with the object.
class ReleaseServer {
 public:
  static constexpr qint64 kBodyLength = 300000;
  ReleaseServer();
  ~ReleaseServer();
  bool isRunning() const { return port_ != 0; }
  QUrl url(const QString& path) const;
  // The body the server sends: byte i is i % 251.
  static QByteArray body();

 private:
  QProcess process_;
  quint16 port_ = 0;
};

}  // namespace updatetest
