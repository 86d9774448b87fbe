#pragma once

#include <QHash>
#include <QString>

#include <memory>

class QTMovie;

// While one lives, the movies its thread opens through open() are opened
// once per path: the several questions one plan asks of a file (its start
// timecode, its drop flag, its rate, its colour tags) share one open and
// one stream pass instead of one each. Memos nest: an inner one answers
// from the outer ones too, and keeps what it opens until it ends. The movies are for reading their answers on this thread; a memo
// is for one short question about a few files: a file that changes while it
// lives is answered as it was.
class MovieMemo {
 public:
  MovieMemo();
  ~MovieMemo();
  MovieMemo(const MovieMemo&) = delete;
  MovieMemo& operator=(const MovieMemo&) = delete;

  // The path's movie (isValid() false when it does not open), from the
  // calling thread's innermost memo when one lives, else opened now.
  static std::shared_ptr<const QTMovie> open(const QString& path);

  // The calling thread's innermost memo (none when none lives), for another
  // thread that works for this one while it waits (MainThread::runAndWait)
  // to answer from meanwhile through a Use.
  static MovieMemo* current();
  class Use {
   public:
    explicit Use(MovieMemo* memo);
    ~Use();
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;

   private:
    MovieMemo* previous_;
  };

 private:
  MovieMemo* previous_;
  QHash<QString, std::shared_ptr<const QTMovie>> movies_;
};
