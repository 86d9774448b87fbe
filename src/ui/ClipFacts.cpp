#include "ui/ClipFacts.h"

#include <QFileInfo>

#include "formats/ClipTimecodeSources.h"
#include "formats/HDUtilities.h"
#include "formats/VolumeUtilities.h"
#include "probe/MetadataDefinitions.h"

ClipFacts ClipFacts::gather(const QString& path) {
  ClipFacts facts;
  facts.path = path;
  const QFileInfo file(path);
  if (file.isFile()) {
    facts.sizeBytes = file.size();
    facts.created = file.birthTime().isValid() ? file.birthTime() : file.lastModified();
  }
  const std::unique_ptr<VolumeUtilities> recogniser = HDUtilities::utilityForFilePath(path);
  if (!recogniser) return facts;
  facts.cameraFamily = recogniser->volumeTitle();
  facts.metadata = recogniser->xmlDictionaryForFilePath(path);
  facts.startTimecode = recogniser->startTimecodeForVideoFile(path);
  facts.frameRate = recogniser->framerateForVideoFile(path);
  facts.dropFrame = recogniser->videoFileIsDropFrame(path);
  facts.durationMs = recogniser->durationOfVideoFileInMiliseconds(path);
  facts.timing = ClipTiming::measure(path, facts.startTimecode, facts.dropFrame);
  facts.timecodeSources = ClipTimecodeSources::forClip(path, *recogniser);
  facts.captureColour = recogniser->captureColourForVideoFile(path);
  return facts;
}

QVariantMap ClipFacts::tableValues() const {
  QVariantMap values = metadata;
  values.insert(VolStartTimecode, startTimecode);
  values.insert(VolFrameRate, frameRate);
  values.insert(QStringLiteral("Drop Frame"), dropFrame ? QStringLiteral("Yes") : QStringLiteral("No"));
  values.insert(QStringLiteral("Camera"), cameraFamily);
  captureColour.addTo(values);
  if (timing)
    timing->addTo(values);
  else if (!values.contains(VolDuration) && durationMs > 0)
    values.insert(VolDuration, durationText());
  return values;
}

QString ClipFacts::durationText() const {
  if (timing) return timing->durationText();
  if (durationMs <= 0) return {};
  const int64_t seconds = durationMs / 1000;
  const int64_t hours = seconds / 3600;
  const int64_t minutes = (seconds / 60) % 60;
  if (hours > 0)
    return QStringLiteral("%1:%2:%3").arg(hours).arg(minutes, 2, 10, QChar('0')).arg(seconds % 60, 2, 10, QChar('0'));
  return QStringLiteral("%1:%2").arg(minutes).arg(seconds % 60, 2, 10, QChar('0'));
}
