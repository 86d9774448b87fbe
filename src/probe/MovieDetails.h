#pragma once

#include <QMutex>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// The technical facts of a loaded clip that the player hands to the clip
// loader, and their presentation as labelled texts for the metadata display.
class MovieDetails {
 public:
  MovieDetails() = default;
  MovieDetails(const MovieDetails&) = delete;
  MovieDetails& operator=(const MovieDetails&) = delete;

  float frameRate() const { return frameRate_; }
  void setFrameRate(float rate) { frameRate_ = rate; }
  float duration() const { return duration_; }  // seconds
  void setDuration(float seconds) { duration_ = seconds; }
  float dataRate() const { return dataRate_; }
  void setDataRate(float rate) { dataRate_ = rate; }
  QSizeF encodedSize() const { return encodedSize_; }
  void setEncodedSize(const QSizeF& size) { encodedSize_ = size; }

  QString timecode() const;
  void setTimecode(const QString& timecode);
  QString sourcePath() const;
  void setSourcePath(const QString& path);
  QString formatDescription() const;
  void setFormatDescription(const QString& description);

  // "FPS", "Data Rate", "Duration", "Frame Size", "Source", "Start Timecode", "Data Size".
  static QStringList orderedKeys();
  QStringList orderedValues() const;
  QVariantMap detailDictionary() const;

 private:
  float frameRate_ = 0;
  float duration_ = 0;
  float dataRate_ = 0;
  QSizeF encodedSize_{0, 0};
  mutable QMutex mutex_;
  QString timecode_;
  QString sourcePath_;
  QString formatDescription_;
};
