/*
 * Exercises the movie reading classes against media that ffmpeg makes on the spot in a temporary
 * directory. Most tests follow one path: fill in a clip description, have the file written, open
 * it as a QTMovie, then compare format, size, times, tracks, timecode and pictures with what was
 * asked for. Others damage the bytes, rename the file, set a deadline that has already passed or
 * offer things that are not regular files, and expect a movie that is invalid or at least survives
 * being queried. The container table drives both the parameterised test and the corruption test,
 * so a row added there extends both. The last test needs no file and checks time arithmetic alone.
 */
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "base/Diagnostics.h"
#include "platform/QTMovie.h"
#include "probe/BRNFFmpegMovie.h"
#include "probe/BRNMetadataWrapper.h"
#include "support/TestSupport.h"
#include "support_media.h"

using testmedia::Clip;
using testsupport::TempDir;

namespace {

struct ContainerCase {
  const char* extension;
  // Matched with contains(), because libavformat gives one demuxer several comma-separated names.
  // The mov, mp4, m4v and 3gp rows are all opened by the same demuxer and differ only in which
  // part of its name they look for.
  const char* formatFragment;  // part of libavformat's demuxer name
  QSize naturalSize;           // with the sample aspect applied
  const char* videoCodec;
};

// Every container family the application meets on camera cards.
const ContainerCase kContainers[] = {
    {"mov", "mov", QSize(320, 240), "h264"},     {"mp4", "mp4", QSize(320, 240), "h264"},
    {"m4v", "mp4", QSize(320, 240), "h264"},     {"3gp", "3gp", QSize(320, 240), "mpeg4"},
    {"mxf", "mxf", QSize(320, 240), "mpeg2video"},
    // PAL DV: 720x576 stored, 4:3 shown (sample aspect 16:15).
    {"dv", "dv", QSize(768, 576), "dvvideo"},    {"avi", "avi", QSize(320, 240), "mpeg4"},
    {"mts", "mpegts", QSize(320, 240), "h264"},  {"ts", "mpegts", QSize(320, 240), "h264"},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// ContainerCase. Without it a failing parameter would be printed as raw bytes.
void PrintTo(const ContainerCase& c, std::ostream* out) { *out << c.extension; }

class MovieLayerContainers : public ::testing::TestWithParam<ContainerCase> {};

}  // namespace

TEST_P(MovieLayerContainers, OpensAndAnswersSizeTimesTracksAndPoster) {
  FENLO_REQUIRE_TOOL("ffmpeg");
  const ContainerCase& c = GetParam();
  TempDir dir;
  Clip clip;
  clip.extension = QString::fromLatin1(c.extension);
  clip.seconds = 1;
  const QString path = testmedia::makeClip(dir.path(), QStringLiteral("clip"), clip);
  ASSERT_FALSE(path.isEmpty());

  QTMovie movie(path);
  ASSERT_TRUE(movie.isValid()) << qPrintable(movie.errorString());
  // The actual name is streamed into the message because a failed contains() would report only
  // true or false.
  EXPECT_TRUE(movie.formatName().contains(QLatin1String(c.formatFragment))) << qPrintable(movie.formatName());
  EXPECT_EQ(movie.naturalSize(), c.naturalSize);
  // The tolerance leaves room for containers whose stream lengths do not come to exactly one
  // second.
  EXPECT_NEAR(movie.duration().seconds(), 1.0, 0.1);
  EXPECT_GT(movie.timeScale(), 0);
  // Duration is expressed in the movie's own time scale, so its timeValue can be used with
  // timeScale() without conversion.
  EXPECT_EQ(movie.duration().timeScale, movie.timeScale());
  EXPECT_NEAR(movie.frameRate(), 25.0, 0.01);
  EXPECT_TRUE(movie.hasVideo());
  EXPECT_TRUE(movie.hasAudio());
  EXPECT_FALSE(movie.isStillImage());

  const QList<QTTrack> video = movie.tracksOfMediaType(QTMediaType::Video);
  // ASSERT rather than EXPECT, since first() on an empty list would be undefined behaviour.
  ASSERT_EQ(video.size(), 1);
  EXPECT_EQ(video.first().codecName, QLatin1String(c.videoCodec));
  EXPECT_EQ(movie.tracksOfMediaType(QTMediaType::Sound).size(), 1);
  EXPECT_GT(movie.tracksOfMediaType(QTMediaType::Sound).first().sampleRate, 0);

  const QImage poster = movie.posterFrame(QSize(256, 144));
  ASSERT_FALSE(poster.isNull());
  // The given size is a box to fit into, not the exact result: 320x240 in 256x144 is limited by
  // the height and becomes 192x144. The DV row gives the same 192x144, but only if its 768x576
  // shown size is used instead of the stored 720x576.
  EXPECT_EQ(poster.size(), c.naturalSize.scaled(QSize(256, 144), Qt::KeepAspectRatio));
  // Without a box the poster has the natural size, so for DV the picture must already be widened
  // from 720 to 768 pixels.
  EXPECT_EQ(movie.posterFrame().size(), c.naturalSize);
}

// The extension becomes the suffix of the test name. GoogleTest accepts only unique suffixes of
// letters, digits and underscores, so a second row with the same extension would need another
// naming scheme.
INSTANTIATE_TEST_SUITE_P(Containers, MovieLayerContainers, ::testing::ValuesIn(kContainers),
                         [](const auto& info) { return std::string(info.param.extension); });

TEST(MovieLayer, ReadsTheStartTimecodeOfQuickTimeAndMxf) {
  FENLO_REQUIRE_TOOL("ffmpeg");
  TempDir dir;
  for (const char* extension : {"mov", "mxf"}) {
    SCOPED_TRACE(extension);
    Clip clip;
    clip.extension = QString::fromLatin1(extension);
    clip.timecode = QStringLiteral("01:00:00:00");
    const QString path = testmedia::makeClip(dir.path(), QStringLiteral("tc"), clip);
    ASSERT_FALSE(path.isEmpty());
    QTMovie movie(path);
    ASSERT_TRUE(movie.isValid());
    // value_or turns a missing timecode into an empty string, so the test fails with a readable
    // comparison instead of reading an empty optional.
    EXPECT_EQ(movie.timecode().value_or(QString()), QStringLiteral("01:00:00:00"));
  }
}

TEST(MovieLayer, QuickTimeTimecodeTrackCarriesItsDefinitionAndCountsFrames) {
  FENLO_REQUIRE_TOOL("ffmpeg");
  struct Case {
    const char* rate;
    const char* start;
    // Frames counted in one timecode second, a whole number even for fractional rates: 30 for
    // 30000/1001 and 24 for 24000/1001.
    int numFrames;
    bool drop;
    // The label expected numFrames frames after the start. In the drop-frame row frame 1 is
    // 00:00:59;29, frame 2 is 00:01:00;02, frame 29 is 00:01:00;29 and frame 30 is 00:01:01;00.
    const char* afterOneSecond;
  };
  const Case cases[] = {
      {"25", "10:00:00:00", 25, false, "10:00:01:00"},
      // Drop frame: 00:01:00;00 and ;01 do not exist, so 30 frames on is 00:01:01;00.
      {"30000/1001", "00:00:59;28", 30, true, "00:01:01;00"},
      {"24000/1001", "01:00:00:00", 24, false, "01:00:01:00"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    Clip clip;
    clip.rate = QString::fromLatin1(c.rate);
    clip.timecode = QString::fromLatin1(c.start);
    // Two seconds keep the later sample inside the clip, as 30 frames at 30000/1001 last slightly
    // more than one second.
    clip.seconds = 2;
    clip.audio = false;
    const QString path = testmedia::makeClip(dir.path(), QStringLiteral("tc"), clip);
    ASSERT_FALSE(path.isEmpty());
    QTMovie movie(path);
    ASSERT_TRUE(movie.isValid());
    const QList<QTTrack> timecodes = movie.tracksOfMediaType(QTMediaType::TimeCode);
    ASSERT_EQ(timecodes.size(), 1);
    const QTTrack& track = timecodes.first();
    EXPECT_EQ(track.codecTag, QStringLiteral("tmcd"));
    EXPECT_EQ(track.timecode.value_or(QString()), QString::fromLatin1(c.start));
    ASSERT_TRUE(track.timecodeDefinition.has_value());
    EXPECT_EQ(track.timecodeDefinition->numFrames, c.numFrames);
    // Bit 0 of the flags marks drop-frame counting; the other bits are masked off and left
    // unchecked.
    EXPECT_EQ(track.timecodeDefinition->flags & 1, c.drop ? 1 : 0);
    EXPECT_EQ(movie.timecodeAtTime(track, QTTime::make(0, 1)).value_or(QString()), QString::fromLatin1(c.start));
    // One second of frames at the track's own rate (30 frames at 29.97).
    const QTTime oneSecondOfFrames = QTTime::make(int64_t(c.numFrames) * track.timecodeDefinition->frameDuration,
                                                  track.timecodeDefinition->timeScale);
    // The time is built from whole frame durations because a plain second can fall short of the
    // wanted frame. With a duration of 1001 at scale 30000, one second is 29.97 frames and still
    // lies in frame 29, while 30 * 1001 / 30000 is exactly where frame 30 starts.
    EXPECT_EQ(movie.timecodeAtTime(track, oneSecondOfFrames).value_or(QString()), QString::fromLatin1(c.afterOneSecond));
  }
}

TEST(MovieLayer, SteppingVisitsEveryFrameAndStopsAtTheEnd) {
  FENLO_REQUIRE_TOOL("ffmpeg");
  TempDir dir;
  const QString path = testmedia::makeClip(dir.path(), QStringLiteral("step"), Clip());
  ASSERT_FALSE(path.isEmpty());
  QTMovie movie(path);
  ASSERT_TRUE(movie.isValid());
  movie.gotoBeginning();
  int steps = 0;
  // The end is reached when the current time equals the duration, not when the last frame is
  // shown. The limit of 1000 turns a step that makes no progress into a failed count instead of an
  // endless loop.
  while (!(movie.currentTime() == movie.duration()) && steps < 1000) {
    movie.stepForward();
    ++steps;
  }
  // 25 frames take 25 steps: 24 lead from the first frame to the last, and one more goes from the
  // last frame to the duration.
  EXPECT_EQ(steps, 25);
  // Stepping is clamped at both ends: forward at the duration leaves the time there, and backward
  // at the beginning leaves it at zero.
  movie.stepForward();
  EXPECT_EQ(movie.currentTime(), movie.duration());
  movie.gotoBeginning();
  movie.stepBackward();
  EXPECT_EQ(movie.currentTime().timeValue, 0);
}

TEST(MovieLayer, FrameAtATimeIsALaterPictureThanThePoster) {
  FENLO_REQUIRE_TOOL("ffmpeg");
  TempDir dir;
  Clip clip;
  clip.seconds = 2;
  const QString path = testmedia::makeClip(dir.path(), QStringLiteral("later"), clip);
  ASSERT_FALSE(path.isEmpty());
  QTMovie movie(path);
  const QImage poster = movie.posterFrame();
  // 1500/1000 is 1.5 seconds, well inside the two-second clip and far from the opening frames.
  const QImage later = movie.frameImageAtTime(QTTime::make(1500, 1000));
  ASSERT_FALSE(poster.isNull());
  ASSERT_FALSE(later.isNull());
  // QImage compares pixel contents, so this holds only if the two pictures really differ.
  EXPECT_NE(poster, later);
  // Asking again after a seek starts from the beginning again.
  EXPECT_EQ(movie.posterFrame(), poster);
}

TEST(MovieLayer, AttributesNameTheFileAndItsCreationTime) {
  FENLO_REQUIRE_TOOL("ffmpeg");
  TempDir dir;
  Clip clip;
  clip.extra = {QStringLiteral("-metadata"), QStringLiteral("creation_time=2021-03-04T05:06:07.000000Z")};
  const QString path = testmedia::makeClip(dir.path(), QStringLiteral("attributes"), clip);
  ASSERT_FALSE(path.isEmpty());
  QTMovie movie(path);
  const QVariantMap attributes = movie.movieAttributes();
  EXPECT_EQ(attributes.value(QTMovieNaturalSizeAttribute).toSizeF(), QSizeF(320, 240));
  EXPECT_EQ(attributes.value(QTMovieDisplayNameAttribute).toString(), QStringLiteral("attributes.mov"));
  // The file name attribute holds the full path as it was passed in, while the display name is
  // just the last component with its extension.
  EXPECT_EQ(attributes.value(QTMovieFileNameAttribute).toString(), path);
  EXPECT_EQ(attributes.value(QTMovieDataSizeAttribute).toLongLong(), QFileInfo(path).size());
  EXPECT_TRUE(attributes.value(QTMovieEditableAttribute).toBool());
  // The expected value is given in UTC, matching the Z in the metadata; a result read as local
  // time would differ by the zone offset.
  EXPECT_EQ(attributes.value(QTMovieCreationTimeAttribute).toDateTime(),
            QDateTime(QDate(2021, 3, 4), QTime(5, 6, 7), Qt::UTC));
  EXPECT_EQ(attributes.value(QTMovieDurationAttribute).value<QTTime>(), movie.duration());
  EXPECT_EQ(movie.attributeForKey(QTMovieHasAudioAttribute).toBool(), true);
}

TEST(MovieLayer, StillPicturesAreRecognisedAsStills) {
  FENLO_REQUIRE_TOOL("ffmpeg");
  TempDir dir;
  // A camera's .THM thumbnail (probed as a JPEG stream), a .jpg, a cover picture in a sound file.
  const QString thm = testmedia::makeStill(dir.file(QStringLiteral("MVI_0001.THM")));
  const QString jpg = testmedia::makeStill(dir.file(QStringLiteral("photo.jpg")));
  ASSERT_FALSE(thm.isEmpty());
  ASSERT_FALSE(jpg.isEmpty());
  const QString withCover = dir.file(QStringLiteral("song.mp3"));
  // Input 0 is a generated tone and input 1 the JPEG. Both are mapped, the picture is copied
  // without re-encoding, and the attached_pic disposition marks it as cover art and not as a video
  // track.
  testsupport::runTool(testmedia::ffmpegTool(),
                       {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-nostdin"),
                        QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                        QStringLiteral("sine=duration=1"), QStringLiteral("-i"), jpg, QStringLiteral("-map"),
                        QStringLiteral("0"), QStringLiteral("-map"), QStringLiteral("1"), QStringLiteral("-c:v"),
                        QStringLiteral("copy"), QStringLiteral("-disposition:v"), QStringLiteral("attached_pic"),
                        withCover});
  for (const QString& path : {thm, jpg, withCover}) {
    SCOPED_TRACE(qPrintable(path));
    QTMovie movie(path);
    ASSERT_TRUE(movie.isValid()) << qPrintable(movie.errorString());
    // The sound file counts as a still too: its only picture is the attached cover, so there is
    // nothing to play as video.
    EXPECT_TRUE(movie.isStillImage());
    EXPECT_FALSE(movie.posterFrame().isNull());
  }
  QTMovie thumbnail(thm);
  EXPECT_EQ(thumbnail.naturalSize(), QSize(160, 120));
}

TEST(MovieLayer, DamagedAndForeignFilesGiveNoMovie) {
  FENLO_REQUIRE_TOOL("ffmpeg");
  TempDir dir;
  const QString good = testmedia::makeClip(dir.path(), QStringLiteral("good"), Clip());
  ASSERT_FALSE(good.isEmpty());
  const QByteArray bytes = testsupport::readFile(good);
  const QByteArray noise = testmedia::randomBytes(64 * 1024, 20240229);

  struct Case {
    const char* name;
    QByteArray content;
  };
  const Case cases[] = {
      {"empty.mov", QByteArray()},
      {"noise.mov", noise},
      {"text.mov", QByteArray("not a movie\n").repeated(100)},
      {"head.mov", bytes.left(1000)},            // the 'moov' box is at the end, so it is lost
      {"half.mov", bytes.left(bytes.size() / 2)},
      {"tail.mov", bytes.mid(bytes.size() / 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = dir.file(QString::fromLatin1(c.name));
    ASSERT_TRUE(testsupport::writeFile(path, c.content));
    QTMovie movie(path);
    EXPECT_FALSE(movie.isValid());
    EXPECT_FALSE(movie.errorString().isEmpty());
    // An invalid movie must still answer queries, with null, indefinite or empty results, so
    // callers may ask before checking isValid().
    EXPECT_TRUE(movie.posterFrame().isNull());
    EXPECT_TRUE(movie.duration().isIndefinite());
    EXPECT_TRUE(movie.tracks().isEmpty());
    EXPECT_FALSE(movie.timecode().has_value());
    // Only the empty file has to be refused by canInitWithFile. For the other cases either answer
    // passes, because the condition is false whenever there is content.
    EXPECT_FALSE(QTMovie::canInitWithFile(path) && c.content.isEmpty());
    // The factory reports failure as a null pointer, whereas the constructor leaves an object
    // whose isValid() is false.
    EXPECT_EQ(QTMovie::movieWithFile(path), nullptr);
  }
}

TEST(MovieLayer, AMovieUnderAWrongExtensionIsReadByItsContent) {
  FENLO_REQUIRE_TOOL("ffmpeg");
  TempDir dir;
  const QString made = testmedia::makeClip(dir.path(), QStringLiteral("clip"), Clip());
  ASSERT_FALSE(made.isEmpty());
  for (const char* name : {"clip.MXF", "clip.avi", "clip"}) {
    SCOPED_TRACE(name);
    const QString path = dir.file(QString::fromLatin1(name));
    // QFile::copy does not overwrite, so the names in the list must differ from each other and
    // from the source clip.
    ASSERT_TRUE(QFile::copy(made, path));
    QTMovie movie(path);
    ASSERT_TRUE(movie.isValid());
    // The comma ties the match to the start of the demuxer's list of names, showing that the
    // content was recognised whatever the extension says.
    EXPECT_TRUE(movie.formatName().startsWith(QLatin1String("mov,")));
    EXPECT_FALSE(movie.posterFrame().isNull());
  }
}

TEST(MovieLayer, TruncatedFastStartMovieOpensWithoutCrashing) {
  FENLO_REQUIRE_TOOL("ffmpeg");
  TempDir dir;
  Clip clip;
  clip.seconds = 2;
  // The faststart flag moves the 'moov' box ahead of the media data, so a file cut short can still
  // have its index while the samples it points to are gone.
  clip.extra = {QStringLiteral("-movflags"), QStringLiteral("+faststart")};
  const QString good = testmedia::makeClip(dir.path(), QStringLiteral("front"), clip);
  ASSERT_FALSE(good.isEmpty());
  const QByteArray bytes = testsupport::readFile(good);
  for (const double fraction : {0.05, 0.3, 0.7}) {
    const QString path = dir.file(QStringLiteral("cut%1.mov").arg(int(fraction * 100)));
    ASSERT_TRUE(testsupport::writeFile(path, bytes.left(int(bytes.size() * fraction))));
    QTMovie movie(path);
    // The header survives; whether a picture does depends on where the cut fell.
    if (movie.isValid()) {
      movie.posterFrame(QSize(64, 64));
      // 1.9 seconds is close to the end of the clip, so this read aims at samples that a cut is
      // likely to have removed. The results are dropped because a picture and a null image are
      // both acceptable.
      movie.frameImageAtTime(QTTime::make(1900, 1000));
    }
  }
}

// Damage inside real files of every container: the readers meet lengths,
// offsets and counts that lie. Nothing is asserted but surviving (and, in
// the sanitizer build, touching no memory it should not).
TEST(MovieLayer, CorruptedClipsOfEveryContainerAreSurvived) {
  FENLO_REQUIRE_TOOL("ffmpeg");
  TempDir dir;
  // A fixed seed makes the damage repeatable for identical clips. The generator is shared by all
  // rows, so changing the table or the number of draws changes the damage done to later
  // containers.
  QRandomGenerator generator(4242);
  for (const ContainerCase& c : kContainers) {
    SCOPED_TRACE(c.extension);
    Clip clip;
    clip.extension = QString::fromLatin1(c.extension);
    clip.timecode = QStringLiteral("01:00:00:00");
    const QString path = testmedia::makeClip(dir.path(), QStringLiteral("source"), clip);
    ASSERT_FALSE(path.isEmpty());
    const QByteArray bytes = testsupport::readFile(path);
    // Variants 0 to 2 scatter damage, 3 hits the header and 4 and 5 cut the file at two different
    // random points.
    for (int variant = 0; variant < 6; ++variant) {
      QByteArray damaged = bytes;
      if (variant < 3) {  // scattered byte damage, heavier each time
        // A clip of 100000 bytes gets 50, 500 and then 5000 hits. Offsets may repeat, so these are
        // upper limits on the bytes changed.
        const int hits = int(damaged.size() / (variant == 0 ? 2000 : variant == 1 ? 200 : 20));
        for (int i = 0; i < hits; ++i) damaged[generator.bounded(int(damaged.size()))] = char(generator.bounded(256));
      } else if (variant == 3) {  // the header alone is damaged
        // Flips 64 single bits within the first 4096 bytes, going through bit positions 0 to 7 in
        // turn. Small flips leave most of the structure believable, so parsing gets further than
        // it would with random bytes.
        for (int i = 0; i < 64 && i < damaged.size(); ++i) damaged[generator.bounded(std::min<int>(4096, int(damaged.size())))] ^= char(1 << (i % 8));
      } else {  // cut at a random point
        // bounded(n) returns 0 to n - 1, so at least one byte is always lost and the result can
        // even be empty.
        damaged.truncate(generator.bounded(int(damaged.size())));
      }
      const QString target = dir.file(QStringLiteral("damaged%1.%2").arg(variant).arg(QString::fromLatin1(c.extension)));
      ASSERT_TRUE(testsupport::writeFile(target, damaged));
      QTMovie movie(target);
      if (movie.isValid()) {
        movie.posterFrame(QSize(64, 48));
        movie.frameImageAtTime(QTTime::make(500, 1000));
        movie.timecode();
        movie.movieAttributes();
        for (const QTTrack& track : movie.tracksOfMediaType(QTMediaType::TimeCode))
          movie.timecodeAtTime(track, QTTime::make(1, 1));
      }
      // The metadata reader opens the file on its own and runs even when QTMovie has refused it,
      // so both readers meet each damaged file.
      BRNFFmpegMovie probe(target);
      probe.ffmpegMovieMetadata();
    }
  }
}

TEST(MovieLayer, ReadingIsStoppedAtTheDeadlineAndLogged) {
  FENLO_REQUIRE_TOOL("ffmpeg");
  TempDir dir;
  const QString path = testmedia::makeClip(dir.path(), QStringLiteral("slow"), Clip());
  ASSERT_FALSE(path.isEmpty());
  // Has to exist before the movie, because the file is opened, and the timeout logged, during
  // construction.
  DiagnosticsCapture log;
  QTMovie movie(path, 0);  // a deadline that has passed before the first read
  EXPECT_FALSE(movie.isValid());
  EXPECT_EQ(movie.errorString(), QStringLiteral("timed out"));
  EXPECT_TRUE(log.contains(QStringLiteral("took too long; stopped")));
  // The same file opens with the default deadline, which shows that the failure above came from
  // the deadline and not from the clip.
  EXPECT_TRUE(QTMovie(path).isValid());
}

TEST(MovieLayer, OnlyRegularFilesAreOpened) {
  TempDir dir;
  const QString fifo = dir.file(QStringLiteral("pipe.mov"));
  // encodeName gives the path as bytes in the file system's encoding, and the temporary holding
  // them lives until the call has returned.
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  // A FIFO without a writer would block the open forever.
  for (const QString& path : {fifo, dir.path(), QStringLiteral("/dev/zero"), dir.file(QStringLiteral("missing.mov")),
                              QString()}) {
    SCOPED_TRACE(qPrintable(path));
    QTMovie movie(path);
    EXPECT_FALSE(movie.isValid());
  }
}

TEST(MovieLayer, OneMoviePerThreadGivesTheSamePoster) {
  FENLO_REQUIRE_TOOL("ffmpeg");
  TempDir dir;
  const QString path = testmedia::makeClip(dir.path(), QStringLiteral("threads"), Clip());
  ASSERT_FALSE(path.isEmpty());
  const QImage expected = QTMovie(path).posterFrame(QSize(128, 128));
  ASSERT_FALSE(expected.isNull());
  constexpr int kThreads = 6;
  // Sized before the threads start, so the vector never reallocates and each thread writes only
  // its own element. That is why no lock is needed.
  std::vector<QImage> posters(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      // A new movie is opened in each round, so openings and decodings overlap between threads
      // while no QTMovie object is shared.
      for (int round = 0; round < 5; ++round) posters[i] = QTMovie(path).posterFrame(QSize(128, 128));
    });
  // Joining makes the writes visible here; the posters must not be read earlier.
  for (std::thread& thread : threads) thread.join();
  for (const QImage& poster : posters) EXPECT_EQ(poster, expected);
}

TEST(MovieLayer, TimesCompareAcrossScales) {
  EXPECT_EQ(QTTime::make(1001, 30000), QTTime::make(1001 * 4, 120000));
  // 1/25 is 40 ms and 41/1000 is 41 ms. Comparing the raw values or the scales alone would not
  // give the right order in general.
  EXPECT_LT(QTTime::make(1, 25), QTTime::make(41, 1000));
  EXPECT_EQ(QTTime::make(12800, 12800).milliseconds(), 1000);
  // The sum takes the finer scale: 1/2 becomes 500/1000, and adding 250 gives 750/1000.
  const QTTime sum = QTTime::make(1, 2) + QTTime::make(250, 1000);
  EXPECT_EQ(sum.timeValue, 750);
  EXPECT_EQ(sum.timeScale, 1000);
  EXPECT_TRUE(QTTime::indefinite().isIndefinite());
  // An indefinite time sorts after a finite one.
  EXPECT_EQ(QTTime::compare(QTTime::indefinite(), QTTime::make(5, 1)), 1);
  EXPECT_EQ(QTMediaTypeName(QTMediaType::TimeCode), QStringLiteral("tmcd"));
  EXPECT_EQ(QTMediaTypeName(QTMediaType::Sound), QStringLiteral("soun"));
}
