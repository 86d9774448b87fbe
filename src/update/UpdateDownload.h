#pragma once

#include <QFile>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QNetworkReply>
#include <QUrl>

#include <memory>

class QNetworkAccessManager;
class ReplacementFile;

// Fetches a release into a folder on the main thread's event loop. The body
// goes to a temporary file in that folder, which becomes a file under a name
// not yet taken only when the answer was status 200 and the whole announced
// length arrived; otherwise it is removed. The file is never run or opened.
class UpdateDownload : public QObject {
  Q_OBJECT

 public:
  explicit UpdateDownload(QObject* parent = nullptr);
  ~UpdateDownload() override;

  // https only; plain http only to a loopback address (tests).
  static bool addressIsAllowed(const QUrl& address);
  // "<title>.<extension of the address>", "<title>.dmg" when it has none.
  static QString fileNameForAddress(const QString& title, const QUrl& address);

  // Starts the download; false with *reason when it cannot start.
  bool start(const QUrl& address, const QString& folder, const QString& title, QString* reason);
  void cancel();
  bool inProgress() const { return reply_ != nullptr; }
  // The path the file will have (before the end: the name wanted).
  QString destination() const { return destination_; }
  QString temporaryPath() const;
  qint64 bytesDownloaded() const { return bytesDownloaded_; }

  static constexpr int kTimeoutMs = 60000;

 Q_SIGNALS:
  void responseReceived(qint64 expectedLength);  // -1 when not announced
  void progress(qint64 received, qint64 expected);
  void finished(const QString& path);
  void failed(const QString& reason, bool cancelled);

 private:
  void onReadyRead();
  void onFinished();
  void fail(const QString& reason, bool cancelled);
  bool moveIntoFreeName(QString* reason);

  QNetworkAccessManager* manager_ = nullptr;
  QPointer<QNetworkReply> reply_;
  std::unique_ptr<ReplacementFile> temporary_;
  std::unique_ptr<QFile> file_;
  QString destination_;
  qint64 bytesDownloaded_ = 0;
  qint64 expected_ = -1;
  bool writeFailed_ = false;
  bool cancelled_ = false;
};
