/*
 * Checks the About box by building TAboutBox objects, finding their controls by object name and
 * comparing them with tables of expected values. A slot ending in _data fills a table, and the
 * slot it is named after runs once for each row. Addresses the box asks to open go to UrlRequests,
 * through handlers installed before the first test, so that no browser starts; init() empties that
 * list and cleanup() fails a row that leaves a window visible. Tests that need the box modal hand
 * their steps to execWhile(). The platform is chosen before QApplication exists, because many
 * positions and pixels are compared exactly.
 */
#include "app/Application.h"
#include "app/Supplier.h"
#include "app/Unit2.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QFontInfo>
#include <QFrame>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSizeGrip>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <functional>
#include <memory>

namespace {

// A default-constructed QColor is invalid, and controls() takes that as the sign to compare with
// the application palette.
const QColor WindowText;  // no colour of its own: the text takes the window-text colour
const QColor Navy(0x00, 0x00, 0x80);
const QColor Green(0x00, 0x80, 0x00);
const QColor Red(0xFF, 0x00, 0x00);
const QColor Maroon(0x80, 0x00, 0x00);

// The labels show the bare address, while a click must open it with https in front. The scheme is
// part of the comparison in clicks(), so an http address fails there.
const QUrl SupplierWebsite(QStringLiteral("https://") + QString::fromUtf8(supplier::WebAddress));

// Decoding as UTF-8 makes one character of each non-ASCII letter, where a byte-by-byte reading
// would make two or more and no longer match the label.
QString fromSupplier(const char *text)
{
    return QString::fromUtf8(text);
}

// Looks for the text in whichever property the kind of widget keeps it: text() for labels and
// buttons, title() for group boxes. A widget of another kind gives a null string, which compares
// equal to the empty text in a table row.
QString shownText(const QWidget *widget)
{
    if (const auto *label = qobject_cast<const QLabel *>(widget))
        return label->text();
    if (const auto *button = qobject_cast<const QAbstractButton *>(widget))
        return button->text();
    if (const auto *group = qobject_cast<const QGroupBox *>(widget))
        return group->title();
    return {};
}

// Searches at any depth, so a label inside GroupBox1 is found from the box directly. The result is
// null when the name does not exist or the control is not a T; callers check it before use.
template <typename T = QWidget>
T *control(const TAboutBox &box, const char *name)
{
    return box.findChild<T *>(QString::fromLatin1(name));
}

// Shows the box modally as the main window does and runs `whileOpen` from inside that showing.
int execWhile(TAboutBox &box, const std::function<void()> &whileOpen)
{
    // A zero timer fires only when an event loop runs, and the next one is exec()'s own, so
    // whileOpen finds the box already shown. It has to close the box itself, or exec() would not
    // return. With the box as context the call is dropped if the box is destroyed first.
    QTimer::singleShot(0, &box, whileOpen);
    return box.exec();
}

// A window without an object name is listed under its class name, so that the message in cleanup()
// still tells what was left open.
QStringList visibleTopLevelWindows()
{
    QStringList names;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible())
            names << (widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                                      : widget->objectName());
    }
    return names;
}

} // namespace

// Stands in for the desktop's browser: counts what the box asks to be opened.
class UrlRequests : public QObject
{
    Q_OBJECT

public:
    // Kept in the order of arrival and emptied by init() before each row.
    QList<QUrl> urls;

public slots:
    // QDesktopServices calls this by name through the meta-object system, so it must stay a slot
    // named "open" that takes a QUrl.
    void open(const QUrl &url) { urls << url; }
};

// Qt Test finds the private slots by name and runs them in the order declared here. Renaming only
// one slot of a pair cuts the test off from its rows, and its QFETCH then fails.
class AboutBoxTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void controls_data();
    void controls();
    void substituteFontIsInstalled();
    void titleBarOffersOnlyClosing_data();
    void titleBarOffersOnlyClosing();
    void sizeIsFixed();
    void backgroundIsButtonFace();
    void logoIsShownUnscaled();
    void clicks_data();
    void clicks();
    void keys_data();
    void keys();
    void onlyOkTakesFocus();
    void closeButtonHidesWithoutDestroying();
    void firstShowingCentredLaterOnesWhereClosed();
    void labelShowsWholeText_data();
    void labelShowsWholeText();
    void controlsFitTheirContainer_data();
    void controlsFitTheirContainer();

private:
    UrlRequests requests;
};

void AboutBoxTest::initTestCase()
{
    // Plain http is caught too, so that a wrong scheme shows up as a wrong address and not as
    // a browser starting.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &requests, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &requests, "open");
}

void AboutBoxTest::cleanupTestCase()
{
    // The handlers refer to a member of this object, so they are removed before it is destroyed at
    // the end of main().
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
}

// Qt Test calls this before each row, not just before each function, so the counts in clicks()
// start from zero every time.
void AboutBoxTest::init()
{
    requests.urls.clear();
}

// The names are collected before the windows are hidden, and the check comes last: a failing
// QVERIFY2 returns at once, and windows still open would then disturb the next row.
void AboutBoxTest::cleanup()
{
    const QStringList leftOpen = visibleTopLevelWindows();
    for (QWidget *widget : QApplication::topLevelWidgets())
        widget->hide();
    QVERIFY2(leftOpen.isEmpty(), qPrintable(QStringLiteral("left visible: ") + leftOpen.join(QStringLiteral(", "))));
}

// The row's name is the object name that controls() looks up, and the rectangle is relative to the
// container, not to the window. Label9, for example, lies at (8, 48) in GroupBox1, which lies at
// (288, 16) in Panel1, which lies at (9, 8) in the box; in the window that is x = 9 + 288 + 8 =
// 305 and y = 8 + 16 + 48 = 72.
void AboutBoxTest::controls_data()
{
    QTest::addColumn<QString>("container");
    QTest::addColumn<QRect>("designed");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<QColor>("colour");

    const QString window = QStringLiteral("TAboutBox");
    const QString panel = QStringLiteral("Panel1");
    const QString group = QStringLiteral("GroupBox1");
    const QString webAddress = fromSupplier(supplier::WebAddress);

    QTest::newRow("Panel1") << window << QRect(9, 8, 512, 289) << QString() << false << 11 << WindowText;
    QTest::newRow("OKButton") << window << QRect(188, 308, 157, 25) << QStringLiteral("OK") << false << 11 << WindowText;

    QTest::newRow("ProgramIcon") << panel << QRect(8, 8, 264, 124) << QString() << false << 11 << WindowText;
    // The space at the end belongs to the label's text and is compared with it.
    QTest::newRow("ProductName") << panel << QRect(8, 136, 183, 20) << QStringLiteral("Morvaly Preislisten Viewer ")
                                 << false << 16 << Navy;
    QTest::newRow("Version") << panel << QRect(8, 168, 47, 13) << QStringLiteral("Version:") << true << 11 << WindowText;
    QTest::newRow("Label1") << panel << QRect(88, 168, 15, 13) << QStringLiteral("1.0") << false << 11 << WindowText;
    QTest::newRow("Copyright") << panel << QRect(8, 192, 58, 13) << QStringLiteral("Coded by:") << true << 11 << WindowText;
    QTest::newRow("Label2") << panel << QRect(88, 192, 58, 13) << fromSupplier(supplier::Author) << false << 11 << Green;
    QTest::newRow("Comments") << panel << QRect(8, 216, 74, 13) << QStringLiteral("Kommentare:") << true << 11
                              << WindowText;
    QTest::newRow("Label3") << panel << QRect(88, 216, 166, 13) << QStringLiteral("Mit diesem Tool können Sie unsere")
                            << false << 11 << WindowText;
    QTest::newRow("Label4") << panel << QRect(88, 232, 68, 13) << QStringLiteral("Preislisten von") << false << 11
                            << WindowText;
    // A longer address may widen this label, but only as far as Label7: 163 + 106 = 269 leaves 6
    // pixels before 275. Beyond that controlsFitTheirContainer() reports an overlap, since the
    // positions themselves are fixed.
    QTest::newRow("Label6") << panel << QRect(163, 232, 106, 13) << webAddress << false << 11 << Navy;
    QTest::newRow("Label7") << panel << QRect(275, 232, 9, 13) << QStringLiteral(".") << false << 11 << WindowText;
    QTest::newRow("Label5") << panel << QRect(88, 248, 123, 13) << QStringLiteral("Übersichtlich anschauen..") << false
                            << 11 << WindowText;
    QTest::newRow("GroupBox1") << panel << QRect(288, 16, 217, 265) << QStringLiteral("Kontakt:") << true << 11
                               << WindowText;

    // GroupBox1 has a bold font, and Qt hands a parent's font down to its children. The rows with
    // false in this group therefore also show that the label's own setting wins.
    QTest::newRow("Label8") << group << QRect(8, 24, 41, 13) << fromSupplier(supplier::LocationHeading) << false << 11
                            << Navy;
    QTest::newRow("Label9") << group << QRect(8, 48, 160, 13) << fromSupplier(supplier::CompanyName) << true << 11
                            << WindowText;
    QTest::newRow("Label10") << group << QRect(8, 64, 119, 13) << fromSupplier(supplier::Street) << true << 11
                             << WindowText;
    QTest::newRow("Label11") << group << QRect(8, 80, 85, 13) << fromSupplier(supplier::PostalCodeAndTown) << true << 11
                             << WindowText;
    QTest::newRow("Label12") << group << QRect(8, 104, 98, 13)
                             << QStringLiteral("Tel.: ") + fromSupplier(supplier::Telephone) << false << 11 << Red;
    QTest::newRow("Label13") << group << QRect(8, 128, 116, 13) << QStringLiteral("Fax: ") + fromSupplier(supplier::Fax)
                             << true << 11 << WindowText;
    QTest::newRow("Label14") << group << QRect(8, 152, 76, 13) << fromSupplier(supplier::EMail) << false << 11 << Maroon;
    QTest::newRow("Label18") << group << QRect(8, 176, 128, 13) << webAddress << true << 11 << Navy;
    QTest::newRow("Label15") << group << QRect(8, 200, 90, 13) << QStringLiteral("Öffnungszeiten:") << true << 11
                             << WindowText;
    QTest::newRow("Label16") << group << QRect(8, 216, 118, 13) << QStringLiteral("Mo - Fr: 9.00 - 19.00") << true << 11
                             << WindowText;
    QTest::newRow("Label17") << group << QRect(8, 232, 100, 13) << QStringLiteral("Sa: 10.00 - 16.00") << true << 11
                             << WindowText;
}

void AboutBoxTest::controls()
{
    QFETCH(QString, container);
    QFETCH(QRect, designed);
    QFETCH(QString, text);
    QFETCH(bool, bold);
    QFETCH(int, pixelSize);
    QFETCH(QColor, colour);

    TAboutBox box;
    const auto *widget = box.findChild<QWidget *>(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(widget);
    QCOMPARE(widget->parentWidget()->objectName(), container);

    QCOMPARE(widget->pos(), designed.topLeft());
    const auto *label = qobject_cast<const QLabel *>(widget);
    if (label && !label->text().isEmpty()) {
        // Text labels may have been widened for the substitute font, never narrowed.
        QVERIFY2(widget->width() >= designed.width(), qPrintable(QString::number(widget->width())));
        QCOMPARE(widget->height(), designed.height());
    } else {
        // A label without text, such as ProgramIcon, has nothing to be widened for and must keep
        // its designed size exactly, like the controls that are not labels.
        QCOMPARE(widget->size(), designed.size());
    }

    QCOMPARE(shownText(widget), text);

    const QFont font = widget->font();
    // family() repeats the name that was asked for, whether or not such a font exists. Which face
    // is really used is the matter of substituteFontIsInstalled(), which asks QFontInfo.
    QCOMPARE(font.family(), QStringLiteral("MS Sans Serif"));
    QCOMPARE(font.pixelSize(), pixelSize);
    QCOMPARE(font.bold(), bold);
    QVERIFY(!font.underline());

    const QColor expected = colour.isValid() ? colour : QApplication::palette().color(QPalette::WindowText);
    // Both groups are compared, because a colour set for the active one alone would change as soon
    // as the window loses the focus.
    for (const auto group : {QPalette::Active, QPalette::Inactive})
        QCOMPARE(widget->palette().color(group, QPalette::WindowText), expected);
}

void AboutBoxTest::substituteFontIsInstalled()
{
    // Without a substitute the box would come up in whatever face fontconfig picks, with
    // widths the labels were not sized for.
    TAboutBox box;
    const QString face = QFontInfo(box.font()).family();
    QVERIFY2(face == QStringLiteral("Liberation Sans") || face == QStringLiteral("DejaVu Sans"), qPrintable(face));
}

void AboutBoxTest::titleBarOffersOnlyClosing_data()
{
    QTest::addColumn<Qt::WindowType>("hint");
    QTest::addColumn<bool>("present");

    // With this flag Qt leaves out its default title-bar hints, so that the hints set one by one
    // decide what the title bar offers.
    QTest::newRow("own choice of buttons") << Qt::CustomizeWindowHint << true;
    QTest::newRow("title") << Qt::WindowTitleHint << true;
    QTest::newRow("close button") << Qt::WindowCloseButtonHint << true;
    QTest::newRow("no minimise button") << Qt::WindowMinimizeButtonHint << false;
    QTest::newRow("no maximise button") << Qt::WindowMaximizeButtonHint << false;
    QTest::newRow("no help button") << Qt::WindowContextHelpButtonHint << false;
}

void AboutBoxTest::titleBarOffersOnlyClosing()
{
    QFETCH(Qt::WindowType, hint);
    QFETCH(bool, present);

    TAboutBox box;
    // windowType() strips the hint bits, so the kind of window can be compared by itself whatever
    // buttons are set.
    QCOMPARE(box.windowType(), Qt::Dialog);
    QCOMPARE(box.windowFlags().testFlag(hint), present);
    QCOMPARE(box.windowTitle(), QStringLiteral("Info"));
}

void AboutBoxTest::sizeIsFixed()
{
    TAboutBox box;
    // The box has to be shown first: windowHandle(), used below, is null until the native window
    // has been created.
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QCOMPARE(box.size(), QSize(534, 348));

    // Minimum and maximum size are equal, so Qt clamps the request for 800 by 600 back to 534 by
    // 348.
    box.resize(800, 600);
    QCOMPARE(box.size(), QSize(534, 348));
    // What keeps the window manager from resizing it.
    QCOMPARE(box.windowHandle()->minimumSize(), QSize(534, 348));
    QCOMPARE(box.windowHandle()->maximumSize(), QSize(534, 348));

    QVERIFY(!box.isSizeGripEnabled());
    // The property covers only the dialog's own grip; one added as a separate child would show up
    // here.
    QVERIFY(!box.findChild<QSizeGrip *>());
    box.hide();
}

void AboutBoxTest::backgroundIsButtonFace()
{
    TAboutBox box;
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    // The picture covers the whole box, so the points below are mapped to the box's coordinates.
    // Pixels and widget positions agree one to one at a device pixel ratio of 1.
    const QImage shot = box.grab().toImage();
    box.hide();

    const QColor buttonFace = QApplication::palette().color(QPalette::Button);
    const auto *panel = control(box, "Panel1");
    const auto *group = control(box, "GroupBox1");
    const auto *companyName = control(box, "Label9");
    QVERIFY(panel && group && companyName);

    // Each point must miss text and borders, so a change of layout may mean choosing new ones.
    // With the designed sizes the panel's point is (300, 285), below GroupBox1, which ends at 16 +
    // 265 = 281. The group's point is (197, 132), to the right of Label13, which ends at 8 + 116 =
    // 124.
    const struct {
        const char *where;
        QPoint point;
    } blanks[] = {
        {"window", QPoint(3, 3)},
        {"panel", panel->mapTo(&box, QPoint(300, panel->height() - 4))},
        {"group", group->mapTo(&box, QPoint(group->width() - 20, group->height() / 2))},
        // Labels have no background of their own; past its text one shows the group's.
        {"label", companyName->mapTo(&box, QPoint(companyName->width() - 2, 1))},
    };
    for (const auto &blank : blanks)
        QVERIFY2(shot.pixelColor(blank.point) == buttonFace,
                 qPrintable(QStringLiteral("%1: %2 instead of %3")
                                .arg(QLatin1String(blank.where), shot.pixelColor(blank.point).name(), buttonFace.name())));
}

void AboutBoxTest::logoIsShownUnscaled()
{
    TAboutBox box;
    auto *icon = control<QLabel>(box, "ProgramIcon");
    QVERIFY(icon);
    const QPixmap logo = icon->pixmap();
    QCOMPARE(logo.size(), QSize(264, 124));
    // Without an alpha channel the pixels read below are the logo's alone, with nothing of the
    // background mixed in.
    QVERIFY(!logo.hasAlphaChannel());
    QVERIFY(!icon->hasScaledContents());
    QCOMPARE(icon->size(), logo.size());

    // In this format pixel() reports full alpha, just as qRgb() does, so that whole values can be
    // compared.
    const QImage shown = icon->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(shown.size(), QSize(264, 124));
    const QRgb silver = qRgb(0xC0, 0xC0, 0xC0);
    const QRgb violet = qRgb(0xE5, 0x00, 0xFF);
    const QRgb black = qRgb(0x00, 0x00, 0x00);
    QCOMPARE(shown.pixel(0, 0), silver);
    // The last pixel of a picture of 264 by 124, so the two corners together span all of it.
    QCOMPARE(shown.pixel(263, 123), silver);
    // Comparing with exactly three colours also catches smoothing, since scaling with
    // interpolation would leave blends of them along the edges.
    int violetPixels = 0;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            const QRgb pixel = shown.pixel(x, y);
            if (pixel == violet)
                ++violetPixels;
            else if (pixel != silver && pixel != black)
                QFAIL(qPrintable(QStringLiteral("colour %1 at %2,%3 is not the logo's")
                                     .arg(QColor(pixel).name())
                                     .arg(x)
                                     .arg(y)));
        }
    }
    // A plain silver picture would get through the loop and both corner checks, so some violet
    // must have been met.
    QVERIFY(violetPixels > 0);
}

void AboutBoxTest::clicks_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<bool>("releasedInside");
    // Expected for a single press and release; clicks() multiplies it by the number of clicks made
    // so far.
    QTest::addColumn<int>("opensPerClick");

    QTest::newRow("logo opens the website") << QStringLiteral("ProgramIcon") << Qt::LeftButton << true << 1;
    QTest::newRow("author opens the website") << QStringLiteral("Label2") << Qt::LeftButton << true << 1;
    QTest::newRow("address in the comment opens it") << QStringLiteral("Label6") << Qt::LeftButton << true << 1;
    QTest::newRow("address under contact opens it") << QStringLiteral("Label18") << Qt::LeftButton << true << 1;
    QTest::newRow("right button opens nothing") << QStringLiteral("Label18") << Qt::RightButton << true << 0;
    // Press and release both go to the logo, but the release lies outside its rectangle, which is
    // how a user takes back a click.
    QTest::newRow("letting go elsewhere opens nothing") << QStringLiteral("ProgramIcon") << Qt::LeftButton << false << 0;
    QTest::newRow("product name is plain") << QStringLiteral("ProductName") << Qt::LeftButton << true << 0;
    QTest::newRow("location is plain") << QStringLiteral("Label8") << Qt::LeftButton << true << 0;
    QTest::newRow("company name is plain") << QStringLiteral("Label9") << Qt::LeftButton << true << 0;
    QTest::newRow("telephone is plain") << QStringLiteral("Label12") << Qt::LeftButton << true << 0;
    QTest::newRow("e-mail is plain") << QStringLiteral("Label14") << Qt::LeftButton << true << 0;
    QTest::newRow("panel is plain") << QStringLiteral("Panel1") << Qt::LeftButton << true << 0;
}

void AboutBoxTest::clicks()
{
    QFETCH(QString, name);
    QFETCH(Qt::MouseButton, button);
    QFETCH(bool, releasedInside);
    QFETCH(int, opensPerClick);

    TAboutBox box;
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    auto *widget = box.findChild<QWidget *>(name);
    QVERIFY(widget);
    // Clickable or not, nothing about the control gives it away.
    QCOMPARE(widget->cursor().shape(), Qt::ArrowCursor);
    QVERIFY(!widget->font().underline());

    constexpr int clicks = 3;
    const QPoint inside = widget->rect().center();
    // Five pixels past the right edge: for ProgramIcon, 264 wide and 124 high, this is (269, 61).
    // The release is still sent to the pressed widget, as Qt does while a mouse button is held
    // down.
    const QPoint outside(widget->width() + 5, inside.y());
    for (int i = 0; i < clicks; ++i) {
        QTest::mousePress(widget, button, {}, inside);
        QTest::mouseRelease(widget, button, {}, releasedInside ? inside : outside);
        // The list keeps growing over the clicks, so a website control must give 1, 2 and 3, and a
        // plain one 0 each time. Checking after each click catches a control that answers only
        // once as well as one that opens twice.
        QCOMPARE(requests.urls.size(), (i + 1) * opensPerClick);
    }
    // Rows that open nothing pass here with an empty list; for them the count above has already
    // decided.
    for (const QUrl &url : std::as_const(requests.urls))
        QCOMPARE(url, SupplierWebsite);
    // No click in the table closes the box, whether it opened the website or not.
    QVERIFY(box.isVisible());
    box.hide();
}

void AboutBoxTest::keys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("closes");

    QTest::newRow("Return presses OK") << int(Qt::Key_Return) << true;
    // Key_Enter is the key on the number pad and Key_Return the one on the main keyboard. Qt
    // reports them as different keys, so each has its own row.
    QTest::newRow("Enter presses OK") << int(Qt::Key_Enter) << true;
    QTest::newRow("Space presses the focused OK") << int(Qt::Key_Space) << true;
    // QDialog closes on Escape by default, so this row holds only as long as TAboutBox keeps that
    // from happening.
    QTest::newRow("Escape does nothing") << int(Qt::Key_Escape) << false;
    QTest::newRow("a letter does nothing") << int(Qt::Key_A) << false;
}

void AboutBoxTest::keys()
{
    QFETCH(int, key);
    QFETCH(bool, closes);

    TAboutBox box;
    // Differs from QDialog::Accepted (1) and QDialog::Rejected (0), so the result of exec() tells
    // whether the key or the test closed the box.
    constexpr int closedByTest = 42;
    // The callback only records, and the checks follow once exec() has returned. A failing QVERIFY
    // inside would leave just the callback, before the box is closed, and exec() would go on
    // running.
    bool wasModal = false;
    bool active = false;
    bool openAfterKey = false;
    const int result = execWhile(box, [&] {
        wasModal = QApplication::activeModalWidget() == &box;
        // focusWidget() is null while no window of the program is active, so the wait has to come
        // before the key's target is chosen.
        active = QTest::qWaitForWindowActive(&box);
        // Keys go where the user's would: to the focused control, else to the box.
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : &box;
        QTest::keyClick(target, Qt::Key(key));
        openAfterKey = box.isVisible();
        if (openAfterKey)
            box.done(closedByTest);
    });

    QVERIFY(wasModal);
    QVERIFY(active);
    // For Return the box must be gone after the key and exec() give Accepted. For Escape it must
    // still be open, so done(42) ends it and 42 comes back.
    QCOMPARE(!openAfterKey, closes);
    QCOMPARE(result, closes ? int(QDialog::Accepted) : closedByTest);
}

void AboutBoxTest::onlyOkTakesFocus()
{
    TAboutBox box;
    const auto *ok = control(box, "OKButton");
    QVERIFY(ok);
    // findChildren() goes through all levels, so controls within Panel1 and GroupBox1 are
    // included. NoFocus rules out focus by mouse click as well as by Tab.
    for (const QWidget *widget : box.findChildren<QWidget *>()) {
        if (widget != ok)
            QVERIFY2(widget->focusPolicy() == Qt::NoFocus, qPrintable(widget->objectName()));
    }

    bool active = false;
    const QWidget *focusOnOpening = nullptr;
    const QWidget *focusAfterTab = nullptr;
    execWhile(box, [&] {
        active = QTest::qWaitForWindowActive(&box);
        focusOnOpening = QApplication::focusWidget();
        // With no other control taking focus, Tab has nowhere to go but back to the OK button.
        QTest::keyClick(&box, Qt::Key_Tab);
        focusAfterTab = QApplication::focusWidget();
        box.accept();
    });
    QVERIFY(active);
    QCOMPARE(focusOnOpening, ok);
    QCOMPARE(focusAfterTab, ok);
}

void AboutBoxTest::closeButtonHidesWithoutDestroying()
{
    // Created with new so that the box could delete itself on closing, as a window with
    // WA_DeleteOnClose does. QPointer turns null in that case, which the check further down would
    // notice.
    QPointer<TAboutBox> box = new TAboutBox;
    bool closed = false;
    const int result = execWhile(*box, [&] { closed = box->close(); });
    QVERIFY(closed);
    QCOMPARE(result, int(QDialog::Rejected));
    // deleteLater() only posts an event, so a box marked for deletion would still exist at this
    // point. Sending the pending deletions now makes the next check meaningful.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(box);
    QVERIFY(!box->isVisible());

    // The same box serves the next "Info".
    QCOMPARE(execWhile(*box, [&] { box->accept(); }), int(QDialog::Accepted));
    delete box;
}

// Takes one box through three showings: centred over its parent and then dragged away, shown again
// where it was closed, and shown once more after the parent has moved.
void AboutBoxTest::firstShowingCentredLaterOnesWhereClosed()
{
    QWidget mainWindow;
    mainWindow.setObjectName(QStringLiteral("mainWindow"));
    mainWindow.setGeometry(120, 90, 600, 420);
    mainWindow.show();
    QVERIFY(QTest::qWaitForWindowExposed(&mainWindow));

    TAboutBox box(&mainWindow);
    const QPoint draggedTo(30, 40);
    QRect firstShowing;
    QPoint afterDrag;
    execWhile(box, [&] {
        // geometry() leaves out the window frame and pos() includes it. The centre is therefore
        // compared with the main window's geometry(), and the dragged place, set as a frame
        // position, with pos().
        firstShowing = box.geometry();
        // As if the user dragged it by its title bar: the window system moves it, not Qt.
        box.windowHandle()->setFramePosition(draggedTo);
        // The window system reports the move back as an event, and pos() gives the new place only
        // after that has been handled.
        QCoreApplication::processEvents();
        afterDrag = box.pos();
        box.accept();
    });
    const QPoint offCentre = firstShowing.center() - mainWindow.geometry().center();
    // manhattanLength() adds the two directions, so 1 across and 1 down passes but 2 across and 1
    // down does not. Without frames, a box of 534 by 348 centred over 600 by 420 at (120, 90)
    // starts at (153, 126).
    QVERIFY2(offCentre.manhattanLength() <= 2,
             qPrintable(QStringLiteral("%1,%2 off centre").arg(offCentre.x()).arg(offCentre.y())));
    QCOMPARE(afterDrag, draggedTo);

    QPoint secondShowing;
    execWhile(box, [&] {
        secondShowing = box.pos();
        box.accept();
    });
    QCOMPARE(secondShowing, draggedTo);

    // Nor does the main window moving in between pull the box back over it.
    mainWindow.move(150, 110);
    QPoint thirdShowing;
    execWhile(box, [&] {
        thirdShowing = box.pos();
        box.accept();
    });
    QCOMPARE(thirdShowing, draggedTo);
    mainWindow.hide();
}

// The rows come from a real box, so a label given text later is tested without an entry here. Each
// needs an object name, by which labelShowsWholeText() finds it again.
void AboutBoxTest::labelShowsWholeText_data()
{
    QTest::addColumn<QString>("name");
    TAboutBox box;
    for (const QLabel *label : box.findChildren<QLabel *>()) {
        if (!label->text().isEmpty())
            QTest::newRow(qPrintable(label->objectName())) << label->objectName();
    }
}

void AboutBoxTest::labelShowsWholeText()
{
    QFETCH(QString, name);
    TAboutBox box;
    const auto *label = box.findChild<QLabel *>(name);
    QVERIFY(label);
    // Markup in a supplier's details must show as typed.
    QCOMPARE(label->textFormat(), Qt::PlainText);

    // The size hint includes margins and indent around the text. The bare text width is measured
    // too, because a label with word wrap may hint at a narrower, taller shape and would then pass
    // without showing its text on one line.
    const QSize needed = label->sizeHint();
    const int textWidth = label->fontMetrics().horizontalAdvance(label->text());
    QVERIFY2(needed.width() <= label->width() && textWidth <= label->width(),
             qPrintable(QStringLiteral("needs %1, has %2").arg(qMax(needed.width(), textWidth)).arg(label->width())));
    QVERIFY2(needed.height() <= label->height(),
             qPrintable(QStringLiteral("needs %1, has %2").arg(needed.height()).arg(label->height())));
}

void AboutBoxTest::controlsFitTheirContainer_data()
{
    QTest::addColumn<QString>("container");
    QTest::newRow("window") << QStringLiteral("TAboutBox");
    QTest::newRow("panel") << QStringLiteral("Panel1");
    QTest::newRow("group") << QStringLiteral("GroupBox1");
}

void AboutBoxTest::controlsFitTheirContainer()
{
    QFETCH(QString, container);
    TAboutBox box;
    // findChild() searches only below the box, so the box's own name has to be handled separately.
    const QWidget *parent = container == box.objectName() ? &box : box.findChild<QWidget *>(container);
    QVERIFY(parent);

    QRect inside = parent->rect();
    // A frame's border is no room for controls: with a frame width of 2, a panel of 512 by 289
    // would leave 508 by 285. A QGroupBox is not a QFrame, so for one the whole rectangle counts.
    if (const auto *frame = qobject_cast<const QFrame *>(parent))
        inside = frame->frameRect().marginsRemoved(QMargins(frame->frameWidth(), frame->frameWidth(),
                                                            frame->frameWidth(), frame->frameWidth()));
    // Only direct children, because geometry() is relative to the immediate parent; deeper
    // controls would be measured from a different origin.
    const QList<QWidget *> children = parent->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    QVERIFY(!children.isEmpty());
    for (qsizetype i = 0; i < children.size(); ++i) {
        const QWidget *a = children.at(i);
        QVERIFY2(inside.contains(a->geometry()), qPrintable(a->objectName() + QStringLiteral(" sticks out")));
        // Starting at i + 1 takes each pair once. Controls may touch: one 13 high at y = 216
        // covers 216 to 228, so a neighbour starting at 229 does not overlap it.
        for (qsizetype j = i + 1; j < children.size(); ++j) {
            const QWidget *b = children.at(j);
            QVERIFY2(!a->geometry().intersects(b->geometry()),
                     qPrintable(a->objectName() + QStringLiteral(" overlaps ") + b->objectName()));
        }
    }
}

int main(int argc, char *argv[])
{
    // The positions and pictures checked here are those of Qt's own offscreen windows; a
    // desktop's window manager would have its say in them.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt picks the platform plugin in this constructor, so the variable would have no effect if
    // set later. A value already set from outside is kept.
    QApplication application(argc, argv);
    setUpApplication(application);
    AboutBoxTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "AboutBoxTest.moc"
