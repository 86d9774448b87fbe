/*
 * Adds, changes and removes metadata in real movie files and checks that picture and sound stay
 * untouched. Edits go through QTMetaData and its utilities or straight to MovieRemuxer. The new
 * movie is written to a hidden file beside the original, can be checked there, and then takes the
 * original's name by a rename. The tests therefore read the movie again from disk after a write,
 * compare packet hashes and look for leftover files. Failures are provoked on purpose, up to a
 * killed process, to show that the original survives.
 */
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/Diagnostics.h"
#include "platform/MovieRemuxer.h"
#include "platform/QTMetaData.h"
#include "platform/QTMovie.h"
#include "probe/QTMetaDataUtilities.h"
#include "support/TestSupport.h"
#include "support_media.h"

using testmedia::Clip;
using testsupport::TempDir;
using namespace QTMetaDataError;

namespace {

// The packets of every picture and sound stream, hashed by the real tool:
// equal before and after a rewrite when the streams were copied untouched.
QByteArray streamHash(const QString& path) {
  // The "?" lets a stream kind be absent without an error. Time code and other data streams are
  // left out of the hash, because a rewrite may make them anew; tests that care about them check
  // them separately.
  const CommandResult result = testsupport::runTool(
      testmedia::ffmpegTool(), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-nostdin"),
                                QStringLiteral("-i"), path, QStringLiteral("-map"), QStringLiteral("0:v?"),
                                QStringLiteral("-map"), QStringLiteral("0:a?"), QStringLiteral("-c"),
                                QStringLiteral("copy"), QStringLiteral("-f"), QStringLiteral("md5"), QStringLiteral("-")});
  return result.standardOutput.trimmed();
}

QString ffprobeTag(const QString& path, const QString& entries) {
  const CommandResult result = testsupport::runTool(
      QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                                  entries, QStringLiteral("-of"), QStringLiteral("default=nw=1:nk=1"), path});
  return QString::fromUtf8(result.standardOutput).trimmed();
}

// Everything in the folder except the names given: leftovers of a failed write.
QStringList othersIn(const QString& folder, const QStringList& expected) {
  QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
  for (const QString& name : expected) names.removeAll(name);
  return names;
}

QString makeTaggedMovie(const TempDir& dir, const QString& name, const QString& extension = QStringLiteral("mov")) {
  Clip clip;
  clip.extension = extension;
  clip.timecode = QStringLiteral("01:00:00:00");
  // These three tags are the base of the item counts in the tests: 3 as made, 4 after one is
  // added, 0 after removal.
  clip.extra = {QStringLiteral("-metadata"), QStringLiteral("title=First title"), QStringLiteral("-metadata"),
                QStringLiteral("artist=Camera operator"), QStringLiteral("-metadata"),
                QStringLiteral("comment=Take 3")};
  return testmedia::makeClip(dir.path(), name, clip);
}

}  // namespace

TEST(QTMetaDataUtilities, WalksAndReadsTheItemsOfAMovie) {
  FENLO_REQUIRE_TOOL("ffmpeg");
  TempDir dir;
  const QString path = makeTaggedMovie(dir, QStringLiteral("tagged"));
  ASSERT_FALSE(path.isEmpty());
  OSStatus status = -1;
  const std::unique_ptr<QTMetaData> metaData = QTMetaData::copyMovieMetaData(path, &status);
  ASSERT_NE(metaData, nullptr);
  EXPECT_EQ(status, noErr);

  int64_t count = -1;
  // The tool's own "encoder" stamp is not an item.
  EXPECT_EQ(QTMetaDataUtilities::storageFormatCountForAllFormats(*metaData, &count), noErr);
  EXPECT_EQ(count, 3);
  // The same three items are now counted by storage format: all are in the iTunes short form, so
  // the other two counts must be 0.
  EXPECT_EQ(QTMetaDataUtilities::iTunesStorageFormatShortFormCount(*metaData, &count), noErr);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(QTMetaDataUtilities::quickTimeDataStorageFormatCount(*metaData, &count), noErr);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(QTMetaDataUtilities::userDataStorageFormatCount(*metaData, &count), noErr);
  EXPECT_EQ(count, 0);

  QMap<uint32_t, QByteArray> byKey;
  // The walk starts with the uninitialized item and passes the last item back in to get the next.
  // A status other than noErr ends it, and the item is then back at the uninitialized value.
  QTMetaDataItem item = kQTMetaDataItemUninitialized;
  while (QTMetaDataUtilities::nextiTunesShortFormDataItem(*metaData, item, &item) == noErr) {
    QByteArray key;
    size_t keySize = 0;
    ASSERT_EQ(QTMetaDataUtilities::itemPropertyValue(*metaData, item, kPropertyClass_MetaDataItem,
                                                     kQTMetaDataItemPropertyID_Key, &key, &keySize),
              noErr);
    ASSERT_EQ(keySize, 4u);
    uint32_t hostKey = 0;
    // The key comes back with its bytes in the order of the machine, so copying them into a
    // uint32_t gives a number that can be compared with QTFourCharCode directly. Without that, the
    // code would read backwards on a little-endian machine.
    std::memcpy(&hostKey, key.constData(), 4);  // turned into host order
    QByteArray value;
    size_t size = 0;
    ASSERT_EQ(QTMetaDataUtilities::metaDataGetItemValue(*metaData, item, &size, &value), noErr);
    EXPECT_EQ(size, size_t(value.size()));
    byKey.insert(hostKey, value);

    QByteArray format;
    ASSERT_EQ(QTMetaDataUtilities::itemPropertyValue(*metaData, item, kPropertyClass_MetaDataItem,
                                                     kQTMetaDataItemPropertyID_StorageFormat, &format, nullptr),
              noErr);
    uint32_t storage = 0;
    std::memcpy(&storage, format.constData(), 4);
    EXPECT_EQ(storage, kQTMetaDataStorageFormatiTunes);
  }
  EXPECT_EQ(item, kQTMetaDataItemUninitialized);
  EXPECT_EQ(byKey.value(QTFourCharCode("\xa9nam")), QByteArray("First title"));
  // The literal is split because "A" and "c" are hexadecimal digits and would be read as part of
  // the \xa9 escape; the "n" of "nam" is not one.
  EXPECT_EQ(byKey.value(QTFourCharCode("\xa9" "ART")), QByteArray("Camera operator"));
  EXPECT_EQ(byKey.value(QTFourCharCode("\xa9" "cmt")), QByteArray("Take 3"));

  // A caller's buffer is filled up to its size.
  QTMetaDataItem first = 0;
  ASSERT_EQ(QTMetaDataUtilities::nextItemForAnyStorageFormat(*metaData, 0, &first), noErr);
  // A byte array that already has a size acts as a buffer with that limit, while an empty one, as
  // used above, receives the whole value. All three values are longer than 3 bytes, so whichever
  // item comes first gets cut.
  QByteArray small(3, '\0');
  size_t size = 0;
  EXPECT_EQ(QTMetaDataUtilities::metaDataGetItemValue(*metaData, first, &size, &small), noErr);
  EXPECT_EQ(small.size(), 3);
  EXPECT_EQ(QTMetaDataUtilities::metaDataGetItemValue(*metaData, 999, &size, &small), invalidItem);
  EXPECT_EQ(QTMetaDataUtilities::itemPropertyValue(*metaData, first, kPropertyClass_MetaDataItem,
                                                   QTFourCharCode("what"), &small, &size),
            propertyNotSupported);
}

TEST(QTMetaDataUtilities, AddedTextIsStoredAsUtf8AndTheStreamsAreCopiedUntouched) {
  FENLO_REQUIRE_TOOL("ffmpeg");
  FENLO_REQUIRE_TOOL("ffprobe");
  TempDir dir;
  const QString path = makeTaggedMovie(dir, QStringLiteral("add"));
  ASSERT_FALSE(path.isEmpty());
  const QByteArray before = streamHash(path);
  QTMovie movie(path);
  ASSERT_TRUE(movie.isValid());

  // One byte per character would garble this; the item's data type says UTF-8.
  const QString title = QStringLiteral("Über die Brücke – 東京");
  EXPECT_EQ(QTMetaDataUtilities::addMetaDataValue(title, QTFourCharCode("\xa9nam"), movie), noErr);
  // The tags are read back with ffprobe, not with the code that wrote them, so a mistake made the
  // same way in both directions cannot hide.
  EXPECT_EQ(ffprobeTag(path, QStringLiteral("format_tags=title")), title);
  EXPECT_EQ(ffprobeTag(path, QStringLiteral("format_tags=artist")), QStringLiteral("Camera operator"));
  EXPECT_EQ(streamHash(path), before);
  // The timecode track is made again from the picture's timecode, once.
  QTMovie after(path);
  EXPECT_EQ(after.timecode().value_or(QString()), QStringLiteral("01:00:00:00"));
  // The hash leaves out the time code track, so its value and its number are checked here. A
  // second track would mean that the old one was copied and a new one made as well.
  EXPECT_EQ(after.tracksOfMediaType(QTMediaType::TimeCode).size(), 1);
  EXPECT_EQ(othersIn(dir.path(), {QStringLiteral("add.mov")}), QStringList());
}

TEST(QTMetaDataUtilities, AKeyOutsideTheWritersListIsKeptAsAMetadataKey) {
  FENLO_REQUIRE_TOOL("ffmpeg");
  TempDir dir;
  const QString path = makeTaggedMovie(dir, QStringLiteral("custom"));
  ASSERT_FALSE(path.isEmpty());
  QTMovie movie(path);
  DiagnosticsCapture log;
  EXPECT_EQ(QTMetaDataUtilities::addMetaDataValue(QStringLiteral("reel 7"), QTFourCharCode("reel"), movie), noErr);
  EXPECT_TRUE(log.lines().isEmpty()) << qPrintable(log.lines().join(QLatin1Char('\n')));
  const std::unique_ptr<QTMetaData> metaData = QTMetaData::copyMovieMetaData(path);
  ASSERT_NE(metaData, nullptr);
  QMap<QString, QString> values;
  for (const QTMetaData::Item& item : metaData->items())
    values.insert(QTMetaData::tagNameForItem(item), QString::fromUtf8(item.value));
  EXPECT_EQ(values.value(QStringLiteral("reel")), QStringLiteral("reel 7"));
  EXPECT_EQ(values.value(QStringLiteral("title")), QStringLiteral("First title"));
  // The brand that the container itself records does not count as an item. That leaves the three
  // tags of the clip and the new one, 4 in all.
  EXPECT_FALSE(values.contains(QStringLiteral("major_brand")));
  EXPECT_EQ(values.size(), 4);
}

TEST(QTMetaDataUtilities, AReverseDnsItemIsAQuickTimeMetadataKey) {
  FENLO_REQUIRE_TOOL("ffmpeg");
  TempDir dir;
  const QString path = makeTaggedMovie(dir, QStringLiteral("keys"));
  ASSERT_FALSE(path.isEmpty());
  auto metaData = QTMetaData::copyMovieMetaData(path);
  ASSERT_NE(metaData, nullptr);
  // The item is added to the object first and reaches the file with updateMovieFile, so both calls
  // have to succeed before the movie is read again.
  ASSERT_EQ(metaData->addItem(kQTMetaDataStorageFormatQuickTime, kQTMetaDataKeyFormatQuickTime,
                              "com.example.camera.serial", "A123", kQTMetaDataTypeUTF8),
            noErr);
  ASSERT_EQ(metaData->updateMovieFile(), noErr);

  const auto reread = QTMetaData::copyMovieMetaData(path);
  ASSERT_NE(reread, nullptr);
  int64_t count = 0;
  EXPECT_EQ(QTMetaDataUtilities::quickTimeDataStorageFormatCount(*reread, &count), noErr);
  EXPECT_EQ(count, 1);
  QTMetaDataItem item = 0;
  ASSERT_EQ(QTMetaDataUtilities::nextQuickTimeDataItem(*reread, 0, &item), noErr);
  QByteArray key;
  EXPECT_EQ(QTMetaDataUtilities::itemPropertyValue(*reread, item, kPropertyClass_MetaDataItem,
                                                   kQTMetaDataItemPropertyID_Key, &key, nullptr),
            noErr);
  EXPECT_EQ(key, QByteArray("com.example.camera.serial"));  // a name, not a code: no byte swapping
  QByteArray value;
  EXPECT_EQ(QTMetaDataUtilities::metaDataGetItemValue(*reread, item, nullptr, &value), noErr);
  EXPECT_EQ(value, QByteArray("A123"));
  EXPECT_EQ(QTMetaDataUtilities::nextQuickTimeDataItem(*reread, item, &item), noMoreItems);
  EXPECT_EQ(QTMetaDataUtilities::storageFormatCountForAllFormats(*reread, &count), noErr);
  // Three iTunes items and one QuickTime item make 4, although the walk over the QuickTime format
  // ended after its single item.
  EXPECT_EQ(count, 4);
}

TEST(QTMetaDataUtilities, RemovingLeavesNoItemAndRewritesTheFileOnce) {
  FENLO_REQUIRE_TOOL("ffmpeg");
  TempDir dir;
  const QString path = makeTaggedMovie(dir, QStringLiteral("strip"));
  ASSERT_FALSE(path.isEmpty());
  const QByteArray before = streamHash(path);
  struct stat original {};
  ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &original), 0);

  DiagnosticsCapture log;
  EXPECT_EQ(QTMetaDataUtilities::dataUtility().removeMetaDataFromMovie(QTMovie(path)), noErr);
  const std::unique_ptr<QTMetaData> metaData = QTMetaData::copyMovieMetaData(path);
  ASSERT_NE(metaData, nullptr);
  int64_t count = -1;
  EXPECT_EQ(QTMetaDataUtilities::storageFormatCountForAllFormats(*metaData, &count), noErr);
  EXPECT_EQ(count, 0);
  struct stat rewritten {};
  ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &rewritten), 0);
  // A file edited in place keeps its inode number. The new file is complete while the original
  // still exists, so the two cannot share a number, and a difference shows that the file was
  // replaced.
  EXPECT_NE(rewritten.st_ino, original.st_ino);  // replaced by rename, not edited in place
  EXPECT_EQ(streamHash(path), before);
  EXPECT_TRUE(log.lines().isEmpty()) << qPrintable(log.lines().join(QLatin1Char('\n')));
  EXPECT_EQ(othersIn(dir.path(), {QStringLiteral("strip.mov")}), QStringList());
}

TEST(QTMetaDataUtilities, AMovieThatCannotBeReadGivesAStatus) {
  TempDir dir;
  ASSERT_TRUE(testsupport::writeFile(dir.file(QStringLiteral("junk.mov")), "junk"));
  const QTMovie junk(dir.file(QStringLiteral("junk.mov")));
  // The file is on disk; fileNotFound here means that no movie could be read from it. The content
  // must stay as it was.
  EXPECT_EQ(QTMetaDataUtilities::addMetaDataValue(QStringLiteral("x"), QTFourCharCode("\xa9nam"), junk), fileNotFound);
  EXPECT_EQ(QTMetaDataUtilities::dataUtility().removeMetaDataFromMovie(junk), fileNotFound);
  EXPECT_EQ(testsupport::readFile(dir.file(QStringLiteral("junk.mov"))), QByteArray("junk"));
}

// Every way a write can fail leaves the movie byte for byte as it was and no temporary file behind.
TEST(MovieWriteSafety, AFailedWriteLeavesTheOriginalIntact) {
  FENLO_REQUIRE_TOOL("ffmpeg");
  TempDir dir;
  struct Case {
    const char* name;
    const char* file;  // the movie's name (its extension picks the writer)
    std::function<OSStatus(const QString& path)> write;
    OSStatus expected;
  };
  auto addTitle = [](const QString& path) {
    return QTMetaDataUtilities::addMetaDataValue(QStringLiteral("new"), QTFourCharCode("\xa9nam"), QTMovie(path));
  };
  // MovieRemuxer reports success as a bool, which is turned into the status that the table
  // expects. The inner lambda holds its own copy of the edits, so it stays usable after the
  // argument is gone.
  auto remux = [](MovieRemuxer::Edits edits) {
    return [edits](const QString& path) { return MovieRemuxer::rewrite(path, edits) ? noErr : writeFailed; };
  };
  MovieRemuxer::Edits badOption;
  badOption.setContainerTags.insert(QStringLiteral("title"), QStringLiteral("x"));
  // Here the name of the option is known and its value is not; the next edits use a name that is
  // unknown altogether. Both have to count as a failure and must not be passed over in silence.
  badOption.muxerOptions.insert(QStringLiteral("movflags"), QStringLiteral("no_such_flag"));
  MovieRemuxer::Edits unknownOption;
  unknownOption.muxerOptions.insert(QStringLiteral("no_such_option"), QStringLiteral("1"));
  MovieRemuxer::Edits rejected;
  // The check is called with the finished copy before that copy takes the movie's name; returning
  // false has to throw the copy away.
  rejected.verify = [](const QString&, QString* reason) {
    *reason = QStringLiteral("rejected by the test");
    return false;
  };
  const Case cases[] = {
      {"the disk fails after 4 KB", "disk.mov",
       [](const QString& path) {
         auto metaData = QTMetaData::copyMovieMetaData(path);
         metaData->addItem(kQTMetaDataStorageFormatiTunes, kQTMetaDataKeyFormatiTunesShortForm, "\xa9nam", "x",
                           kQTMetaDataTypeUTF8);
         metaData->setFailWriteAfterBytes(4096);
         return metaData->updateMovieFile();
       },
       writeFailed},
      {"the disk fails at the first byte", "first.mov",
       remux([] {
         MovieRemuxer::Edits edits;
         edits.failAfterBytes = 1;
         return edits;
       }()),
       writeFailed},
      // A QuickTime movie named .dv: the DV writer refuses H.264.
      {"the writer refuses the streams", "named.dv", addTitle, writeFailed},
      // 3GP has no code for PCM sound: the stream cannot be copied.
      {"a stream cannot be copied", "pcm.3gp", addTitle, writeFailed},
      {"the writer rejects an option value", "option.mov", remux(badOption), writeFailed},
      {"the writer does not know an option", "unknown.mov", remux(unknownOption), writeFailed},
      {"the finished copy is rejected", "verify.mov", remux(rejected), writeFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Clip clip;
    clip.extra = {QStringLiteral("-metadata"), QStringLiteral("title=old"), QStringLiteral("-c:a"),
                  QStringLiteral("pcm_s16le")};
    const QString made = testmedia::makeClip(dir.path(), QStringLiteral("source"), clip);
    ASSERT_FALSE(made.isEmpty());
    const QString path = dir.file(QString::fromLatin1(c.file));
    // The clip is made as a QuickTime movie and then renamed, so the extension no longer tells
    // what is inside. The rewrite picks its writer by the extension, and that gives the .dv and
    // .3gp cases a writer that cannot take the streams.
    ASSERT_TRUE(QFile::rename(made, path));
    const QByteArray before = testsupport::readFile(path);
    DiagnosticsCapture log;
    EXPECT_EQ(c.write(path), c.expected);
    EXPECT_EQ(testsupport::readFile(path), before);
    EXPECT_EQ(othersIn(dir.path(), {QString::fromLatin1(c.file)}), QStringList());
    if (std::strcmp(c.file, "verify.mov") != 0) {
      EXPECT_TRUE(log.contains(QStringLiteral("Could not rewrite"))) << "the failure is logged";
    }
    // The movie is removed so that the next case starts with an empty folder; its check for
    // leftovers allows just one name.
    QFile::remove(path);
  }
}

TEST(MovieWriteSafety, AKillJustBeforeTheRenameLeavesTheOriginalIntact) {
  FENLO_REQUIRE_TOOL("ffmpeg");
  TempDir dir;
  const QString path = makeTaggedMovie(dir, QStringLiteral("killed"));
  ASSERT_FALSE(path.isEmpty());
  const QByteArray before = testsupport::readFile(path);
  // A separate process is needed because SIGKILL ends the one that raises it. The signal cannot be
  // caught, so no destructor or cleanup code runs in the child.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    MovieRemuxer::Edits edits;
    edits.setContainerTags.insert(QStringLiteral("title"), QStringLiteral("never"));
    // The whole new movie is on disk, the rename not yet done.
    edits.verify = [](const QString&, QString*) {
      ::raise(SIGKILL);
      return true;
    };
    // If the rewrite returns, the kill did not happen. The child then leaves with _exit(0), which
    // the parent sees as an end without a signal and reports as a failure. _exit also skips exit
    // handlers and destructors, so the temporary folder is left to the parent.
    MovieRemuxer::rewrite(path, edits);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(testsupport::readFile(path), before);
  // What the killed writer left is a hidden file beside the movie, never the movie's name.
  for (const QString& name : othersIn(dir.path(), {QStringLiteral("killed.mov")}))
    EXPECT_TRUE(name.startsWith(QLatin1String(".killed.mov.fenlo-"))) << qPrintable(name);
}

TEST(MovieRemuxer, RewritesEveryContainerWithItsStreamsUntouched) {
  FENLO_REQUIRE_TOOL("ffmpeg");
  TempDir dir;
  for (const char* extension : {"mov", "mp4", "m4v", "3gp", "mxf", "dv", "avi", "mts"}) {
    SCOPED_TRACE(extension);
    Clip clip;
    clip.extension = QString::fromLatin1(extension);
    clip.timecode = QStringLiteral("10:00:00:00");
    const QString path = testmedia::makeClip(dir.path(), QStringLiteral("remux"), clip);
    ASSERT_FALSE(path.isEmpty());
    const QByteArray before = streamHash(path);
    // The time code is compared as an optional: a container that gives none before must give none
    // after, and one that gives a value must keep it.
    const std::optional<QString> timecode = QTMovie(path).timecode();
    QString error;
    // With no edits at all, the rewrite is a plain copy into the same kind of container, so any
    // difference comes from the writing itself.
    EXPECT_TRUE(MovieRemuxer::rewrite(path, MovieRemuxer::Edits(), &error)) << qPrintable(error);
    EXPECT_EQ(streamHash(path), before);
    EXPECT_EQ(QTMovie(path).timecode(), timecode);
    QFile::remove(path);
  }
}

TEST(MovieRemuxer, EditsTagsAndTheEnabledFlag) {
  FENLO_REQUIRE_TOOL("ffmpeg");
  TempDir dir;
  Clip clip;
  // The explicit maps fix the stream order: 0 is the picture, 1 and 2 are the same sound input
  // taken twice. The indexes in edits.streams below depend on this order.
  clip.extra = {QStringLiteral("-metadata"), QStringLiteral("title=First title"), QStringLiteral("-metadata"),
                QStringLiteral("artist=Camera operator"), QStringLiteral("-metadata"), QStringLiteral("comment=Take 3"),
                QStringLiteral("-map"), QStringLiteral("0:v"), QStringLiteral("-map"), QStringLiteral("1:a"),
                QStringLiteral("-map"), QStringLiteral("1:a")};
  const QString path = testmedia::makeClip(dir.path(), QStringLiteral("edit"), clip);
  ASSERT_FALSE(path.isEmpty());
  MovieRemuxer::Edits edits;
  edits.removeContainerTags = {QStringLiteral("artist")};
  edits.setContainerTags = {{QStringLiteral("title"), QStringLiteral("Second title")}};
  edits.streams[1].enabled = true;
  edits.streams[2].enabled = false;  // the second sound track
  edits.streams[2].setTags = {{QStringLiteral("language"), QStringLiteral("fra")}};
  ASSERT_TRUE(MovieRemuxer::rewrite(path, edits));
  QTMovie movie(path);
  EXPECT_EQ(movie.metadata().value(QStringLiteral("title")), QStringLiteral("Second title"));
  EXPECT_FALSE(movie.metadata().contains(QStringLiteral("artist")));
  EXPECT_EQ(movie.metadata().value(QStringLiteral("comment")), QStringLiteral("Take 3"));
  const QList<QTTrack> sound = movie.tracksOfMediaType(QTMediaType::Sound);
  ASSERT_EQ(sound.size(), 2);
  EXPECT_TRUE(sound.first().enabled);
  EXPECT_FALSE(sound.last().enabled);
  EXPECT_EQ(sound.last().metadata.value(QStringLiteral("language")), QStringLiteral("fra"));
  // Stream 0 has no entry in the edits and keeps its enabled flag, just as the comment tag, which
  // no edit names, keeps its text.
  EXPECT_TRUE(movie.tracksOfMediaType(QTMediaType::Video).first().enabled);
}

TEST(MovieRemuxer, WriterNamesFollowTheExtension) {
  struct Case {
    const char* path;
    const char* muxer;
  };
  const Case cases[] = {{"/a/b.MOV", "mov"},   {"/a/b.m4v", "mp4"}, {"/a/b.MTS", "mpegts"}, {"/a/b.mxf", "mxf"},
                        {"/a/b.3gp", "3gp"},   {"/a/b.dv", "dv"},   {"/a/b.mkv", "matroska"}, {"/a/b", ""},
                        {"/a/b.txt", ""}};
  for (const Case& c : cases)
    EXPECT_EQ(MovieRemuxer::muxerNameForPath(QString::fromLatin1(c.path)), QString::fromLatin1(c.muxer)) << c.path;
}
