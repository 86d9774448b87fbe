/*
 * Keeps a movie's descriptive texts behind a mutex and formats them, together with its numeric
 * fields, for display. Values come out as a list whose positions match the list of keys, and the
 * dictionary is built by pairing the two.
 */
#include "probe/MovieDetails.h"

#include <QFileInfo>

QString MovieDetails::timecode() const {
  QMutexLocker lock(&mutex_);
  return timecode_;
}

void MovieDetails::setTimecode(const QString& timecode) {
  QMutexLocker lock(&mutex_);
  timecode_ = timecode;
}

QString MovieDetails::sourcePath() const {
  QMutexLocker lock(&mutex_);
  return sourcePath_;
}

void MovieDetails::setSourcePath(const QString& path) {
  QMutexLocker lock(&mutex_);
  sourcePath_ = path;
}

QString MovieDetails::formatDescription() const {
  QMutexLocker lock(&mutex_);
  return formatDescription_;
}

void MovieDetails::setFormatDescription(const QString& description) {
  QMutexLocker lock(&mutex_);
  formatDescription_ = description;
}

QStringList MovieDetails::orderedKeys() {
  return {QStringLiteral("FPS"),    QStringLiteral("Data Rate"),      QStringLiteral("Duration"),
          QStringLiteral("Frame Size"), QStringLiteral("Source"), QStringLiteral("Start Timecode"),
          QStringLiteral("Data Size")};
}

// The order must match orderedKeys() entry for entry. sourcePath() and timecode() each take the
// lock themselves, so the two texts may come from different moments. Sizes use decimal megabytes:
// 2500000 bytes reads "2.50 MB".
QStringList MovieDetails::orderedValues() const {
  const QString source = sourcePath();
  // A missing file (or none) has a size of 0 bytes.
  const qint64 bytes = source.isEmpty() ? 0 : QFileInfo(source).size();
  return {QString::asprintf("%.2f", double(frameRate_)),
          QString::asprintf("%.2f", double(dataRate_)),
          QString::asprintf("%.2f sec", double(duration_)),
          QString::asprintf("%.0f x %.0f", encodedSize_.width(), encodedSize_.height()),
          source,
          timecode(),
          QString::asprintf("%.2f MB", double(bytes) / 1000000.0)};
}

QVariantMap MovieDetails::detailDictionary() const {
  const QStringList keys = orderedKeys();
  const QStringList values = orderedValues();
  QVariantMap dictionary;
  // values is indexed by the length of keys, so a key added without its value would read past the
  // end. The map sorts by key, so display order has to come from orderedKeys().
  for (qsizetype i = 0; i < keys.size(); ++i) dictionary.insert(keys[i], values[i]);
  return dictionary;
}
