/*
 * Reads the program's arguments into a CommandLine value and holds the German texts that answer
 * them. parseCommandLine() only decides and records: it prints nothing and needs no window.
 * loadNamedList() later acts on the recorded list, once a main window exists. The text functions
 * build their answers without looking at the parsed result.
 */
#include "app/CommandLine.h"

#include "Version.h"
#include "app/Unit1.h"
#include "common/LocalFileAddress.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

namespace {

const QString ProgramName = QStringLiteral("morvaly-viewer");

// An unknown option as it was written: the parser takes "-xyz" as the long option "xyz".
QString asWritten(const QString &option, const QStringList &arguments)
{
    // Both spellings are tried on each argument, also with a value attached: for the option "foo",
    // the argument "--foo=3" fails against "-foo" and "-foo=", then matches "--foo=", so "--foo"
    // is returned without its value.
    for (const QString &argument : arguments) {
        for (const QString &dashes : {QStringLiteral("-"), QStringLiteral("--")}) {
            const QString written = dashes + option;
            if (argument == written || argument.startsWith(written + QLatin1Char('=')))
                return written;
        }
    }
    // No argument matched, so the dashes follow custom: one for a single letter, two for a longer
    // name.
    return (option.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + option;
}

} // namespace

CommandLine parseCommandLine(const QStringList &arguments)
{
    // The parser's own texts would be English before any translation is loaded, and its help
    // lists Qt's options too: it only parses here, the words are ours.
    QCommandLineParser parser;
    // With this mode "-help" works like "--help", while "-hv" is one unknown option "hv" and not
    // -h with -v.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")});
    parser.addOption(help);
    parser.addOption(version);
    parser.addPositionalArgument(QStringLiteral("Preisliste"), QString());

    CommandLine commandLine;
    // parse() reports failure through its result, where process() would print a message and end
    // the program itself.
    if (!parser.parse(arguments)) {
        commandLine.request = CommandLine::Request::Error;
        // The names are kept without dashes, the form in which isQtOption() compares them.
        commandLine.unknownOptions = parser.unknownOptionNames();
        const QStringList unknown = parser.unknownOptionNames();
        // Parsing can fail with no unknown option, as for "--help=3", where a value follows an
        // option that takes none; the general sentence covers that.
        commandLine.error = unknown.isEmpty()
                                ? QStringLiteral("Der Aufruf ist nicht zu verstehen.")
                                : QStringLiteral("Unbekannte Option „%1“.").arg(asWritten(unknown.constFirst(), arguments));
        return commandLine;
    }
    // Help wins over version, and either one leaves priceList empty, even if a list was named as
    // well.
    if (parser.isSet(help)) {
        commandLine.request = CommandLine::Request::Help;
    } else if (parser.isSet(version)) {
        commandLine.request = CommandLine::Request::Version;
    } else if (!parser.positionalArguments().isEmpty()) {
        // Some launchers and browsers hand over addresses, not paths.
        const QString given = parser.positionalArguments().constFirst();
        // Set before the address check, so a plain path stays as typed and an address without a
        // local file is still there for the message.
        commandLine.priceList = given;
        if (looksLikeAddress(given)) {
            const QString local = localFileOfAddress(QUrl(given));
            commandLine.priceListUnreachable = local.isEmpty();
            if (!local.isEmpty())
                commandLine.priceList = local;
        }
    }
    return commandLine;
}

void loadNamedList(TForm1 &window, const CommandLine &commandLine)
{
    if (commandLine.priceList.isEmpty())
        return;
    // An unreachable address must not go to loadPriceListFile(), which would take it for a path.
    if (commandLine.priceListUnreachable)
        window.loadPriceListAddress(commandLine.priceList);
    else
        window.loadPriceListFile(commandLine.priceList);
}

bool isQtOption(const QString &name)
{
    // The options QGuiApplication and its X11 platform take out of the command line.
    static const QStringList qtOptions = {
        QStringLiteral("platform"),  QStringLiteral("platformpluginpath"), QStringLiteral("platformtheme"),
        QStringLiteral("plugin"),    QStringLiteral("qwindowgeometry"),    QStringLiteral("qwindowtitle"),
        QStringLiteral("qwindowicon"), QStringLiteral("reverse"),          QStringLiteral("session"),
        QStringLiteral("style"),     QStringLiteral("stylesheet"),         QStringLiteral("widgetcount"),
        QStringLiteral("display"),   QStringLiteral("geometry"),           QStringLiteral("title"),
        QStringLiteral("name"),      QStringLiteral("visual"),             QStringLiteral("ncols"),
        QStringLiteral("cmap"),      QStringLiteral("nograb"),             QStringLiteral("dograb"),
        QStringLiteral("sync"),      QStringLiteral("qmljsdebugger"),
    };
    // The match is exact and case-sensitive: "platform" is found, "-platform" is not.
    return qtOptions.contains(name);
}

QString commandLineHelp()
{
    return QStringLiteral("Aufruf: %1 [Optionen] [Preisliste]\n"
                          "Zeigt eine Preisliste von Morvaly als Tabelle.\n"
                          "\n"
                          "Optionen:\n"
                          "  -h, --help     Zeigt diese Hilfe an.\n"
                          "  -v, --version  Zeigt die Version an.\n"
                          "\n"
                          "Argumente:\n"
                          "  Preisliste     Die Preisliste, die nach dem Start geladen wird.\n")
        .arg(ProgramName);
}

QString commandLineVersion()
{
    return QStringLiteral("Morvaly Preislisten Viewer %1\n").arg(QLatin1String(ProductVersion));
}

QString commandLineUsage()
{
    // The single arg() call fills both places marked %1.
    return QStringLiteral("Aufruf: %1 [Optionen] [Preisliste]\n"
                          "„%1 --help“ zeigt mehr.\n")
        .arg(ProgramName);
}
