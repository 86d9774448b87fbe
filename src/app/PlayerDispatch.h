#pragma once

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class BRNHDMovieController;
class BRNQTVideoWindowController;
class ComBrenlowFenloCommunicationProtocolInterface;
#include "probe/ClipPlan.h"

class QDBusPendingCall;
class QDBusServiceWatcher;
class QKeyEvent;
class QProcess;
class QTimer;
class UserDefaults;
class VolumeUtilities;

// The clip loader's collaborator: hands a clip to the in-process player
// window (P2) or to the separate player fenlo-player, and routes transport,
// size and panel commands to the player that took the last clip.
//
// The separate player is started on demand without blocking the main
// thread: each attempt launches the executable under the next registered
// name, watches the bus for that name and admits it only when its owner is
// the process just started; an attempt that does not register in time is
// killed and reaped. After kLaunchAttempts failures the user is told. One
// launch runs at a time; a load asked for meanwhile replaces the one waiting.
// A player whose name leaves the bus (or that does not answer in time) is
// forgotten, and the next load starts a new one.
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
  // recogniser reads the clip's facts on a worker thread. The newest choice wins.
  void loadClipAtPath(const QString& path);
  bool loadQuicktimeMovieAtPath(const QString& path);
  bool loadQuicktimeMovie(const ClipPlan& plan);
  bool canCommunicateWithDistributedPlayer() const;
  Player playerInUse() const { return inUse_; }
  bool isLaunching() const { return launching_; }
  int launchCounter() const { return launchCounter_; }
  // The running separate player, when there is one.
  QString playerBusName() const;
  qint64 playerProcessId() const;
  ComBrenlowFenloCommunicationProtocolInterface* distributedPlayer() const { return proxy_.get(); }
  BRNQTVideoWindowController* videoWindowController();  // made on first use

  void executePlaybackCommand(uint32_t command);
  void modifyPlayerSize(Size item);
  void setPlaybackControlsVisibility(bool visible);
  // Each toggle answers whether the panel is shown now (none when no player
  // shows a clip).
  std::optional<bool> toggleVideoWindowControls();
  std::optional<bool> toggleVideoPlayerTimecode();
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
  void startLaunch();
  void startAttempt();
  void attemptFailed(const QString& why);
  void playerRegistered();
  void endAttempt(bool keepProcess);
  void forgetPlayer(const QString& why, bool stopProcess);
  void watchCall(const QDBusPendingCall& call);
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

  // The separate player and its launch.
  std::unique_ptr<ComBrenlowFenloCommunicationProtocolInterface> proxy_;
  QString busName_;
  QPointer<QProcess> process_;
  QDBusServiceWatcher* nameWatch_ = nullptr;
  QTimer* attemptTimer_ = nullptr;
  bool launching_ = false;
  int attempts_ = 0;
  int launchCounter_ = 0;
  std::optional<ClipPlan> pending_;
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
};
