#include "update/VersionServerConnection.h"

#include <mysql.h>

#include <QFile>

#include <cstring>
#include <memory>
#include <vector>

#include "base/Diagnostics.h"

namespace {

// The connector's library set-up is not thread-safe; the first call does it.
void initialiseLibraryOnce() {
  static const bool initialised = [] { return mysql_library_init(0, nullptr, nullptr) == 0; }();
  (void)initialised;
}

struct StatementCloser {
  void operator()(MYSQL_STMT* statement) const { mysql_stmt_close(statement); }
};
using Statement = std::unique_ptr<MYSQL_STMT, StatementCloser>;

}  // namespace

VersionServerConnection::VersionServerConnection(const VersionServerSettings& settings) : password_(settings.password) {
  if (!settings.isConfigured()) return;
  if (settings.caFile.isEmpty() || !QFile::exists(settings.caFile)) {
    Diagnostics::log(QStringLiteral("version server: the CA file \"%1\" does not exist; not connecting").arg(settings.caFile));
    return;
  }
  initialiseLibraryOnce();
  MYSQL* mysql = mysql_init(nullptr);
  if (mysql == nullptr) return;
  const QByteArray ca = QFile::encodeName(settings.caFile);
  const my_bool yes = 1;
  const unsigned int connectTimeout = settings.connectTimeoutSeconds;
  const unsigned int readTimeout = settings.readTimeoutSeconds;
  const unsigned int noLocalFiles = 0;
  mysql_optionsv(mysql, MYSQL_OPT_CONNECT_TIMEOUT, &connectTimeout);
  mysql_optionsv(mysql, MYSQL_OPT_READ_TIMEOUT, &readTimeout);
  mysql_optionsv(mysql, MYSQL_OPT_WRITE_TIMEOUT, &readTimeout);
  // A server must never be able to ask for one of our files.
  mysql_optionsv(mysql, MYSQL_OPT_LOCAL_INFILE, &noLocalFiles);
  mysql_optionsv(mysql, MYSQL_OPT_SSL_CA, ca.constData());
  mysql_optionsv(mysql, MYSQL_OPT_SSL_ENFORCE, &yes);
  mysql_optionsv(mysql, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &yes);

  const QByteArray host = settings.host.toUtf8();
  const QByteArray user = settings.user.toUtf8();
  const QByteArray password = settings.password.toUtf8();
  const QByteArray database = settings.database.toUtf8();
  // No socket: "localhost" would otherwise bypass TLS over a local socket.
  const unsigned int tcp = MYSQL_PROTOCOL_TCP;
  mysql_optionsv(mysql, MYSQL_OPT_PROTOCOL, &tcp);
  if (mysql_real_connect(mysql, host.constData(), user.constData(), password.constData(), database.constData(),
                         settings.port, nullptr, 0) == nullptr) {
    logFailure(QStringLiteral("cannot connect to %1:%2").arg(settings.host).arg(settings.port), mysql_error(mysql));
    mysql_close(mysql);
    return;
  }
  mysql_ = mysql;
}

VersionServerConnection::~VersionServerConnection() {
  if (mysql_ != nullptr) mysql_close(mysql_);
}

void VersionServerConnection::logFailure(const QString& what, const char* detail) const {
  QString text = QString::fromUtf8(detail ? detail : "");
  // The connector's texts do not carry the password; make sure of it.
  if (!password_.isEmpty()) text.replace(password_, QStringLiteral("(password)"));
  Diagnostics::log(QStringLiteral("version server: %1: %2").arg(what, text));
}

std::optional<VersionServerConnection::Rows> VersionServerConnection::query(const char* sql, const QStringList& parameters) {
  if (mysql_ == nullptr) return std::nullopt;
  Statement statement(mysql_stmt_init(mysql_));
  if (!statement) return std::nullopt;
  if (mysql_stmt_prepare(statement.get(), sql, (unsigned long)strlen(sql)) != 0) {
    logFailure(QStringLiteral("cannot prepare a query"), mysql_stmt_error(statement.get()));
    return std::nullopt;
  }
  if (mysql_stmt_param_count(statement.get()) != (unsigned long)parameters.size()) {
    Diagnostics::log(QStringLiteral("version server: a query's parameters do not match its placeholders"));
    return std::nullopt;
  }
  std::vector<QByteArray> values;
  std::vector<unsigned long> valueLengths;
  for (const QString& parameter : parameters) values.push_back(parameter.toUtf8());
  for (const QByteArray& value : values) valueLengths.push_back((unsigned long)value.size());
  std::vector<MYSQL_BIND> bound(values.size());
  for (size_t i = 0; i < values.size(); ++i) {
    bound[i] = MYSQL_BIND{};
    bound[i].buffer_type = MYSQL_TYPE_STRING;
    bound[i].buffer = const_cast<char*>(values[i].constData());
    bound[i].buffer_length = valueLengths[i];
    bound[i].length = &valueLengths[i];
  }
  if ((!bound.empty() && mysql_stmt_bind_param(statement.get(), bound.data()) != 0) ||
      mysql_stmt_execute(statement.get()) != 0) {
    logFailure(QStringLiteral("a query failed"), mysql_stmt_error(statement.get()));
    return std::nullopt;
  }

  const unsigned int columns = mysql_stmt_field_count(statement.get());
  Rows rows;
  if (columns == 0) return rows;
  // Every column is fetched as text into a bounded buffer.
  std::vector<std::vector<char>> buffers(columns, std::vector<char>(kMaximumColumnBytes));
  std::vector<unsigned long> lengths(columns);
  std::vector<my_bool> nulls(columns);
  std::vector<my_bool> errors(columns);
  std::vector<MYSQL_BIND> results(columns);
  for (unsigned int i = 0; i < columns; ++i) {
    results[i] = MYSQL_BIND{};
    results[i].buffer_type = MYSQL_TYPE_STRING;
    results[i].buffer = buffers[i].data();
    results[i].buffer_length = kMaximumColumnBytes;
    results[i].length = &lengths[i];
    results[i].is_null = &nulls[i];
    results[i].error = &errors[i];
  }
  if (mysql_stmt_bind_result(statement.get(), results.data()) != 0) {
    logFailure(QStringLiteral("cannot read a query's answer"), mysql_stmt_error(statement.get()));
    return std::nullopt;
  }
  for (;;) {
    const int status = mysql_stmt_fetch(statement.get());
    if (status == MYSQL_NO_DATA) break;
    if (status == 1) {
      logFailure(QStringLiteral("cannot read a query's answer"), mysql_stmt_error(statement.get()));
      return std::nullopt;
    }
    if (rows.size() >= kMaximumRows) continue;  // drained, not kept
    QStringList row;
    for (unsigned int i = 0; i < columns; ++i) {
      if (nulls[i]) {
        row.append(QString());
      } else {
        // A truncated column keeps the bytes that fit.
        const unsigned long length = std::min(lengths[i], kMaximumColumnBytes);
        row.append(QString::fromUtf8(buffers[i].data(), qsizetype(length)));
      }
    }
    rows.append(row);
  }
  return rows;
}
