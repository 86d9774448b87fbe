#include "base/CommandLine.h"

#include <cstdio>
#include <utility>

namespace {

const QString kHelp = QStringLiteral("help");
const QString kVersion = QStringLiteral("version");

void write(FILE* stream, const QString& text) {
  const QByteArray bytes = text.toUtf8();
  std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
  std::fflush(stream);
}

// QCommandLineParser's sentence ("Missing value after '--format'.") in the form of
// the programs' own messages ("missing value after '--format'").
QString asReason(QString text) {
  if (text.endsWith(QLatin1Char('.'))) text.chop(1);
  if (!text.isEmpty()) text[0] = text.at(0).toLower();
  return text;
}

}  // namespace

CommandLine::CommandLine(QString program, QString help) : program_(std::move(program)), help_(std::move(help)) {
  parser_.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
  parser_.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
  addFlag({QStringLiteral("h"), kHelp});
  addFlag({kVersion});
}

void CommandLine::addFlag(const QStringList& names) { parser_.addOption(QCommandLineOption(names)); }

void CommandLine::addValueOption(const QStringList& names, const QString& valueName) {
  parser_.addOption(QCommandLineOption(names, QString(), valueName));
}

std::optional<int> CommandLine::parse(const QStringList& arguments) {
  const bool parsed = parser_.parse(arguments);
  // --help answers even beside a mistake, as it did before the parser.
  if (const std::optional<int> answered = helpOrVersion()) return answered;
  if (!parsed) {
    // The option as it was typed: the parser keeps names without dashes.
    QStringList unknown;
    for (const QString& name : parser_.unknownOptionNames())
      unknown << (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
    return usageError(unknown.isEmpty() ? asReason(parser_.errorText())
                                        : QStringLiteral("unknown option: %1").arg(unknown.join(QStringLiteral(", "))));
  }
  return std::nullopt;
}

std::optional<int> CommandLine::answerHelpOrVersion(const QStringList& arguments) {
  parser_.parse(arguments);  // the toolkit's own options are unknown here
  return helpOrVersion();
}

std::optional<int> CommandLine::helpOrVersion() const {
  if (parser_.isSet(kHelp)) {
    write(stdout, help_);
    return 0;
  }
  if (parser_.isSet(kVersion)) {
    write(stdout, QStringLiteral("%1 %2\n").arg(program_, QStringLiteral(FENLO_VERSION)));
    return 0;
  }
  return std::nullopt;
}

bool CommandLine::isSet(const QString& name) const { return parser_.isSet(name); }
QString CommandLine::value(const QString& name) const { return parser_.value(name); }
QStringList CommandLine::positionalArguments() const { return parser_.positionalArguments(); }

int CommandLine::usageError(const QString& reason) const {
  const qsizetype end = help_.indexOf(QStringLiteral("\n\n"));
  const QString usage = end < 0 ? help_ : help_.left(end + 1);
  write(stderr, QStringLiteral("%1: %2\n%3Try '%1 --help' for the options.\n").arg(program_, reason, usage));
  return kExitUsage;
}

QStringList CommandLine::argumentsOf(int argc, char** argv) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments.append(QString::fromLocal8Bit(argv[i]));
  return arguments;
}
