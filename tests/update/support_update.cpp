#include "update/support_update.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>

#include "base/CommandRunner.h"
#include "support/TestSupport.h"

namespace updatetest {

namespace {

TestServer makeServer() {
  TestServer server;
  const QString socket = qEnvironmentVariable("FENLO_TEST_MYSQL_SOCKET");
  const QString port = qEnvironmentVariable("FENLO_TEST_MYSQL_PORT");
  const QString ca = qEnvironmentVariable("FENLO_TEST_MYSQL_CA");
  if (socket.isEmpty() || port.isEmpty() || ca.isEmpty()) {
    server.skipReason = QStringLiteral("no MariaDB server with TLS (scripts/run-tests starts one)");
    return server;
  }
  const QString suffix = QString::number(QCoreApplication::applicationPid());
  server.database = QStringLiteral("fenlo_versions_") + suffix;
  const QString user = QStringLiteral("fenlo_check_") + suffix;
  const QString password = QStringLiteral("pw-%1-S3cret").arg(suffix);
  QByteArray sql = testsupport::readFile(testsupport::sourceDir() + QStringLiteral("/tests/fixtures/version_server.sql"));
  sql.replace("@DB@", server.database.toUtf8()).replace("@USER@", user.toUtf8()).replace("@PASSWORD@", password.toUtf8());
  const CommandResult result = CommandRunner::run(QStringLiteral("mariadb"),
                                                  {QStringLiteral("--no-defaults"), QStringLiteral("--socket=") + socket,
                                                   QStringLiteral("-uroot")},
                                                  60000, sql);
  if (!result.succeeded()) {
    server.skipReason = QStringLiteral("cannot load the version server: ") + QString::fromUtf8(result.standardError);
    return server;
  }
  server.settings.host = QStringLiteral("127.0.0.1");
  server.settings.port = port.toUInt();
  server.settings.user = user;
  server.settings.password = password;
  server.settings.database = server.database;
  server.settings.caFile = ca;
  server.otherCa = qEnvironmentVariable("FENLO_TEST_MYSQL_OTHER_CA");
  server.available = true;
  return server;
}

}  // namespace

const TestServer& versionServer() {
  static const TestServer server = makeServer();
  return server;
}

QString RecordingPrompter::alert(const QString& title, const QString& message, const QStringList& buttons) {
  if (QCoreApplication::instance() && QThread::currentThread() != QCoreApplication::instance()->thread())
    calledOffMainThread = true;
  alerts.append(title + QLatin1Char('|') + message + QLatin1Char('|') + buttons.join(QLatin1Char(',')));
  titles.append(title);
  if (!answers.isEmpty()) return answers.takeFirst();
  return buttons.value(0);
}

}  // namespace updatetest

namespace updatetest {

ReleaseServer::ReleaseServer() {
  process_.setProgram(QStringLiteral("python3"));
  process_.setArguments({testsupport::fixtureScript(QStringLiteral("release_server.py"))});
  process_.start();
  if (!process_.waitForStarted(10000)) return;
  while (!process_.canReadLine() && process_.waitForReadyRead(10000)) {
  }
  port_ = quint16(process_.readLine().trimmed().toUInt());
}

ReleaseServer::~ReleaseServer() {
  process_.kill();
  process_.waitForFinished(5000);
}

QUrl ReleaseServer::url(const QString& path) const { return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path)); }

QByteArray ReleaseServer::body() {
  QByteArray bytes(kBodyLength, Qt::Uninitialized);
  for (qint64 i = 0; i < kBodyLength; ++i) bytes[i] = char(i % 251);
  return bytes;
}

}  // namespace updatetest
