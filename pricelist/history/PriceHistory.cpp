#include "pricelist/history/PriceHistory.h"

#include "pricelist/PacedReport.h"
#include "pricelist/compare/ArticleKey.h"
#include "pricelist/compare/PriceComparison.h"
#include "pricelist/read/LineFormat.h"
#include "pricelist/read/LineReader.h"
#include "pricelist/sort/SortKeys.h"
#include "pricelist/table/GridColumns.h"
#include "pricelist/table/LargePages.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <ctime>
#include <new>
#include <numeric>
#include <span>
#include <stdexcept>
#include <thread>
#include <utility>

namespace pricelist {

namespace {

// The stop request is looked at after this many rows or lines; progress is counted as often.
constexpr int StepRows = 16384;
constexpr long long StepLines = 4096;

constexpr std::string_view MissingText = "fehlt";
constexpr std::string_view NoPriceText = "ohne Preis";
constexpr std::string_view NewText = "neu";

// ---- The shown list's keys -----------------------------------------------------------------

// The shown list's rows by key, for the lines of the older lists to find their row. Kept small,
// for it lies beside a dozen lists' prices: buckets of one cache line, each twelve one-byte tags
// (a part of the key's hash, 0 for an empty slot) and the twelve slots' values, filled to about
// three quarters; a lookup reads one line and compares keys only where a tag matches. A value is
// the key's row, or, for a key the shown list repeats, Group plus the index of its rows in list
// order.
class ShownIndex
{
public:
    static constexpr std::uint32_t Group = 0x80000000u;

    ShownIndex(const PriceTable &shown, int rowCount, const std::stop_token &stop) : m_shown(shown)
    {
        std::vector<std::uint64_t> hashes(static_cast<std::size_t>(std::max(rowCount, 0)), 0);
        std::size_t articles = 0;
        for (int row = 1; row < rowCount; ++row) {
            if (row % StepRows == 0 && stop.stop_requested())
                return;
            if (namesArticle(shown.cell(NameColumn, row))) {
                hashes[static_cast<std::size_t>(row)] = hashOf(keyOf(shown, row));
                ++articles;
            }
        }
        m_buckets.resize(articles / 9 + 1);
        std::vector<std::pair<std::uint32_t, std::uint32_t>> repeated; // first row, later row
        for (int row = 1; row < rowCount; ++row) {
            if (row % StepRows == 0 && stop.stop_requested())
                return;
            const std::uint64_t hash = hashes[static_cast<std::size_t>(row)];
            if (hash == 0 && !namesArticle(shown.cell(NameColumn, row)))
                continue;
            std::uint32_t &value = slot(keyOf(shown, row), hash, true);
            if (value == 0)
                value = static_cast<std::uint32_t>(row);
            else
                repeated.emplace_back(value, static_cast<std::uint32_t>(row));
        }
        std::vector<std::uint64_t>().swap(hashes);

        // Each repeated key's rows, first to last: added in row order, so a stable sort by the
        // first row keeps them in it.
        std::stable_sort(repeated.begin(), repeated.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
        for (std::size_t at = 0; at < repeated.size();) {
            const std::uint32_t first = repeated[at].first;
            const auto group = static_cast<std::uint32_t>(m_groupStarts.size());
            m_groupStarts.push_back(static_cast<std::uint32_t>(m_groupRows.size()));
            m_groupRows.push_back(first);
            for (; at < repeated.size() && repeated[at].first == first; ++at)
                m_groupRows.push_back(repeated[at].second);
            const ArticleKey key = keyOf(shown, static_cast<int>(first));
            slot(key, hashOf(key), false) = Group | group;
        }
        m_groupStarts.push_back(static_cast<std::uint32_t>(m_groupRows.size()));
        m_repeated.assign(static_cast<std::size_t>(std::max(rowCount, 0)), false);
        for (const std::uint32_t row : m_groupRows)
            m_repeated[row] = true;
        m_complete = true;
    }

    bool complete() const { return m_complete; }

    // Whether shown row `row` is an article whose key the shown list repeats.
    bool isRepeated(std::uint32_t row) const { return m_repeated[row]; }
    // Whether shown row `row` is an article with this key.
    bool holdsKeyAt(std::uint32_t row, const ArticleKey &key) const
    {
        const auto at = static_cast<int>(row);
        return namesArticle(m_shown.cell(NameColumn, at)) && sameKey(keyOf(m_shown, at), key);
    }

    // The value of `key`, 0 when the shown list does not have it.
    std::uint32_t find(const ArticleKey &key, std::uint64_t hash) const
    {
        const std::uint8_t tag = tagOf(hash);
        for (std::size_t at = bucketOf(hash);; at = at + 1 == m_buckets.size() ? 0 : at + 1) {
            const Bucket &bucket = m_buckets[at];
            for (std::size_t i = 0; i < SlotsPerBucket; ++i) {
                if (bucket.tags[i] == 0)
                    return 0;
                if (bucket.tags[i] == tag && sameKey(keyOf(m_shown, firstRow(bucket.values[i])), key))
                    return bucket.values[i];
            }
        }
    }

    std::span<const std::uint32_t> groupRows(std::uint32_t value) const
    {
        const std::uint32_t group = value & ~Group;
        return {m_groupRows.data() + m_groupStarts[group], m_groupStarts[group + 1] - m_groupStarts[group]};
    }
    std::size_t groupCount() const { return m_groupStarts.empty() ? 0 : m_groupStarts.size() - 1; }

private:
    static constexpr std::size_t SlotsPerBucket = 12;
    struct alignas(64) Bucket
    {
        std::array<std::uint8_t, SlotsPerBucket> tags{};
        std::array<std::uint32_t, SlotsPerBucket> values{};
    };
    static_assert(sizeof(Bucket) == 64);

    static std::uint8_t tagOf(std::uint64_t hash)
    {
        const auto tag = static_cast<std::uint8_t>(hash >> 56);
        return tag != 0 ? tag : 1;
    }
    std::size_t bucketOf(std::uint64_t hash) const
    {
        return static_cast<std::size_t>(((hash & 0xFFFFFFFFu) * m_buckets.size()) >> 32);
    }
    std::uint32_t firstRow(std::uint32_t value) const
    {
        return (value & Group) == 0 ? value : m_groupRows[m_groupStarts[value & ~Group]];
    }

    // The slot holding `key`, or, with `add`, the empty one it takes (value 0).
    std::uint32_t &slot(const ArticleKey &key, std::uint64_t hash, bool add)
    {
        const std::uint8_t tag = tagOf(hash);
        for (std::size_t at = bucketOf(hash);; at = at + 1 == m_buckets.size() ? 0 : at + 1) {
            Bucket &bucket = m_buckets[at];
            for (std::size_t i = 0; i < SlotsPerBucket; ++i) {
                if (bucket.tags[i] == 0 && add) {
                    bucket.tags[i] = tag;
                    return bucket.values[i];
                }
                if (bucket.tags[i] == tag
                    && sameKey(keyOf(m_shown, static_cast<int>(firstRow(bucket.values[i]))), key))
                    return bucket.values[i];
            }
        }
    }

    const PriceTable &m_shown;
    std::vector<Bucket> m_buckets;
    std::vector<std::uint32_t> m_groupRows;   // the rows of each repeated key, group after group
    std::vector<std::uint32_t> m_groupStarts; // where each group begins, and the end
    std::vector<bool> m_repeated;             // by shown row: one of a group's rows
    bool m_complete = false;
};

// ---- Reading an older list -----------------------------------------------------------------

struct ReadList
{
    HistoryListState state = HistoryListState::CannotOpen;
    PriceHistory::PriceRows prices;
    TextPool pool;
    long long articles = 0;
};

class ListReader
{
public:
    ListReader(const ShownIndex &index, const std::stop_token &stop, HistoryProgress &progress, PacedReport &report)
        : m_index(index), m_stop(stop), m_progress(progress), m_report(report)
    {
    }

    HistoryListState read(const std::string &path, long long fileBytes, PriceHistory::PriceRows &prices,
                          TextPool &pool, long long &articles)
    {
        const std::unique_ptr<LineSource> file = openPriceListFile(path);
        if (!file)
            return HistoryListState::CannotOpen;
        file->whileReadingLongLine([this] { return !m_stop.stop_requested(); });
        // How many rows of each repeated key this list has paired so far.
        std::vector<std::uint32_t> groupTaken(m_index.groupCount(), 0);
        m_lastRow = 0;
        LineValues values;
        std::string_view longLine;
        long long lineIndex = 0;
        long long linesCounted = 0;
        long long bytesCounted = 0;
        long long bytesRead = 0;
        const auto count = [&] {
            m_progress.lines.fetch_add(lineIndex - linesCounted, std::memory_order_relaxed);
            // The bytes counted of the lines come near the file's, which are the whole once it
            // is read.
            const long long bytes = std::min(bytesRead, fileBytes);
            m_progress.bytes.fetch_add(bytes - bytesCounted, std::memory_order_relaxed);
            linesCounted = lineIndex;
            bytesCounted = bytes;
            m_report.changed();
        };
        for (;; ++lineIndex) {
            if (lineIndex % StepLines == 0) {
                if (m_stop.stop_requested())
                    return HistoryListState::ReadError;
                count();
            }
            // The values of the line before point into it until here.
            file->releaseLine();
            // The values come cut from one pass over the read bytes, as the loader reads a
            // list; a line too long for that comes whole.
            const ReadStatus status = file->readLineValues(values, longLine);
            if (status == ReadStatus::EndOfFile)
                break;
            if (status != ReadStatus::Line)
                return HistoryListState::ReadError;
            if (!longLine.empty()) {
                values.split(longLine);
                bytesRead += static_cast<long long>(longLine.size()) + 1;
            } else {
                // Near enough for a progress: the commas and what an escape took are not
                // counted, and the exact count follows at the end of the list.
                for (const std::string_view value : values.fields())
                    bytesRead += static_cast<long long>(value.size()) + 1;
            }
            if (lineIndex == 0) // the captions
                continue;
            const std::string_view name = values[FieldOfColumn[NameColumn]];
            if (!namesArticle(name))
                continue;
            ++articles;
            const ArticleKey key = keyOf(name, values[ArticleNumberField]);
            // Lists of one supplier keep their order: the row after the one paired last is most
            // likely the one, and looking at it costs a read of the shown table where the
            // reading of it is going on anyway, while a lookup waits for memory twice.
            std::uint32_t row = m_lastRow + 1;
            if (row < prices.size() && !m_index.isRepeated(row) && !prices[row][0].held()
                && m_index.holdsKeyAt(row, key)) {
                prices[row] = {pool.store(values[FieldOfColumn[PurchasePriceColumn]]),
                               pool.store(values[FieldOfColumn[SalesPriceColumn]])};
                m_lastRow = row;
                continue;
            }
            const std::uint32_t found = m_index.find(key, hashOf(key));
            if (found == 0)
                continue;
            row = found;
            if ((found & ShownIndex::Group) != 0) {
                const std::span<const std::uint32_t> rows = m_index.groupRows(found);
                std::uint32_t &taken = groupTaken[found & ~ShownIndex::Group];
                if (taken == rows.size())
                    continue;
                row = rows[taken++];
            } else if (prices[row][0].held()) {
                continue; // a second row of a key the shown list has once
            }
            prices[row] = {pool.store(values[FieldOfColumn[PurchasePriceColumn]]),
                           pool.store(values[FieldOfColumn[SalesPriceColumn]])};
            m_lastRow = row;
        }
        bytesRead = fileBytes;
        count();
        return articles == 0 ? HistoryListState::NoArticles : HistoryListState::Read;
    }

private:
    const ShownIndex &m_index;
    std::uint32_t m_lastRow = 0; // the shown row paired last
    const std::stop_token &m_stop;
    HistoryProgress &m_progress;
    PacedReport &m_report;
};

struct FileIdentity
{
    dev_t device = 0;
    ino_t inode = 0;
    long long size = 0;
    bool known = false;
};

FileIdentity identityOf(const std::string &path)
{
    struct stat status {};
    if (path.empty() || ::stat(path.c_str(), &status) != 0)
        return {};
    return {status.st_dev, status.st_ino, S_ISREG(status.st_mode) ? static_cast<long long>(status.st_size) : 0, true};
}

std::string_view withoutEuroSuffix(std::string_view cell)
{
    if (cell.ends_with(EuroSuffix))
        cell.remove_suffix(EuroSuffix.size());
    return cell;
}

std::size_t columnIndex(int column)
{
    return column == SalesPriceColumn ? 1 : 0;
}

} // namespace

PriceHistory::PriceRows::PriceRows(std::size_t size)
    : m_rows(static_cast<PricePair *>(std::calloc(std::max<std::size_t>(size, 1), sizeof(PricePair)))), m_size(size)
{
    if (!m_rows)
        throw std::bad_alloc();
    adviseLargePages(m_rows.get(), size * sizeof(PricePair));
}

void PriceHistory::PriceRows::Free::operator()(PricePair *rows) const
{
    std::free(rows);
}

HistoryFile HistoryFile::of(std::string path, std::string name)
{
    const std::optional<std::time_t> modified = modificationTime(path);
    const ListDate date = listDate(name, modified ? *modified : std::time(nullptr));
    return HistoryFile{std::move(path), std::move(name), date};
}

std::optional<PriceHistory> PriceHistory::read(const PriceTable &shown, const HistoryFile &shownFile,
                                               const std::vector<HistoryFile> &older, std::stop_token stop,
                                               HistoryProgress *progress, JobReport progressed, unsigned threads)
{
    HistoryProgress ownProgress;
    HistoryProgress &counts = progress ? *progress : ownProgress;
    const int rowCount = std::max(shown.rowCount(), 1);

    // Which chosen files to read: not the shown list's own file, nor one chosen twice.
    PriceHistory history;
    history.m_rowCount = rowCount;
    const FileIdentity shownIdentity = identityOf(shownFile.path);
    std::vector<FileIdentity> identities;
    std::vector<std::size_t> toRead;
    std::vector<std::pair<std::size_t, HistoryListState>> refused; // by index into `older`
    long long totalBytes = 0;
    for (std::size_t i = 0; i < older.size(); ++i) {
        const FileIdentity identity = identityOf(older[i].path);
        const auto same = [&identity](const FileIdentity &other) {
            return identity.known && other.known && identity.device == other.device && identity.inode == other.inode;
        };
        if (same(shownIdentity)) {
            refused.emplace_back(i, HistoryListState::SameAsShown);
            continue;
        }
        if (std::any_of(identities.begin(), identities.end(), same)) {
            refused.emplace_back(i, HistoryListState::ChosenTwice);
            continue;
        }
        identities.push_back(identity);
        toRead.push_back(i);
        totalBytes += identity.size;
    }
    counts.totalBytes.store(totalBytes, std::memory_order_relaxed);

    const ShownIndex index(shown, rowCount, stop);
    if (!index.complete())
        return std::nullopt;

    std::vector<ReadList> read(toRead.size());
    std::vector<long long> sizes;
    for (std::size_t i = 0; i < toRead.size(); ++i)
        sizes.push_back(identities[i].size);
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        PacedReport report(progressed);
        ListReader reader(index, stop, counts, report);
        for (;;) {
            const std::size_t at = next.fetch_add(1);
            if (at >= toRead.size() || stop.stop_requested())
                break;
            ReadList &list = read[at];
            try {
                list.prices = PriceRows(static_cast<std::size_t>(rowCount));
                list.state = reader.read(older[toRead[at]].path, sizes[at], list.prices, list.pool, list.articles);
            } catch (const std::length_error &) {
                list.state = HistoryListState::LineTooLong; // the reader's refusal of a line
            } catch (const std::bad_alloc &) {
                list.state = HistoryListState::NoMemory;
            }
            if (list.state != HistoryListState::Read)
                list.prices = PriceRows();
            list.pool.finish();
            counts.listsDone.fetch_add(1, std::memory_order_relaxed);
            report.now();
        }
    };
    {
        const unsigned helpers = static_cast<unsigned>(std::min<std::size_t>(std::max(threads, 1u), toRead.size()));
        std::vector<std::jthread> others;
        for (unsigned i = 1; i < helpers; ++i)
            others.emplace_back(work);
        work();
    }
    if (stop.stop_requested())
        return std::nullopt;

    // The shown list and the lists read, in date order.
    std::vector<DatedName> dated{{shownFile.date, shownFile.name}};
    std::vector<std::size_t> listOf{SIZE_MAX}; // index into `read`, SIZE_MAX for the shown list
    for (std::size_t i = 0; i < toRead.size(); ++i) {
        const HistoryFile &file = older[toRead[i]];
        if (read[i].state == HistoryListState::Read) {
            dated.push_back({file.date, file.name});
            listOf.push_back(i);
        } else {
            refused.emplace_back(toRead[i], read[i].state);
        }
    }
    std::sort(refused.begin(), refused.end());
    for (const auto &[at, state] : refused)
        history.m_refused.push_back({older[at].path, older[at].name, state});
    std::vector<ListDate> dates;
    for (const std::size_t at : dateOrder(dated)) {
        List list;
        if (listOf[at] == SIZE_MAX) {
            list = List{shownFile.path, shownFile.name, shownFile.date, {}, true, 0};
            history.m_shownList = static_cast<int>(history.m_lists.size());
            history.m_older.emplace_back();
        } else {
            const HistoryFile &file = older[toRead[listOf[at]]];
            ReadList &done = read[listOf[at]];
            list = List{file.path, file.name, file.date, {}, false, done.articles};
            OlderPrices prices;
            prices.byRow = std::move(done.prices);
            prices.pool = std::move(done.pool);
            history.m_older.push_back(std::move(prices));
        }
        dates.push_back(list.date);
        history.m_lists.push_back(std::move(list));
    }
    const std::vector<std::string> labels = dateLabels(dates);
    for (std::size_t i = 0; i < labels.size(); ++i)
        history.m_lists[i].label = labels[i];
    return history;
}

StoredPrice PriceHistory::stored(int row, int list, int column) const
{
    const PriceRows &byRow = m_older[static_cast<std::size_t>(list)].byRow;
    if (row < 0 || static_cast<std::size_t>(row) >= byRow.size())
        return {};
    return byRow[static_cast<std::size_t>(row)][columnIndex(column)];
}

HistoryPrice PriceHistory::price(const PriceTable &shown, int row, int list, int column) const
{
    HistoryPrice price;
    if (list == m_shownList) {
        price.held = row > 0 && row < m_rowCount && namesArticle(shown.cell(NameColumn, row));
        if (price.held) {
            price.text = withoutEuroSuffix(shown.cell(column, row));
            price.amount = priceAmount(price.text);
        }
        return price;
    }
    const StoredPrice stored = this->stored(row, list, column);
    price.held = stored.held();
    if (stored.isEncodedAmount()) {
        stored.appendText(price.text);
        price.amount = stored.value();
    } else if (stored.isPooled()) {
        const TextPool &pool = this->pool(list);
        price.text = pool.text(stored.poolIndex());
        if (pool.isAmount(stored.poolIndex()))
            price.amount = priceAmount(price.text);
    }
    return price;
}

std::vector<HistoryPoint> PriceHistory::points(const PriceTable &shown, int row) const
{
    std::vector<HistoryPoint> points;
    if (row <= 0 || row >= m_rowCount || !namesArticle(shown.cell(NameColumn, row)))
        return points;
    for (std::size_t list = 0; list < m_lists.size(); ++list) {
        const int at = static_cast<int>(list);
        points.push_back(HistoryPoint{at, m_lists[list].label, m_lists[list].name,
                                      price(shown, row, at, PurchasePriceColumn), price(shown, row, at, SalesPriceColumn)});
    }
    return points;
}

namespace {

void describe(const std::vector<HistoryPoint> &points, bool purchase, std::string &out)
{
    bool first = true;
    for (const HistoryPoint &point : points) {
        if (!first)
            out.append("; ");
        first = false;
        out.append(point.label).append(": ");
        const HistoryPrice &price = purchase ? point.purchase : point.sales;
        if (!price.held)
            out.append(MissingText);
        else if (price.text.empty())
            out.append(NoPriceText);
        else
            out.append(price.text);
        if (price.held && price.amount && price.text.find('\x80') == std::string::npos)
            out.append(" \x80");
    }
}

} // namespace

std::string historyDescription(const std::vector<HistoryPoint> &points)
{
    std::string text;
    describe(points, true, text);
    text.append(". VK: ");
    describe(points, false, text);
    return text;
}

std::vector<std::string> priceSteps(const std::vector<HistoryPoint> &points, int column)
{
    std::vector<std::string> steps;
    for (const HistoryPoint &point : points) {
        const HistoryPrice &price = column == SalesPriceColumn ? point.sales : point.purchase;
        if (price.held && price.amount)
            steps.push_back(price.text);
    }
    return steps;
}

// ---- "seit" --------------------------------------------------------------------------------

std::optional<SinceColumn> SinceColumn::make(const PriceHistory &history, const PriceTable &shown,
                                             const std::stop_token &stop)
{
    SinceColumn column;
    const int rowCount = history.rowCount();
    column.m_values.assign(static_cast<std::size_t>(rowCount), EmptyValue);
    const auto shownAt = static_cast<std::size_t>(history.shownList());
    const std::size_t listCount = history.m_lists.size();
    for (int row = 1; row < rowCount; ++row) {
        if (row % StepRows == 0 && stop.stop_requested())
            return std::nullopt;
        if (!namesArticle(shown.cell(NameColumn, row)))
            continue;
        const auto at = static_cast<std::size_t>(row);
        // The earliest list with an amount, and whether any older list holds the article.
        bool heldBefore = false;
        std::size_t earliest = SIZE_MAX;
        for (std::size_t list = 0; list < listCount; ++list) {
            if (list == shownAt) {
                if (earliest == SIZE_MAX)
                    earliest = list;
                continue;
            }
            const StoredPrice price = history.m_older[list].byRow[at][0];
            if (!price.held())
                continue;
            heldBefore = true;
            if (earliest == SIZE_MAX
                && (price.isEncodedAmount() || history.m_older[list].pool.isAmount(price.poolIndex())))
                earliest = list;
        }
        std::int64_t &value = column.m_values[at];
        if (!heldBefore) {
            value = NewValue;
            continue;
        }
        if (earliest == shownAt)
            continue;
        // The shown cell against the earliest price; exactly, where both are encoded amounts.
        const std::string_view shownText = withoutEuroSuffix(shown.cell(PurchasePriceColumn, row));
        const StoredPrice before = history.m_older[earliest].byRow[at][0];
        std::optional<std::int64_t> tenths;
        const std::optional<StoredPrice> now = StoredPrice::amount(shownText);
        if (now && before.isEncodedAmount()) {
            tenths = percentChangeTenths(now->exact(), before.exact());
        } else {
            std::string beforeText;
            if (before.isEncodedAmount())
                before.appendText(beforeText);
            else
                beforeText = history.m_older[earliest].pool.text(before.poolIndex());
            tenths = percentChangeTenths(shownText, beforeText);
        }
        if (tenths)
            value = *tenths;
    }
    return column;
}

SinceColumn::Kind SinceColumn::kind(int row) const
{
    if (row <= 0 || row >= rowCount())
        return Kind::Empty;
    const std::int64_t value = m_values[static_cast<std::size_t>(row)];
    return value == EmptyValue ? Kind::Empty : value == NewValue ? Kind::New : Kind::Percent;
}

std::string SinceColumn::text(int row) const
{
    if (row == CaptionRow)
        return std::string(SinceCaption);
    std::string text;
    switch (kind(row)) {
    case Kind::Empty: break;
    case Kind::New: text = NewText; break;
    case Kind::Percent:
        if (tenths(row) == 0)
            text = "0,0 %";
        else
            appendPercentText(tenths(row), text);
        break;
    }
    return text;
}

SinceSort::SinceSort(const SinceColumn &column, const std::stop_token &stop) : m_rowCount(column.rowCount())
{
    // The percentages with their rows, in row order; their range decides the passes below.
    std::vector<std::uint64_t> keys;
    std::vector<int> added;
    keys.reserve(static_cast<std::size_t>(std::max(m_rowCount, 0)));
    m_percentRows.reserve(keys.capacity());
    std::int64_t lowest = INT64_MAX;
    std::int64_t highest = INT64_MIN;
    for (int row = 1; row < m_rowCount; ++row) {
        if (row % StepRows == 0 && stop.stop_requested())
            return;
        switch (column.kind(row)) {
        case SinceColumn::Kind::Percent:
            m_percentRows.push_back(row);
            keys.push_back(static_cast<std::uint64_t>(column.tenths(row)));
            lowest = std::min(lowest, column.tenths(row));
            highest = std::max(highest, column.tenths(row));
            break;
        case SinceColumn::Kind::New: added.push_back(row); break;
        case SinceColumn::Kind::Empty: m_rest.push_back(row); break;
        }
    }
    m_rest.insert(m_rest.begin(), added.begin(), added.end());

    // A stable radix sort by the percent above the lowest, eleven bits a pass: the percentages
    // of a price list lie within a few thousand tenths, which takes one or two passes over the
    // rows, where a comparison sort of a million of them took a tenth of a second. Stable, so
    // that ties keep row order.
    constexpr int DigitBits = 11;
    constexpr std::size_t Digits = std::size_t{1} << DigitBits;
    const std::uint64_t range = keys.empty() ? 0 : static_cast<std::uint64_t>(highest) - static_cast<std::uint64_t>(lowest);
    for (std::uint64_t &key : keys)
        key -= static_cast<std::uint64_t>(lowest);
    std::vector<std::uint64_t> sortedKeys(keys.size());
    std::vector<int> sortedRows(keys.size());
    for (int shift = 0; shift < 64 && (range >> shift) != 0; shift += DigitBits) {
        if (stop.stop_requested())
            return;
        std::vector<std::size_t> start(Digits + 1, 0);
        for (const std::uint64_t key : keys)
            ++start[((key >> shift) & (Digits - 1)) + 1];
        std::partial_sum(start.begin(), start.end(), start.begin());
        for (std::size_t i = 0; i < keys.size(); ++i) {
            const std::size_t at = start[(keys[i] >> shift) & (Digits - 1)]++;
            sortedKeys[at] = keys[i];
            sortedRows[at] = m_percentRows[i];
        }
        keys.swap(sortedKeys);
        m_percentRows.swap(sortedRows);
    }
    m_startsTieGroup.resize(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i)
        m_startsTieGroup[i] = i == 0 || keys[i - 1] != keys[i];
    m_complete = true;
}

std::vector<int> SinceSort::rows(SortDirection direction) const
{
    return percentsFirst(m_percentRows, m_startsTieGroup, m_rest, m_rowCount, direction);
}

} // namespace pricelist
