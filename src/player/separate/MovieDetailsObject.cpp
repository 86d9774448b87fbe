/*
 * Copies a movie's properties into a MovieDetails once, at construction, and answers bus calls
 * from that copy, so later calls never touch the movie. Each slot asks admit first; a refused
 * caller gets zero or an empty map, and a refused setTimecode changes nothing. After construction
 * only the timecode can change.
 */
#include "player/separate/MovieDetailsObject.h"

#include <QDBusMessage>

#include "platform/BusCaller.h"
#include "platform/QTMovie.h"
#include "probe/MovieDetails.h"

MovieDetailsObject::MovieDetailsObject(const QString& path, const QTMovie& movie, const QString& controllerName,
                                       QObject* parent)
    : QObject(parent), controllerName_(controllerName), details_(std::make_unique<MovieDetails>()) {
  details_->setSourcePath(path);
  if (!movie.isValid()) return;  // a rate of 0 tells the controller to keep its own
  details_->setFrameRate(static_cast<float>(movie.frameRate()));
  details_->setDuration(static_cast<float>(movie.duration().seconds()));
  details_->setEncodedSize(QSizeF(movie.naturalSize()));
  details_->setDataRate(static_cast<float>(movie.bitRate()));
  details_->setFormatDescription(movie.formatName());
}

// Defined here, where MovieDetails is a complete type; the header only declares it, and unique_ptr
// could not delete it there.
MovieDetailsObject::~MovieDetailsObject() = default;

bool MovieDetailsObject::admit(const char* method) {
  // message() only means something during a bus call, so calls from inside the process pass before
  // it is read.
  if (!calledFromDBus()) return true;
  return BusCaller::admitOnly(message(), controllerName_, QString::fromLatin1(method),
                              QStringLiteral("only the Fenlo that started this player may drive it"));
}

void MovieDetailsObject::setTimecode(const QString& timecode) {
  if (admit("setTimecode")) details_->setTimecode(timecode);
}

double MovieDetailsObject::frameRate() { return admit("frameRate") ? details_->frameRate() : 0.0; }

double MovieDetailsObject::duration() { return admit("duration") ? details_->duration() : 0.0; }

QVariantMap MovieDetailsObject::detailDictionary() {
  return admit("detailDictionary") ? details_->detailDictionary() : QVariantMap();
}
