#include "formats/ClipTimecodeSources.h"

#include <cmath>

#include "timecode/SmpteTimecode.h"
#include "base/ByteReader.h"
#include "formats/HDUtilities.h"
#include "formats/MXFUtilities.h"
#include "formats/VolumeUtilities.h"
#include "platform/QTMovie.h"
#include "timecode/TimecodeUtilities.h"

TimecodeSourceReading ClipTimecodeSources::forClip(const QString& path) {
  return forClip(path, *HDUtilities::utilityForFilePath(path));
}

TimecodeSourceReading ClipTimecodeSources::forClip(const QString& path, const VolumeUtilities& recogniser) {
  TimecodeSourceReading reading;
  reading.path = path;
  reading.sources = recogniser.timecodeSourcesForVideoFile(path);
  reading.sources += movieFileSources(path, &reading.streamRate);
  markDisagreements(reading);
  return reading;
}

namespace {

// SEI timecodes are written by H.264 and HEVC encoders only; decoding other
// pictures would cost the time and find nothing.
bool codecMayCarryTimecodeSEI(const QString& codecName) {
  return codecName == QLatin1String("h264") || codecName == QLatin1String("hevc");
}

constexpr qint64 kMXFHeaderPrefixLength = 11;

int nominalBase(double rate) { return rate > 0 && std::isfinite(rate) ? static_cast<int>(std::lround(rate)) : 0; }

}  // namespace

QList<TimecodeSource> ClipTimecodeSources::movieFileSources(const QString& path, double* streamRate) {
  QList<TimecodeSource> sources;
  if (streamRate) *streamRate = 0;

  // The MXF timecode component, read from the header as the family does
  // (libavformat's tag holds the same start without its own base).
  // The partition pack key first: the two windows are two megabytes to read.
  const std::optional<QByteArray> start = ByteReader::readFile(path, 0, kMXFHeaderPrefixLength);
  const bool isMXF = start && MXFUtilities::bytesBeginWithMXFHeader(QByteArrayView(*start));
  if (const std::optional<MXFHeaderWindows> windows = isMXF ? MXFHeaderWindows::read(path) : std::nullopt) {
    if (const auto component = MXFUtilities::timecodeComponent(*windows)) {
      if (const std::optional<QString> text =
              SmpteTimecode::labelForFrameNumber(component->startFrames, component->roundedBase, component->dropFrame)) {
        TimecodeSource source;
        source.kind = TimecodeSource::Kind::MXFComponent;
        source.detail = QStringLiteral("start %1 frames").arg(component->startFrames);
        source.origin = path;
        source.timecode = *text;
        source.rateBase = component->roundedBase;
        source.dropFrame = component->dropFrame;
        sources.append(source);
      }
    }
  }

  const QTMovie movie(path);
  if (!movie.isValid()) return sources;
  const double rate = movie.frameRate();
  if (streamRate) *streamRate = rate;

  bool haveTrack = false;
  QString videoCodec;
  std::optional<QString> videoTag;
  bool firstVideo = true;
  for (const QTTrack& track : movie.tracks()) {
    if (track.mediaType == QTMediaType::Video && !track.attachedPicture && firstVideo) {
      firstVideo = false;
      videoCodec = track.codecName;
      videoTag = track.timecode;
    }
    if (track.mediaType != QTMediaType::TimeCode || !track.timecode) continue;
    haveTrack = true;
    TimecodeSource source;
    source.kind = TimecodeSource::Kind::TimecodeTrack;
    source.detail = QStringLiteral("%1 track %2")
                        .arg(track.codecTag.isEmpty() ? QStringLiteral("timecode") : track.codecTag)
                        .arg(track.streamIndex);
    source.origin = path;
    source.timecode = *track.timecode;
    // The sample description's frames per second and flag, where the
    // container gives them; else the text's separator is the flag.
    if (track.timecodeDefinition && track.timecodeDefinition->numFrames > 0) {
      source.rateBase = track.timecodeDefinition->numFrames;
      source.dropFrame = (track.timecodeDefinition->flags & 1) != 0;
    } else {
      source.dropFrame = TimecodeUtilities::timecodeHasDropFrameIndicator(source.timecode);
    }
    sources.append(source);
  }

  // A timecode the container keeps elsewhere (DV, MPEG-2 streams); MXF's is
  // its component, and a QuickTime track's is copied onto the video stream.
  if (!isMXF && !haveTrack) {
    std::optional<QString> tag = videoTag;
    if (!tag) {
      const QMap<QString, QString> tags = movie.metadata();
      if (tags.contains(QStringLiteral("timecode"))) tag = tags.value(QStringLiteral("timecode"));
    }
    if (tag && TimecodeUtilities::isValidTimeCode(tag->trimmed())) {
      TimecodeSource source;
      source.kind = TimecodeSource::Kind::ContainerTag;
      source.detail = movie.formatName().section(QLatin1Char(','), 0, 0);
      source.origin = path;
      source.timecode = tag->trimmed();
      source.dropFrame = TimecodeUtilities::timecodeHasDropFrameIndicator(source.timecode);
      sources.append(source);
    }
  }

  if (codecMayCarryTimecodeSEI(videoCodec)) {
    const QList<QTFrameTimecode> timecodes = movie.firstFrameTimecodes();
    for (qsizetype i = 0; i < timecodes.size(); ++i) {
      TimecodeSource source;
      source.kind = TimecodeSource::Kind::PictureSEI;
      source.detail = timecodes.size() > 1 ? QStringLiteral("first picture, clock %1").arg(i + 1)
                                           : QStringLiteral("first picture");
      source.origin = path;
      source.timecode = timecodes.at(i).timecode;
      source.dropFrame = timecodes.at(i).dropFrame;
      sources.append(source);
    }
  }
  return sources;
}

void ClipTimecodeSources::markDisagreements(TimecodeSourceReading& reading) {
  const int nominal = reading.nominalRateBase();
  const double rate = reading.streamRate;
  const bool wholeRate = rate > 0 && std::fabs(rate - std::round(rate)) < 0.001;
  QList<TimecodeSource>& sources = reading.sources;
  for (qsizetype i = 0; i < sources.size(); ++i) {
    TimecodeSource& source = sources[i];
    source.disagreements.clear();
    // SMPTE 12M counts 50 and 60 frame streams in frame pairs at 25 and 30
    // too (the cameras' sidecars say tcFps 30 for 59.94p), and interlaced
    // streams may report their field rate: half the stream's base agrees.
    const bool framePairs = (nominal == 50 || nominal == 60) && source.rateBase * 2 == nominal;
    if (source.rateBase > 0 && nominal > 0 && source.rateBase != nominal && !framePairs) {
      source.disagreements << QStringLiteral("rate base %1, the stream counts %2 (%3 fps)")
                                  .arg(source.rateBase)
                                  .arg(nominal)
                                  .arg(rate, 0, 'f', 2);
    }
    if (source.dropFrameKnown && source.dropFrame) {
      const int base = source.rateBase > 0 ? source.rateBase : nominal;
      if (base > 0 && base % 30 != 0) {
        source.disagreements << QStringLiteral("drop frame at base %1: only 29.97 and 59.94 drop").arg(base);
      } else if (wholeRate && nominalBase(rate) % 30 == 0) {
        source.disagreements << QStringLiteral("drop frame on a whole %1 fps stream").arg(rate, 0, 'f', 2);
      }
    }
    if (source.dropFrameKnown && TimecodeUtilities::isValidTimeCode(source.timecode) &&
        TimecodeUtilities::timecodeHasDropFrameIndicator(source.timecode) != source.dropFrame) {
      source.disagreements << (source.dropFrame ? QStringLiteral("drop flag set but the separator is \":\"")
                                                : QStringLiteral("separator \";\" without the drop flag"));
    }
    if (source.role != TimecodeSource::Role::Start) continue;
    for (qsizetype j = 0; j < sources.size(); ++j) {
      const TimecodeSource& other = sources.at(j);
      if (j == i || other.role != TimecodeSource::Role::Start) continue;
      const QString otherName = TimecodeSource::kindTitle(other.kind);
      if (!source.sameLabelAs(other)) {
        source.disagreements << QStringLiteral("start differs from %1 %2").arg(otherName, other.timecode);
      }
      if (source.dropFrameKnown && other.dropFrameKnown && source.dropFrame != other.dropFrame) {
        source.disagreements << QStringLiteral("drop frame %1, %2 says %3")
                                    .arg(source.dropFrame ? QStringLiteral("on") : QStringLiteral("off"), otherName,
                                         other.dropFrame ? QStringLiteral("on") : QStringLiteral("off"));
      }
    }
  }
}

QVariantMap ClipTimecodeSources::metadataRows(const TimecodeSourceReading& reading) {
  QVariantMap rows;
  for (qsizetype i = 0; i < reading.sources.size(); ++i) {
    const TimecodeSource& source = reading.sources.at(i);
    QString key = QStringLiteral("Timecode Source %1: %2").arg(i + 1).arg(TimecodeSource::kindTitle(source.kind));
    if (!source.detail.isEmpty()) key += QStringLiteral(" (") + source.detail + QLatin1Char(')');
    QStringList parts{source.timecode};
    if (source.role == TimecodeSource::Role::Out) parts << QStringLiteral("out point");
    if (source.rateBase > 0) parts << QStringLiteral("base %1").arg(source.rateBase);
    if (source.dropFrameKnown) parts << (source.dropFrame ? QStringLiteral("drop frame") : QStringLiteral("non-drop"));
    QString value = parts.join(QStringLiteral(", "));
    if (!source.disagreements.isEmpty())
      value += QStringLiteral(" \u26a0 ") + source.disagreements.join(QStringLiteral("; "));
    rows.insert(key, value);
  }
  return rows;
}

QVariantMap ClipTimecodeSources::withTimecodeRows(QVariantMap metadata, const QString& path,
                                                  const VolumeUtilities& recogniser) {
  metadata.insert(metadataRows(forClip(path, recogniser)));
  return metadata;
}
