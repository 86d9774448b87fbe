#pragma once

#include <QString>

// Which folders another process may have imported through the companion
// service. The caller is another program: it cannot be asked what it meant
// and the user cannot be asked first, so only a plain card folder passes.
class CompanionPathRule {
 public:
  enum class Verdict {
    Import,     // an absolute path on an ordinary file system, a folder or nothing yet
    Malformed,  // empty or relative: the call's arguments are wrong
    NotFolder,  // a plain file, a FIFO, a device, a socket: the call's arguments are wrong
    Special,    // on /proc, /sys, /dev or another kernel file system
    TooWide,    // "/", a home folder's root or a folder above this user's home
  };

  struct Checked {
    Verdict verdict = Verdict::Malformed;
    // The path the checks were made on and the one to import: "." and ".."
    // folded away and links followed where it exists. Empty when Malformed.
    QString path;
    // What a NotFolder path is ("a plain file", "a FIFO", ...).
    QString kind;
  };

  // The kind of a NotFolder path that is an ordinary file.
  static inline const QString kPlainFile = QStringLiteral("a plain file");

  // `home` is this user's home folder ($HOME), resolved once for every check.
  explicit CompanionPathRule(const QString& home);
  Checked check(const QString& path) const;

 private:
  QString home_;  // resolved; empty when unknown
};
