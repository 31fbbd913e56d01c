#include "pricelist/read/LineReader.h"
#include "pricelist/read/Loader.h"

#include "PlainTableHost.h"
#include "ReferenceLoad.h"
#include "ScanPaths.h"
#include "TestFiles.h"

#include "pricelist/read/Messages.h"
#include "pricelist/table/GridGeometry.h"
#include "CaseNames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using pricelist::ChosenFile;
using pricelist::LoadOutcome;
using pricelist::LoadResult;
using pricelist::PlainTableHost;
using pricelist::PriceListLoader;
using pricelist::PriceRecord;
using pricelist::WorkerTableHost;
using pricelist::bytescan::ScanPath;
using pricelist::test::ScanPathChoice;

namespace {

using pricelist::test::PrintTo;

using Row = std::vector<std::string>;

// The plain host's measure: every byte 7 pixels wide.
struct PlainWidths
{
    long long width(std::string_view text) const { return 7 * static_cast<long long>(text.size()); }
    long long widthBound(std::size_t byteCount) const { return 7 * static_cast<long long>(byteCount); }
};

using pricelist::test::chosen;
using pricelist::test::rowOf;

// Hosts that open the given bytes instead of a file, so that a list can be made in the test.
template<typename Host>
class BytesHost final : public Host
{
public:
    std::string bytes;
    std::size_t blockSize = pricelist::TextLineReader::DefaultBlockSize;
    std::unique_ptr<pricelist::LineSource> openPriceList(const std::string &) override
    {
        return std::make_unique<pricelist::TextLineReader>(std::make_unique<pricelist::MemoryByteSource>(bytes),
                                                           blockSize);
    }
};

// Everything a load leaves behind that the user could see.
struct Seen
{
    LoadOutcome outcome;
    std::vector<Row> rows;
    int rowCount = 0;
    std::array<int, pricelist::ColumnCount> columnWidths{};
    std::string statusText;
    std::string lastProgress;
    std::vector<std::string> messages;
};

template<typename Host>
Seen loadWith(Host &host)
{
    host.dialogAnswers = {chosen("/liste.txt")};
    PriceRecord record;
    PriceListLoader loader(host, record);
    Seen seen;
    seen.outcome = host.load(loader);
    seen.rowCount = host.table.rowCount();
    // Rows past the count too: a load must not leave any behind.
    for (int row = 0; row < seen.rowCount + 2; ++row)
        seen.rows.push_back(rowOf(host, row));
    seen.columnWidths = host.columnWidths;
    seen.statusText = host.statusText;
    for (const std::string &status : host.statusHistory)
        if (status.rfind("Lese Datensatz", 0) == 0)
            seen.lastProgress = status;
    seen.messages = host.messages;
    return seen;
}

// What the user must see of a load of `bytes` as "/liste.txt", worked out the plain way.
Seen referenceSeen(const std::string &bytes, int maxRows)
{
    const pricelist::test::ReferenceLoad load = pricelist::test::referenceLoad(bytes, maxRows);
    Seen seen;
    seen.outcome.result = load.tooManyRows ? LoadResult::TooManyRows : LoadResult::Loaded;
    seen.outcome.articles = load.articles();
    seen.outcome.linesRead = load.linesRead;
    seen.rowCount = std::max<int>(pricelist::StartRowCount, static_cast<int>(load.rows.size()));
    for (int row = 0; row < seen.rowCount + 2; ++row) {
        const auto at = static_cast<std::size_t>(row);
        seen.rows.push_back(at < load.rows.size() ? Row(load.rows[at].begin(), load.rows[at].end())
                                                  : Row(pricelist::ColumnCount));
    }
    // Every byte is 7 pixels wide in the plain host.
    seen.columnWidths = grid::StartColumnWidths;
    for (const auto &row : load.rows) {
        grid::fitColumnsToRow(
            seen.columnWidths, [&](int column) { return std::string_view(row[static_cast<std::size_t>(column)]); },
            PlainWidths{},
            [&](int column, int width) {
                int &current = seen.columnWidths[static_cast<std::size_t>(column)];
                current = std::max(current, width);
            });
    }
    if (load.linesRead > 0)
        pricelist::messages::progressText(load.linesRead - 1, seen.lastProgress);
    if (load.tooManyRows) {
        seen.statusText = pricelist::messages::ReadErrorStatus;
        seen.messages = {pricelist::messages::tooManyRowsText("/liste.txt", load.articles())};
    } else {
        seen.statusText = pricelist::messages::LoadedStatus;
        seen.messages = {pricelist::messages::loadedText(load.articles())};
    }
    return seen;
}

void expectSame(const Seen &onWorker, const Seen &onWindow)
{
    EXPECT_EQ(onWorker.outcome.result, onWindow.outcome.result);
    EXPECT_EQ(onWorker.outcome.articles, onWindow.outcome.articles);
    EXPECT_EQ(onWorker.outcome.linesRead, onWindow.outcome.linesRead);
    EXPECT_EQ(onWorker.rowCount, onWindow.rowCount);
    EXPECT_EQ(onWorker.rows, onWindow.rows);
    EXPECT_EQ(onWorker.columnWidths, onWindow.columnWidths);
    EXPECT_EQ(onWorker.statusText, onWindow.statusText);
    EXPECT_EQ(onWorker.lastProgress, onWindow.lastProgress);
    EXPECT_EQ(onWorker.messages, onWindow.messages);
}

std::string manyArticles(int count)
{
    std::string list = "Bezeichnung,Artikelnummer,Beschreibung,Hinweis,,,,,Preis,Preis brutto,\r\n";
    std::mt19937 random(7);
    for (int i = 0; i < count; ++i) {
        switch (random() % 16) {
        case 0: list += "\r\n"; break;
        case 1: list += ",ohne Namen,\n"; break;
        case 2: list += "Teil " + std::to_string(i) + "\n"; break; // no comma: passed over
        default:
            list += "Teil " + std::to_string(i) + ",A-" + std::to_string(i) + ",M" + std::string(random() % 40, 'x')
                    + "\\,5|6,Hinweis,,,,," + std::to_string(i % 100) + "\\,95,"
                    + (i % 3 ? std::to_string(i) + "\\,00," : std::string()) + "\r\n";
        }
    }
    return list;
}

std::string randomBytes(std::size_t size)
{
    std::mt19937 random(1234);
    std::string bytes(size, '\0');
    for (char &byte : bytes)
        byte = static_cast<char>(random() % 8 == 0 ? ',' : random());
    return bytes;
}

// Lines whose escaped comma stands at every place around the ends of the 64-byte blocks the
// bytes are looked at in, with carriage returns and bars beside it.
std::string escapesAtEveryPlace()
{
    std::string list = "Bezeichnung,Artikelnummer,\r\n";
    for (int before = 0; before < 140; ++before)
        list += "A" + std::string(static_cast<std::size_t>(before), 'x') + "\\,B," + std::to_string(before)
            + (before % 2 ? "|5\r,\r\n" : "\\,\\\\,\n");
    return list;
}

struct ListCase
{
    const char *name;
    std::string bytes;
    int maxRows = std::numeric_limits<int>::max();
};

class LoadingOnAWorker : public testing::TestWithParam<ListCase>
{
};

// Every list shows the rows, widths, counts and words that the format's plain reading gives,
// however the window takes the rows: the rules of the format are one, whichever way it reads.
TEST_P(LoadingOnAWorker, ShowsWhatThePlainReadingGives)
{
    const ListCase &list = GetParam();
    const Seen expected = referenceSeen(list.bytes, list.maxRows);

    enum class Mode { FreeRunning, InHalves, LinePerTurn };
    for (const ScanPath path : pricelist::test::AllScanPaths)
    for (const Mode mode : {Mode::FreeRunning, Mode::InHalves, Mode::LinePerTurn}) {
        const ScanPathChoice choice(path);
        if (!choice.taken)
            continue;
        SCOPED_TRACE(pricelist::bytescan::scanPathName(path));
        SCOPED_TRACE(mode == Mode::LinePerTurn ? "a line a turn" : mode == Mode::InHalves ? "in halves" : "free running");
        BytesHost<WorkerTableHost> worker;
        worker.bytes = list.bytes;
        worker.maxRows = list.maxRows;
        worker.oneLinePerTurn = mode == Mode::LinePerTurn;
        // Every list of two lines and more is read in halves, however short.
        worker.halvesFromBytes = mode == Mode::InHalves ? 1 : std::numeric_limits<std::size_t>::max();
        expectSame(loadWith(worker), expected);
        // Rows are told in file order, each once.
        int next = 0;
        for (const auto &[first, last] : worker.writtenRanges) {
            EXPECT_LE(first, next);
            EXPECT_GE(last, first);
            next = last + 1;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lists, LoadingOnAWorker,
    testing::Values(
        ListCase{"Basic", testfiles::readBytes(testfiles::fixture("basic.txt"))},
        ListCase{"WithoutFinalLineFeed", testfiles::readBytes(testfiles::fixture("basic-no-final-newline.txt"))},
        ListCase{"Windows1252", testfiles::readBytes(testfiles::fixture("windows1252.txt"))},
        ListCase{"Empty", ""},
        ListCase{"CarriageReturnsDroppedAnywhere", "N\r,Nr,\r\nA\rB,1\r,\r\n"},
        ListCase{"CtrlZEndsTheFile", "N,Nr,\nA,1,\n\x1a" "B,2,\n"},
        ListCase{"CtrlZInTheFirstHalfEndsTheSecondToo", "N,Nr,\nA,1,\x1a\nB,2,\nC,3,\nD,4,\nE,5,\nF,6,\n"},
        ListCase{"CtrlZInTheSecondHalf", "N,Nr,\nA,1,\nB,2,\nC,3,\nD,4,\nE,5,\x1a\nF,6,\n"},
        ListCase{"CarriageReturnAroundTheMiddleLineFeed", "N,Nr,\r\nA,1,\r\r\n\rB,2,\r\n\rC,3,\r\n"},
        ListCase{"EscapedCommasAndBars", "N,Nr,\nA\\,B|C,1\\\\,,,,,,,4\\,95,5|89,\\,\n"},
        ListCase{"ArticleNumberCaptionShortened", "Bezeichnung,Artikelnummer,\nA,Artikelnummer,\n"},
        ListCase{"PassedOverLinesLeaveNoGaps", "N,Nr,\n\n,x,\nohne Komma\nA,1,\n\nB,2,\n"},
        ListCase{"FirstLineWithoutAName", ",Nr,\nA,1,\nB,2,\n"},
        ListCase{"OnlyTheCaptionLine", "N,Nr,\n"},
        ListCase{"TextAfterTheLastCommaIsDropped", "N,Nr,\nA,1,Rest ohne Komma\n"},
        ListCase{"ManyLinesOverManyReadBlocks", manyArticles(30000)},
        ListCase{"ArbitraryBytes", randomBytes(300000)},
        ListCase{"LongLinesAmongArticles",
                 "N,Nr,,,,,,,P,\nA,1,\nB," + std::string(3 << 20, 'y') + ",2,,,,,,9\\,5,\nC,3,\n" + "D,"
                     + std::string((2 << 20) + 5, '\\') + ",,\n"},
        ListCase{"LongLineWithEscapesAcrossSlices",
                 "N,\n" + std::string(1 << 20, '|') + "\\,x" + std::string(1 << 20, 'z') + ",1,\nE,2,\n"},
        ListCase{"EscapesAtEveryPlaceOfABlock", escapesAtEveryPlace()},
        ListCase{"CarriageReturnBetweenBackslashAndComma", "N,Nr,\nA\\\r,B,1,\nC\\\r\r,D,2,\r\nE\\\r\n,F,3,\n"},
        ListCase{"LinesLongerThanTheBytesLookedAtOnce",
                 "N,Nr,\n" + std::string(20000, 'a') + ",1\\,5,\nB,2,\nC," + std::string(40000, '|') + ",\n"},
        ListCase{"StopsAtTheRowLimit", testfiles::readBytes(testfiles::fixture("basic.txt")), 3},
        ListCase{"RowLimitInTheSecondHalf", manyArticles(2000), 1500},
        ListCase{"RowLimitKeepsAWideRowOfTheSecondHalfOut", "N,\n" + std::string(60, '\n') + "A,\nB,\n" + std::string(40, 'W') + ",\n", 3},
        ListCase{"RowLimitRightAtTheEndOfTheFirstHalf", "N,\nA,\nB,\n\nC,\nD,\n", 3},
        ListCase{"RowLimitOfTheCaptionRowOnly", "N,\nA,\nB,\n", 1}),
    pricelist::test::CaseName());

class FailingSource final : public pricelist::ByteSource
{
public:
    explicit FailingSource(std::string bytes) : m_bytes(std::move(bytes)) { }
    ssize_t read(char *buffer, std::size_t size) override
    {
        if (m_done)
            return -1;
        m_done = true;
        const std::size_t count = std::min(size, m_bytes.size());
        std::memcpy(buffer, m_bytes.data(), count);
        return static_cast<ssize_t>(count);
    }

private:
    std::string m_bytes;
    bool m_done = false;
};

class FailingWorkerHost final : public WorkerTableHost
{
public:
    std::unique_ptr<pricelist::LineSource> openPriceList(const std::string &) override
    {
        return std::make_unique<pricelist::TextLineReader>(std::make_unique<FailingSource>("N,Nr,\na,1,\nb,2,\n"));
    }
};

// Bytes whose second half, read side by side with the first, fails after its first read.
class SecondHalfFailsSource final : public pricelist::ByteSource
{
public:
    explicit SecondHalfFailsSource(std::string bytes) : m_first(std::move(bytes)) { }
    ssize_t read(char *buffer, std::size_t size) override { return m_first.read(buffer, size); }
    std::unique_ptr<pricelist::ByteSource> cutAtMiddleLine(std::size_t minimumBytes) override
    {
        const std::unique_ptr<pricelist::ByteSource> second = m_first.cutAtMiddleLine(minimumBytes);
        if (!second)
            return nullptr;
        std::string rest(1 << 20, '\0');
        rest.resize(static_cast<std::size_t>(second->read(rest.data(), rest.size())));
        return std::make_unique<FailingSource>(rest);
    }

private:
    pricelist::MemoryByteSource m_first;
};

TEST(LoadingOnAWorkerWithReadError, ReportsTheErrorAndKeepsTheRowsRead)
{
    FailingWorkerHost host;
    const Seen seen = loadWith(host);
    EXPECT_EQ(seen.outcome.result, LoadResult::ReadError);
    EXPECT_EQ(seen.rows[2][0], "b");
    EXPECT_EQ(seen.rowCount, 3);
    EXPECT_EQ(seen.statusText, "Fehler beim Einlesen der Daten. :-(");
    EXPECT_EQ(seen.messages,
              (std::vector<std::string>{"Fehler beim Lesen der Datei: /liste.txt! 2 Daten wurden eingelesen."}));
}

// A read error in the second half, read side by side with the first, tells the same as one met
// reading on behind the first half: every row before it shows.
TEST(LoadingOnAWorkerWithReadError, InTheSecondHalfKeepsTheRowsOfBothHalves)
{
    const std::string bytes = manyArticles(500);
    class Host final : public WorkerTableHost
    {
    public:
        std::string bytes;
        bool inHalves = false;
        std::unique_ptr<pricelist::LineSource> openPriceList(const std::string &) override
        {
            if (inHalves)
                return std::make_unique<pricelist::TextLineReader>(std::make_unique<SecondHalfFailsSource>(bytes));
            return std::make_unique<pricelist::TextLineReader>(std::make_unique<FailingSource>(bytes));
        }
    };
    Host whole;
    whole.bytes = bytes;
    whole.halvesFromBytes = std::numeric_limits<std::size_t>::max();
    Host halves;
    halves.bytes = bytes;
    halves.inHalves = true;
    halves.halvesFromBytes = 1;
    const Seen expected = loadWith(whole);
    EXPECT_EQ(expected.outcome.result, LoadResult::ReadError);
    expectSame(loadWith(halves), expected);
}

// Bytes handed out a few hundred at a time and a little apart, so that a list is still being
// read when a test's later turns come, however quick the machine or slow the waiting thread.
class TricklingSource final : public pricelist::ByteSource
{
public:
    explicit TricklingSource(std::unique_ptr<pricelist::ByteSource> bytes) : m_bytes(std::move(bytes)) { }
    ssize_t read(char *buffer, std::size_t size) override
    {
        std::this_thread::sleep_for(std::chrono::microseconds(20));
        return m_bytes->read(buffer, std::min<std::size_t>(size, 256));
    }
    std::unique_ptr<pricelist::ByteSource> cutAtMiddleLine(std::size_t minimumBytes) override
    {
        std::unique_ptr<pricelist::ByteSource> second = m_bytes->cutAtMiddleLine(minimumBytes);
        return second ? std::make_unique<TricklingSource>(std::move(second)) : nullptr;
    }

private:
    std::unique_ptr<pricelist::ByteSource> m_bytes;
};

// A newer load chosen while the worker reads: the older stops silently and none of its rows
// stay among the newer list's, whichever line the older had got to.
TEST(LoadingOnAWorkerInTurn, NewerLoadTakesOverWithoutMixingRows)
{
    testfiles::ScratchDir scratch;
    const std::string olderBytes = manyArticles(200000);
    const std::string older = scratch.file("alt.txt", olderBytes);
    const std::string newer = testfiles::fixture("basic.txt");
    // The older list trickles in: read at full speed it could end before the turn that
    // starts the newer one, on a machine where the waiting thread gets a core only now and then.
    class Host final : public WorkerTableHost
    {
    public:
        std::string olderPath;
        std::string olderBytes;
        std::unique_ptr<pricelist::LineSource> openPriceList(const std::string &path) override
        {
            if (path != olderPath)
                return WorkerTableHost::openPriceList(path);
            return std::make_unique<pricelist::TextLineReader>(
                std::make_unique<TricklingSource>(std::make_unique<pricelist::MemoryByteSource>(olderBytes)));
        }
    };
    for (const bool linePerTurn : {false, true}) {
        for (const long long atPump : {1, 2, 5, 40}) {
            SCOPED_TRACE(std::to_string(atPump) + (linePerTurn ? ", a line a turn" : ", free running in halves"));
            Host host;
            host.olderPath = older;
            host.olderBytes = olderBytes;
            host.oneLinePerTurn = linePerTurn;
            host.halvesFromBytes = 1;
            host.dialogAnswers = {chosen(older), chosen(newer)};
            PriceRecord record;
            PriceListLoader loader(host, record);
            LoadResult inner = LoadResult::Cancelled;
            host.onProcessEvents = [&] {
                if (host.pumps == atPump)
                    inner = host.startLoad(loader);
            };
            const LoadOutcome outcome = host.load(loader);
            EXPECT_EQ(inner, LoadResult::Loaded);
            EXPECT_EQ(outcome.result, LoadResult::Loaded);
            EXPECT_EQ(outcome.articles, 3);
            EXPECT_EQ(host.messages, (std::vector<std::string>{"3 Daten wurden eingelesen!"}));
            EXPECT_EQ(host.table.rowCount(), 4);
            EXPECT_EQ(rowOf(host, 1)[0], "Schraube M4");
            EXPECT_EQ(rowOf(host, 3)[0], "D\xfc" "bel 6mm");
            EXPECT_EQ(rowOf(host, 4), Row(pricelist::ColumnCount));
            EXPECT_EQ(rowOf(host, 5), Row(pricelist::ColumnCount));
        }
    }
}

TEST(LoadingOnAWorker, StepsALineATurnSoThatEventsCanStepIn)
{
    BytesHost<WorkerTableHost> host;
    host.bytes = manyArticles(3000);
    host.oneLinePerTurn = true;
    int rowsAtThirdPump = -1;
    host.onProcessEvents = [&] {
        if (host.pumps == 3) {
            rowsAtThirdPump = host.table.rowCount();
            host.closed = true;
        }
    };
    const Seen seen = loadWith(host);
    EXPECT_EQ(seen.outcome.result, LoadResult::Stopped);
    EXPECT_TRUE(seen.messages.empty());
    // The first turn comes before any line, and a turn follows every line.
    EXPECT_LE(rowsAtThirdPump, 3);
    EXPECT_LE(seen.outcome.linesRead, 2);
}

TEST(LoadingOnAWorker, ClosingTheWindowStopsBothHalves)
{
    BytesHost<WorkerTableHost> host;
    host.bytes = manyArticles(200000);
    host.halvesFromBytes = 1;
    host.onProcessEvents = [&] {
        if (host.pumps == 2)
            host.closed = true;
    };
    const Seen seen = loadWith(host);
    EXPECT_EQ(seen.outcome.result, LoadResult::Stopped);
    EXPECT_TRUE(seen.messages.empty());
}

TEST(LoadingOnAWorker, ClosingTheWindowStopsInsideALongLine)
{
    BytesHost<WorkerTableHost> host;
    host.bytes = "N,\n" + std::string(64 << 20, 'x') + ",\n";
    host.blockSize = 1 << 16;
    host.halvesFromBytes = 1; // a list of one long line has no second half
    // The window takes its turns while the line is read, though nothing new is there to show.
    host.turnEvery = std::chrono::milliseconds(1);
    host.onProcessEvents = [&] {
        if (host.pumps == 3)
            host.closed = true;
    };
    const Seen seen = loadWith(host);
    EXPECT_EQ(seen.outcome.result, LoadResult::Stopped);
    EXPECT_TRUE(seen.messages.empty());
    EXPECT_TRUE(host.table.cell(0, 1).empty());
}

// A line that memory cannot hold ends the load with the error the window shows; the rows
// read before it stay.
TEST(LoadingOnAWorker, ThrowsWhatTheReaderThrowsAndKeepsTheRowsBefore)
{
    class Host final : public WorkerTableHost
    {
    public:
        std::string bytes;
        std::unique_ptr<pricelist::LineSource> openPriceList(const std::string &) override
        {
            auto reader = std::make_unique<pricelist::TextLineReader>(std::make_unique<pricelist::MemoryByteSource>(bytes));
            reader->setAvailableMemory([] { return std::optional<std::uint64_t>(0); });
            return reader;
        }
    } host;
    host.bytes = "N,\nA,1,\nB,2,\n" + std::string(3 << 20, 'x') + ",\n";
    host.dialogAnswers = {chosen("/liste.txt")};
    PriceRecord record;
    PriceListLoader loader(host, record);
    EXPECT_THROW(host.load(loader), std::length_error);
    EXPECT_EQ(host.table.rowCount(), 3);
    EXPECT_EQ(rowOf(host, 2)[0], "B");
}

} // namespace
