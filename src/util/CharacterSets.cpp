#include "util/CharacterSets.h"

namespace charactersets {

namespace {

// What sh(1) acts on outside quotes beyond the listed sets: the escape and
// quoting characters themselves, command substitution, word splitting on tab,
// tilde and brace expansion. Without these a name such as x\;cmd or `cmd`
// would still run a command after escaping.
constexpr QStringView kShellActive = u"\\`\"'$&|;<>()*?[]#~{}! \t";

}  // namespace

QString escape(const QString& text, QStringView set) {
  QString out;
  out.reserve(text.size() + text.size() / 4 + 2);
  for (const QChar c : text) {
    if (c == QLatin1Char('\n')) {
      out += QStringLiteral("'\n'");
    } else if (set.contains(c) || kShellActive.contains(c)) {
      out += QLatin1Char('\\');
      out += c;
    } else {
      out += c;
    }
  }
  return out;
}

QString remove(const QString& text, QStringView set) {
  QString out;
  out.reserve(text.size());
  for (const QChar c : text) {
    if (!set.contains(c)) out += c;
  }
  return out;
}

bool containsAny(const QString& text, QStringView set) {
  for (const QChar c : text) {
    if (set.contains(c)) return true;
  }
  return false;
}

}  // namespace charactersets
