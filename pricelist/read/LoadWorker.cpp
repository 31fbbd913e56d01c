#include "pricelist/read/LoadWorker.h"

#include "pricelist/read/LineFormat.h"
#include "pricelist/read/RowBuilder.h"

#include <algorithm>
#include <utility>

namespace pricelist {

LoadWorker::LoadWorker(LineSource &file, PriceTable &table, PriceRecord &record, int maxRowCount, RowMeasure measure,
                       WorkerWake wake, long long linesAhead, std::size_t splitFromBytes)
    : m_file(file), m_table(table), m_record(record), m_maxRowCount(maxRowCount), m_measure(std::move(measure)),
      m_wake(std::move(wake)), m_linesAhead(std::max(linesAhead, 1LL)),
      m_rowAfterLine(m_linesAhead == Unlimited ? 0 : static_cast<std::size_t>(m_linesAhead), -1),
      m_linesAllowed(m_linesAhead), m_second(splitOff(file, m_linesAhead, splitFromBytes)),
      m_thread([this](std::stop_token stop) { run(std::move(stop)); }),
      m_measurer([this](std::stop_token stop) { measureRows(std::move(stop)); })
{
    if (m_second)
        m_secondReader = std::jthread([this](std::stop_token stop) { readSecondHalf(std::move(stop)); });
}

std::unique_ptr<LoadWorker::SecondHalf> LoadWorker::splitOff(LineSource &file, long long linesAhead,
                                                             std::size_t splitFromBytes)
{
    // With a line a turn the window follows the reading line by line; halves would not help.
    if (linesAhead != Unlimited)
        return nullptr;
    std::unique_ptr<LineSource> second = file.splitOffSecondHalf(splitFromBytes);
    if (!second)
        return nullptr;
    auto half = std::make_unique<SecondHalf>();
    half->file = std::move(second);
    return half;
}

bool LoadWorker::supplyBlocks()
{
    const auto supply = [this]() -> std::optional<PriceTable::Block> {
        const std::lock_guard taking(m_mutex);
        if (m_readyBlocks.empty())
            return std::nullopt;
        PriceTable::Block block = std::move(m_readyBlocks.back());
        m_readyBlocks.pop_back();
        return block;
    };
    m_table.setBlockSupply(supply);
    if (m_second)
        m_second->table.setBlockSupply(supply);
    return true;
}

LoadWorker::~LoadWorker()
{
    stop();
}

void LoadWorker::stop()
{
    // Both are asked first, so that they stop side by side; a stop also wakes a thread that
    // waits to read on or for rows.
    for (std::jthread *thread : {&m_thread, &m_measurer, &m_secondReader})
        if (thread->joinable())
            thread->request_stop();
    for (std::jthread *thread : {&m_thread, &m_measurer, &m_secondReader})
        if (thread->joinable())
            thread->join();
    m_table.setBlockSupply({});
    if (m_second)
        m_second->table.setBlockSupply({});
}

LoadWorker::Progress LoadWorker::progress() const
{
    Progress progress;
    progress.linesRead = m_linesRead.load(std::memory_order_acquire);
    progress.lastRow = m_lastRow.load(std::memory_order_acquire);
    return progress;
}

void LoadWorker::takeLines(long long lines)
{
    if (m_linesAhead == Unlimited)
        return;
    const long long allowed = lines + m_linesAhead;
    {
        const std::lock_guard lock(m_mutex);
        // Woken in steps of half the way ahead, not at every line the window takes.
        if (allowed < m_linesAllowed + m_linesAhead / 2)
            return;
        m_linesAllowed = allowed;
    }
    m_mayRead.notify_one();
}

void LoadWorker::wakeWhenRead(long long lines)
{
    // Sequentially consistent with lineDone() and the end of the measuring: either the worker
    // sees this request, or this sees the lines or the end, and the exchange tells only once.
    m_wakeAt.store(lines);
    if (m_linesRead.load() >= lines || m_finished.load())
        wakeWindow();
}

void LoadWorker::waitUntilRead(long long lines, std::chrono::microseconds timeout)
{
    std::unique_lock lock(m_mutex);
    m_waitAt.store(lines);
    m_progressed.wait_for(lock, timeout, [&] { return m_finished.load() || m_linesRead.load() >= lines; });
    m_waitAt.store(Unlimited);
}

void LoadWorker::wakeWindow()
{
    if (m_wakeAt.exchange(Unlimited) != Unlimited && m_wake)
        m_wake();
}

bool LoadWorker::mayRead(const std::stop_token &stop, long long line)
{
    if (stop.stop_requested())
        return false;
    if (line < m_linesAllowedSeen || m_linesAhead == Unlimited)
        return true;
    std::unique_lock lock(m_mutex);
    if (!m_mayRead.wait(lock, stop, [&] { return m_linesAllowed > line; }))
        return false;
    m_linesAllowedSeen = m_linesAllowed;
    return true;
}

void LoadWorker::lineDone(long long linesRead, int lastRow)
{
    if (m_linesAhead != Unlimited)
        m_rowAfterLine[static_cast<std::size_t>((linesRead - 1) % m_linesAhead)] = lastRow;
    m_linesRead.store(linesRead);
    if (linesRead >= m_wakeAt.load())
        wakeWindow();
    // Sequentially consistent with waitUntilRead()'s m_waitAt: one sees the other's store.
    if (linesRead >= m_waitAt.load()) {
        { const std::lock_guard lock(m_mutex); }
        m_progressed.notify_all();
    }
}

void LoadWorker::publishWidths(const ColumnWidths &widest)
{
    for (std::size_t column = 0; column < widest.size(); ++column) {
        if (widest[column] > m_widest[column].load(std::memory_order_relaxed))
            m_widest[column].store(widest[column], std::memory_order_relaxed);
    }
}

void LoadWorker::run(std::stop_token stop)
{
    End end = End::Failed;
    try {
        end = read(stop);
    } catch (...) {
        m_failure = std::current_exception();
    }
    m_end = end;
    {
        const std::lock_guard lock(m_mutex);
        m_read.store(true, std::memory_order_release);
    }
    m_written.notify_all();
}

void LoadWorker::measureRows(std::stop_token stop)
{
    ColumnWidths widest{};
    int measured = -1; // the last row measured
    for (;;) {
        const bool read = m_read.load(std::memory_order_acquire);
        const int written = m_lastRow.load(std::memory_order_acquire);
        const int lastRow = std::min(written, m_measuredUpTo.load(std::memory_order_relaxed));
        while (measured < lastRow && !stop.stop_requested()) {
            m_measure(m_table.row(++measured), widest);
            // Now and then on the way, so that columns widen while a long stretch is measured.
            if (measured % 4096 == 0)
                publishWidths(widest);
        }
        publishWidths(widest);
        // Until the first half's reader has ended, which is after the halves joined.
        if (m_second && !read && !m_secondMeasured)
            m_secondMeasured = measureSecondHalf(stop);
        if (stop.stop_requested() || (read && measured == lastRow))
            break;
        // The pages of the table's next block are provided here, where there is time for it,
        // rather than when the writer first writes into them.
        for (;;) {
            {
                const std::lock_guard lock(m_mutex);
                if (m_readyBlocks.size() >= ReadyBlocks)
                    break;
            }
            PriceTable::Block block(PriceTable::BlockSize);
            block.touch();
            const std::lock_guard lock(m_mutex);
            m_readyBlocks.reserve(ReadyBlocks);
            m_readyBlocks.push_back(std::move(block));
        }
        // Rows are looked for every millisecond rather than announced one by one; the end of
        // the reading is announced.
        std::unique_lock lock(m_mutex);
        m_written.wait_for(lock, stop, std::chrono::milliseconds(1), [&] {
            return m_read.load(std::memory_order_relaxed) || (m_second && m_second->done && !m_secondMeasured);
        });
    }
    {
        const std::lock_guard lock(m_mutex);
        m_finished.store(true);
    }
    m_progressed.notify_all();
    wakeWindow();
}

bool LoadWorker::measureSecondHalf(const std::stop_token &stop)
{
    SecondHalf &half = *m_second;
    bool done = false;
    {
        const std::lock_guard lock(m_mutex);
        done = half.done;
    }
    // Once done, the count is final: it was stored before `done` was set.
    const int written = half.rowsWritten.load(std::memory_order_acquire);
    while (half.rowsMeasured < written && !stop.stop_requested())
        m_measure(half.table.row(half.rowsMeasured++), half.widest);
    if (!done || half.rowsMeasured < written)
        return false;
    {
        const std::lock_guard lock(m_mutex);
        half.measured = true;
    }
    m_secondDone.notify_all();
    return true;
}

template<typename AfterLine>
LoadWorker::End LoadWorker::readLines(Reading &reading, const std::stop_token &stop, AfterLine &&afterLine)
{
    LineSource &file = reading.file;
    const auto goOn = [&stop] { return !stop.stop_requested(); };
    file.whileReadingLongLine(goOn);
    struct Unhook
    {
        LineSource &file;
        ~Unhook() { file.whileReadingLongLine({}); }
    } unhook{file};

    std::string_view longLine;
    LineValues lineValues;
    for (;;) {
        if (!mayRead(stop, reading.linesRead))
            return End::Stopped;
        const ReadStatus status = file.readLineValues(lineValues, longLine);
        if (status == ReadStatus::Stopped)
            return End::Stopped;
        if (status == ReadStatus::Error)
            return End::ReadError;
        if (status == ReadStatus::EndOfFile)
            return End::EndOfFile;

        // A line of a mebibyte and more is taken in slices, each giving back the room of the
        // copy it came from, and any slice may end the load.
        const bool isLong = !longLine.empty();
        FieldViews fields;
        if (!isLong) {
            fields = lineValues.fields();
        } else {
            const auto betweenSlices = [&](std::size_t bytesDone) {
                file.releaseLineStart(bytesDone);
                return goOn();
            };
            if (!prepareAndParseLine(longLine, reading.record, betweenSlices))
                return End::Stopped;
            file.releaseLine();
            fields = viewsOf(reading.record);
        }
        if (namesArticle(fields[FieldOfColumn[NameColumn]])) {
            const bool isCaptionLine = reading.captionFirst && reading.linesRead == 0;
            if (!isCaptionLine && reading.lastDataRow + 1 >= m_maxRowCount)
                return End::TooManyRows;
            const int row = isCaptionLine ? CaptionRow : reading.lastDataRow + 1;
            // A price's euro sign is joined on as the row is stored: no cell is put together
            // twice.
            RowTexts values, tails;
            RowBuilder::buildInPieces(fields, isCaptionLine, values, tails);
            if (!isLong) {
                reading.table.setRow(row, values, tails, {});
            } else {
                const bool written = reading.table.setRow(row, values, tails, [&](std::string_view copied) {
                    releasePages(copied.data(), copied.size());
                    return goOn();
                });
                reading.record.dropLargeValues();
                if (!written)
                    return End::Stopped;
            }
            if (!isCaptionLine)
                reading.lastDataRow = row;
            reading.lastRow = row;
        }

        if (!isLong)
            file.releaseLine();
        ++reading.linesRead;
        afterLine(reading);
    }
}

LoadWorker::End LoadWorker::read(const std::stop_token &stop)
{
    Reading reading{m_file, m_table, m_record, true, CaptionRow};
    int published = -1;
    const auto publish = [&](const Reading &done) {
        if (done.lastRow != published)
            m_lastRow.store(published = done.lastRow, std::memory_order_release);
        lineDone(done.linesRead, done.lastRow);
    };
    // Running freely, the reading tells of every 64th line and of the last: each telling is a
    // store to what the window's thread reads, which at every line cost a tenth of the reading.
    constexpr long long ToldEvery = 64;
    const bool freeRunning = m_linesAhead == Unlimited;
    End end = End::Failed;
    try {
        end = readLines(reading, stop, [&](const Reading &done) {
            if (!freeRunning || done.linesRead % ToldEvery == 0)
                publish(done);
        });
    } catch (...) {
        if (freeRunning)
            publish(reading); // the rows before what was thrown stay
        throw;
    }
    if (freeRunning)
        publish(reading);
    if (end != End::EndOfFile || !m_second || m_file.endMarkMet())
        return end;
    return joinSecondHalf(reading, stop);
}

void LoadWorker::readSecondHalf(std::stop_token stop)
{
    SecondHalf &half = *m_second;
    // Its rows count from 0 here and are numbered for the grid when they join the first half's;
    // none is the caption row. The most that could ever join is known: the reading stops there.
    Reading reading{*half.file, half.table, half.record, false, -1};
    // Counted here and handed over at the end, or now and then for the measuring: what is
    // written at every line stays off the cache lines the other threads read.
    int rows = 0;
    std::vector<int> passedOver;
    End end = End::Failed;
    try {
        end = readLines(reading, stop, [&](const Reading &done) {
            if (done.lastRow >= rows) {
                rows = done.lastRow + 1;
                if (rows % 256 == 0)
                    half.rowsWritten.store(rows, std::memory_order_release);
            } else {
                passedOver.push_back(rows);
            }
        });
    } catch (...) {
        half.failure = std::current_exception();
    }
    half.rowsWritten.store(rows, std::memory_order_release);
    half.rows = rows;
    half.passedOver = std::move(passedOver);
    half.linesRead = reading.linesRead;
    half.end = end;
    {
        const std::lock_guard lock(m_mutex);
        half.done = true;
    }
    m_secondDone.notify_all();
    m_written.notify_all(); // the measuring thread measures its last rows at once
}

LoadWorker::End LoadWorker::joinSecondHalf(Reading &reading, const std::stop_token &stop)
{
    SecondHalf &half = *m_second;
    {
        // Its rows are measured by now or soon: the measuring thread looks at the second half's
        // table until it says so, and only then may the table join this one.
        std::unique_lock lock(m_mutex);
        if (!m_secondDone.wait(lock, stop, [&] { return half.done && half.measured; }))
            return End::Stopped;
    }
    // The second half read on as far as the row limit would let any of its rows show; of
    // those, the rows that fit behind the first half's join them. Rows read before whatever
    // ended the second half join too, as they would have shown had it been read behind the
    // first.
    const int fitting = std::min(half.rows, m_maxRowCount - 1 - reading.lastDataRow);
    const int firstRow = reading.lastDataRow + 1;
    if (fitting > 0) {
        if (fitting == half.rows) {
            publishWidths(half.widest);
        } else {
            // Rows the row limit keeps out must not widen a column.
            ColumnWidths widest{};
            for (int row = 0; row < fitting; ++row)
                m_measure(half.table.row(row), widest);
            publishWidths(widest);
        }
        m_measuredUpTo.store(firstRow - 1, std::memory_order_relaxed);
        m_table.adoptRows(std::move(half.table), firstRow, fitting);
        reading.lastDataRow = reading.lastRow = firstRow + fitting - 1;
        m_lastRow.store(reading.lastRow, std::memory_order_release);
    }
    if (fitting < half.rows) {
        // Read on behind the first half, the reading would have stopped at the line of the
        // first row that does not fit: the lines before it are its rows and the lines passed
        // over before it.
        const auto passedOver = std::upper_bound(half.passedOver.begin(), half.passedOver.end(), fitting);
        reading.linesRead += fitting + (passedOver - half.passedOver.begin());
    } else {
        reading.linesRead += half.linesRead;
    }
    lineDone(reading.linesRead, reading.lastRow);
    if (half.failure)
        std::rethrow_exception(half.failure);
    if (fitting < half.rows)
        return End::TooManyRows;
    return half.end;
}

} // namespace pricelist
