// fenlo-offload: copies a card to one or more destinations, proves every copy
// by reading it back, and keeps an ASC MHL history in each destination.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>

#include <signal.h>
#include <unistd.h>

#include <cstdio>

#include "base/Diagnostics.h"
#include "formats/CardCheck.h"
#include "offload/CardOffload.h"

namespace {

void usage() {
  std::fprintf(stderr,
               "usage: fenlo-offload [--hash xxh64|md5|sha1] [--name NAME] [--verify-only] SOURCE DEST...\n");
}

QString megabytes(double bytes) { return QString::number(bytes / 1e6, 'f', 1); }

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  CardOffload::Options options;
  QStringList paths;
  const QStringList arguments = app.arguments().mid(1);
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const QString& argument = arguments[i];
    if (argument == QLatin1String("--hash") && i + 1 < arguments.size()) {
      const auto format = OffloadHash::fromName(arguments[++i]);
      if (!format) {
        std::fprintf(stderr, "fenlo-offload: unknown hash %s\n", qPrintable(arguments[i]));
        return 2;
      }
      options.format = *format;
    } else if (argument == QLatin1String("--name") && i + 1 < arguments.size()) {
      options.name = arguments[++i];
    } else if (argument == QLatin1String("--verify-only")) {
      options.verifyOnly = true;
    } else if (argument == QLatin1String("--help")) {
      usage();
      return 0;
    } else if (argument.startsWith(QLatin1String("--"))) {
      usage();
      return 2;
    } else {
      paths.append(argument);
    }
  }
  if (paths.size() < 2) {
    usage();
    return 2;
  }
  options.source = paths.takeFirst();
  options.destinations = paths;
  if (const auto refused = CardOffload::validate(options)) {
    std::fprintf(stderr, "fenlo-offload: %s\n", qPrintable(*refused));
    return 2;
  }

  CardOffload offload(options);
  // Lets a test stop the run at a known point (then kill it) to prove resuming.
  const qint64 stopAfter = qEnvironmentVariableIntValue("FENLO_OFFLOAD_STOP_AFTER_FILES");
  if (stopAfter > 0)
    offload.afterFileCommitted = [stopAfter](qint64 files) {
      if (files == stopAfter) ::raise(SIGSTOP);
    };

  const bool terminal = ::isatty(STDERR_FILENO);
  QElapsedTimer clock;
  clock.start();
  qint64 lastShown = -1000;
  auto progress = [&](const CardOffload::Progress& state) {
    if (!terminal || clock.elapsed() - lastShown < 250) return;
    lastShown = clock.elapsed();
    const double seconds = std::max(0.001, clock.elapsed() / 1000.0);
    const double speed = state.bytesDone / seconds;
    const double left = speed > 0 ? (state.bytesTotal - state.bytesDone) / speed : 0;
    std::fprintf(stderr, "\r%lld/%lld files, %s/%s MB, %s MB/s, %.0f s left   ", (long long)state.filesDone,
                 (long long)state.filesTotal, qPrintable(megabytes(state.bytesDone)),
                 qPrintable(megabytes(state.bytesTotal)), qPrintable(megabytes(speed)), left);
  };
  const CardOffload::Result result = offload.run(progress);
  if (terminal) std::fprintf(stderr, "\r\033[K");

  for (const CardOffload::Problem& problem : result.problems) {
    QString where = problem.destination.isEmpty() ? options.source : problem.destination;
    if (!problem.path.isEmpty()) where += QLatin1Char('/') + problem.path;
    std::fprintf(stderr, "fenlo-offload: %s: %s\n", qPrintable(where), qPrintable(problem.message));
  }
  const double seconds = clock.elapsed() / 1000.0;
  std::fprintf(stderr, "fenlo-offload: %lld files, %s MB copied in %.1f s\n", (long long)result.filesInSource,
               qPrintable(megabytes(result.bytesCopied)), seconds);
  if (result.linksInSource > 0)
    std::fprintf(stderr, "fenlo-offload: %lld link%s made again as links, not followed\n",
                 (long long)result.linksInSource, result.linksInSource == 1 ? "" : "s");
  if (result.sparseFilesInSource > 0)
    std::fprintf(stderr, "fenlo-offload: %lld sparse file%s, %s holes kept as holes\n",
                 (long long)result.sparseFilesInSource, result.sparseFilesInSource == 1 ? "" : "s",
                 result.sparseFilesInSource == 1 ? "its" : "their");
  for (const CardOffload::DestinationResult& destination : result.destinations) {
    if (result.hardLinksInSource > 0)
      std::fprintf(stderr, "fenlo-offload: %s: %lld of %lld hard link%s kept as links (one copy of each file, verified once)\n",
                   qPrintable(destination.folder), (long long)destination.hardLinksVerified,
                   (long long)result.hardLinksInSource, result.hardLinksInSource == 1 ? "" : "s");
    if (destination.filesCopiedAgain > 0)
      std::fprintf(stderr, "fenlo-offload: %s: %lld cop%s had changed since %s verified and %s copied again\n",
                   qPrintable(destination.folder), (long long)destination.filesCopiedAgain,
                   destination.filesCopiedAgain == 1 ? "y" : "ies", destination.filesCopiedAgain == 1 ? "it was" : "they were",
                   destination.filesCopiedAgain == 1 ? "was" : "were");
  }
  // The two passes overlap while copying: each speed is over its own span.
  if (result.copyMsecs > 0)
    std::fprintf(stderr, "fenlo-offload: copy %s MB/s (%s MB of the card in %.1f s)\n",
                 qPrintable(megabytes(result.bytesRead * 1000.0 / result.copyMsecs)),
                 qPrintable(megabytes(result.bytesRead)), result.copyMsecs / 1000.0);
  if (result.verifyMsecs > 0)
    std::fprintf(stderr, "fenlo-offload: verify %s MB/s (%s MB read back from the disk in %.1f s)\n",
                 qPrintable(megabytes(result.bytesReadBack * 1000.0 / result.verifyMsecs)),
                 qPrintable(megabytes(result.bytesReadBack)), result.verifyMsecs / 1000.0);
  // The copy can be safe while the card is not whole: both are said.
  const QString notWhole = CardCheckReport::notWholeLine(CardCheck::checkPath(options.source));
  if (!notWhole.isEmpty()) std::fprintf(stderr, "fenlo-offload: %s\n", qPrintable(notWhole));
  if (result.safeToFormat) {
    std::fprintf(stderr, "fenlo-offload: safe to format: every file of %s is verified in %lld destination%s\n",
                 qPrintable(options.source), (long long)result.destinations.size(),
                 result.destinations.size() == 1 ? "" : "s");
    return 0;
  }
  std::fprintf(stderr, "fenlo-offload: NOT safe to format: %lld problem%s%s\n", (long long)result.problems.size(),
               result.problems.size() == 1 ? "" : "s", result.cancelled ? ", cancelled" : "");
  return 1;
}
