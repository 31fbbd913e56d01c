#pragma once

#include "grid/PriceCellPainter.h"

#include "pricelist/table/GridColumns.h"

#include <QTableView>

#include <functional>

class PriceGridModel;
class QHeaderView;

// The price grid: whole-row selection, a caption row as the header, no editing. Every data
// cell gets its background from the grid and its text from the draw-cell handler, so the
// handler decides the text's colour; the grid's own cell painter draws it as the grid shows
// it, for the handler to hand the cell to.
class PriceGridView : public QTableView
{
    Q_OBJECT

public:
    // Column, grid row (1 and up), cell rectangle, state and painter; draws the cell's text.
    using DrawCellHandler = std::function<void(int, int, const QRect &, TGridDrawState, QPainter &)>;

    explicit PriceGridView(QWidget *parent = nullptr);

    void setPriceModel(PriceGridModel *model);
    PriceGridModel *priceModel() const { return m_model; }
    void setDrawCellHandler(DrawCellHandler handler) { m_drawCell = std::move(handler); }
    const DrawCellHandler &drawCellHandler() const { return m_drawCell; }
    const PriceCellPainter &cellPainter() const { return m_cellPainter; }

    // Makes the first data row the current, highlighted row, as in a fresh grid.
    void selectFirstDataRow();
    // Makes a shown row the current, highlighted row in the current column, and scrolls to it.
    void makeRowCurrent(int shownRow);
    // The grid row of the current row; -1 if there is none.
    int currentGridRow() const;

    // Typing a letter does not jump to a matching row: that would read every cell of a list
    // that may have a million rows, and the grid never offered it.
    void keyboardSearch(const QString &) override { }

    static constexpr int RowHeight = 24;

protected:
    void changeEvent(QEvent *event) override;
    void setUpRowHeader(QHeaderView *rows);
    void selectionChanged(const QItemSelection &selected, const QItemSelection &deselected) override;

private:
    // Qt's row header keeps room for the most rows it ever had, eight bytes a row, also once
    // they are gone: after the gone articles of a comparison, millions of rows, have left the
    // grid, a new header gives that back.
    void renewRowHeader();

    PriceGridModel *m_model = nullptr;
    DrawCellHandler m_drawCell;
    PriceCellPainter m_cellPainter{*this};
};
