// The four questions against the throwaway MariaDB server, over TLS checked
// against the test CA.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTcpServer>

#include "base/Diagnostics.h"
#include "support/QtPrinters.h"
#include "update/VersionServer.h"
#include "update/VersionServerConnection.h"
#include "update/support_update.h"

using updatetest::versionServer;

namespace {

// The expected values are rows the test database must already hold, since nothing here inserts
// them. A question without an answer gives std::nullopt, which is kept apart from an answer that
// happens to be "0".
TEST(VersionServer, AnswersEachQuestionFromItsTable) {
  FENLO_REQUIRE_VERSION_SERVER();
  const VersionServer server(versionServer().settings);
  EXPECT_EQ(server.serverVersion("100"), QString("2.0.10"));
  EXPECT_EQ(server.serverVersion("999"), std::nullopt);
  // Model and version must both match: 103 with 1.5 is critical, and changing either one gives
  // false.
  EXPECT_TRUE(server.criticalUpdateNeeded("103", "1.5"));
  EXPECT_FALSE(server.criticalUpdateNeeded("103", "1.6"));
  EXPECT_FALSE(server.criticalUpdateNeeded("100", "1.5"));
  EXPECT_EQ(server.upgradeFeeType("106", "10"), QString("2"));
  EXPECT_EQ(server.upgradeFeeType("106", "1"), QString("0"));
  EXPECT_EQ(server.upgradeFeeType("105", "9"), std::nullopt);
  EXPECT_EQ(server.charges("100"), (QStringList{"99", "49", "Debian 12"}));
  EXPECT_EQ(server.charges("105"), std::nullopt);
}

TEST(VersionServer, ModelIdentifiersAreBoundNotPastedIntoTheQuery) {
  FENLO_REQUIRE_VERSION_SERVER();
  const VersionServer server(versionServer().settings);
  // This model really exists with a quote in its name. Finding it shows that quotes are carried
  // through, so the refusals below cannot come from rejecting every quoted string.
  EXPECT_EQ(server.serverVersion("quote'model"), QString("5.0"));
  // Pasted into the query text, the first string would make the condition true for every row and
  // return some version. The last one starts with a backslash, which would defeat escaping that
  // merely doubles quotes.
  for (const QString& hostile : {QString("' OR '1'='1"), QString("100' OR '1'='1"), QString("100'; DROP TABLE products; --"),
                                 QString("\\' OR 1=1 -- ")}) {
    EXPECT_EQ(server.serverVersion(hostile), std::nullopt) << qPrintable(hostile);
    EXPECT_FALSE(server.criticalUpdateNeeded(hostile, "' OR '1'='1")) << qPrintable(hostile);
    EXPECT_EQ(server.charges(hostile), std::nullopt) << qPrintable(hostile);
  }
  EXPECT_EQ(server.serverVersion("100"), QString("2.0.10"));  // the table is still there
}

TEST(VersionServer, CertificateFromAnotherAuthorityFailsTheQuestion) {
  FENLO_REQUIRE_VERSION_SERVER();
  VersionServerSettings settings = versionServer().settings;
  // Only the authority changes, so host, user and password cannot be the cause of the failure.
  settings.caFile = versionServer().otherCa;
  DiagnosticsCapture capture;
  EXPECT_EQ(VersionServer(settings).serverVersion("100"), std::nullopt);
  // A missing row also gives std::nullopt, so the log line is what proves that the connection
  // itself failed.
  EXPECT_TRUE(capture.contains("cannot connect")) << qPrintable(capture.lines().join("\n"));
}

TEST(VersionServer, HostNameMustMatchTheCertificate) {
  FENLO_REQUIRE_VERSION_SERVER();
  VersionServerSettings settings = versionServer().settings;
  settings.host = "127.0.0.2";  // same server, a name its certificate does not carry
  EXPECT_EQ(VersionServer(settings).serverVersion("100"), std::nullopt);
}

TEST(VersionServer, MissingCAFileConnectsNowhere) {
  FENLO_REQUIRE_VERSION_SERVER();
  VersionServerSettings settings = versionServer().settings;
  // An unreadable authority file must end in no answer, not in a connection made without the
  // check.
  settings.caFile = "/nonexistent/ca.pem";
  EXPECT_EQ(VersionServer(settings).serverVersion("100"), std::nullopt);
}

TEST(VersionServer, PasswordNeverReachesTheLog) {
  FENLO_REQUIRE_VERSION_SERVER();
  VersionServerSettings settings = versionServer().settings;
  // The wrong password contains the right one, so the search below finds either of them in a line.
  settings.password += "-wrong";
  DiagnosticsCapture capture;
  EXPECT_EQ(VersionServer(settings).serverVersion("100"), std::nullopt);
  // With no lines captured, the loop would pass without checking anything.
  ASSERT_FALSE(capture.lines().isEmpty());
  for (const QString& line : capture.lines()) {
    EXPECT_FALSE(line.contains(versionServer().settings.password)) << qPrintable(line);
  }
}

TEST(VersionServer, OnlyTheFourTablesCanBeRead) {
  FENLO_REQUIRE_VERSION_SERVER();
  // The check's own user cannot see other tables, so a fault elsewhere
  // could not widen what the program reads.
  VersionServerConnection connection(versionServer().settings);
  // Without an open connection the next query could fail for the wrong reason.
  ASSERT_TRUE(connection.isOpen());
  EXPECT_EQ(connection.query("SELECT User FROM mysql.user", {}), std::nullopt);
  // The same connection still answers, so the refusal above concerned the table and did not end
  // the session.
  EXPECT_TRUE(connection.query("SELECT version FROM products WHERE products_model = ?", {"101"}).has_value());
}

TEST(VersionServer, SilentServerEndsWithinTheReadTimeOut) {
  // A listener that accepts and never speaks: the handshake waits for the
  // read time-out, not for ever.
  QTcpServer silent;
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
  VersionServerSettings settings;
  settings.host = "127.0.0.1";
  settings.port = silent.serverPort();
  settings.user = "nobody";
  // The fallback bundle lets this test run without the MariaDB server, which it does not need.
  settings.caFile = qEnvironmentVariable("FENLO_TEST_MYSQL_CA", "/etc/ssl/certs/ca-certificates.crt");
  settings.connectTimeoutSeconds = 1;
  settings.readTimeoutSeconds = 1;
  QElapsedTimer timer;
  timer.start();
  EXPECT_EQ(VersionServer(settings).serverVersion("100"), std::nullopt);
  // The limit is far above the one-second time-outs, so a slow machine passes and a hang does not.
  EXPECT_LT(timer.elapsed(), 10000);
}

}  // namespace
