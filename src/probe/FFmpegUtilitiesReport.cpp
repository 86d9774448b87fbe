// Reading the report that "ffmpeg -i FILE" prints. The markers read are
// "Duration: ", "bitrate: ", "Stream #", "Video: ", "Audio: ", "tbr" and "Hz";
// everything else in the report may change between tool versions.

#include "probe/FFmpegUtilities.h"

#include "probe/MetadataDefinitions.h"

namespace {

// Counts leading spaces only; a tab or other character ends the count, and an all-space line gives
// its full length.
qsizetype indentation(QStringView line) {
  qsizetype i = 0;
  while (i < line.size() && line[i] == QLatin1Char(' ')) ++i;
  return i;
}

// The first "Stream #" piece containing marker, split into parts at "," after
// every ":" became ",". The stream label itself holds a ":" today ("#0:0",
// where older tools wrote "#0.0"), so fields are counted from the part that
// reads "Video" or "Audio" rather than from the piece's start.
struct StreamParts {
  QStringList parts;
  qsizetype marker = -1;  // index of the "Video"/"Audio" part
  // offset counts from the marker part, so 1 is the codec. Without a marker, or past the last
  // part, there is no answer, which also ends loops that step offset upwards.
  std::optional<QString> at(qsizetype offset) const {
    if (marker < 0 || marker + offset >= parts.size()) return std::nullopt;
    return parts[marker + offset];
  }
};

// For kind "Video", the piece "0:0(und): Video: h264 (High), yuv420p, 1920x1080" becomes the parts
// "0", "0(und)", " Video", " h264 (High)" and so on. The marker is then 2 and at(1) is " h264
// (High)", still with its leading space.
std::optional<StreamParts> streamParts(const QString& result, const QString& kind) {
  const QString marker = kind + QLatin1Char(':');
  for (const QString& piece : result.split(QStringLiteral("Stream #"))) {
    if (!piece.contains(marker)) continue;
    StreamParts stream;
    stream.parts = QString(piece).replace(QLatin1Char(':'), QLatin1Char(',')).split(QLatin1Char(','));
    for (qsizetype i = 0; i < stream.parts.size(); ++i) {
      if (stream.parts[i].trimmed() == kind) {
        stream.marker = i;
        break;
      }
    }
    // The stream is returned even if no part equals kind exactly; marker then stays -1 and at()
    // answers nothing, though parts can still be searched.
    return stream;
  }
  return std::nullopt;
}

std::optional<QString> codecOf(const QString& result, const QString& kind) {
  const auto stream = streamParts(result, kind);
  if (!stream) return std::nullopt;
  const auto part = stream->at(1);
  if (!part) return std::nullopt;
  return part->trimmed();
}

bool isLatinLetter(QChar c) {
  return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

}  // namespace

// Cuts from the first identifier up to the first separator after it: "Duration: 00:00:10.00,
// start: 0.0" with "Duration: " and "," gives "00:00:10.00". Nothing is trimmed, so identifiers
// carry their own trailing space.
std::optional<QString> FFmpegUtilities::valueFromResult(const QString& result, const QString& identifier,
                                                        const QString& separator) {
  const qsizetype start = result.indexOf(identifier);
  // An empty identifier would match at position 0, so it is refused here, as an empty separator is
  // below.
  if (identifier.isEmpty() || start < 0) return std::nullopt;
  const QString tail = result.mid(start);
  const qsizetype end = tail.indexOf(separator);
  if (separator.isEmpty() || end < 0) return std::nullopt;
  return tail.left(end).remove(identifier);
}

// A value that is not found leaves its key out of the map, so readers must expect missing keys.
QVariantMap FFmpegUtilities::entriesForFFmpegResult(const QString& result) {
  QVariantMap entries;
  if (result.isEmpty()) return entries;
  if (const auto duration = valueFromResult(result, QStringLiteral("Duration: "), QStringLiteral(",")))
    entries.insert(VolDuration, *duration);
  // The separator "/s" is cut off with the tail and put back: "bitrate: 1205 kb/s" yields "1205
  // kb", stored as "1205 kb/s".
  if (const auto bitRate = valueFromResult(result, QStringLiteral("bitrate: "), QStringLiteral("/s")))
    entries.insert(VolBitRate, QStringLiteral("%1/s").arg(*bitRate));

  const QStringList pieces = result.split(QStringLiteral("Stream #"));
  // Piece 0 is the text before the first stream, so the loop starts at 1.
  for (qsizetype i = 1; i < pieces.size(); ++i) {
    const QString& piece = pieces[i];
    if (piece.contains(QLatin1String("Video: "))) {
      if (!entries.contains(VolVideoCodec))
        if (const auto codec = valueFromResult(piece, QStringLiteral("Video: "), QStringLiteral(",")))
          entries.insert(VolVideoCodec, *codec);
      // Checked apart from the codec: if the first video stream has no "tbr" part, a later one can
      // still supply the frame rate.
      if (!entries.contains(VolFrameRate)) {
        // Within one stream a later "tbr" part wins.
        for (const QString& part : piece.split(QLatin1Char(',')))
          if (part.contains(QLatin1String("tbr"))) entries.insert(VolFrameRate, part.left(part.indexOf(QLatin1String("tbr"))));
      }
    }
    if (piece.contains(QLatin1String("Audio: ")) && !entries.contains(VolAudioCodec))
      if (const auto codec = valueFromResult(piece, QStringLiteral("Audio: "), QStringLiteral(",")))
        entries.insert(VolAudioCodec, *codec);
  }
  return entries;
}

std::optional<QString> FFmpegUtilities::findFFmpegVideoCodec(const QString& result) {
  return codecOf(result, QStringLiteral("Video"));
}

std::optional<QString> FFmpegUtilities::findFFmpegAudioCodec(const QString& result) {
  return codecOf(result, QStringLiteral("Audio"));
}

// A part such as " 1920x1080 [SAR 1" (the ratio's ":" has become a split point) passes with width
// 1920 and height 1080. The cut at "[" then answers "1920x1080 ", keeping the space before the
// bracket.
std::optional<QString> FFmpegUtilities::findFFmpegVideoDimensions(const QString& result) {
  const auto stream = streamParts(result, QStringLiteral("Video"));
  if (!stream || stream->marker < 0) return std::nullopt;
  // Today's pixel format may carry its own commas ("yuv420p(tv, bt709)"), so
  // the size is the first part after the codec that reads WIDTHxHEIGHT.
  for (qsizetype offset = 2; const auto part = stream->at(offset); ++offset) {
    const QString trimmed = part->trimmed();
    const qsizetype x = trimmed.indexOf(QLatin1Char('x'));
    bool widthOk = false;
    bool heightOk = false;
    // Skips parts with no "x" and parts that start with one, which have no width to read.
    if (x <= 0) continue;
    trimmed.left(x).toInt(&widthOk);
    QString height = trimmed.mid(x + 1);
    height.truncate(height.indexOf(QLatin1Char(' ')) < 0 ? height.size() : height.indexOf(QLatin1Char(' ')));
    height.toInt(&heightOk);
    if (!widthOk || !heightOk) continue;
    const QStringList pieces = trimmed.split(QLatin1Char('['));
    return pieces.size() > 1 ? pieces.first() : trimmed;
  }
  return std::nullopt;
}

// Takes the first part mentioning "hz" in either case and strips ASCII letters from both ends,
// then spaces: " 48000 Hz" gives "48000".
std::optional<QString> FFmpegUtilities::findFFmpegAudioRate(const QString& result) {
  const auto stream = streamParts(result, QStringLiteral("Audio"));
  if (!stream) return std::nullopt;
  for (const QString& part : stream->parts) {
    if (!part.contains(QLatin1String("hz"), Qt::CaseInsensitive)) continue;
    qsizetype first = 0;
    qsizetype last = part.size();
    while (first < last && isLatinLetter(part[first])) ++first;
    while (last > first && isLatinLetter(part[last - 1])) --last;
    return part.mid(first, last - first).trimmed();
  }
  return std::nullopt;
}

QString FFmpegUtilities::reportWithoutFileText(const QString& report, const QStringList& inputNames) {
  QString text = report;
  // Names are replaced before the text is split into lines, so a name containing a line break is
  // still matched whole. An empty name is skipped because replacing it would insert "FILE" between
  // all characters.
  for (const QString& name : inputNames)
    if (!name.isEmpty()) text.replace(name, QStringLiteral("FILE"));

  QStringList kept;
  qsizetype blockIndent = -1;  // inside a tag block while >= 0
  for (const QString& line : text.split(QLatin1Char('\n'))) {
    const qsizetype indent = indentation(line);
    if (blockIndent >= 0) {
      // With "Metadata:" indented by 2, lines indented by 3 or more are dropped, and blank lines
      // too; a "Duration: " line indented by 2 ends the block.
      if (indent > blockIndent || line.trimmed().isEmpty()) continue;
      // The line that ends a block goes on to the next check, since it may itself be a "Metadata:"
      // line opening another block.
      blockIndent = -1;
    }
    if (line.trimmed() == QLatin1String("Metadata:")) {
      blockIndent = indent;
      continue;
    }
    kept.append(line);
  }
  return kept.join(QLatin1Char('\n'));
}
