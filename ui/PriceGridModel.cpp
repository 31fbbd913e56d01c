/*
 * Feeds the view from a table of bytes while holding back news of writes. writeRow() and
 * setGridRowCount() change only the table, and publish() later announces the difference as
 * inserted, removed or changed rows. rowCount() answers from the published count, so the view does
 * not meet rows it has not been told of. clearCells() skips the waiting and resets the model. Text
 * is decoded when asked for, with grid row 0 serving as the header.
 */
#include "PriceGridModel.h"

#include "pricelist/Loader.h"
#include "pricelist/Windows1252.h"

#include <algorithm>

namespace {
constexpr int CaptionRow = 0;
// A header is one line: a caption longer than any screen is cut here rather than decoded whole.
constexpr std::size_t MaxCaptionLength = 4096;
// What a cell's text is, for anyone who asks the model rather than looks at the grid (a
// screen reader, say). The grid paints from the cell's bytes and is not limited by this.
constexpr std::size_t MaxReportedCellLength = 65536;
} // namespace

PriceGridModel::PriceGridModel(QObject *parent) : QAbstractTableModel(parent)
{
    m_table.setRowCount(pricelist::StartRowCount);
    m_publishedGridRows = m_table.rowCount();
}

void PriceGridModel::writeRow(int gridRow, const pricelist::RowTexts &texts)
{
    m_table.setRow(gridRow, texts);
    // Changes are kept as one span: writing rows 7 and 3 leaves 3 to 7, so publish() also
    // announces the rows between. The first row needs a test because -1, meaning none, would win
    // every min.
    m_firstChangedRow = m_firstChangedRow < 0 ? gridRow : std::min(m_firstChangedRow, gridRow);
    m_lastChangedRow = std::max(m_lastChangedRow, gridRow);
}

void PriceGridModel::setGridRowCount(int gridRowCount)
{
    m_table.setRowCount(gridRowCount);
}

void PriceGridModel::clearCells()
{
    beginResetModel();
    m_table.clearCells();
    m_table.setRowCount(pricelist::StartRowCount);
    m_publishedGridRows = m_table.rowCount();
    m_firstChangedRow = m_lastChangedRow = -1;
    endResetModel();
}

void PriceGridModel::publish()
{
    // The caption row counts even if the table has no rows, which keeps rowCount() from going
    // below 0.
    const int gridRows = std::max(m_table.rowCount(), 1);
    if (gridRows > m_publishedGridRows) {
        beginInsertRows({}, modelRow(m_publishedGridRows), modelRow(gridRows - 1));
        // Qt requires the count to change between begin and end: going from 2 to 5 grid rows,
        // rowCount() turns from 1 to 4 here.
        m_publishedGridRows = gridRows;
        endInsertRows();
    } else if (gridRows < m_publishedGridRows) {
        beginRemoveRows({}, modelRow(gridRows), modelRow(m_publishedGridRows - 1));
        m_publishedGridRows = gridRows;
        endRemoveRows();
    }

    if (m_firstChangedRow < 0)
        return;
    if (m_firstChangedRow == CaptionRow)
        emit headerDataChanged(Qt::Horizontal, 0, pricelist::ColumnCount - 1);
    // Captions were announced above. If only row 0 changed, the span becomes 1 to 0 and nothing is
    // emitted; the upper limit drops written rows that have since been removed.
    const int firstDataRow = std::max(m_firstChangedRow, CaptionRow + 1);
    const int lastDataRow = std::min(m_lastChangedRow, m_publishedGridRows - 1);
    if (firstDataRow <= lastDataRow)
        emit dataChanged(index(modelRow(firstDataRow), 0), index(modelRow(lastDataRow), pricelist::ColumnCount - 1),
                         {Qt::DisplayRole});
    m_firstChangedRow = m_lastChangedRow = -1;
}

int PriceGridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_publishedGridRows - 1;
}

int PriceGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : pricelist::ColumnCount;
}

QString PriceGridModel::cellText(int column, int gridRow, std::size_t maxLength) const
{
    // Cutting the bytes before decoding bounds the work; each byte gets one UTF-16 unit in the
    // string.
    const std::string_view bytes = m_table.cell(column, gridRow).substr(0, maxLength);
    QString text(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
    pricelist::decodeForScreen(bytes, reinterpret_cast<char16_t *>(text.data()));
    return text;
}

QVariant PriceGridModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid())
        return {};
    return cellText(index.column(), gridRow(index.row()), MaxReportedCellLength);
}

QVariant PriceGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    return cellText(section, CaptionRow, MaxCaptionLength);
}

Qt::ItemFlags PriceGridModel::flags(const QModelIndex &index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}
