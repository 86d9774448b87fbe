/*
 * Checks the movie reader against clips generated for each test, and against damaged, missing and
 * unnamed input. A typical test makes a clip in its own temporary folder, opens it and compares
 * stream indexes, codec names and metadata with what the clip was made from. The failure tests
 * hold the reader to one rule: a movie that did not open has no contexts, and its queries answer
 * with none or a not-found value. The last tests cover the extension screen, the codec table and
 * the tool path, which need no clip.
 */
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>
#include <vector>

#include "probe/BRNFFmpegDefinitions.h"
#include "probe/BRNFFmpegMovie.h"
#include "base/CommandRunner.h"
#include "base/UserDefaults.h"
#include "probe/BRNMetadataWrapper.h"
#include "support/TestSupport.h"
#include "support_media.h"

using testmedia::Clip;
using testsupport::TempDir;

namespace {

// Renames a QuickTime sample entry so that no decoder knows the stream's
// codec any more. An 'stsd' box: type(4) version+flags(4) entry count(4),
// then the first entry: size(4) format(4).
QString withUnknownCodec(const QString& source, const QString& target, const QByteArray& fourCC) {
  // The format code sits 16 bytes after the start of "stsd": 4 for the type, 4 for version and
  // flags, 4 for the entry count and 4 for the entry's size.
  QByteArray bytes = testsupport::readFile(source);
  // Each track has its own 'stsd' box, so a clip with picture and sound holds two; the search goes
  // on until the entry has the wanted code.
  for (qsizetype at = bytes.indexOf("stsd"); at >= 0; at = bytes.indexOf("stsd", at + 4)) {
    if (bytes.mid(at + 16, 4) != fourCC) continue;
    // Four bytes replace four, so the box sizes and the file's stored offsets stay right and the
    // codec name is the one thing that changes.
    bytes.replace(at + 16, 4, "zzzz");
    return testsupport::writeFile(target, bytes) ? target : QString();
  }
  ADD_FAILURE() << "no " << fourCC.constData() << " sample entry in " << qPrintable(source);
  return {};
}

// Flattens the wrapper into a map for lookup by identifier. Two keys with one identifier would
// collapse into the later one, so the number of keys is checked on the wrapper itself.
std::map<QString, QString> valuesOf(const BRNMetadataWrapper& wrapper) {
  std::map<QString, QString> values;
  for (const auto& key : wrapper.metadataKeys()) values[key->keyIdentifier()] = key->keyValue();
  return values;
}

}  // namespace

// A decodable video stream decides whether a movie opens; the sound stream has no say. The five
// cases are picture with sound, picture alone, sound alone, and each of the two codecs made
// unknown in turn.
TEST(BRNFFmpegMovie, OpensWhenThereIsADecodableVideoStream) {
  FENLO_REQUIRE_TOOL("ffmpeg");
  TempDir dir;
  Clip both;
  Clip videoOnly;
  videoOnly.audio = false;
  Clip audioOnly;
  audioOnly.video = false;
  const QString a = testmedia::makeClip(dir.path(), QStringLiteral("both"), both);
  const QString v = testmedia::makeClip(dir.path(), QStringLiteral("video"), videoOnly);
  const QString s = testmedia::makeClip(dir.path(), QStringLiteral("sound"), audioOnly);
  ASSERT_FALSE(a.isEmpty() || v.isEmpty() || s.isEmpty());
  Clip pcm;
  pcm.extra = {QStringLiteral("-c:a"), QStringLiteral("pcm_s16le")};  // 'sowt': no codec description besides the name
  const QString p = testmedia::makeClip(dir.path(), QStringLiteral("pcm"), pcm);
  ASSERT_FALSE(p.isEmpty());
  // The PCM clip is used for the sound case because its sample entry carries nothing but the name
  // to identify the codec; the video case can start from the plain clip.
  const QString noAudioDecoder = withUnknownCodec(p, dir.file(QStringLiteral("odd-audio.mov")), "sowt");
  const QString noVideoDecoder = withUnknownCodec(a, dir.file(QStringLiteral("odd-video.mov")), "avc1");
  ASSERT_FALSE(noAudioDecoder.isEmpty() || noVideoDecoder.isEmpty());

  struct Case {
    QString path;
    bool open;
    bool audioStream;
    std::optional<QString> audioCodec;
  };
  const Case cases[] = {
      {a, true, true, QStringLiteral("aac")},
      {v, true, false, std::nullopt},
      {s, false, false, std::nullopt},              // sound only
      {noAudioDecoder, true, true, std::nullopt},   // the sound codec is not needed
      {noVideoDecoder, false, false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(qPrintable(c.path));
    BRNFFmpegMovie movie(c.path);
    EXPECT_EQ(movie.openForReading(), c.open);
    EXPECT_EQ(movie.movieFilePath(), c.path);
    // A refused movie must not keep half-built state: the sound-only file has a readable
    // container, yet both video contexts have to be null again.
    if (!c.open) {
      EXPECT_EQ(movie.videoFormatContext(), nullptr);
      EXPECT_EQ(movie.videoCodecContext(), nullptr);
      EXPECT_EQ(movie.videoStreamIndex(), BRNFFmpegMovie::kStreamNotFound);
      continue;
    }
    EXPECT_EQ(movie.videoStreamIndex(), 0);
    EXPECT_EQ(movie.videoCodecTitle().value_or(QString()), QStringLiteral("h264"));
    // For the file with the renamed sound entry the stream is still found while its codec title is
    // none, so index and title are checked separately.
    EXPECT_EQ(movie.audioStreamIndex() != BRNFFmpegMovie::kStreamNotFound, c.audioStream);
    EXPECT_EQ(movie.audioCodecTitle(), c.audioCodec);
    EXPECT_NE(movie.activeStream(), nullptr);
  }
}

// The clip interleaves two streams of each kind, so the wanted answers, video 1 and sound 0,
// differ from what an assumed "video comes first" layout would give.
TEST(BRNFFmpegMovie, UsesTheFirstVideoAndAudioStreams) {
  FENLO_REQUIRE_TOOL("ffmpeg");
  TempDir dir;
  Clip clip;
  // Streams: 0 sound, 1 video, 2 sound, 3 video.
  clip.extra = {QStringLiteral("-map"), QStringLiteral("1:a"), QStringLiteral("-map"), QStringLiteral("0:v"),
                QStringLiteral("-map"), QStringLiteral("1:a"), QStringLiteral("-map"), QStringLiteral("0:v")};
  const QString path = testmedia::makeClip(dir.path(), QStringLiteral("four"), clip);
  ASSERT_FALSE(path.isEmpty());
  BRNFFmpegMovie movie(path);
  ASSERT_TRUE(movie.openForReading());
  EXPECT_EQ(movie.videoStreamIndex(), 1);
  EXPECT_EQ(movie.audioStreamIndex(), 0);
  EXPECT_EQ(movie.firstStreamIndexInCurrentContextOfCodecType(BRNFFmpegMovie::kCodecTypeVideo), 1);
  // A type that the clip does not contain gives the not-found value, not an index of another
  // stream.
  EXPECT_EQ(movie.firstStreamIndexInCurrentContextOfCodecType(AVMEDIA_TYPE_SUBTITLE), BRNFFmpegMovie::kStreamNotFound);
  EXPECT_EQ(movie.activeStream()->index, 1);
}

// The NTSC rates show that the fraction is divided as a real number: 30000/1001 is 29.97003 and
// 24000/1001 is 23.976024, where whole-number division would give 29 and 23.
TEST(BRNFFmpegMovie, ReadsTheFrameRateAsAFraction) {
  FENLO_REQUIRE_TOOL("ffmpeg");
  TempDir dir;
  struct Case {
    const char* rate;
    float expected;
  };
  for (const Case& c : {Case{"30000/1001", 29.97003f}, Case{"25", 25.0f}, Case{"24000/1001", 23.976024f}}) {
    SCOPED_TRACE(c.rate);
    Clip clip;
    clip.rate = QString::fromLatin1(c.rate);
    clip.audio = false;
    const QString path = testmedia::makeClip(dir.path(), QStringLiteral("rate"), clip);
    // The rate is asked for without calling openForReading() first, so the answer must not depend
    // on that call. The movie goes out of scope before the next round overwrites the same file.
    BRNFFmpegMovie movie(path);
    ASSERT_TRUE(movie.videoStreamFrameRate().has_value());
    EXPECT_FLOAT_EQ(*movie.videoStreamFrameRate(), c.expected);
  }
}

TEST(BRNFFmpegMovie, MetadataCarriesTheCodecFactsAndLeavesTheRestNotFound) {
  FENLO_REQUIRE_TOOL("ffmpeg");
  TempDir dir;
  const QString path = testmedia::makeClip(dir.path(), QStringLiteral("facts"), Clip());
  ASSERT_FALSE(path.isEmpty());
  BRNFFmpegMovie movie(path);
  ASSERT_TRUE(movie.openForReading());
  const std::unique_ptr<BRNMetadataWrapper> wrapper = movie.ffmpegMovieMetadata();
  // The number of keys is fixed: facts that are not known are still listed, with the not-found
  // value, so adding or removing a key means changing this number and the one in the parallel
  // test.
  ASSERT_EQ(wrapper->metadataKeys().size(), 23);
  auto values = valuesOf(*wrapper);
  EXPECT_EQ(values[BRNMediaMetadataVideoCodecTitleKey], QStringLiteral("h264"));
  EXPECT_EQ(values[BRNMediaMetadataAudioCodecTitleKey], QStringLiteral("aac"));
  EXPECT_EQ(values[BRNMediaMetadataAudioChannelsKey], QStringLiteral("1"));
  EXPECT_EQ(values[BRNMediaMetadataAudioSampleRateKey], QStringLiteral("48000"));
  EXPECT_EQ(values[BRNMediaMetadataVideoSampleRateKey], QStringLiteral("0"));
  EXPECT_EQ(values[BRNMediaMetadataVideoFrameRate], QStringLiteral("25"));
  EXPECT_EQ(values[BRNMediaMetadataFileSizeKey], QString::number(QFileInfo(path).size()));
  EXPECT_EQ(values[BRNMediaMetadataCodecDimensionsDescriptionKey], QStringLiteral("320 x 240"));
  // toLongLong() sets the flag to false and returns 0 for text that is not a whole number, so a
  // not-found value cannot pass as a bit rate.
  bool numeric = false;
  EXPECT_GT(values[BRNMediaMetadataVideoBitRateKey].toLongLong(&numeric), 0);
  EXPECT_TRUE(numeric);
  // A size has no text form; duration, start and GOP size are not put in.
  for (const QString& key : {BRNMediaMetadataCodecDimensionsKey, BRNMediaMetadataVideoDurationKey,
                             BRNMediaMetadataGopSizeKey, BRNMediaMetadataStartTimecodeKey, BRNMediaMetadataDurationKey})
    EXPECT_EQ(values[key], BRNMediaMetadataNotFound) << qPrintable(key);
  EXPECT_EQ(movie.encodedWidth().value_or(0), 320);
  EXPECT_EQ(movie.encodedHeight().value_or(0), 240);
  // The duration is counted in units of 1/AV_TIME_BASE second, so 1000000 is one second. The
  // tolerance leaves room for sound frames that do not end exactly on the second: 1024 samples at
  // 48000 Hz last about 21 ms.
  EXPECT_NEAR(double(movie.duration().value_or(0)) / AV_TIME_BASE, 1.0, 0.1);
  // The fallback is -1 because 0 is the expected answer; a missing start time would otherwise
  // pass.
  EXPECT_EQ(movie.startTime().value_or(-1), 0);
}

// Each content fails in its own way: nothing at all, noise, plain text, a movie that lost its end,
// and noise under a transport stream name. The cut clip keeps its first third, and ffmpeg's mov
// writer puts the index at the end by default, so the media data is left without it.
TEST(BRNFFmpegMovie, DamagedFilesAreNotOpenAndAnswerNone) {
  FENLO_REQUIRE_TOOL("ffmpeg");
  TempDir dir;
  const QString good = testmedia::makeClip(dir.path(), QStringLiteral("good"), Clip());
  ASSERT_FALSE(good.isEmpty());
  const QByteArray bytes = testsupport::readFile(good);
  const QByteArray noise = testmedia::randomBytes(32 * 1024, 7);
  struct Case {
    const char* name;
    QByteArray content;
  };
  const Case cases[] = {
      {"zero.mov", {}},
      {"noise.mp4", noise},
      {"readme.mov", QByteArray("plain text, not a movie\n").repeated(50)},
      {"cut.mov", bytes.left(bytes.size() / 3)},
      {"photo.mts", noise.left(188 * 20)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = dir.file(QString::fromLatin1(c.name));
    ASSERT_TRUE(testsupport::writeFile(path, c.content));
    BRNFFmpegMovie movie(path);
    EXPECT_FALSE(movie.openForReading());
    EXPECT_EQ(movie.videoFormatContext(), nullptr);
    EXPECT_EQ(movie.activeStream(), nullptr);
    EXPECT_FALSE(movie.videoStreamFrameRate().has_value());
    EXPECT_FALSE(movie.videoCodecTitle().has_value());
    EXPECT_FALSE(movie.audioChannels().has_value());
    EXPECT_FALSE(movie.fileSize().has_value());
    EXPECT_FALSE(movie.duration().has_value());
    EXPECT_EQ(movie.firstVideoStreamIndexInCurrentContext(), BRNFFmpegMovie::kStreamNotFound);
    // The metadata wrapper exists even for a movie that did not open; its keys then hold the
    // not-found value, so callers can list them without a special case.
    for (const auto& key : movie.ffmpegMovieMetadata()->metadataKeys())
      EXPECT_EQ(key->keyValue(), BRNMediaMetadataNotFound);
  }
  // A path with no file behind it and a movie made without a path must fail in the same quiet way
  // as damaged content.
  BRNFFmpegMovie missing(dir.file(QStringLiteral("missing.mov")));
  EXPECT_FALSE(missing.openForReading());
  BRNFFmpegMovie none;
  EXPECT_FALSE(none.openForReading());
  EXPECT_FALSE(none.encodedWidth().has_value());
}

// One object goes from a good movie to a smaller one and then to junk. The width tells which movie
// is loaded: 320 for the first, 160 for the second.
TEST(BRNFFmpegMovie, ReopeningTearsDownTheFormerMovie) {
  FENLO_REQUIRE_TOOL("ffmpeg");
  TempDir dir;
  Clip small;
  small.size = QStringLiteral("160x120");
  const QString first = testmedia::makeClip(dir.path(), QStringLiteral("first"), Clip());
  const QString second = testmedia::makeClip(dir.path(), QStringLiteral("second"), small);
  ASSERT_TRUE(testsupport::writeFile(dir.file(QStringLiteral("bad.mov")), "junk"));
  BRNFFmpegMovie movie(first);
  ASSERT_TRUE(movie.openForReading());
  EXPECT_TRUE(movie.openMovieAtPath(second));
  EXPECT_EQ(movie.encodedWidth().value_or(0), 160);
  EXPECT_FALSE(movie.openMovieAtPath(dir.file(QStringLiteral("bad.mov"))));
  // The failed open must also drop the second movie; if its contexts survived, the width would
  // still answer 160 for a file that never opened.
  EXPECT_EQ(movie.videoCodecContext(), nullptr);
  EXPECT_EQ(movie.audioCodecContext(), nullptr);
  EXPECT_FALSE(movie.encodedWidth().has_value());
  EXPECT_FALSE(movie.cleanUpMovieAllocationFailure());
}

// Eight threads open the same file ten times each, every time through an object of their own, so
// 80 successes are expected. What the objects share is the file and the libraries beneath them.
TEST(BRNFFmpegMovie, SeparateMoviesProbeInParallel) {
  FENLO_REQUIRE_TOOL("ffmpeg");
  TempDir dir;
  const QString path = testmedia::makeClip(dir.path(), QStringLiteral("shared"), Clip());
  ASSERT_FALSE(path.isEmpty());
  std::atomic<int> opened{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&] {
      for (int round = 0; round < 10; ++round) {
        BRNFFmpegMovie movie(path);
        if (movie.openForReading() && movie.ffmpegMovieMetadata()->metadataKeys().size() == 23) ++opened;
      }
    });
  // The threads hold references to the path and the counter on this stack frame, so they have to
  // be joined before the test returns.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(opened.load(), 80);
}

// Opening succeeds for a JPEG, so callers that want real movies have to ask isStillImage() as
// well. The clip with the same base name shows that the answer comes from the content and is not
// true for movies too.
TEST(BRNFFmpegMovie, StillPicturesOpenButAreKnownAsStills) {
  FENLO_REQUIRE_TOOL("ffmpeg");
  TempDir dir;
  const QString thm = testmedia::makeStill(dir.file(QStringLiteral("MVI_0042.THM")));
  const QString clip = testmedia::makeClip(dir.path(), QStringLiteral("MVI_0042"), Clip());
  BRNFFmpegMovie still(thm);
  EXPECT_TRUE(still.openForReading());  // a decodable picture, as far as the libraries go
  EXPECT_TRUE(still.isStillImage());
  EXPECT_FALSE(BRNFFmpegMovie(clip).isStillImage());
}

// The comparison ignores case and does not ask for a dot: "movie_jpg" counts as invalid because
// the path ends in "jpg", while a folder named "jpg" earlier in the path does not matter.
TEST(BRNFFmpegObject, InvalidExtensionsAreTestedOnTheEndOfThePath) {
  struct Case {
    const char* path;
    bool invalid;
  };
  const Case cases[] = {
      {"/a/clip.MXF", false},   {"/a/photo.JPG", true}, {"/a/notes.TXT", true}, {"/a/A001C001.R3D", true},
      {"/a/movie_jpg", true},   {"/a/clip.mov", false}, {"/a/INDEX.MPL", true}, {"/a/00000.CPI", true},
      {"/a/jpg/clip.MTS", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(BRNFFmpegObject::filePathHasInvalidVideoFileExtension(QString::fromLatin1(c.path)), c.invalid) << c.path;
}

TEST(BRNFFmpegDefinitions, CodecTableAndToolPath) {
  // Codec 10 is left out of the offered list but keeps its title, so a stored value of 10 can
  // still be named; it has no file extensions.
  EXPECT_EQ(BRNFFmpegDefinitions::allFFmpegVideoCodecs(), (QList<FFmpegVideoCodec>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11}));
  EXPECT_EQ(BRNFFmpegDefinitions::titleForFFmpegVideoCodec(10), QStringLiteral("MPEG 4"));
  EXPECT_TRUE(BRNFFmpegDefinitions::fileExtensionsForVideoCodec(10).isEmpty());
  EXPECT_EQ(BRNFFmpegDefinitions::commandLineArgumentForVideoCodec(1), QStringLiteral("libx264"));
  EXPECT_EQ(BRNFFmpegDefinitions::fileExtensionsForVideoCodec(1),
            (QStringList{QStringLiteral("mp4"), QStringLiteral("m4v"), QStringLiteral("mov")}));
  EXPECT_EQ(BRNFFmpegDefinitions::titleForFFmpegVideoCodec(11), QStringLiteral("Avid DNX"));
  EXPECT_EQ(BRNFFmpegDefinitions::invalidVideoFileExtensions().size(), 14);
  EXPECT_FALSE(BRNFFmpegDefinitions::defaultFFmpegPath().isEmpty());
  // A fresh object takes the default tool path, and a path set on the object replaces it for that
  // object.
  BRNFFmpegObject object;
  EXPECT_EQ(object.ffmpegPath(), BRNFFmpegDefinitions::defaultFFmpegPath());
  object.setFfmpegPath(QStringLiteral("/opt/ffmpeg"));
  EXPECT_EQ(object.ffmpegPath(), QStringLiteral("/opt/ffmpeg"));
}

TEST(BRNFFmpegDefinitions, ToolPathFollowsTheSetting) {
  TempDir dir;
  // The variable has to be set before the settings store is first used in this process. If an
  // earlier test already opened the store, its path differs from this one and the test skips
  // itself, so that it does not write into another file.
  qputenv("FENLO_SETTINGS_FILE", QFile::encodeName(dir.file(QStringLiteral("settings.json"))));
  UserDefaults& defaults = UserDefaults::standardUserDefaults();
  if (defaults.filePath() != dir.file(QStringLiteral("settings.json")))
    GTEST_SKIP() << "the settings store was opened earlier in this process";
  defaults.setObject(QStringLiteral("/opt/tools/ffmpeg"), BRNFFmpegDefinitions::kFFmpegPathSetting);
  EXPECT_EQ(BRNFFmpegDefinitions::defaultFFmpegPath(), QStringLiteral("/opt/tools/ffmpeg"));
  // Removing the setting must bring back the tool found on PATH, which shows that the default is
  // worked out again on each call and not remembered.
  defaults.removeObjectForKey(BRNFFmpegDefinitions::kFFmpegPathSetting);
  EXPECT_EQ(BRNFFmpegDefinitions::defaultFFmpegPath(), CommandRunner::findExecutable(QStringLiteral("ffmpeg")));
}
