#pragma once

#include <QString>

// Which folders another process may have imported through the companion
// service. The caller is another program: it cannot be asked what it meant
// and the user cannot be asked first, so only a plain card folder passes.
class CompanionPathRule {
 public:
  enum class Verdict {
    Import,     // an absolute path on an ordinary file system
    Malformed,  // empty or relative: the call's arguments are wrong
    Special,    // on /proc, /sys, /dev or another kernel file system
    TooWide,    // "/" or a home folder's root: the whole disk or a user's files
  };

  // `home` is this user's home folder ($HOME).
  static Verdict check(const QString& path, const QString& home);
};
