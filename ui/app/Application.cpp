#include "app/Application.h"

#include "common/ErrorDisplay.h"

#include <QApplication>
#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QProxyStyle>
#include <QSettings>
#include <QTranslator>

#include <malloc.h>

namespace {

// The desktop's style with two of the program's habits: menu items are reached by the first
// letter of their caption but no letter is marked, and a message's text can be selected and
// copied, by mouse or keyboard.
class ViewerStyle : public QProxyStyle
{
public:
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        switch (hint) {
        case QStyle::SH_UnderlineShortcut:
            return 0;
        case QStyle::SH_MessageBox_TextInteractionFlags:
            return Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard;
        default:
            return QProxyStyle::styleHint(hint, option, widget, returnData);
        }
    }
};

} // namespace

void setUpApplication(QApplication &application)
{
    // Buffers of a mebibyte and more (a sort's rows, a comparison's columns) are mapped from the
    // system and given back to it when they are freed. The C library would otherwise raise that
    // bar to the largest buffer freed so far and keep later ones in its heap, where what a
    // comparison of millions of rows had freed stayed with the process after it was closed.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);

    // The program keeps nothing between runs. Qt's file dialog would otherwise remember its
    // folders, history and column widths in the user's settings, and open the next time in
    // the folder it was last in.
    // Settings of the user are looked for below a path that can hold no folder, so there are
    // none to read and none can be written.
    for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(format, QSettings::UserScope, QStringLiteral("/dev/null"));

    // The windows were laid out in "MS Sans Serif" and "Verdana". Liberation Sans keeps Arial's
    // widths, close to MS Sans Serif; DejaVu Sans descends from Bitstream Vera, whose widths
    // Verdana shares.
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    QFont::insertSubstitutions(QStringLiteral("Verdana"), {QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")});

    QApplication::setStyle(new ViewerStyle);

    // Every text of the program is German, so Qt's own buttons ("OK", "Abbrechen") are too,
    // whatever the desktop's language.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QString translations = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    auto *qtTexts = new QTranslator(&application);
    if (qtTexts->load(QLocale(QLocale::German), QStringLiteral("qtbase"), QStringLiteral("_"), translations))
        QApplication::installTranslator(qtTexts);
}

ViewerApplication::ViewerApplication(int &argc, char **argv) : QApplication(argc, argv) { }

bool ViewerApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        showCurrentException(activeWindow());
    }
    return false;
}
