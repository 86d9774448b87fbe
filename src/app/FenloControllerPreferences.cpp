// The preferences window and the movie controller window: created with the
// main window, their changes and keys applied at once.
#include <QAction>
#include <QWidget>

#include "app/FenloController.h"
#include "app/FenloMainWindow.h"
#include "app/PlayerDispatch.h"
#include "base/UserDefaults.h"
#include "library/FenloPreferences.h"
#include "ui/FenloPreferencesController.h"
#include "ui_FenloMainWindow.h"
#include "updateui/BRNApplicationLauncherController.h"

void FenloController::setUpPreferences() {
  preferencesController_ = std::make_unique<FenloPreferencesController>(QStringLiteral("FenloPreferences"), userDefaults_);
  connect(preferencesController_.get(), &FenloPreferencesController::settingChanged, this,
          &FenloController::applyChangedSetting);
  connect(windowMain_->ui().actionPreferences, &QAction::triggered, this, &FenloController::toggleFenloPreferences);
}

void FenloController::toggleFenloPreferences() {
  if (preferencesController_) preferencesController_->toggleWindow();
}

// Settings read where they are used (imports, loads, update checks,
// launches) need nothing more; these change what is on show now.
void FenloController::applyChangedSetting(const QString& key) {
  if (key == FenloPreferences::kItemViewIndex) {
    loadItemViewForIndex(userDefaults_->integerForKey(FenloPreferences::kItemViewIndex));
  } else if (key == FenloPreferences::kThumbnailsFolder) {
    ensureThumbnailFolderExists();
  } else if (key.startsWith(QLatin1String("BRNHomepageFor")) && appLaunchController_) {
    appLaunchController_->updatePurchaseButton();
  }
}

void FenloController::rememberPanel(const QString& key, std::optional<bool> visible) {
  if (!visible || userDefaults_->boolForKey(key) == *visible) return;
  userDefaults_->setObject(*visible, key);
  synchronizeUserDefaults();
  if (preferencesController_) preferencesController_->reloadValues();
}

void FenloController::setUpMovieController() {
  movieController_ = std::make_unique<BRNHDMovieController>(QStringLiteral("HDVideoPlayer"));
  movieController_->setDelegate(this);
  // The window plays nothing itself: its actions drive the player in use.
  connect(movieController_.get(), &BRNHDMovieController::transportActionRequested, this, [this](const QString& action) {
    static const std::pair<const char*, uint32_t> commands[] = {
        {"togglePlayState", 0},     {"setPlaybackRate:0", 1}, {"stepToNextFrame", 2}, {"stepToPreviousFrame", 3},
        {"shuttleForward", 4},      {"shuttleReverse", 5},    {"jumpToBeginning", 6}, {"jumpToEnd", 7},
    };
    for (const auto& [name, command] : commands)
      if (action == QLatin1String(name)) executePlaybackCommand(command);
  });
  // Its controls work while a player shows a clip.
  connect(dispatch_.get(), &PlayerDispatch::clipLoaded, movieController_.get(),
          [this] { movieController_->setEnabledStateForPlaybackControls(true); });
  const auto disable = [this] {
    if (dispatch_->playerInUse() == PlayerDispatch::Player::None) movieController_->setEnabledStateForPlaybackControls(false);
  };
  connect(dispatch_.get(), &PlayerDispatch::playerWindowClosed, movieController_.get(), disable);
  connect(dispatch_.get(), &PlayerDispatch::playerLost, movieController_.get(), disable);
  connect(windowMain_->ui().actionShowMovieController, &QAction::triggered, this, &FenloController::showMovieController);
}

void FenloController::showMovieController() {
  if (!movieController_) return;
  QWidget* window = movieController_->window();
  window->show();
  window->raise();
  window->activateWindow();
}
