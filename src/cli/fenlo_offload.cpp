// fenlo-offload: copies a card to one or more destinations, proves every copy
// by reading it back, and keeps an ASC MHL history in each destination.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <variant>

#include "base/CommandLine.h"
#include "base/Diagnostics.h"
#include "formats/CardCheck.h"
#include "offload/CardOffload.h"
#include "offload/OffloadAnswer.h"

namespace {

const char kHelp[] =
    "usage: fenlo-offload [--hash xxh64|md5|sha1] [--name NAME] [--verify-only] SOURCE DEST...\n"
    "\n"
    "Copies the card folder SOURCE into each DEST (as DEST/NAME), reads every\n"
    "copy back from the disk before it gets its final name, and keeps an ASC MHL\n"
    "history in each copy. A later run reads the card again and proves the\n"
    "copies already there: what is missing or has changed is copied. The last\n"
    "line says whether the card is safe to format; the exit status is 0 when it\n"
    "is, 1 when it is not, 2 for usage errors. The card is never written to.\n"
    "\n"
    "  --hash HASH      the checksums of the history: xxh64 (the default), md5\n"
    "                   or sha1\n"
    "  --name NAME      the copy's folder in each DEST (default: SOURCE's name)\n"
    "  --verify-only    copy nothing: read every copy back against its history\n"
    "                   and add a \"verified\" generation to it\n"
    "  --help           show this text\n"
    "  --version        show the version\n"
    "\n"
    "An option's value may follow it or be joined to it: --name=A001.\n"
    "Put -- before a path that begins with a dash.\n";

QString megabytes(double bytes) { return QString::number(bytes / 1e6, 'f', 1); }

void say(const QString& line) { std::fprintf(stderr, "fenlo-offload: %s\n", qPrintable(line)); }

// The options, or the status to end with (help, version, a usage error).
std::variant<CardOffload::Options, int> parse(const QStringList& arguments) {
  CommandLine line(QStringLiteral("fenlo-offload"), QString::fromUtf8(kHelp));
  line.addValueOption({QStringLiteral("hash")}, QStringLiteral("HASH"));
  line.addValueOption({QStringLiteral("name")}, QStringLiteral("NAME"));
  line.addFlag({QStringLiteral("verify-only")});
  if (const std::optional<int> status = line.parse(arguments)) return *status;
  CardOffload::Options options;
  if (line.isSet(QStringLiteral("hash"))) {
    const QString name = line.value(QStringLiteral("hash"));
    const auto format = OffloadHash::fromName(name);
    if (!format) return line.usageError(QStringLiteral("unknown hash %1").arg(name));
    options.format = *format;
  }
  if (line.isSet(QStringLiteral("name"))) {
    // An empty name would silently mean the card's own: say so instead.
    options.name = line.value(QStringLiteral("name"));
    if (options.name.isEmpty()) return line.usageError(QStringLiteral("--name needs a name"));
  }
  options.verifyOnly = line.isSet(QStringLiteral("verify-only"));
  QStringList paths = line.positionalArguments();
  if (paths.size() < 2) return line.usageError(QStringLiteral("a SOURCE and at least one DEST are needed"));
  options.source = paths.takeFirst();
  options.destinations = paths;
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  std::variant<CardOffload::Options, int> parsed = parse(app.arguments());
  if (const int* status = std::get_if<int>(&parsed)) return *status;
  CardOffload::Options& options = std::get<CardOffload::Options>(parsed);
  if (const auto refused = CardOffload::validate(options)) {
    say(*refused);
    return CommandLine::kExitUsage;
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

  for (const QString& problem : OffloadAnswer::problemLines(result, options.source)) say(problem);
  const double seconds = clock.elapsed() / 1000.0;
  // A verification copies nothing: its count is of the files read back.
  if (options.verifyOnly)
    std::fprintf(stderr, "fenlo-offload: %lld files, their copies read back in %.1f s (verify only: nothing copied)\n",
                 (long long)result.filesInSource, seconds);
  else
    std::fprintf(stderr, "fenlo-offload: %lld files, %s MB copied in %.1f s\n", (long long)result.filesInSource,
                 qPrintable(megabytes(result.bytesCopied)), seconds);
  if (result.linksInSource > 0) say(OffloadAnswer::linksNote(result.linksInSource));
  if (result.sparseFilesInSource > 0) say(OffloadAnswer::sparseFilesNote(result.sparseFilesInSource));
  for (const CardOffload::DestinationResult& destination : result.destinations) {
    if (result.hardLinksInSource > 0)
      say(destination.folder + QStringLiteral(": ") +
          OffloadAnswer::hardLinksNote(destination.hardLinksVerified, result.hardLinksInSource));
    if (destination.filesCopiedAgain > 0)
      say(destination.folder + QStringLiteral(": ") + OffloadAnswer::copiedAgainNote(destination.filesCopiedAgain));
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
  if (!notWhole.isEmpty()) say(notWhole);
  say(OffloadAnswer::verdict(result, options.source));
  return result.safeToFormat ? 0 : 1;
}
