#pragma once

#include <QDBusContext>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <memory>

class MovieDetails;
class QTMovie;

// One clip's details as the player answers them, exported at a path of its
// own; only the controller may read or change them.
class MovieDetailsObject : public QObject, protected QDBusContext {
  Q_OBJECT

 public:
  // The details of the clip that movie holds open (none valid: a rate of 0).
  MovieDetailsObject(const QString& path, const QTMovie& movie, const QString& controllerName,
                     QObject* parent = nullptr);
  ~MovieDetailsObject() override;

 public Q_SLOTS:
  void setTimecode(const QString& timecode);
  double frameRate();
  double duration();
  QVariantMap detailDictionary();

 private:
  bool admit(const char* method);

  QString controllerName_;
  std::unique_ptr<MovieDetails> details_;
};
