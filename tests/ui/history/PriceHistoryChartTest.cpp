// The price history chart and the sparkline: what a screen reader and a pointer are told, the
// amount axis, where a line breaks, and the sparkline's colours.

#include "app/Application.h"
#include "history/PriceHistoryChart.h"
#include "history/PriceSparkline.h"

#include <QAccessible>
#include <QApplication>
#include <QHelpEvent>
#include <QImage>
#include <QLocale>
#include <QPainter>
#include <QRegularExpression>
#include <QTextDocument>
#include <QToolTip>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

// A list's price as the test tables write it: "-" where the list lacks it, otherwise the
// list's text, which is an amount where it reads as a German number.
std::optional<HistoryPrice> price(const QString &text)
{
    // Three cases must stay apart. "-" gives no price at all, "auf Anfrage" or an empty text gives
    // a price without an amount, and "1.234,50" gives both its text and the amount 1234.5.
    if (text == QLatin1String("-"))
        return std::nullopt;
    bool ok = false;
    const double amount = QLocale(QLocale::German, QLocale::Germany).toDouble(text, &ok);
    return HistoryPrice{text, ok ? std::optional<double>(amount) : std::nullopt};
}

// Labels of seven characters, such as 01.2023, have a month and no day. Qt then fills in the
// first, giving 1 January 2023. Longer labels are read with their day.
QDate dateOf(const QString &label)
{
    return label.size() == 7 ? QDate::fromString(label, QStringLiteral("MM.yyyy"))
                             : QDate::fromString(label, QStringLiteral("dd.MM.yyyy"));
}

// Builds one article's history, with one point for each date. `purchase` and `sales` must be at
// least as long as `dates`, since they are indexed unchecked. `lists` may be shorter or left out:
// missing names become preise-0.txt, preise-1.txt and so on.
PriceHistorySeries seriesOf(const QString &name, const QString &number, const QStringList &dates,
                            const QStringList &purchase, const QStringList &sales, const QStringList &lists = {})
{
    PriceHistorySeries series{name, number, {}};
    for (qsizetype i = 0; i < dates.size(); ++i) {
        const QString list = i < lists.size() ? lists[i] : QStringLiteral("preise-%1.txt").arg(i);
        series.points.append({dates[i], dateOf(dates[i]), list, price(purchase[i]), price(sales[i])});
    }
    return series;
}

const QColor PurchaseLine(255, 0, 0); // the grid's EK column

// Adds up the differences of the three channels and ignores alpha. With tolerance 40, (240, 10,
// 10) still counts as red, 15 + 10 + 10 = 35, while (230, 10, 10) does not, at 45. This lets
// smoothed pixels pass.
bool near(QRgb pixel, const QColor &colour, int tolerance)
{
    return std::abs(qRed(pixel) - colour.red()) + std::abs(qGreen(pixel) - colour.green())
               + std::abs(qBlue(pixel) - colour.blue())
           <= tolerance;
}

// The places a pointer can aim at in the tooltip test. The data table carries them as int, and the
// test casts them back.
enum Aim { AtPurchaseMark, AtSalesMark, AtDateOnly, BetweenDates };

} // namespace

// Gives the chart a series and asks for the result by the ways a user gets it: the accessibility
// interface, the tooltip and the painted picture. The amount axis and the sparkline are free
// functions and are tested without the chart. pointPosition() tells the tests where a mark is, so
// no coordinates are written down here.
class PriceHistoryChartTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void aScreenReaderHearsEveryListsPrices_data();
    void aScreenReaderHearsEveryListsPrices();
    void pointingTellsTheListsPriceAsWritten_data();
    void pointingTellsTheListsPriceAsWritten();
    void theAmountAxisHasRoundGermanTicks_data();
    void theAmountAxisHasRoundGermanTicks();
    void aLineBreaksWhereAListGivesNoAmount_data();
    void aLineBreaksWhereAListGivesNoAmount();
    void everyMarkStaysInsideTheChartAtAnySize_data();
    void everyMarkStaysInsideTheChartAtAnySize();
    void theSparklineColoursEachStep_data();
    void theSparklineColoursEachStep();

private:
    std::unique_ptr<PriceHistoryChart> m_chart;
};

// Every data row gets a new chart of a fixed size that is on screen, so no series or tip is
// carried over from the row before.
void PriceHistoryChartTest::init()
{
    m_chart = std::make_unique<PriceHistoryChart>();
    m_chart->resize(480, 300);
    m_chart->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_chart.get()));
}

void PriceHistoryChartTest::cleanup()
{
    // A tip lingers a moment after it is hidden; the next test starts without one.
    QToolTip::hideText();
    QTRY_VERIFY(!QToolTip::isVisible());
    m_chart.reset();
}

void PriceHistoryChartTest::aScreenReaderHearsEveryListsPrices_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QStringList>("dates");
    QTest::addColumn<QStringList>("purchase");
    QTest::addColumn<QStringList>("sales");
    QTest::addColumn<QString>("expectedName");
    QTest::addColumn<QString>("expectedDescription");

    const QStringList fiveLists = {"01.2023", "07.2023", "01.2024", "07.2024", "03.2025"};
    // The two gaps must sound different: a list without the article is "fehlt", while a price that
    // is no amount is read as written and gets no € added.
    QTest::newRow("a list without the article, a price on request")
        << "Dübel 8 mm" << "4711" << fiveLists << QStringList{"4,95", "5,10", "-", "auf Anfrage", "5,49"}
        << QStringList{"7,95", "7,95", "-", "auf Anfrage", "8,49"} << "Dübel 8 mm (4711)"
        << "01.2023: 4,95 €; 07.2023: 5,10 €; 01.2024: fehlt; 07.2024: auf Anfrage; 03.2025: 5,49 €. "
           "VK: 01.2023: 7,95 €; 07.2023: 7,95 €; 01.2024: fehlt; 07.2024: auf Anfrage; 03.2025: 8,49 €";
    // The third decimal must survive, so the text is the list's own and not a number formatted
    // anew. With no sales price in any list the VK part is dropped instead of being read as a row
    // of gaps, and without a number the name has no brackets.
    QTest::newRow("three decimals as written, no VK in any list, no number")
        << "Unterlegscheibe M4" << "" << QStringList{"03.2024", "09.2024"} << QStringList{"0,125", "0,130"}
        << QStringList{"-", "-"} << "Unterlegscheibe M4" << "03.2024: 0,125 €; 09.2024: 0,130 €";
    // An empty price is "ohne Angabe", since the list has the article. The sales price is "fehlt"
    // there, as that list gives none. One sales price is enough to bring the whole VK part back.
    QTest::newRow("a VK in the newer list only, an empty EK")
        << "Haken" << "12" << QStringList{"15.03.2024", "01.10.2024"} << QStringList{"1.234,50", ""}
        << QStringList{"-", "1.500,00"} << "Haken (12)"
        << "15.03.2024: 1.234,50 €; 01.10.2024: ohne Angabe. VK: 15.03.2024: fehlt; 01.10.2024: 1.500,00 €";
    // The empty name makes the test call clear() instead of setting a series.
    QTest::newRow("no article") << "" << "" << QStringList{} << QStringList{} << QStringList{}
                                << "Kein Artikel gewählt" << "";
}

// What the chart reads out is what it shows, through Qt's bridge to assistive technology; a
// row change replaces all of the last article's.
void PriceHistoryChartTest::aScreenReaderHearsEveryListsPrices()
{
    QFETCH(QString, name);
    QFETCH(QString, number);
    QFETCH(QStringList, dates);
    QFETCH(QStringList, purchase);
    QFETCH(QStringList, sales);
    QFETCH(QString, expectedName);
    QFETCH(QString, expectedDescription);

    // Another article is set first, so a name, price or VK part left over from it would show up in
    // the comparisons below.
    m_chart->setSeries(seriesOf("Schraube", "1", {"01.2020"}, {"1,00"}, {"2,00"}));
    if (name.isEmpty())
        m_chart->clear();
    else
        m_chart->setSeries(seriesOf(name, number, dates, purchase, sales));

    // Asks Qt's accessibility layer and not the widget's own properties, because this is the
    // interface a screen reader gets its texts from.
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(m_chart.get());
    QVERIFY(accessible);
    QCOMPARE(accessible->text(QAccessible::Name), expectedName);
    QCOMPARE(accessible->text(QAccessible::Description), expectedDescription);
    QCOMPARE(m_chart->title(), expectedName);
}

void PriceHistoryChartTest::pointingTellsTheListsPriceAsWritten_data()
{
    QTest::addColumn<int>("aim");
    QTest::addColumn<int>("list");
    QTest::addColumn<QString>("expected");

    QTest::newRow("a mark: its date, price and list") << int(AtPurchaseMark) << 2
                                                       << "01.01.2025: 4,95 € (preise-2025.txt)";
    // Put into a rich-text tip unescaped, this name would show as a bold x without its tags.
    QTest::newRow("a list name that looks like markup is shown as written")
        << int(AtSalesMark) << 1 << "01.01.2024: 7,50 € (<b>x</b>.txt)";
    // This list has a purchase price but no amount, so there is no mark to aim at. Pointing at its
    // date has to be enough to learn the price.
    QTest::newRow("a price on request, at its date") << int(AtDateOnly) << 1
                                                     << "01.01.2024: Einkaufspreis auf Anfrage (<b>x</b>.txt)";
    QTest::newRow("between two lists nothing") << int(BetweenDates) << 0 << "";
}

// The tip the chart shows when the pointer rests, read as the tooltip renders it.
void PriceHistoryChartTest::pointingTellsTheListsPriceAsWritten()
{
    QFETCH(int, aim);
    QFETCH(int, list);
    QFETCH(QString, expected);

    m_chart->setSeries(seriesOf("Haken", "4", {"01.01.2023", "01.01.2024", "01.01.2025"},
                                {"4,50", "auf Anfrage", "4,95"}, {"7,00", "7,50", "8,00"},
                                {"preise-2023.txt", "<b>x</b>.txt", "preise-2025.txt"}));
    const auto purchase = [&](int at) { return m_chart->pointPosition(HistoryPriceKind::Purchase, at); };
    // Makes sure of the set-up before positions are dereferenced: the first and last purchase
    // prices have marks, and the middle one, which is no amount, has none.
    QVERIFY(purchase(0) && !purchase(1) && purchase(2));
    QVERIFY(m_chart->pointPosition(HistoryPriceKind::Sales, 1));
    // The years are as good as equally long: the middle list's date is halfway.
    const qreal middleX = (purchase(0)->x() + purchase(2)->x()) / 2;
    QPointF at;
    switch (Aim(aim)) {
    case AtPurchaseMark:
        // Two pixels off the mark's centre in both directions, as a hand would point. An exact hit
        // must not be needed.
        at = *purchase(list) + QPointF(2, -2);
        break;
    case AtSalesMark:
        at = *m_chart->pointPosition(HistoryPriceKind::Sales, list) + QPointF(-2, 2);
        break;
    case AtDateOnly:
        // At the height of the purchase price, well away from the sales mark on the same date, so
        // the answer comes from the date and not from that mark.
        at = QPointF(middleX + 1, purchase(0)->y());
        break;
    case BetweenDates:
        // Halfway between the first two dates. Neither list is near enough to be meant, so nothing
        // may be told.
        at = QPointF((purchase(0)->x() + middleX) / 2, purchase(0)->y());
        break;
    }
    const QPoint position = at.toPoint();
    QCOMPARE(m_chart->toolTipAt(position), expected);

    // The event is sent directly, which saves waiting for the pointer to rest and goes through the
    // same handler.
    QHelpEvent help(QEvent::ToolTip, position, m_chart->mapToGlobal(position));
    QApplication::sendEvent(m_chart.get(), &help);
    QCOMPARE(QToolTip::isVisible(), !expected.isEmpty());
    if (!expected.isEmpty()) {
        // The tip's text is rendered as HTML before comparing. An unescaped list name would lose
        // its tags here and no longer match.
        QTextDocument shown;
        shown.setHtml(QToolTip::text());
        QCOMPARE(shown.toPlainText(), expected);
    }
}

void PriceHistoryChartTest::theAmountAxisHasRoundGermanTicks_data()
{
    QTest::addColumn<double>("minimum");
    QTest::addColumn<double>("maximum");
    QTest::addColumn<int>("maxTicks");
    QTest::addColumn<QStringList>("labels");

    // A step of 0,10 would need seven ticks from 4,90 to 5,50, more than the five allowed. With
    // 0,20 there are exactly five, from 4,80 to 5,60.
    QTest::newRow("prices close together start below the lowest")
        << 4.95 << 5.49 << 5 << QStringList{"4,80 €", "5,00 €", "5,20 €", "5,40 €", "5,60 €"};
    QTest::newRow("fewer ticks take a wider step") << 4.95 << 5.49 << 3 << QStringList{"4,50 €", "5,00 €", "5,50 €"};
    // 2 is not above half of 10, so the axis starts at zero and not at the lowest price.
    QTest::newRow("a lowest at half the highest starts at zero")
        << 2.0 << 10.0 << 6 << QStringList{"0,00 €", "2,00 €", "4,00 €", "6,00 €", "8,00 €", "10,00 €"};
    QTest::newRow("thousands are grouped with dots")
        << 1234.0 << 1236.0 << 5 << QStringList{"1.234,00 €", "1.234,50 €", "1.235,00 €", "1.235,50 €", "1.236,00 €"};
    // Steps of 0,002 would take six ticks, so the step is 0,005. Two decimals would round 0,125,
    // hence three decimals on every label of this axis.
    QTest::newRow("a step below a cent has its decimals")
        << 0.12 << 0.13 << 5 << QStringList{"0,120 €", "0,125 €", "0,130 €"};
    QTest::newRow("a single price starts at zero")
        << 0.125 << 0.125 << 5 << QStringList{"0,00 €", "0,05 €", "0,10 €", "0,15 €"};
    // A step of 2 would need seven ticks from -10 to 2, one too many, so the step becomes 5. Zero
    // must not come out as "-0,00 €".
    QTest::newRow("negative amounts keep their sign, zero has none")
        << -9.0 << 1.0 << 6 << QStringList{"-10,00 €", "-5,00 €", "0,00 €", "5,00 €"};
    // Without a range there is still an axis with distinct ticks, here from 0 to 1.
    QTest::newRow("no price at all") << 0.0 << 0.0 << 5 << QStringList{"0,00 €", "0,50 €", "1,00 €"};
}

void PriceHistoryChartTest::theAmountAxisHasRoundGermanTicks()
{
    QFETCH(double, minimum);
    QFETCH(double, maximum);
    QFETCH(int, maxTicks);
    QFETCH(QStringList, labels);

    const AmountAxis axis = amountAxis(minimum, maximum, maxTicks);
    QCOMPARE(axis.labels, labels);
    QCOMPARE(axis.ticks.size(), labels.size());
    // The axis must begin and end exactly on a tick, so no price lies outside the labelled range.
    QCOMPARE(axis.low, axis.ticks.front());
    QCOMPARE(axis.high, axis.ticks.back());
}

void PriceHistoryChartTest::aLineBreaksWhereAListGivesNoAmount_data()
{
    QTest::addColumn<QStringList>("purchase");
    QTest::addColumn<bool>("joined");

    // All amounts are equal, so the line is level and can be looked for at the height of the first
    // mark.
    QTest::newRow("every list has an amount") << QStringList{"5,00", "5,00", "5,00"} << true;
    QTest::newRow("the middle list lacks the article") << QStringList{"5,00", "-", "5,00"} << false;
    QTest::newRow("the middle list gives no amount") << QStringList{"5,00", "auf Anfrage", "5,00"} << false;
}

// Looks at the picture a quarter of the way from the first list to the last, where no mark is.
void PriceHistoryChartTest::aLineBreaksWhereAListGivesNoAmount()
{
    QFETCH(QStringList, purchase);
    QFETCH(bool, joined);

    // The sales prices are left out altogether, as their line could otherwise cross the place that
    // is examined.
    m_chart->setSeries(seriesOf("Nagel", "5", {"01.2023", "01.2024", "01.2025"}, purchase, {"-", "-", "-"}));
    const QPointF first = *m_chart->pointPosition(HistoryPriceKind::Purchase, 0);
    const QPointF last = *m_chart->pointPosition(HistoryPriceKind::Purchase, 2);
    // In the picture's own pixels, which a high-resolution screen makes smaller than the chart's.
    const QImage picture = m_chart->grab().toImage();
    const qreal ratio = picture.devicePixelRatio();
    // Proves first that positions match the picture's pixels. Without it, a wrong scale would look
    // just like a broken line in the cases that expect one.
    QVERIFY(near(picture.pixel((first * ratio).toPoint()), PurchaseLine, 40));

    // A quarter of the whole way is halfway between the first two lists. A line drawn straight
    // from the first to the last mark would be seen here too, so skipping the gap does not pass.
    const int x = qRound((first.x() + (last.x() - first.x()) / 4) * ratio);
    bool lineSeen = false;
    // Looks two pixels above and below the mark's centre, which leaves room for the line's width
    // and for rounding.
    for (int y = qRound((first.y() - 2) * ratio); y <= qRound((first.y() + 2) * ratio); ++y)
        lineSeen = lineSeen || near(picture.pixel(x, y), PurchaseLine, 40);
    QCOMPARE(lineSeen, joined);
}

void PriceHistoryChartTest::everyMarkStaysInsideTheChartAtAnySize_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("nothing") << QSize(0, 0);
    QTest::newRow("a pixel") << QSize(1, 1);
    QTest::newRow("a narrow dock") << QSize(60, 400);
    QTest::newRow("a flat strip") << QSize(1600, 60);
    QTest::newRow("a wide window") << QSize(1600, 900);
}

// A dock can be dragged to any size: whatever fits is painted inside the chart, and nothing
// is asked of the painter that it cannot do.
void PriceHistoryChartTest::everyMarkStaysInsideTheChartAtAnySize()
{
    QFETCH(QSize, size);
    // The pattern matches any warning that has text, so whatever Qt complains about while the
    // chart is resized, painted or pointed at fails the test.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
    m_chart->setSeries(seriesOf("Dübel 8 mm mit einem Namen, der länger ist als jedes Dock breit", "4711",
                                {"01.2023", "07.2023", "01.2024", "07.2024", "03.2025"},
                                {"4,95", "5,10", "-", "auf Anfrage", "5,49"}, {"7,95", "7,95", "-", "9,00", "8,49"}));
    m_chart->resize(size);
    // An empty widget has no picture to grab. Trying would bring warnings that have nothing to do
    // with the chart.
    if (!size.isEmpty())
        QVERIFY(!m_chart->grab().isNull());
    for (const HistoryPriceKind kind : {HistoryPriceKind::Purchase, HistoryPriceKind::Sales}) {
        for (int list = 0; list < m_chart->series().points.size(); ++list) {
            // Prices without an amount have no mark and are skipped. An empty rectangle contains
            // no point, so at size 0 by 0 the chart must not report a mark at all.
            if (const std::optional<QPointF> mark = m_chart->pointPosition(kind, list))
                QVERIFY(QRectF(m_chart->rect()).contains(*mark));
        }
    }
    // The answers are ignored. Pointing along the whole width must merely work at every size,
    // without a warning.
    for (int x = 0; x < size.width(); x += 7)
        m_chart->toolTipAt(QPoint(x, size.height() / 2));
}

void PriceHistoryChartTest::theSparklineColoursEachStep_data()
{
    QTest::addColumn<QList<double>>("amounts"); // NaN: no amount
    QTest::addColumn<QString>("left");
    QTest::addColumn<QString>("right");
    QTest::addColumn<bool>("middleBlank");

    const double none = std::nan("");
    QTest::newRow("a rise is red") << QList<double>{1, 2} << "rise" << "rise" << false;
    QTest::newRow("a fall is green") << QList<double>{2, 1} << "fall" << "fall" << false;
    QTest::newRow("a rise, then a fall back") << QList<double>{1, 2, 1} << "rise" << "fall" << false;
    // An unchanged price needs its own colour, as neither rise nor fall applies.
    QTest::newRow("a level price") << QList<double>{3, 3} << "level" << "level" << false;
    // Each amount stands alone with no step to colour. Both must still be visible, in the colour
    // for level, with nothing painted between them.
    QTest::newRow("a list without an amount breaks the line")
        << QList<double>{1, none, 2} << "level" << "level" << true;
}

// Painted on a clear picture, so that every painted pixel's colour is a line's own.
void PriceHistoryChartTest::theSparklineColoursEachStep()
{
    QFETCH(QList<double>, amounts);
    QFETCH(QString, left);
    QFETCH(QString, right);
    QFETCH(bool, middleBlank);

    // Three colours far enough apart that a pixel within the tolerance of one cannot be taken for
    // another.
    const QColor rise(255, 0, 0);
    const QColor fall(0, 160, 0);
    const QColor level(0, 0, 255);
    QList<std::optional<double>> sparkline;
    // NaN stands for a missing amount in the table alone. The painting function expects an empty
    // optional in its place.
    for (const double amount : amounts)
        sparkline.append(std::isnan(amount) ? std::nullopt : std::optional<double>(amount));

    QImage picture(80, 20, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    {
        // The block ends the painter before the picture is converted, so that all painting is
        // finished by then.
        QPainter painter(&picture);
        paintPriceSparkline(&painter, picture.rect(), sparkline, rise, fall, level);
    }
    // In the premultiplied format a half-transparent red pixel holds about 128 for red. Converted,
    // it has the line's full colour again and can be compared by near().
    picture = picture.convertToFormat(QImage::Format_ARGB32);

    // The colours seen, by name, in a range of columns.
    const auto coloursIn = [&](int fromX, int toX) {
        QStringList seen;
        for (int x = fromX; x < toX; ++x) {
            for (int y = 0; y < picture.height(); ++y) {
                const QRgb pixel = picture.pixel(x, y);
                // Faint edge pixels are left out, because at a low alpha the colour is too
                // coarsely rounded to be told apart.
                if (qAlpha(pixel) < 96)
                    continue;
                // A colour that is none of the three is named too, so an unexpected one makes the
                // comparison fail instead of being overlooked.
                const QString name = near(pixel, rise, 60) ? "rise" : near(pixel, fall, 60) ? "fall"
                                                                     : near(pixel, level, 60) ? "level" : "other";
                if (!seen.contains(name))
                    seen.append(name);
            }
        }
        return seen;
    };
    const int width = picture.width();
    // The outer quarters, columns 0 to 19 and 60 to 79, must each show exactly one colour. For 1,
    // 2, 1 that is the rise on the left and the fall on the right.
    QCOMPARE(coloursIn(0, width / 4), QStringList{left});
    QCOMPARE(coloursIn(width - width / 4, width), QStringList{right});
    // The middle fifth, columns 32 to 47, has to be empty where a list gives no amount, and
    // painted in all other cases.
    QCOMPARE(coloursIn(width * 2 / 5, width * 3 / 5).isEmpty(), middleBlank);
}

// The chart needs an application object and the program's set-up before it can be shown, so both
// come before the test object.
int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    setUpApplication(application);
    PriceHistoryChartTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "PriceHistoryChartTest.moc"
