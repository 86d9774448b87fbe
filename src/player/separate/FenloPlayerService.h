#pragma once

#include <QDBusContext>
#include <QDBusObjectPath>
#include <QObject>
#include <QTimer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <array>
#include <optional>

#include <memory>

class BRNQTVideoWindowController;
class MovieDetailsObject;
class QTMovie;
class QDBusServiceWatcher;

// The separate player's root object: serves the communication protocol at
// "/" under the player's bus name, for its controller alone. Calls from any
// other connection are refused with AccessDenied and a log line. The player
// ends when the controller's connection leaves the bus or sends
// killCommunication.
class FenloPlayerService : public QObject, protected QDBusContext {
  Q_OBJECT

 public:
  // The environment variable naming a connection that may also read playerState.
  static constexpr const char* kObserverVariable = "FENLO_PLAYER_OBSERVER_BUS_NAME";

  FenloPlayerService(const QString& registeredName, const QString& controllerName, QObject* parent = nullptr);
  ~FenloPlayerService() override;

  // Takes the bus name; false (logged) when the controller is not on the
  // bus or the name cannot be had.
  bool start();
  QString busName() const { return busName_; }

 public Q_SLOTS:
  // The protocol, called through the generated adaptor.
  QDBusObjectPath detailsForMovie(const QString& path);
  double frameRateForMovie(const QString& path);
  void setMovieDetails(const QVariantMap& details);
  void setStartTimecode(const QString& timecode);
  void setCaptureEncoding(const QString& path, const QString& gamma, const QString& gamut);
  void setViewAsRec709(bool on);
  bool loadVideoFileAtPath(const QString& path, uint preferredCodecLibrary, const QStringList& audioFiles,
                           int frameOffset, const QStringList& frameSeries, const QString& startTimecode,
                           double frameRate);
  bool loadVideoFileAtURL(const QString& url);
  void forceAppToFront();
  void setPlayerControlsVisibility(bool visible);
  void setTimecodeVisibility(bool visible);
  void setMetadataVisibility(bool visible);
  void togglePlayerControls();
  void toggleTimecodePanelVisibility();
  void executePlaybackCommand(uint command);
  void resizeMovieAsPercentageOfNativeSize(double fraction);
  void fitDisplaySizeToScreen();
  void fitDisplaySizeToHalfScreen();
  void toggleFullScreen();
  void playLoadedMovie();
  void killCommunication();
  QVariantMap playerState();

 private:
  bool admit(const char* method);
  // Sends firstFrameShown to the controller once per load shown.
  void announceFirstFrame();
  // Tells the controller alone that the user closed the window.
  void announceWindowClosed();
  // The loaded clip's open movie when it is path's, else path opened now.
  std::shared_ptr<const QTMovie> movieFor(const QString& path) const;
  void stop();

  QString registeredName_;
  QString controllerName_;
  QString busName_;
  std::unique_ptr<BRNQTVideoWindowController> window_;
  QDBusServiceWatcher* controllerWatch_ = nullptr;
  MovieDetailsObject* details_ = nullptr;  // the one exported details object
  int detailsCount_ = 0;
  bool lastLoadShown_ = false;  // the newest load opened: details are its
  std::shared_ptr<const QTMovie> movie_;  // the loaded clip, open
  QString announcedPath_;  // the clip whose first frame is announced: the one loading, else the loaded one
  QString startTimecode_;
  QStringList parts_;  // the loaded clip's files, one unless a shot
  // The capture texts sent for the next load: path, gamma, gamut.
  std::optional<std::array<QString, 3>> nextEncoding_;
  int frameOffset_ = 0;
  double scale_ = 1.0;
  bool registered_ = false;
  int announcedLoads_ = 0;
  // A while after a load is shown, what its open freed is given back.
  QTimer* trimAfterLoad_ = nullptr;
};
