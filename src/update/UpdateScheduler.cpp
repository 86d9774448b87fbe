/*
 * Runs an update check on a worker thread, one at a time, and shows its questions on the main
 * thread. start() claims running_ and launches processUpdateRequest(); ask() and beginDownload()
 * hand the prompter's calls to the main thread and wait for them. The thread clears running_ as
 * its last step, on which waitUntilIdle() and the next start() rely. Automatic checks stay silent
 * unless a critical update or a newer release turns up.
 */
#include "update/UpdateScheduler.h"

#include <QCoreApplication>
#include <QThread>

#include <exception>

#include "base/Diagnostics.h"
#include "base/MainThread.h"
#include "base/UserDefaults.h"
#include "update/BrenlowApplication.h"
#include "update/SoftwareUpdateRules.h"
#include "update/UpdatePreferences.h"
#include "update/UpdatePrompter.h"

namespace {
const QStringList kOk{QStringLiteral("OK")};
// The check compares the answer with "YES", so the label is part of the logic; other answers count
// as no.
const QStringList kYesNo{QStringLiteral("YES"), QStringLiteral("NO")};
}  // namespace

UpdateScheduler::UpdateScheduler(const BrenlowApplication& application, UserDefaults& defaults, UpdatePrompter& prompter,
                                 Options options)
    : application_(application), defaults_(defaults), prompter_(prompter), options_(std::move(options)) {
  UpdatePreferences::registerDefaultUpdatePreferences(defaults_);
}

// The worker uses this object's members, so it must have ended before they go.
UpdateScheduler::~UpdateScheduler() { waitUntilIdle(); }

bool UpdateScheduler::start(bool asked) {
  // exchange() tests and claims in one step; with a separate test two callers could both start a
  // check.
  if (running_.exchange(true)) {
    Diagnostics::log(QStringLiteral("an update check is already running; this one is not started"));
    return false;
  }
  std::lock_guard<std::mutex> lock(threadMutex_);
  // Assigning to a std::thread that is still joinable ends the program, so the old one is joined
  // first.
  if (worker_.joinable()) worker_.join();  // finished: running_ was clear
  worker_ = std::thread([this, asked] {
    // A std::exception leaving the thread function would end the program; here it is logged and
    // running_ is still cleared below.
    try {
      processUpdateRequest(asked);
    } catch (const std::exception& e) {
      Diagnostics::logException(e);
    }
    running_.store(false);
  });
  return true;
}

void UpdateScheduler::waitUntilIdle() {
  while (running_.load()) {
    // The worker may be waiting for an alert on this very thread, so events must go on being
    // handled; a plain join here would deadlock.
    if (QCoreApplication::instance() != nullptr && MainThread::isMainThread()) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    } else {
      QThread::msleep(5);
    }
  }
  std::lock_guard<std::mutex> lock(threadMutex_);
  if (worker_.joinable()) worker_.join();
}

QDateTime UpdateScheduler::now() const { return options_.now ? options_.now() : QDateTime::currentDateTimeUtc(); }

QString UpdateScheduler::ask(const QString& title, const QString& message, const QStringList& buttons) {
  return MainThread::runAndWait([&] { return prompter_.alert(title, message, buttons); });
}

void UpdateScheduler::beginDownload() {
  MainThread::runAndWait([this] { prompter_.beginUpdateDownload(); });
}

std::optional<QString> UpdateScheduler::updateFeeMessage(const VersionServer& server, const QString& serverVersion) const {
  const QString model = application_.applicationId();
  const QString local = application_.localVersion();
  // Local version "10.2" is looked up under "10". Without a fee type the charges are not
  // requested.
  const std::optional<QString> feeType = server.upgradeFeeType(model, SoftwareUpdateRules::feeBaseVersion(local));
  if (!feeType) return std::nullopt;
  return SoftwareUpdateRules::updateFeeMessage(feeType, server.charges(model), local, application_.applicationTitle(),
                                               serverVersion);
}

void UpdateScheduler::processUpdateRequest(bool asked) {
  const QString title = application_.applicationTitle();
  const QString local = application_.localVersion();
  const VersionServer server(options_.server ? *options_.server : VersionServerSettings::fromDefaults(defaults_));

  // With automatic checks turned off, an automatic check contacts nothing.
  if (!asked && !defaults_.boolForKey(UpdatePreferences::kAutomaticallyCheckForUpdates)) return;
  if (!server.settings().isConfigured()) {
    if (asked) {
      ask(SoftwareUpdateRules::noVersionServerTitle(), SoftwareUpdateRules::noVersionServerMessage(title), kOk);
    } else {
      Diagnostics::log(QStringLiteral("update check skipped: no version server is set (%1)").arg(UpdatePreferences::kServerHost));
    }
    return;
  }

  const QString model = application_.applicationId();
  // Comes before the interval and beta tests, so those cannot hold back a critical warning. Either
  // answer ends the check, and the stored date stays unchanged.
  if (server.criticalUpdateNeeded(model, local)) {
    if (ask(SoftwareUpdateRules::criticalUpdateTitle(), SoftwareUpdateRules::criticalUpdateMessage(title, local),
            kYesNo) == QLatin1String("YES")) {
      beginDownload();
    }
    return;
  }

  // The critical question is asked at every launch; the release only when due.
  if (!asked && !SoftwareUpdateRules::timeSinceLastUpdateCheckThresholdHasBeenSurpased(
                    defaults_.stringForKey(UpdatePreferences::kLastDateCheckedForUpdates),
                    defaults_.integerForKey(UpdatePreferences::kSoftwareUpdateInterval), now())) {
    return;
  }

  // A beta build is never offered a release.
  if (SoftwareUpdateRules::betaVersion(local)) {
    if (asked) ask(SoftwareUpdateRules::noNewVersionTitle(), SoftwareUpdateRules::noNewVersionMessage(title, local), kOk);
    return;
  }

  const std::optional<QString> serverVersion = server.serverVersion(model);
  // A missing answer leaves the stored date alone, so the next automatic check is not postponed.
  if (!serverVersion) {
    if (asked) ask(SoftwareUpdateRules::connectionErrorTitle(), SoftwareUpdateRules::connectionErrorMessage(title), kOk);
    return;
  }

  // Stored before the question, so a NO also counts as a check: with interval 0 the next automatic
  // offer comes after more than 86400 s.
  defaults_.setObject(SoftwareUpdateRules::dateText(now()), UpdatePreferences::kLastDateCheckedForUpdates);
  defaults_.synchronize();

  if (SoftwareUpdateRules::serverVersionIsMoreCurrentThanLocalVersion(*serverVersion, local)) {
    const std::optional<QString> fee = updateFeeMessage(server, *serverVersion);
    if (ask(SoftwareUpdateRules::offerTitle(), SoftwareUpdateRules::offerMessage(*serverVersion, title, local, fee),
            kYesNo) == QLatin1String("YES")) {
      beginDownload();
    }
    return;
  }
  if (asked) ask(SoftwareUpdateRules::noNewVersionTitle(), SoftwareUpdateRules::noNewVersionMessage(title, local), kOk);
}
