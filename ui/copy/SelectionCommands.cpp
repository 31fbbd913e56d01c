#include "copy/SelectionCommands.h"

#include "grid/PriceGridModel.h"
#include "grid/PriceGridView.h"

#include "pricelist/copy/CopyText.h"
#include "pricelist/sort/RowOrder.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QMimeData>

namespace {

// Copied rows on the clipboard. Their text is made on another thread from the moment of the
// copy and handed out (copied) only when a program asks for it, which waits for the rest of
// the text if it asks early; setting the clipboard asks for nothing.
class CopiedRows : public QMimeData
{
public:
    explicit CopiedRows(std::shared_ptr<pricelist::BackgroundCopy> copy) : m_copy(std::move(copy)) { }

    bool hasFormat(const QString &mimeType) const override { return formats().contains(mimeType); }
    QStringList formats() const override
    {
        return {QStringLiteral("text/plain;charset=utf-8"), QStringLiteral("text/plain")};
    }

protected:
    QVariant retrieveData(const QString &mimeType, QMetaType type) const override
    {
        if (!hasFormat(mimeType))
            return {};
        const std::string &utf8 = m_copy->text();
        if (type.id() == QMetaType::QString)
            return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
        return QByteArray(utf8.data(), qsizetype(utf8.size()));
    }

private:
    std::shared_ptr<pricelist::BackgroundCopy> m_copy;
};

} // namespace

SelectionCommands::SelectionCommands(PriceGridView *grid, QObject *parent)
    : QObject(parent), m_grid(grid), m_model(grid->priceModel())
{
    connect(m_model, &PriceGridModel::rowsAboutToChange, this, &SelectionCommands::finishCopy);
}

SelectionCommands::~SelectionCommands() = default;

void SelectionCommands::copySelection()
{
    std::vector<std::pair<int, int>> shownRanges;
    for (const QItemSelectionRange &range : m_grid->selectionModel()->selection())
        shownRanges.emplace_back(range.top(), range.bottom());
    if (shownRanges.empty())
        return;
    std::shared_ptr<pricelist::BackgroundCopy> copy;
    const bool loading = m_model->loading();
    if (loading || m_model->table().rowCount() <= CopyAtOnceRows + 1) {
        // During a load the table is written meanwhile: the rows read so far are copied here
        // and now, as a short list is.
        if (loading)
            m_model->catchUp();
        const std::vector<int> rows = pricelist::gridRowsOf(std::move(shownRanges), m_model->rowOrder().rows());
        const pricelist::PriceComparison *comparison = m_model->comparison();
        const pricelist::HistoryColumns *history = m_model->historyColumns().get();
        std::string text = comparison ? pricelist::copiedText(m_model->table(), *comparison, rows)
                           : history  ? pricelist::copiedText(m_model->table(), *history, rows)
                                      : pricelist::copiedText(m_model->table(), rows);
        if (text.empty())
            return; // an empty file: nothing to copy
        copy = std::make_shared<pricelist::BackgroundCopy>(std::move(text));
    } else {
        // The copy holds the comparison or history it reads, as it holds the table.
        const std::shared_ptr<const pricelist::ComparedLists> &lists = m_model->comparedLists();
        std::shared_ptr<const pricelist::PriceComparison> comparison;
        if (lists)
            comparison = std::shared_ptr<const pricelist::PriceComparison>(lists, &lists->comparison);
        m_copyReports.startJob();
        copy = std::make_shared<pricelist::BackgroundCopy>(m_model->sharedTable(), std::move(shownRanges),
                                                           m_model->rowOrder().rows(), std::move(comparison),
                                                           m_copyReports.report([this] { copyDone(); }),
                                                           m_model->historyColumns());
        m_copying = copy;
        m_busyPointer.show(true);
        emit workingChanged();
    }
    QGuiApplication::clipboard()->setMimeData(new CopiedRows(std::move(copy)));
}

void SelectionCommands::finishCopy()
{
    if (!m_copying)
        return;
    m_copying->text();
    copyDone();
}

void SelectionCommands::copyDone()
{
    if (!m_copying || !m_copying->done())
        return;
    m_copying.reset(); // the clipboard keeps the text
    m_copyReports.dropJob();
    m_busyPointer.show(false);
    emit workingChanged();
}

void SelectionCommands::selectAll()
{
    if (m_model->loading())
        m_model->catchUp();
    m_grid->selectAll();
}
