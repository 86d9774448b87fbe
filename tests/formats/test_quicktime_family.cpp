// The QuickTime-container families: the openability claim (on the main
// thread), timecode tracks against ffprobe, the rate table, and the card
// layouts of Canon EOS, GoPro, JVC QuickTime and RED on generated cards.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

#include <atomic>
#include <chrono>
#include <thread>

#include "formats/BrenlowQTUtilities.h"
#include "formats/Canon5DUtilities.h"
#include "formats/ClipPlanner.h"
#include "formats/ClipScanner.h"
#include "formats/GoProUtilities.h"
#include "formats/HDUtilities.h"
#include "formats/JVCQTUtilities.h"
#include "platform/LibavInput.h"
#include "probe/MetadataDefinitions.h"
#include "formats/REDUtilities.h"
#include "support/TestSupport.h"
#include "support_cards_other.h"
#include "support/QtPrinters.h"
#include "timecode/TimecodeUtilities.h"

namespace {

// A value that is not an object, or has no path, gives an empty string here rather than an error,
// so a wrong card description shows up as a failed expectation further on.
QString clipPath(const QJsonValue& value) { return value.toObject().value("path").toString(); }

TEST(QuickTimeFamily, TitlesTypesAndRoots) {
  // What a family answers about itself without being shown a file. The row owns its recogniser
  // through a unique_ptr, so rows can't be copied and the loop has to take them by reference.
  struct Row {
    std::unique_ptr<VolumeUtilities> recogniser;
    int type;
    const char* title;
    const char* root;  // nullptr: none
    bool spanning;
  };
  Row rows[] = {{BrenlowQTUtilities::utility(), 10, "Apple QuickTime", nullptr, false},
                {Canon5DUtilities::utility(), 8, "Canon EOS", nullptr, false},
                {GoProUtilities::utility(), 12, "GoPro", "DCIM", true},  // chaptered recordings
                {JVCQTUtilities::utility(), 7, "JVC-QuickTime", "CQAV", true},
                {REDUtilities::utility(), 3, "RED", ".RDM", false}};
  for (const Row& row : rows) {
    EXPECT_EQ(row.recogniser->volumeType(), row.type);
    EXPECT_EQ(row.recogniser->volumeTitle(), QString::fromLatin1(row.title));
    // The optional is spelled out because a plain QString and nullopt share no common type in a
    // conditional. A family without a root must answer nullopt, which is not the same as an empty
    // string.
    EXPECT_EQ(row.recogniser->rootOfUniquePathIdenifier(),
              row.root ? std::optional<QString>(QString::fromLatin1(row.root)) : std::nullopt);
    EXPECT_EQ(row.recogniser->clipSpanningSupported(), row.spanning);
    EXPECT_FALSE(row.recogniser->requiresFFmpegToConvert());
  }
}

// The measured rate itself with two decimals: a table of nearby texts once
// gave 24 as 23.97, 59.94 as 59.97, 48 as 29.97 and 15 as 25.00.
TEST(QuickTimeFamily, MeasuredRatesAreWrittenWithTwoDecimals) {
  struct Case {
    double rate;
    const char* text;
  };
  // The text is the rate rounded to two decimals, so 23.976 becomes 23.98 while 24 stays 24.00.
  // Zero and negative rates count as no measurement and fall back to 29.97.
  for (const Case& c : {Case{23.976, "23.98"}, Case{24, "24.00"}, Case{25, "25.00"}, Case{29.97, "29.97"},
                        Case{30, "30.00"}, Case{50, "50.00"}, Case{59.94, "59.94"}, Case{60, "60.00"}, Case{15, "15.00"},
                        Case{48, "48.00"}, Case{0, "29.97"}, Case{-1, "29.97"}, Case{120, "120.00"},
                        Case{49.5, "49.50"}}) {
    EXPECT_EQ(BrenlowQTUtilities::frameRateTextForMeasuredRate(c.rate), QString::fromLatin1(c.text)) << c.rate;
  }
  EXPECT_EQ(BrenlowQTUtilities::measuredRateFromReport(
                QStringLiteral("Stream #0:0(und): Video: h264, yuv420p, 160x90, 29.97 fps, 29.97 tbr, 30k tbn")),
            29.97);
  // No rate in the report and an unreadable rate are kept apart. A report without a stream line
  // gives nullopt, but one that has "tbr" with no number before it gives 0.0, which the rate table
  // above then writes as 29.97.
  EXPECT_EQ(BrenlowQTUtilities::measuredRateFromReport(QStringLiteral("Duration: N/A, bitrate: N/A")), std::nullopt);
  EXPECT_EQ(BrenlowQTUtilities::measuredRateFromReport(QStringLiteral("Video: x, tbr")), 0.0);
  struct Scale {
    std::optional<int> scale;
    const char* text;
  };
  // The time scale counts thousandths of a frame per second: 23976 / 1000 = 23.976, written 23.98.
  // An absent scale and a scale of zero both take the 29.97 fallback.
  for (const Scale& s : {Scale{24000, "24.00"}, Scale{23976, "23.98"}, Scale{25000, "25.00"}, Scale{30000, "30.00"},
                         Scale{std::nullopt, "29.97"}, Scale{0, "29.97"}}) {
    EXPECT_EQ(REDUtilities::frameRateForTimeScale(s.scale), QString::fromLatin1(s.text));
  }
}

TEST(QuickTimeFamily, MovNamesAreClaimedWithoutOpeningOthersOnlyWhenTheyOpen) {
  const othercards::Cards& cards = othercards::sharedCards();
  OTHERCARDS_REQUIRE(cards);
  testsupport::TempDir dir;
  BrenlowQTUtilities quickTime;
  // Both files hold the same bytes, which are no movie, so the suffix alone explains the different
  // answers below. The mixed case of "MoV" shows that the suffix is compared without regard to
  // case.
  ASSERT_TRUE(testsupport::writeFile(dir.file(QStringLiteral("notes.MoV")), QByteArray("not a movie")));
  ASSERT_TRUE(testsupport::writeFile(dir.file(QStringLiteral("notes.mp4")), QByteArray("not a movie")));
  EXPECT_TRUE(quickTime.filePathMatchesVolumeStructure(dir.file(QStringLiteral("notes.MoV"))));
  EXPECT_FALSE(quickTime.filePathMatchesVolumeStructure(dir.file(QStringLiteral("notes.mp4"))));
  // A file that does not exist can't be opened, so outside the mov suffix it is refused in the
  // same way as one with unreadable contents.
  EXPECT_FALSE(quickTime.filePathMatchesVolumeStructure(dir.file(QStringLiteral("missing.mp4"))));
  EXPECT_TRUE(quickTime.filePathMatchesVolumeStructure(cards.clipEndingWith(QStringLiteral("GP010001.MP4")).value("path").toString()));
  // The desktop movie framework opens no Matroska, no MXF and no JPEG.
  EXPECT_FALSE(quickTime.filePathMatchesVolumeStructure(cards.clipEndingWith(QStringLiteral("movie.mkv")).value("path").toString()));
  EXPECT_FALSE(quickTime.filePathMatchesVolumeStructure(cards.clipEndingWith(QStringLiteral("_25.mxf")).value("path").toString()));
  EXPECT_FALSE(quickTime.pathMatches());  // reset after every claim
}

// A camera's .THM thumbnail is a JPEG the media libraries open as a
// one-frame movie; it is not a clip.
TEST(QuickTimeFamily, StillImageThumbnailIsNotAClip) {
  const othercards::Cards& cards = othercards::sharedCards();
  OTHERCARDS_REQUIRE(cards);
  for (const QJsonValue& value : cards.clips(QStringLiteral("eos"))) {
    const QString thumbnail = value.toObject().value("sidecar").toString();
    // The thumbnail has to exist, or the refusals below would also hold for a missing file and say
    // nothing about still images.
    ASSERT_TRUE(QFileInfo(thumbnail).isFile());
    // The attempt leaves its result in the object, where pathMatches() reads it. A fresh object
    // for each thumbnail keeps an earlier result out of the next check.
    BrenlowQTUtilities quickTime;
    quickTime.attemptToAllocateAQTMovieFromFile(thumbnail);
    EXPECT_FALSE(quickTime.pathMatches());
    EXPECT_EQ(HDUtilities::volumeTypeFromFilePath(thumbnail), VolumeTypes::Undefined) << qPrintable(thumbnail);
    // The movie beside it stays a clip.
    EXPECT_EQ(HDUtilities::volumeTypeFromFilePath(clipPath(value)), VolumeTypes::CanonEOS);
  }
}

// The import's own acceptance: the libraries open a .THM, yet the scan keeps
// only the movies of an EOS card.
TEST(QuickTimeFamily, ImportScanKeepsTheMoviesAndLeavesTheThumbnails) {
  const othercards::Cards& cards = othercards::sharedCards();
  OTHERCARDS_REQUIRE(cards);
  const QStringList kept = ClipScanner::movieFilesAtPath(cards.card(QStringLiteral("eos")), true, {}, 0);
  QStringList expected;
  for (const QJsonValue& value : cards.clips(QStringLiteral("eos"))) expected.append(clipPath(value));
  // List equality includes the order, so the scan has to return the movies in the sequence the
  // card description lists them, with nothing added and nothing dropped.
  EXPECT_EQ(kept, expected);
}

TEST(QuickTimeFamily, OpenabilityProbeRunsOnTheMainThreadWhileTheAskerWaits) {
  const othercards::Cards& cards = othercards::sharedCards();
  OTHERCARDS_REQUIRE(cards);
  const QString movie = cards.clipEndingWith(QStringLiteral("GP010001.MP4")).value("path").toString();
  // The flag is atomic because the main thread polls it while the asker runs. The plain bool
  // beside it needs no such care: it is written before the flag is set and read only after the
  // join.
  std::atomic<bool> done{false};
  bool claimed = false;
  std::thread asker([&] {
    claimed = BrenlowQTUtilities().filePathMatchesVolumeStructure(movie);
    done = true;
  });
  // The main thread has not served its event loop yet: the asker cannot
  // have been answered, however long it waited.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  // A probe that ran on the asking thread itself would normally be finished within the 200 ms
  // pause, so a flag that is still false shows that the question is waiting for this thread.
  EXPECT_FALSE(done.load());
  while (!done.load()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  // The join comes only after the event loop has been served until the flag is set. Joining first
  // would block the main thread, which the asker needs for its answer, and neither thread could go
  // on.
  asker.join();
  EXPECT_TRUE(claimed);
}

TEST(QuickTimeFamily, TimecodeTrackStartAgreesWithFFprobe) {
  const othercards::Cards& cards = othercards::sharedCards();
  OTHERCARDS_REQUIRE(cards);
  int withTrack = 0;
  for (const QJsonValue& value : cards.clips(QStringLiteral("quicktime"))) {
    const QJsonObject clip = value.toObject();
    const QString path = clip.value("path").toString();
    std::unique_ptr<VolumeUtilities> recogniser = HDUtilities::utilityForFilePath(path);
    EXPECT_EQ(recogniser->volumeType(), VolumeTypes::QuickTime) << qPrintable(path);
    // A clip for which ffprobe found no timecode is still checked: the family must then answer
    // zero and not leave the start empty.
    const QString expected =
        clip.value("ffprobeTimecode").isString() ? clip.value("ffprobeTimecode").toString() : QStringLiteral("00:00:00:00");
    EXPECT_EQ(recogniser->startTimecodeForVideoFile(path), expected) << qPrintable(path);
    // Where the description records the start the clip was generated with, ffprobe has to agree
    // with it too. That keeps the reference value from being wrong in the same way as the code
    // under test.
    if (clip.value("startTimecode").isString()) {
      EXPECT_EQ(expected, clip.value("startTimecode").toString());
      ++withTrack;
    }
  }
  // Without a minimum count the test would also pass on a card where no clip carries a timecode
  // track.
  EXPECT_GE(withTrack, 4);  // 29.97 and 59.94 drop frame among them
}

TEST(QuickTimeFamily, DropFrameTimecodeTrackIsNotReportedAsNonDrop) {
  const othercards::Cards& cards = othercards::sharedCards();
  OTHERCARDS_REQUIRE(cards);
  int drop = 0;
  // Every family whose start timecode comes from the movie, and the EOS
  // family, whose start is the file's time of day.
  for (const char* family : {"quicktime", "gopro", "eos", "red", "mxf"}) {
    for (const QJsonValue& value : cards.clips(QString::fromLatin1(family))) {
      const QJsonObject clip = value.toObject();
      const QString path = clip.value("path").toString();
      std::unique_ptr<VolumeUtilities> recogniser = HDUtilities::utilityForFilePath(path);
      const QString start = recogniser->startTimecodeForVideoFile(path);
      // The separator before the frames carries the drop flag: a start such as 01:00:00;00 is drop
      // frame and 01:00:00:00 is not. The two calls must agree, since callers may ask for either
      // one.
      EXPECT_EQ(recogniser->videoFileIsDropFrame(path), start.contains(QLatin1Char(';'))) << qPrintable(path);
      // Agreement between the two answers is not enough, as both could be wrong together. Where
      // the description has a start timecode, its own drop flag decides.
      if (clip.value("startTimecode").isString()) {
        EXPECT_EQ(recogniser->videoFileIsDropFrame(path), clip.value("dropFrame").toBool()) << qPrintable(path);
      }
      if (recogniser->videoFileIsDropFrame(path)) ++drop;
    }
  }
  EXPECT_GE(drop, 4);  // 29.97 and 59.94 QuickTime and MXF clips
}

// A clip's plan asks its family several questions of the file (which
// family claims it, its start, drop flag, rate and colour): they share one
// open of the movie, and answer as each asked alone does. The family's
// rate comes from the tool's report, which reads the file once more.
TEST(QuickTimeFamily, APlanOpensItsClipOnce) {
  const othercards::Cards& cards = othercards::sharedCards();
  OTHERCARDS_REQUIRE(cards);
  // The counter is atomic because the hook can run on the planning worker as well as on the main
  // thread.
  std::atomic<int> passes{0};
  LibavInput::setBlockingStepHookForTesting([&](const char* step, const QString&) {
    // Only the stream information step is counted, as one pass over a file. Wrapping the step in a
    // QByteArray compares its text; comparing the bare pointers would depend on where the literals
    // are stored.
    if (QByteArray(step) == "streamInfo") ++passes;
  });
  // The card's movies, and an MP4 of no camera, whose claim opens it.
  testsupport::TempDir dir;
  QStringList paths{dir.file(QStringLiteral("plain.mp4"))};
  ASSERT_TRUE(testsupport::makeClip(paths.first()));
  for (const QJsonValue& value : cards.clips(QStringLiteral("quicktime")))
    if (clipPath(value).endsWith(QStringLiteral(".mov"))) paths.append(clipPath(value));
  int planned = 0;
  for (const QString& path : paths) {
    SCOPED_TRACE(qPrintable(path));
    // The counter is cleared right before the plan because the direct questions asked further down
    // open the movie again and would otherwise be counted for the next path.
    passes = 0;
    const ClipPlan plan = ClipPlanner::planForPath(path, false);
    // Two passes are one open shared by all the family's questions and one for the report that
    // gives the rate. A third would mean that some question opened the movie for itself.
    EXPECT_EQ(passes.load(), 2);
    std::unique_ptr<VolumeUtilities> recogniser = HDUtilities::utilityForFilePath(path);
    ASSERT_TRUE(recogniser);
    const QString start = recogniser->startTimecodeForVideoFile(path);
    // The family's start is rewritten to suit the drop flag before the comparison, because the
    // plan stores its start with the separator already matched to its own flag.
    EXPECT_EQ(plan.startTimecode, TimecodeUtilities::augmentTimecodeDropFrame(start, plan.dropFrame));
    EXPECT_EQ(plan.dropFrame, recogniser->videoFileIsDropFrame(path));
    // The family answers with text and the plan holds a number, so the plan's rate is the
    // two-decimal value, 29.97 for instance, and not the exact fraction 30000/1001.
    EXPECT_EQ(plan.frameRate, recogniser->framerateForVideoFile(path).toDouble());
    EXPECT_EQ(plan.captureGamma, recogniser->captureColourForVideoFile(path).gamma);
    // Planned on a worker, as a chosen clip is, the claim asked on the main
    // thread meanwhile shares the open too.
    passes = 0;
    std::atomic<bool> done{false};
    ClipPlan onWorker;
    // The worker's claim needs the main thread to answer it, so this thread keeps serving events
    // until the plan is done. The result is read only after the join.
    std::thread planner([&] {
      onWorker = ClipPlanner::planForPath(path, false);
      done = true;
    });
    while (!done.load()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    planner.join();
    EXPECT_EQ(passes.load(), 2);
    EXPECT_EQ(onWorker.startTimecode, plan.startTimecode);
    EXPECT_EQ(onWorker.frameRate, plan.frameRate);
    ++planned;
  }
  // The hook refers to the local counter, so it has to be taken out before the counter goes out of
  // scope. Left in place, the next open would count into a variable that no longer exists.
  LibavInput::setBlockingStepHookForTesting({});
  // The count includes the plain MP4, so five means that at least four of the card's movies were
  // planned.
  EXPECT_GE(planned, 5);
}

TEST(QuickTimeFamily, RateAndDictionaryOfPlainMovies) {
  const othercards::Cards& cards = othercards::sharedCards();
  OTHERCARDS_REQUIRE(cards);
  struct Case {
    const char* suffix;
    const char* rate;
  };
  for (const Case& c : {Case{"movie000.mov", "29.97"}, Case{"movie001.mov", "25.00"}, Case{"movie002.mov", "59.94"},
                        Case{"movie003.mov", "23.98"}}) {
    const QString path = cards.clipEndingWith(QString::fromLatin1(c.suffix)).value("path").toString();
    BrenlowQTUtilities quickTime;
    EXPECT_EQ(quickTime.framerateForVideoFile(path), QString::fromLatin1(c.rate)) << c.suffix;
    // For a plain movie the timecode rate and the picture rate are the same, so asking for the one
    // by name must not change the text.
    EXPECT_EQ(quickTime.framerateForVideoFile(path, FramerateTypeTimecode), QString::fromLatin1(c.rate));
    const QVariantMap dictionary = quickTime.xmlDictionaryForFilePath(path);
    EXPECT_EQ(dictionary.value(VolStartTimecode).toString(), cards.clipEndingWith(QString::fromLatin1(c.suffix)).value("startTimecode").toString());
    EXPECT_EQ(dictionary.value(VolNaturalSize).toString(), QStringLiteral("160 x 90"));
    EXPECT_EQ(dictionary.value(VolDisplayName).toString(), QString::fromLatin1(c.suffix));
    EXPECT_EQ(dictionary.value(VolModificationDate).typeId(), QMetaType::QDateTime);
    // A plain movie has no sidecar file, and the answer is an empty optional.
    EXPECT_FALSE(quickTime.dataFilePathForVideoFile(path));
  }
  testsupport::TempDir dir;
  // The mov suffix is enough for this file to be claimed though it can't be opened, so each later
  // question needs an answer of its own: the 29.97 default, a zero start, and a dictionary that
  // holds the start and no other key.
  const QString notMovie = dir.file(QStringLiteral("broken.mov"));
  ASSERT_TRUE(testsupport::writeFile(notMovie, QByteArray("moov? no")));
  BrenlowQTUtilities quickTime;
  EXPECT_EQ(quickTime.framerateForVideoFile(notMovie), QStringLiteral("29.97"));
  EXPECT_EQ(quickTime.startTimecodeForVideoFile(notMovie), QStringLiteral("00:00:00:00"));
  EXPECT_EQ(quickTime.xmlDictionaryForFilePath(notMovie),
            (QVariantMap{{VolStartTimecode, QStringLiteral("00:00:00:00")}}));
}

TEST(CanonEOS, ClipsThumbnailsAndTheCardName) {
  const othercards::Cards& cards = othercards::sharedCards();
  OTHERCARDS_REQUIRE(cards);
  Canon5DUtilities eos;
  const QJsonArray clips = cards.clips(QStringLiteral("eos"));
  ASSERT_GE(clips.size(), 2);
  for (const QJsonValue& value : clips) {
    const QString path = clipPath(value);
    EXPECT_TRUE(eos.filePathMatchesVolumeStructure(path));
    EXPECT_EQ(eos.dataFilePathForVideoFile(path), value.toObject().value("sidecar").toString());
    // The identifier is the name of the card's folder, so clips of one card share it. The partner
    // identifier below is the full path of that folder.
    EXPECT_EQ(eos.uniqueIdentifierForVideoFile(path), QStringLiteral("eos"));
    EXPECT_EQ(eos.volumePartnerIdentifierForFilePath(path), cards.card(QStringLiteral("eos")));
    EXPECT_EQ(HDUtilities::parentFolderPathForVideoFile(path), QStringLiteral("eos"));
    // The camera's clock at the start of recording, to the second.
    const QFileInfo info(path);
    // Not every file system records a birth time. Where it is missing the expected value comes
    // from the modification time, the same fallback the family has to make for the two to agree.
    const QDateTime created = info.birthTime().isValid() ? info.birthTime() : info.lastModified();
    const QString timecode = eos.startTimecodeForVideoFile(path);
    EXPECT_TRUE(TimecodeUtilities::isValidTimeCode(timecode));
    // A clock reading has no frames, so the frame field is zero: a file created at 14:05:09 starts
    // at 14:05:09:00.
    EXPECT_EQ(timecode, created.toString(QStringLiteral("HH:mm:ss")) + QStringLiteral(":00"));
    EXPECT_EQ(eos.framerateForVideoFile(path), QStringLiteral("23.98"));
  }
  EXPECT_TRUE(eos.filesArePartOfTheSameVolume(clipPath(clips.at(0)), clipPath(clips.at(1))));
  // The thumbnail path is worked out from the text alone, with the movie's suffix replaced by an
  // upper-case THM whatever the case of the original.
  EXPECT_EQ(Canon5DUtilities::pathToCanon5DThumbnailFile(QStringLiteral("/c/DCIM/100CANON/MVI_0001.mov")),
            QStringLiteral("/c/DCIM/100CANON/MVI_0001.THM"));
  // Each of these two paths breaks one condition: the first lies under DCIM but has an MP4 suffix,
  // the second is a MOV outside DCIM.
  EXPECT_FALSE(eos.filePathMatchesVolumeStructure(QStringLiteral("/c/DCIM/100CANON/MVI_0001.MP4")));
  EXPECT_FALSE(eos.filePathMatchesVolumeStructure(QStringLiteral("/c/MISC/MVI_0001.MOV")));
  // With no DCIM folder in the path there is no card root to find, and the folder that holds the
  // file stands in for it.
  EXPECT_EQ(eos.volumePartnerIdentifierForFilePath(QStringLiteral("/c/x/MVI_1.MOV")), QStringLiteral("/c/x"));
  EXPECT_TRUE(Canon5DUtilities::cardLayoutMatches(cards.card(QStringLiteral("eos"))));
  // The layout check just above accepts this same folder. The drive check also asks for a
  // removable drive, which a generated card on disk is not.
  EXPECT_FALSE(eos.drivePathMatchesVolumeStructure(cards.card(QStringLiteral("eos"))));  // not removable
}

TEST(CanonEOS, OrderByTheNumberAfterTheFirstUnderscore) {
  Canon5DUtilities eos;
  // The digits decide the order, so 3 comes before 10 and 10 before 42. The two files numbered 42
  // come out with MVI ahead of XYZ, which is both their given order and their alphabetical one.
  EXPECT_EQ(eos.orderVolumeVideoFiles({QStringLiteral("/d/MVI_0042.MOV"), QStringLiteral("/d/MVI_0003.MOV"),
                                       QStringLiteral("/d/XYZ_0042.MOV"), QStringLiteral("/d/MVI_0010.MOV")}),
            (QStringList{QStringLiteral("/d/MVI_0003.MOV"), QStringLiteral("/d/MVI_0010.MOV"),
                         QStringLiteral("/d/MVI_0042.MOV"), QStringLiteral("/d/XYZ_0042.MOV")}));
}

TEST(GoPro, ClaimsOnlyGoNamesDirectlyInADCIMFolder) {
  const othercards::Cards& cards = othercards::sharedCards();
  OTHERCARDS_REQUIRE(cards);
  for (const QJsonValue& value : cards.clips(QStringLiteral("gopro"))) {
    EXPECT_EQ(HDUtilities::volumeTypeFromFilePath(clipPath(value)), VolumeTypes::GoPro) << qPrintable(clipPath(value));
  }
  // This name starts with GP and not GO, so the GoPro family leaves it alone and it falls through
  // to plain QuickTime.
  const QString other = cards.clipEndingWith(QStringLiteral("GP010001.MP4")).value("path").toString();
  EXPECT_EQ(HDUtilities::volumeTypeFromFilePath(other), VolumeTypes::QuickTime);

  testsupport::TempDir dir;
  // One folder deeper than the camera writes. The file copied in is a real clip with an accepted
  // name, so only its place in the tree can cause the refusal.
  const QString nested = dir.path() + QStringLiteral("/DCIM/100GOPRO/extra");
  ASSERT_TRUE(QDir().mkpath(nested));
  const QString source = clipPath(cards.clips(QStringLiteral("gopro")).first());
  ASSERT_TRUE(QFile::copy(source, nested + QStringLiteral("/GOPR0001.MP4")));
  EXPECT_FALSE(GoProUtilities().filePathMatchesVolumeStructure(nested + QStringLiteral("/GOPR0001.MP4")));
  EXPECT_TRUE(GoProUtilities::cardLayoutMatches(cards.card(QStringLiteral("gopro"))));
  EXPECT_EQ(GoProUtilities().orderVolumeVideoFiles({QStringLiteral("/g/GOPR0012.MP4"), QStringLiteral("/g/GOPR0002.MP4")}),
            (QStringList{QStringLiteral("/g/GOPR0002.MP4"), QStringLiteral("/g/GOPR0012.MP4")}));
}

// The card sits below /.../CLIP_ARCHIVE/, and INFO_ARCHIVE holds decoy
// XML at the path a look-up replacing "CLIP" anywhere would read.
TEST(JVCQuickTime, ClipXmlIsFoundBesideTheCardsOwnClipFolder) {
  const othercards::Cards& cards = othercards::sharedCards();
  OTHERCARDS_REQUIRE(cards);
  const QJsonArray clips = cards.clips(QStringLiteral("jvc_quicktime"));
  ASSERT_GE(clips.size(), 2);
  JVCQTUtilities jvc;
  for (const QJsonValue& value : clips) {
    const QJsonObject clip = value.toObject();
    const QString path = clip.value("path").toString();
    ASSERT_TRUE(path.contains(QLatin1String("/CLIP_ARCHIVE/")));
    // The decoy has to be there. If it were missing, a look-up that went to the wrong folder would
    // find nothing, and the comparison below would no longer tell the two places apart.
    ASSERT_TRUE(QFileInfo(clip.value("decoySidecar").toString()).isFile());
    EXPECT_EQ(HDUtilities::volumeTypeFromFilePath(path), VolumeTypes::JVCQuickTime);
    EXPECT_EQ(jvc.dataFilePathForVideoFile(path), clip.value("sidecar").toString());
    EXPECT_EQ(jvc.xmlFileForPath(path), clip.value("sidecar").toString());
    EXPECT_EQ(jvc.uniqueIdentifierForVideoFile(path), clip.value("umid").toString());
  }
  // Here "CLIP" appears only inside CLIPS, and the clip's own folder is OTHER, so there is no XML
  // path to give. The next path stops at the CLIP folder and names no file, which gives none
  // either.
  EXPECT_FALSE(JVCQTUtilities::xmlFileForClipPath(QStringLiteral("/x/CLIPS/PRIVATE/JVC/CQAV/OTHER/C0001_01.MOV")));
  EXPECT_FALSE(JVCQTUtilities::xmlFileForClipPath(QStringLiteral("/x/PRIVATE/JVC/CQAV/CLIP/")));
}

TEST(JVCQuickTime, StartTimecodeAndDropFrameFollowTheClipXml) {
  const othercards::Cards& cards = othercards::sharedCards();
  OTHERCARDS_REQUIRE(cards);
  const QJsonArray clips = cards.clips(QStringLiteral("jvc_quicktime"));
  JVCQTUtilities jvc;
  // startTc 01234512 without dropFrame="true" reads 01:23:45;12, with it
  // 01:23:45:12; the drop flag is set when the element lacks "true".
  const QString first = clipPath(clips.at(0));
  const QString second = clipPath(clips.at(1));
  EXPECT_EQ(clips.at(0).toObject().value("startTcDigits").toString(), QStringLiteral("01234512"));
  EXPECT_EQ(jvc.startTimecodeForVideoFile(first), QStringLiteral("01:23:45;12"));
  EXPECT_TRUE(jvc.videoFileIsDropFrame(first));
  EXPECT_EQ(jvc.startTimecodeForVideoFile(second), QStringLiteral("02:23:45:13"));
  EXPECT_FALSE(jvc.videoFileIsDropFrame(second));
  EXPECT_EQ(jvc.framerateForVideoFile(first), QStringLiteral("29.97"));

  testsupport::TempDir dir;
  // The temporary card also lies below a folder whose name contains "CLIP", so the look-up has to
  // change only the folder the movie is in.
  const QString card = dir.path() + QStringLiteral("/CLIPS/card");
  ASSERT_TRUE(QDir().mkpath(card + QStringLiteral("/PRIVATE/JVC/CQAV/CLIP")));
  ASSERT_TRUE(QDir().mkpath(card + QStringLiteral("/PRIVATE/JVC/CQAV/INFO")));
  const QString clip = card + QStringLiteral("/PRIVATE/JVC/CQAV/CLIP/A_01.mov");
  // The movie is empty and can't be opened, so the starts read below can come only from the XML.
  ASSERT_TRUE(testsupport::writeFile(clip, QByteArray()));
  struct Case {
    const char* xml;
    const char* timecode;
  };
  // Eight digits make a start, and spaces, letters and punctuation around them do not matter:
  // "tc01234512" reads 01:23:45;12. Seven digits, a missing TimeCode element and an empty document
  // all give zero. None of the cases sets dropFrame, hence the semicolons.
  for (const Case& c : {Case{"<Clip><TimeCode startTc=\" 10:11:12;13 \"/></Clip>", "10:11:12;13"},
                        Case{"<Clip><TimeCode startTc=\"0123451\"/></Clip>", "00:00:00:00"},
                        Case{"<Clip><TimeCode startTc=\"tc01234512\"/></Clip>", "01:23:45;12"},
                        Case{"<Clip><Other/></Clip>", "00:00:00:00"}, Case{"", "00:00:00:00"}}) {
    // Each round overwrites the same XML file, so a start remembered from the round before would
    // fail the comparison.
    ASSERT_TRUE(testsupport::writeFile(card + QStringLiteral("/PRIVATE/JVC/CQAV/INFO/A_01.XML"), QByteArray(c.xml)));
    EXPECT_EQ(jvc.startTimecodeForVideoFile(clip), QString::fromLatin1(c.timecode)) << c.xml;
  }
  // The last case left the XML empty, so there is no identifier to read and the movie's base name
  // is used.
  EXPECT_EQ(jvc.uniqueIdentifierForVideoFile(clip), QStringLiteral("A_01"));
}

TEST(JVCQuickTime, SpanningAndCardErasing) {
  const othercards::Cards& cards = othercards::sharedCards();
  OTHERCARDS_REQUIRE(cards);
  const QJsonArray clips = cards.clips(QStringLiteral("jvc_quicktime"));
  JVCQTUtilities jvc;
  const QString first = clipPath(clips.at(0));
  const QString second = clipPath(clips.at(1));
  // The span is named by the part before the underscore, so C0001_01 and C0001_02 would both give
  // C0001 and count as one recording.
  EXPECT_EQ(jvc.spanPartnerIdentifierForPath(first), QStringLiteral("C0001"));
  EXPECT_TRUE(jvc.filesArePartOfTheSameSpanSeries(first, second));
  // The parts are passed in reverse so that a sort that returned its input unchanged would fail.
  EXPECT_EQ(jvc.sortSpannedClipSeries({second, first}), (QStringList{first, second}));
  EXPECT_EQ(jvc.sortSpannedClipSeries({second}), (QStringList{second}));
  // Names are grouped first and part numbers ordered within them. A name with no number is
  // accepted and keeps its place: A comes before B_1 and B_3.
  EXPECT_EQ(jvc.sortSpannedClipSeries({QStringLiteral("/j/B_3.MOV"), QStringLiteral("/j/A.MOV"), QStringLiteral("/j/B_1.MOV")}),
            (QStringList{QStringLiteral("/j/A.MOV"), QStringLiteral("/j/B_1.MOV"), QStringLiteral("/j/B_3.MOV")}));

  testsupport::TempDir dir;
  const QString card = dir.path() + QStringLiteral("/jvc");
  // Erasing destroys the card, so it is done on a copy. The shared cards are used by the other
  // tests and must stay as they were generated.
  ASSERT_TRUE(othercards::copyTree(cards.card(QStringLiteral("jvc")), card));
  ASSERT_TRUE(JVCQTUtilities::cardLayoutMatches(card));
  EXPECT_FALSE(jvc.reformatDrivePath(card));  // not a removable drive: nothing happens
  ASSERT_TRUE(testsupport::writeFile(card + QStringLiteral("/stray.txt"), QByteArray("x")));
  // Unlike reformatDrivePath, this step does not ask whether the drive is removable, so it also
  // works on a folder. A caller has to make that check before coming here.
  ASSERT_TRUE(JVCQTUtilities::eraseCard(card));
  const QString cqav = card + QStringLiteral("/PRIVATE/JVC/CQAV");
  EXPECT_TRUE(QDir(cqav + QStringLiteral("/CLIP")).isEmpty());
  EXPECT_TRUE(QDir(cqav + QStringLiteral("/INFO")).isEmpty());
  // The stray file is at the top of the card, outside the JVC folders, so the erase clears the
  // whole card and not just the clips.
  EXPECT_FALSE(QFileInfo::exists(card + QStringLiteral("/stray.txt")));
  EXPECT_FALSE(QFileInfo::exists(cqav + QStringLiteral("/MEDIAINF.BAK")));
  // The backup catalogue goes, but the main one has to exist afterwards with its ClipInfo element,
  // so the card is left with a catalogue and not merely emptied.
  const QByteArray catalogue = testsupport::readFile(cqav + QStringLiteral("/MEDIAINF.XML"));
  EXPECT_TRUE(catalogue.contains("ClipInfo")) << catalogue.constData();
}

TEST(RED, ReferenceMoviesRateAndSourceFiles) {
  const othercards::Cards& cards = othercards::sharedCards();
  OTHERCARDS_REQUIRE(cards);
  REDUtilities red;
  for (const QJsonValue& value : cards.clips(QStringLiteral("red"))) {
    const QString path = clipPath(value);
    EXPECT_EQ(HDUtilities::volumeTypeFromFilePath(path), VolumeTypes::RED) << qPrintable(path);
    // The picture's 24000/1001, whatever time scale the movie counts in.
    EXPECT_EQ(red.framerateForVideoFile(path), QStringLiteral("23.98"));
    EXPECT_EQ(red.sourceFilePathForReferenceFile(path), value.toObject().value("r3d").toString());
    EXPECT_EQ(red.volumePartnerIdentifierForFilePath(path), cards.card(QStringLiteral("red")));
    EXPECT_FALSE(red.dataFilePathForVideoFile(path));
    EXPECT_EQ(HDUtilities::parentFolderPathForVideoFile(path), QStringLiteral("red"));
  }
  // The clip needs an RDM folder above its RDC folder, in either case, as "a.rdm" shows. The
  // second path has the RDC folder alone and is refused.
  EXPECT_TRUE(red.filePathMatchesVolumeStructure(QStringLiteral("/r/a.rdm/b.RDC/b_001.MOV")));
  EXPECT_FALSE(red.filePathMatchesVolumeStructure(QStringLiteral("/r/b.RDC/b_001.MOV")));
  // When no source file is found beside the reference movie, the answer is the path that was
  // passed in, so callers get a path back and not an empty string.
  EXPECT_EQ(red.sourceFilePathForReferenceFile(QStringLiteral("/nowhere/x.RDC/x.mov")), QStringLiteral("/nowhere/x.RDC/x.mov"));
  EXPECT_TRUE(REDUtilities::cardLayoutMatches(cards.card(QStringLiteral("red"))));
  // A movie that can't be opened yields no picture rate, and the family then uses the same 29.97
  // default as for a missing time scale.
  EXPECT_EQ(red.framerateForVideoFile(QStringLiteral("/nowhere/x.RDC/x.mov")), QStringLiteral("29.97"));
}

}  // namespace
