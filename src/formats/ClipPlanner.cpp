#include "formats/ClipPlanner.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>

#include "base/TextNumbers.h"
#include "formats/ClipTimecodeSources.h"
#include "formats/ClipTiming.h"
#include "formats/HDUtilities.h"
#include "formats/VolumeUtilities.h"
#include "platform/MovieMemo.h"
#include "timecode/SmpteTimecode.h"
#include "timecode/TimecodeUtilities.h"

ClipPlan ClipPlanner::planForPath(const QString& path, bool withMetadata) {
  // The families' questions of the file (which claims it, its start, drop
  // flag, rate and colour) share one open of it.
  const MovieMemo movies;
  const std::unique_ptr<VolumeUtilities> recogniser = HDUtilities::utilityForFilePath(path);
  return planForPath(path, recogniser.get(), withMetadata);
}

ClipPlan ClipPlanner::planForPath(const QString& path, const VolumeUtilities* recogniser, bool withMetadata) {
  const MovieMemo movies;
  ClipPlan plan = ClipPlan::forPath(path);
  if (!recogniser) return plan;
  plan.hasFacts = true;
  const QString start = recogniser->startTimecodeForVideoFile(path);
  plan.frameRate = TextNumbers::leadingDecimal(recogniser->framerateForVideoFile(path)).value_or(0.0);
  plan.dropFrame = SmpteTimecode::clipIsDropFrame(recogniser->videoFileIsDropFrame(path), start, plan.frameRate);
  plan.startTimecode = TimecodeUtilities::augmentTimecodeDropFrame(start, plan.dropFrame);
  plan.volumeType = recogniser->volumeType();
  plan.soundFiles = recogniser->audioFilesForMoviePath(path).value_or(QStringList());
  plan.missingSoundFiles = recogniser->missingAudioFilesForMoviePath(path);
  const CaptureColour colour = recogniser->captureColourForVideoFile(path);
  plan.captureGamma = colour.gamma;
  plan.captureGamut = colour.gamut;
  if (withMetadata) plan.metadata = metadataForPlan(plan, *recogniser);
  return plan;
}

namespace {

// The parts after the first into a shot's plan: each part's sound files, as
// many as the first part names, from `recogniser`, and the start its own
// file carries, read by `startsRecogniser` from `startFiles` (the parts
// themselves, or the clip parts a shot of proxies stands for).
void addLaterParts(ClipPlan& plan, const QStringList& parts, const VolumeUtilities* recogniser,
                   const QStringList& startFiles, const VolumeUtilities* startsRecogniser) {
  plan.parts = parts;
  const qsizetype channels = plan.namedSoundFiles().size();
  for (qsizetype i = 1; i < parts.size(); ++i) {
    // Every part is of the first one's family (a shot never spans two),
    // whose recogniser answers for any card's path.
    // Without separate sound in the first part there are no channels to fill.
    QStringList files;
    if (recogniser && channels > 0) {
      files = recogniser->audioFilesForMoviePath(parts.at(i)).value_or(QStringList());
      files += recogniser->missingAudioFilesForMoviePath(parts.at(i));
    }
    // Channel k of every part plays on channel k: a part naming fewer
    // channels than the first misses the others.
    while (files.size() < channels)
      files.append(QStringLiteral("%1 (sound channel %2)").arg(parts.at(i)).arg(files.size() + 1));
    plan.laterSoundFiles.append(files.mid(0, channels));
    // A part counts from the start its own file carries, where it has one.
    plan.laterStarts.append(startsRecogniser && plan.hasFacts && i < startFiles.size()
                                ? ClipTiming::ownStartOfPart(startsRecogniser->startTimecodeForVideoFile(startFiles.at(i)))
                                : QString());
  }
}

}  // namespace

ClipPlan ClipPlanner::planForShot(const QStringList& parts, const VolumeUtilities* recogniser, bool withMetadata,
                                  const QStringList& missingParts) {
  if (parts.isEmpty()) return ClipPlan();
  ClipPlan plan = planForPath(parts.first(), recogniser, false);
  plan.missingParts = missingParts;
  if (parts.size() > 1) addLaterParts(plan, parts, recogniser, parts, recogniser);
  if (withMetadata && recogniser) plan.metadata = metadataForPlan(plan, *recogniser);
  return plan;
}

ClipPlan ClipPlanner::planForProxyShot(const QStringList& clipParts, const QStringList& proxyParts, bool withMetadata) {
  if (clipParts.isEmpty() || proxyParts.size() != clipParts.size()) return ClipPlan();
  ClipPlan plan = planForProxy(clipParts.first(), proxyParts.first(), false);
  const std::unique_ptr<VolumeUtilities> proxies = HDUtilities::utilityForFilePath(proxyParts.first());
  if (proxyParts.size() > 1) {
    const std::unique_ptr<VolumeUtilities> clips = HDUtilities::utilityForFilePath(clipParts.first());
    // Labelled as the clip (planForProxy took its facts): each part from its
    // clip part's own start; else from the proxies' own.
    const bool asClip = clips && plan.volumeType == clips->volumeType();
    addLaterParts(plan, proxyParts, proxies.get(), asClip ? clipParts : proxyParts,
                  asClip ? clips.get() : proxies.get());
  }
  if (withMetadata && proxies) plan.metadata = metadataForPlan(plan, *proxies);
  return plan;
}

ClipPlan ClipPlanner::planForProxy(const QString& clipPath, const QString& proxyPath, bool withMetadata) {
  const ClipPlan clip = planForPath(clipPath, false);
  const std::unique_ptr<VolumeUtilities> recogniser = HDUtilities::utilityForFilePath(proxyPath);
  ClipPlan proxy = planForPath(proxyPath, recogniser.get(), false);
  double streamRate = 0.0;
  const QList<TimecodeSource> own = ClipTimecodeSources::movieFileSources(proxyPath, &streamRate);
  TimecodeSource clipStart;
  clipStart.timecode = clip.startTimecode;
  const bool otherStart = std::any_of(own.cbegin(), own.cend(), [&clipStart](const TimecodeSource& source) {
    return source.role == TimecodeSource::Role::Start && !source.sameLabelAs(clipStart);
  });
  // Rates within a hundredth are one rate written two ways (29.97, 30000/1001).
  const bool otherRate = streamRate > 0.0 && clip.frameRate > 0.0 && std::abs(streamRate - clip.frameRate) > 0.01;
  if (clip.hasFacts && !otherStart && !otherRate) {
    proxy.volumeType = clip.volumeType;
    proxy.startTimecode = clip.startTimecode;
    proxy.dropFrame = clip.dropFrame;
    proxy.frameRate = clip.frameRate;
  }
  // The out point and length are counted from the start the player shows.
  if (withMetadata) proxy.metadata = metadataForPlan(proxy, *recogniser);
  return proxy;
}

QVariantMap ClipPlanner::metadataForPlan(const ClipPlan& plan, const VolumeUtilities& recogniser) {
  QVariantMap metadata = recogniser.xmlDictionaryForFilePath(plan.path);
  // A clip without a dictionary shows the player's details instead.
  if (metadata.isEmpty()) return metadata;
  metadata = ClipTimecodeSources::withTimecodeRows(std::move(metadata), plan.path, recogniser);
  // A shot's length is that of all its parts, its out point the last
  // frame's label as the player counts it (each part from its own start).
  QList<ClipTiming> timings;
  const QStringList parts = plan.isShot() ? plan.parts : QStringList{plan.path};
  for (qsizetype i = 0; i < parts.size(); ++i) {
    const QString start = i == 0 ? plan.startTimecode : plan.laterStarts.value(i - 1);
    if (const std::optional<ClipTiming> timing = ClipTiming::measure(parts.at(i), start, plan.dropFrame))
      timings.append(*timing);
  }
  const std::optional<ClipTiming> timing =
      timings.size() == qsizetype(plan.isShot() ? plan.parts.size() : 1) ? ClipTiming::ofShot(timings) : std::nullopt;
  if (timing) timing->addTo(metadata);
  // A shot missing a part: its length and out point are those of the parts played.
  if (!plan.missingParts.isEmpty()) {
    QStringList names;
    for (const QString& part : plan.missingParts) names.append(QFileInfo(part).fileName());
    metadata.insert(QStringLiteral("Missing Parts"), names.join(QStringLiteral(", ")));
  }
  recogniser.captureColourForVideoFile(plan.path).addTo(metadata);
  return metadata;
}
