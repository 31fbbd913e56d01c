#pragma once

#include "common/BusyPointer.h"
#include "common/JobReports.h"

#include "pricelist/sort/BackgroundSort.h"
#include "pricelist/sort/RowOrder.h"
#include "pricelist/WindowSteps.h"

#include <QObject>

#include <array>
#include <memory>
#include <optional>
#include <vector>

class PriceGridModel;
class PriceGridView;

// Which rows the grid shows, in which order: the caption clicks' sort and the filters the
// grid's model holds (the find's "Nur Treffer zeigen", the comparison's "Nur Änderungen
// zeigen"), composed in one place and handed to the model, the current article kept current
// and in view whatever the order. Long sorts run on another thread; the grid changes when they
// are done, in one step. It listens to the model: while a list is being read, the filters wait
// for the end, and so does a caption click, which is kept until then; a new list forgets any
// sort, running or waiting; new rows or columns (a comparison begins or ends) are sorted again.
class RowOrderController : public QObject
{
    Q_OBJECT

public:
    RowOrderController(PriceGridView *grid, QObject *parent);
    ~RowOrderController() override;

    // A click on a column's caption: ascending, then descending, then the file's order. Every
    // click is a step, however quickly it follows the last; the caption shows the step at once,
    // and the rows follow when they are sorted, on another thread for a long list.
    void sortByColumn(int column);
    int sortColumn() const { return m_sortColumn; }
    pricelist::SortDirection sortDirection() const { return m_sortDirection; }

    // Ends the sort at work at once: the window is closing.
    void stopWork();
    // A sort, or the rows to show, still at work on another thread.
    bool working() const { return m_sorting != nullptr || m_composing != nullptr; }

    // Lists up to this many rows are sorted at the click, in one step.
    static constexpr int SortAtOnceRows = pricelist::AtOnceRows;

signals:
    // The shown rows or their order have changed, and the current row is where it belongs.
    void orderChanged();
    // working() has changed.
    void workingChanged();

private:
    // Puts the shown sort and the filters into the model, keeping the current article if it
    // stays; `ready` is the shown sort's order when it was made ready elsewhere. Where they
    // have to be composed first, a long list's rows are composed on another thread and shown
    // when they are ready.
    void applyOrder(std::optional<pricelist::RowOrder> ready = std::nullopt, int article = -1);
    // What the shown rows are made of, held for another thread.
    pricelist::BackgroundOrder::Compose composer(std::optional<pricelist::RowOrder> ready) const;
    void showComposed(pricelist::RowOrder order, int article);
    // Makes `article` current where it is shown (-1: the current one), or the next shown one.
    void keepArticle(int article);
    // The composing at work is done.
    void takeComposed();
    void stopComposing();
    // Brings the rows to the clicked sort: at once, or by starting or keeping a sort at work.
    void sortAsClicked();
    void takeSort(pricelist::BackgroundSort::Result result);
    void stopSorting();
    // The sort at work is done.
    void sortDone();
    void showSortIndicator();
    // What the model announces.
    void loadStarted();
    void loadFinished();
    void filtersChanged();
    // The sorts of the rows as they were are no longer of use, and one at work stops now; the
    // current article is kept for when the rows have changed.
    void rowsChanging();
    // The clicked sort is made again for the new rows, or ends if its column is gone.
    void rowsChanged();

    PriceGridView *m_grid;
    PriceGridModel *m_model;

    // As clicked, and shown by the captions' sort mark.
    int m_sortColumn = -1;
    pricelist::SortDirection m_sortDirection = pricelist::SortDirection::FileOrder;
    // As the rows are shown: behind the click while its sort is at work or a load runs.
    int m_shownColumn = -1;
    pricelist::SortDirection m_shownDirection = pricelist::SortDirection::FileOrder;
    // Each column of the list sorted once, shared with a sort at work that makes the other
    // direction; a comparison's two columns come sorted with it.
    std::array<std::shared_ptr<const pricelist::ColumnSort>, pricelist::ColumnCount> m_sorts;
    std::unique_ptr<pricelist::BackgroundSort> m_sorting;
    JobReports m_sortReports{this};
    std::unique_ptr<pricelist::BackgroundOrder> m_composing;
    int m_composedArticle = -1; // the article to keep current once the composed rows are shown
    JobReports m_composeReports{this};
    BusyPointer m_busyPointer;

    int m_articleToKeep = -1; // current while the rows change
};
