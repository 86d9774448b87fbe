// Timecode and sound tracks of real movies made here with the ffmpeg tool,
// read back by the movie layer and by the real ffprobe.

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include "base/Diagnostics.h"
#include "platform/QTMovie.h"
#include "support/TestSupport.h"
#include "tracks/BRNQuickTimeUtility32.h"

namespace {

using testsupport::TempDir;

// The defaults give one silent second at 25 frames with no timecode, so each test sets only what
// it depends on.
struct ClipRecipe {
  // Text, because ffmpeg takes exact fractions such as 30000/1001.
  QString rate = QStringLiteral("25");
  double seconds = 1;
  QString timecode;  // none when empty
  int audioStreams = 0;
  QString extension = QStringLiteral("mov");
};

// A small clip: testsrc2 pictures (mpeg4, quick to encode), sine tones.
QString makeClip(const QString& folder, const QString& name, const ClipRecipe& recipe) {
  // Recipes in one folder need different names: -y makes ffmpeg overwrite a clip of the same name.
  const QString path = folder + QLatin1Char('/') + name + QLatin1Char('.') + recipe.extension;
  QStringList arguments = {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                           QStringLiteral("-nostdin"), QStringLiteral("-y"), QStringLiteral("-f"),
                           QStringLiteral("lavfi"), QStringLiteral("-i"),
                           QStringLiteral("testsrc2=size=160x90:rate=%1").arg(recipe.rate)};
  // Each tone is an input of its own, and the pitch rises by 110 Hz per stream (440, 550, ...) so
  // that the streams differ.
  for (int i = 0; i < recipe.audioStreams; ++i)
    arguments << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
              << QStringLiteral("sine=frequency=%1:sample_rate=48000").arg(440 + 110 * i);
  arguments << QStringLiteral("-map") << QStringLiteral("0:v");
  // Left to itself ffmpeg picks one audio stream, so every one is mapped. Input 0 is the picture,
  // hence tone i is input i + 1.
  for (int i = 0; i < recipe.audioStreams; ++i) arguments << QStringLiteral("-map") << QStringLiteral("%1:a").arg(i + 1);
  // The generated sources have no end of their own; -t is what stops the encoding.
  arguments << QStringLiteral("-t") << QString::number(recipe.seconds) << QStringLiteral("-c:v") << QStringLiteral("mpeg4");
  if (recipe.audioStreams > 0) arguments << QStringLiteral("-c:a") << QStringLiteral("pcm_s16le");
  // For a mov file this option makes ffmpeg write a timecode track of its own, beside the video
  // and sound.
  if (!recipe.timecode.isEmpty()) arguments << QStringLiteral("-timecode") << recipe.timecode;
  arguments << path;
  const CommandResult result = testsupport::runTool(QStringLiteral("ffmpeg"), arguments);
  // An empty path tells that ffmpeg failed.
  return result.succeeded() ? path : QString();
}

QByteArray md5Of(const QString& path) {
  return QCryptographicHash::hash(testsupport::readFile(path), QCryptographicHash::Md5).toHex();
}

// Hidden entries are listed too, since a leftover whose name starts with a dot would otherwise go
// unnoticed.
QStringList folderEntries(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

// ffprobe's view: one "type=timecode" line per stream ("" when it has none).
QStringList probedStreams(const QString& path) {
  const CommandResult result = testsupport::runTool(
      QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                                  QStringLiteral("stream=codec_type:stream_tags=timecode"), QStringLiteral("-of"),
                                  QStringLiteral("compact=p=0:nk=1"), path});
  // With the section name and the keys switched off, ffprobe prints only values joined by "|", as
  // in "video|01:00:00;00". Empty lines are dropped, so no output means an empty list.
  return QString::fromUtf8(result.standardOutput).trimmed().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

class QuickTimeMovies : public ::testing::Test {
 protected:
  // GTEST_SKIP in SetUp keeps the test body from running, so a machine without the tools reports
  // skipped tests and not failures.
  void SetUp() override {
    if (CommandRunner::findExecutable(QStringLiteral("ffmpeg")).isEmpty() ||
        CommandRunner::findExecutable(QStringLiteral("ffprobe")).isEmpty())
      GTEST_SKIP() << "ffmpeg and ffprobe are needed to make and read the clips";
  }
  // GoogleTest builds the fixture anew for every test, so clip names may repeat between tests.
  TempDir dir_;
};

TEST_F(QuickTimeMovies, PosterAndDurationOfAClip) {
  ClipRecipe recipe;
  recipe.seconds = 2;
  const QString movie = makeClip(dir_.path(), QStringLiteral("clip"), recipe);
  const QImage poster = QuickTimeUtilities::posterImageForFilePath(movie);
  EXPECT_EQ(poster.size(), QSize(160, 90));  // fits in 250 x 250, never enlarged
  EXPECT_EQ(QuickTimeUtilities::posterImageForFilePath(movie, true).size(), poster.size());
  EXPECT_EQ(QuickTimeUtilities::durationOfFileInMiliseconds(movie), 2000);

  // ffmpeg writes the moov box after the media data unless told otherwise, so the first third of
  // the file has pictures but no index to them.
  const QByteArray whole = testsupport::readFile(movie);
  QByteArray noise(30000, '\0');
  // A fixed multiplicative pattern instead of random numbers, so a failure can be repeated.
  for (qsizetype i = 0; i < noise.size(); ++i) noise[i] = char((i * 2654435761u) >> 13);
  const struct {
    const char* name;
    QByteArray bytes;
  } broken[] = {{"truncated.mov", whole.left(whole.size() / 3)}, {"empty.mov", {}}, {"noise.mov", noise}};
  for (const auto& file : broken) {
    const QString path = dir_.file(QString::fromLatin1(file.name));
    ASSERT_TRUE(testsupport::writeFile(path, file.bytes));
    // An image of size 0x0 is the answer for a file that cannot be read; the caller gets no other
    // sign of failure.
    EXPECT_EQ(QuickTimeUtilities::posterImageForFilePath(path).size(), QSize(0, 0)) << file.name;
    EXPECT_EQ(QuickTimeUtilities::durationOfFileInMiliseconds(path), 0) << file.name;
  }
  EXPECT_EQ(QuickTimeUtilities::durationOfFileInMiliseconds(dir_.file(QStringLiteral("missing.mov"))), 0);
}

TEST_F(QuickTimeMovies, ReadsTheTimecodeTheTrackShows) {
  ClipRecipe recipe;
  recipe.rate = QStringLiteral("30000/1001");
  // 30 * 1001 / 30000 = 1.001 seconds.
  recipe.seconds = 1.001;  // 30 frames, a duration the container stores exactly
  recipe.timecode = QStringLiteral("01:00:00;00");
  QTMovie movie(makeClip(dir_.path(), QStringLiteral("tc"), recipe));
  ASSERT_TRUE(movie.isValid());
  const auto track = BRNQuickTimeUtility32::QTTC_GetTimeCodeMediaHandler(&movie);
  ASSERT_TRUE(track);
  EXPECT_EQ(BRNQuickTimeUtility32::timecodeStartTimeInQTTimecodeTrack(*track), QStringLiteral("01:00:00;00"));
  // Has to come before the series below, which moves the movie's current position.
  EXPECT_EQ(BRNQuickTimeUtility32::QTTC_FindCurrentTimeCode(&movie), QStringLiteral("01:00:00;00"));
  // One label per frame, 30 in all, collected by moving through the movie.
  const QStringList series = BRNQuickTimeUtility32::timecodeSeriesForMovie(&movie);
  ASSERT_EQ(series.size(), 30);
  for (qsizetype i = 0; i < series.size(); ++i)
    EXPECT_EQ(series[i], QStringLiteral("01:00:00;%1").arg(i, 2, 10, QLatin1Char('0')));
  // The series leaves the movie at its end, one frame past the last label.
  EXPECT_EQ(BRNQuickTimeUtility32::QTTC_ShowCurrentTimeCode(&movie), QStringLiteral("01:00:01;00"));

  // A movie without a timecode track answers with empty results throughout, and so does a null
  // movie.
  QTMovie plain(makeClip(dir_.path(), QStringLiteral("plain"), ClipRecipe()));
  EXPECT_FALSE(BRNQuickTimeUtility32::QTTC_GetTimeCodeMediaHandler(&plain));
  EXPECT_FALSE(BRNQuickTimeUtility32::QTTC_FindCurrentTimeCode(&plain));
  EXPECT_TRUE(BRNQuickTimeUtility32::timecodeSeriesForMovie(&plain).isEmpty());
  EXPECT_FALSE(BRNQuickTimeUtility32::QTTC_FindCurrentTimeCode(nullptr));
}

// The round trip that matters: what we write, the real ffprobe reads back.
TEST_F(QuickTimeMovies, AddedTimecodeTrackReadsBackInFFprobe) {
  // The code, not the clip's rate, decides how the track counts. The last row shows it: frame 29
  // does not exist at 25 frames a second, but it does under code 6, which counts 30. 00:09:59;29
  // is the last label before a tenth minute, where nothing is skipped.
  const struct {
    const char* rate;
    uint32_t code;
    const char* timecode;
  } cases[] = {
      {"25", 3, "10:00:00:00"},
      {"30000/1001", 5, "01:00:00;00"},
      {"30000/1001", 5, "00:09:59;29"},
      {"24000/1001", 1, "00:59:59:23"},
      {"50", 8, "23:59:59:49"},
      {"25", 4, "10:00:00:24"},          // 50 fields shown as 25 frames
      {"30000/1001", 7, "01:00:00;02"},  // 59.94 fields shown as 29.97 frames
      {"25", 6, "01:00:00:29"},          // the track counts at its own rate
  };
  int n = 0;
  for (const auto& c : cases) {
    ClipRecipe recipe;
    recipe.rate = QString::fromLatin1(c.rate);
    // The sound stream is there to show that the rewrite carries the other streams along.
    recipe.audioStreams = 1;
    const QString path = makeClip(dir_.path(), QStringLiteral("add%1").arg(n++), recipe);
    // Taken before the track is added, to compare with afterwards.
    const int64_t duration = QTMovie(path).duration().milliseconds();
    {
      // The scope ends this movie object before the changed file is read again.
      const QTMovie movie(path);
      // The last two arguments say whether the track is shown and give its text size; the tests
      // below read both back from the track.
      ASSERT_TRUE(BRNQuickTimeUtility32::addTimecodeTrackToMovie(&movie, c.code, QString::fromLatin1(c.timecode), true, 18))
          << c.timecode;
    }
    // ffprobe reports the timecode on the video stream as well as on the data stream that holds
    // it, so the label is expected twice.
    EXPECT_EQ(probedStreams(path), QStringList({QStringLiteral("video|") + QLatin1String(c.timecode),
                                                QStringLiteral("audio"), QStringLiteral("data|") + QLatin1String(c.timecode)}))
        << c.rate;
    const QTMovie reopened(path);
    EXPECT_EQ(reopened.timecode(), QString::fromLatin1(c.timecode));
    EXPECT_EQ(reopened.duration().milliseconds(), duration);
    // A plain substring match: no working file with this mark in its name may stay behind.
    EXPECT_EQ(folderEntries(dir_.path()).filter(QStringLiteral(".fenlo")).size(), 0);
  }
}

TEST_F(QuickTimeMovies, AddedTrackHeadersCarryTheDefinitionAndTheBand) {
  ClipRecipe recipe;
  recipe.rate = QStringLiteral("30000/1001");
  const QString path = makeClip(dir_.path(), QStringLiteral("band"), recipe);
  {
    const QTMovie movie(path);
    // Size 24 here, so the text size and the height of the band can be recognized in the bytes
    // below.
    ASSERT_TRUE(BRNQuickTimeUtility32::addTimecodeTrackToMovie(&movie, 5, QStringLiteral("01:00:00;00"), true, 24));
  }
  const auto moov = BRNQuickTimeUtility32::readMovieBox(path);
  ASSERT_TRUE(moov);
  // Refers into the result above, which has to stay alive as long as the bytes are used.
  const QByteArray& bytes = moov->second;
  // The sample description as the definition of code 5 gives it (drop frame, 2997/100, 30).
  qsizetype entry = -1;  // stsd: size, type, version and flags, count, then the entry
  // Counted from the type "stsd": version and flags at 4, the entry count at 8, the entry's size
  // at 12 and its type at 16. The video track has an stsd as well, so the loop goes on until the
  // entry type is tmcd.
  for (qsizetype at = bytes.indexOf("stsd"); at >= 0 && entry < 0; at = bytes.indexOf("stsd", at + 1))
    if (bytes.mid(at + 16, 4) == "tmcd") entry = at + 12;
  ASSERT_GT(entry, 0);
  const QByteArray expected = QTTimecodeDescription::sampleDescriptionBytes(
      BRNQuickTimeUtility32::timecodeDefinitionFromVideoFrameRate(5));
  // Only bytes 20 to 32 are compared: flags, scale, duration and frame count. The entry's size and
  // data reference index lie before them and are left out.
  EXPECT_EQ(bytes.mid(entry + 20, 13).toHex(), expected.mid(20, 13).toHex());
  // tkhd of the timecode track: enabled, 160 wide, 24 * 1.25 + 14 = 44 high, moved down by 90.
  QTMovie reopened(path);
  const QList<QTTrack> tracks = reopened.tracksOfMediaType(QTMediaType::TimeCode);
  ASSERT_EQ(tracks.size(), 1);
  EXPECT_TRUE(tracks.first().enabled);
  ASSERT_TRUE(tracks.first().timecodeDefinition);
  EXPECT_EQ(tracks.first().timecodeDefinition->flags, 1);
  EXPECT_EQ(tracks.first().timecodeDefinition->timeScale, 2997);
  // Flag 1 with 2997/100 and 30 frames reads back as rate code 100.
  EXPECT_EQ(BRNQuickTimeUtility32::timecodeRateDefinitionForTrack(tracks.first()), 100);
  const qsizetype tcmi = bytes.indexOf("tcmi");
  ASSERT_GT(tcmi, 0);
  EXPECT_EQ(bytes.mid(tcmi + 8, 6).toHex(), QByteArray("001500010018"));  // font 21, bold, size 24
  // Searching backwards from tcmi gives the tkhd of the same track, because a track's header comes
  // before its media.
  const qsizetype tkhd = bytes.lastIndexOf("tkhd", tcmi);
  ASSERT_GT(tkhd, 0);
  EXPECT_EQ(bytes.mid(tkhd + 4 + 40 + 28, 4).toHex(), QByteArray("005a0000"));          // ty = 90
  EXPECT_EQ(bytes.mid(tkhd + 4 + 76, 8).toHex(), QByteArray("00a00000002c0000"));       // 160 x 44
  // The one sample: the start frame number under that definition.
  const CommandResult dump = testsupport::runTool(
      QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
                                 QStringLiteral("-map"), QStringLiteral("0:d"), QStringLiteral("-c"), QStringLiteral("copy"),
                                 QStringLiteral("-f"), QStringLiteral("data"), QStringLiteral("-")});
  // The media of the track is a single big-endian number. 01:00:00;00 is 60 * 1800 frames less 2
  // for each of the 54 minutes that skip, so 107892.
  EXPECT_EQ(dump.standardOutput.toHex(), QTTimecodeDescription::sampleBytes(107892).toHex());
}

// Copying a 'tmcd' track through libavformat drops its drop-frame flag
// (01:00:00;00 came back as 00:59:56:12); the rewrite restores it.
TEST_F(QuickTimeMovies, AddingKeepsTheMoviesOwnDropFrameTrackFirst) {
  ClipRecipe recipe;
  recipe.rate = QStringLiteral("30000/1001");
  recipe.timecode = QStringLiteral("01:00:00;00");
  const QString path = makeClip(dir_.path(), QStringLiteral("twice"), recipe);
  {
    const QTMovie movie(path);
    // Differs from the movie's own track in label, drop frame and visibility, so the two cannot be
    // mistaken for each other.
    ASSERT_TRUE(BRNQuickTimeUtility32::addTimecodeTrackToMovie(&movie, 6, QStringLiteral("02:00:00:00"), false, 12));
  }
  const QStringList streams = probedStreams(path);
  ASSERT_EQ(streams.size(), 3);
  // The movie's own track stays in front, still with its semicolon; the new one follows.
  EXPECT_EQ(streams.mid(1), QStringList({"data|01:00:00;00", "data|02:00:00:00"}));
  const QTMovie reopened(path);
  // The movie's timecode is that of its first timecode track, so the order of the tracks matters
  // to readers.
  EXPECT_EQ(reopened.timecode(), QStringLiteral("01:00:00;00"));
  const QList<QTTrack> tracks = reopened.tracksOfMediaType(QTMediaType::TimeCode);
  ASSERT_EQ(tracks.size(), 2);
  EXPECT_FALSE(tracks[1].enabled) << "a track not to be shown is stored disabled";
}

TEST_F(QuickTimeMovies, SegmentsGetATrackEachAtTheirOffsets) {
  ClipRecipe recipe;
  recipe.seconds = 2;
  const QString path = makeClip(dir_.path(), QStringLiteral("segments"), recipe);
  {
    const QTMovie movie(path);
    // Two segments of one second fill the two-second clip. Rate code 102 is 25 frames without
    // drop, the clip's own rate.
    const QList<QTTimecodeDescription> segments = {
        QTTimecodeDescription::timecodeDescriptionForTimecode(QStringLiteral("10:00:00:00"), 102, QTTime::make(1, 1)),
        QTTimecodeDescription::timecodeDescriptionForTimecode(QStringLiteral("20:00:00:00"), 102, QTTime::make(1, 1)),
    };
    ASSERT_TRUE(BRNQuickTimeUtility32::insertTimecodeSegmentsIntoMovie(&movie, 12, segments));
  }
  const QStringList streams = probedStreams(path);
  // The video stream and one data stream per segment.
  ASSERT_EQ(streams.size(), 3);
  EXPECT_EQ(streams.mid(1), QStringList({"data|10:00:00:00", "data|20:00:00:00"}));
  QTMovie reopened(path);
  const QList<QTTrack> tracks = reopened.tracksOfMediaType(QTMediaType::TimeCode);
  ASSERT_EQ(tracks.size(), 2);
  // The tracks come back in the order in which the segments were given.
  EXPECT_EQ(tracks[0].timecode, QStringLiteral("10:00:00:00"));
  EXPECT_EQ(tracks[1].timecode, QStringLiteral("20:00:00:00"));
}

TEST_F(QuickTimeMovies, AFailedWriteLeavesTheMovieAsItWas) {
  ClipRecipe recipe;
  recipe.audioStreams = 1;
  recipe.timecode = QStringLiteral("01:00:00:00");
  const QString path = makeClip(dir_.path(), QStringLiteral("keep"), recipe);
  const QByteArray before = md5Of(path);
  QTMovie movie(path);

  // Makes writes through this movie object fail after 4096 bytes, so the failure comes in the
  // middle of the output.
  movie.setFailWriteAfterBytes(4096);
  // Has to exist before the call whose message it is to catch.
  DiagnosticsCapture log;
  EXPECT_FALSE(BRNQuickTimeUtility32::addTimecodeTrackToMovie(&movie, 3, QStringLiteral("02:00:00:00"), true, 12));
  // The wording is matched letter for letter, so a change to the logged message has to be made
  // here too.
  EXPECT_TRUE(log.contains(QStringLiteral("Problem occured while trying to create a new track for the movie")));
  // The limit still holds for this object, so the header rewrite fails as well.
  EXPECT_FALSE(QuickTimeUtilities::setEnabledStateOfQTTimecodeTracksForMovie(&movie, true));
  QTPlaybackMovie merged(path);
  // The limit belongs to one object and has to be set again for the second movie.
  merged.setFailWriteAfterBytes(4096);
  // Copying succeeds because it only notes the tracks on the playback movie; the disk is first
  // touched by writeToFile below.
  EXPECT_EQ(BRNQuickTimeUtility32::QTUCopySoundTracks(&movie, &merged), QTError::noErr);
  EXPECT_FALSE(merged.writeToFile(path));

  EXPECT_EQ(md5Of(path), before);
  // The clip alone is left, with no partial output beside it, hidden or not.
  EXPECT_EQ(folderEntries(dir_.path()), QStringList({QStringLiteral("keep.mov")}));

  // A movie the QuickTime writer cannot hold a timecode track for.
  ClipRecipe avi;
  avi.extension = QStringLiteral("avi");
  const QString other = makeClip(dir_.path(), QStringLiteral("other"), avi);
  const QByteArray aviBefore = md5Of(other);
  const QTMovie aviMovie(other);
  EXPECT_FALSE(BRNQuickTimeUtility32::addTimecodeTrackToMovie(&aviMovie, 3, QStringLiteral("02:00:00:00"), true, 12));
  // The refusal leaves the AVI file byte for byte the same.
  EXPECT_EQ(md5Of(other), aviBefore);
  EXPECT_FALSE(BRNQuickTimeUtility32::addTimecodeTrackToMovie(nullptr, 3, QStringLiteral("02:00:00:00"), true, 12));
}

TEST_F(QuickTimeMovies, EnablingTimecodeTracksRewritesOnlyTheirHeaders) {
  ClipRecipe recipe;
  recipe.rate = QStringLiteral("30000/1001");
  recipe.timecode = QStringLiteral("01:00:00;00");
  const QString path = makeClip(dir_.path(), QStringLiteral("enable"), recipe);
  const qint64 size = QFileInfo(path).size();
  {
    const QTMovie movie(path);
    // ffmpeg stores its timecode track disabled. This is asserted so that enabling it below really
    // changes something.
    ASSERT_FALSE(movie.tracksOfMediaType(QTMediaType::TimeCode).first().enabled);
    ASSERT_TRUE(QuickTimeUtilities::setEnabledStateOfQTTimecodeTracksForMovie(&movie, true));
  }
  {
    // The change is made in the file, so each step opens the movie again to see it.
    const QTMovie movie(path);
    EXPECT_TRUE(movie.tracksOfMediaType(QTMediaType::TimeCode).first().enabled);
    // The semicolon shows that the drop-frame flag was not lost when the header changed.
    EXPECT_EQ(movie.timecode(), QStringLiteral("01:00:00;00"));
    ASSERT_TRUE(QuickTimeUtilities::setEnabledStateOfQTTimecodeTracksForMovie(&movie, false));
  }
  const QTMovie movie(path);
  EXPECT_FALSE(movie.tracksOfMediaType(QTMediaType::TimeCode).first().enabled);
  // Only flags change, in place, so two rewrites leave the file size as it was.
  EXPECT_EQ(QFileInfo(path).size(), size);
  QTMovie plain(makeClip(dir_.path(), QStringLiteral("plain"), ClipRecipe()));
  // With no timecode track to change the call reports failure, not an empty success.
  EXPECT_FALSE(QuickTimeUtilities::setEnabledStateOfQTTimecodeTracksForMovie(&plain, true));
}

TEST_F(QuickTimeMovies, CopyingSoundTracksAddsEachSoundTrackOnce) {
  ClipRecipe source;
  source.audioStreams = 2;
  const QString sound = makeClip(dir_.path(), QStringLiteral("sound"), source);
  ClipRecipe target;
  target.rate = QStringLiteral("30000/1001");
  target.audioStreams = 1;
  target.timecode = QStringLiteral("01:00:00;00");
  const QString moviePath = makeClip(dir_.path(), QStringLiteral("movie"), target);

  const QTMovie soundMovie(sound);
  QTPlaybackMovie playback(moviePath);
  EXPECT_EQ(BRNQuickTimeUtility32::QTUCopySoundTracks(&soundMovie, &playback), QTError::noErr);
  ASSERT_EQ(playback.addedSoundTracks().size(), 2);  // one video and two sound tracks in the source
  // The index is the stream's place in the source file, where 0 is the video, and not its place
  // among the sounds.
  EXPECT_EQ(playback.addedSoundTracks()[0].streamIndex, 1);
  EXPECT_EQ(playback.addedSoundTracks()[1].streamIndex, 2);
  // Two tracks come from this one file, and it is listed once.
  EXPECT_EQ(playback.soundFiles(), QStringList({sound}));
  // Either movie being null is reported by an error code, in contrast to the bool answers
  // elsewhere.
  EXPECT_EQ(BRNQuickTimeUtility32::QTUCopySoundTracks(nullptr, &playback), QTError::invalidMovie);
  EXPECT_EQ(BRNQuickTimeUtility32::QTUCopySoundTracks(&soundMovie, nullptr), QTError::invalidMovie);

  // On disk: the movie's own streams, then the copied sound. The movie's
  // drop-frame timecode survives the rewrite.
  const QString merged = dir_.file(QStringLiteral("merged.mov"));
  ASSERT_TRUE(playback.writeToFile(merged));
  // The copied sounds go behind the movie's timecode stream, so the indexes of the movie's own
  // streams do not shift.
  EXPECT_EQ(probedStreams(merged), QStringList({"video|01:00:00;00", "audio", "data|01:00:00;00", "audio", "audio"}));
  const QTMovie result(merged);
  // One sound of its own and two copied.
  EXPECT_EQ(result.tracksOfMediaType(QTMediaType::Sound).size(), 3);
  // At 30000/1001 one second of recipe takes 30 frames, which last 1.001 seconds. The added sound
  // must not change that.
  EXPECT_EQ(result.duration().milliseconds(), 1001);
  // In place as well.
  ASSERT_TRUE(playback.writeToFile(moviePath));
  // The target is also the file being read. The count is again 3 + 2 = 5, so the earlier write to
  // another file did not add the sounds twice.
  EXPECT_EQ(probedStreams(moviePath).size(), 5);
  EXPECT_EQ(folderEntries(dir_.path()).filter(QStringLiteral(".fenlo")).size(), 0);
}

}  // namespace
