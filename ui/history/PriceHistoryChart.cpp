/*
 * Draws one article's purchase and sales prices over a series of lists as two lines with marks,
 * axes and a legend, and answers tooltips for them. setSeries() takes in the data: it stores the
 * series, drops the cached layout and renews the accessible texts. The geometry comes from
 * layout(), which computes it at the first use after a change; painting, pointPosition() and the
 * tips share it, so the pointer finds a mark where it was drawn. A change of size, font or style
 * drops the cache as well. amountAxis() needs no widget: it picks the round ticks to which the
 * layout scales the amounts.
 */
#include "history/PriceHistoryChart.h"

#include "common/PlainText.h"
#include "grid/CellColours.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace {

const QString NoArticleText = QStringLiteral("Kein Artikel gewählt");
const QString NoAmountText = QStringLiteral("Kein Preis als Betrag angegeben");
const QString MissingText = QStringLiteral("fehlt");
const QString EmptyPriceText = QStringLiteral("ohne Angabe");
const QString SalesPartPrefix = QStringLiteral(". VK: ");

// The lines take the colours of the grid's price columns, so that a line and the column it
// charts look alike; the VK is dashed as well, for whoever cannot tell the two colours apart.
const QColor PurchaseColour = ColumnColours[std::size_t(pricelist::PurchasePriceColumn)];
const QColor SalesColour = ColumnColours[std::size_t(pricelist::SalesPriceColumn)];

constexpr int Margin = 6;
constexpr qreal LineWidth = 2;
constexpr qreal MarkRadius = 3;
// How near a mark the pointer has to come for its tip: a little more than the mark itself.
constexpr qreal HitRadius = MarkRadius + 4;
// The first and last list's marks keep clear of the plot's edges.
constexpr qreal EdgePad = MarkRadius + 4;
// Besides the ticks' length, this is the gap between the plot and the date labels, and part of the
// gap between the amounts and the plot.
constexpr int TickLength = 4;

// Fixed to German whatever the system's locale is: 1234.5 with two decimals reads "1.234,50".
const QLocale &germanNumbers()
{
    static const QLocale locale(QLocale::German, QLocale::Germany);
    return locale;
}

// False for a list without this price, for a price whose text is no amount, and for an infinite or
// undefined number. What passes here is what widens the axis and gets a mark.
bool isAmount(const std::optional<HistoryPrice> &price)
{
    return price && price->amount && std::isfinite(*price->amount);
}

const std::optional<HistoryPrice> &priceOf(const PriceHistoryPoint &point, HistoryPriceKind kind)
{
    return kind == HistoryPriceKind::Purchase ? point.purchase : point.sales;
}

QString kindName(HistoryPriceKind kind)
{
    return kind == HistoryPriceKind::Purchase ? QStringLiteral("Einkaufspreis") : QStringLiteral("Verkaufspreis");
}

// The price as the list writes it, with " €" where it is an amount.
QString writtenPrice(const HistoryPrice &price)
{
    // The list's own text wins over the number: " 4,95 " with an amount gives "4,95 €", an empty
    // text with the amount 5.1 gives "5,10 €". A text that is no amount stays as written, without
    // the "€".
    QString text = price.text.trimmed();
    const bool amount = price.amount && std::isfinite(*price.amount);
    if (text.isEmpty() && amount)
        text = germanNumbers().toString(*price.amount, 'f', 2);
    if (text.isEmpty())
        return EmptyPriceText;
    return amount ? text + QStringLiteral(" €") : text;
}

QString describedPrices(const PriceHistorySeries &series, HistoryPriceKind kind)
{
    // Tells a list that lacks the price ("fehlt") from one that has it with nothing written in it
    // ("ohne Angabe"). Each list gives one part, as in "Januar: 4,95 €; Februar: fehlt".
    QStringList parts;
    parts.reserve(series.points.size());
    for (const PriceHistoryPoint &point : series.points) {
        const std::optional<HistoryPrice> &price = priceOf(point, kind);
        parts.append(point.dateLabel + QStringLiteral(": ") + (price ? writtenPrice(*price) : MissingText));
    }
    return parts.join(QStringLiteral("; "));
}

QString description(const PriceHistorySeries &series)
{
    QString text = describedPrices(series, HistoryPriceKind::Purchase);
    // One list with a sales price, even one that is no amount, brings in the whole VK part, where
    // the other lists then read "fehlt".
    const bool anySales = std::any_of(series.points.cbegin(), series.points.cend(),
                                      [](const PriceHistoryPoint &point) { return point.sales.has_value(); });
    if (anySales)
        text += SalesPartPrefix + describedPrices(series, HistoryPriceKind::Sales);
    return text;
}

// Dates spaced as they fall, unless some list has none or the lists are not in date order:
// then evenly, so that no line runs backwards.
bool spacedByDate(const QList<PriceHistoryPoint> &points)
{
    for (qsizetype i = 0; i < points.size(); ++i) {
        if (!points[i].date.isValid() || (i > 0 && points[i].date < points[i - 1].date))
            return false;
    }
    // The loop lets equal dates pass, but the first and the last must differ, as layout() divides
    // by the days between them.
    return points.size() > 1 && points.front().date < points.back().date;
}

void drawMark(QPainter &painter, HistoryPriceKind kind, const QPointF &centre)
{
    // Uses the pen and brush the caller has set. The shape differs by kind too, a circle or a
    // square, so the marks can be told apart without their colours.
    if (kind == HistoryPriceKind::Purchase)
        painter.drawEllipse(centre, MarkRadius, MarkRadius);
    else
        painter.drawRect(QRectF(centre.x() - MarkRadius, centre.y() - MarkRadius, 2 * MarkRadius, 2 * MarkRadius));
}

// A short stretch of the line with its mark, then its name.
qreal legendSwatchWidth(const QFontMetricsF &metrics)
{
    return metrics.averageCharWidth() * 3;
}

// paintLegend() puts the name at this same offset, the swatch and one average character, so the
// two have to change together.
qreal legendEntryWidth(const QFontMetricsF &metrics, HistoryPriceKind kind)
{
    return legendSwatchWidth(metrics) + metrics.averageCharWidth() + metrics.horizontalAdvance(kindName(kind));
}

// A one-pixel line along a pixel row rather than smeared over two, at any scaling.
qreal crisp(qreal y)
{
    // Both 20.3 and 20.9 become 20.5, the middle of pixel row 20, where an antialiased line at
    // 20.0 would half cover rows 19 and 20. paintAxes() uses it for the x of the upright ticks as
    // well.
    return std::floor(y) + 0.5;
}

QPen linePen(HistoryPriceKind kind)
{
    // The flat cap ends each dash at its exact length; a square or round one would reach into the
    // gaps between the dashes.
    return QPen(kind == HistoryPriceKind::Purchase ? PurchaseColour : SalesColour, LineWidth,
                kind == HistoryPriceKind::Purchase ? Qt::SolidLine : Qt::DashLine, Qt::FlatCap, Qt::RoundJoin);
}

} // namespace

AmountAxis amountAxis(double minimum, double maximum, int maxTicks)
{
    // The step is sought from a division by maxTicks - 1, and layout() may ask for one tick or
    // fewer when the chart is low.
    maxTicks = std::max(maxTicks, 2);
    // One end that is not finite discards the other too; the range 0 to 0 then becomes 0 to 1
    // below.
    if (!std::isfinite(minimum) || !std::isfinite(maximum))
        minimum = maximum = 0;
    if (minimum > maximum)
        std::swap(minimum, maximum);
    // No price comes near, but the span must stay a number.
    constexpr double Largest = 1e300;
    // From -1e300 to 1e300 the span is 2e300, still below the largest double of about 1.8e308.
    minimum = std::clamp(minimum, -Largest, Largest);
    maximum = std::clamp(maximum, -Largest, Largest);
    double low = minimum;
    double high = maximum;
    // Zero joins the axis when the lowest amount is at most half the highest: 2 to 5 starts at 0,
    // while 4 to 5 keeps its 4, so small changes of a high price stay visible. A single amount of
    // 4.95 gets the range 0 to 4.95. The other branch mirrors this for negative amounts.
    if (low > 0 && (low <= high / 2 || low == high))
        low = 0;
    else if (high < 0 && (high >= low / 2 || low == high))
        high = 0;
    // Reached with equal ends only when both are 0, as the lines above have given any other single
    // amount a zero end. Without it the span would be 0 and its logarithm infinite.
    if (low == high)
        high = low + 1;

    // The smallest step of 1, 2 or 5 × 10^n that spans the range in no more than maxTicks ticks,
    // from a multiple of the step at or below the lowest amount to one at or above the highest.
    const double wanted = (high - low) / (maxTicks - 1);
    // Starts the search at the power of ten at or just below the wanted step. For 0 to 5.49 with 5
    // ticks, 5.49 / 4 = 1.3725 gives exponent 0: step 1 is too small, step 2 gives the ticks 0, 2,
    // 4 and 6.
    int exponent = int(std::floor(std::log10(wanted)));
    constexpr int Mantissas[] = {1, 2, 5};
    int mantissa = 0;
    double first = 0;
    double last = 0;
    for (;;) {
        const double step = Mantissas[mantissa] * std::pow(10.0, exponent);
        // Shares of a step this small are the rounding of the division, not part of the range.
        constexpr double Slack = 1e-9;
        // 0.6 / 0.2 comes out as 2.9999999999999996, whose floor without the slack would be 2 and
        // add a needless tick at 0.4.
        first = std::floor(low / step + Slack);
        last = std::ceil(high / step - Slack);
        // A step that is wide enough may still need a tick too many once both ends are moved out
        // to multiples. From 4.9 to 5.7 with 5 ticks, 0.2 matches the wanted step but needs 6
        // ticks, 4.8 to 5.8; 0.5 does with 4, from 4.5 to 6.
        if (step >= wanted * (1 - Slack) && last - first + 1 <= maxTicks)
            break;
        // The candidates keep growing: after 0.5 comes 1, held as mantissa 1 with the exponent one
        // higher.
        if (++mantissa == 3) {
            mantissa = 0;
            ++exponent;
        }
    }

    // 5 / 1000 comes out as the double nearest 0,005; 5 × 0,001 need not.
    const auto tick = [&](double multiple) {
        const double value = exponent < 0 ? multiple * Mantissas[mantissa] / std::pow(10.0, -exponent)
                                          : multiple * Mantissas[mantissa] * std::pow(10.0, exponent);
        // Adding a positive zero turns -0.0 into 0.0 and leaves other values as they are.
        return value + 0.0; // no "-0,00 €"
    };
    // A step of 0.005 has exponent -3 and gets three decimals; steps of 0.2 or 50 keep the usual
    // two.
    const int decimals = std::max(2, -exponent);
    AmountAxis axis;
    // Counts in multiples and works out each tick from its own, rather than adding up the step, so
    // rounding errors do not pile up along the axis.
    for (double multiple = first; multiple <= last; ++multiple) {
        const double value = tick(multiple);
        axis.ticks.append(value);
        axis.labels.append(germanNumbers().toString(value, 'f', decimals) + QStringLiteral(" €"));
    }
    // The scale runs between the outer ticks, not between the amounts, so the plot's bottom and
    // top edges each fall on a tick.
    axis.low = axis.ticks.front();
    axis.high = axis.ticks.back();
    return axis;
}

// Where everything goes at the chart's present size, font and series.
struct PriceHistoryChart::Layout
{
    QFont titleFont;
    QRect titleRect;
    QString title; // elided to the width
    // Both lines' entries, always, so that the plot stays put from one article to the next;
    // side by side, or one above the other where the chart is narrow.
    QRect legendRect;
    // The purchase price's entry first, then the sales price's; paintLegend() relies on that
    // order.
    QRectF legendEntries[2];
    // Empty where the chart is too small for a plot: then it shows its title only.
    QRectF plot;
    // While this is false the axis stays empty, and must not be used for scaling.
    bool anyAmount = false;
    AmountAxis axis;
    // One entry for each list, with or without a mark. The two lists of marks below run parallel
    // to it and to the series' points, and all three are empty while there is no plot.
    QList<qreal> listX;
    QList<std::optional<QPointF>> purchase;
    QList<std::optional<QPointF>> sales;
    struct DateLabel
    {
        // Index into the series' points and into listX.
        int list;
        QRectF rect;
    };
    // The labels that fit beside each other; the newest list's always among them.
    QList<DateLabel> dateLabels;

    const QList<std::optional<QPointF>> &marks(HistoryPriceKind kind) const
    {
        return kind == HistoryPriceKind::Purchase ? purchase : sales;
    }
};

PriceHistoryChart::PriceHistoryChart(QWidget *parent) : QWidget(parent)
{
    // Qt no longer clears the background before painting, so paintEvent() has to fill the whole
    // widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // A screen reader reaches the chart, and reads its description, by the Tab key.
    setFocusPolicy(Qt::TabFocus);
    // Goes through setSeries(), so an empty chart has its accessible name, "Kein Artikel gewählt",
    // from the start.
    clear();
}

PriceHistoryChart::~PriceHistoryChart() = default;

void PriceHistoryChart::setSeries(const PriceHistorySeries &series)
{
    m_series = series;
    // The layout holds indices into the series: kept over a shorter one, it would make tipAt() and
    // paintAxes() read past the end.
    forgetLayout();
    setAccessibleName(title());
    setAccessibleDescription(description(m_series));
    update();
}

void PriceHistoryChart::clear()
{
    setSeries({});
}

QString PriceHistoryChart::title() const
{
    // An empty name stands for no article, whatever else the series holds; layout() and
    // paintEvent() go by the same test.
    if (m_series.articleName.isEmpty())
        return NoArticleText;
    if (m_series.articleNumber.isEmpty())
        return m_series.articleName;
    return m_series.articleName + QStringLiteral(" (") + m_series.articleNumber + QLatin1Char(')');
}

QSize PriceHistoryChart::sizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    return {metrics.averageCharWidth() * 60, metrics.height() * 16};
}

QSize PriceHistoryChart::minimumSizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    // Too low for a plot, which layout() then leaves empty.
    return {metrics.averageCharWidth() * 12, metrics.height() * 3};
}

void PriceHistoryChart::forgetLayout()
{
    // Only drops the layout; the next call of layout() computes it, so several changes in a row
    // cost one computation.
    m_layout.reset();
}

// Works from the top down: title, legend, range of amounts, axis, plot, marks, date labels. The
// order matters: the widest amount label sets the plot's left edge, and that sets each list's x.
// The returned reference holds until forgetLayout().
const PriceHistoryChart::Layout &PriceHistoryChart::layout() const
{
    if (m_layout)
        return *m_layout;
    // Cached before it is filled, so an early return below also leaves a layout that is not
    // computed again. Its empty plot is what painting and tips test for.
    m_layout = std::make_unique<Layout>();
    Layout &layout = *m_layout;
    const QList<PriceHistoryPoint> &points = m_series.points;
    const QFontMetricsF metrics(font());
    const qreal lineHeight = metrics.height();

    layout.titleFont = font();
    layout.titleFont.setBold(true);
    const QFontMetricsF titleMetrics(layout.titleFont);
    layout.titleRect = QRect(Margin, Margin, std::max(0, width() - 2 * Margin), int(std::ceil(titleMetrics.height())));
    layout.title = titleMetrics.elidedText(title(), Qt::ElideRight, layout.titleRect.width());
    const qreal legendWidths[2] = {legendEntryWidth(metrics, HistoryPriceKind::Purchase),
                                   legendEntryWidth(metrics, HistoryPriceKind::Sales)};
    // QRect::bottom() is the last row inside the rectangle, hence the 1: a title at 6 that is 18
    // high ends in row 23, and the legend starts at 23 + 1 + 3 = 27.
    const qreal legendTop = layout.titleRect.bottom() + 1 + Margin / 2;
    const qreal spacing = 2 * metrics.averageCharWidth();
    layout.legendEntries[0] = QRectF(Margin, legendTop, legendWidths[0], lineHeight);
    if (Margin + legendWidths[0] + spacing + legendWidths[1] <= width() - Margin)
        layout.legendEntries[1] = QRectF(layout.legendEntries[0].right() + spacing, legendTop, legendWidths[1], lineHeight);
    else
        layout.legendEntries[1] = QRectF(Margin, legendTop + lineHeight, legendWidths[1], lineHeight);
    layout.legendRect = QRect(Margin, int(legendTop), layout.titleRect.width(),
                              int(std::ceil(layout.legendEntries[1].bottom() - legendTop)));
    if (m_series.articleName.isEmpty())
        return layout;

    double lowest = 0;
    double highest = 0;
    for (const PriceHistoryPoint &point : points) {
        for (const auto *price : {&point.purchase, &point.sales}) {
            if (!isAmount(*price))
                continue;
            const double amount = *(*price)->amount;
            // The first amount sets both ends; starting from 0 would pull zero into every range.
            // anyAmount serves as the mark of that first time, so it is set after both.
            lowest = layout.anyAmount ? std::min(lowest, amount) : amount;
            highest = layout.anyAmount ? std::max(highest, amount) : amount;
            layout.anyAmount = true;
        }
    }

    // Half a line above the plot for the top tick's label, a line below it for the dates.
    const qreal top = layout.legendRect.bottom() + 1 + lineHeight / 2 + Margin;
    const qreal bottom = height() - Margin - lineHeight - TickLength;
    // Tick labels two lines apart at the closest.
    const int maxTicks = int((bottom - top) / (lineHeight * 2)) + 1;
    qreal left = Margin;
    if (layout.anyAmount) {
        // Both prices share this one axis. A plot 200 high with lines of 16 allows int(200 / 32) +
        // 1 = 7 ticks.
        layout.axis = amountAxis(lowest, highest, maxTicks);
        qreal widest = 0;
        for (const QString &label : std::as_const(layout.axis.labels))
            widest = std::max(widest, metrics.horizontalAdvance(label));
        // paintAxes() takes the same gap off again to place the labels. Without amounts there are
        // no labels, and the plot starts at the margin.
        left += widest + TickLength + 2;
    }
    const QRectF plot(QPointF(left, top), QPointF(width() - Margin, bottom));
    // Leaves at least one pixel between the two edge pads and one line of height, so the marks
    // have room to spread. Returning before the plot is set is what keeps it empty.
    if (points.isEmpty() || plot.width() < 2 * EdgePad + 1 || plot.height() < lineHeight)
        return layout;
    layout.plot = plot;

    const bool byDate = spacedByDate(points);
    const qreal span = plot.width() - 2 * EdgePad;
    const qint64 days = byDate ? points.front().date.daysTo(points.back().date) : 0;
    for (qsizetype list = 0; list < points.size(); ++list) {
        // A single list stands in the middle. Lists of 1, 11 and 31 January get the shares 0, 1/3
        // and 1 by date; spaced evenly they would get 0, 1/2 and 1.
        qreal share = 0.5;
        if (byDate)
            share = qreal(points.front().date.daysTo(points[list].date)) / qreal(days);
        else if (points.size() > 1)
            share = qreal(list) / qreal(points.size() - 1);
        const qreal x = plot.left() + EdgePad + span * share;
        layout.listX.append(x);
        for (const HistoryPriceKind kind : {HistoryPriceKind::Purchase, HistoryPriceKind::Sales}) {
            const std::optional<HistoryPrice> &price = priceOf(points[list], kind);
            // Appended even when it stays empty, as tipAt() finds a list's mark by the list's
            // index.
            std::optional<QPointF> mark;
            if (isAmount(price)) {
                // On an axis from 0 to 6, the amount 4.95 gives 0.825, which is 165 pixels above
                // the bottom of a plot 200 high. The y axis points down, so the height is taken
                // off the bottom.
                const double scaled = (*price->amount - layout.axis.low) / (layout.axis.high - layout.axis.low);
                mark = QPointF(x, plot.bottom() - plot.height() * scaled);
            }
            (kind == HistoryPriceKind::Purchase ? layout.purchase : layout.sales).append(mark);
        }
    }

    // Each date under its list, kept inside the chart; one that would touch the one before is
    // left out, except the newest list's, which pushes out the one before it instead.
    const qreal gap = metrics.averageCharWidth();
    const qreal labelTop = plot.bottom() + TickLength;
    for (qsizetype list = 0; list < points.size(); ++list) {
        const qreal labelWidth = metrics.horizontalAdvance(points[list].dateLabel);
        qreal labelLeft = layout.listX[list] - labelWidth / 2;
        // The left margin is applied last and so wins where a label is wider than the chart.
        labelLeft = std::max<qreal>(Margin, std::min(labelLeft, width() - Margin - labelWidth));
        const QRectF rect(labelLeft, labelTop, labelWidth, lineHeight);
        const bool newest = list == points.size() - 1;
        // The newest label may push out several before it, until one leaves the gap or none
        // remain. An older label breaks out at once, and the test after the loop then leaves it
        // out.
        while (!layout.dateLabels.isEmpty() && rect.left() < layout.dateLabels.back().rect.right() + gap) {
            if (!newest)
                break;
            layout.dateLabels.removeLast();
        }
        if (layout.dateLabels.isEmpty() || rect.left() >= layout.dateLabels.back().rect.right() + gap)
            layout.dateLabels.append({int(list), rect});
    }
    return layout;
}

std::optional<QPointF> PriceHistoryChart::pointPosition(HistoryPriceKind kind, int list) const
{
    const QList<std::optional<QPointF>> &marks = layout().marks(kind);
    // Covers an index outside the series as well as a chart without a plot, whose lists of marks
    // are empty. A list without an amount gives an empty position too.
    if (list < 0 || list >= marks.size())
        return std::nullopt;
    return marks[list];
}

// Looks for marks first, and only where none is in reach for prices that are no amounts. The tip
// carries its text and the area it holds for, so that it goes once the pointer leaves that area.
// An empty text means no tip.
PriceHistoryChart::Tip PriceHistoryChart::tipAt(const QPoint &position) const
{
    const Layout &layout = this->layout();
    if (layout.plot.isEmpty())
        return {};
    const QPointF at(position);
    constexpr HistoryPriceKind Kinds[] = {HistoryPriceKind::Purchase, HistoryPriceKind::Sales};

    // The marks within reach: those of the list with the nearest one, both where EK and VK
    // meet.
    qreal nearest = HitRadius;
    qsizetype nearestList = -1;
    for (qsizetype list = 0; list < layout.listX.size(); ++list) {
        for (const HistoryPriceKind kind : Kinds) {
            const std::optional<QPointF> &mark = layout.marks(kind)[list];
            if (!mark)
                continue;
            const qreal distance = std::hypot(mark->x() - at.x(), mark->y() - at.y());
            // The limit starts at HitRadius, 3 + 4 = 7 pixels, and shrinks to the best distance so
            // far. At equal distances the later list wins.
            if (distance <= nearest) {
                nearest = distance;
                nearestList = list;
            }
        }
    }
    if (nearestList >= 0) {
        const PriceHistoryPoint &point = m_series.points[nearestList];
        QStringList lines;
        QRectF area;
        for (const HistoryPriceKind kind : Kinds) {
            const std::optional<QPointF> &mark = layout.marks(kind)[nearestList];
            // The chosen list's other mark counts only if it is in reach itself: with the EK 2
            // pixels away and the VK 60, the tip tells the EK alone.
            if (!mark || std::hypot(mark->x() - at.x(), mark->y() - at.y()) > HitRadius)
                continue;
            // The price can be dereferenced here because layout() makes a mark only where there is
            // an amount.
            const QString line = point.dateLabel + QStringLiteral(": ") + writtenPrice(*priceOf(point, kind))
                                 + QStringLiteral(" (") + point.listName + QLatin1Char(')');
            // The line does not name the kind of price, so an EK and a VK written alike would give
            // the same line twice.
            if (!lines.contains(line))
                lines.append(line);
            area |= QRectF(mark->x() - HitRadius, mark->y() - HitRadius, 2 * HitRadius, 2 * HitRadius);
        }
        return {lines.join(QLatin1Char('\n')), area.toAlignedRect()};
    }

    // No mark: the prices of the list at this date that have none.
    if (at.y() < layout.plot.top() || at.y() > layout.plot.bottom())
        return {};
    qsizetype list = -1;
    qreal closest = HitRadius;
    // Goes by the horizontal distance alone, as a price without an amount has no height in the
    // plot.
    for (qsizetype i = 0; i < layout.listX.size(); ++i) {
        const qreal distance = std::abs(layout.listX[i] - at.x());
        if (distance <= closest) {
            closest = distance;
            list = i;
        }
    }
    if (list < 0)
        return {};
    const PriceHistoryPoint &point = m_series.points[list];
    QStringList lines;
    for (const HistoryPriceKind kind : Kinds) {
        const std::optional<HistoryPrice> &price = priceOf(point, kind);
        // A list that lacks the price adds nothing, so the text may stay empty. The kind is named
        // here because no mark shows which price is meant: "Januar: Einkaufspreis auf Anfrage
        // (Liste)".
        if (price && !isAmount(price))
            lines.append(point.dateLabel + QStringLiteral(": ") + kindName(kind) + QLatin1Char(' ') + writtenPrice(*price)
                         + QStringLiteral(" (") + point.listName + QLatin1Char(')'));
    }
    // The tip holds over the plot's full height, 7 pixels to either side of the list.
    const QRectF band(layout.listX[list] - HitRadius, layout.plot.top(), 2 * HitRadius, layout.plot.height());
    return {lines.join(QLatin1Char('\n')), band.toAlignedRect()};
}

QString PriceHistoryChart::toolTipAt(const QPoint &position) const
{
    return tipAt(position).text;
}

bool PriceHistoryChart::event(QEvent *event)
{
    if (event->type() != QEvent::ToolTip)
        return QWidget::event(event);
    const auto *help = static_cast<QHelpEvent *>(event);
    const Tip tip = tipAt(help->pos());
    if (tip.text.isEmpty()) {
        QToolTip::hideText();
        // An ignored tooltip event goes on to the parent widget, which may have a tip of its own.
        event->ignore();
    } else {
        // List names come from the file system: a tip guesses whether its text is markup.
        QToolTip::showText(help->globalPos(), plainToolTip(tip.text), this, tip.area);
    }
    return true;
}

void PriceHistoryChart::resizeEvent(QResizeEvent *event)
{
    forgetLayout();
    QWidget::resizeEvent(event);
}

void PriceHistoryChart::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        // Measured text widths and heights go stale with the font or style. The size hints are
        // made from the font as well, so updateGeometry() has the surrounding layout ask for them
        // again.
        forgetLayout();
        updateGeometry();
    }
    QWidget::changeEvent(event);
}

void PriceHistoryChart::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().brush(QPalette::Base));
    const Layout &layout = this->layout();

    if (m_series.articleName.isEmpty()) {
        painter.setPen(palette().color(QPalette::PlaceholderText));
        painter.drawText(rect().adjusted(Margin, Margin, -Margin, -Margin), Qt::AlignCenter | Qt::TextWordWrap,
                         NoArticleText);
    } else {
        painter.setPen(palette().color(QPalette::Text));
        painter.setFont(layout.titleFont);
        painter.drawText(layout.titleRect, Qt::AlignLeft | Qt::AlignVCenter, layout.title);
        // Back from the bold title: layout() measured the legend, amounts and dates in the plain
        // font.
        painter.setFont(font());
        paintLegend(painter, layout);
        if (!layout.plot.isEmpty()) {
            painter.setRenderHint(QPainter::Antialiasing);
            paintAxes(painter, layout);
            if (layout.anyAmount) {
                // The EK on top where the two lines cross.
                paintLine(painter, layout, HistoryPriceKind::Sales);
                paintLine(painter, layout, HistoryPriceKind::Purchase);
            } else {
                // The axes and dates are drawn even without an amount; this text then fills the
                // plot in place of the lines.
                painter.setPen(palette().color(QPalette::PlaceholderText));
                painter.drawText(layout.plot, Qt::AlignCenter | Qt::TextWordWrap, NoAmountText);
            }
        }
    }

    if (hasFocus()) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.backgroundColor = palette().color(QPalette::Base);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
}

void PriceHistoryChart::paintLegend(QPainter &painter, const Layout &layout) const
{
    const QFontMetricsF metrics(font());
    const qreal swatch = legendSwatchWidth(metrics);
    painter.save();
    // In a narrow chart a name may be wider than the legend's area, and is cut at the right
    // margin. restore() lifts the clip again, which would otherwise hide the plot.
    painter.setClipRect(layout.legendRect);
    painter.setRenderHint(QPainter::Antialiasing);
    for (const HistoryPriceKind kind : {HistoryPriceKind::Purchase, HistoryPriceKind::Sales}) {
        const QRectF &entry = layout.legendEntries[kind == HistoryPriceKind::Purchase ? 0 : 1];
        const qreal middle = entry.center().y();
        const QPen pen = linePen(kind);
        painter.setPen(pen);
        painter.drawLine(QPointF(entry.left(), middle), QPointF(entry.left() + swatch, middle));
        painter.setPen(Qt::NoPen);
        painter.setBrush(pen.color());
        drawMark(painter, kind, QPointF(entry.left() + swatch / 2, middle));
        painter.setPen(palette().color(QPalette::Text));
        // Starts after the swatch and its gap, with a spare pixel on the right, as the entry is
        // exactly as wide as its parts.
        painter.drawText(entry.adjusted(swatch + metrics.averageCharWidth(), 0, 1, 0), Qt::AlignLeft | Qt::AlignVCenter,
                         kindName(kind));
    }
    painter.restore();
}

void PriceHistoryChart::paintAxes(QPainter &painter, const Layout &layout) const
{
    const QRectF &plot = layout.plot;
    const QColor text = palette().color(QPalette::Text);
    const QFontMetricsF metrics(font());

    if (layout.anyAmount) {
        const AmountAxis &axis = layout.axis;
        for (qsizetype i = 0; i < axis.ticks.size(); ++i) {
            // The same scaling as for the marks in layout(); if the two differed, marks would sit
            // beside their amounts.
            const qreal y = plot.bottom() - plot.height() * (axis.ticks[i] - axis.low) / (axis.high - axis.low);
            painter.setPen(QPen(palette().color(QPalette::Mid), 1));
            painter.drawLine(QPointF(plot.left(), crisp(y)), QPointF(plot.right(), crisp(y)));
            painter.setPen(text);
            const QRectF label(Margin, y - metrics.height() / 2, plot.left() - TickLength - 2 - Margin, metrics.height());
            painter.drawText(label, Qt::AlignRight | Qt::AlignVCenter, axis.labels[i]);
        }
    }

    painter.setPen(QPen(text, 1));
    // Falls on the same pixel row as the lowest tick's line and is drawn later, so it covers that
    // line.
    const qreal axisY = crisp(plot.bottom());
    painter.drawLine(QPointF(plot.left(), axisY), QPointF(plot.right(), axisY));
    for (const Layout::DateLabel &label : layout.dateLabels) {
        // The tick stands at the list's own x, which need not be the label's middle, as a label
        // near the edge was moved inwards. Lists whose label was left out get no tick.
        const qreal x = crisp(layout.listX[label.list]);
        painter.drawLine(QPointF(x, axisY), QPointF(x, axisY + TickLength));
        painter.drawText(label.rect, Qt::AlignCenter, m_series.points[label.list].dateLabel);
    }
}

void PriceHistoryChart::paintLine(QPainter &painter, const Layout &layout, HistoryPriceKind kind) const
{
    const QList<std::optional<QPointF>> &marks = layout.marks(kind);
    // A list without an amount ends one stretch; the next amount starts another.
    QPainterPath path;
    bool joined = false;
    for (const std::optional<QPointF> &mark : marks) {
        if (!mark) {
            joined = false;
            continue;
        }
        if (joined)
            path.lineTo(*mark);
        else
            path.moveTo(*mark);
        // With amounts in lists 0, 1 and 3 but none in 2, a line joins 0 and 1, and list 3 shows
        // as a mark alone.
        joined = true;
    }
    const QPen pen = linePen(kind);
    painter.setPen(pen);
    // drawPath() would otherwise fill the area under the line's bends with the brush left by the
    // marks of the line before.
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    // Without an outline the marks keep the radius tipAt() reckons with, and the dashed pen does
    // not fray their edges.
    painter.setPen(Qt::NoPen);
    painter.setBrush(pen.color());
    for (const std::optional<QPointF> &mark : marks) {
        if (mark)
            drawMark(painter, kind, *mark);
    }
}
