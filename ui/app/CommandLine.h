#pragma once

#include <QString>
#include <QStringList>

// What the program is asked on its command line: `morvaly-viewer [LISTE]`, loading the list
// at the start as if it had been chosen with F1, or `--help` and `--version`.
struct CommandLine
{
    enum class Request { Run, Help, Version, Error };
    Request request = Request::Run;
    // The list to load at the start (the first argument, where more are given); empty for none.
    QString priceList;
    // For Error: what was wrong, in German, and the options not known here.
    QString error;
    QStringList unknownOptions;
};

// `arguments` as QCoreApplication::arguments() gives them, the program's name first.
CommandLine parseCommandLine(const QStringList &arguments);

// An option of Qt's own, which only the application takes out of the command line.
bool isQtOption(const QString &name);

// The texts the command line answers with, on standard output (help, version) or standard
// error (a short usage after an error).
QString commandLineHelp();
QString commandLineVersion();
QString commandLineUsage();

// Exit code for a command line that could not be understood.
inline constexpr int CommandLineErrorExitCode = 2;
