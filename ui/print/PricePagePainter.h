#pragma once

#include "grid/TextWidths.h"

#include "pricelist/compare/BackgroundComparison.h"
#include "pricelist/history/HistoryColumns.h"
#include "pricelist/print/PageLayout.h"
#include "pricelist/table/PriceTable.h"

#include <QColor>
#include <QDate>
#include <QFont>
#include <QPageLayout>
#include <QRect>
#include <QString>

#include <memory>
#include <vector>

class QPaintDevice;
class QPainter;

// Draws the printed pages of the price list, one at a time, for the printer and the preview
// alike: the header line (the list's file name, the date), the captions, the page's rows in
// the grid's order and column colours with cell borders, and "Seite N von M" at the bottom.
// It works in units of its own, UnitsPerInch to the inch, whatever the device: the printer
// and the preview only scale the painter. Nothing is kept per page, so any page of a million
// rows is drawn as quickly as the first.
class PricePagePainter
{
public:
    static constexpr int UnitsPerInch = 1200;

    // `table` must keep its cells while pages are drawn; `gridFont` is the grid's font, laid
    // out as `device` (the printer) lays it out, so that the columns are as wide as the texts
    // will be on its paper. With `compared`, the pages show the compared grid: its gone
    // articles (taken from the older list, so that a newer comparison in the grid meanwhile
    // changes no page) and its two added columns. With `history` instead, the pages show a
    // price history's two columns, "Verlauf" drawn as on the screen.
    PricePagePainter(const pricelist::PriceTable &table, pricelist::PrintedRows rows, const QFont &gridFont,
                     const QPaintDevice *device, QString fileName, QDate date, const QPageLayout &pageLayout,
                     std::shared_ptr<const pricelist::ComparedLists> compared = nullptr,
                     std::shared_ptr<const pricelist::HistoryColumns> history = nullptr);

    int pageCount() const { return m_layout.pageCount(); }
    // The sheet and the part of it that is printed on, in units.
    QSize paperSize() const { return m_paper.size(); }
    QRect printableRect() const { return m_printable; }
    const std::vector<int> &columnWidths() const { return m_columnWidths; }
    // Whether every column has the width of its widest text: false when a text is cut.
    bool textsFitWhole() const { return m_textsFitWhole; }

    // Draws page `page` (0-based) with the painter's origin at the printable area's top-left
    // corner and one unit to the painter's unit.
    void paintPage(QPainter &painter, int page) const;

    // The text of the footer of page `page` (0-based).
    QString footerText(int page) const;

private:
    void paintCellText(QPainter &painter, std::string_view windows1252, int left, int width, int top) const;
    std::string_view cell(int column, int gridRow) const;
    pricelist::ChangeMark mark(int gridRow) const;
    void paintTrend(QPainter &painter, int gridRow, const QRect &cell) const;
    std::vector<pricelist::ColumnClaim> measureColumns() const;

    const pricelist::PriceTable &m_table;
    std::shared_ptr<const pricelist::ComparedLists> m_compared;
    std::shared_ptr<const pricelist::HistoryColumns> m_history;
    pricelist::PrintedRows m_rows;
    QString m_fileName;
    QString m_date;
    QFont m_font;
    TextWidths m_widths;
    qreal m_ascent = 0;
    qreal m_textHeight = 0;
    int m_inset = 0;
    int m_rowHeight = 0;
    QRect m_paper;
    QRect m_printable;
    pricelist::PageLayout m_layout;
    std::vector<int> m_columnWidths;
    bool m_textsFitWhole = true;
    QColor m_captionFace;
    QColor m_captionText;
};
