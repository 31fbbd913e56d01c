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
    // A `file:` address of this machine is given as the file it names.
    QString priceList;
    // priceList is an address that names no file of this machine, as given.
    bool priceListUnreachable = false;
    // For Error: what was wrong, in German, and the options not known here.
    QString error;
    QStringList unknownOptions;
};

class TForm1;

// `arguments` as QCoreApplication::arguments() gives them, the program's name first.
CommandLine parseCommandLine(const QStringList &arguments);

// Loads the list the command line names, as if it had been chosen with F1; nothing if it
// names none.
void loadNamedList(TForm1 &window, const CommandLine &commandLine);

// An option of Qt's own, which only the application takes out of the command line.
bool isQtOption(const QString &name);

// The texts the command line answers with, on standard output (help, version) or standard
// error (a short usage after an error).
QString commandLineHelp();
QString commandLineVersion();
QString commandLineUsage();

// Exit code for a command line that could not be understood.
inline constexpr int CommandLineErrorExitCode = 2;
