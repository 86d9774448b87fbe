// The readability and report probe, the duration and the still image, run
// against the real ffmpeg tool on clips made here, and against small stand-in
// tools (shell scripts) for reports, failures and hangs that a real clip
// cannot produce on demand.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QThread>

#include <QSet>
#include <vector>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

#include "probe/MetadataDefinitions.h"
#include "base/Diagnostics.h"
#include "base/UserDefaults.h"
#include "probe/FFmpegReportSource.h"
#include "probe/FFmpegUtilities.h"
#include "support/TestSupport.h"
#include "support_media.h"

namespace {

using testsupport::TempDir;

const QString kPathKey = QStringLiteral("FenloFFmpegPath");

// The process-wide settings store on a private file, before its first use.
void useTemporarySettings() {
  // Runs once per process, as the variable counts when the store is first opened. The process id
  // in the file name keeps test processes running side by side from sharing settings.
  static std::once_flag once;
  std::call_once(once, [] {
    qputenv("FENLO_SETTINGS_FILE",
            QFile::encodeName(QDir::tempPath() + QStringLiteral("/fenlo-ffmpeg-test-%1.json").arg(QCoreApplication::applicationPid())));
  });
}

class FFmpegProbe : public ::testing::Test {
 protected:
  void SetUp() override {
    useTemporarySettings();
    UserDefaults::standardUserDefaults().removeObjectForKey(kPathKey);
  }
  // The setting and the time limit belong to the process, not to the fixture, so a value left
  // behind would reach the next test.
  void TearDown() override {
    UserDefaults::standardUserDefaults().removeObjectForKey(kPathKey);
    FFmpegUtilities::setProbeTimeoutForTesting(0);
  }

  // A stand-in tool in the temporary folder; the probe runs it from now on.
  QString installTool(const QString& name, const QByteArray& script) {
    // The script becomes a runnable program through its "#!/bin/sh" line and the owner's execute
    // permission; without either the tool could not be started directly.
    const QString path = dir_.file(name);
    EXPECT_TRUE(testsupport::writeFile(path, "#!/bin/sh\n" + script));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    UserDefaults::standardUserDefaults().setObject(path, kPathKey);
    return path;
  }
  // A tool that prints the report on standard error and fails, as ffmpeg does.
  void installReportTool(const QByteArray& report) {
    // The report goes into a file beside the script, so its text needs no shell quoting; the
    // script finds it through the folder of its own path.
    testsupport::writeFile(dir_.file(QStringLiteral("report.txt")), report);
    installTool(QStringLiteral("fake-ffmpeg"), "cat \"$(dirname \"$0\")/report.txt\" >&2\nexit 1\n");
  }
  // A stand-in tool is only asked about a file that can hold a movie.
  QString placeholder(const QString& name) {
    // The content is never parsed, but it must not be empty: an empty file is turned away before
    // the tool is asked.
    const QString path = dir_.file(name);
    EXPECT_TRUE(testsupport::writeFile(path, "not read by the stand-in tool"));
    return path;
  }
  QString clip(const QString& name, double seconds = 2) {
    testmedia::Clip clip;
    clip.seconds = seconds;
    return testmedia::makeClip(dir_.path(), name, clip);
  }

  TempDir dir_;
};

// Three sources of the path are told apart: the tool on PATH when nothing is set, the setting when
// there is one, and a path given to the constructor, which wins over the setting.
TEST_F(FFmpegProbe, DefaultPathIsTheSettingWithTheToolOnPathAsItsDefault) {
  EXPECT_EQ(FFmpegUtilities::defaultFFmpegPath(), CommandRunner::findExecutable(QStringLiteral("ffmpeg")));
  UserDefaults::standardUserDefaults().setObject(QStringLiteral("/opt/tools/ffmpeg"), kPathKey);
  EXPECT_EQ(FFmpegUtilities::defaultFFmpegPath(), QStringLiteral("/opt/tools/ffmpeg"));
  EXPECT_EQ(FFmpegUtilities::ffmpegUtility()->ffmpegPath(), QStringLiteral("/opt/tools/ffmpeg"));
  EXPECT_EQ(FFmpegUtilities(QStringLiteral("/x/ffmpeg")).ffmpegPath(), QStringLiteral("/x/ffmpeg"));
}

TEST_F(FFmpegProbe, ReadabilityFollowsTheReportsBitRate) {
  struct Case {
    const char* report;
    bool readable;
  };
  const Case cases[] = {
      {"  Duration: 00:00:02.00, start: 0.000000, bitrate: 1234 kb/s\n", true},
      {"  Duration: 00:00:02.00, start: 0.000000, bitrate: 0 kb/s\n", true},
      {"  Duration: N/A, bitrate: N/A\n", false},
      {"  Duration: 00:00:02.00, start: 0.000000\n", false},  // no "bitrate" at all
      {"", false},
      {"bitrate,", false},  // nothing before the comma
  };
  for (const Case& c : cases) {
    installReportTool(c.report);
    EXPECT_EQ(FFmpegUtilities().ffmpegCanProcessFile(placeholder(QStringLiteral("x.mov"))), c.readable) << c.report;
  }
  // The extension screen comes first: a listed extension never runs the tool.
  installReportTool("bitrate: 5 kb/s\n");
  EXPECT_FALSE(FFmpegUtilities().ffmpegCanProcessFile(dir_.file(QStringLiteral("x.jpg"))));
}

// The fields are hours, minutes, seconds and hundredths. 00:01:02.03 gives 60000 + 2000 + 30 =
// 62030 ms, so the last field counts tens of milliseconds. A report that does not fit the pattern,
// including one with no comma after the time, gives 0.
TEST_F(FFmpegProbe, DurationReadsTheReportsFourFields) {
  struct Case {
    const char* report;
    int64_t milliseconds;
  };
  const Case cases[] = {
      {"  Duration: 00:01:02.03, start: 0", 62030},
      {"  Duration: 01:00:00.00, start: 0", 3600000},
      {"  Duration: 99:59:59.99, start: 0", 359999990},  // the largest the fields hold
      {"  Duration: N/A, bitrate: N/A", 0},               // too short for the fields
      {"  Duration: 00:00:05.00 and no comma", 0},
      {"  no duration here, at all", 0},
  };
  for (const Case& c : cases) {
    installReportTool(c.report);
    EXPECT_EQ(FFmpegUtilities::durationForVideoFileInMiliSeconds(placeholder(QStringLiteral("x.mov"))), c.milliseconds)
        << c.report;
  }
}

TEST_F(FFmpegProbe, RealClipIsReadableWithItsFacts) {
  FENLO_REQUIRE_TOOL("ffmpeg");
  const QString movie = clip(QStringLiteral("clip"));
  ASSERT_FALSE(movie.isEmpty());
  FFmpegUtilities utility;
  EXPECT_TRUE(utility.ffmpegCanProcessFile(movie));
  const QVariantMap entries = utility.metadataDictionaryForFilePath(movie);
  EXPECT_EQ(entries.value(VolDuration).toString(), QStringLiteral("00:00:02.00"));
  // The spaces belong to the value: the frame rate is handed on as it was cut from the report, so
  // code that compares it has to allow for them.
  EXPECT_EQ(entries.value(VolFrameRate).toString(), QStringLiteral(" 25 "));
  EXPECT_TRUE(entries.contains(VolBitRate));
  EXPECT_TRUE(entries.contains(VolVideoCodec));
  EXPECT_TRUE(entries.contains(VolAudioCodec));
  EXPECT_FALSE(utility.appleScriptResult().isEmpty());
  EXPECT_EQ(FFmpegUtilities::durationForVideoFileInMiliSeconds(movie), 2000);
}

// Damaged files must give the same answers as files that hold no movie: not readable, no entries,
// duration 0. The last file is an intact movie under a picture's extension, so there the name
// alone causes the refusal.
TEST_F(FFmpegProbe, DamagedAndForeignFilesGiveTheNoneAnswers) {
  FENLO_REQUIRE_TOOL("ffmpeg");
  const QString movie = clip(QStringLiteral("whole"));
  ASSERT_FALSE(movie.isEmpty());
  const QByteArray bytes = testsupport::readFile(movie);
  QByteArray noise(20000, '\0');
  // A formula in place of a random generator, so the noise is the same on each run. The bytes lie
  // between 0 and 250 and start with 13, then 151, since (7919 + 13) % 251 is 151.
  for (qsizetype i = 0; i < noise.size(); ++i) noise[i] = char((i * 7919 + 13) % 251);
  const struct {
    const char* name;
    QByteArray content;
  } files[] = {
      {"truncated.mov", bytes.left(3000)},
      {"empty.mov", QByteArray()},
      {"noise.mov", noise},
      {"noise.mxf", noise},
      {"clip.jpg", bytes},  // a movie under a non-movie extension is screened out
  };
  for (const auto& file : files) {
    const QString path = dir_.file(QString::fromLatin1(file.name));
    ASSERT_TRUE(testsupport::writeFile(path, file.content));
    FFmpegUtilities utility;
    EXPECT_FALSE(utility.ffmpegCanProcessFile(path)) << file.name;
    EXPECT_TRUE(utility.metadataDictionaryForFilePath(path).isEmpty()) << file.name;
    if (QByteArray(file.name) != "clip.jpg") {  // the duration has no extension screen
      EXPECT_EQ(FFmpegUtilities::durationForVideoFileInMiliSeconds(path), 0) << file.name;
    }
  }
}

// The file name is full of shell syntax. Were the path pasted into a shell command, "touch PWNED"
// would run and leave a file, most likely in the current folder, so that folder is checked as well
// as the clip's own.
TEST_F(FFmpegProbe, SpecialCharactersInNamesReachTheToolAsOneArgument) {
  FENLO_REQUIRE_TOOL("ffmpeg");
  const QString movie = clip(QStringLiteral("a $(touch PWNED) `id` 'q' \"d\" ; & x"));
  ASSERT_FALSE(movie.isEmpty());
  EXPECT_TRUE(FFmpegUtilities().ffmpegCanProcessFile(movie));
  EXPECT_EQ(FFmpegUtilities::durationForVideoFileInMiliSeconds(movie), 2000);
  EXPECT_FALSE(QFileInfo::exists(dir_.file(QStringLiteral("PWNED"))));
  EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath(QStringLiteral("PWNED"))));
  // A relative name is read as a file, never as one of the tool's protocols.
  EXPECT_EQ(FFmpegUtilities::toolFileArgument(QStringLiteral("concat:a|b")), QStringLiteral("file:concat:a|b"));
  // An absolute path starts with a slash and cannot be taken for a protocol name, so it needs no
  // "file:" prefix.
  EXPECT_EQ(FFmpegUtilities::toolFileArgument(QStringLiteral("/m/x.mov")), QStringLiteral("/m/x.mov"));
  // The first element is the tool itself and is skipped; the movie path must follow "-i" as a
  // single, unquoted element.
  EXPECT_EQ(FFmpegUtilities::probeCommandForFilePath(movie).mid(1), QStringList({QStringLiteral("-i"), movie}));
}

// The input is a file that could hold a movie, so the missing tool is the one reason for the empty
// answers.
TEST_F(FFmpegProbe, MissingToolGivesEmptyAnswersAndOneLogLineEach) {
  UserDefaults::standardUserDefaults().setObject(dir_.file(QStringLiteral("no-such-ffmpeg")), kPathKey);
  const QString movie = placeholder(QStringLiteral("clip.mov"));
  FFmpegUtilities utility;
  {
    // Each call gets a capture of its own, so its single log line is counted apart from those of
    // the other calls.
    DiagnosticsCapture log;
    EXPECT_FALSE(utility.ffmpegCanProcessFile(movie));
    EXPECT_EQ(log.lines().size(), 1) << qPrintable(log.lines().join(QLatin1Char('\n')));
  }
  {
    DiagnosticsCapture log;
    EXPECT_TRUE(utility.metadataDictionaryForFilePath(movie).isEmpty());
    EXPECT_EQ(log.lines().size(), 1);
  }
  {
    DiagnosticsCapture log;
    EXPECT_EQ(FFmpegUtilities::durationForVideoFileInMiliSeconds(movie), 0);
    EXPECT_EQ(log.lines().size(), 1);
  }
}

TEST_F(FFmpegProbe, AToolThatHangsIsStoppedAndLogged) {
  // The script prints a readable report before it hangs, so a true answer would mean that output
  // from an unfinished run was used. "exec" turns the shell itself into the sleep, so stopping the
  // tool leaves no child behind that keeps its output open.
  installTool(QStringLiteral("hanging-ffmpeg"), "echo 'bitrate: 5 kb/s' >&2\nexec sleep 30\n");
  FFmpegUtilities::setProbeTimeoutForTesting(300);
  DiagnosticsCapture log;
  EXPECT_FALSE(FFmpegUtilities().ffmpegCanProcessFile(placeholder(QStringLiteral("x.mov"))));
  EXPECT_EQ(FFmpegUtilities::durationForVideoFileInMiliSeconds(placeholder(QStringLiteral("x.mov"))), 0);
  EXPECT_TRUE(log.contains(QStringLiteral("did not finish"))) << qPrintable(log.lines().join(QLatin1Char('\n')));
}

TEST_F(FFmpegProbe, AChosenToolAskedFromAnotherThreadRunsOnTheMainThread) {
  FENLO_REQUIRE_TOOL("ffmpeg");
  const QString movie = clip(QStringLiteral("clip"));
  ASSERT_FALSE(movie.isEmpty());
  // The default tool's report is made in-process, on the asking thread.
  {
    bool readable = false;
    // The main thread is blocked in join() here. If the default tool needed its events, this would
    // never return.
    std::thread worker([&] { readable = FFmpegUtilities().ffmpegCanProcessFile(movie); });
    worker.join();  // the main thread serves no events meanwhile
    EXPECT_TRUE(readable);
  }
  // Wraps the real ffmpeg in a script, which makes it a chosen tool with the same answers. "$@" in
  // quotes passes the arguments on unsplit, and exec leaves no shell in between.
  installTool(QStringLiteral("chosen-ffmpeg"),
              QStringLiteral("exec '%1' \"$@\"\n").arg(CommandRunner::findExecutable(QStringLiteral("ffmpeg"))).toUtf8());
  // The flag is atomic because the main thread polls it while the worker runs. The plain bool is
  // read after join(), when the worker can no longer write it.
  std::atomic<bool> done{false};
  bool readable = false;
  std::thread worker([&] {
    FFmpegUtilities utility;  // each thread its own instance
    readable = utility.ffmpegCanProcessFile(movie);
    done = true;
  });
  // While the main thread serves no events the chosen tool cannot start.
  QThread::msleep(1500);
  // Still waiting, as no events have been served so far; the loop below serves them until the
  // worker has its answer.
  EXPECT_FALSE(done.load());
  while (!done.load()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  worker.join();
  EXPECT_TRUE(readable);
}

TEST_F(FFmpegProbe, FilesThatCannotHoldAMovieNeverReachAChosenTool) {
  const QString runs = dir_.file(QStringLiteral("runs.log"));
  installTool(QStringLiteral("counted-ffmpeg"),
              QStringLiteral("echo run >> '%1'\necho '  Duration: 00:00:01.00, start: 0.0, bitrate: 5 kb/s' >&2\nexit 1\n")
                  .arg(runs).toUtf8());
  ASSERT_TRUE(testsupport::writeFile(dir_.file(QStringLiteral("empty.MXF")), {}));
  ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("folder.MXF")));
  // Opening a pipe for reading blocks until someone writes to it, so a check that opened this path
  // would hang; it has to go by the file's type.
  ASSERT_EQ(::mkfifo(QFile::encodeName(dir_.file(QStringLiteral("pipe.MXF"))).constData(), 0600), 0);
  for (const char* name : {"empty.MXF", "missing.MXF", "folder.MXF", "pipe.MXF"}) {
    const QString path = dir_.file(QString::fromLatin1(name));
    EXPECT_FALSE(FFmpegUtilities().ffmpegCanProcessFile(path)) << name;
    EXPECT_TRUE(FFmpegUtilities().metadataDictionaryForFilePath(path).isEmpty()) << name;
    EXPECT_EQ(FFmpegUtilities::durationForVideoFileInMiliSeconds(path), 0) << name;
  }
  EXPECT_FALSE(QFileInfo::exists(runs));
  // A file with something in it is the chosen tool's to judge.
  EXPECT_TRUE(FFmpegUtilities().ffmpegCanProcessFile(placeholder(QStringLiteral("full.MXF"))));
  // One line for one question: the log starts with this run, so none of the four refused files
  // reached the tool.
  EXPECT_EQ(testsupport::readFile(runs), QByteArray("run\n"));
}

TEST_F(FFmpegProbe, ChosenToolRunsAreParallelAndBounded) {
  // Each run notes how many runs are under way as it starts.
  const QString live = dir_.file(QStringLiteral("live"));
  ASSERT_TRUE(QDir().mkpath(live));
  const QString log = dir_.file(QStringLiteral("concurrency.log"));
  // Each run puts a marker named after its process id into the folder, logs the number of markers,
  // and removes its own after a pause. The pause makes runs overlap, and removing the marker
  // before the exit keeps the count from exceeding the runs really under way.
  installTool(QStringLiteral("slow-ffmpeg"),
              QStringLiteral("touch '%1/'$$\nls '%1' | wc -l >> '%2'\nsleep 0.3\nrm '%1/'$$\n"
                             "echo 'bitrate: 5 kb/s' >&2\nexit 1\n")
                  .arg(live, log).toUtf8());
  const QString movie = placeholder(QStringLiteral("x.MXF"));
  // More than twice the limit, so that runs have to queue: a limit of 4 would give 10 askers.
  const int askers = FFmpegReportSource::maxConcurrentToolRuns() * 2 + 2;
  std::vector<std::thread> threads;
  std::atomic<int> readable{0};
  // The duration is asked for, not the readability, because the main thread sits in join() and
  // serves no events, which a readability question to a chosen tool waits for. The report has no
  // duration, so 0 is the expected answer.
  for (int i = 0; i < askers; ++i)
    threads.emplace_back([&] { readable += FFmpegUtilities::durationForVideoFileInMiliSeconds(movie) == 0 ? 1 : 0; });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(readable.load(), askers);
  int most = 0;
  const QList<QByteArray> counts = testsupport::readFile(log).split('\n');
  for (const QByteArray& count : counts) most = std::max(most, count.trimmed().toInt());
  // The log ends with a newline, so splitting it gives one empty piece more than there were runs.
  EXPECT_EQ(counts.size() - 1, askers);
  // Above 1 shows that runs overlapped and were not simply queued one by one; the next check holds
  // them to the limit.
  EXPECT_GT(most, 1);
  EXPECT_LE(most, FFmpegReportSource::maxConcurrentToolRuns());
}

// Same fixture under a second suite name, so the still image tests can be selected by themselves.
class FFmpegStill : public FFmpegProbe {};

TEST_F(FFmpegStill, GrabsIntoUniqueNamesBesideNoOtherFile) {
  FENLO_REQUIRE_TOOL("ffmpeg");
  const QString movie = clip(QStringLiteral("clip"));
  ASSERT_FALSE(movie.isEmpty());
  const QString out = dir_.file(QStringLiteral("stills"));
  ASSERT_TRUE(QDir().mkpath(out));
  FFmpegUtilities utility(CommandRunner::findExecutable(QStringLiteral("ffmpeg")));
  // The still is named after the whole file name, extension included, followed by
  // "movieImage.jpg". A second grab into the same folder must not overwrite the first, so it gets
  // "-2".
  const QString first = utility.createImageFileForMovie(movie, out);
  const QString second = utility.createImageFileForMovie(movie, out);
  EXPECT_EQ(first, out + QStringLiteral("/clip.movmovieImage.jpg"));
  EXPECT_EQ(second, out + QStringLiteral("/clip.movmovieImage-2.jpg"));
  EXPECT_EQ(QImage(first).size(), QSize(320, 240));
  EXPECT_EQ(QImage(second).size(), QSize(320, 240));
  // Hidden entries are listed too, so a temporary file left beside the two stills would be
  // counted.
  EXPECT_EQ(QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 2);
}

// Two cards' clips of one name grabbed at once once raced for one free name.
TEST_F(FFmpegStill, SimultaneousGrabsOfSameNamedClipsGetTheirOwnFiles) {
  FENLO_REQUIRE_TOOL("ffmpeg");
  const QString movie = clip(QStringLiteral("clip"));
  ASSERT_FALSE(movie.isEmpty());
  const QString out = dir_.file(QStringLiteral("stills"));
  ASSERT_TRUE(QDir().mkpath(out));
  const QString tool = CommandRunner::findExecutable(QStringLiteral("ffmpeg"));
  constexpr int kGrabs = 6;
  // Sized before the threads start, so each one writes its own element and the list never grows
  // under them.
  QStringList stills(kGrabs);
  std::vector<std::thread> grabbers;
  for (int i = 0; i < kGrabs; ++i)
    grabbers.emplace_back([&, i] { stills[i] = FFmpegUtilities(tool).createImageFileForMovie(movie, out); });
  for (std::thread& grabber : grabbers) grabber.join();
  // A set drops repeats, so six distinct names are needed to reach six. Loading each picture then
  // shows that no grab wrote into another's file.
  EXPECT_EQ(QSet<QString>(stills.begin(), stills.end()).size(), kGrabs);
  for (const QString& still : stills) EXPECT_EQ(QImage(still).size(), QSize(320, 240)) << qPrintable(still);
}

// ffmpeg's image writer reads "%d" in an output name as a frame number. The still must keep the
// movie's name to the letter, so "100%d" may not turn into "1001".
TEST_F(FFmpegStill, PercentInTheNameIsNotASequencePattern) {
  FENLO_REQUIRE_TOOL("ffmpeg");
  const QString movie = clip(QStringLiteral("100%d"));
  ASSERT_FALSE(movie.isEmpty());
  const QString still = FFmpegUtilities(CommandRunner::findExecutable(QStringLiteral("ffmpeg")))
                            .createImageFileForMovie(movie, dir_.path());
  EXPECT_EQ(still, dir_.file(QStringLiteral("100%d.movmovieImage.jpg")));
  EXPECT_FALSE(QImage(still).isNull());
}

// The wanted name is returned even when no picture was made, so callers cannot take the returned
// path as proof of a file. What must hold in all three cases is that the folder stays empty.
TEST_F(FFmpegStill, FailedOrMissingToolLeavesNothingBehind) {
  FENLO_REQUIRE_TOOL("ffmpeg");
  const QString out = dir_.file(QStringLiteral("stills"));
  ASSERT_TRUE(QDir().mkpath(out));
  const QString noise = dir_.file(QStringLiteral("noise.mov"));
  ASSERT_TRUE(testsupport::writeFile(noise, QByteArray(5000, 'x')));
  // Reads the folder anew at each call, hidden files included, so partial output under a temporary
  // name shows up as well.
  const auto entries = [&] { return QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot); };

  // The real tool refuses the file.
  FFmpegUtilities real(CommandRunner::findExecutable(QStringLiteral("ffmpeg")));
  EXPECT_EQ(real.createImageFileForMovie(noise, out), out + QStringLiteral("/noise.movmovieImage.jpg"));
  EXPECT_TRUE(entries().isEmpty()) << qPrintable(entries().join(QLatin1Char(' ')));

  // A tool that dies after writing half a picture.
  const QString dying = installTool(QStringLiteral("dying-ffmpeg"), "for last; do :; done\nprintf 'half' > \"$last\"\nkill -9 $$\n");
  EXPECT_EQ(FFmpegUtilities(dying).createImageFileForMovie(noise, out), out + QStringLiteral("/noise.movmovieImage.jpg"));
  EXPECT_TRUE(entries().isEmpty()) << qPrintable(entries().join(QLatin1Char(' ')));

  // No tool at that path: nothing runs, the name is still answered.
  EXPECT_EQ(FFmpegUtilities(dir_.file(QStringLiteral("none"))).createImageFileForMovie(noise, out),
            out + QStringLiteral("/noise.movmovieImage.jpg"));
  EXPECT_TRUE(entries().isEmpty());
}

}  // namespace
