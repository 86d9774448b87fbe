#pragma once

#include <QCommandLineParser>
#include <QString>
#include <QStringList>

#include <optional>

// The command line of every Fenlo program, over QCommandLineParser: long
// options as --name=VALUE or --name VALUE, "--" before paths that begin with
// "-", and --help (-h) and --version on each program. A usage error says why
// on standard error, then the usage, and the program ends with status 2.
class CommandLine {
 public:
  static constexpr int kExitUsage = 2;

  // program: the name messages begin with ("fenlo-probe"). help: the full
  // help text; its first paragraph (up to the first empty line) is the usage
  // shown after an error.
  CommandLine(QString program, QString help);

  // An option without a value (--check), or with one (--format FORMAT).
  void addFlag(const QStringList& names);
  void addValueOption(const QStringList& names, const QString& valueName);

  // Parses arguments (the program's name first). None when the program goes
  // on; else the status to end with, once --help, --version or the usage
  // error is printed.
  std::optional<int> parse(const QStringList& arguments);
  // Only --help and --version, everything else let through: for programs
  // whose toolkit takes options of its own (-platform, -display) later.
  std::optional<int> answerHelpOrVersion(const QStringList& arguments);

  bool isSet(const QString& name) const;
  QString value(const QString& name) const;
  QStringList positionalArguments() const;

  // A usage error found after parsing ("PROGRAM: reason", then the usage, on
  // standard error); returns kExitUsage.
  int usageError(const QString& reason) const;

  // The program's arguments before any application object exists.
  static QStringList argumentsOf(int argc, char** argv);

 private:
  std::optional<int> helpOrVersion() const;

  QString program_;
  QString help_;
  QCommandLineParser parser_;
};
