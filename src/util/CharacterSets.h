#pragma once

#include <QString>

// The character sets that the path and file helpers escape or remove, and
// the two operations over them. Kept in one table so that the sets stay
// byte-exact in one place.
namespace charactersets {

// Escaping for a POSIX shell word: every character of the set, and every
// other character that the shell would act on, gets a backslash before it;
// a line feed cannot be backslash-escaped (the shell drops "\\\n"), so it is
// written as a quoted line feed instead.
QString escape(const QString& text, QStringView set);
QString remove(const QString& text, QStringView set);
bool containsAny(const QString& text, QStringView set);

// A: names for shell lines (folder helpers).
inline constexpr QStringView kSetA = u" '*?[]^{}~$&|<>;()";
// B: characters that make a folder name invalid.
inline constexpr QStringView kSetB = u":'*?[]^{}~$&|<>;()";
// C: characters removed from path texts.
inline constexpr QStringView kSetC = u":'*?[]^{}~$&|<>\\/;()";
// D: paths for shell lines (file helpers).
inline constexpr QStringView kSetD = u" !#$%&*()=[]|;'\"<>?";
// E: characters removed from file names.
inline constexpr QStringView kSetE = u" '*?[]^{}:~$&|<>;()";

}  // namespace charactersets
