#include "grid/PriceGridView.h"

#include "pricelist/table/GridGeometry.h"
#include "grid/PriceGridHeader.h"
#include "grid/PriceGridModel.h"

#include <QAccessible>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPainter>
#include <QStyledItemDelegate>

namespace {

class PriceCellDelegate : public QStyledItemDelegate
{
public:
    explicit PriceCellDelegate(PriceGridView *view) : QStyledItemDelegate(view), m_view(view) { }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        TGridDrawState state;
        if (option.state & QStyle::State_Selected)
            state |= GridDrawFlag::gdSelected;
        if ((option.state & QStyle::State_HasFocus) && m_view->hasFocus())
            state |= GridDrawFlag::gdFocused;

        // Selected rows keep the active highlight even while another window has the focus.
        const QBrush background = state.testFlag(GridDrawFlag::gdSelected)
                                      ? option.palette.brush(QPalette::Active, QPalette::Highlight)
                                      : option.palette.brush(QPalette::Active, QPalette::Base);
        painter->fillRect(option.rect, background);

        if (const auto &drawCell = m_view->drawCellHandler()) {
            painter->save();
            drawCell(index.column(), m_view->priceModel()->gridRow(index.row()), option.rect, state, *painter);
            painter->restore();
        }

        if (state.testFlag(GridDrawFlag::gdFocused)) {
            QStyleOptionFocusRect focus;
            focus.initFrom(m_view);
            focus.rect = option.rect;
            focus.backgroundColor = background.color();
            m_view->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, m_view);
        }
    }

private:
    PriceGridView *m_view;
};

} // namespace

PriceGridView::PriceGridView(QWidget *parent) : QTableView(parent)
{
    setHorizontalHeader(new PriceGridHeader(this));
    setItemDelegate(new PriceCellDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(false);
    setWordWrap(false);
    setTextElideMode(Qt::ElideNone);
    setCornerButtonEnabled(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);

    setUpRowHeader(verticalHeader());

    QHeaderView *captions = horizontalHeader();
    captions->setSectionResizeMode(QHeaderView::Interactive);
    captions->setDefaultSectionSize(grid::DefaultColumnWidth);
    captions->setMinimumSectionSize(1);
    captions->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    captions->setTextElideMode(Qt::ElideNone);
    captions->setSectionsClickable(false);
    captions->setHighlightSections(false);
    captions->setStretchLastSection(false);
    captions->setFixedHeight(RowHeight);
}

void PriceGridView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange)
        m_cellPainter.fontChanged();
    QTableView::changeEvent(event);
}

void PriceGridView::setUpRowHeader(QHeaderView *rows)
{
    rows->hide();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setMinimumSectionSize(1);
    rows->setDefaultSectionSize(RowHeight);
}

void PriceGridView::renewRowHeader()
{
    auto *rows = new QHeaderView(Qt::Vertical, this);
    setUpRowHeader(rows);
    setVerticalHeader(rows); // the old one goes
}

void PriceGridView::setPriceModel(PriceGridModel *model)
{
    m_model = model;
    m_cellPainter.setModel(model);
    setModel(model);
    // The captions mark no selected column. Given the grid's selection, the header would ask
    // at every repaint whether each column is wholly selected, which Qt answers by walking
    // every row: with a million rows selected that held the window for a sixth of a second.
    horizontalHeader()->setSelectionModel(new QItemSelectionModel(model, horizontalHeader()));
    // Assistive technology keeps the cells it was told of by their place in the table; a new
    // order of the rows comes as changed cells, so it is told to take them all afresh.
    connect(model, &PriceGridModel::rowsReordered, this, [this] {
        if (!QAccessible::isActive())
            return;
        QAccessibleTableModelChangeEvent event(this, QAccessibleTableModelChangeEvent::ModelReset);
        QAccessible::updateAccessibility(&event);
    });
    connect(model, &PriceGridModel::marksChanged, viewport(), qOverload<>(&QWidget::update));
    // The gone articles have left the grid, before anyone else hears of it; a new list empties
    // the grid anyway.
    connect(model, &PriceGridModel::comparisonEnded, this, [this] {
        if (!m_model->loading())
            renewRowHeader();
    });
    selectFirstDataRow();
}

void PriceGridView::selectFirstDataRow()
{
    if (m_model && m_model->rowCount() > 0)
        setCurrentIndex(m_model->index(0, 0));
}

void PriceGridView::makeRowCurrent(int shownRow)
{
    if (!m_model || shownRow < 0 || shownRow >= m_model->rowCount())
        return;
    const QModelIndex current = currentIndex();
    const QModelIndex target = m_model->index(shownRow, current.isValid() ? current.column() : 0);
    selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(target);
}

int PriceGridView::currentGridRow() const
{
    const QModelIndex current = currentIndex();
    return current.isValid() && m_model ? m_model->gridRow(current.row()) : -1;
}

void PriceGridView::selectionChanged(const QItemSelection &selected, const QItemSelection &deselected)
{
    // Qt's table view tells assistive technology of the first cell a change selects or
    // deselects, and finds it by listing every cell of the change first: for all rows of a
    // long list that is seconds and gigabytes. The first cell of the first range is that cell.
    if (QAccessible::isActive()) {
        const auto tell = [this](const QItemSelection &change, QAccessible::Event type) {
            if (change.isEmpty() || !change.constFirst().isValid())
                return;
            const QModelIndex first = change.constFirst().topLeft();
            // The table's children are counted row by row, a row and a column for the headers
            // first, as Qt's accessible table counts them.
            const int captionRow = horizontalHeader() ? 1 : 0;
            const int rowHeader = verticalHeader() ? 1 : 0;
            QAccessibleEvent event(this, type);
            event.setChild((first.row() + captionRow) * (model()->columnCount() + rowHeader) + first.column() + rowHeader);
            QAccessible::updateAccessibility(&event);
        };
        tell(selected, QAccessible::SelectionAdd);
        tell(deselected, QAccessible::SelectionRemove);
    }
    QAbstractItemView::selectionChanged(selected, deselected);
}
