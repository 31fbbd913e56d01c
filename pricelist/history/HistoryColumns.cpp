/*
 * Turns a read history into two added grid columns, with their texts, sort data and width, and
 * answers the grid's questions about single rows. The constructor works in a fixed order, as the
 * sort data, texts and width build on the since values, and it sets the completeness flag last, so
 * an early return leaves the object incomplete.
 */
#include "pricelist/history/HistoryColumns.h"

#include <string>
#include <utility>

namespace pricelist {

namespace {
constexpr int RowsBetweenStopChecks = 16384;
}

HistoryColumns::HistoryColumns(std::shared_ptr<const PriceHistory> readHistory, const PriceTable &shown,
                               const std::stop_token &stop, const TextAdvances &advances)
    : history(std::move(readHistory))
{
    since = SinceColumn::make(*history, shown, stop);
    if (!since)
        return;
    sinceSort.emplace(*since, stop);
    if (!sinceSort->complete())
        return;

    const int rows = since->rowCount();
    texts.setRowCount(rows);
    RowTexts captions{};
    captions[TrendField] = TrendCaption;
    const std::string sinceCaption = std::string(SinceCaption) + ' ' + history->lists().front().label;
    captions[SinceField] = sinceCaption;
    texts.setRow(CaptionRow, captions);
    std::string text;
    // Only the since field is ever filled here, so below its caption the trend column gets no
    // text; its amounts come from trend().
    RowTexts cells{};
    for (int row = 1; row < rows; ++row) {
        if (row % RowsBetweenStopChecks == 0 && stop.stop_requested())
            return;
        if (since->kind(row) == SinceColumn::Kind::Empty)
            continue;
        text = since->text(row);
        cells[SinceField] = text;
        texts.setRow(row, cells);
    }
    widestSince = widestCell(texts, SinceField, advances, stop);
    // Asked once more because a stop may have cut the measuring short.
    m_complete = !stop.stop_requested();
}

std::string_view HistoryColumns::addedCell(int column, int gridRow) const
{
    if (gridRow < 0 || gridRow >= texts.rowCount())
        return {};
    if (column == TrendColumn)
        return texts.cell(TrendField, gridRow);
    if (column == SinceChangeColumn)
        return texts.cell(SinceField, gridRow);
    return {};
}

ChangeMark HistoryColumns::mark(int gridRow) const
{
    if (!since)
        return ChangeMark::None;
    // Only the sign counts: 25 tenths give Rise, -3 give Fall and 0 gives None.
    switch (since->kind(gridRow)) {
    case SinceColumn::Kind::Empty: return ChangeMark::None;
    case SinceColumn::Kind::New: return ChangeMark::Other;
    case SinceColumn::Kind::Percent:
        return since->tenths(gridRow) > 0   ? ChangeMark::Rise
               : since->tenths(gridRow) < 0 ? ChangeMark::Fall
                                            : ChangeMark::None;
    }
    return ChangeMark::None;
}

std::vector<std::optional<double>> HistoryColumns::trend(const PriceTable &shown, int gridRow) const
{
    std::vector<std::optional<double>> amounts;
    if (gridRow <= 0 || gridRow >= history->rowCount())
        return amounts;
    const std::vector<HistoryPoint> points = history->points(shown, gridRow);
    amounts.reserve(points.size());
    // Points without a held purchase keep their place as nullopt: held 10, not held, held 12
    // becomes 10, nullopt, 12.
    for (const HistoryPoint &point : points)
        amounts.push_back(point.purchase.held ? point.purchase.amount : std::nullopt);
    return amounts;
}

} // namespace pricelist
