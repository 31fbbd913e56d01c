/*
 * Drives the viewer's main window by key presses, menu actions and answered dialogs, then compares
 * what its grid, status bar and message boxes show with the expected state. init() opens the
 * windows before a test function and cleanup() closes them after it, so a test starts from the
 * designed state and not from another test's list. A modal dialog holds up the code that opened
 * it, so a test first queues its answers in a ModalAnswerer, in the order the dialogs will appear,
 * and then triggers the action. After that it waits for the load to end and asks whether the
 * queued answers were used. The painting tests grab the grid or its header into an image and judge
 * the pixels with the colour helpers.
 */
#include "app/Application.h"
#include "common/ErrorDisplay.h"
#include "ModalAnswerer.h"
#include "grid/PriceGridModel.h"
#include "grid/TextWidths.h"
#include "app/Unit1.h"
#include "app/Unit2.h"
#include "ViewerWindows.h"

#include "pricelist/Windows1252.h"

#include <QFileDialog>
#include <QFontInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <stdexcept>

namespace {

// PRICELIST_TEST_DATA has to be a string literal, because the compiler joins it with the "/"
// beside it.
QString fixture(const char *name)
{
    return QStringLiteral(PRICELIST_TEST_DATA "/") + QLatin1String(name);
}

// Presses a key in the main window. The offscreen platform does not give the focus back to
// the main window when a dialog closes, as a window manager would, so that is done first.
void pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    Form1->activateWindow();
    // Activation takes effect through events, so this polls while they run. On a timeout the
    // failure is recorded and only this function is left: the key is not sent and the calling test
    // goes on.
    QTRY_VERIFY(QApplication::activeWindow() == Form1);
    QTest::keyClick(Form1, key, modifiers);
}

// Only queues the answer; the dialog need not exist yet. The path is captured by value because the
// lambda runs later, when a temporary passed in, such as the result of fixture(), is gone.
void answerWithFile(ModalAnswerer &answerer, const QString &path)
{
    answerer.then([path](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        // The cast gives null if another kind of window opened. QVERIFY then fails the test and
        // leaves the lambda before the dialog is used.
        QVERIFY(dialog);
        typeIntoFileDialog(dialog, path);
    });
}

void closeAboutBox()
{
    // Finds the button by its object name, so renaming it shows up when the test runs and not when
    // it is compiled. The about box must exist at this point.
    AboutBox->findChild<QPushButton *>(QStringLiteral("OKButton"))->click();
}

// Answers the next modal window as its Cancel button would. It must be a QDialog, as both the file
// dialog and the message boxes are.
void answerCancel(ModalAnswerer &answerer)
{
    answerer.then([](QWidget *modal) { qobject_cast<QDialog *>(modal)->reject(); });
}

// Returns the full path, or an empty string if the file could not be opened. The QFile closes on
// return, so its bytes are written out before a caller loads it. The caller's QTemporaryDir has to
// outlive the load, since its destructor deletes the folder.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    QFile file(dir.filePath(name));
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(bytes);
    return file.fileName();
}

// A list long enough that a load is still running when a test steps in.
// `textBytes` more bytes of description a line make a list that takes longer to load.
QByteArray longList(int articles, int textBytes = 0)
{
    // The caption line comes on top of the articles: longList(3000) has 3001 lines. Tests that
    // look at the raw table compare with 3001, those that look at the grid or the message with
    // 3000.
    QByteArray bytes = "Bezeichnung,Artikelnummer,Text,,,,,,Preis,Brutto,\n";
    const QByteArray text = "Text" + QByteArray(textBytes, 't');
    // The backslash marks a comma that belongs to the price and does not end the field. The first
    // line made here reads "Artikel 0,A-0,Text,,,,,,1\,00,2\,00,", with the two prices in the
    // ninth and tenth fields.
    for (int i = 0; i < articles; ++i)
        bytes += "Artikel " + QByteArray::number(i) + ",A-" + QByteArray::number(i) + "," + text + ",,,,,,1\\,00,2\\,00,\n";
    return bytes;
}

// Adds up the differences of the three channels and leaves alpha out: 0 for equal colours, 765
// between black and white, 127 between (0, 0, 255) and (0, 0, 128).
int colourDistance(QColor a, QColor b)
{
    return qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue());
}

// Counts exact matches, so the blended pixels at the edges of letters do not count. The area is
// cut to the image first; if nothing is left, the loops do not run and the result is 0.
int countPixels(const QImage &image, const QRect &area, QColor colour)
{
    int count = 0;
    const QRect clipped = area.intersected(image.rect());
    for (int y = clipped.top(); y <= clipped.bottom(); ++y)
        for (int x = clipped.left(); x <= clipped.right(); ++x)
            count += image.pixelColor(x, y).rgb() == colour.rgb();
    return count;
}

// The pixel of an area that stands out most from its background: the core of the text's
// strokes, whatever the antialiasing made of their edges.
QColor strongestInk(const QImage &image, const QRect &area, QColor background)
{
    // Starts at distance 0, so an area without ink gives back the background itself. The
    // comparison is strict, so the first of several equally strong pixels is kept.
    QColor strongest = background;
    const QRect clipped = area.intersected(image.rect());
    for (int y = clipped.top(); y <= clipped.bottom(); ++y)
        for (int x = clipped.left(); x <= clipped.right(); ++x)
            if (colourDistance(image.pixelColor(x, y), background) > colourDistance(strongest, background))
                strongest = image.pixelColor(x, y);
    return strongest;
}

// The first pixel column of an area that holds anything but the background.
int firstInkedColumn(const QImage &image, const QRect &area, QColor background)
{
    // Goes column by column, so the first hit is the leftmost one. The low limit of 30 lets faint
    // edge pixels count as ink. The result is a column of the image, not of the area, and -1 if
    // there is no ink; callers subtract the area's left edge.
    const QRect clipped = area.intersected(image.rect());
    for (int x = clipped.left(); x <= clipped.right(); ++x)
        for (int y = clipped.top(); y <= clipped.bottom(); ++y)
            if (colourDistance(image.pixelColor(x, y), background) > 30)
                return x;
    return -1;
}

// The first pixel row of an area that holds anything but the background.
int firstInkedRow(const QImage &image, const QRect &area, QColor background)
{
    // Goes row by row, so the first hit is the topmost one. The limit of 120 is higher than for
    // columns: a row holding nothing but faint edge pixels is passed over. The result is a row of
    // the image, or -1.
    const QRect clipped = area.intersected(image.rect());
    for (int y = clipped.top(); y <= clipped.bottom(); ++y)
        for (int x = clipped.left(); x <= clipped.right(); ++x)
            if (colourDistance(image.pixelColor(x, y), background) > 120)
                return y;
    return -1;
}

// Indexed by grid column, 0 to 5, so the order matters and a further column would need its own
// entry.
const QList<QColor> ColumnColours = {QColor(0, 0, 255),   QColor(0, 128, 0), QColor(0, 0, 128),
                                     QColor(0, 128, 128), QColor(255, 0, 0), QColor(128, 128, 128)};

// Which of the text colours a grid may use a pixel is nearest to.
QColor nearestTextColour(QColor ink)
{
    // White and black join the column colours because selected rows and captions are expected in
    // them. An ink of (40, 40, 255), for example, is 80 away from (0, 0, 255) and 207 away from
    // (0, 0, 128), so it counts as the first.
    QList<QColor> candidates = ColumnColours;
    candidates << QColor(255, 255, 255) << QColor(0, 0, 0);
    return *std::min_element(candidates.begin(), candidates.end(),
                             [&](QColor a, QColor b) { return colourDistance(a, ink) < colourDistance(b, ink); });
}

} // namespace

// Qt Test finds the test functions through the meta-object: it runs the private slots in the order
// they are declared, apart from the specially named ones. A new test therefore has to be declared
// as a slot here, and the moc file included at the end has to be built from this class.
class MainWindowTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test knows init and cleanup by name and calls them around a test function, and around
    // each data row of one that has data.
    void init();
    void cleanup();

    void designedWindow();
    void startPrintsNothing();
    void shortcutsRunTheirActions();
    void shortcutsDoNothingWhileAModalWindowIsOpen();
    void accessKeysOpenMenusAndChooseItems();
    void onlyTheLoaderChangesTheStatusText();
    void loadShowsTheListAndTheCount();
    void loadTwiceShowsOnlyTheSecondList();
    void cancelledDialogChangesNothing();
    // The suffix _data ties this to the test of the same name, which then runs once for each row
    // added here.
    void unopenableChoicesShowOnlyTheirMessage_data();
    void unopenableChoicesShowOnlyTheirMessage();
    void typedFolderIsOpenedInTheDialogNotLoaded();
    void dialogOffersTheLastChosenFile();
    void fittedColumnsShowTheWholeText();
    void gridSelectsWholeRowsAndEditsNothing();
    void widthTableAgreesWithPaintedText();
    void cellsArePaintedInColumnColours();
    void selectedRowsArePaintedWhite();
    void captionsSitWhereCellTextSits();
    void infoDuringALoadPausesIt();
    void screenUpdatesResumeRightAfterALongDialog();
    void secondLoadDuringALoadTakesOver();
    void newerLoadsTakeOverWithoutPilingUp();
    void fileGivenFromOutsideLoadsAsIfChosen();
    void closingDuringALoadStopsIt();
    void longLoadKeepsTheWindowLiveAndCountingUp();
    void escapingExceptionsAreShownAndTheProgramGoesOn();

private:
    // Not a slot, so the runner does not take it for a test.
    PriceGridView *showTwoRowsOfText();

    ViewerWindows m_windows;
    // These refer to the smart pointers inside m_windows, not to the windows. They stay valid when
    // a test closes and reopens the windows and then lead to the new ones. m_windows has to be
    // declared before them.
    std::unique_ptr<TForm1> &m_form = m_windows.form;
    std::unique_ptr<TAboutBox> &m_about = m_windows.about;
};

// Loads captions and two rows of text into the grid, with all six columns in view; nullptr
// if the load did not go through.
PriceGridView *MainWindowTest::showTwoRowsOfText()
{
    // The folder goes when this function returns, so the load has to be over by then.
    QTemporaryDir dir;
    // The six grid columns come from fields 1 to 4, 9 and 10 of a line, hence the run of empty
    // fields in the middle. The same text everywhere lets cells and captions be compared with each
    // other.
    const QString path = writeFile(dir, "colours.txt", "HHHH,HHHH,HHHH,HHHH,,,,,HHHH,HHHH,\n"
                                                       "HHHH,HHHH,HHHH,HHHH,,,,,HHHH,HHHH,\n"
                                                       "HHHH,HHHH,HHHH,HHHH,,,,,HHHH,HHHH,\n");
    if (!loadThroughWindow(*m_form, path).answered)
        return nullptr;
    PriceGridView *grid = m_form->StringGrid1;
    // Six columns of 60 pixels take 360, less than the grid's designed width of 393. At the widths
    // a load sets, the last ones would lie outside the viewport and be missing from a grabbed
    // image.
    for (int column = 0; column < 6; ++column)
        grid->setColumnWidth(column, 60);
    return grid;
}

void MainWindowTest::init()
{
    // If this fails, Qt Test does not run the test function that follows.
    QVERIFY(m_windows.open());
}

void MainWindowTest::cleanup()
{
    m_windows.close();
    // A window still modal here would keep input from the windows of the next test, so it is
    // reported with the test that left it open.
    QVERIFY(QApplication::topLevelWidgets().isEmpty() || !QApplication::activeModalWidget());
}

void MainWindowTest::designedWindow()
{
    TForm1 &form = *m_form;
    QCOMPARE(form.windowTitle(), QStringLiteral("Morvaly | Preislisten Viewer by Tandrel 2003"));
    QCOMPARE(form.width(), 411);
    // The menu bar is taken off because its height follows the desktop's font. The 343 pixels left
    // are the 324 above the status bar plus its own 19.
    QCOMPARE(form.height() - form.MainMenu1->height(), 343);

    // The access key marks are taken out here; which letters work is tried out in
    // accessKeysOpenMenusAndChooseItems().
    QCOMPARE(form.Datei1->title().remove('&'), QStringLiteral("Datei"));
    QCOMPARE(form.Info1->title().remove('&'), QStringLiteral("Info"));
    QList<QAction *> dateiItems;
    // Separators are left out, so the check below covers the commands and their order but not how
    // they are grouped.
    for (QAction *item : form.Datei1->actions())
        if (!item->isSeparator())
            dateiItems << item;
    // The extra parentheses keep the macro from splitting the list at its commas.
    QCOMPARE(dateiItems, (QList<QAction *>{form.LoadPreisliste, form.CompareWithOlder, form.HistoryFromOlder,
                                           form.ExportShown, form.Print, form.PrintPreview, form.Exit}));
    QCOMPARE(form.Info1->actions(), QList<QAction *>{form.Info});

    struct Command
    {
        QAction *action;
        QString caption;
        QKeySequence shortcut;
    };
    for (const Command &command : {Command{form.LoadPreisliste, "Preisliste laden...", QKeySequence(Qt::Key_F1)},
                                   Command{form.Exit, "Beenden", QKeySequence(Qt::Key_F12)},
                                   Command{form.Info, "Info", QKeySequence(Qt::Key_F11)}}) {
        QCOMPARE(command.action->text().remove('&'), command.caption);
        QCOMPARE(command.action->shortcut(), command.shortcut);
        QVERIFY(!command.action->icon().isNull());
        QVERIFY(command.action->isEnabled());
    }

    PriceGridView *grid = form.StringGrid1;
    QCOMPARE(grid->model()->columnCount(), 6);
    QCOMPARE(grid->model()->rowCount(), 1); // the one empty data row below the captions
    for (int column = 0; column < 6; ++column)
        QCOMPARE(grid->columnWidth(column), 150);
    QCOMPARE(grid->rowHeight(0), 24);
    QVERIFY(grid->horizontalHeader()->isVisible());
    QVERIFY(!grid->verticalHeader()->isVisible());
    QCOMPARE(grid->horizontalHeader()->sectionResizeMode(0), QHeaderView::Interactive);
    QCOMPARE(grid->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(grid->selectionMode(), QAbstractItemView::ContiguousSelection);
    QCOMPARE(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
    // With this off, Tab moves the focus out of the grid and not from cell to cell.
    QVERIFY(!grid->tabKeyNavigation());
    QCOMPARE(grid->currentIndex().row(), 0);
    QVERIFY(grid->selectionModel()->isRowSelected(0, {}));
    // Six columns of 150 pixels make 900, far more than the grid's width, so the scroll bar has to
    // show.
    QVERIFY(grid->horizontalScrollBar()->isVisible());
    QVERIFY(grid->hasFocus());

    // The grid keeps 8 pixels to the left and top, 10 to the right and 3 above the status bar.
    const QRect gridRect(grid->mapTo(&form, QPoint(0, 0)), grid->size());
    const QRect client = form.centralWidget()->geometry();
    QCOMPARE(gridRect.left() - client.left(), 8);
    QCOMPARE(gridRect.top() - client.top(), 8);
    // QRect::right() is the last pixel inside, left + width - 1. In a client area 411 wide the
    // grid ends at 8 + 393 - 1 = 400 and the area at 410, which leaves 10.
    QCOMPARE(client.right() - gridRect.right(), 10);
    // bottom() is the last pixel inside as well, hence the extra 1: 324 - 320 - 1 = 3.
    QCOMPARE(form.StatusBar1->geometry().top() - gridRect.bottom() - 1, 3);
    // In the client area below the menu bar: the grid 393 x 313, the status bar 19 pixels
    // high from y 324 to the bottom.
    QCOMPARE(gridRect.size(), QSize(393, 313));
    QCOMPARE(form.StatusBar1->geometry().top() - client.top(), 324);
    QCOMPARE(form.StatusBar1->height(), 19);
    QCOMPARE(form.StatusBar1->geometry().bottom(), form.height() - 1);
    // The menu bar and the status bar speak in the desktop's fonts, not in the window's.
    QCOMPARE(form.MainMenu1->font(), QApplication::font("QMenuBar"));
    QCOMPARE(form.StatusBar1->font(), QApplication::font("QStatusBar"));
    // Without this difference the two font checks above would also pass if both bars simply used
    // the window's font.
    QVERIFY(form.StatusBar1->font() != form.font());
    form.resize(form.width() + 100, form.height() + 50);
    // The layout follows the new size through events, so this polls. It adds the grid's height to
    // its top edge, which gives the pixel just below it and needs no correction by 1.
    QTRY_COMPARE(form.StatusBar1->geometry().top() - grid->mapTo(&form, QPoint(0, 0)).y() - grid->height(), 3);
    QCOMPARE(form.StatusBar1->width(), form.width());
    QVERIFY(form.StatusBar1->isSizeGripEnabled());
    QVERIFY(form.StatusBar1->currentMessage().isEmpty());

    QCOMPARE(form.OpenDialog1->windowTitle(), QStringLiteral("Morvaly Preislist auswählen!"));
    QCOMPARE(form.OpenDialog1->nameFilters(), QStringList{QStringLiteral("Alle Dateien (*)")});
    QCOMPARE(form.OpenDialog1->fileMode(), QFileDialog::AnyFile);
    QVERIFY(form.OpenDialog1->testOption(QFileDialog::HideNameFilterDetails));

    // QFontInfo tells which font is really in use, while QFont would only repeat the one asked
    // for.
    QVERIFY(QFontInfo(grid->font()).family().contains(QStringLiteral("DejaVu")));
    for (const auto &record : form.priceRecord().fields)
        QVERIFY(record.empty());
}

namespace {

// Kept outside the test because a Qt message handler is a plain function and cannot carry a
// capture.
QStringList startMessages;

void keepStartMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    startMessages << message;
}

} // namespace

void MainWindowTest::startPrintsNothing()
{
    // init() has already opened the windows, so they are closed and opened again with the
    // collecting handler in place.
    m_windows.close();
    startMessages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(keepStartMessage);
    // The result is kept and checked later: a QVERIFY failing here would leave the function with
    // the collecting handler still installed, and messages from later tests would vanish into the
    // list.
    const bool opened = m_windows.open();
    qInstallMessageHandler(previous);
    QVERIFY(opened);
    // The offscreen platform says this of every window it shows; a desktop does not.
    startMessages.removeAll(QStringLiteral("This plugin does not support propagateSizeHints()"));
    QVERIFY2(startMessages.isEmpty(), qPrintable(startMessages.join(QLatin1Char('\n'))));
}

void MainWindowTest::shortcutsRunTheirActions()
{
    QSignalSpy loads(m_form->LoadPreisliste, &QAction::triggered);
    QSignalSpy infos(m_form->Info, &QAction::triggered);
    ModalAnswerer answerer;
    bool aboutBoxShown = false;
    // The answers go in the order of the keys below: the file dialog from F1 is cancelled, then
    // the about box from F11 is closed.
    answerCancel(answerer);
    answerer.then([&](QWidget *modal) {
        aboutBoxShown = modal == m_about.get();
        closeAboutBox();
    });

    pressKey(Qt::Key_F1);
    pressKey(Qt::Key_F11);
    QCOMPARE(loads.count(), 1);
    QCOMPARE(infos.count(), 1);
    QVERIFY(aboutBoxShown);
    QVERIFY(answerer.allAnswered());

    // Comes last because it hides the window, and pressKey() needs the window active.
    pressKey(Qt::Key_F12);
    QVERIFY(!m_form->isVisible());
}

void MainWindowTest::shortcutsDoNothingWhileAModalWindowIsOpen()
{
    QSignalSpy loads(m_form->LoadPreisliste, &QAction::triggered);
    QSignalSpy exits(m_form->Exit, &QAction::triggered);
    QSignalSpy infos(m_form->Info, &QAction::triggered);
    ModalAnswerer answerer;
    answerer.then([&](QWidget *) {
        // The keys go to the main window directly and also to the widget that has the focus while
        // the box is open, so both ways to the shortcuts are tried. The box is closed only after
        // that, since it has to be modal throughout.
        for (const Qt::Key key : {Qt::Key_F1, Qt::Key_F11, Qt::Key_F12}) {
            QTest::keyClick(m_form.get(), key);
            QTest::keyClick(QApplication::focusWidget(), key);
        }
        closeAboutBox();
    });

    m_form->Info->trigger();
    QVERIFY(answerer.allAnswered());
    QCOMPARE(loads.count(), 0);
    QCOMPARE(exits.count(), 0);
    // The one count is the trigger() above; an F11 that got through would make it more.
    QCOMPARE(infos.count(), 1);
    QVERIFY(m_form->isVisible());
}

void MainWindowTest::accessKeysOpenMenusAndChooseItems()
{
    QSignalSpy loads(m_form->LoadPreisliste, &QAction::triggered);
    QSignalSpy infos(m_form->Info, &QAction::triggered);
    QSignalSpy exits(m_form->Exit, &QAction::triggered);
    ModalAnswerer answerer;
    answerCancel(answerer);
    answerer.then([&](QWidget *) { closeAboutBox(); });

    pressKey(Qt::Key_D, Qt::AltModifier);
    // The menu has to be open first, since the next key is sent to the menu itself and not to the
    // window.
    QTRY_VERIFY(m_form->Datei1->isVisible());
    QTest::keyClick(m_form->Datei1, Qt::Key_P);
    QTRY_COMPARE(loads.count(), 1);

    pressKey(Qt::Key_I, Qt::AltModifier);
    QTRY_VERIFY(m_form->Info1->isVisible());
    QTest::keyClick(m_form->Info1, Qt::Key_I);
    QTRY_COMPARE(infos.count(), 1);

    // Choosing "Beenden" hides the window, so this part has to be the last.
    pressKey(Qt::Key_D, Qt::AltModifier);
    QTRY_VERIFY(m_form->Datei1->isVisible());
    QTest::keyClick(m_form->Datei1, Qt::Key_B);
    QTRY_COMPARE(exits.count(), 1);
    QVERIFY(!m_form->isVisible());
    QVERIFY(answerer.allAnswered());
}

void MainWindowTest::onlyTheLoaderChangesTheStatusText()
{
    // A finished load leaves a text in the status bar that must survive the menu tour. By default
    // Qt shows the status tip of a menu item under the pointer in the main window's status bar,
    // and an empty tip wipes the text there.
    QVERIFY(loadThroughWindow(*m_form, fixture("basic.txt")).answered);
    const QString loaded = QStringLiteral("Daten wurden erfolgreich eingelesen. :-)");
    QCOMPARE(m_form->StatusBar1->currentMessage(), loaded);

    // The pointer passes over the menu bar, opens "Datei" and walks over its items, then
    // "Bearbeiten" and "Info"; the menus close again.
    QMenuBar *menuBar = m_form->MainMenu1;
    Form1->activateWindow();
    QTest::mouseMove(menuBar, menuBar->actionGeometry(m_form->Datei1->menuAction()).center());
    QTest::mouseMove(menuBar, menuBar->actionGeometry(m_form->Info1->menuAction()).center());
    pressKey(Qt::Key_D, Qt::AltModifier);
    QTRY_VERIFY(m_form->Datei1->isVisible());
    for (QAction *item : m_form->Datei1->actions()) {
        // Making the item active and moving the pointer over it are both done, as either can lead
        // to a status tip.
        m_form->Datei1->setActiveAction(item);
        QTest::mouseMove(m_form->Datei1, m_form->Datei1->actionGeometry(item).center());
    }
    // In an open menu the Right key goes on to the next menu of the bar: from "Datei" to
    // "Bearbeiten", and below from there to "Info".
    QTest::keyClick(m_form->Datei1, Qt::Key_Right);
    QTRY_VERIFY(m_form->Bearbeiten1->isVisible());
    for (QAction *item : m_form->Bearbeiten1->actions())
        m_form->Bearbeiten1->setActiveAction(item);
    QTest::keyClick(m_form->Bearbeiten1, Qt::Key_Right);
    QTRY_VERIFY(m_form->Info1->isVisible());
    m_form->Info1->setActiveAction(m_form->Info);
    QTest::keyClick(m_form->Info1, Qt::Key_Escape);
    // The first Escape closes the menu, this one takes the keyboard out of the menu bar.
    QTest::keyClick(menuBar, Qt::Key_Escape);
    QTRY_VERIFY(!m_form->Info1->isVisible());
    QTest::mouseMove(m_form->StringGrid1->viewport(), QPoint(20, 40));

    QCOMPARE(m_form->StatusBar1->currentMessage(), loaded);
}

void MainWindowTest::loadShowsTheListAndTheCount()
{
    const LoadResult result = loadThroughWindow(*m_form, fixture("basic.txt"));
    QVERIFY(result.answered);
    // The caption line is not counted: the message and the grid both speak of 3 articles.
    QCOMPARE(result.message, QStringLiteral("3 Daten wurden eingelesen!"));
    QCOMPARE(result.title, QApplication::applicationName());
    QCOMPARE(result.format, Qt::PlainText);
    QCOMPARE(m_form->StatusBar1->currentMessage(), QStringLiteral("Daten wurden erfolgreich eingelesen. :-)"));

    QAbstractItemModel *model = m_form->StringGrid1->model();
    QCOMPARE(model->rowCount(), 3);
    const QStringList captions = {"Bezeichnung", "Artikelnr.", "Beschreibung", "Hinweis", "Preis", "Preis brutto"};
    for (int column = 0; column < 6; ++column)
        QCOMPARE(model->headerData(column, Qt::Horizontal).toString(), captions[column]);
    // A price is shown with the euro sign and a space after it, while an empty price field stays
    // empty and gets no sign.
    const QStringList lastRow = {QStringLiteral("Dübel 6mm"), "A-102", "Nylon", "", "", QStringLiteral("1,99 € ")};
    for (int column = 0; column < 6; ++column)
        QCOMPARE(model->index(2, column).data().toString(), lastRow[column]);
    QCOMPARE(model->index(0, 4).data().toString(), QStringLiteral("4,95 € "));
}

void MainWindowTest::loadTwiceShowsOnlyTheSecondList()
{
    // Both loads are answered from one queue: dialog, message, dialog, message. The order has to
    // match the two trigger() calls below.
    ModalAnswerer answerer;
    QString first, second;
    answerWithFile(answerer, fixture("basic.txt"));
    answerer.thenMessage(&first);
    answerWithFile(answerer, fixture("crlf.txt"));
    answerer.thenMessage(&second);

    m_form->LoadPreisliste->trigger();
    QVERIFY(waitUntilLoaded(*m_form));
    // Widened by hand, so that the 100 checked at the end can only come from the second load
    // setting the widths anew.
    m_form->StringGrid1->horizontalHeader()->resizeSection(5, 400);
    m_form->LoadPreisliste->trigger();
    QVERIFY(waitUntilLoaded(*m_form));
    QVERIFY(answerer.allAnswered());
    QCOMPARE(second, QStringLiteral("2 Daten wurden eingelesen!"));
    QAbstractItemModel *model = m_form->StringGrid1->model();
    QCOMPARE(model->rowCount(), 2);
    QCOMPARE(model->index(1, 0).data().toString(), QStringLiteral("Mutter"));
    QCOMPARE(m_form->StringGrid1->columnWidth(5), 100);
}

void MainWindowTest::cancelledDialogChangesNothing()
{
    ModalAnswerer answerer;
    QString message;
    answerWithFile(answerer, fixture("basic.txt"));
    answerer.thenMessage(&message);
    answerCancel(answerer);
    m_form->LoadPreisliste->trigger();
    QVERIFY(waitUntilLoaded(*m_form));
    // Taken after the first load, so the cancelled second dialog is measured against a filled
    // window and not an empty one.
    const QString status = m_form->StatusBar1->currentMessage();
    const int width = m_form->StringGrid1->columnWidth(2);

    m_form->LoadPreisliste->trigger();
    QVERIFY(waitUntilLoaded(*m_form));
    QVERIFY(answerer.allAnswered());
    QCOMPARE(m_form->StatusBar1->currentMessage(), status);
    QCOMPARE(m_form->StringGrid1->model()->rowCount(), 3);
    QCOMPARE(m_form->StringGrid1->columnWidth(2), width);
    // A cancelled dialog is not a load, so the last message is still that of the first one.
    QCOMPARE(m_form->lastLoadMessage(), QStringLiteral("3 Daten wurden eingelesen!"));
}

void MainWindowTest::unopenableChoicesShowOnlyTheirMessage_data()
{
    // The column's name and type have to match the QFETCH in the test.
    QTest::addColumn<QString>("name");
    QTest::newRow("missing file") << QStringLiteral("fehlt.txt");
    QTest::newRow("markup in the name stays text") << QStringLiteral("<b>fett</b> &amp; <img src=x>.txt");
    QTest::newRow("umlauts, spaces and a leading dash") << QStringLiteral("-Preise für März.txt");
}

void MainWindowTest::unopenableChoicesShowOnlyTheirMessage()
{
    QFETCH(QString, name);
    QTemporaryDir dir;
    // The file is not created, so opening fails for all rows. The slash in "</b>" even makes the
    // second name a path through a folder that does not exist.
    const QString path = dir.filePath(name);
    ModalAnswerer answerer;
    QString message;
    Qt::TextFormat format = Qt::AutoText;
    answerWithFile(answerer, path);
    answerer.thenMessage(&message, nullptr, &format);

    m_form->LoadPreisliste->trigger();
    QVERIFY(waitUntilLoaded(*m_form));
    QVERIFY(answerer.allAnswered());
    QCOMPARE(message, "Kann die Datei: " + QDir::toNativeSeparators(path) + QStringLiteral(" nicht zum lesen öffnen! "));
    QCOMPARE(format, Qt::PlainText);
    // With no list loaded, the status text stays empty and, below, the first column keeps its
    // designed width of 150.
    QVERIFY(m_form->StatusBar1->currentMessage().isEmpty());
    QCOMPARE(m_form->StringGrid1->columnWidth(0), 150);
}

void MainWindowTest::typedFolderIsOpenedInTheDialogNotLoaded()
{
    QTemporaryDir dir;
    ModalAnswerer answerer;
    QString shownFolder;
    answerer.then([&](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        // A folder's name does not finish the dialog: it stays open and moves into that folder,
        // which is then read from it. The answer has to reject the dialog itself, or it would stay
        // open.
        typeIntoFileDialog(dialog, dir.path());
        shownFolder = dialog->directory().absolutePath();
        dialog->reject();
    });
    m_form->LoadPreisliste->trigger();
    QVERIFY(waitUntilLoaded(*m_form));
    QVERIFY(answerer.allAnswered());
    QCOMPARE(shownFolder, QDir(dir.path()).absolutePath());
    // Neither a success nor a failure message: the folder did not reach the loader.
    QVERIFY(m_form->lastLoadMessage().isEmpty());
    QVERIFY(m_form->StatusBar1->currentMessage().isEmpty());
}

void MainWindowTest::dialogOffersTheLastChosenFile()
{
    ModalAnswerer answerer;
    QString message;
    QStringList offered;
    answerWithFile(answerer, fixture("crlf.txt"));
    answerer.thenMessage(&message);
    answerer.then([&](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        // Read before anything is typed, so this is what the dialog offers by itself.
        offered = dialog->selectedFiles();
        dialog->reject();
    });
    m_form->LoadPreisliste->trigger();
    QVERIFY(waitUntilLoaded(*m_form));
    m_form->LoadPreisliste->trigger();
    QVERIFY(waitUntilLoaded(*m_form));
    QVERIFY(answerer.allAnswered());
    QCOMPARE(offered, QStringList{QFileInfo(fixture("crlf.txt")).absoluteFilePath()});
}

void MainWindowTest::fittedColumnsShowTheWholeText()
{
    QTemporaryDir dir;
    // The bytes are Windows-1252, for instance \xc4 for Ä and \x80 for the euro sign. In C++ a hex
    // escape runs on for as long as hex digits follow, so the character after one must not be 0-9
    // or a-f.
    const QByteArray wide = "Sehr lange Bezeichnung mit \xc4rger \x84Zitat\x93 und W\xe4hrung \x80 WWWWWWWWWW";
    const QString path = writeFile(dir, "wide.txt", "A,B,C,D,,,,,E,F,\n" + wide + ",kurz," + wide + ",x,,,,,123456789\\,00,"
                                                        + wide + ",\n");
    QVERIFY(loadThroughWindow(*m_form, path).answered);

    const QFontMetricsF metrics(m_form->StringGrid1->font());
    const QString wideText = QString::fromUtf16(pricelist::decodeForScreen(wide.toStdString()).c_str());
    // The width expected of a fitted column: the text's width rounded up plus 4 pixels. The checks
    // allow 1 pixel of difference, since the widths may be rounded differently.
    const auto painted = [&](const QString &text) { return int(std::ceil(metrics.horizontalAdvance(text))) + 4; };
    QVERIFY(qAbs(m_form->StringGrid1->columnWidth(0) - painted(wideText)) <= 1);
    // Short text leaves a column at its least width: 60 here for "kurz", and 270 for the "x" in
    // column 3.
    QCOMPARE(m_form->StringGrid1->columnWidth(1), 60);
    QVERIFY(qAbs(m_form->StringGrid1->columnWidth(2) - painted(wideText)) <= 1);
    QCOMPARE(m_form->StringGrid1->columnWidth(3), 270);
    QVERIFY(qAbs(m_form->StringGrid1->columnWidth(4) - std::max(100, painted(QStringLiteral("123456789,00 € ")))) <= 1);
    // The tenth field holds the long text too, yet this column is expected to stay at 100: it is
    // not fitted to its content.
    QCOMPARE(m_form->StringGrid1->columnWidth(5), 100);
}

void MainWindowTest::gridSelectsWholeRowsAndEditsNothing()
{
    QVERIFY(loadThroughWindow(*m_form, fixture("basic.txt")).answered);
    PriceGridView *grid = m_form->StringGrid1;
    QAbstractItemModel *model = grid->model();
    const auto centre = [&](int row, int column) { return grid->visualRect(model->index(row, column)).center(); };
    const auto selectedRows = [&] {
        QList<int> rows;
        // selectedRows() returns only rows selected across all columns, which is what shows that
        // whole rows are taken. Its order is not fixed, hence the sort.
        for (const QModelIndex &index : grid->selectionModel()->selectedRows())
            rows << index.row();
        std::sort(rows.begin(), rows.end());
        return rows;
    };

    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, centre(1, 2));
    QCOMPARE(selectedRows(), QList<int>{1});
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ShiftModifier, centre(2, 0));
    QCOMPARE(selectedRows(), (QList<int>{1, 2}));
    // Row 1 stays the anchor of the selection while the current row goes from 2 to 1 and then to
    // 0. The selection shrinks to row 1 and then grows upwards to rows 0 and 1.
    QTest::keyClick(grid, Qt::Key_Up, Qt::ShiftModifier);
    QTest::keyClick(grid, Qt::Key_Up, Qt::ShiftModifier);
    QCOMPARE(selectedRows(), (QList<int>{0, 1}));

    // Double click, F2 and typing are the usual ways to start editing a cell. An editor would turn
    // up as a QLineEdit inside the grid.
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, centre(0, 1));
    QTest::keyClick(grid, Qt::Key_F2);
    QTest::keyClicks(grid, "x");
    QVERIFY(!grid->findChild<QLineEdit *>());
    QCOMPARE(model->index(0, 1).data().toString(), QStringLiteral("A-100"));
}

void MainWindowTest::widthTableAgreesWithPaintedText()
{
    const QFont font = m_form->StringGrid1->font();
    const TextWidths widths(font);
    const QFontMetricsF metrics(font);
    // The counter is an int because a char could not reach 256 and the loop would not end. Byte 0
    // is tested as well: std::string keeps it as an ordinary character.
    for (int byte = 0; byte < 256; ++byte) {
        // Inside a word, where the painter lays the character out as part of the whole text.
        const std::string bytes = std::string("Wa") + char(byte) + "aW";
        const QString text = QString::fromStdU16String(pricelist::decodeForScreen(bytes));
        const qreal painted = metrics.horizontalAdvance(text);
        QVERIFY2(qAbs(widths.width(bytes) - painted) <= 1.0,
                 qPrintable(QStringLiteral("byte %1: %2 against %3").arg(byte).arg(widths.width(bytes)).arg(painted)));
        // The text has to be wider than the same word without the character, so a byte that takes
        // up no room fails here even if both widths agree.
        QVERIFY2(painted > metrics.horizontalAdvance(QStringLiteral("WaaW")), qPrintable(QString::number(byte)));
    }
}

void MainWindowTest::cellsArePaintedInColumnColours()
{
    PriceGridView *grid = showTwoRowsOfText();
    QVERIFY(grid);
    // Puts the selection on row 0, so that row 1, measured below, is painted in its own colours.
    grid->selectRow(0);

    const QImage image = grid->viewport()->grab().toImage();
    // The image is in device pixels, visualRect() in logical ones. At a ratio of 2 a cell starting
    // at x 60 begins at pixel 120.
    const qreal ratio = image.devicePixelRatio();
    const QColor base = grid->palette().color(QPalette::Active, QPalette::Base);
    for (int column = 0; column < 6; ++column) {
        const QRect cell = grid->visualRect(grid->model()->index(1, column));
        const QRect pixels(cell.topLeft() * ratio, cell.size() * ratio);
        const QColor ink = strongestInk(image, pixels, base);
        QCOMPARE(nearestTextColour(ink), ColumnColours[column]);
        // The nearest colour alone would accept a pale or mixed ink, so the ink also has to come
        // reasonably close to the column's colour.
        QVERIFY2(colourDistance(ink, ColumnColours[column]) < 200, qPrintable(ink.name()));
        // The text starts 2 pixels in from the cell's left edge.
        QVERIFY(firstInkedColumn(image, pixels, base) >= pixels.left() + 2 * ratio);
    }

    // The caption row keeps the header's own look: no column colours there.
    const QImage captions = grid->horizontalHeader()->grab().toImage();
    // Leaves out 2 pixels on all sides, so that the header's border is not taken for ink.
    const QColor captionInk = strongestInk(captions, captions.rect().adjusted(2, 2, -2, -2),
                                           grid->horizontalHeader()->palette().color(QPalette::Button));
    QCOMPARE(nearestTextColour(captionInk), QColor(0, 0, 0));
}

void MainWindowTest::captionsSitWhereCellTextSits()
{
    // Captions and cells both hold "HHHH" in the grid's font: drawn 2 pixels from the left and
    // top edges of their cells, their letters start at the same distance from those edges.
    PriceGridView *grid = showTwoRowsOfText();
    QVERIFY(grid);
    // Without a selection the cells have the base colour behind them, which is the background the
    // searches below are given.
    grid->clearSelection();
    const QImage cells = grid->viewport()->grab().toImage();
    const QImage captions = grid->horizontalHeader()->grab().toImage();
    // The offsets are compared in device pixels, which makes sense only if both images have the
    // same scale.
    QCOMPARE(captions.devicePixelRatio(), cells.devicePixelRatio());
    const qreal ratio = cells.devicePixelRatio();
    const QColor base = grid->palette().color(QPalette::Active, QPalette::Base);
    const QColor face = grid->horizontalHeader()->palette().color(QPalette::Button);
    for (int column = 0; column < 6; ++column) {
        const QRect cell = grid->visualRect(grid->model()->index(1, column));
        const QRect cellPixels(cell.topLeft() * ratio, cell.size() * ratio);
        const int section = grid->horizontalHeader()->sectionViewportPosition(column);
        const QRect captionPixels(QPoint(section, 0) * ratio,
                                  QSize(grid->columnWidth(column), grid->horizontalHeader()->height()) * ratio);
        // The search skips the header's top pixel row, but the offset is still taken from the
        // section's real top edge, so it can be compared with the cell's.
        QCOMPARE(firstInkedRow(captions, captionPixels.adjusted(0, 1, 0, 0), face) - captionPixels.top(),
                 firstInkedRow(cells, cellPixels, base) - cellPixels.top());
        // Here 2 pixels at the left, top and bottom are left out of the search, as a border there
        // would pass the lower limit of the column search. The offset again counts from the real
        // edge.
        QCOMPARE(firstInkedColumn(captions, captionPixels.adjusted(2, 2, 0, -2), face) - captionPixels.left(),
                 firstInkedColumn(cells, cellPixels, base) - cellPixels.left());
    }
}

void MainWindowTest::selectedRowsArePaintedWhite()
{
    PriceGridView *grid = showTwoRowsOfText();
    QVERIFY(grid);
    grid->selectRow(1);
    grid->clearFocus(); // the highlight and the white text stay without the focus
    const QImage image = grid->viewport()->grab().toImage();
    const qreal ratio = image.devicePixelRatio();
    const QColor highlight = grid->palette().color(QPalette::Active, QPalette::Highlight);
    for (int column = 0; column < 6; ++column) {
        const QRect cell = grid->visualRect(grid->model()->index(1, column));
        const QRect pixels(cell.topLeft() * ratio, cell.size() * ratio);
        // More than half of the cell has to be exactly the highlight colour; the letters and their
        // blended edges may take up the rest.
        QVERIFY(countPixels(image, pixels, highlight) > pixels.width() * pixels.height() / 2);
        QCOMPARE(nearestTextColour(strongestInk(image, pixels, highlight)), QColor(255, 255, 255));
    }

    // The row above is not selected and has to keep its column colour; white there would mean that
    // the selection's colour had spread.
    const QRect unselected = grid->visualRect(grid->model()->index(0, 0));
    const QRect unselectedPixels(unselected.topLeft() * ratio, unselected.size() * ratio);
    QCOMPARE(nearestTextColour(strongestInk(image, unselectedPixels, grid->palette().color(QPalette::Base))),
             ColumnColours[0]);
}

// Throws out of an event handler when it gets QEvent::User and passes other events on as usual.
// The markup in its text shows whether the message box displays it literally.
class ThrowingObject : public QObject
{
public:
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::User)
            throw std::runtime_error("Speicher <b>voll</b>");
        return QObject::event(event);
    }
};

void MainWindowTest::escapingExceptionsAreShownAndTheProgramGoesOn()
{
    ModalAnswerer answerer;
    QString fromHandler, fromEvent, title;
    Qt::TextFormat format = Qt::AutoText;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // The first box is read by hand because the icon is checked too. For the second, its text is
    // enough.
    answerer.then([&](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        fromHandler = box->text();
        title = box->windowTitle();
        format = box->textFormat();
        icon = box->icon();
        box->button(QMessageBox::Ok)->click();
    });
    answerer.thenMessage(&fromEvent);

    // Two ways by which an exception can escape: out of a command run through runGuarded(), and
    // below out of an event handler reached through the application. sendEvent() delivers at once,
    // so the second box is answered before it returns.
    runGuarded(m_form.get(), [] { throw std::runtime_error("Fehler <i>im</i> Befehl"); });
    ThrowingObject thrower;
    QEvent event(QEvent::User);
    QApplication::sendEvent(&thrower, &event);

    QVERIFY(answerer.allAnswered());
    QCOMPARE(fromHandler, QStringLiteral("Fehler <i>im</i> Befehl"));
    QCOMPARE(title, QApplication::applicationName());
    QCOMPARE(format, Qt::PlainText);
    QCOMPARE(icon, QMessageBox::Critical);
    QCOMPARE(fromEvent, QStringLiteral("Speicher <b>voll</b>"));
    QVERIFY(m_form->isVisible());
}

void MainWindowTest::infoDuringALoadPausesIt()
{
    QTemporaryDir dir;
    const QString path = writeFile(dir, "long.txt", longList(3000));
    ModalAnswerer answerer;
    QString message;
    // The two start values differ, so the comparison at the end fails if the about box did not
    // open.
    int rowsWhenOpened = -1;
    int rowsWhenClosed = -2;
    answerer.then([&](QWidget *modal) {
        typeIntoFileDialog(qobject_cast<QFileDialog *>(modal), path);
        // Pressed here, the key would meet the file dialog, which is still modal. The timer puts
        // it off until the event loop runs again, which is when the load handles events.
        QTimer::singleShot(0, [&] { pressKey(Qt::Key_F11); });
    });
    answerer.then([&](QWidget *modal) {
        QCOMPARE(modal, m_about.get());
        rowsWhenOpened = m_form->gridModel()->table().rowCount();
        // The box stays open for 50 ms with events running, time enough for a load that did not
        // pause to add rows.
        QTimer::singleShot(50, [&] {
            rowsWhenClosed = m_form->gridModel()->table().rowCount();
            closeAboutBox();
        });
    });
    answerer.thenMessage(&message);

    m_form->LoadPreisliste->trigger();
    QVERIFY(waitUntilLoaded(*m_form));
    QVERIFY(answerer.allAnswered());
    // The table counts the caption line, so a finished load has 3001 rows. Fewer means that the
    // box really opened in the middle of the load.
    QVERIFY(rowsWhenOpened < 3001);
    QCOMPARE(rowsWhenClosed, rowsWhenOpened);
    QCOMPARE(message, QStringLiteral("3000 Daten wurden eingelesen!"));
    QCOMPARE(m_form->StringGrid1->model()->rowCount(), 3000);
}

void MainWindowTest::screenUpdatesResumeRightAfterALongDialog()
{
    // The pause between screen updates grows with what an update costs. Info held open in
    // the middle of an update must not count: the rows and the status go on at once after.
    QTemporaryDir dir;
    const QString path = writeFile(dir, "long.txt", longList(20000));
    ModalAnswerer answerer;
    QString message;
    long long updatesWhenClosed = -1;
    answerer.then([&](QWidget *modal) {
        typeIntoFileDialog(qobject_cast<QFileDialog *>(modal), path);
        QTimer::singleShot(0, [&] { pressKey(Qt::Key_F11); });
    });
    answerer.then([&](QWidget *) {
        // Held open for 600 ms: if that time counted as the cost of an update, the updates after
        // it would come far apart and the check at the end would miss them.
        QTimer::singleShot(600, [&] {
            updatesWhenClosed = m_form->loadStatistics().screenUpdates;
            closeAboutBox();
        });
    });
    answerer.thenMessage(&message);

    m_form->LoadPreisliste->trigger();
    QVERIFY(waitUntilLoaded(*m_form));
    QVERIFY(answerer.allAnswered());
    QCOMPARE(message, QStringLiteral("20000 Daten wurden eingelesen!"));
    QVERIFY(updatesWhenClosed >= 0);
    // More than ten further updates have to follow after the box closes, so enough of the list
    // must still be unread by then; the 20000 articles see to that.
    QVERIFY2(m_form->loadStatistics().screenUpdates > updatesWhenClosed + 10,
             qPrintable(QStringLiteral("%1 then %2").arg(updatesWhenClosed).arg(m_form->loadStatistics().screenUpdates)));
}

void MainWindowTest::secondLoadDuringALoadTakesOver()
{
    QTemporaryDir dir;
    const QString path = writeFile(dir, "long.txt", longList(3000));
    ModalAnswerer answerer;
    QString message, noFurtherMessage;
    answerer.then([&](QWidget *modal) {
        typeIntoFileDialog(qobject_cast<QFileDialog *>(modal), path);
        // F1 during the load opens the file dialog a second time; the next queued answer chooses
        // basic.txt there.
        QTimer::singleShot(0, [&] { pressKey(Qt::Key_F1); });
    });
    answerWithFile(answerer, fixture("basic.txt"));
    // Only one message is queued, since the load that was overtaken is expected to end without
    // one.
    answerer.thenMessage(&message);

    m_form->LoadPreisliste->trigger();
    QVERIFY(waitUntilLoaded(*m_form));
    QVERIFY(answerer.allAnswered());
    QCOMPARE(message, QStringLiteral("3 Daten wurden eingelesen!"));
    QCOMPARE(m_form->lastLoadMessage(), message);
    QCOMPARE(m_form->StatusBar1->currentMessage(), QStringLiteral("Daten wurden erfolgreich eingelesen. :-)"));
    QCOMPARE(m_form->StringGrid1->model()->rowCount(), 3);
    // The long list calls this column "Artikelnummer", so this text shows that its caption was
    // replaced along with its rows.
    QCOMPARE(m_form->StringGrid1->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Artikelnr."));
}

// Counts the process's open descriptors through Linux's /proc; where that folder does not exist
// the result is 0. The absolute number means little, so the test uses the difference from a count
// taken beforehand.
int openFileCount()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
}

void MainWindowTest::newerLoadsTakeOverWithoutPilingUp()
{
    // A newer load started again and again while lists load (F1, or a file dropped on the
    // window): each takes over, but only once the older one has closed its file and left.
    QTemporaryDir dir;
    const QString longPath = writeFile(dir, "long.txt", longList(5000));
    QSignalSpy started(m_form.get(), &TForm1::loadStarted);
    QSignalSpy finished(m_form.get(), &TForm1::loadFinished);
    constexpr int NewerLoads = 300;
    int handedOver = 0;
    int mostRunning = 0;
    int mostOpenFiles = 0;
    const int filesBefore = openFileCount();
    QTimer again;
    // An interval of 0 makes the timer fire whenever the event loop has nothing else waiting, so
    // newer loads arrive as densely as possible.
    again.setInterval(0);
    QObject::connect(&again, &QTimer::timeout, [&] {
        // Waits until the load chosen in the dialog has started, and does nothing more once all
        // 300 have been handed over.
        if (started.isEmpty() || handedOver == NewerLoads)
            return;
        // Loads started but not yet finished are those running now. This is measured before the
        // next one is handed over.
        mostRunning = std::max(mostRunning, int(started.size() - finished.size()));
        mostOpenFiles = std::max(mostOpenFiles, openFileCount() - filesBefore);
        ++handedOver;
        // handedOver has already been raised, so calls 1 to 299 ask for the long list and the
        // 300th for basic.txt. The last one is not overtaken, and its message is the only one
        // queued.
        m_form->loadPriceListFile(handedOver == NewerLoads ? fixture("basic.txt") : longPath);
    });
    ModalAnswerer answerer;
    QString message;
    answerer.then([&](QWidget *modal) {
        typeIntoFileDialog(qobject_cast<QFileDialog *>(modal), longPath);
        again.start();
    });
    answerer.thenMessage(&message);

    m_form->LoadPreisliste->trigger();
    QVERIFY(waitUntilLoaded(*m_form));
    again.stop();
    QVERIFY(answerer.allAnswered());
    QCOMPARE(handedOver, NewerLoads);
    // Exactly 1: a load was found running, and no two at a time.
    QCOMPARE(mostRunning, 1);
    QVERIFY2(mostOpenFiles <= 2, qPrintable(QString::number(mostOpenFiles)));
    // The 300 handed over plus the first one from the dialog make 301, and as many have to end as
    // began.
    QCOMPARE(started.size(), NewerLoads + 1);
    QCOMPARE(finished.size(), started.size());
    QCOMPARE(message, QStringLiteral("3 Daten wurden eingelesen!"));
    QCOMPARE(m_form->StringGrid1->model()->rowCount(), 3);
}

void MainWindowTest::fileGivenFromOutsideLoadsAsIfChosen()
{
    QString message;
    QStringList offered;
    {
        // The block ends this answerer before the next one is made, so only one at a time waits
        // for windows.
        ModalAnswerer answerer;
        answerer.thenMessage(&message);
        m_form->loadPriceListFile(fixture("basic.txt"));
        QVERIFY(waitUntilLoaded(*m_form));
        QVERIFY(answerer.allAnswered());
    }
    QCOMPARE(message, QStringLiteral("3 Daten wurden eingelesen!"));
    QCOMPARE(m_form->StatusBar1->currentMessage(), QStringLiteral("Daten wurden erfolgreich eingelesen. :-)"));

    // The dialog then offers that file, as after choosing it there.
    ModalAnswerer answerer;
    answerer.then([&](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        offered = dialog->selectedFiles();
        dialog->reject();
    });
    m_form->LoadPreisliste->trigger();
    QVERIFY(waitUntilLoaded(*m_form));
    QVERIFY(answerer.allAnswered());
    QCOMPARE(offered, QStringList{QFileInfo(fixture("basic.txt")).absoluteFilePath()});

    // A file that cannot be opened says so, as from the dialog.
    ModalAnswerer refused;
    refused.thenMessage(&message);
    // Created after the successful load, so it would record only a start caused by the file that
    // cannot be opened.
    QSignalSpy started(m_form.get(), &TForm1::loadStarted);
    m_form->loadPriceListFile(QStringLiteral("/keine/solche/datei.txt"));
    // There is no wait before this: the message has to have been shown and answered by the time
    // loadPriceListFile() returns.
    QVERIFY(refused.allAnswered());
    QCOMPARE(message, QStringLiteral("Kann die Datei: /keine/solche/datei.txt nicht zum lesen öffnen! "));
    QVERIFY(started.isEmpty());
}

void MainWindowTest::closingDuringALoadStopsIt()
{
    QTemporaryDir dir;
    const QString path = writeFile(dir, "long.txt", longList(3000));
    ModalAnswerer answerer;
    // Only the file dialog gets an answer. A load stopped by closing the window is expected to end
    // without a message.
    answerer.then([&](QWidget *modal) {
        typeIntoFileDialog(qobject_cast<QFileDialog *>(modal), path);
        QTimer::singleShot(0, [&] { pressKey(Qt::Key_F12); });
    });

    m_form->LoadPreisliste->trigger();
    QVERIFY(waitUntilLoaded(*m_form));
    QVERIFY(answerer.allAnswered());
    QVERIFY(!m_form->isVisible());
    QVERIFY(m_form->lastLoadMessage().isEmpty());
    // A complete table would have 3001 rows, the captions included, so the load stopped before its
    // end.
    QVERIFY(m_form->gridModel()->table().rowCount() < 3001);
    QVERIFY(!m_form->StatusBar1->currentMessage().startsWith(QStringLiteral("Daten wurden")));
}

void MainWindowTest::longLoadKeepsTheWindowLiveAndCountingUp()
{
    // The list comes to more than 180 MB: 200000 lines with a description of 904 bytes each. The
    // temporary folder needs that much room.
    QTemporaryDir dir;
    // Long enough to take several screen updates even on a fast machine, and even though a
    // list this long is read in two halves side by side, of which only the first counts up.
    const QString path = writeFile(dir, "lang.txt", longList(200000, 900));
    m_form->setLoadPacing(LoadPacing{}); // as in the program: events every few ms, repaints at screen pace
    QStringList progressSeen;
    QList<int> rowsSeen;
    int ticks = 0;
    QTimer watcher;
    watcher.setInterval(1);
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        ++ticks;
        const QString status = m_form->StatusBar1->currentMessage();
        // Keeps a text once however often the 1 ms timer sees it, so the size of the list tells
        // how many different counts were shown.
        if (status.startsWith(QStringLiteral("Lese Datensatz [")) && !progressSeen.contains(status))
            progressSeen << status;
        rowsSeen << m_form->StringGrid1->model()->rowCount();
    });

    const LoadResult result = loadThroughWindow(*m_form, path, [&] { watcher.start(); });
    watcher.stop();
    QVERIFY(result.answered);
    QCOMPARE(result.message, QStringLiteral("200000 Daten wurden eingelesen!"));
    // Timers ran during the load, the status text counted up, and the grid grew as it went.
    QVERIFY2(ticks > 5, qPrintable(QString::number(ticks)));
    QVERIFY(progressSeen.size() > 2);
    // The grid may stand still between two samples but must not lose rows during the load.
    QVERIFY(std::is_sorted(rowsSeen.begin(), rowsSeen.end()));
    // The samples 1 and 200000 prove nothing, being the empty row of the designed grid and the
    // finished list. One in between shows that rows appeared along the way.
    QVERIFY(std::any_of(rowsSeen.begin(), rowsSeen.end(), [](int rows) { return rows > 1 && rows < 200000; }));
    QCOMPARE(m_form->StringGrid1->model()->rowCount(), 200000);
}

int main(int argc, char *argv[])
{
    // The application object has to exist before any widget, and it is set up before the test
    // object opens its windows.
    ViewerApplication application(argc, argv);
    setUpApplication(application);
    MainWindowTest test;
    // The result counts the failures, so the program exits with 0 only if all tests passed.
    return QTest::qExec(&test, argc, argv);
}

#include "MainWindowTest.moc"
