#pragma once

#include <QDate>
#include <QList>
#include <QPointF>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>

// One of an article's two prices in one list: the text as the list writes it ("4,95", "0,125",
// "auf Anfrage") and, where that text is an amount, the amount in euros.
struct HistoryPrice
{
    QString text;
    std::optional<double> amount;
};

// One list of the supplier's in an article's price history. A price the list does not hold
// (the list lacks the article, or the article that price) is left empty.
struct PriceHistoryPoint
{
    QString dateLabel; // as the axis and the texts show it: "03.2024" or "15.03.2024"
    QDate date;        // spaces the lists along the axis
    QString listName;  // the list's file name: "preise-2024-03.txt"
    std::optional<HistoryPrice> purchase; // the Einkaufspreis (EK)
    std::optional<HistoryPrice> sales;    // the Verkaufspreis (VK)
};

// An article over the supplier's lists, oldest list first.
struct PriceHistorySeries
{
    QString articleName;   // the Bezeichnung, which every article has
    QString articleNumber; // the Artikelnr., empty where the article has none
    QList<PriceHistoryPoint> points;
};

enum class HistoryPriceKind { Purchase, Sales };

// The amount axis of a chart: round ticks 1, 2 or 5 × 10^n apart from `low` to `high`, each
// labelled as a German amount in euros ("1.234,50 €"), with two decimal places or as many as
// the step needs ("0,125 €").
struct AmountAxis
{
    double low = 0;
    double high = 1;
    QList<double> ticks;
    QStringList labels;
};

// The axis for amounts from `minimum` to `maximum`, with at most `maxTicks` ticks (2 at least).
// It starts at 0 when the smallest amount is at most half the largest, or when there is only
// one amount, so that a price is not shown as a big jump from a small one; otherwise at the
// round value next below the smallest, so that the changes of a price that stays high can be
// told apart.
AmountAxis amountAxis(double minimum, double maximum, int maxTicks);

// An article's prices over the supplier's lists: the Einkaufspreis as a solid line, the
// Verkaufspreis as a dashed one, each with a mark for every list that gives an amount, over an
// amount axis and the lists' dates spaced by date (evenly where a list has no date). The lines
// take the colours of the grid's EK and VK columns. A list that lacks the price, or gives no
// amount ("auf Anfrage"), breaks the line; pointing at that date tells its text instead. Where
// no list gives an amount at all, the plot reads "Kein Preis als Betrag angegeben".
//
// Its accessible name is its title, "Dübel 8 mm (4711)", or the name alone for an article
// without a number; without an article, "Kein Artikel gewählt", which it also shows. Its
// accessible description reads every list's Einkaufspreis in date order, then, after ". VK: ",
// every list's Verkaufspreis: "01.2023: 4,95 €; 01.2024: fehlt; 07.2024: auf Anfrage. VK:
// 01.2023: 7,95 €; …". "fehlt" stands for a price the list lacks, "ohne Angabe" for an empty
// one; the VK part is left out when no list has a Verkaufspreis for the article.
//
// Setting a series only takes it in and schedules a paint: where things go is worked out when
// the chart is painted or pointed at, so that it can follow the grid's current row.
class PriceHistoryChart : public QWidget
{
    Q_OBJECT

public:
    explicit PriceHistoryChart(QWidget *parent = nullptr);
    ~PriceHistoryChart() override;

    void setSeries(const PriceHistorySeries &series);
    void clear();
    const PriceHistorySeries &series() const { return m_series; }

    // The line the chart reads as a heading.
    QString title() const;
    // What pointing at `position` tells, as plain text: "15.03.2024: 4,95 € (preise-2024-03.txt)"
    // for each mark there; near a list's date without one, that list's prices that are no
    // amount: "07.2024: Einkaufspreis auf Anfrage (preise-2024-07.txt)". Empty elsewhere.
    QString toolTipAt(const QPoint &position) const;
    // The centre of the mark of a list's price, none where the chart draws none.
    std::optional<QPointF> pointPosition(HistoryPriceKind kind, int list) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    struct Layout;
    struct Tip
    {
        QString text;
        QRect area;
    };

    const Layout &layout() const;
    void forgetLayout();
    Tip tipAt(const QPoint &position) const;
    void paintLegend(QPainter &painter, const Layout &layout) const;
    void paintAxes(QPainter &painter, const Layout &layout) const;
    void paintLine(QPainter &painter, const Layout &layout, HistoryPriceKind kind) const;

    PriceHistorySeries m_series;
    mutable std::unique_ptr<Layout> m_layout;
};
