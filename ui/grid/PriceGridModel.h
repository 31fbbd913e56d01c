#pragma once

#include "pricelist/compare/BackgroundComparison.h"
#include "pricelist/history/HistoryColumns.h"
#include "pricelist/table/PriceTable.h"
#include "pricelist/sort/RowOrder.h"
#include "pricelist/find/RowSearch.h"

#include <QAbstractTableModel>

#include <functional>
#include <memory>
#include <vector>

// What the price grid shows, and the one owner of it: the table, whether a list is being read,
// the comparison or the price history's columns, the rows the find marks and the rows the filters let through, the order of
// the shown rows, and when the view hears of changes. Everything that acts on the grid (find,
// order, copy, comparison, print, export) reads it here and listens to its signals rather than
// to each other, and only this class writes the table.
//
// Grid row 0 holds the captions and is shown as the view's header; the model's rows are the
// shown data rows, which rowOrder() maps to grid rows: in file order shown row i is grid row
// i + 1, sorted or filtered any grid row may be anywhere. Everything that turns a row of the
// view into an article (painting, find, copy, selection) goes through that one mapping.
//
// A load writes into the table with every line, but tells the view about it only in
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

    const pricelist::PriceTable &table() const { return *m_table; }
    // The table for work that may outlive this list (a copy whose text is made on another
    // thread): clearCells() leaves a table held here as it is and starts a new one.
    std::shared_ptr<const pricelist::PriceTable> sharedTable() const { return m_table; }

    void setGridRowCount(int gridRowCount);
    // The table lent to a load's own thread, which writes the list's rows into it while
    // loading(); the only way to write the table other than through this class.
    pricelist::PriceTable &tableForLoad() { return *m_table; }
    // Grid rows written into the table by someone else (a load's own thread): they show at the
    // next publish() like rows written here.
    void rowsWritten(int firstGridRow, int lastGridRow);
    // Empties every cell and goes back to the caption row and one empty data row, at once,
    // also on the screen.
    void clearCells();
    // Brings the view up to the table: new rows, changed cells and captions. The load's way
    // only, at its pace; anyone else asks for catchUp().
    void publish();
    // Rows of a running load that were read but are not shown yet are wanted on the screen
    // now (by a step to a match, a copy, Ctrl+A): the load brings the screen up to date at once.
    void catchUp() { emit catchUpRequested(); }

    // A list is being read: from loadStarted() to loadFinished().
    bool loading() const { return m_loading; }
    // The list shown was read to its end (not stopped, cut short or failed), and none is
    // being read.
    bool listComplete() const { return m_listComplete; }
    // The list shown, or being read: its absolute path; empty before the first.
    const QString &listPath() const { return m_listPath; }
    // A load of the list at `path` begins: the comparison leaves the grid and the filters end,
    // then loadStarted() tells everyone else. This is the one place that orders what happens
    // at a load's start.
    void beginLoad(const QString &path);
    // It has ended; `complete` if the list was read to its end.
    void endLoad(bool complete);
    // An older list is being read for a comparison.
    bool olderListReading() const { return m_olderListReading; }
    void setOlderListReading(bool reading);

    // What the commands on the shown list may do now; commandsChanged() tells when an answer
    // may have changed. A command busy with its own work says no to itself besides.
    bool mayPrint() const { return holdsArticles() && !m_loading; }
    bool mayExport() const { return mayPrint() && !m_olderListReading; }
    bool mayCompare() const { return m_listComplete && !m_olderListReading; }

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

    // Shows the compared grid of `lists` in place of the list alone or an earlier comparison:
    // the gone articles (`removedRows`, lent by the older list's table) behind the list's rows,
    // "Vorher" and "Änderung" after its six columns.
    void showComparison(std::shared_ptr<const pricelist::ComparedLists> lists,
                        pricelist::PriceTable::LentRows removedRows);
    // Goes back to the list alone.
    void endComparison();
    const pricelist::PriceComparison *comparison() const { return m_lists ? &m_lists->comparison : nullptr; }
    const std::shared_ptr<const pricelist::ComparedLists> &comparedLists() const { return m_lists; }
    // Shows the price history's two columns after the list's six, in place of a comparison
    // (which ends) or an earlier history.
    void showHistory(std::shared_ptr<const pricelist::HistoryColumns> columns);
    // Takes them out again.
    void endHistory();
    const std::shared_ptr<const pricelist::HistoryColumns> &historyColumns() const { return m_history; }

    // The two columns after the list's six as a table, a comparison's or a history's (see
    // their addedColumns and texts), for the functions that work on tables; nullptr while
    // the grid shows the list alone.
    const pricelist::PriceTable *addedColumns() const;
    // How a row is coloured: a comparison's change, or the rise or fall since a history's
    // earliest list.
    pricelist::ChangeMark mark(int gridRow) const;
    // The bytes of any shown cell, the two added columns included.
    std::string_view cell(int column, int gridRow) const;

    // The filters on the shown rows: the find's matching rows ("Nur Treffer zeigen") and the
    // comparison's changed rows ("Nur Änderungen zeigen"), each nullptr while it is off. Held
    // here, so that work on another thread may keep them as long as it needs.
    void setMatchFilter(std::shared_ptr<const std::vector<int>> gridRows);
    const std::shared_ptr<const std::vector<int>> &matchFilter() const { return m_matchFilter; }
    void setChangeFilter(bool on);
    const std::vector<int> *changeFilter() const { return m_changesOnly && m_lists ? &m_lists->changedRows : nullptr; }
    bool filtering() const { return m_matchFilter || changeFilter(); }

    // What the find looks for (empty while nothing is), and whether the cells mark it: while
    // the find bar is open.
    void setFindText(pricelist::TextMatcher text);
    const pricelist::TextMatcher &findText() const { return m_findText; }
    void setMarksShown(bool shown);
    // What the cells mark as found.
    const pricelist::TextMatcher &marks() const { return m_marksShown ? m_findText : m_noMarks; }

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

    // A list begins to be read into the grid, which the load clears next; the comparison has
    // already left it and the filters are off.
    void loadStarted();
    // The load has ended, in whichever way.
    void loadFinished();
    // The grid's rows and columns are about to change (a comparison or history begins or
    // ends): work that reads them stops or finishes now.
    void rowsAboutToChange();
    // They have changed; comparisonStarted(), comparisonEnded(), historyStarted() or
    // historyEnded() came first.
    void rowsChanged();
    // The grid shows a comparison; `replaced` is the one it showed before, if any, for whoever
    // frees it: freeing an older list's hundreds of megabytes takes a while.
    void comparisonStarted(std::shared_ptr<const pricelist::ComparedLists> replaced);
    // The grid no longer shows a comparison; `ended` is the one it showed, as above.
    void comparisonEnded(std::shared_ptr<const pricelist::ComparedLists> ended);
    // The grid shows a history's columns; `replaced` is the one it showed before, if any.
    void historyStarted(std::shared_ptr<const pricelist::HistoryColumns> replaced);
    // The grid no longer shows them; `ended` the history that it showed, for whoever frees it.
    void historyEnded(std::shared_ptr<const pricelist::HistoryColumns> ended);
    // A filter was set, changed or turned off.
    void filtersChanged();
    // The find's marks have changed: the cells show them.
    void marksChanged();
    // mayPrint(), mayExport() or mayCompare() may answer otherwise now.
    void commandsChanged();
    // catchUp() was asked for.
    void catchUpRequested();

private:
    void changeOrder(pricelist::RowOrder order);
    // Puts the two added columns in or takes them out, as `lists` or `history` (at most one of
    // them) ask.
    void setAddedColumns(std::shared_ptr<const pricelist::ComparedLists> lists,
                         std::shared_ptr<const pricelist::HistoryColumns> history);
    // The compared grid goes back to the list alone: the added columns go, the gone articles'
    // rows are given back. Returns the comparison for comparisonEnded().
    std::shared_ptr<const pricelist::ComparedLists> removeComparison();
    // What a compared row was in the older list, for a tooltip; empty for other rows.
    QString olderRowText(int gridRow) const;
    // What "Verlauf" draws, for its tooltip and for a screen reader: the Einkaufspreis's
    // amounts in date order, "4,95 → 5,10 → 5,49".
    QString trendText(int gridRow) const;

    std::shared_ptr<pricelist::PriceTable> m_table = std::make_shared<pricelist::PriceTable>();
    std::shared_ptr<const pricelist::ComparedLists> m_lists;
    std::shared_ptr<const pricelist::HistoryColumns> m_history;
    pricelist::RowOrder m_order;
    int m_publishedGridRows = 0;
    int m_firstChangedRow = -1; // grid rows written since the last publish()
    int m_lastChangedRow = -1;
    bool m_loading = false;
    bool m_listComplete = false;
    QString m_listPath;
    std::shared_ptr<const std::vector<int>> m_matchFilter;
    bool m_changesOnly = false;
    pricelist::TextMatcher m_findText;
    const pricelist::TextMatcher m_noMarks;
    bool m_marksShown = false;
    bool m_olderListReading = false;
};
