#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The report that "ffmpeg -i FILE" prints about its input, made in this
// process with the same libraries: the file is opened as the tool opens it
// (every programme table of a transport stream scanned, the stream
// information pass run, unset channel layouts guessed from the channel
// count) and the libraries' own format dump is captured, from "Input #0" to
// its last stream line. Much cheaper than starting the tool, which spends
// nearly all of its time starting up.
class LibavToolReport {
 public:
  // None when the libraries cannot open the file (the tool then prints only
  // its error and no report). inputName is the name the tool was given,
  // printed in the report's first line.
  static std::optional<QByteArray> reportForFile(const QString& path, const QString& inputName, int timeoutMs);
};
