/*
 * Adds timecode and sound tracks to movies, reads timecode back, and converts between rate codes,
 * timecode definitions, text and frame numbers. Additions become TimecodeTrackToAdd entries in a
 * MovieWrite, which writeMovie turns into a single remux job. Once the remuxer has produced its
 * temporary file, a patch step loads the moov box, overwrites timecode header fields in memory and
 * stores the box at the same offset. Patches never change a length, so nothing else in the file
 * moves. Headers are paired with timecode tracks purely by order, so both lists must follow the
 * same sequence.
 */
#include "tracks/BRNQuickTimeUtility32.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <array>
#include <cmath>
#include <vector>

#include "base/BoundedByteWriter.h"
#include "base/ByteReader.h"
#include "base/Diagnostics.h"
#include "base/TextNumbers.h"
#include "platform/MovieRemuxer.h"

namespace {

// 'tmcd' as the movie layer's four-character codes hold it (first letter lowest).
constexpr uint32_t kTimecodeTag = uint32_t('t') | uint32_t('m') << 8 | uint32_t('c') << 16 | uint32_t('d') << 24;

const QString kTrackProblem = QStringLiteral("Problem occured while trying to create a new track for the movie");

// ---- Definition tables ----

struct VideoRateRow {
  // Hundredths of a frame per second, because the definitions built from it use a frame duration
  // of 100: 2398 / 100 is 23.98.
  int32_t timeScale;
  int32_t frameCount;  // before halving for interlaced codes
};
// By VideoFrameRate code 0..9.
constexpr std::array<VideoRateRow, 10> kVideoRates = {{
    {2400, 24}, {2398, 24}, {2500, 25}, {2500, 25}, {5000, 50},
    {2997, 30}, {3000, 30}, {5994, 60}, {5000, 50}, {6000, 60},
}};

// One rate code with the definition each of the two lookup methods returns for it. The rows are
// searched in order, so a code should appear once.
struct MovieRateRow {
  MovieRateDefinition code;
  TimeCodeDef make;  // timeCodeDefinitionFromRate
  TimeCodeDef find;  // findTimeCodeDefinitionFromRate
};
// Fixes the frame duration at 100, so a scale of 2997 means 29.97 units a second. A flags value of
// 1 marks drop-frame counting.
constexpr TimeCodeDef def(int32_t scale, uint8_t frames, int32_t flags) { return TimeCodeDef{flags, scale, 100, frames, 0}; }
// The two makers differ for 110, 112 and 113; every other code takes the
// 29.97 drop-frame definition.
constexpr std::array<MovieRateRow, 11> kMovieRates = {{
    {101, def(2997, 30, 0), def(2997, 30, 0)},
    {102, def(2500, 25, 0), def(2500, 25, 0)},
    {111, def(2500, 25, 0), def(2500, 25, 0)},
    {103, def(2400, 24, 0), def(2400, 24, 0)},
    {104, def(5994, 60, 0), def(5994, 60, 0)},
    {105, def(5000, 50, 0), def(5000, 50, 0)},
    {108, def(5994, 30, 0), def(5994, 30, 0)},
    {109, def(2500, 25, 1), def(2500, 25, 1)},
    {110, def(2997, 30, 0), def(3000, 30, 0)},
    {112, def(2997, 30, 1), def(2398, 24, 0)},
    {113, def(2997, 30, 1), def(6000, 60, 0)},
}};
// Also what code 100 resolves to, since it has no row. findTimeCodeRateDefinitionFromTimecodeDef
// returns 100 for exactly this scale and flag, so the pair converts both ways.
constexpr TimeCodeDef kDefaultMovieRate = def(2997, 30, 1);

// Null means the code has no row, and callers then use kDefaultMovieRate. The pointer refers to
// the static table and stays valid.
const MovieRateRow* movieRateRow(MovieRateDefinition code) {
  for (const MovieRateRow& row : kMovieRates)
    if (row.code == code) return &row;
  return nullptr;
}

TimeCodeDef fromMovieLayer(const QTTimecodeDefinition& definition) {
  return TimeCodeDef{definition.flags, definition.timeScale, definition.frameDuration, definition.numFrames, 0};
}

// ---- Boxes of a QuickTime file, read with every size checked ----

struct Box {
  // Positions are offsets into the buffer rather than pointers, and patches keep every length, so
  // a Box found before a write still fits afterwards.
  qsizetype offset = 0;  // of the box's size field
  qsizetype header = 8;
  qsizetype size = 0;
  qsizetype payload() const { return offset + header; }
  qsizetype end() const { return offset + size; }
};

// The box at offset within [offset, end); none when its size does not fit.
std::optional<Box> boxAt(const BoundedByteWriter& bytes, qsizetype offset, qsizetype end) {
  // A box needs at least 8 bytes, four for the size and four for the type, within its container as
  // well as within the buffer.
  const auto size32 = bytes.uint32BEAt(offset);
  if (!size32 || end - offset < 8) return std::nullopt;
  Box box;
  box.offset = offset;
  uint64_t size = *size32;
  // A 32-bit size of 1 means the real size follows the type as 64 bits, which makes the header 16
  // bytes long.
  if (size == 1) {
    const auto size64 = bytes.uint64BEAt(offset + 8);
    if (!size64) return std::nullopt;
    size = *size64;
    box.header = 16;
  } else if (size == 0) {
    size = uint64_t(end - offset);  // to the end of its container
  }
  // The lower bound makes a walk over siblings advance by at least 8 bytes each time, so it must
  // end. The upper bound keeps a child inside its parent and makes the cast to qsizetype lossless.
  if (size < uint64_t(box.header) || size > uint64_t(end - offset)) return std::nullopt;
  box.size = qsizetype(size);
  return box;
}

// The type sits right after the 32-bit size field, even when a 64-bit size follows it.
bool hasType(const BoundedByteWriter& bytes, const Box& box, const char (&type)[5]) {
  return bytes.fourCCAt(box.offset + 4, type);
}

// The children of a container box, in order; none when one is malformed.
std::optional<std::vector<Box>> childrenOf(const BoundedByteWriter& bytes, qsizetype begin, qsizetype end) {
  // The whole range is parsed before anything is returned, so one bad box rejects its siblings
  // too. One to seven stray bytes at the end count as a bad box; an empty range gives an empty
  // list.
  std::vector<Box> children;
  for (qsizetype offset = begin; offset < end;) {
    const auto box = boxAt(bytes, offset, end);
    if (!box) return std::nullopt;
    children.push_back(*box);
    offset = box->end();
  }
  return children;
}

// Returns the first match when a type occurs more than once. skip passes over payload bytes that
// precede the first child box. A missing child and a malformed parent both give none.
std::optional<Box> child(const BoundedByteWriter& bytes, const Box& parent, const char (&type)[5],
                         qsizetype skip = 0) {
  const auto children = childrenOf(bytes, parent.payload() + skip, parent.end());
  if (!children) return std::nullopt;
  for (const Box& box : *children)
    if (hasType(bytes, box, type)) return box;
  return std::nullopt;
}

// Walks down one level per type, each box found becoming the parent for the next search. An empty
// list gives back the starting box.
std::optional<Box> path(const BoundedByteWriter& bytes, Box box, std::initializer_list<const char*> types) {
  for (const char* type : types) {
    // child takes a reference to an array of five characters, which the pointers in the list
    // cannot supply, so each code is copied with its terminator.
    char code[5] = {type[0], type[1], type[2], type[3], 0};
    const auto next = child(bytes, box, code);
    if (!next) return std::nullopt;
    box = *next;
  }
  return box;
}

// Signed 16.16 fixed point, as track headers store sizes and matrix offsets: 44 becomes 44 * 65536
// = 2883584. Values must stay below 32768 to fit the 32-bit result.
int32_t fixed16(double value) { return int32_t(std::lround(value * 65536.0)); }

// Overwrites only the parts that are set in header, in place. Every check that can fail comes
// before the first write, so false means this track's bytes are unchanged.
bool patchTrack(BoundedByteWriter& bytes, const Box& trak, const BRNQuickTimeUtility32::TimecodeTrackHeader& header) {
  const auto tkhd = child(bytes, trak, "tkhd");
  if (!tkhd) return false;
  const auto version = bytes.uint8At(tkhd->payload());
  if (!version || *version > 1) return false;
  // Track header fields after version and flags: times and duration are 8
  // bytes wide in version 1, 4 in version 0.
  const qsizetype matrix = tkhd->payload() + (*version == 1 ? 52 : 40);
  // The matrix is nine 4-byte values, 36 bytes, followed by width and height at 4 bytes each.
  const qsizetype width = matrix + 36;
  // Width and height are the last fields touched, so this one check also covers the flags and
  // matrix writes below.
  if (width + 8 > tkhd->end()) return false;

  if (header.definition) {
    // The definition lives in the sample description, several levels below the track. A track
    // without one is refused rather than left half described.
    const auto stsd = path(bytes, trak, {"mdia", "minf", "stbl", "stsd"});
    if (!stsd) return false;
    // stsd: version and flags, entry count, then the first entry.
    const qsizetype entry = stsd->payload() + 8;
    // The first entry must be a 'tmcd' description long enough to hold the frame count byte, and
    // must end inside stsd, before its bytes are overwritten.
    const auto entrySize = bytes.uint32BEAt(entry);
    if (!entrySize || !bytes.fourCCAt(entry + 4, "tmcd") ||
        *entrySize < uint32_t(QTTimecodeDescription::kNumFramesOffset + 1) || entry + qsizetype(*entrySize) > stsd->end())
      return false;
    // The generated description uses the same offsets as the entry in the file. Only the range
    // from the flags to the frame count is copied, so the entry's size, type and trailing data
    // stay as written.
    const QByteArray description = QTTimecodeDescription::sampleDescriptionBytes(*header.definition);
    for (qsizetype i = QTTimecodeDescription::kDefinitionFlagsOffset; i <= QTTimecodeDescription::kNumFramesOffset; ++i)
      bytes.putUInt8(entry + i, uint8_t(description[i]));
  }
  if (header.enabled) {
    // Byte 3 is the lowest of the three flag bytes, and its lowest bit means "track enabled". The
    // other bits are kept.
    const auto flags = bytes.uint8At(tkhd->payload() + 3);
    bytes.putUInt8(tkhd->payload() + 3, *header.enabled ? (*flags | 0x01) : (*flags & ~0x01));
  }
  if (header.display) {
    const QTTimecodeTrackDisplay& display = *header.display;
    // The band under the picture: as wide as the picture, tall enough for
    // the text, moved down by the picture's height.
    bytes.putInt32BE(width, fixed16(display.movieSize.width()));
    // For a 1920 x 1080 picture and font size 24 the band is 1920 wide and 24 * 1.25 + 14 = 44
    // tall, and starts 1080 down.
    bytes.putInt32BE(width + 4, fixed16(display.fontSize * 1.25 + 14));
    // Offset 28 is the eighth matrix value, the vertical shift. The horizontal shift and the
    // scaling keep what the writer stored.
    bytes.putInt32BE(matrix + 28, fixed16(display.movieSize.height()));
    // Text style of the timecode media: font 21, bold, the given size.
    if (const auto tcmi = path(bytes, trak, {"mdia", "minf", "gmhd", "tmcd", "tcmi"})) {
      // Font, face and size are consecutive 16-bit fields after version and flags. A track with no
      // tcmi box, or one too short, keeps its style and still counts as patched.
      const qsizetype style = tcmi->payload() + 4;
      if (style + 6 <= tcmi->end()) {
        bytes.putUInt16BE(style, 21);
        bytes.putUInt16BE(style + 2, 1);
        bytes.putUInt16BE(style + 4, uint16_t(std::clamp(display.fontSize, 1, 0x7fff)));
      }
    }
  }
  return true;
}

// A track whose handler cannot be found is not a timecode track, so patchTimecodeTrackHeaders
// passes over it without using up a header.
bool isTimecodeTrack(const BoundedByteWriter& bytes, const Box& trak) {
  const auto hdlr = path(bytes, trak, {"mdia", "hdlr"});
  // hdlr: version and flags, pre-defined (component type), handler type.
  return hdlr && bytes.fourCCAt(hdlr->payload() + 8, "tmcd");
}

// ---- Writing movies ----

struct TimecodeTrackToAdd {
  // The definition to be stored can differ from this one: writeMovie derives it with
  // fileTimecodeDefinition and puts it into header.definition while patching.
  TimeCodeDef definition;  // as the rate tables make it
  int32_t frameNumber = 0;
  QTTime start;
  QTTime duration;
  BRNQuickTimeUtility32::TimecodeTrackHeader header;
};

// moviePath and destinationPath may be the same, as they are when addTimecodeTracks adds to a
// movie in place.
struct MovieWrite {
  QString moviePath;
  QString destinationPath;
  QList<QTPlaybackMovie::SoundTrack> sounds;
  QList<TimecodeTrackToAdd> timecodes;
  int64_t failAfterBytes = 0;  // the job's test seam
};

// The k-th 'tmcd' stream copied from the movie keeps its own definition: the
// writer rewrites copied timecode tracks without their drop-frame flag.
std::optional<TimeCodeDef> definitionFromExtradata(const QByteArray& extradata) {
  // Four 4-byte fields and one count byte make 17 bytes. Shorter data gives none, and the copied
  // track then keeps the definition the writer gave it.
  if (extradata.size() < 17) return std::nullopt;
  ByteReader reader(extradata);
  // reserved, flags, time scale, frame duration, frame count
  if (!reader.skip(4)) return std::nullopt;
  const auto flags = reader.readUInt32BE();
  const auto timeScale = reader.readUInt32BE();
  const auto frameDuration = reader.readUInt32BE();
  const auto numFrames = reader.readUInt8();
  if (!flags || !timeScale || !frameDuration || !numFrames) return std::nullopt;
  return TimeCodeDef{int32_t(*flags), int32_t(*timeScale), int32_t(*frameDuration), *numFrames, 0};
}

// The movie and its added sound tracks, plus new timecode tracks, as one
// remux job; the track headers the writer cannot express are patched into
// the finished file.
bool writeMovie(const MovieWrite& job, QString* error) {
  // Logs the reason and passes it on when the caller supplied a place for it, then returns false
  // so that a check can return it directly.
  auto fail = [&](const QString& reason) {
    Diagnostics::log(QStringLiteral("Could not write %1: %2").arg(job.destinationPath, reason));
    if (error) *error = reason;
    return false;
  };
  // Both refusals come before the job is built and run, so an unsupported destination costs no
  // copying.
  if (MovieRemuxer::muxerNameForPath(job.destinationPath).isEmpty())
    return fail(QStringLiteral("no writer for this kind of file"));
  if (!job.timecodes.isEmpty() && !MovieRemuxer::writesQuickTime(job.destinationPath))
    return fail(QStringLiteral("timecode tracks can only be added to QuickTime movies"));

  MovieRemuxer::Job remux;
  remux.action = QStringLiteral("write");
  remux.destination = job.destinationPath;
  remux.timecodeTracks = MovieRemuxer::TimecodeTracks::Keep;
  remux.edits.failAfterBytes = job.failAfterBytes;
  // Input 0 is the movie, then each sound file once; sound is copied "to
  // time 0" of the movie, so both starts line up.
  QStringList inputPaths = {job.moviePath};
  remux.inputs = {MovieRemuxer::Input{job.moviePath, false}};
  for (const QTPlaybackMovie::SoundTrack& sound : job.sounds) {
    // inputPaths mirrors remux.inputs index for index. Sounds from a, a and b give inputs 1, 1 and
    // 2, and a sound taken from the movie's own file reuses input 0.
    if (!inputPaths.contains(sound.filePath)) {
      inputPaths.append(sound.filePath);
      remux.inputs.append(MovieRemuxer::Input{sound.filePath, true});
    }
    remux.soundStreams.append(MovieRemuxer::SoundStream{int(inputPaths.indexOf(sound.filePath)), sound.streamIndex});
  }

  // New timecode tracks: a data stream whose one sample is the start frame number.
  QList<TimeCodeDef> addedDefinitions;
  for (const TimecodeTrackToAdd& track : job.timecodes) {
    // A video rate code outside the table arrives here with scale 0 and 0 frames, and the check
    // below stops the whole job.
    const TimeCodeDef file = BRNQuickTimeUtility32::fileTimecodeDefinition(track.definition);
    if (file.fTimeScale <= 0 || file.frameDuration <= 0 || file.numFrames == 0)
      return fail(QStringLiteral("no timecode definition for this rate"));
    MovieRemuxer::DataStream data;
    data.codecTag = kTimecodeTag;
    // The stream rate is units per second over units per frame: 2997 / 100 gives 29.97 frames a
    // second.
    data.rateNumerator = file.fTimeScale;
    data.rateDenominator = file.frameDuration;
    data.sample = QTTimecodeDescription::sampleBytes(track.frameNumber);
    data.start = track.start;
    data.duration = track.duration;
    remux.dataStreams.append(data);
    // Kept parallel to job.timecodes, because the patch step indexes both lists with the same
    // sourceStream.
    addedDefinitions.append(file);
  }

  // One header per timecode track of the new file, in order: a copied one
  // keeps its definition and enabled state, an added one gets its own.
  remux.patch = [&](const QString& temporaryPath, const QList<MovieRemuxer::WrittenStream>& streams, QString* reason) {
    // Captures the job and the definitions by reference, so it is valid only while writeMovie is
    // running.
    QList<BRNQuickTimeUtility32::TimecodeTrackHeader> headers;
    for (const MovieRemuxer::WrittenStream& stream : streams) {
      if (stream.codecTag != kTimecodeTag) continue;
      BRNQuickTimeUtility32::TimecodeTrackHeader header;
      // A negative input marks a stream made from dataStreams instead of read from an input. Its
      // sourceStream is then an index into job.timecodes.
      if (stream.input < 0) {
        header = job.timecodes[stream.sourceStream].header;
        header.definition = addedDefinitions[stream.sourceStream];
      } else {
        header.definition = definitionFromExtradata(stream.extradata);
        header.enabled = stream.sourceIsDefault;
      }
      headers.append(header);
    }
    // With no timecode streams the file stays as the writer left it, which also spares formats
    // that have no moov box from the search below.
    if (headers.isEmpty()) return true;
    auto movieBox = BRNQuickTimeUtility32::readMovieBox(temporaryPath);
    if (!movieBox || !BRNQuickTimeUtility32::patchTimecodeTrackHeaders(&movieBox->second, headers)) {
      *reason = QStringLiteral("the new timecode tracks could not be completed");
      return false;
    }
    // ReadWrite opens without truncating, so only the bytes of the movie box are replaced. The
    // patched box has its old length and cannot run into what follows.
    QFile file(temporaryPath);
    if (!file.open(QIODevice::ReadWrite) || !file.seek(movieBox->first) ||
        file.write(movieBox->second) != movieBox->second.size()) {
      *reason = QStringLiteral("cannot complete the temporary file");
      return false;
    }
    return true;
  };
  return MovieRemuxer::run(remux, error);
}

// Writes every track in one job with the movie's own path as destination, so a failure in one
// track adds none of them. writeMovie logs the specific reason; the message here follows it.
bool addTimecodeTracks(const QTMovie* movie, const QList<TimecodeTrackToAdd>& tracks) {
  if (movie == nullptr || !movie->isValid()) return false;
  MovieWrite job;
  job.moviePath = movie->filePath();
  job.destinationPath = movie->filePath();
  job.timecodes = tracks;
  job.failAfterBytes = movie->failWriteAfterBytes();
  if (!writeMovie(job, nullptr)) {
    Diagnostics::log(kTrackProblem);
    return false;
  }
  return true;
}

// Gathers what writeMovie needs for one track. movie is used unchecked, so callers must have ruled
// out null and invalid movies.
TimecodeTrackToAdd timecodeTrack(const QTMovie* movie, const TimeCodeDef& definition, const QString& startTimecode,
                                 bool show, int fontSize) {
  TimecodeTrackToAdd track;
  track.definition = definition;
  TimeCodeRecord record;
  BRNQuickTimeUtility32::convertStringToTimeCodeRecord(startTimecode, &record);
  // "01:00:00:00" at 25 frames gives 3600 * 25 = 90000. The later fileTimecodeDefinition step
  // cannot alter this number: it keeps numFrames and clears the drop flag only for counts where no
  // labels are skipped.
  track.frameNumber = BRNQuickTimeUtility32::TCTimeCodeToFrameNumber(definition, record);
  // Covers the whole movie from time 0 by default. insertTimecodeSegmentsIntoMovie replaces both
  // start and duration.
  track.start = QTTime::make(0, movie->timeScale());
  track.duration = movie->duration();
  // A file has no separate "show" switch for a timecode track: a track that
  // is not to be shown is stored disabled.
  track.header.enabled = show;
  track.header.display = QTTimecodeTrackDisplay{fontSize, show, movie->naturalSize()};
  return track;
}

}  // namespace

// ---- QTPlaybackMovie ----

QStringList QTPlaybackMovie::soundFiles() const {
  // Each path once, in order of first use, even when several tracks come from the same file.
  QStringList files;
  for (const SoundTrack& track : soundTracks_)
    if (!files.contains(track.filePath)) files.append(track.filePath);
  return files;
}

// Adds no timecode tracks, but those already in the movie still pass through the patch step, which
// restores their definitions and enabled state.
bool QTPlaybackMovie::writeToFile(const QString& path, QString* error) const {
  MovieWrite job;
  job.moviePath = filePath_;
  job.destinationPath = path;
  job.sounds = soundTracks_;
  job.failAfterBytes = failWriteAfterBytes_;
  return writeMovie(job, error);
}

// ---- Sound tracks ----

int16_t BRNQuickTimeUtility32::QTUCopySoundTracks(const QTMovie* sourceMovie, QTPlaybackMovie* destinationMovie) {
  // Records only the file path and stream index of each sound track. The samples are read when
  // writeToFile runs, so the source file must still be there then.
  if (sourceMovie == nullptr || !sourceMovie->isValid() || destinationMovie == nullptr) return QTError::invalidMovie;
  for (const QTTrack& track : sourceMovie->tracks()) {
    if (track.mediaType != QTMediaType::Sound) continue;
    // Stops at the first sound track without a codec name. Tracks before it have already been
    // added to the destination and stay there.
    if (track.codecName.isEmpty()) return QTError::invalidMedia;
    QTPlaybackMovie::SoundTrack sound;
    sound.filePath = sourceMovie->filePath();
    sound.streamIndex = track.streamIndex;
    sound.codecName = track.codecName;
    sound.duration = track.mediaDuration;
    destinationMovie->addSoundTrack(sound);
  }
  return QTError::noErr;
}

// ---- Reading timecode ----

std::optional<QTTrack> BRNQuickTimeUtility32::QTTC_GetTimeCodeMediaHandler(const QTMovie* movie) {
  if (movie == nullptr || !movie->isValid()) return std::nullopt;
  const QList<QTTrack> tracks = movie->tracksOfMediaType(QTMediaType::TimeCode);
  if (tracks.isEmpty()) return std::nullopt;
  // Only the first timecode track is considered, also by the methods that build on this one.
  return tracks.first();
}

std::optional<QString> BRNQuickTimeUtility32::QTTC_FindCurrentTimeCode(const QTMovie* movie) {
  const auto track = QTTC_GetTimeCodeMediaHandler(movie);
  if (!track) return std::nullopt;
  // The answer depends on the movie's current position, which timecodeSeriesForMovie relies on as
  // it steps.
  return movie->timecodeAtTime(*track, movie->currentTime());
}

std::optional<QString> BRNQuickTimeUtility32::QTTC_ShowCurrentTimeCode(const QTMovie* movie) {
  return QTTC_FindCurrentTimeCode(movie);
}

// Moves the movie's playback position and does not restore it. The result is empty without a
// timecode track, which also covers a null movie.
QStringList BRNQuickTimeUtility32::timecodeSeriesForMovie(QTMovie* movie) {
  QStringList series;
  if (!QTTC_GetTimeCodeMediaHandler(movie)) return series;
  const QTTime duration = movie->duration();
  // Stepping needs a known end and a frame length, or it would never end.
  if (duration.isIndefinite() || movie->frameDuration().timeValue <= 0) return series;
  movie->gotoBeginning();
  while (QTTime::compare(movie->currentTime(), duration) < 0) {
    // A position with no readable timecode still adds a placeholder, so the list keeps one entry
    // per step.
    series.append(QTTC_FindCurrentTimeCode(movie).value_or(QStringLiteral("00:00:00:00")));
    const QTTime before = movie->currentTime();
    movie->stepForward();
    // A step that does not move forward ends the loop, which could otherwise repeat the same
    // position forever.
    if (QTTime::compare(movie->currentTime(), before) <= 0) break;
  }
  return series;
}

MovieRateDefinition BRNQuickTimeUtility32::timecodeRateDefinitionForTrack(const QTTrack& track) {
  // 101 is also the fallback of findTimeCodeRateDefinitionFromTimecodeDef, so a missing and an
  // unrecognised definition give the same code.
  if (!track.timecodeDefinition) return 101;
  return findTimeCodeRateDefinitionFromTimecodeDef(fromMovieLayer(*track.timecodeDefinition));
}

std::optional<QString> BRNQuickTimeUtility32::timecodeStartTimeInQTTimecodeTrack(const QTTrack& track) {
  if (!track.timecode) return std::nullopt;
  return track.timecode->trimmed();
}

// Compares decimal text, so scales with extra digits match too: 24000 contains "2400" and gives
// 103. The first matching test wins, so their order matters. The frame duration is not looked at,
// and a scale that matches nothing, such as 30000, gives 101.
MovieRateDefinition BRNQuickTimeUtility32::findTimeCodeRateDefinitionFromTimecodeDef(const TimeCodeDef& definition) {
  const QString scale = QString::number(definition.fTimeScale);
  const QString frames = QString::number(definition.numFrames);
  if (scale.contains(QLatin1String("5994"))) {
    if (frames.contains(QLatin1String("60"))) return 104;
    if (frames.contains(QLatin1String("30"))) return 108;
    return 101;
  }
  if (scale.contains(QLatin1String("6000"))) return 113;
  if (scale.contains(QLatin1String("5000"))) return frames.contains(QLatin1String("50")) ? 105 : 101;
  if (scale.contains(QLatin1String("2997"))) return definition.flags == 1 ? 100 : 101;
  if (scale.contains(QLatin1String("2500"))) {
    if (!frames.contains(QLatin1String("25"))) return 101;
    return definition.flags == 1 ? 109 : 102;
  }
  if (scale.contains(QLatin1String("2400"))) return 103;
  // "2397" catches the more exact spelling 23976, which does not contain "2398".
  if (scale.contains(QLatin1String("2398")) || scale.contains(QLatin1String("2397"))) return 112;
  return 101;
}

// ---- Definitions ----

int32_t BRNQuickTimeUtility32::timeScaleForVideoFrameRate(uint32_t videoFrameRate) {
  // Zero for an unknown code carries through the definition and makes writeMovie refuse the track.
  return videoFrameRate < kVideoRates.size() ? kVideoRates[videoFrameRate].timeScale : 0;
}

int32_t BRNQuickTimeUtility32::frameCountFromVideoFrameRate(uint32_t videoFrameRate) {
  if (videoFrameRate >= kVideoRates.size()) return 0;
  const int32_t count = kVideoRates[videoFrameRate].frameCount;
  // Interlaced codes count two fields as one frame, so a row of 50 gives 25.
  return TimecodeUtilities::videoFrameRateIsInterlaced(VideoFrameRate(videoFrameRate)) ? count / 2 : count;
}

TimeCodeDef BRNQuickTimeUtility32::timecodeDefinitionFromVideoFrameRate(uint32_t videoFrameRate) {
  TimeCodeDef definition;
  definition.flags = TimecodeUtilities::videoFrameRateIsDropFrame(VideoFrameRate(videoFrameRate)) ? tcDropFrame : 0;
  // The scale is not halved for interlaced codes, so it can run at twice the frame count.
  // fileTimecodeDefinition evens that out before the definition is stored.
  definition.fTimeScale = timeScaleForVideoFrameRate(videoFrameRate);
  definition.frameDuration = 100;
  definition.numFrames = uint8_t(frameCountFromVideoFrameRate(videoFrameRate));
  return definition;
}

TimeCodeDef BRNQuickTimeUtility32::timeCodeDefinitionFromRate(MovieRateDefinition rate) {
  const MovieRateRow* row = movieRateRow(rate);
  return row ? row->make : kDefaultMovieRate;
}

// Differs from timeCodeDefinitionFromRate for three codes: 113 gives 6000 with 60 frames here, but
// 2997 drop-frame with 30 there.
TimeCodeDef BRNQuickTimeUtility32::findTimeCodeDefinitionFromRate(MovieRateDefinition rate) {
  const MovieRateRow* row = movieRateRow(rate);
  return row ? row->find : kDefaultMovieRate;
}

// Adapts a table definition for storage in a file. The frame count is never changed, so frame
// numbers worked out earlier remain valid.
TimeCodeDef BRNQuickTimeUtility32::fileTimecodeDefinition(const TimeCodeDef& definition) {
  TimeCodeDef file = definition;
  if (file.frameDuration > 0 && file.numFrames > 0) {
    // Rounded units per second. For scale 5000, duration 100 and 25 frames it is 5050 / 100 = 50,
    // twice the count, so the duration becomes 200 and the rate 25. Scale 5994 with 30 frames
    // rounds to 60 and becomes 29.97 the same way.
    const int64_t unitsPerSecond = (int64_t(file.fTimeScale) + file.frameDuration / 2) / file.frameDuration;
    if (unitsPerSecond == 2 * int64_t(file.numFrames)) file.frameDuration *= 2;
  }
  // Drop-frame counting is kept only for multiples of 30 frames, so code 109, with 25 frames and
  // the flag set, is stored without it.
  if ((file.flags & tcDropFrame) != 0 && file.numFrames % 30 != 0) file.flags &= ~tcDropFrame;
  return file;
}

bool BRNQuickTimeUtility32::timecodeToTimeCodeRecord(const QString& timecode, TimeCodeRecord* record) {
  if (record == nullptr) return false;
  // Parts are read at fixed positions 0, 3, 6 and 9, so each needs two digits and a one-character
  // separator. The separators are not examined: "01:02:03;04" and "01:02:03:04" both give 1, 2, 3,
  // 4.
  const QStringView text = QStringView(timecode).left(15);
  const auto field = [&](qsizetype position) {
    // A part beyond the end of the text is 0. The clamp only makes the value fit a byte; minutes
    // and seconds are not held to 59.
    return position < text.size() ? uint8_t(std::clamp(TextNumbers::leadingInteger(text.mid(position, 2), TextNumbers::Digits::Unicode), 0, 255)) : uint8_t(0);
  };
  *record = TimeCodeRecord{field(0), field(3), field(6), field(9)};
  return true;
}

bool BRNQuickTimeUtility32::convertStringToTimeCodeRecord(const QString& timecode, TimeCodeRecord* record) {
  return timecodeToTimeCodeRecord(timecode, record);
}

// Counts labels as if none were skipped, then takes off the skipped ones when the definition is
// drop-frame.
int32_t BRNQuickTimeUtility32::TCTimeCodeToFrameNumber(const TimeCodeDef& definition, const TimeCodeRecord& record) {
  const int64_t perSecond = definition.numFrames;
  const int64_t minutes = int64_t(record.hours) * 60 + record.minutes;
  int64_t frames = (minutes * 60 + record.seconds) * perSecond + record.frames;
  if ((definition.flags & tcDropFrame) != 0 && perSecond > 0 && perSecond % 30 == 0) {
    // SMPTE 12M: the first labels of every minute are skipped, except in
    // every tenth minute.
    const int64_t dropped = perSecond / 15;
    // At 30 frames two labels go per minute: 00:01:00:02 is 1802 - 2 = 1800, and 00:10:00:00 is
    // 18000 - 2 * (10 - 1) = 17982. At 60 frames it is four.
    frames -= dropped * (minutes - minutes / 10);
  }
  return int32_t(std::clamp<int64_t>(frames, 0, INT32_MAX));
}

// ---- Adding timecode tracks ----

bool BRNQuickTimeUtility32::addTimecodeTrackToMovie(const QTMovie* movie, uint32_t videoFrameRate,
                                                    const QString& beginningTimecode, bool includeTimeCode,
                                                    int fontSize) {
  // Must come before timecodeTrack, which reads the time scale, duration and size from the movie.
  if (movie == nullptr || !movie->isValid()) return false;
  return addTimecodeTracks(movie, {timecodeTrack(movie, timecodeDefinitionFromVideoFrameRate(videoFrameRate),
                                                 beginningTimecode, includeTimeCode, fontSize)});
}

bool BRNQuickTimeUtility32::insertTimeCodeTrackIntoMovie(const QTMovie* movie, MovieRateDefinition rate,
                                                         const QString& startTime, bool includeTimeCode,
                                                         int fontSize) {
  if (movie == nullptr || !movie->isValid()) return false;
  return addTimecodeTracks(
      movie, {timecodeTrack(movie, timeCodeDefinitionFromRate(rate), startTime, includeTimeCode, fontSize)});
}

bool BRNQuickTimeUtility32::insertTimecodeSegmentsIntoMovie(const QTMovie* movie, int fontSize,
                                                            const QList<QTTimecodeDescription>& timecodes) {
  if (movie == nullptr || !movie->isValid() || timecodes.isEmpty()) return false;
  QList<TimecodeTrackToAdd> tracks;
  // Segments are laid end to end: lengths of 10 and 5 seconds start at 0 and 10.
  QTTime start = QTTime::make(0, movie->timeScale());
  for (const QTTimecodeDescription& segment : timecodes) {
    TimecodeTrackToAdd track =
        timecodeTrack(movie, timeCodeDefinitionFromRate(segment.frameRate()), segment.startTimecode(), true, fontSize);
    track.start = start;
    track.duration = segment.timecodeDuration();
    // An indefinite length cannot be added up, so the next segment then starts at the same point
    // as this one.
    if (!track.duration.isIndefinite()) start = start + track.duration;
    tracks.append(track);
  }
  return addTimecodeTracks(movie, tracks);
}

// ---- Track headers ----

bool BRNQuickTimeUtility32::patchTimecodeTrackHeaders(QByteArray* moov, const QList<TimecodeTrackHeader>& headers) {
  if (moov == nullptr) return false;
  // All edits go to a copy that replaces *moov only at the end, so a failure on a later track
  // leaves the caller's bytes as they were.
  QByteArray copy = *moov;
  BoundedByteWriter bytes(&copy);
  const auto top = boxAt(bytes, 0, bytes.size());
  if (!top || !hasType(bytes, *top, "moov")) return false;
  const auto children = childrenOf(bytes, top->payload(), top->end());
  if (!children) return false;
  // Counts timecode tracks in file order, and headers[k] belongs to the k-th of them. Tracks
  // beyond the end of the list are left alone.
  qsizetype k = 0;
  for (const Box& box : *children) {
    if (!hasType(bytes, box, "trak") || !isTimecodeTrack(bytes, box)) continue;
    if (k < headers.size() && !patchTrack(bytes, box, headers[k])) return false;
    ++k;
  }
  if (k < headers.size()) return false;  // fewer timecode tracks than expected
  *moov = copy;
  return true;
}

// Steps over top-level boxes by seeking, so large media data is never loaded. Returns the offset
// with the bytes so that the patched box can be written back to the same place.
std::optional<std::pair<qint64, QByteArray>> BRNQuickTimeUtility32::readMovieBox(const QString& filePath) {
  // A movie header larger than this is not one we wrote or can edit.
  constexpr qint64 kLargestMovieBox = 256ll << 20;
  QFile file(filePath);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const qint64 fileSize = file.size();
  for (qint64 offset = 0; offset + 8 <= fileSize;) {
    if (!file.seek(offset)) return std::nullopt;
    QByteArray head = file.read(16);
    if (head.size() < 8) return std::nullopt;
    // A last box of only 8 bytes leaves less than 16 to read. Padding with zeros lets the reads
    // below succeed without separate checks.
    if (head.size() < 16) head.append(QByteArray(16 - head.size(), '\0'));
    ByteReader reader(head);
    uint64_t size = *reader.readUInt32BE();
    const QByteArrayView type = *reader.readBytes(4);
    if (size == 1) {
      size = *reader.readUInt64BE();
      // A 64-bit size includes its own 16-byte header, so anything smaller is malformed.
      if (size < 16) return std::nullopt;
    } else if (size == 0) {
      size = uint64_t(fileSize - offset);
    }
    // At least 8 bytes per box keeps the walk moving forward, and the upper limit keeps the next
    // offset inside the file.
    if (size < 8 || size > uint64_t(fileSize - offset)) return std::nullopt;
    if (type == QByteArrayView("moov")) {
      if (qint64(size) > kLargestMovieBox) return std::nullopt;
      if (!file.seek(offset)) return std::nullopt;
      QByteArray box = file.read(qint64(size));
      // A short read would otherwise hand back a box whose size field promises more bytes than it
      // has.
      if (box.size() != qint64(size)) return std::nullopt;
      return std::make_pair(offset, box);
    }
    offset += qint64(size);
  }
  return std::nullopt;
}

// Edits a finished movie without remuxing: the file is copied whole to a temporary one, the
// patched movie box is laid over the old one there, and the result is then committed.
bool BRNQuickTimeUtility32::rewriteTimecodeTrackHeaders(const QString& filePath,
                                                        const QList<TimecodeTrackHeader>& headers,
                                                        int64_t failAfterBytes) {
  auto fail = [&](const QString& reason) {
    Diagnostics::log(QStringLiteral("Could not write %1: %2").arg(filePath, reason));
    return false;
  };
  auto movieBox = readMovieBox(filePath);
  if (!movieBox) return fail(QStringLiteral("not a QuickTime movie"));
  // Patching happens in memory before any copying, so headers that do not match the movie are
  // refused early.
  if (!patchTimecodeTrackHeaders(&movieBox->second, headers)) return fail(QStringLiteral("unexpected track headers"));
  ReplacementFile temporary(filePath);
  if (!temporary.isReserved()) return false;
  QFile source(filePath);
  QFile copy(temporary.path());
  if (!source.open(QIODevice::ReadOnly) || !copy.open(QIODevice::WriteOnly | QIODevice::Truncate))
    return fail(QStringLiteral("cannot copy the movie"));
  while (!source.atEnd()) {
    const QByteArray chunk = source.read(1 << 20);
    if (chunk.isEmpty() && source.error() != QFile::NoError) return fail(QStringLiteral("cannot read the movie"));
    // Fails before writing the chunk that would pass the limit. Zero or less turns the limit off.
    if (failAfterBytes > 0 && copy.pos() + chunk.size() > failAfterBytes)
      return fail(QStringLiteral("write failed (test)"));
    if (copy.write(chunk) != chunk.size()) return fail(QStringLiteral("cannot copy the movie"));
  }
  // The box has its old length, so the media data after it keeps its offsets. The flush brings out
  // buffered write errors while the commit can still be skipped.
  if (!copy.seek(movieBox->first) || copy.write(movieBox->second) != movieBox->second.size() || !copy.flush())
    return fail(QStringLiteral("cannot copy the movie"));
  // The temporary file is closed before the commit, so no handle of ours is still writing to it.
  copy.close();
  return temporary.commit(true);
}
