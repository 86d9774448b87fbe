#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "update/VersionServer.h"

class BrenlowApplication;
class UpdatePrompter;
class UserDefaults;

// Runs update checks on a worker thread, one at a time, so no exchange with
// the version server ever blocks the window; alerts go to the prompter on the
// main thread while the worker waits.
class UpdateScheduler {
 public:
  struct Options {
    // The version server; read from the settings at each check when unset.
    std::optional<VersionServerSettings> server;
    std::function<QDateTime()> now;  // the current time when empty
  };

  UpdateScheduler(const BrenlowApplication& application, UserDefaults& defaults, UpdatePrompter& prompter,
                  Options options = {});
  ~UpdateScheduler();
  UpdateScheduler(const UpdateScheduler&) = delete;
  UpdateScheduler& operator=(const UpdateScheduler&) = delete;

  // Start a check on the worker thread; false (logged) while one runs.
  bool runAutoCheckForUpdates() { return start(false); }
  bool manuallyRequestACheckForUpdates() { return start(true); }
  bool start(bool asked);
  bool isRunning() const { return running_.load(); }
  // Waits for a running check, serving the main thread's events meanwhile.
  void waitUntilIdle();

  // The whole check on the calling thread (the worker's body).
  void processUpdateRequest(bool asked);
  std::optional<QString> updateFeeMessage(const VersionServer& server, const QString& serverVersion) const;

 private:
  QString ask(const QString& title, const QString& message, const QStringList& buttons);
  void beginDownload();
  QDateTime now() const;

  const BrenlowApplication& application_;
  UserDefaults& defaults_;
  UpdatePrompter& prompter_;
  Options options_;
  std::atomic<bool> running_{false};
  std::mutex threadMutex_;
  std::thread worker_;
};
