/*
 * Downloads one file at a time, driven by the signals of a network reply. start() checks the
 * address, reserves a temporary file and sends the request; onReadyRead() appends what arrives;
 * onFinished() judges the result and has moveIntoFreeName() put the file in place or calls fail().
 * reply_ doubles as the running flag, set in start() and cleared in onFinished(). Cancels and
 * write errors set a flag and abort the reply, so they too end in onFinished().
 */
#include "update/UpdateDownload.h"

#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>


#include "base/Diagnostics.h"
#include "base/ReplacementFile.h"
#include "util/FileUtilities.h"

UpdateDownload::UpdateDownload(QObject* parent) : QObject(parent), manager_(new QNetworkAccessManager(this)) {}

UpdateDownload::~UpdateDownload() {
  if (reply_) {
    // Disconnecting first matters: abort() makes the reply emit finished(), which would otherwise
    // run onFinished() on an object being destroyed.
    reply_->disconnect(this);
    reply_->abort();
  }
}

bool UpdateDownload::addressIsAllowed(const QUrl& address) {
  if (!address.isValid() || address.host().isEmpty()) return false;
  const QString scheme = address.scheme().toLower();
  if (scheme == QLatin1String("https")) return true;
  if (scheme != QLatin1String("http")) return false;
  const QHostAddress host(address.host());
  return !host.isNull() && host.isLoopback();
}

QString UpdateDownload::fileNameForAddress(const QString& title, const QUrl& address) {
  const QString name = QFileInfo(address.path()).fileName();
  QString extension = QFileInfo(name).suffix();
  // A compressed tar keeps both parts ("fenlo-2.0.tar.gz" is a ".tar.gz").
  static const QRegularExpression compressedTar(QStringLiteral("\\.tar\\.(gz|xz|bz2|zst)$"), QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch tar = compressedTar.match(name);
  if (tar.hasMatch()) extension = tar.captured(0).mid(1);
  static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9]+(\\.[A-Za-z0-9]+)?$"));
  if (extension.isEmpty() || extension.size() > 16 || !allowed.match(extension).hasMatch()) extension = QStringLiteral("dmg");
  return QStringLiteral("%1.%2").arg(title, extension);
}

QString UpdateDownload::temporaryPath() const { return temporary_ ? temporary_->path() : QString(); }

bool UpdateDownload::start(const QUrl& address, const QString& folder, const QString& title, QString* reason) {
  auto refuse = [reason](const QString& why) {
    if (reason) *reason = why;
    Diagnostics::log(QStringLiteral("update download not started: %1").arg(why));
    return false;
  };
  if (reply_) return refuse(QStringLiteral("a download is already running"));
  if (!addressIsAllowed(address)) return refuse(QStringLiteral("the address \"%1\" is not a secure (https) address").arg(address.toString()));
  if (!QFileInfo(folder).isDir()) return refuse(QStringLiteral("the folder %1 does not exist").arg(folder));

  destination_ = FileUtilities::ensureFilePathDoesNotExist(folder + QLatin1Char('/') + fileNameForAddress(title, address));
  // A reserved hidden name beside the destination, removed unless moved into place.
  temporary_ = std::make_unique<ReplacementFile>(destination_);
  file_ = std::make_unique<QFile>(temporary_->path());
  if (!temporary_->isReserved() || !file_->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    const QString why = QStringLiteral("cannot create a file in %1").arg(folder);
    file_.reset();
    temporary_.reset();
    return refuse(why);
  }
  bytesDownloaded_ = 0;
  expected_ = -1;
  writeFailed_ = false;
  cancelled_ = false;

  QNetworkRequest request(address);
  // Limits a stall, not the whole transfer: the reply is aborted when no bytes move for 60 s.
  // cancelled_ stays false then, so this is reported as a failure.
  request.setTransferTimeout(kTimeoutMs);
  // Each redirect must lead to an address we would have fetched ourselves.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
  reply_ = manager_->get(request);
  QNetworkReply* reply = reply_;
  // Under this policy the reply waits at a redirect until redirectAllowed() is emitted. A refused
  // one ends through abort() as a failure, not as a cancel.
  connect(reply, &QNetworkReply::redirected, this, [reply](const QUrl& to) {
    if (addressIsAllowed(to)) {
      Q_EMIT reply->redirectAllowed();
    } else {
      Diagnostics::log(QStringLiteral("update download: redirect to %1 refused").arg(to.toString()));
      reply->abort();
    }
  });
  // New headers start a new count, so bytesDownloaded_ and expected_ describe the same answer
  // after a redirect.
  connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] {
    if (reply != reply_) return;
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    expected_ = length.isValid() ? length.toLongLong() : -1;
    bytesDownloaded_ = 0;
    Diagnostics::log(QStringLiteral("update download: %1 bytes announced for %2").arg(expected_).arg(destination_));
    Q_EMIT responseReceived(expected_);
  });
  connect(reply, &QNetworkReply::readyRead, this, &UpdateDownload::onReadyRead);
  connect(reply, &QNetworkReply::finished, this, &UpdateDownload::onFinished);
  return true;
}

void UpdateDownload::onReadyRead() {
  if (!reply_ || !file_) return;
  const QByteArray chunk = reply_->readAll();
  if (chunk.isEmpty()) return;
  // A short count or -1 means the chunk was not fully taken. abort() may run onFinished() before
  // it returns, and that resets file_, so nothing may be touched afterwards.
  if (file_->write(chunk) != chunk.size()) {
    writeFailed_ = true;
    reply_->abort();
    return;
  }
  bytesDownloaded_ += chunk.size();
  Q_EMIT progress(bytesDownloaded_, expected_);
}

void UpdateDownload::cancel() {
  if (!reply_) return;
  // Set before abort(), as finished() can arrive during that call.
  cancelled_ = true;
  reply_->abort();
}

bool UpdateDownload::moveIntoFreeName(QString* reason) {
  // Readable by all, writable by the owner, executable by nobody.
  file_->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
  file_->close();
  // A name taken meanwhile moves on to the next free one; nothing is replaced.
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (temporary_->commit(false, reason)) return true;
    // A name still free means the commit failed for another cause, so a retry would not help.
    // isSymLink() catches a dangling link, for which exists() is false.
    const QFileInfo taken(destination_);
    if (!taken.exists() && !taken.isSymLink()) return false;
    destination_ = FileUtilities::ensureFilePathDoesNotExist(destination_);
    temporary_->retarget(destination_);
  }
  return false;
}

void UpdateDownload::onFinished() {
  QNetworkReply* reply = reply_;
  if (!reply) return;
  // Bytes still waiting must be taken while reply_ is set, since onReadyRead() returns at once
  // without it; otherwise the length test below would fail.
  if (reply->bytesAvailable() > 0) onReadyRead();
  reply_ = nullptr;
  // This runs inside a signal of the reply, so deletion waits for the event loop and the reply
  // stays readable below.
  reply->deleteLater();
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  // The flags come first because both cases aborted the reply, whose own error would hide the
  // cause. The status precedes error() so that a 404 is named by its number; status 0, meaning no
  // HTTP answer, goes on to error().
  if (cancelled_) return fail(QStringLiteral("The download was cancelled."), true);
  if (writeFailed_) return fail(QStringLiteral("The file could not be written: %1").arg(file_->errorString()), false);
  if (status != 0 && status != 200) return fail(QStringLiteral("The server answered with status %1.").arg(status), false);
  if (reply->error() != QNetworkReply::NoError) return fail(reply->errorString(), false);
  if (status != 200) return fail(QStringLiteral("The server sent no status."), false);
  if (expected_ < 0) return fail(QStringLiteral("The server did not announce the length of the file, so it cannot be known whether all of it arrived."), false);
  if (bytesDownloaded_ != expected_) {
    return fail(QStringLiteral("Only %1 of %2 bytes arrived.").arg(bytesDownloaded_).arg(expected_), false);
  }
  QString reason;
  // QFile buffers writes, so a full disk may show up only in flush(), which therefore runs before
  // the move.
  if (!file_->flush() || !moveIntoFreeName(&reason)) {
    return fail(QStringLiteral("The file could not be put in place: %1").arg(reason), false);
  }
  file_.reset();
  temporary_.reset();  // its name is gone; nothing is removed
  Diagnostics::log(QStringLiteral("update download: %1 bytes written to %2").arg(bytesDownloaded_).arg(destination_));
  Q_EMIT finished(destination_);
}

void UpdateDownload::fail(const QString& reason, bool cancelled) {
  file_.reset();
  temporary_.reset();  // removes the temporary file
  Diagnostics::log(QStringLiteral("update download failed: %1").arg(reason));
  Q_EMIT failed(reason, cancelled);
}
