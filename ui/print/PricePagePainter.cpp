#include "print/PricePagePainter.h"

#include "history/PriceSparkline.h"

#include "grid/CellColours.h"
#include "pricelist/table/GridGeometry.h"

#include "pricelist/table/GridColumns.h"
#include "pricelist/Windows1252.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QLineF>
#include <QPainter>
#include <QPalette>

#include <algorithm>
#include <cmath>

namespace {

constexpr int Units = PricePagePainter::UnitsPerInch;
// The grid's rows are a quarter of an inch high on a 96 dpi screen; paper takes a fifth, as
// spreadsheets print, which puts about fifty rows on a page.
constexpr int RowHeight = Units / 5;
constexpr int ScreenDpi = 96;
// Cell borders: a fine grey line, a quarter of a printer's point.
constexpr int BorderWidth = 4;
const QColor BorderColour(160, 160, 160);
const QColor PlainTextColour(0, 0, 0);
// The ellipsis that ends a cut text: "…" is byte 0x85 in Windows-1252.
constexpr unsigned char EllipsisByte = 0x85;
// The columns are measured from at most this many of the printed rows, spread evenly over
// them, and from the longest texts of the table by bytes. Measuring every row of a million
// would hold the window's thread for a good part of a second whenever a print or the preview
// starts; measuring page by page would give each page columns of its own. A sample spread
// over the list and its longest texts give the columns of nearly every list exactly, and the
// page count, which depends on no width, stays exact whatever the sample misses.
constexpr int MeasuredRows = 8000;

// The grid's font at the same size on paper. A pixel size, unlike a point size, means the same
// on every device, so the preview on the screen and the printer lay out alike.
QFont printFont(const QFont &gridFont)
{
    QFont font = gridFont;
    const qreal points = gridFont.pointSizeF() > 0 ? gridFont.pointSizeF() : gridFont.pixelSize() * 72.0 / ScreenDpi;
    font.setPixelSize(std::max(1, int(std::lround(points * Units / 72.0))));
    return font;
}

} // namespace

PricePagePainter::PricePagePainter(const pricelist::PriceTable &table, pricelist::PrintedRows rows,
                                   const QFont &gridFont, const QPaintDevice *device, QString fileName, QDate date,
                                   const QPageLayout &pageLayout,
                                   std::shared_ptr<const pricelist::ComparedLists> compared,
                                   std::shared_ptr<const pricelist::HistoryColumns> history)
    : m_table(table), m_compared(std::move(compared)), m_history(std::move(history)), m_rows(std::move(rows)), m_fileName(std::move(fileName)),
      m_date(date.toString(QStringLiteral("dd.MM.yyyy"))), m_font(printFont(gridFont)), m_widths(m_font, device),
      m_inset(grid::CellTextInset * Units / ScreenDpi),
      m_paper(pageLayout.fullRectPixels(Units)), m_printable(pageLayout.paintRectPixels(Units)),
      m_layout(pricelist::PageGeometry{}, 0)
{
    const QFontMetricsF metrics(m_font);
    m_ascent = metrics.ascent();
    m_textHeight = metrics.height();
    m_rowHeight = std::max(RowHeight, int(std::ceil(m_textHeight)) + 2 * m_inset);
    m_layout = pricelist::PageLayout(
        pricelist::PageGeometry{m_printable.height(), m_rowHeight, m_rowHeight, m_rowHeight, m_rowHeight}, m_rows.count());
    const std::vector<pricelist::ColumnClaim> claims = measureColumns();
    m_columnWidths = pricelist::shareColumnWidths(claims, m_printable.width());
    m_textsFitWhole = pricelist::columnsFitWhole(claims, m_printable.width());
    const QPalette palette = QApplication::palette();
    m_captionFace = palette.color(QPalette::Active, QPalette::Button);
    m_captionText = palette.color(QPalette::Active, QPalette::ButtonText);
}

std::string_view PricePagePainter::cell(int column, int gridRow) const
{
    if (m_history && column >= pricelist::ColumnCount)
        return m_history->addedCell(column, gridRow);
    if (!m_compared)
        return m_table.cell(column, gridRow);
    const pricelist::PriceComparison &comparison = m_compared->comparison;
    if (column >= pricelist::ColumnCount)
        return comparison.addedCell(column, gridRow);
    if (gridRow >= comparison.newerRowCount())
        return m_compared->older.cell(column, comparison.olderRow(gridRow));
    return m_table.cell(column, gridRow);
}

pricelist::ChangeMark PricePagePainter::mark(int gridRow) const
{
    if (m_compared)
        return m_compared->comparison.mark(gridRow);
    return m_history ? m_history->mark(gridRow) : pricelist::ChangeMark::None;
}

void PricePagePainter::paintTrend(QPainter &painter, int gridRow, const QRect &cell) const
{
    const std::vector<std::optional<double>> trend = m_history->trend(m_table, gridRow);
    if (trend.empty())
        return;
    const QPen pen = painter.pen();
    const int margin = std::max(1, m_rowHeight / 8);
    // About the thickness of the letters' strokes beside it.
    const qreal lineWidth = std::max<qreal>(1, m_textHeight / 12);
    paintPriceSparkline(&painter, cell.adjusted(m_inset, margin, -m_inset, -margin), QList(trend.begin(), trend.end()),
                        RiseColour, FallColour, PlainTextColour, lineWidth);
    painter.setPen(pen);
}

std::vector<pricelist::ColumnClaim> PricePagePainter::measureColumns() const
{
    const int columns = m_compared || m_history ? pricelist::ComparedColumnCount : pricelist::ColumnCount;
    const std::array<std::int64_t, 256> &advances = m_widths.scaledAdvances();
    // No column is wider than the page: a text need not be measured past it.
    const std::int64_t cap = std::int64_t(std::max(m_printable.width(), 0)) * TextWidths::Scale;
    std::vector<std::int64_t> widest(std::size_t(columns), 0);
    const auto measure = [&](int column, std::string_view text) {
        std::int64_t &width = widest[std::size_t(column)];
        width = std::max(width, pricelist::cappedTextWidth(text, advances, cap));
    };
    for (int column = 0; column < columns; ++column)
        measure(column, cell(column, pricelist::CaptionRow));
    const std::vector<std::int64_t> captions = widest;
    // "Verlauf" holds no text; its line gets the room of a price.
    if (m_history)
        measure(pricelist::TrendColumn, "9.999,99 \x80 ");

    const int count = m_rows.count();
    const int step = std::max(1, (count + MeasuredRows - 1) / MeasuredRows);
    for (int printed = 0; printed < count; printed += step) {
        const int gridRow = m_rows.gridRow(printed);
        for (int column = 0; column < columns; ++column)
            measure(column, cell(column, gridRow));
    }
    if (step > 1) {
        // Texts of rows that may not be printed make a column wider than needed at worst.
        const auto measureLongest = [&](const pricelist::PriceTable &table, int tableColumn, int column) {
            for (const pricelist::PriceTable::LongCell &longest : table.longestCells(tableColumn))
                if (longest.row > 0 && longest.row < table.rowCount())
                    measure(column, table.cell(tableColumn, longest.row));
        };
        for (int column = 0; column < pricelist::ColumnCount; ++column) {
            measureLongest(m_table, column, column);
            if (m_compared)
                measureLongest(m_compared->older, column, column);
        }
        if (m_history)
            measureLongest(m_history->texts, pricelist::HistoryColumns::SinceField, pricelist::SinceChangeColumn);
        if (m_compared) {
            const pricelist::PriceTable &added = m_compared->comparison.addedColumns();
            measureLongest(added, pricelist::PriceComparison::PreviousPriceField, pricelist::PreviousPriceColumn);
            measureLongest(added, pricelist::PriceComparison::ChangeField, pricelist::ChangeColumn);
        }
    }

    std::vector<pricelist::ColumnClaim> claims;
    const auto units = [&](std::int64_t scaled) {
        return (scaled + TextWidths::Scale - 1) / TextWidths::Scale + 2 * std::int64_t(m_inset);
    };
    for (int column = 0; column < columns; ++column)
        claims.push_back({units(widest[std::size_t(column)]), units(captions[std::size_t(column)]),
                          pricelist::isFreeTextColumn(column)});
    return claims;
}

QString PricePagePainter::footerText(int page) const
{
    return QStringLiteral("Seite %1 von %2").arg(page + 1).arg(pageCount());
}

void PricePagePainter::paintCellText(QPainter &painter, std::string_view windows1252, int left, int width,
                                     int top) const
{
    if (windows1252.empty())
        return;
    const std::int64_t scale = TextWidths::Scale;
    const pricelist::ElidedText elided = pricelist::elideText(
        windows1252, m_widths.scaledAdvances(), std::int64_t(width - 2 * m_inset) * scale, m_widths.scaledAdvance(EllipsisByte));
    const std::string_view shown = windows1252.substr(0, elided.length);
    QString text(qsizetype(shown.size() + (elided.ellipsis ? 1 : 0)), Qt::Uninitialized);
    auto *characters = reinterpret_cast<char16_t *>(text.data());
    pricelist::decodeForScreen(shown, characters);
    if (elided.ellipsis)
        characters[shown.size()] = pricelist::screenCharacter(EllipsisByte);
    if (text.isEmpty())
        return;
    const qreal baseline = top + (m_rowHeight - m_textHeight) / 2 + m_ascent;
    painter.drawText(QPointF(left + m_inset, baseline), text);
}

void PricePagePainter::paintPage(QPainter &painter, int page) const
{
    painter.save();
    painter.setFont(m_font);
    const int width = m_printable.width();
    const QFontMetricsF metrics(m_font);
    const qreal lineBaseline = (m_rowHeight - m_textHeight) / 2 + m_ascent;

    // The header line: whose list, and when it was printed.
    painter.setPen(PlainTextColour);
    const qreal dateWidth = metrics.horizontalAdvance(m_date);
    const qreal nameRoom = std::max<qreal>(0, width - dateWidth - 4 * m_inset);
    painter.drawText(QPointF(0, lineBaseline), metrics.elidedText(m_fileName, Qt::ElideRight, nameRoom));
    painter.drawText(QPointF(width - dateWidth, lineBaseline), m_date);

    // The captions, on the grid's caption face.
    const int captionTop = m_layout.captionTop();
    const int columns = int(m_columnWidths.size());
    painter.fillRect(QRect(0, captionTop, width, m_rowHeight), m_captionFace);
    painter.setPen(m_captionText);
    int left = 0;
    for (int column = 0; column < columns; ++column) {
        paintCellText(painter, cell(column, 0), left, m_columnWidths[std::size_t(column)], captionTop);
        left += m_columnWidths[std::size_t(column)];
    }

    // The rows, each column in its colour.
    const std::vector<int> gridRows = pricelist::gridRowsOnPage(m_layout, m_rows, page);
    const bool marked = m_compared || m_history;
    for (int column = 0; column < columns; ++column) {
        painter.setPen(cellTextColour(column, pricelist::ChangeMark::None, PlainTextColour));
        int x = 0;
        for (int c = 0; c < column; ++c)
            x += m_columnWidths[std::size_t(c)];
        for (std::size_t i = 0; i < gridRows.size(); ++i) {
            if (m_history && column == pricelist::TrendColumn) {
                paintTrend(painter, gridRows[i],
                           QRect(x, m_layout.rowTop(int(i)), m_columnWidths[std::size_t(column)], m_rowHeight));
                continue;
            }
            if (marked)
                painter.setPen(cellTextColour(column, mark(gridRows[i]), PlainTextColour));
            paintCellText(painter, cell(column, gridRows[i]), x, m_columnWidths[std::size_t(column)],
                          m_layout.rowTop(int(i)));
        }
    }

    // The cell borders, all in one go.
    const int bottom = m_layout.rowTop(int(gridRows.size()));
    std::vector<QLineF> borders;
    borders.reserve(gridRows.size() + std::size_t(columns) + 4);
    for (int y = captionTop; y <= bottom; y += m_rowHeight)
        borders.emplace_back(0, y, width, y);
    left = 0;
    for (int column = 0; column <= columns; ++column) {
        borders.emplace_back(left, captionTop, left, bottom);
        if (column < columns)
            left += m_columnWidths[std::size_t(column)];
    }
    painter.setPen(QPen(BorderColour, BorderWidth));
    painter.drawLines(borders.data(), int(borders.size()));

    // The footer, in the middle of the page's foot.
    painter.setPen(PlainTextColour);
    const QString footer = footerText(page);
    painter.drawText(QPointF((width - metrics.horizontalAdvance(footer)) / 2, m_layout.footerTop() + lineBaseline), footer);
    painter.restore();
}
