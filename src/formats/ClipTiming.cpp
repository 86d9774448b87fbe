#include "formats/ClipTiming.h"

#include <cmath>
#include <exception>

#include "base/Diagnostics.h"
#include "platform/QTMovie.h"
#include "probe/MetadataDefinitions.h"
#include "timecode/SmpteTimecode.h"

std::optional<ClipTiming> ClipTiming::measure(const QString& path, const QString& startTimecode, bool dropFlag) {
  try {
    const QTMovie movie(path);
    return measure(movie, startTimecode, dropFlag);
  } catch (const std::exception& e) {
    Diagnostics::logException(e);
  }
  return std::nullopt;
}

std::optional<ClipTiming> ClipTiming::measure(const QTMovie& movie, const QString& startTimecode, bool dropFlag) {
  try {
    if (!movie.isValid()) return std::nullopt;
    const QList<QTTrack> video = movie.tracksOfMediaType(QTMediaType::Video);
    if (video.isEmpty()) return std::nullopt;
    const QTTrack& track = video.first();
    const double rate = track.frameRateNumerator > 0 && track.frameRateDenominator > 0
                            ? double(track.frameRateNumerator) / double(track.frameRateDenominator)
                            : track.frameRate;
    // The stream's own length where it has one, as the players count it.
    const double seconds = !track.mediaDuration.isIndefinite() && track.mediaDuration.seconds() > 0
                               ? track.mediaDuration.seconds()
                           : movie.duration().isIndefinite() ? 0.0
                                                             : movie.duration().seconds();
    if (!(rate > 0) || !(seconds > 0) || !std::isfinite(seconds * rate)) return std::nullopt;
    ClipTiming timing;
    timing.frames = std::max<int64_t>(1, std::llround(seconds * rate));
    const SmpteTimecode labels(rate, startTimecode, dropFlag);
    timing.outTimecode = labels.labelAtFrame(timing.frames - 1);
    timing.nominalRate = labels.nominal();
    timing.dropFrame = labels.isDropFrame();
    timing.durationTimecode =
        SmpteTimecode::labelForFrameNumber(timing.frames, labels.nominal(), labels.isDropFrame()).value_or(QString());
    return timing;
  } catch (const std::exception& e) {
    Diagnostics::logException(e);
  }
  return std::nullopt;
}

std::optional<ClipTiming> ClipTiming::ofShot(const QList<ClipTiming>& parts) {
  if (parts.isEmpty()) return std::nullopt;
  ClipTiming shot = parts.first();
  shot.frames = 0;
  for (const ClipTiming& part : parts) shot.frames += part.frames;
  shot.outTimecode = parts.last().outTimecode;
  shot.durationTimecode =
      SmpteTimecode::labelForFrameNumber(shot.frames, shot.nominalRate, shot.dropFrame).value_or(QString());
  return shot;
}

void ClipTiming::addTo(QVariantMap& dictionary) const {
  dictionary.insert(VolFrameCount, QString::number(frames));
  dictionary.insert(VolEndTimecode, outTimecode);
  dictionary.insert(VolDuration, durationText());
}

QString ClipTiming::durationText() const {
  return QStringLiteral("%1 (%2 frames)").arg(durationTimecode).arg(frames);
}
