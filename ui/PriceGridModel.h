#pragma once

#include "pricelist/PriceTable.h"

#include <QAbstractTableModel>

// The price grid's cells for the view. Grid row 0 holds the captions and is shown as the
// view's header; grid rows 1 and up are the model's rows 0 and up.
//
// A load writes into table() with every line, but tells the view about it only in
// publish(), which the window calls as often as a person can see a change: announcing a
// million single-row insertions would cost more than reading the file.
class PriceGridModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit PriceGridModel(QObject *parent = nullptr);

    pricelist::PriceTable &table() { return m_table; }
    const pricelist::PriceTable &table() const { return m_table; }

    // Grid-level writes; they show at the next publish().
    void writeRow(int gridRow, const pricelist::RowTexts &texts);
    void setGridRowCount(int gridRowCount);
    // Empties every cell and goes back to the caption row and one empty data row, at once,
    // also on the screen.
    void clearCells();
    // Brings the view up to the table: new rows, changed cells and captions.
    void publish();

    static int modelRow(int gridRow) { return gridRow - 1; }
    static int gridRow(int modelRow) { return modelRow + 1; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // The screen text of a cell, decoded from its Windows-1252 bytes, at most `maxLength`
    // characters of it.
    QString cellText(int column, int gridRow, std::size_t maxLength = std::string_view::npos) const;

private:
    pricelist::PriceTable m_table;
    int m_publishedGridRows = 0;
    int m_firstChangedRow = -1; // grid rows written since the last publish()
    int m_lastChangedRow = -1;
};
