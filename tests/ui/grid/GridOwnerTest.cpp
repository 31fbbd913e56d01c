// The grid's model as the one owner of what the grid shows: what it holds, and the order in
// which it tells the rest of the window what happens, through the main window's own widgets.
#include "app/Application.h"
#include "compare/ComparisonController.h"
#include "find/FindController.h"
#include "ModalAnswerer.h"
#include "grid/PriceGridModel.h"
#include "app/Unit1.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// The price is the ninth field, so the article rows below put five empty fields between the
// description and the price. A comma inside a price is written as \, in the file, which keeps
// 105,30 in one field.
const QByteArray Captions = "Bezeichnung,Nummer,Beschreibung,Hinweis,,,,,Preis,Brutto,\n";
// Against the older list, article 1 rises from 100,00 to 105,30, article 2 falls from 100,00 to
// 90,90 and article 10 stays at 1,00. Article 12 stands only in the older list, so a comparison
// has one row more than this list.
const QByteArray NewerArticles = "Schraube,1,Stahl,,,,,,105\\,30,,\n"
                                 "Mutter,2,Stahl,,,,,,90\\,90,,\n"
                                 "Seil,10,Hanf,,,,,,1\\,00,,\n";
const QByteArray OlderArticles = "Alter Artikel,12,Messing,,,,,,3\\,00,,\n"
                                 "Schraube,1,Stahl,,,,,,100\\,00,,\n"
                                 "Mutter,2,Stahl,,,,,,100\\,00,,\n"
                                 "Seil,10,Hanf,,,,,,1\\,00,,\n";

} // namespace

class GridOwnerTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void loadStartEndsComparisonAndFiltersBeforeAnyoneHears();
    void comparisonIsAnnouncedAroundItsRows();
    void marksAreTheOpenFindBarsText();

private:
    QString write(const QByteArray &articles, const QString &name);
    bool compare();
    // Records the names of the model's announcements, in the order they come.
    void listen();

    std::unique_ptr<TForm1> m_form;
    std::unique_ptr<QTemporaryDir> m_dir;
    PriceGridModel *m_model = nullptr;
    QStringList m_heard;
    // What the model held when it said that a load starts.
    bool m_comparingAtLoadStart = true;
    // These starting values are the opposite of what the test expects, so its checks also fail if
    // loadStarted never arrives.
    bool m_filteringAtLoadStart = true;
    bool m_loadingAtLoadStart = false;
    int m_columnsAtLoadStart = 0;
};

// Qt Test calls this before each test function on the same test object, so the form, the folder
// and the list of heard names must all be made new here. Form1 is set before the window is shown.
void GridOwnerTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_form = std::make_unique<TForm1>();
    Form1 = m_form.get();
    m_form->setLoadPacing({std::chrono::microseconds(0), std::chrono::microseconds(0)});
    m_model = m_form->gridModel();
    m_heard.clear();
    m_form->resize(900, 500);
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
}

// Runs after each test function, even a failed one. Form1 is cleared first, so the global pointer
// never refers to a form being destroyed, and the folder goes only after the form.
void GridOwnerTest::cleanup()
{
    Form1 = nullptr;
    m_form.reset();
    m_dir.reset();
}

// Returns an empty string if the file can't be opened. Writing a name again replaces its content.
// The file is closed when the function returns, so the caller's reader finds all of it.
QString GridOwnerTest::write(const QByteArray &articles, const QString &name)
{
    QFile file(m_dir->filePath(name));
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(Captions + articles);
    return file.fileName();
}

// Reading goes on after compareWith returns, so this runs the event loop for up to ten seconds
// until it ends. The result is false on a timeout, and also when reading ended without a
// comparison.
bool GridOwnerTest::compare()
{
    ComparisonController *comparison = m_form->comparisonController();
    comparison->compareWith(write(OlderArticles, QStringLiteral("alt.txt")));
    return QTest::qWaitFor([&] { return !comparison->reading(); }, 10000) && comparison->comparing();
}

void GridOwnerTest::listen()
{
    // Makes one slot for each signal name. Only the pointer is captured, which is enough because
    // the names are string literals.
    const auto hear = [this](const char *name) { return [this, name] { m_heard << QLatin1String(name); }; };
    connect(m_model, &PriceGridModel::rowsAboutToChange, this, hear("rowsAboutToChange"));
    connect(m_model, &PriceGridModel::rowsChanged, this, hear("rowsChanged"));
    connect(m_model, &PriceGridModel::comparisonStarted, this, hear("comparisonStarted"));
    connect(m_model, &PriceGridModel::comparisonEnded, this, hear("comparisonEnded"));
    connect(m_model, &PriceGridModel::loadFinished, this, hear("loadFinished"));
    // The model's state is read inside the slot, while the signal is being delivered; read after
    // the load, it would show only the finished state.
    connect(m_model, &PriceGridModel::loadStarted, this, [this] {
        m_heard << QStringLiteral("loadStarted");
        m_comparingAtLoadStart = m_model->comparison() != nullptr;
        m_filteringAtLoadStart = m_model->filtering();
        m_loadingAtLoadStart = m_model->loading();
        m_columnsAtLoadStart = m_model->columnCount();
    });
}

void GridOwnerTest::loadStartEndsComparisonAndFiltersBeforeAnyoneHears()
{
    QVERIFY(loadThroughWindow(*m_form, write(NewerArticles, QStringLiteral("neu.txt"))).answered);
    QVERIFY(!m_model->loading());
    QVERIFY(compare());
    // A comparison adds two columns to the usual six, which is how the count at load start shows
    // that it has ended.
    QCOMPARE(m_model->columnCount(), 8);
    m_form->ComparisonBar1->findChild<QCheckBox *>(QStringLiteral("OnlyChangesBox"))->click();
    QVERIFY(m_model->changeFilter());
    m_form->findController()->openFindBar();
    QTest::keyClicks(m_form->FindBar1->findChild<QLineEdit *>(QStringLiteral("FindEdit")), QStringLiteral("stahl"));
    m_form->FindBar1->findChild<QCheckBox *>(QStringLiteral("OnlyMatchesBox"))->click();
    QVERIFY(m_model->matchFilter());

    // Listening begins only now, so the first load and the comparison set up above leave nothing
    // in the list.
    listen();
    QVERIFY(loadThroughWindow(*m_form, write(NewerArticles, QStringLiteral("neu.txt"))).answered);
    // The exact list also rules out rowsAboutToChange and rowsChanged here, although closing a
    // comparison by hand announces both.
    QCOMPARE(m_heard, QStringList({"comparisonEnded", "loadStarted", "loadFinished"}));
    QVERIFY(!m_comparingAtLoadStart);
    QVERIFY(!m_filteringAtLoadStart);
    QVERIFY(m_loadingAtLoadStart);
    QCOMPARE(m_columnsAtLoadStart, 6);
    QVERIFY(!m_model->loading());
    QVERIFY(!m_model->filtering());
}

void GridOwnerTest::comparisonIsAnnouncedAroundItsRows()
{
    QVERIFY(loadThroughWindow(*m_form, write(NewerArticles, QStringLiteral("neu.txt"))).answered);
    listen();
    QVERIFY(compare());
    QCOMPARE(m_heard, QStringList({"rowsAboutToChange", "comparisonStarted", "rowsChanged"}));
    QCOMPARE(m_model->table().rowCount(), 5); // the captions, three articles, one gone

    m_heard.clear();
    m_form->comparisonController()->close();
    QCOMPARE(m_heard, QStringList({"rowsAboutToChange", "comparisonEnded", "rowsChanged"}));
    // The captions and three articles remain, as the row for article 12 goes with the comparison.
    QCOMPARE(m_model->table().rowCount(), 4);
    QCOMPARE(m_model->columnCount(), 6);
}

void GridOwnerTest::marksAreTheOpenFindBarsText()
{
    QVERIFY(loadThroughWindow(*m_form, write(NewerArticles, QStringLiteral("neu.txt"))).answered);
    QSignalSpy marksChanged(m_model, &PriceGridModel::marksChanged);
    QVERIFY(m_model->marks().empty());
    m_form->findController()->openFindBar();
    QTest::keyClicks(m_form->FindBar1->findChild<QLineEdit *>(QStringLiteral("FindEdit")), QStringLiteral("hanf"));
    QVERIFY(!m_model->marks().empty());
    // The text was typed in lower case, so this also checks that matching ignores case.
    QVERIFY(m_model->marks().matchesCell("Hanf"));
    QVERIFY(!marksChanged.isEmpty());

    QTest::keyClick(m_form->FindBar1->findChild<QLineEdit *>(QStringLiteral("FindEdit")), Qt::Key_Escape);
    QVERIFY(m_model->marks().empty());
    // Nothing is typed after reopening: the bar keeps its text when closed, and the marks return
    // with it.
    m_form->findController()->openFindBar();
    QVERIFY(m_model->marks().matchesCell("Hanf"));
}

// QTEST_MAIN would create a plain Qt application, but these tests need a ViewerApplication that is
// set up before any form exists. The result is nonzero if a test fails.
int main(int argc, char *argv[])
{
    ViewerApplication application(argc, argv);
    setUpApplication(application);
    GridOwnerTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "GridOwnerTest.moc"
