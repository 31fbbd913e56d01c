#pragma once

#include "pricelist/BackgroundCopy.h"
#include "pricelist/BackgroundSort.h"
#include "pricelist/RowOrder.h"
#include "pricelist/RowSearch.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <array>
#include <chrono>
#include <memory>
#include <optional>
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
    // A click on a column's caption: ascending, then descending, then the file's order. Every
    // click is a step, however quickly it follows the last; the caption shows the step at once,
    // and the rows follow when they are sorted, on another thread for a long list.
    void sortByColumn(int column);

    // While a list is being read, find and copy work on the rows read so far; the filter waits
    // for the end, and so does a caption click, which is kept until then. A new list forgets
    // any sort, running or waiting.
    void loadStarted();
    void loadFinished();

    // Ends the sort at work at once: the window is closing.
    void stopWork();
    // A sort or a copy is still at work on another thread.
    bool working() const { return m_sorting || m_copying; }

    // What the cells mark: the text in the find bar while it is open; empty otherwise.
    const pricelist::TextMatcher &marks() const;

    int sortColumn() const { return m_sortColumn; }
    pricelist::SortDirection sortDirection() const { return m_sortDirection; }

    // Lists up to this many rows are sorted and copied at the click, in one step: a thread
    // would only add its start to a few milliseconds.
    static constexpr int SortAtOnceRows = 20000;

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
    // Puts the shown sort and the filter into the model, keeping the current article if it
    // stays; `sorted` is the shown sort's order when it was made ready elsewhere.
    void applyOrder(std::optional<pricelist::RowOrder> sorted = std::nullopt);
    // Brings the rows to the clicked sort: at once, or by starting or keeping a sort at work.
    void sortAsClicked();
    void takeSort(pricelist::BackgroundSort::Result result);
    void stopSorting();
    // Looks at the work on other threads; runs every few milliseconds while there is some.
    void lookAtWork();
    void watchWork();
    void showBusyPointer();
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

    // As clicked, and shown by the captions' sort mark.
    int m_sortColumn = -1;
    pricelist::SortDirection m_sortDirection = pricelist::SortDirection::FileOrder;
    // As the rows are shown: behind the click while its sort is at work or a load runs.
    int m_shownColumn = -1;
    pricelist::SortDirection m_shownDirection = pricelist::SortDirection::FileOrder;
    // Each column sorted once per list, shared with a sort at work that makes the other direction.
    std::array<std::shared_ptr<const pricelist::ColumnSort>, pricelist::ColumnCount> m_sorts;
    std::unique_ptr<pricelist::BackgroundSort> m_sorting;
    std::shared_ptr<pricelist::BackgroundCopy> m_copying; // until its text is made
    QTimer m_workWatch;
    bool m_busyPointer = false;
    bool m_filterOn = false;
    bool m_loading = false;
};
