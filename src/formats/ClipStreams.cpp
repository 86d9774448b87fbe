#include "formats/ClipStreams.h"

#include "platform/QTMovie.h"

namespace {

void addSound(const QTMovie& movie, ClipStreams& streams) {
  for (const QTTrack& track : movie.tracksOfMediaType(QTMediaType::Sound)) {
    streams.audioChannels += track.channels;
    if (streams.sampleRate == 0) streams.sampleRate = track.sampleRate;
  }
}

}  // namespace

ClipStreams ClipStreams::read(const QTMovie& movie, const QStringList& soundFiles) {
  ClipStreams streams;
  for (const QTTrack& track : movie.tracksOfMediaType(QTMediaType::Video)) {
    if (track.attachedPicture) continue;  // a cover, not the clip's picture
    streams.videoCodec = track.codecName;
    streams.frameSize = track.encodedSize;
    break;
  }
  addSound(movie, streams);
  for (const QString& file : soundFiles) {
    const QTMovie sound(file);
    if (sound.isValid()) addSound(sound, streams);
  }
  return streams;
}

QString ClipStreams::resolutionText() const {
  if (frameSize.width() <= 0 || frameSize.height() <= 0) return {};
  return QStringLiteral("%1x%2").arg(frameSize.width()).arg(frameSize.height());
}

QString ClipStreams::audioText() const {
  if (audioChannels <= 0) return QStringLiteral("none");
  const QString channels = QStringLiteral("%1 ch").arg(audioChannels);
  if (sampleRate <= 0) return channels;
  // 48000 -> "48 kHz", 44100 -> "44.1 kHz".
  return channels + QStringLiteral(", %1 kHz").arg(QString::number(sampleRate / 1000.0, 'g', 4));
}
