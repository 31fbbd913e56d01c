#pragma once

#include "pricelist/find/RowSearch.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <optional>
#include <vector>

class FindBar;
class PriceGridModel;
class PriceGridView;

// Finding text in the grid: the find bar's text and its matching rows, the steps from match to
// match and "Nur Treffer zeigen". What the cells mark and the rows the filter lets through are
// handed to the grid's model, which the order of rows and the painting read them from. A count
// that would hold the window longer than a keystroke goes on in slices between events.
class FindController : public QObject
{
    Q_OBJECT

public:
    FindController(PriceGridView *grid, FindBar *bar, QObject *parent);

    void openFindBar();
    void closeFindBar();
    void findNext() { step(true); }
    void findPrevious() { step(false); }

    // The shown rows or their order have changed: the current row's place among the matches
    // is another, and a wrap notice is stale.
    void orderChanged();

private:
    // What the model announces. The matches are counted again for new rows (a comparison
    // begins or ends), in a comparison's two columns too while the grid shows one. While a list
    // is being read, find works on the rows read so far; the filter waits for the end.
    void comparisonChanged();
    void loadStarted();
    void loadFinished();
    // The cells mark the text in the find bar while it is open; nothing otherwise.
    void showMarks();
    void textChanged(const QString &text);
    // "Nur Treffer zeigen" was switched; the bar keeps whether it is on.
    void onlyMatchesToggled();
    void step(bool forward);
    // Brings the matching rows up to every row read so far, or as far as it gets by the
    // deadline; true once they are complete.
    bool updateMatches(std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max());
    // Adds the rows that match only in a comparison's columns, once the count is complete.
    void addComparedColumnMatches();
    // One more slice of a new text's count, between events.
    void countOn();
    void forgetMatches();
    // Makes the first match from m_firstMatchFrom on current, once the count is complete.
    void goToFirstMatch();
    // A load has put more rows on screen: the count takes them in, so that it says what the
    // screen shows.
    void rowsPublished();
    // Hands the matching rows to the order of rows while they are all that is shown, once
    // their count is complete.
    void updateFilter();
    bool filtering() const;
    // The first matching shown row after `shownRow` (forward) or before it, wrapping round;
    // -1 if none. `inclusive` lets `shownRow` itself count.
    int nextMatch(int shownRow, bool forward, bool inclusive, bool &wrapped) const;
    void showResult();
    void repaintCells();

    PriceGridView *m_grid;
    PriceGridModel *m_model;
    FindBar *m_bar;

    bool m_hasText = false;     // the field holds text
    bool m_unmatchable = false; // ... that Windows-1252 cannot hold, so nothing matches
    std::vector<int> m_matches; // grid rows, in file order
    pricelist::MatchCount m_count; // how far m_matches has got
    bool m_comparedColumnsCounted = false;
    // A new text whose first match was not near the current row: found once the count is done,
    // from this shown row on.
    int m_firstMatchFrom = -1;
    QString m_wrapNotice;       // shown until the next step
    QTimer m_counting;          // goes on with a count that would take longer than a keystroke should
    std::optional<bool> m_stepWhenCounted; // F3 (true) or Shift+F3 asked for during the count
};
