#pragma once

#include <QString>

// Path texts as the library stores them: "/" separated, never normalised.
namespace PathText {

// The last component, ignoring trailing slashes; "/" for the root itself.
inline QString lastPathComponent(const QString& path) {
  int end = int(path.size());
  while (end > 1 && path.at(end - 1) == QLatin1Char('/')) --end;
  const QString trimmed = path.left(end);
  if (trimmed == QLatin1String("/")) return trimmed;
  const int slash = int(trimmed.lastIndexOf(QLatin1Char('/')));
  return slash < 0 ? trimmed : trimmed.mid(slash + 1);
}

// "%@/%@" of a folder and a name.
inline QString join(const QString& folder, const QString& name) { return folder + QLatin1Char('/') + name; }

}  // namespace PathText
