#pragma once

#include <QString>

// Where the report of "ffmpeg -i FILE" comes from.
//
// The default tool (the ffmpeg found on PATH, which the setting
// "FenloFFmpegPath" names unless the user chose another) is built on the
// same media libraries as this program, so its report is made in-process
// from the libraries' own dump, byte for byte the text the tool would print
// from "Input #0" on. A file the libraries refuse has no report, just as the
// tool would print none: no tool run is needed to learn that.
//
// A tool the user chose is run, as it may read what the libraries here do
// not; but never for a file that cannot hold a movie (missing, empty, not a
// regular file, unreadable), and never more runs at once than
// maxConcurrentToolRuns(), so that a walk over many files does not start
// hundreds of processes together.
class FFmpegReportSource {
 public:
  enum class ToolStart {
    CallingThread,  // the tool is started and waited for here
    MainThread,     // started by the main thread; this thread waits
  };

  // The report, with the file's own text removed as reportWithoutFileText()
  // does; empty when there is none.
  static QString reportForFilePath(const QString& filePath, ToolStart start);

  // Whether the tool at this path is the default one (same file as the
  // ffmpeg on PATH, links followed).
  static bool isDefaultTool(const QString& toolPath);

  // A file that may hold a movie: an existing, non-empty regular file that
  // this process can open for reading.
  static bool fileCanHoldMovie(const QString& filePath);

  static int maxConcurrentToolRuns();
};
