#include "probe/FFmpegUtilities.h"

#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>

#include <atomic>
#include <mutex>

#include "base/CommandRunner.h"
#include "base/Diagnostics.h"
#include "base/MainThread.h"
#include "base/TextNumbers.h"
#include "base/UserDefaults.h"
#include "probe/FFmpegReportSource.h"
#include "tracks/QuickTimeUtilities.h"
#include "util/FileUtilities.h"

namespace {

std::atomic<int> gProbeTimeoutMs{0};

bool nonEmptyFile(const QString& path) {
  const QFileInfo info(path);
  return info.isFile() && info.size() > 0;
}

// Runs the tool into a temporary output and moves the result into place when
// the tool succeeded and wrote something. argumentsFor builds the command
// for the temporary path.
template <typename BuildArguments>
bool runToolIntoFile(const QString& tool, const QString& destination, bool replace, int timeoutMs,
                     BuildArguments argumentsFor) {
  ReplacementFile output(destination);
  if (!output.isReserved()) return false;
  const CommandResult result = CommandRunner::run(tool, argumentsFor(output.path()), timeoutMs);
  if (!result.succeeded()) {
    if (result.started && !result.timedOut)
      Diagnostics::log(QStringLiteral("ffmpeg could not write %1 (status %2)").arg(destination).arg(result.exitCode));
    return false;
  }
  if (!nonEmptyFile(output.path())) {
    Diagnostics::log(QStringLiteral("ffmpeg wrote nothing for %1").arg(destination));
    return false;
  }
  return output.commit(replace);
}

}  // namespace

// ---- Location and instances ----

QString FFmpegUtilities::defaultFFmpegPath() {
  // Registered here rather than by an application delegate, so that every
  // program that probes (fenlo-probe has no delegate) gets the same default.
  static std::once_flag registered;
  std::call_once(registered, [] {
    UserDefaults::standardUserDefaults().registerDefaults(
        {{BRNFFmpegDefinitions::kFFmpegPathSetting, CommandRunner::findExecutable(QStringLiteral("ffmpeg"))}});
  });
  return BRNFFmpegDefinitions::defaultFFmpegPath();
}

std::unique_ptr<FFmpegUtilities> FFmpegUtilities::ffmpegUtility() { return std::make_unique<FFmpegUtilities>(); }

FFmpegUtilities::FFmpegUtilities() : FFmpegUtilities(defaultFFmpegPath()) {}

FFmpegUtilities::FFmpegUtilities(const QString& ffmpegPath) : ffmpegPath_(ffmpegPath) {}

QString FFmpegUtilities::appleScriptResult() const {
  QMutexLocker lock(&mutex_);
  return appleScriptResult_;
}

void FFmpegUtilities::setAppleScriptResult(const QString& result) {
  QMutexLocker lock(&mutex_);
  appleScriptResult_ = result;
}

QString FFmpegUtilities::ffmpegPath() const {
  QMutexLocker lock(&mutex_);
  return ffmpegPath_;
}

void FFmpegUtilities::setFfmpegPath(const QString& path) {
  QMutexLocker lock(&mutex_);
  ffmpegPath_ = path;
}

void FFmpegUtilities::setProbeTimeoutForTesting(int milliseconds) { gProbeTimeoutMs.store(milliseconds); }

int FFmpegUtilities::probeTimeoutMs() {
  const int configured = gProbeTimeoutMs.load();
  return configured > 0 ? configured : kProbeTimeoutMs;
}

// ---- Extensions ----

QStringList FFmpegUtilities::knownInvalidFileExtensions() { return BRNFFmpegDefinitions::invalidVideoFileExtensions(); }

bool FFmpegUtilities::filePathExtensionIsValid(const QString& filePath) {
  const QString upper = filePath.toUpper();
  for (const QString& extension : knownInvalidFileExtensions())
    if (upper.endsWith(extension.toUpper())) return false;
  return true;
}

// ---- Running the tool ----

QString FFmpegUtilities::toolFileArgument(const QString& path) {
  return path.startsWith(QLatin1Char('/')) ? path : QStringLiteral("file:") + path;
}

QStringList FFmpegUtilities::probeCommandForFilePath(const QString& filePath) {
  return {defaultFFmpegPath(), QStringLiteral("-i"), toolFileArgument(filePath)};
}

// The report of a finished run; a run that was stopped or crashed has no
// whole report to read (the runner has logged why). A failure status is
// normal: the tool was given no output file.
QString FFmpegUtilities::reportOfRun(const QStringList& command, const CommandResult& result) {
  if (!result.started || result.timedOut || result.crashed) return {};
  QStringList inputs;
  for (qsizetype i = 1; i + 1 < command.size(); ++i)
    if (command[i] == QLatin1String("-i")) inputs.append(command[i + 1]);
  return reportWithoutFileText(QString::fromUtf8(result.standardOutput + result.standardError), inputs);
}

QString FFmpegUtilities::runAppleScriptTerminalCommand(const QStringList& command) {
  if (command.isEmpty()) return {};
  return reportOfRun(command, CommandRunner::run(command.first(), command.mid(1), probeTimeoutMs()));
}

void FFmpegUtilities::threadSafeRunAppleScriptTerminalCommand(const QStringList& command) {
  setAppleScriptResult(runAppleScriptTerminalCommand(command));
}

QString FFmpegUtilities::runProbe(const QString& filePath) {
  // A tool run is started by the main thread while the asking thread waits;
  // the main thread's loop stays free while the tool runs, so several probes
  // run at once and the window never stalls on one.
  setAppleScriptResult(FFmpegReportSource::reportForFilePath(filePath, FFmpegReportSource::ToolStart::MainThread));
  return appleScriptResult();
}

// ---- The probe ----

bool FFmpegUtilities::ffmpegCanProcessFile(const QString& filePath) {
  if (!filePathExtensionIsValid(filePath)) return false;
  return reportShowsReadableFile(runProbe(filePath));
}

bool FFmpegUtilities::reportShowsReadableFile(const QString& report) {
  if (report.isEmpty() || !report.contains(QLatin1String("bitrate"))) return false;
  const QStringList pieces = report.split(QStringLiteral("bitrate"));
  if (pieces.size() < 2) return false;
  const QString first = pieces[1].split(QLatin1Char(',')).first();
  return !first.isEmpty() && !first.contains(QLatin1String("N/A"));
}

QVariantMap FFmpegUtilities::metadataDictionaryForFilePath(const QString& filePath) {
  // One run answers both questions: the tool reports the same file the same way.
  if (!filePathExtensionIsValid(filePath)) return {};
  const QString report = runProbe(filePath);
  if (!reportShowsReadableFile(report)) return {};
  return entriesForFFmpegResult(report);
}

int64_t FFmpegUtilities::durationForVideoFileInMiliSeconds(const QString& filePath) {
  const QString report = FFmpegReportSource::reportForFilePath(filePath, FFmpegReportSource::ToolStart::CallingThread);
  const QString marker = QStringLiteral("Duration:");
  const qsizetype start = report.indexOf(marker);
  if (start < 0) return 0;
  const QString tail = report.mid(start);
  const qsizetype comma = tail.indexOf(QLatin1Char(','));
  if (comma < 0) return 0;
  const QString text = tail.left(comma).remove(marker).trimmed();
  if (text.size() < 11) return 0;  // hh:mm:ss.cc
  const int hours = TextNumbers::leadingInteger(QStringView(text).mid(0, 2));
  const int minutes = TextNumbers::leadingInteger(QStringView(text).mid(3, 2));
  const int seconds = TextNumbers::leadingInteger(QStringView(text).mid(6, 2));
  const int hundredths = TextNumbers::leadingInteger(QStringView(text).mid(9, 2));
  // Two-digit fields keep this well inside 32 bits.
  const int32_t milliseconds = hours * 3600000 + minutes * 60000 + seconds * 1000 + hundredths * 10;
  return int64_t(milliseconds);
}

// ---- Still image ----

QStringList FFmpegUtilities::stillImageArguments(const QString& moviePath, const QString& imagePath) {
  // "-update 1": today's image writer wants it for a single picture and then
  // never reads the name as a sequence pattern; "-y": the temporary output
  // already exists.
  return {QStringLiteral("-i"),     toolFileArgument(moviePath),
          QStringLiteral("-r"),     QStringLiteral("1"),
          QStringLiteral("-t"),     QStringLiteral("00:00:01"),
          QStringLiteral("-f"),     QStringLiteral("image2"),
          QStringLiteral("-update"), QStringLiteral("1"),
          QStringLiteral("-y"),     toolFileArgument(imagePath)};
}

QString FFmpegUtilities::createImageFileForMovie(const QString& moviePath, const QString& imageOutputDirectory) {
  const QString wanted =
      QStringLiteral("%1/%2movieImage.jpg").arg(imageOutputDirectory, QFileInfo(moviePath).fileName());
  const QString tool = ffmpegPath();
  if (!QFileInfo(tool).isFile()) {
    Diagnostics::log(QStringLiteral("ffmpeg not found at %1; no still for %2").arg(tool, moviePath));
    return FileUtilities::ensureFilePathDoesNotExist(wanted);
  }
  // Two clips of one name (two cards' 00000.MTS) may be grabbed at once: the
  // free name is claimed with an empty file made exclusively, which the still
  // then replaces.
  QString target;
  for (int attempt = 0; attempt < 100 && target.isEmpty(); ++attempt) {
    const QString candidate = FileUtilities::ensureFilePathDoesNotExist(wanted);
    QFile placeholder(candidate);
    if (placeholder.open(QIODevice::WriteOnly | QIODevice::NewOnly)) target = candidate;
  }
  if (target.isEmpty()) return FileUtilities::ensureFilePathDoesNotExist(wanted);
  if (!runToolIntoFile(tool, target, true, kStillImageTimeoutMs,
                       [&](const QString& temporary) { return stillImageArguments(moviePath, temporary); })) {
    QFile::remove(target);
  }
  return target;
}

// ---- Transcoding ----

QStringList FFmpegUtilities::transcodeArguments(const QString& sourcePath, const QString& destinationPath,
                                                const QString& videoCodec, const QString& audioCodec) {
  const QString source = toolFileArgument(sourcePath);
  const QString destination = toolFileArgument(destinationPath);
  if (videoCodec == findFFmpegCodecForCodec(2)) {
    return {QStringLiteral("-i"),      source,
            QStringLiteral("-b:a"),    QStringLiteral("96k"),
            QStringLiteral("-c:v"),    videoCodec,
            QStringLiteral("-preset"), QStringLiteral("slow"),
            QStringLiteral("-crf"),    QStringLiteral("22"),
            QStringLiteral("-threads"), QStringLiteral("0"),
            QStringLiteral("-copyts"), QStringLiteral("-y"),
            destination};
  }
  if (videoCodec == findFFmpegCodecForCodec(12)) {
    return {QStringLiteral("-i"),   source,
            QStringLiteral("-c:v"), videoCodec,
            QStringLiteral("-b:v"), QStringLiteral("60M"),
            QStringLiteral("-c:a"), QStringLiteral("copy"),
            QStringLiteral("-copyts"), QStringLiteral("-y"),
            destination};
  }
  QStringList arguments = {QStringLiteral("-i"),   source,
                           QStringLiteral("-c:v"), videoCodec,
                           QStringLiteral("-c:a"), audioCodec,
                           QStringLiteral("-q:v"), QStringLiteral("2"),
                           QStringLiteral("-copyts")};
  // Sorenson (Flash) video exists only in the FLV container; the ".f4v"
  // writer is an MP4 variant that refuses it.
  if (videoCodec == QLatin1String("flv") && QFileInfo(destinationPath).suffix().compare(QLatin1String("f4v"), Qt::CaseInsensitive) == 0)
    arguments << QStringLiteral("-f") << QStringLiteral("flv");
  arguments << QStringLiteral("-y") << destination;
  return arguments;
}

bool FFmpegUtilities::trancodeMovie(const QString& sourcePath, const QString& destinationPath,
                                    const QString& videoCodec, const QString& audioCodec) {
  return runToolIntoFile(defaultFFmpegPath(), destinationPath, true, kTranscodeTimeoutMs, [&](const QString& temporary) {
    QStringList arguments = transcodeArguments(sourcePath, destinationPath, videoCodec, audioCodec);
    arguments.last() = toolFileArgument(temporary);
    return arguments;
  });
}

bool FFmpegUtilities::createMovie(const QString& destinationPath, const QString& sourcePath, int32_t codec) {
  return trancodeMovie(sourcePath, destinationPath, findFFmpegCodecForCodec(codec), audioCodecForVideoCodec(codec));
}

QStringList FFmpegUtilities::conversionArguments(const QString& sourcePath, const QString& destinationPath,
                                                 const QSizeF& dimensions) {
  QStringList arguments = {QStringLiteral("-i"),   toolFileArgument(sourcePath),
                           QStringLiteral("-f"),   QStringLiteral("mov"),
                           QStringLiteral("-c:a"), QStringLiteral("libmp3lame"),
                           QStringLiteral("-c:v"), QStringLiteral("mpeg4")};
  const auto whole = [](qreal value) { return qIsFinite(value) ? int(value) : 0; };
  const int width = whole(dimensions.width());
  const int height = whole(dimensions.height());
  if (width != 0 || height != 0) arguments << QStringLiteral("-s") << QStringLiteral("%1x%2").arg(width).arg(height);
  arguments << QStringLiteral("-copyts") << QStringLiteral("-y") << toolFileArgument(destinationPath);
  return arguments;
}

void FFmpegUtilities::convertMovieUsingFFmpeg(const QString& sourcePath, const QString& tempMoviePath,
                                              const QSizeF& dimensions, double /*rate*/,
                                              const QString& /*fileDescription*/) {
  if (!QFileInfo::exists(tempMoviePath)) {
    QFile placeholder(tempMoviePath);
    if (!placeholder.open(QIODevice::WriteOnly)) Diagnostics::log(QStringLiteral("Cannot create %1").arg(tempMoviePath));
  }
  runToolIntoFile(defaultFFmpegPath(), tempMoviePath, true, kTranscodeTimeoutMs, [&](const QString& temporary) {
    return conversionArguments(sourcePath, temporary, dimensions);
  });
}

void FFmpegUtilities::convertMovieUsingFFmpeg(const QString& sourcePath, const QString& tempMoviePath,
                                              const QSizeF& dimensions, const QString& ffmpegFileDescription) {
  convertMovieUsingFFmpeg(sourcePath, tempMoviePath, dimensions, 0.0, ffmpegFileDescription);
}

void FFmpegUtilities::convertMovieUsingFFmpeg(const QString& sourcePath, const QString& tempMoviePath,
                                              const QString& ffmpegFileDescription) {
  convertMovieUsingFFmpeg(sourcePath, tempMoviePath, QSizeF(0, 0), 0.0, ffmpegFileDescription);
}

// ---- Codec tables ----

QList<FFmpegVideoCodec> FFmpegUtilities::allFFmpegVideoCodecs() { return BRNFFmpegDefinitions::allFFmpegVideoCodecs(); }

QString FFmpegUtilities::titleForFFmpegVideoCodec(FFmpegVideoCodec codec) {
  return BRNFFmpegDefinitions::titleForFFmpegVideoCodec(codec);
}

QString FFmpegUtilities::commandLineArgumentForVideoCodec(FFmpegVideoCodec codec) {
  return BRNFFmpegDefinitions::commandLineArgumentForVideoCodec(codec);
}

QStringList FFmpegUtilities::fileExtensionsForVideoCodec(FFmpegVideoCodec codec) {
  return BRNFFmpegDefinitions::fileExtensionsForVideoCodec(codec);
}

namespace {
// The transcoding number n names table code n - 1 when that code is defined.
std::optional<FFmpegVideoCodec> tableCodeForTranscodingNumber(int32_t number) {
  if (number < 1) return std::nullopt;
  const FFmpegVideoCodec code = FFmpegVideoCodec(number - 1);
  if (!BRNFFmpegDefinitions::allFFmpegVideoCodecs().contains(code)) return std::nullopt;
  return code;
}
}  // namespace

QString FFmpegUtilities::findFFmpegCodecForCodec(int32_t codec) {
  const auto code = tableCodeForTranscodingNumber(codec);
  return code ? commandLineArgumentForVideoCodec(*code) : QStringLiteral("mpeg4");
}

std::optional<QStringList> FFmpegUtilities::findFileExtensionsForCodec(int32_t codec) {
  const auto code = tableCodeForTranscodingNumber(codec);
  if (!code) return std::nullopt;
  return fileExtensionsForVideoCodec(*code);
}

QString FFmpegUtilities::audioCodecForVideoCodec(int32_t codec) {
  switch (codec) {
    case 4:  // MPEG 2
    case 5:  // MPEG 1
    case 6:  // HUFFYUV
      return QStringLiteral("libmp3lame");
    case 10:  // Windows Media
      return QStringLiteral("wmav2");
    default:
      return QStringLiteral("copy");
  }
}
