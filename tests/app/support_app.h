#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

#include "app/FenloController.h"
#include "base/UserDefaults.h"
#include "support/TestSupport.h"

#include <ostream>

// Readable QString values in test failures.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace apptest {

// The build tree: FENLO_BINARY_DIR when set, else two levels above this
// test executable (build/tests/app).
QString buildDir();
// This process's environment for a fenlo (or its helpers) living in `home`
// (made here) with its settings in `settingsFile`.
QProcessEnvironment fenloEnvironment(const QString& home, const QString& settingsFile);

// Runs the event loop until `done` holds or `timeoutMs` passes; true when it held.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 30000);

// A short movie made with the ffmpeg tool (testsrc pattern, 25 fps).
bool makeClip(const QString& path, double seconds = 1.0, const QString& size = QStringLiteral("320x180"));

// A generator script of tests/fixtures run with python3 into `folder`;
// false (and the reason in `why`) when the script is not there.
bool runFixture(const QString& script, const QStringList& arguments, QString* why);

// One application home: a settings file, a thumbnails folder and a
// temporary root inside a private folder, and a controller on them with
// short watcher and stability intervals.
struct AppHome {
  testsupport::TempDir root;
  QString settingsPath = root.file(QStringLiteral("settings/Fenlo.json"));
  QString thumbnails = root.file(QStringLiteral("thumbnails"));
  QString temporary = root.file(QStringLiteral("tmp"));
  QString bundle = root.file(QStringLiteral("bundle"));
  std::unique_ptr<UserDefaults> store;
  std::unique_ptr<FenloController> controller;
  QStringList alerts;  // "title|message"
  // Answers the alerts that offer a choice; the default (first) button when empty.
  std::function<QString(const AlertPanel::Request& request)> answer;
  int playerLaunchWaitMs = 2000;  // per attempt at starting the separate player
  int playerCallTimeoutMs = 1000;  // per call to the separate player that waits
  std::function<void(const QString& path)> clipLoader;  // in place of the players when set
  // Answers "Copy Card To..." in the user's place; no folders (the user
  // cancels) when empty, so no dialog ever waits.
  FenloControllerOptions::DestinationChooser chooseDestinations;

  AppHome();
  // A fresh store on the same file and a controller set up as at start-up
  // (window, folders), not yet restored.
  FenloController& start(int watcherMs = 300, int stabilityMs = 200);
  // Stops the controller and its threads and closes the store (flushing it).
  void stop();
  QString folder(const QString& name) const;  // made on first use
};

}  // namespace apptest
