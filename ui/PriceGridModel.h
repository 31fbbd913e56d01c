#pragma once

#include "pricelist/BackgroundComparison.h"
#include "pricelist/PriceTable.h"
#include "pricelist/RowOrder.h"

#include <QAbstractTableModel>

#include <functional>
#include <memory>
#include <vector>

// The price grid's cells for the view. Grid row 0 holds the captions and is shown as the
// view's header; the model's rows are the shown data rows, which rowOrder() maps to grid rows:
// in file order shown row i is grid row i + 1, sorted or filtered any grid row may be anywhere.
// Everything that turns a row of the view into an article (painting, find, copy, selection)
// goes through that one mapping.
//
// A load writes into table() with every line, but tells the view about it only in
// publish(), which the window calls as often as a person can see a change: announcing a
// million single-row insertions would cost more than reading the file.
class PriceGridModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit PriceGridModel(QObject *parent = nullptr);

    // The grid holds an article. Every article has a name, as a line without one is passed
    // over; an empty grid has only its one empty row.
    bool holdsArticles() const
    {
        return m_table->rowCount() > 1 && pricelist::namesArticle(m_table->cell(pricelist::NameColumn, 1));
    }

    pricelist::PriceTable &table() { return *m_table; }
    const pricelist::PriceTable &table() const { return *m_table; }
    // The table for work that may outlive this list (a copy whose text is made on another
    // thread): clearCells() leaves a table held here as it is and starts a new one.
    std::shared_ptr<const pricelist::PriceTable> sharedTable() const { return m_table; }

    // Grid-level writes; they show at the next publish().
    void writeRow(int gridRow, const pricelist::RowTexts &texts);
    // The same in slices (PriceTable::setRow); false if `betweenSlices` stopped it.
    bool writeRow(int gridRow, const pricelist::RowTexts &values, const pricelist::RowTexts &tails,
                  const pricelist::PriceTable::BetweenSlices &betweenSlices);
    void setGridRowCount(int gridRowCount);
    // Grid rows written into table() by someone else (a load's own thread): they show at the
    // next publish() like rows written here.
    void rowsWritten(int firstGridRow, int lastGridRow);
    // Empties every cell and goes back to the caption row and one empty data row, at once,
    // also on the screen.
    void clearCells();
    // Brings the view up to the table: new rows, changed cells and captions.
    void publish();

    // The grid row a row of the view shows, and back (-1 where it is not shown).
    int gridRow(int shownRow) const { return m_order.gridRow(shownRow); }
    int shownRow(int gridRow) const { return m_order.shownRow(gridRow); }
    const pricelist::RowOrder &rowOrder() const { return m_order; }
    // Grid rows the view knows of, the caption row included: a load writes ahead of this.
    int publishedGridRows() const { return m_publishedGridRows; }
    // Shows exactly these data rows in this order, or every row in file order. Persistent
    // indexes follow their article, or become invalid if it is no longer shown. The caller
    // clears the selection first and restores what it wants of it: the view cannot keep a
    // million-row one cheaply, and a selected range's corners would follow their articles
    // apart.
    void showRows(std::vector<int> gridRows);
    // The same with the order made ready elsewhere (its inverse map built on another thread).
    void showOrder(pricelist::RowOrder order);
    void showFileOrder();

    // The compared grid: the table holds the gone articles behind the list's rows already
    // (lent by the older list's table), and "Vorher" and "Änderung" come after the six columns. nullptr
    // goes back to the six columns; the caller sets the table's rows back and publishes.
    void setComparison(std::shared_ptr<const pricelist::ComparedLists> lists);
    const pricelist::PriceComparison *comparison() const { return m_lists ? &m_lists->comparison : nullptr; }
    const std::shared_ptr<const pricelist::ComparedLists> &comparedLists() const { return m_lists; }
    // The bytes of any shown cell, the two compared columns included.
    std::string_view cell(int column, int gridRow) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // The screen text of a cell, decoded from its Windows-1252 bytes, at most `maxLength`
    // characters of it.
    QString cellText(int column, int gridRow, std::size_t maxLength = std::string_view::npos) const;

signals:
    // The same rows are shown in another order, told to the view as changed cells: whatever
    // keeps cells by their place, rather than by their index, takes them afresh.
    void rowsReordered();

private:
    void changeOrder(pricelist::RowOrder order);
    // What a compared row was in the older list, for a tooltip; empty for other rows.
    QString olderRowText(int gridRow) const;

    std::shared_ptr<pricelist::PriceTable> m_table = std::make_shared<pricelist::PriceTable>();
    std::shared_ptr<const pricelist::ComparedLists> m_lists;
    pricelist::RowOrder m_order;
    int m_publishedGridRows = 0;
    int m_firstChangedRow = -1; // grid rows written since the last publish()
    int m_lastChangedRow = -1;
};
