#pragma once

#include <QDateTime>
#include <QHash>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "app/SeparatePlayerLauncher.h"
#include "probe/ClipPlan.h"

class BRNHDMovieController;
class BRNQTVideoWindowController;
class ComBrenlowFenloCommunicationProtocolInterface;
class QDBusPendingCall;
class QKeyEvent;
class UserDefaults;
class VolumeUtilities;

// The clip loader's collaborator: hands a clip's plan to the in-process
// player window (P2) or to the separate player fenlo-player, and routes
// transport, size and panel commands to the player that took the last clip.
//
// The separate player is started and watched by a SeparatePlayerLauncher;
// after its last failed attempt the user is told. One launch runs at a time;
// a load asked for meanwhile replaces the one waiting. A player that is
// forgotten is replaced by the next load.
class PlayerDispatch : public QObject {
  Q_OBJECT

 public:
  enum class Player { None, InProcess, Separate };
  // The six size items of the Playback menu.
  enum class Size { HalfSize, ActualSize, DoubleSize, FitToScreen, FullScreen, HalfScreen };
  using AlertHandler = std::function<void(const QString& title, const QString& message)>;

  static constexpr int kLaunchAttempts = 5;
  static const QString kLaunchFailedTitle;    // "Player Not Started"
  static const QString kLaunchFailedMessage;  // "The player could not be started."
  static const QString kNotPlayedTitle;       // "Clip Not Played"
  static const QString kNotPlayedMessage;     // "“%1” cannot be played: ..."

  struct Options {
    QString playerExecutable;      // fenlo-player
    QString registeredNamePrefix;  // "Fenlo Player"
    int launchWaitMs = 2000;       // per attempt
    int callTimeoutMs = 1000;      // any call that waits for an answer
    AlertHandler alert;
    // Opens a clip in the in-process window (its own open when unset); a
    // false answer sends the clip to the separate player.
    std::function<bool(BRNQTVideoWindowController& window, const ClipPlan& plan)> openInProcess;
  };

  PlayerDispatch(UserDefaults& defaults, Options options, QObject* parent = nullptr);
  ~PlayerDispatch() override;

  // The start label as a frame count at the nominal rate, with the plan's
  // drop-frame counting.
  static int32_t startFrameCount(const ClipPlan& plan);

  // A planned clip, to the player its family goes to (a P2 clip to the
  // window of this process first).
  void loadClip(const ClipPlan& plan);
  // A chosen clip: a P2 clip loads in the window at once; for any other the
  // separate player's launch (when none runs) starts now while the
  // recogniser reads the clip's facts on a worker thread. The newest choice
  // wins. A shot the camera split across files names its parts (path
  // first), which play as one movie.
  // Files of the shot that are not there are named in its metadata.
  void loadClipAtPath(const QString& path, const QStringList& parts = {}, const QStringList& missingParts = {});
  // A clip's proxy, planned with the clip's start timecode, to the player
  // the clip goes to.
  // A shot's proxies, one for each of its parts, play as one shot.
  void loadProxyOfClip(const QString& clipPath, const QString& proxyPath, const QStringList& clipParts = {},
                       const QStringList& proxyParts = {});
  // Starts the separate player before any choice (when the window opens),
  // so that the first choice loads into a running player. A launch that
  // gives up here tells no one while no clip waits for it: the next choice
  // launches again.
  void startSeparatePlayerAhead();
  // With this on, a separate player that ends by itself (not told to by
  // killCommunication) after it has run at least runningMs is started
  // again ahead of the next choice; one that ends sooner is not (a player
  // that cannot run is not launched over and over).
  void setStartAgainWhenLost(bool on, int runningMs = 10000) {
    startAgainWhenLost_ = on;
    runningBeforeStartingAgainMs_ = runningMs;
  }
  bool loadQuicktimeMovieAtPath(const QString& path);
  bool loadQuicktimeMovie(const ClipPlan& plan);
  bool canCommunicateWithDistributedPlayer() const;
  Player playerInUse() const { return inUse_; }
  bool isLaunching() const { return launcher_->isLaunching(); }
  int launchCounter() const { return launcher_->launchCounter(); }
  // The running separate player, when there is one.
  QString playerBusName() const;
  qint64 playerProcessId() const;
  ComBrenlowFenloCommunicationProtocolInterface* distributedPlayer() const { return proxy(); }
  BRNQTVideoWindowController* videoWindowController();  // made on first use

  void executePlaybackCommand(uint32_t command);
  void modifyPlayerSize(Size item);
  void setPlaybackControlsVisibility(bool visible);
  // Each toggle answers whether the panel is shown now (none when no player
  // shows a clip).
  std::optional<bool> toggleVideoWindowControls();
  std::optional<bool> toggleVideoPlayerTimecode();
  // "View as Rec.709" flipped and remembered in the settings, for both
  // players (the one not in use takes it at its next clip); the new state.
  bool toggleViewAsRec709();
  std::optional<bool> toggleMovieProperties();
  void playerKeyPressed(QKeyEvent* event, BRNHDMovieController* sender);
  // At quit: the separate player is told to stop and forgotten.
  void killCommunication();

 Q_SIGNALS:
  void playerStarted(const QString& busName);
  void playerLost();
  void launchFailed();
  void clipLoaded(const QString& path);
  // The separate player drew the first frame of a clip it loaded.
  void firstFrameShown(const QString& path);
  // The user closed the window of the player in use: later commands go nowhere.
  void playerWindowClosed();

 private:
  void loadIntoSeparatePlayer(const ClipPlan& clip);
  void askPlayerDetails(const ClipPlan& clip, quint64 load);
  void playerRegistered(const QString& busName);
  void launchGaveUp();
  ComBrenlowFenloCommunicationProtocolInterface* proxy() const { return launcher_->proxy(); }
  void watchCall(const QDBusPendingCall& call) { launcher_->watchCall(call); }
  void applyPanelSettings(Player player);
  // The player in use lost its window to the user.
  void windowClosed(Player player);
  // The facts read for the path before, while its file is unchanged.
  std::optional<ClipPlan> knownFacts(const QString& path) const;
  void rememberFacts(const ClipPlan& request);
  void inProcessFailed(const QString& path);
  // The metadata read after a clip's load went out.
  void metadataRead(const ClipPlan& clip);

  UserDefaults& defaults_;
  Options options_;
  std::unique_ptr<BRNQTVideoWindowController> videoWindow_;
  Player inUse_ = Player::None;

  SeparatePlayerLauncher* launcher_ = nullptr;  // a child: the separate player and its launch
  std::optional<ClipPlan> pending_;
  bool launchAhead_ = false;  // the launch under way was started with no clip asked for
  bool startAgainWhenLost_ = false;
  int runningBeforeStartingAgainMs_ = 10000;
  bool toldToEnd_ = false;    // killCommunication ended the player last
  QElapsedTimer playerRunning_;  // since the running player registered
  // What this side last set on the separate player's panels (the protocol
  // sets them; it does not say how they are).
  bool separateMetadataVisible_ = false;
  bool separateTimecodeVisible_ = false;
  bool separateControlsVisible_ = false;
  quint64 loadGeneration_ = 0;  // the load whose answers still count
  quint64 requestSerial_ = 0;   // the newest clip chosen
  quint64 failedRequests_ = 0;  // choices made before the last failed launch
  struct KnownFacts {
    ClipPlan request;
    qint64 size = -1;
    QDateTime modified;
  };
  QHash<QString, KnownFacts> facts_;
  std::optional<ClipPlan> inProcessClip_;  // the P2 clip the window took last
  quint64 inProcessSerial_ = 0;                // and the choice it was
  std::optional<std::pair<QString, quint64>> metadataAwaited_;  // path and load sent without metadata
  std::optional<std::pair<QString, quint64>> playWhenShown_;    // path and load to play once shown
};
