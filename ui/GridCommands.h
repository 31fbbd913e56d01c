#pragma once

#include "pricelist/RowOrder.h"
#include "pricelist/RowSearch.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <array>
#include <chrono>
#include <memory>
#include <vector>

class FindBar;
class PriceGridModel;
class PriceGridView;

// The commands of the "Bearbeiten" menu and the captions' sort clicks: finding text, showing
// only the matching rows, sorting by a column, copying rows and selecting all of them. It
// remembers what these need between steps (the text and its matching rows, the sort of each
// column) and hands the resulting order of rows to the grid's model, keeping the current
// article current and in view whatever the order.
class GridCommands : public QObject
{
    Q_OBJECT

public:
    GridCommands(PriceGridView *grid, FindBar *bar, QObject *parent);
    ~GridCommands() override;

    void openFindBar();
    void closeFindBar();
    void findNext() { step(true); }
    void findPrevious() { step(false); }
    void copySelection();
    void selectAll();
    // A click on a column's caption: ascending, then descending, then the file's order.
    void sortByColumn(int column);

    // While a list is being read, find and copy work on the rows read so far; sorting and
    // the filter wait for the end.
    void loadStarted();
    void loadFinished();

    // What the cells mark: the text in the find bar while it is open; empty otherwise.
    const pricelist::TextMatcher &marks() const;

    int sortColumn() const { return m_sortColumn; }
    pricelist::SortDirection sortDirection() const { return m_sortDirection; }

private:
    void textChanged(const QString &text);
    void onlyMatchesToggled(bool on);
    void step(bool forward);
    // Brings the matching rows up to every row read so far, or as far as it gets by the
    // deadline; true once they are complete.
    bool updateMatches(std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max());
    // One more slice of a new text's count, between events.
    void countOn();
    void forgetMatches();
    // Makes the first match from m_firstMatchFrom on current, once the count is complete.
    void goToFirstMatch();
    // A load has put more rows on screen: the count takes them in, so that it says what the
    // screen shows.
    void rowsPublished();
    // Puts the sort and the filter into the model, keeping the current article if it stays.
    void applyOrder();
    bool filtering() const;
    int currentGridRow() const;
    void makeCurrent(int shownRow);
    // The first matching shown row after `shownRow` (forward) or before it, wrapping round;
    // -1 if none. `inclusive` lets `shownRow` itself count.
    int nextMatch(int shownRow, bool forward, bool inclusive, bool &wrapped) const;
    void showResult();
    void showSortIndicator();
    void repaintCells();

    PriceGridView *m_grid;
    PriceGridModel *m_model;
    FindBar *m_bar;

    bool m_hasText = false;     // the field holds text
    bool m_unmatchable = false; // ... that Windows-1252 cannot hold, so nothing matches
    pricelist::TextMatcher m_matcher;
    std::vector<int> m_matches; // grid rows, in file order
    pricelist::MatchCount m_count; // how far m_matches has got
    // A new text whose first match was not near the current row: found once the count is done,
    // from this shown row on.
    int m_firstMatchFrom = -1;
    QString m_wrapNotice;       // shown until the next step
    QTimer m_counting;          // goes on with a count that would take longer than a keystroke should

    int m_sortColumn = -1;
    pricelist::SortDirection m_sortDirection = pricelist::SortDirection::FileOrder;
    std::array<std::unique_ptr<pricelist::ColumnSort>, pricelist::ColumnCount> m_sorts; // each column sorted once per list
    bool m_filterOn = false;
    bool m_loading = false;
};
