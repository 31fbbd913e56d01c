#include "pricelist/compare/PriceComparison.h"

#include "pricelist/compare/ArticleKey.h"
#include "pricelist/table/GridColumns.h"
#include "pricelist/table/LargePages.h"
#include "pricelist/sort/ParallelSort.h"
#include "pricelist/sort/SortKeys.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <unordered_map>

namespace pricelist {

namespace {

constexpr std::string_view AddedText = "neu";
constexpr std::string_view RemovedText = "entfallen";
constexpr std::string_view PriceText = "Preis";
constexpr std::string_view SalesPriceText = "VK";
constexpr std::string_view ChangedText = "Text";

// The stop request is looked at after this many rows.
constexpr int RowsBetweenStopChecks = 16384;

// ---- Amounts read exactly ------------------------------------------------------------------

constexpr int MaxPercentDigits = 15;

// An amount as written: its significant digits as a whole number and how many of them are
// decimal places; trailing zeros of the decimal places do not count ("5,50" is 55 and 1).
struct ExactAmount
{
    std::int64_t digits = 0; // without sign
    int digitCount = 0;
    std::size_t scale = 0;
    bool negative = false;
};

// The digits of a cell priceAmount has read as an amount, so the text holds a sign, digits,
// at most one decimal comma, and dots, spaces and euro signs that do not count. nullopt past
// MaxPercentDigits significant digits.
std::optional<ExactAmount> exactAmount(std::string_view cell)
{
    ExactAmount amount;
    bool afterComma = false;
    std::size_t pendingZeros = 0; // zeros after the comma that only count if a digit follows
    for (const char c : cell) {
        if (c == '-') {
            amount.negative = true;
        } else if (c == ',') {
            afterComma = true;
        } else if (c >= '0' && c <= '9') {
            const int digit = c - '0';
            if (afterComma && digit == 0) {
                ++pendingZeros;
                continue;
            }
            if (afterComma) {
                amount.scale += pendingZeros + 1;
                if (amount.digitCount > 0) {
                    if (pendingZeros >= static_cast<std::size_t>(MaxPercentDigits - amount.digitCount))
                        return std::nullopt;
                    amount.digitCount += static_cast<int>(pendingZeros);
                    for (; pendingZeros > 0; --pendingZeros)
                        amount.digits *= 10;
                }
                pendingZeros = 0;
            } else if (amount.digitCount == 0 && digit == 0) {
                continue; // a leading zero
            }
            if (amount.digitCount == MaxPercentDigits)
                return std::nullopt;
            amount.digits = amount.digits * 10 + digit;
            ++amount.digitCount;
        }
    }
    if (amount.digits == 0)
        amount.scale = 0;
    return amount;
}

// `amount` with `scale` decimal places, if that has at most MaxPercentDigits digits.
std::optional<std::int64_t> scaledTo(const ExactAmount &amount, std::size_t scale)
{
    const std::size_t extra = scale - amount.scale;
    if (amount.digits == 0)
        return 0;
    if (extra > static_cast<std::size_t>(MaxPercentDigits - amount.digitCount))
        return std::nullopt;
    std::int64_t value = amount.digits;
    for (std::size_t i = 0; i < extra; ++i)
        value *= 10;
    return amount.negative ? -value : value;
}

// The same amount given as a whole number and its decimal places: its decimal places'
// trailing zeros dropped, as exactAmount drops them from a text. nullopt past
// MaxPercentDigits significant digits.
std::optional<ExactAmount> exactAmount(ScaledAmount scaled)
{
    ExactAmount amount;
    amount.negative = scaled.units < 0;
    std::uint64_t digits = amount.negative ? 0 - static_cast<std::uint64_t>(scaled.units) : static_cast<std::uint64_t>(scaled.units);
    std::size_t scale = static_cast<std::size_t>(std::max(scaled.scale, 0));
    for (; digits != 0 && scale > 0 && digits % 10 == 0; --scale)
        digits /= 10;
    if (digits == 0)
        return amount;
    for (std::uint64_t rest = digits; rest != 0; rest /= 10) {
        if (++amount.digitCount > MaxPercentDigits)
            return std::nullopt;
    }
    amount.digits = static_cast<std::int64_t>(digits);
    amount.scale = scale;
    return amount;
}

// (new - old) / |old| in tenths of a percent, rounded half away from zero; nullopt for an old
// amount of 0 or when lining up the decimal places takes more than MaxPercentDigits digits.
std::optional<std::int64_t> percentChange(const ExactAmount &newAmount, const ExactAmount &oldAmount)
{
    if (oldAmount.digits == 0)
        return std::nullopt;
    const std::size_t scale = std::max(newAmount.scale, oldAmount.scale);
    const std::optional<std::int64_t> newValue = scaledTo(newAmount, scale);
    const std::optional<std::int64_t> oldValue = scaledTo(oldAmount, scale);
    if (!newValue || !oldValue)
        return std::nullopt;
    // Both below 10^15: the difference times 1000 stays below 2 × 10^18.
    const std::int64_t difference = *newValue - *oldValue;
    const std::int64_t magnitude = (difference < 0 ? -difference : difference) * 1000;
    const std::int64_t base = *oldValue < 0 ? -*oldValue : *oldValue;
    std::int64_t tenths = magnitude / base;
    if ((magnitude % base) * 2 >= base)
        ++tenths;
    return difference < 0 ? -tenths : tenths;
}

// A vector of `size` zeros, in large pages where the system has them: the index and its
// arrays are tens of megabytes new to the process at every comparison, whose page faults
// otherwise cost as much as filling them.
template<typename T>
std::vector<T> zeroedVector(std::size_t size)
{
    std::vector<T> values;
    values.reserve(size);
    adviseLargePages(values.data(), size * sizeof(T));
    values.resize(size);
    return values;
}

// ---- Pairing -------------------------------------------------------------------------------

// The hash of every row's key, 0 for a row that is no article: one pass over the table in
// its order, so that the lookups that follow need not read the rows again.
std::vector<std::uint64_t> keyHashes(const PriceTable &table, int rowCount, const std::stop_token &stop)
{
    std::vector<std::uint64_t> hashes = zeroedVector<std::uint64_t>(static_cast<std::size_t>(rowCount));
    for (int row = 1; row < rowCount; ++row) {
        if (row % RowsBetweenStopChecks == 0 && stop.stop_requested())
            return {};
        const RowTexts cells = table.row(row);
        if (namesArticle(cells[NameColumn]))
            hashes[static_cast<std::size_t>(row)] = std::max<std::uint64_t>(hashOf(keyOf(cells)), 1);
    }
    return hashes;
}

// The older list's rows by key. Each key's slot knows its first row; the rows of a key are
// chained in list order, and the first row's entry of `m_pending` holds the next one still to
// be paired, so the k-th newer row of a key meets the k-th older one. Nothing is allocated
// per row.
//
// A slot is looked at in no order at all: with a million keys the slots are far larger than
// the processor's caches, and nearly every lookup would wait for memory. So the slots of the
// rows a little ahead are fetched while the current one is handled (Lookahead).
class OlderIndex
{
public:
    OlderIndex(const PriceTable &older, std::vector<std::uint64_t> olderHashes, const std::stop_token &stop)
        : m_older(older), m_hashes(std::move(olderHashes))
    {
        const std::vector<std::uint64_t> &hashes = m_hashes;
        const std::size_t rows = std::max<std::size_t>(hashes.size(), 1);
        std::size_t capacity = 16;
        while (capacity < rows * 2)
            capacity *= 2;
        m_slots = zeroedVector<Slot>(capacity);
        m_mask = capacity - 1;
        m_next = zeroedVector<std::uint32_t>(rows);
        m_pending = zeroedVector<std::uint32_t>(rows);
        for (std::size_t row = 1; row < hashes.size(); ++row) {
            if (row % RowsBetweenStopChecks == 0 && stop.stop_requested())
                return;
            if (row + Lookahead < hashes.size())
                prefetch(hashes[row + Lookahead]);
            if (hashes[row] != 0)
                add(static_cast<int>(row), hashes[row]);
        }
        // Every key's first row is the next to be paired.
        for (const Slot &slot : m_slots) {
            if (slot.first != 0)
                m_pending[slot.first] = slot.first;
        }
    }

    static constexpr std::size_t Lookahead = 16;

    // Fetches the slot of a key that will be looked up soon, unless the older row `guess` has
    // the key, which will then most likely be taken without a look at the slots.
    void prefetch(std::uint64_t hash, std::size_t guess = 0) const
    {
        if (guess == 0 || guess >= m_hashes.size() || m_hashes[guess] != hash)
            __builtin_prefetch(&m_slots[hash & m_mask]);
    }

    // The older row the next newer row with this key pairs with, or 0. `guess` is the row
    // most likely to be the one: the row after the one paired last, as two lists of one
    // supplier keep their order. When it is a key's first row not paired yet, it is taken
    // without a look at the slots.
    int take(const ArticleKey &key, std::uint64_t hash, int guess)
    {
        const auto guessed = static_cast<std::size_t>(guess);
        if (guessed < m_hashes.size() && m_hashes[guessed] == hash && m_pending[guessed] == guessed
            && sameKey(keyOf(m_older, guess), key)) {
            m_pending[guessed] = m_next[guessed];
            return guess;
        }
        const auto tag = static_cast<std::uint32_t>(hash >> 32);
        for (std::size_t at = hash & m_mask;; at = (at + 1) & m_mask) {
            const Slot &slot = m_slots[at];
            if (slot.first == 0)
                return 0;
            if (slot.tag != tag)
                continue;
            // The pending row has the slot's key, and usually is the row compared next anyway.
            std::uint32_t &pending = m_pending[slot.first];
            if (!sameKey(keyOf(m_older, static_cast<int>(pending != 0 ? pending : slot.first)), key))
                continue;
            const std::uint32_t row = pending;
            if (row != 0)
                pending = m_next[row];
            return static_cast<int>(row);
        }
    }

private:
    struct Slot
    {
        std::uint32_t tag = 0;   // the hash's high half
        std::uint32_t first = 0; // 0: an empty slot (row 0 holds the captions)
    };

    // Rows are added in list order. While adding, a key's entry of m_pending holds its last row.
    void add(int row, std::uint64_t hash)
    {
        const auto tag = static_cast<std::uint32_t>(hash >> 32);
        const auto at32 = static_cast<std::uint32_t>(row);
        for (std::size_t at = hash & m_mask;; at = (at + 1) & m_mask) {
            Slot &slot = m_slots[at];
            if (slot.first == 0) {
                slot = Slot{tag, at32};
                m_pending[at32] = at32;
                return;
            }
            if (slot.tag == tag && sameKey(keyOf(m_older, static_cast<int>(slot.first)), keyOf(m_older, row))) {
                std::uint32_t &last = m_pending[slot.first];
                m_next[last] = at32;
                last = at32;
                return;
            }
        }
    }

    const PriceTable &m_older;
    std::vector<std::uint64_t> m_hashes; // by older row, as keyHashes gives them
    std::vector<Slot> m_slots;
    std::size_t m_mask = 0;
    std::vector<std::uint32_t> m_next;    // by older row: the next row of the same key, or 0
    std::vector<std::uint32_t> m_pending; // by a key's first row
};

// ---- What changed --------------------------------------------------------------------------

struct Verdict
{
    Change change = Change::None;
    std::int64_t tenths = 0;
    int previousColumn = -1; // the older cell "Vorher" shows
};

Verdict judge(const RowTexts &newer, const RowTexts &older)
{
    if (newer[PurchasePriceColumn] != older[PurchasePriceColumn]) {
        const std::optional<std::int64_t> tenths = percentChangeTenths(newer[PurchasePriceColumn], older[PurchasePriceColumn]);
        if (tenths && *tenths != 0)
            return {*tenths > 0 ? Change::PriceUp : Change::PriceDown, *tenths, PurchasePriceColumn};
        return {Change::Price, 0, PurchasePriceColumn};
    }
    if (newer[SalesPriceColumn] != older[SalesPriceColumn]) {
        const std::optional<std::int64_t> tenths = percentChangeTenths(newer[SalesPriceColumn], older[SalesPriceColumn]);
        return {Change::SalesPrice, tenths ? *tenths : 0, SalesPriceColumn};
    }
    for (const int column : FreeTextColumns) {
        if (newer[static_cast<std::size_t>(column)] != older[static_cast<std::size_t>(column)])
            return {Change::Text, 0, -1};
    }
    return {};
}

void count(ChangeCounts &counts, Change change)
{
    switch (change) {
    case Change::None: break;
    case Change::Added: ++counts.added; break;
    case Change::Removed: ++counts.removed; break;
    case Change::PriceUp: ++counts.dearer; break;
    case Change::PriceDown: ++counts.cheaper; break;
    case Change::Price:
    case Change::SalesPrice:
    case Change::Text: ++counts.otherwise; break;
    }
}

} // namespace

ChangeMark markOf(Change change)
{
    switch (change) {
    case Change::None: return ChangeMark::None;
    case Change::PriceUp: return ChangeMark::Rise;
    case Change::PriceDown: return ChangeMark::Fall;
    case Change::Removed: return ChangeMark::Removed;
    case Change::Added:
    case Change::Price:
    case Change::SalesPrice:
    case Change::Text: break;
    }
    return ChangeMark::Other;
}

std::string comparisonSummary(std::string_view fileName, const ChangeCounts &counts)
{
    std::string text = "Vergleich mit ";
    text.append(fileName).append(": ");
    text.append(std::to_string(counts.added)).append(" neu, ");
    text.append(std::to_string(counts.dearer)).append(" teurer, ");
    text.append(std::to_string(counts.cheaper)).append(" billiger, ");
    text.append(std::to_string(counts.otherwise)).append(" sonst ge\xc3\xa4ndert, ");
    text.append(std::to_string(counts.removed)).append(" entfallen");
    return text;
}

std::optional<std::int64_t> percentChangeTenths(std::string_view newerCell, std::string_view olderCell)
{
    if (!priceAmount(newerCell) || !priceAmount(olderCell))
        return std::nullopt;
    const std::optional<ExactAmount> newAmount = exactAmount(newerCell);
    const std::optional<ExactAmount> oldAmount = exactAmount(olderCell);
    if (!newAmount || !oldAmount)
        return std::nullopt;
    return percentChange(*newAmount, *oldAmount);
}

std::optional<std::int64_t> percentChangeTenths(ScaledAmount newer, ScaledAmount older)
{
    const std::optional<ExactAmount> newAmount = exactAmount(newer);
    const std::optional<ExactAmount> oldAmount = exactAmount(older);
    if (!newAmount || !oldAmount)
        return std::nullopt;
    return percentChange(*newAmount, *oldAmount);
}

void appendPercentText(std::int64_t tenths, std::string &out)
{
    out.push_back(tenths < 0 ? '-' : '+');
    const std::uint64_t magnitude = tenths < 0 ? 0 - static_cast<std::uint64_t>(tenths) : static_cast<std::uint64_t>(tenths);
    out.append(std::to_string(magnitude / 10));
    out.push_back(',');
    out.push_back(static_cast<char>('0' + magnitude % 10));
    out.append(" %");
}

std::optional<PriceComparison> PriceComparison::compare(const PriceTable &newer, const PriceTable &older,
                                                        std::stop_token stop, int newerRowCount)
{
    PriceComparison result;
    const int newerRows = std::max(newerRowCount < 0 ? newer.rowCount() : std::min(newerRowCount, newer.rowCount()), 1);
    const int olderRows = std::max(older.rowCount(), 1);
    result.m_newerRowCount = newerRows;

    const std::vector<std::uint64_t> newerHashes = keyHashes(newer, newerRows, stop);
    if (stop.stop_requested())
        return std::nullopt;
    OlderIndex index(older, keyHashes(older, olderRows, stop), stop);
    if (stop.stop_requested())
        return std::nullopt;

    std::vector<bool> paired(static_cast<std::size_t>(olderRows), false);
    result.m_changes.assign(static_cast<std::size_t>(newerRows), Change::None);
    result.m_older = zeroedVector<std::uint32_t>(static_cast<std::size_t>(newerRows));
    PriceTable &added = result.m_addedColumns;
    RowTexts texts{};
    texts[ChangeField] = ChangeCaption;
    texts[PreviousPriceField] = PreviousPriceCaption;
    added.setRow(CaptionRow, texts);
    std::string percent;
    int lastPaired = 0;
    for (int row = 1; row < newerRows; ++row) {
        if (row % RowsBetweenStopChecks == 0 && stop.stop_requested())
            return std::nullopt;
        if (const std::size_t ahead = static_cast<std::size_t>(row) + OlderIndex::Lookahead; ahead < newerHashes.size())
            index.prefetch(newerHashes[ahead], static_cast<std::size_t>(lastPaired + 1) + OlderIndex::Lookahead);
        const std::uint64_t hash = newerHashes[static_cast<std::size_t>(row)];
        if (hash == 0)
            continue;
        const RowTexts newerCells = newer.row(row);
        const int olderRow = index.take(keyOf(newerCells), hash, lastPaired + 1);
        Change &change = result.m_changes[static_cast<std::size_t>(row)];
        if (olderRow == 0) {
            change = Change::Added;
            texts = RowTexts{};
            texts[ChangeField] = AddedText;
            added.setRow(row, texts);
            count(result.m_counts, change);
            continue;
        }
        paired[static_cast<std::size_t>(olderRow)] = true;
        lastPaired = olderRow;
        result.m_older[static_cast<std::size_t>(row)] = static_cast<std::uint32_t>(olderRow);
        const RowTexts olderCells = older.row(olderRow);
        const Verdict verdict = judge(newerCells, olderCells);
        change = verdict.change;
        count(result.m_counts, change);
        if (change == Change::None)
            continue;
        texts = RowTexts{};
        switch (change) {
        case Change::PriceUp:
        case Change::PriceDown:
            percent.clear();
            appendPercentText(verdict.tenths, percent);
            texts[ChangeField] = percent;
            result.m_percents.push_back(Percent{row, verdict.tenths});
            break;
        case Change::Price: texts[ChangeField] = PriceText; break;
        case Change::SalesPrice:
            percent.assign(SalesPriceText);
            if (verdict.tenths != 0) {
                percent.push_back(' ');
                appendPercentText(verdict.tenths, percent);
            }
            texts[ChangeField] = percent;
            break;
        case Change::Text: texts[ChangeField] = ChangedText; break;
        case Change::None:
        case Change::Added:
        case Change::Removed: break;
        }
        if (verdict.previousColumn >= 0)
            texts[PreviousPriceField] = olderCells[static_cast<std::size_t>(verdict.previousColumn)];
        added.setRow(row, texts);
    }

    texts = RowTexts{};
    texts[ChangeField] = RemovedText;
    for (int row = 1; row < olderRows; ++row) {
        if (row % RowsBetweenStopChecks == 0 && stop.stop_requested())
            return std::nullopt;
        if (!paired[static_cast<std::size_t>(row)] && namesArticle(older.cell(NameColumn, row))) {
            added.setRow(result.rowCount(), texts);
            result.m_removed.push_back(row);
            count(result.m_counts, Change::Removed);
        }
    }
    added.setRowCount(result.rowCount());
    return result;
}

Change PriceComparison::change(int gridRow) const
{
    if (gridRow < 0 || gridRow >= rowCount())
        return Change::None;
    if (gridRow >= m_newerRowCount)
        return Change::Removed;
    return m_changes[static_cast<std::size_t>(gridRow)];
}

int PriceComparison::olderRow(int gridRow) const
{
    if (gridRow < 0 || gridRow >= rowCount())
        return 0;
    if (gridRow >= m_newerRowCount)
        return m_removed[static_cast<std::size_t>(gridRow - m_newerRowCount)];
    return static_cast<int>(m_older[static_cast<std::size_t>(gridRow)]);
}

std::string_view PriceComparison::addedCell(int column, int gridRow) const
{
    if (column == PreviousPriceColumn)
        return previousPrice(gridRow);
    if (column == ChangeColumn)
        return changeText(gridRow);
    return {};
}

std::vector<int> PriceComparison::changedRows(const std::stop_token &stop) const
{
    std::vector<int> rows;
    for (std::size_t row = 1; row < m_changes.size(); ++row) {
        if (row % RowsBetweenStopChecks == 0 && stop.stop_requested())
            return {};
        if (m_changes[row] != Change::None)
            rows.push_back(static_cast<int>(row));
    }
    for (int row = m_newerRowCount; row < rowCount(); ++row)
        rows.push_back(row);
    return rows;
}

void appendRemovedRows(PriceTable &grid, const PriceTable &older, const PriceComparison &comparison)
{
    int gridRow = comparison.newerRowCount();
    for (const int olderRow : comparison.removedRows()) {
        RowTexts texts;
        for (int column = 0; column < ColumnCount; ++column)
            texts[static_cast<std::size_t>(column)] = older.cell(column, olderRow);
        grid.setRow(gridRow++, texts);
    }
    grid.setRowCount(comparison.rowCount());
}

namespace {

// A percent's place in "Änderung": by value, ties in grid row order.
struct PercentEntry
{
    std::int64_t tenths;
    int row;
    friend bool operator<(const PercentEntry &a, const PercentEntry &b)
    {
        return a.tenths != b.tenths ? a.tenths < b.tenths : a.row < b.row;
    }
};

} // namespace

ChangeSort::ChangeSort(const PriceComparison &comparison, const std::stop_token &stop, unsigned threads)
    : m_rowCount(comparison.rowCount())
{
    const std::vector<PriceComparison::Percent> &percents = comparison.percents();
    std::vector<PercentEntry> byValue;
    byValue.reserve(percents.size());
    for (const PriceComparison::Percent &percent : percents)
        byValue.push_back(PercentEntry{percent.tenths, percent.gridRow});
    if (!sortStoppable(byValue.data(), byValue.size(), stop, threads))
        return;
    m_percentRows.reserve(byValue.size());
    m_startsTieGroup.resize(byValue.size());
    for (std::size_t i = 0; i < byValue.size(); ++i) {
        m_percentRows.push_back(byValue[i].row);
        m_startsTieGroup[i] = i == 0 || byValue[i - 1].tenths != byValue[i].tenths;
    }

    // The other texts are few: "neu", "entfallen", "Preis", "Text" and a few hundred "VK …".
    // Each distinct text is ranked once by its key, and the rows are then put in rank order in
    // one pass, grid row order kept within a rank. A million rows of "neu" or "entfallen"
    // compared one with another took a second that nothing could stop.
    std::vector<std::string_view> texts;        // the distinct texts, in order of appearance
    std::vector<std::uint32_t> textOfRow;       // per grid row: 1 + the text's index, 0 for none
    textOfRow.assign(static_cast<std::size_t>(std::max(m_rowCount, 0)), 0);
    std::unordered_map<std::string_view, std::uint32_t> indexOfText;
    std::size_t emptyCount = 0;
    std::size_t textCount = 0;
    std::string_view lastText;
    std::uint32_t lastIndex = 0;
    for (int row = 1; row < m_rowCount; ++row) {
        if (row % RowsBetweenStopChecks == 0 && stop.stop_requested())
            return;
        const Change change = comparison.change(row);
        if (change == Change::None) {
            ++emptyCount;
            continue;
        }
        if (change == Change::PriceUp || change == Change::PriceDown)
            continue;
        const std::string_view text = comparison.changeText(row);
        // Long runs of one text (the gone articles) need no lookup each.
        if (lastIndex == 0 || text != lastText) {
            const auto [at, isNew] = indexOfText.try_emplace(text, static_cast<std::uint32_t>(texts.size() + 1));
            if (isNew)
                texts.push_back(text);
            lastText = text;
            lastIndex = at->second;
        }
        textOfRow[static_cast<std::size_t>(row)] = lastIndex;
        ++textCount;
    }

    // Texts of the same key share a rank, so that their rows stay in grid row order together.
    std::vector<std::pair<std::string, std::uint32_t>> keys; // key, 1 + text index
    keys.reserve(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i)
        keys.emplace_back(textSortKey(texts[i]), static_cast<std::uint32_t>(i + 1));
    std::sort(keys.begin(), keys.end());
    std::vector<std::uint32_t> rankOfText(texts.size() + 1, 0);
    std::vector<std::size_t> rankStart; // where each rank's rows begin in m_rest
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (i == 0 || keys[i].first != keys[i - 1].first)
            rankStart.push_back(0);
        rankOfText[keys[i].second] = static_cast<std::uint32_t>(rankStart.size());
    }
    std::vector<std::size_t> rankCount(rankStart.size() + 1, 0);
    for (int row = 1; row < m_rowCount; ++row) {
        if (row % RowsBetweenStopChecks == 0 && stop.stop_requested())
            return;
        if (const std::uint32_t text = textOfRow[static_cast<std::size_t>(row)])
            ++rankCount[rankOfText[text]];
    }
    std::size_t at = 0;
    for (std::size_t rank = 1; rank < rankCount.size(); ++rank) {
        rankStart[rank - 1] = at;
        at += rankCount[rank];
    }
    m_rest.assign(textCount + emptyCount, 0);
    std::size_t emptyAt = textCount;
    for (int row = 1; row < m_rowCount; ++row) {
        if (row % RowsBetweenStopChecks == 0 && stop.stop_requested()) {
            std::vector<int>().swap(m_rest);
            return;
        }
        if (const std::uint32_t text = textOfRow[static_cast<std::size_t>(row)])
            m_rest[rankStart[rankOfText[text] - 1]++] = row;
        else if (comparison.change(row) == Change::None)
            m_rest[emptyAt++] = row;
    }
    m_complete = true;
}

std::vector<int> percentsFirst(const std::vector<int> &percentRows, const std::vector<bool> &startsTieGroup,
                               const std::vector<int> &rest, int rowCount, SortDirection direction)
{
    std::vector<int> rows;
    rows.reserve(percentRows.size() + rest.size());
    switch (direction) {
    case SortDirection::FileOrder:
        rows.resize(static_cast<std::size_t>(std::max(rowCount - 1, 0)));
        std::iota(rows.begin(), rows.end(), 1);
        return rows;
    case SortDirection::Ascending:
        rows = percentRows;
        break;
    case SortDirection::Descending:
        // The tie groups in reverse, each keeping grid row order inside.
        for (std::size_t end = percentRows.size(); end > 0;) {
            std::size_t begin = end - 1;
            while (!startsTieGroup[begin])
                --begin;
            rows.insert(rows.end(), percentRows.begin() + static_cast<std::ptrdiff_t>(begin),
                        percentRows.begin() + static_cast<std::ptrdiff_t>(end));
            end = begin;
        }
        break;
    }
    rows.insert(rows.end(), rest.begin(), rest.end());
    return rows;
}

std::vector<int> ChangeSort::rows(SortDirection direction) const
{
    return percentsFirst(m_percentRows, m_startsTieGroup, m_rest, m_rowCount, direction);
}

ColumnSort previousPriceSort(const PriceComparison &comparison, const std::stop_token &stop, unsigned threads)
{
    return ColumnSort(comparison.addedColumns(), PriceComparison::PreviousPriceField, stop, threads);
}

} // namespace pricelist
