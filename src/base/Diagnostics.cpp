#include "base/Diagnostics.h"

#include <syslog.h>

#include <QMutex>
#include <QMutexLocker>

#include <atomic>
#include <cstdio>

namespace {

QMutex& sinkMutex() {
  static QMutex mutex;
  return mutex;
}

Diagnostics::Sink& currentSink() {
  static Diagnostics::Sink sink;
  return sink;
}

std::atomic<bool> standardErrorEnabled{true};

void openSyslogOnce() {
  static const bool opened = [] {
    openlog("fenlo", LOG_PID, LOG_USER);
    return true;
  }();
  (void)opened;
}

}  // namespace

namespace {

// One entry is one line: names from cards and callers may hold line breaks
// or other control characters, which would forge or split entries.
QString oneLine(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (const QChar c : text) {
    if (c == QLatin1Char('\n')) {
      out += QLatin1String("\\n");
    } else if (c == QLatin1Char('\r')) {
      out += QLatin1String("\\r");
    } else if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
      out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

void Diagnostics::log(const QString& text) {
  const QString line = oneLine(text);
  const QByteArray utf8 = line.toUtf8();
  openSyslogOnce();
  syslog(LOG_NOTICE, "%s", utf8.constData());
  if (standardErrorEnabled.load()) {
    std::fprintf(stderr, "fenlo: %s\n", utf8.constData());
  }
  Sink sink;
  {
    QMutexLocker locker(&sinkMutex());
    sink = currentSink();
  }
  if (sink) sink(line);
}

void Diagnostics::debug(const QString& text) {
  const QString line = oneLine(text);
  const QByteArray utf8 = line.toUtf8();
  openSyslogOnce();
  syslog(LOG_DEBUG, "%s", utf8.constData());
  static const bool toStandardError = qEnvironmentVariableIsSet("FENLO_DEBUG");
  if (toStandardError && standardErrorEnabled.load()) std::fprintf(stderr, "fenlo: %s\n", utf8.constData());
  Sink sink;
  {
    QMutexLocker locker(&sinkMutex());
    sink = currentSink();
  }
  if (sink) sink(line);
}

void Diagnostics::logException(const std::exception& e) { log(QString::fromUtf8(e.what())); }

Diagnostics::Sink Diagnostics::setSink(Sink sink) {
  QMutexLocker locker(&sinkMutex());
  Sink previous = std::move(currentSink());
  currentSink() = std::move(sink);
  return previous;
}

void Diagnostics::setStandardErrorEnabled(bool enabled) { standardErrorEnabled.store(enabled); }

struct DiagnosticsCapture::State {
  mutable QMutex mutex;
  QStringList lines;
};

DiagnosticsCapture::DiagnosticsCapture() : state_(std::make_shared<State>()) {
  std::shared_ptr<State> state = state_;
  previous_ = Diagnostics::setSink([state](const QString& line) {
    QMutexLocker locker(&state->mutex);
    state->lines.append(line);
  });
}

DiagnosticsCapture::~DiagnosticsCapture() {
  Diagnostics::setSink(std::move(previous_));
}

QStringList DiagnosticsCapture::lines() const {
  QMutexLocker locker(&state_->mutex);
  return state_->lines;
}

bool DiagnosticsCapture::contains(const QString& fragment) const {
  QMutexLocker locker(&state_->mutex);
  for (const QString& line : state_->lines) {
    if (line.contains(fragment)) return true;
  }
  return false;
}

void DiagnosticsCapture::clear() {
  QMutexLocker locker(&state_->mutex);
  state_->lines.clear();
}
