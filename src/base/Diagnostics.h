#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// The system log of the application: each line goes to syslog(3) and to
// standard error. Tests install a sink to read the lines back.
class Diagnostics {
 public:
  using Sink = std::function<void(const QString& line)>;

  static void log(const QString& line);
  // A routine line for the debug log only: syslog at debug priority and the
  // test sink; standard error only when FENLO_DEBUG is set.
  static void debug(const QString& line);
  // Also prints printf-free "%@"-style exception descriptions: log(e.what()).
  static void logException(const std::exception& e);

  // Replaces the extra sink (none by default); returns the previous one.
  static Sink setSink(Sink sink);
  // Standard error is on unless a test turns it off to keep output quiet.
  static void setStandardErrorEnabled(bool enabled);
};

// Collects every line logged while it lives (tests); thread-safe.
class DiagnosticsCapture {
 public:
  DiagnosticsCapture();
  ~DiagnosticsCapture();
  DiagnosticsCapture(const DiagnosticsCapture&) = delete;
  DiagnosticsCapture& operator=(const DiagnosticsCapture&) = delete;

  QStringList lines() const;
  bool contains(const QString& fragment) const;
  void clear();

 private:
  struct State;
  // Shared with the sink: a line logged on another thread while the capture
  // ends still lands in live memory.
  std::shared_ptr<State> state_;
  Diagnostics::Sink previous_;
};
