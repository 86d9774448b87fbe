#pragma once

#include <QMutex>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <cstdint>
#include <memory>
#include <optional>

#include "probe/BRNFFmpegDefinitions.h"

struct CommandResult;

// Asks the ffmpeg command-line tool about a file: "ffmpeg -i FILE" prints a
// report on standard error (and ends with a failure status, which is normal),
// and the report is read for the duration, bit rate, codecs and "FPS". Also
// grabs a one-second still and runs the transcoding command lines.
//
// The tool always runs with an argument vector, never through a shell, and
// every run is bounded by a time-out. A tool that is missing or cannot start
// leaves the probe without a report (one log line from the runner): the
// answers are then false, an empty dictionary and 0.
//
// Files the tool writes (stills, transcoded movies) go to a temporary file in
// the destination's folder and are renamed into place only when the tool
// succeeded, so a failure or a kill never leaves a partial file behind.
class FFmpegUtilities {
 public:
  // A local file probe takes about a tenth of a second; a stalled one must
  // not hold the main thread for long.
  static constexpr int kProbeTimeoutMs = 20000;
  static constexpr int kStillImageTimeoutMs = 60000;
  // Transcoding a long movie is slow, but never endless.
  static constexpr int kTranscodeTimeoutMs = 6 * 3600 * 1000;

  // The setting "FenloFFmpegPath"; its registered default is the ffmpeg found on PATH.
  static QString defaultFFmpegPath();
  static std::unique_ptr<FFmpegUtilities> ffmpegUtility();

  FFmpegUtilities();  // with defaultFFmpegPath()
  explicit FFmpegUtilities(const QString& ffmpegPath);
  FFmpegUtilities(const FFmpegUtilities&) = delete;
  FFmpegUtilities& operator=(const FFmpegUtilities&) = delete;

  QString appleScriptResult() const;
  void setAppleScriptResult(const QString& result);
  QString ffmpegPath() const;
  void setFfmpegPath(const QString& path);

  // ---- Extensions ----
  // False when the upper-cased path ends with a known non-movie extension
  // (no dot required: "movie_jpg" fails too).
  static bool filePathExtensionIsValid(const QString& filePath);
  static QStringList knownInvalidFileExtensions();

  // ---- The readability and report probe ----
  // The report comes from FFmpegReportSource: made in-process for the
  // default tool, else the tool started on the main thread while this
  // thread waits.
  bool ffmpegCanProcessFile(const QString& filePath);
  // Whether a probe report shows a readable file (a bit rate that is not N/A).
  static bool reportShowsReadableFile(const QString& report);
  QVariantMap metadataDictionaryForFilePath(const QString& filePath);

  // ---- Reading a report ----
  static QVariantMap entriesForFFmpegResult(const QString& result);
  static std::optional<QString> valueFromResult(const QString& result, const QString& identifier,
                                                const QString& separator);
  static std::optional<QString> findFFmpegVideoCodec(const QString& result);
  static std::optional<QString> findFFmpegAudioCodec(const QString& result);
  static std::optional<QString> findFFmpegVideoDimensions(const QString& result);
  static std::optional<QString> findFFmpegAudioRate(const QString& result);
  // The report without what the file itself put into it: the echoed input
  // names and the tag blocks ("Metadata:" and the lines indented under it).
  // A file named "x Duration: 09:00:00.00, .mov", or a comment tag reading
  // "bitrate: 1 kb/s", must not change the answers.
  static QString reportWithoutFileText(const QString& report, const QStringList& inputNames);

  // ---- Duration (a user-chosen tool runs on the calling thread) ----
  static int64_t durationForVideoFileInMiliSeconds(const QString& filePath);

  // ---- Running the tool ----
  // The probe's command: the tool at defaultFFmpegPath() with "-i" and the path.
  static QStringList probeCommandForFilePath(const QString& filePath);
  // Runs a command given as an argument vector (tool first) on the calling
  // thread and answers everything the tool printed, with the text of its
  // inputs (the argument after each "-i") removed as reportWithoutFileText()
  // does; an empty text when the tool did not run to its end.
  static QString runAppleScriptTerminalCommand(const QStringList& command);
  // The same, storing the text in appleScriptResult().
  void threadSafeRunAppleScriptTerminalCommand(const QStringList& command);

  // ---- Still image ----
  // Grabs one frame of the first second into
  // "<directory>/<movie file name>movieImage.jpg" (made unique) with the
  // tool at ffmpegPath(); answers that path whether or not the tool wrote it.
  QString createImageFileForMovie(const QString& moviePath, const QString& imageOutputDirectory);
  static QStringList stillImageArguments(const QString& moviePath, const QString& imagePath);

  // ---- Transcoding ----
  static bool trancodeMovie(const QString& sourcePath, const QString& destinationPath, const QString& videoCodec,
                            const QString& audioCodec);
  static bool createMovie(const QString& destinationPath, const QString& sourcePath, int32_t codec);
  static void convertMovieUsingFFmpeg(const QString& sourcePath, const QString& tempMoviePath,
                                      const QSizeF& dimensions, double rate, const QString& fileDescription);
  static void convertMovieUsingFFmpeg(const QString& sourcePath, const QString& tempMoviePath,
                                      const QSizeF& dimensions, const QString& ffmpegFileDescription);
  static void convertMovieUsingFFmpeg(const QString& sourcePath, const QString& tempMoviePath,
                                      const QString& ffmpegFileDescription);
  // The argument vectors of those runs (without the tool), for today's tool:
  // "-c:v"/"-c:a" for "-vcodec"/"-acodec", "-b:a"/"-b:v" for "-ab"/"-b",
  // "-preset slow" for the removed "-vpre hq" and "-q:v 2" for the removed
  // "-sameq".
  static QStringList transcodeArguments(const QString& sourcePath, const QString& destinationPath,
                                        const QString& videoCodec, const QString& audioCodec);
  static QStringList conversionArguments(const QString& sourcePath, const QString& destinationPath,
                                         const QSizeF& dimensions);

  // ---- Codec tables (codes of BRNFFmpegDefinitions; the transcoding numbers are one higher) ----
  static QList<FFmpegVideoCodec> allFFmpegVideoCodecs();
  static QString titleForFFmpegVideoCodec(FFmpegVideoCodec codec);
  static QString commandLineArgumentForVideoCodec(FFmpegVideoCodec codec);
  static QStringList fileExtensionsForVideoCodec(FFmpegVideoCodec codec);
  static QString findFFmpegCodecForCodec(int32_t codec);
  // None for a number that names no codec.
  static std::optional<QStringList> findFileExtensionsForCodec(int32_t codec);
  static QString audioCodecForVideoCodec(int32_t codec);

  // Test seam: bounds every probe run by this many milliseconds instead (0: the default).
  static void setProbeTimeoutForTesting(int milliseconds);
  static int probeTimeoutMs();
  // The report of a finished tool run of command, as runAppleScriptTerminalCommand() answers it.
  static QString reportOfRun(const QStringList& command, const CommandResult& result);

  // A path as the tool must receive it: an absolute path as it is, anything
  // else behind "file:" so that a name such as "concat:..." or "-" is read
  // as a file and never as one of the tool's protocols.
  static QString toolFileArgument(const QString& path);

 private:
  QString runProbe(const QString& filePath);

  mutable QMutex mutex_;
  QString appleScriptResult_;
  QString ffmpegPath_;
};
