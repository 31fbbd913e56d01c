/*
 * Drives the price list loader through a test host and checks what reaches the table, the status
 * text, the messages and the column widths. A test first queues the answers the file dialog will
 * give, then calls host.load, which opens the chosen file through openPriceList and reads it line
 * by line. Events are pumped between reads, and the onProcessEvents callback uses that moment to
 * start a newer load or to close the window, choosing it by host.pumps. The loader works on the
 * host and record it was built with, so both have to exist before it and hold their state from one
 * load to the next. Hosts that override openPriceList supply a line source that fails, counts open
 * files, is short of memory or closes the window.
 */
#include "pricelist/read/LineFormat.h"
#include "pricelist/read/LineReader.h"
#include "pricelist/read/Loader.h"

#include "PlainTableHost.h"
#include "TableRows.h"
#include "TestFiles.h"
#include "CaseNames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using pricelist::ChosenFile;
using pricelist::LoadResult;
using pricelist::PlainTableHost;
using pricelist::PriceListLoader;
using pricelist::PriceRecord;

namespace {

using pricelist::test::PrintTo;

using Row = std::vector<std::string>;

using pricelist::test::chosen;
using pricelist::test::rowOf;

class Loading : public testing::Test
{
protected:
    // Queues the path as the dialog's next answer and then loads, so one call uses up one answer.
    // A test that wants a cancelled dialog calls host.load itself with no answer queued.
    pricelist::LoadOutcome load(const std::string &path)
    {
        host.dialogAnswers.push_back(chosen(path));
        return host.load(loader);
    }

    // The loader is constructed from host and record, and members are initialised in the order of
    // declaration, so these two must stay above it.
    PlainTableHost host;
    PriceRecord record;
    PriceListLoader loader{host, record};
};

const Row BasicCaptions(pricelist::test::Captions.begin(), pricelist::test::Captions.end());

TEST_F(Loading, FillsCaptionsAndOneRowPerArticle)
{
    for (const char *name : {"basic.txt", "basic-no-final-newline.txt"}) {
        SCOPED_TRACE(name);
        // Both passes share one host. Without clearing, the second pass would find two count
        // messages and the exact comparison at the end would fail.
        host.statusHistory.clear();
        host.messages.clear();
        const auto outcome = load(testfiles::fixture(name));

        EXPECT_EQ(outcome.result, LoadResult::Loaded);
        EXPECT_EQ(rowOf(host, 0), BasicCaptions);
        // The table holds Windows-1252 bytes, in which \x80 is the euro sign. A price that is
        // present gets a blank, the sign and another blank after it.
        EXPECT_EQ(rowOf(host, 1), (Row{"Schraube M4", "A-100", "Edelstahl", "Packung 100", "4,95 \x80 ", "5,89 \x80 "}));
        EXPECT_EQ(rowOf(host, 2), (Row{"Mutter M4", "A-101", "verzinkt", "", "2,10 \x80 ", "2,50 \x80 "}));
        // The literal is split because b is a hex digit and would be taken into the \xfc escape.
        // The empty first price stays empty and gets no euro sign.
        EXPECT_EQ(rowOf(host, 3), (Row{"D\xfc" "bel 6mm", "A-102", "Nylon", "", "", "1,99 \x80 "}));
        EXPECT_EQ(host.table.rowCount(), 4);
        // Guards the next check: with fewer than two entries, size() - 2 would wrap round and
        // index far outside the history.
        ASSERT_GE(host.statusHistory.size(), 2u);
        // The entry before the closing text is the last progress text. Four lines were read and
        // numbering starts at 0 with the captions, so it shows [3].
        EXPECT_EQ(host.statusHistory[host.statusHistory.size() - 2], "Lese Datensatz [3] ein...");
        EXPECT_EQ(host.statusText, "Daten wurden erfolgreich eingelesen. :-)");
        EXPECT_EQ(host.messages, (std::vector<std::string>{"3 Daten wurden eingelesen!"}));
    }
}

TEST_F(Loading, ProgressCountsEveryLineReadAndPumpsBeforeEachRead)
{
    load(testfiles::fixture("passed-over.txt"));
    // The number follows lines read, not articles: all eight lines get one, although just two of
    // them become articles. The read that finds the end adds no text of its own.
    const std::vector<std::string> expected = {
        "Lese Datensatz [0] ein...", "Lese Datensatz [1] ein...", "Lese Datensatz [2] ein...",
        "Lese Datensatz [3] ein...", "Lese Datensatz [4] ein...", "Lese Datensatz [5] ein...",
        "Lese Datensatz [6] ein...", "Lese Datensatz [7] ein...", "Daten wurden erfolgreich eingelesen. :-)"};
    EXPECT_EQ(host.statusHistory, expected);
    EXPECT_EQ(host.pumps, 9); // eight lines and the read that finds the end
}

TEST_F(Loading, PassedOverLinesLeaveNoGapsAndAreNotCounted)
{
    // captions, ",kein Name,", "", article, "ohne Komma", ",noch einer,", article, "   "
    const auto outcome = load(testfiles::fixture("passed-over.txt"));
    EXPECT_EQ(outcome.articles, 2);
    EXPECT_EQ(outcome.linesRead, 8);
    // Articles take the next free row whatever was passed over between them, so the second one
    // stands in row 2 although two unusable lines lie before it.
    EXPECT_EQ(rowOf(host, 1)[0], "Schraube M4");
    EXPECT_EQ(rowOf(host, 2)[0], "Mutter M4");
    // Row(6) is six empty strings. Row 3 lies past the row count of 3, and reading it yields
    // blanks.
    EXPECT_EQ(rowOf(host, 3), Row(6));
    EXPECT_EQ(host.table.rowCount(), 3);
    EXPECT_EQ(host.messages.back(), "2 Daten wurden eingelesen!");
}

TEST_F(Loading, EmptyFileResetsWidthsAndShowsNothing)
{
    // Deliberately odd widths, so that the defaults found after the load must come from a reset
    // and not from the starting state.
    host.columnWidths = {1, 2, 3, 4, 5, 600};
    const auto outcome = load(testfiles::fixture("empty.txt"));
    EXPECT_EQ(outcome.result, LoadResult::Loaded);
    EXPECT_EQ(host.columnWidths, (std::array<int, pricelist::ColumnCount>{200, 60, 270, 270, 100, 100}));
    EXPECT_EQ(rowOf(host, 0), Row(6));
    // A table without any line still counts two rows, the caption row and one blank row below it.
    EXPECT_EQ(host.table.rowCount(), 2);
    EXPECT_EQ(host.statusText, "Daten wurden erfolgreich eingelesen. :-)");
    EXPECT_EQ(host.messages, (std::vector<std::string>{"0 Daten wurden eingelesen!"}));
}

// The record is used again for each line, so values missing from a short line must be emptied.
// Otherwise row 2 would show "lang", "mehr" and the prices of the article before it.
TEST_F(Loading, ShortLineShowsEmptyCellsNotThePreviousArticle)
{
    testfiles::ScratchDir scratch;
    // The two price columns come from the ninth and tenth values, hence the run of commas. A
    // backslash before a comma makes it part of the value: 99\,00 is read as 99,00.
    load(scratch.file("short.txt", "Name,Nr,A,B,,,,,P1,P2,\n"
                                   "Teuer,T-1,lang,mehr,,,,,99\\,00,120\\,00,\n"
                                   "Kurz,K-1,\n"));
    EXPECT_EQ(rowOf(host, 2), (Row{"Kurz", "K-1", "", "", "", ""}));
}

// Row 0 belongs to the file's first line. When that line has no name the row stays blank, and the
// next line is still an article in row 1 instead of moving up as captions.
TEST_F(Loading, FirstLineFillsRowZeroOnlyIfItHasAName)
{
    testfiles::ScratchDir scratch;
    load(scratch.file("no-captions.txt", ",Nr,\nArtikel,A-1,,,,,,,1\\,00,,\n"));
    EXPECT_EQ(rowOf(host, 0), Row(6));
    EXPECT_EQ(rowOf(host, 1), (Row{"Artikel", "A-1", "", "", "1,00 \x80 ", ""}));
    EXPECT_EQ(host.messages.back(), "1 Daten wurden eingelesen!");
}

// Five files go through the same loader one after another, so messages pile up and the checks look
// at the last one.
TEST_F(Loading, KeepsTheFileFormatsQuirks)
{
    load(testfiles::fixture("crlf.txt"));
    // The carriage return before each line feed must not show up as part of the last value or as a
    // value of its own.
    EXPECT_EQ(rowOf(host, 1), (Row{"Schraube", "A-1", "Text", "", "1,00 \x80 ", "2,00 \x80 "}));
    EXPECT_EQ(host.table.rowCount(), 3);

    load(testfiles::fixture("ctrl-z.txt"));
    // "Mutter,A-2" and then Ctrl-Z: A-2 lacks its comma, and the line after the mark is never read
    EXPECT_EQ(host.messages.back(), "2 Daten wurden eingelesen!");
    // A value counts once a comma ends it. The number A-2 is cut off by the mark before its comma,
    // so the cell stays empty while the article itself is kept.
    EXPECT_EQ(rowOf(host, 2), (Row{"Mutter", "", "", "", "", ""}));

    load(testfiles::fixture("bom.txt"));
    // The three bytes of a UTF-8 byte order mark are not stripped and become part of the first
    // caption. The literal is split because B would be read as another hex digit.
    EXPECT_EQ(rowOf(host, 0)[0], "\xef\xbb\xbf" "Bezeichnung");

    load(testfiles::fixture("windows1252.txt"));
    // Bytes above 0x7f pass through unchanged, with no conversion to UTF-8. The split keeps the e
    // out of the \xdf escape.
    EXPECT_EQ(rowOf(host, 1)[0], "Gr\xf6\xdf" "e \x84L\x93");
    EXPECT_EQ(rowOf(host, 1)[1], "A-\x80");

    load(testfiles::fixture("long-line.txt"));
    EXPECT_EQ(host.table.rowCount(), 3);
    EXPECT_EQ(rowOf(host, 1)[1], std::string(3000, 'x'));
    EXPECT_EQ(rowOf(host, 2)[0], "Mutter M4");
}

// A column grows to its widest text plus 4 pixels but does not shrink below its default: 100 bytes
// at 7 pixels give 704, while "kurz" needs 32 and leaves column 2 at 270. Column 5 is not fitted
// and stays at 100 even with the long price in it.
TEST_F(Loading, FitsColumnsZeroToFourWithMargins)
{
    testfiles::ScratchDir scratch;
    const std::string wide(100, 'w'); // 700 pixels at 7 a byte
    load(scratch.file("wide.txt", "N,Nr,C2,C3,,,,,P,Q,\n" + wide + "," + wide + ",kurz," + wide + ",,,,,123," + wide + ",\n"));
    // column 4 is fitted to "123 € ", suffix included: 6 bytes, 42 + 4 pixels, narrower than 100
    EXPECT_EQ(host.columnWidths, (std::array<int, pricelist::ColumnCount>{704, 704, 270, 704, 100, 100}));

    // With wider letters the price outgrows the default: 7 bytes at 20 pixels plus 4 make 144,
    // more than 100. Column 5 holds the same text and still keeps its width.
    host.byteWidths.fill(20);
    load(scratch.file("price.txt", "N,,,,,,,,P,Q,\nx,,,,,,,,1234,1234,\n"));
    EXPECT_EQ(host.columnWidths[4], 7 * 20 + 4); // "1234 € "
    EXPECT_EQ(host.columnWidths[5], 100);
}

TEST_F(Loading, EachLoadShowsExactlyItsOwnFile)
{
    load(testfiles::fixture("passed-over.txt"));
    // The middle load is given very wide letters: "Schraube M4" alone asks for 11 * 50 + 4 = 554
    // pixels. The last load has to come back to 200, which shows that widths are not carried over.
    host.byteWidths.fill(50);
    load(testfiles::fixture("basic.txt"));
    host.byteWidths.fill(7);
    load(testfiles::fixture("crlf.txt"));

    EXPECT_EQ(rowOf(host, 0)[1], "Artikelnr.");
    EXPECT_EQ(rowOf(host, 2)[0], "Mutter");
    EXPECT_EQ(rowOf(host, 3), Row(6)); // the basic list's third article is gone
    EXPECT_EQ(host.table.rowCount(), 3);
    EXPECT_EQ(host.columnWidths[0], 200);
}

TEST_F(Loading, CancelledDialogChangesNothing)
{
    load(testfiles::fixture("basic.txt"));
    // What the first load left is noted here, because a cancelled dialog must end before the
    // widths are reset, the table is cleared or a progress text is set.
    const auto statusesBefore = host.statusHistory.size();
    const auto widthsBefore = host.columnWidths;

    const auto outcome = host.load(loader); // no answer left: the dialog is cancelled
    EXPECT_EQ(outcome.result, LoadResult::Cancelled);
    EXPECT_EQ(host.statusHistory.size(), statusesBefore);
    // The one message is the count from the first load; cancelling adds none.
    EXPECT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.columnWidths, widthsBefore);
    EXPECT_EQ(host.table.rowCount(), 4);
}

TEST_F(Loading, UnopenablePathShowsOnlyItsMessage)
{
    load(testfiles::fixture("basic.txt"));
    // A width that no load produces. Resetting the columns before the file is known to be open
    // would turn it back into 100.
    host.columnWidths[5] = 333;
    const auto before = rowOf(host, 3);
    testfiles::ScratchDir scratch;

    for (const std::string &path : {scratch.path("fehlt.txt"), scratch.path("")}) {
        host.messages.clear();
        const auto outcome = load(path);
        EXPECT_EQ(outcome.result, LoadResult::CannotOpen);
        EXPECT_EQ(host.messages, (std::vector<std::string>{"Kann die Datei: " + path + " nicht zum lesen öffnen! "}));
    }
    // The earlier list is still shown after both failed attempts, and so are its width and its
    // status text: the table is given up only once a new file has been opened.
    EXPECT_EQ(rowOf(host, 3), before);
    EXPECT_EQ(host.columnWidths[5], 333);
    EXPECT_EQ(host.statusText, "Daten wurden erfolgreich eingelesen. :-)");
}

// Serves the given lines and then reports an error where a file would report its end. The position
// stays at the end of the list, so further reads fail again.
class FailingAfterLines final : public pricelist::LineSource
{
public:
    explicit FailingAfterLines(std::vector<std::string> lines) : m_lines(std::move(lines)) { }
    pricelist::ReadStatus readLine(std::string &line) override
    {
        if (m_next == m_lines.size())
            return pricelist::ReadStatus::Error;
        line = m_lines[m_next++];
        return pricelist::ReadStatus::Line;
    }

private:
    std::vector<std::string> m_lines;
    std::size_t m_next = 0;
};

class FailingHost final : public PlainTableHost
{
public:
    // Ignores the path, so the test can use a file name that need not exist and still find it in
    // the error message.
    std::unique_ptr<pricelist::LineSource> openPriceList(const std::string &) override
    {
        return std::make_unique<FailingAfterLines>(std::vector<std::string>{"N,Nr,", "a,1,", "b,2,"});
    }
};

TEST(LoadingWithReadError, ReportsTheErrorAndKeepsTheRowsRead)
{
    FailingHost host;
    PriceRecord record;
    PriceListLoader loader(host, record);
    host.dialogAnswers.push_back(ChosenFile{"/x/liste.txt", "/x/liste.txt"});
    const auto outcome = host.load(loader);

    EXPECT_EQ(outcome.result, LoadResult::ReadError);
    // Row 2 is the second article, read just before the error. The message's count of 2 leaves out
    // the caption line.
    EXPECT_EQ(rowOf(host, 2)[0], "b");
    EXPECT_EQ(host.statusText, "Fehler beim Einlesen der Daten. :-(");
    EXPECT_EQ(host.messages,
              (std::vector<std::string>{"Fehler beim Lesen der Datei: /x/liste.txt! 2 Daten wurden eingelesen."}));
}

TEST_F(Loading, NewerLoadTakesOverAndTheOlderStopsSilently)
{
    const std::string first = testfiles::fixture("passed-over.txt");
    const std::string second = testfiles::fixture("basic.txt");
    host.dialogAnswers = {chosen(first), chosen(second)};
    bool startedSecond = false;
    LoadResult inner = LoadResult::Cancelled;
    host.onProcessEvents = [&] {
        // The third pump comes before the third read, so the older load has already put two lines
        // into the table. The flag limits the callback to one newer load, even if the pump count
        // stands at 3 again.
        if (host.pumps == 3 && !startedSecond) {
            startedSecond = true;
            inner = host.startLoad(loader);
        }
    };

    // The newer load began at once and was read to its end.
    const auto outcome = host.load(loader);
    EXPECT_EQ(inner, LoadResult::Loaded);
    EXPECT_EQ(outcome.result, LoadResult::Loaded);
    // The outer call returns the outcome of the list that took over: three articles from
    // basic.txt, not the two of the file it began with. The older load adds neither a message nor
    // an outcome of its own.
    EXPECT_EQ(outcome.articles, 3);
    EXPECT_EQ(host.messages, (std::vector<std::string>{"3 Daten wurden eingelesen!"}));
    EXPECT_EQ(host.statusText, "Daten wurden erfolgreich eingelesen. :-)");
    EXPECT_EQ(rowOf(host, 0), BasicCaptions);
    EXPECT_EQ(rowOf(host, 3)[0], "D\xfc" "bel 6mm");
    EXPECT_EQ(host.table.rowCount(), 4);
}

TEST_F(Loading, NestedLoadThatOpensNothingLeavesTheRunningOneGoing)
{
    testfiles::ScratchDir scratch;
    // Answers are used in order: the first starts the running load, the cancelled dialog meets
    // pump 2 and the missing file meets pump 3. Neither nested attempt may disturb the list being
    // read.
    host.dialogAnswers = {chosen(testfiles::fixture("basic.txt")), std::nullopt, chosen(scratch.path("fehlt"))};
    host.onProcessEvents = [&] {
        if (host.pumps == 2 || host.pumps == 3)
            host.startLoad(loader);
    };

    const auto outcome = host.load(loader);
    EXPECT_EQ(outcome.result, LoadResult::Loaded);
    EXPECT_EQ(host.messages.size(), 2u); // the missing file's message, then the count
    EXPECT_EQ(host.messages.back(), "3 Daten wurden eingelesen!");
}

// Closing at the third pump comes after two reads, so [1] remains the last progress text. A
// stopped load sets no closing text, neither the one for success nor the one for failure, and
// shows no message.
TEST_F(Loading, ClosingTheWindowStopsTheLoad)
{
    host.onProcessEvents = [&] {
        if (host.pumps == 3)
            host.closed = true;
    };
    const auto outcome = load(testfiles::fixture("basic.txt"));
    EXPECT_EQ(outcome.result, LoadResult::Stopped);
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(host.statusText, "Lese Datensatz [1] ein...");
}

// A host whose files count how many of them are open at once.
class CountingFilesHost final : public PlainTableHost
{
public:
    int openFiles = 0;
    int mostOpenFiles = 0;

    std::unique_ptr<pricelist::LineSource> openPriceList(const std::string &path) override
    {
        // The base host does the real opening. A file that fails to open is passed on as null and
        // not counted.
        auto file = PlainTableHost::openPriceList(path);
        if (!file)
            return nullptr;
        return std::make_unique<Counted>(std::move(file), *this);
    }

private:
    class Counted final : public pricelist::LineSource
    {
    public:
        Counted(std::unique_ptr<pricelist::LineSource> file, CountingFilesHost &host) : m_file(std::move(file)), m_host(host)
        {
            // The count goes up before the comparison, so the file being opened is included: with
            // one already open, the peak becomes 2.
            m_host.mostOpenFiles = std::max(m_host.mostOpenFiles, ++m_host.openFiles);
        }
        // Lowers the count when the loader lets go of the file. The host is held by reference and
        // must outlive each source it has handed out.
        ~Counted() override { --m_host.openFiles; }
        pricelist::ReadStatus readLine(std::string &line) override { return m_file->readLine(line); }
        // Forwarded as well, so that the wrapped file reads in place in its own way, as it would
        // without the counting.
        pricelist::ReadStatus readLineInPlace(std::string_view &line) override { return m_file->readLineInPlace(line); }

    private:
        std::unique_ptr<pricelist::LineSource> m_file;
        CountingFilesHost &m_host;
    };
};

// F1 pressed over and over while lists load: every newer load takes over at once, and the older
// one has closed its file by then, so open files do not grow with the number of loads.
TEST(LoadingInTurn, NewerLoadsNeitherPileUpFilesNorNest)
{
    CountingFilesHost host;
    host.keepStatusHistory = false;
    PriceRecord record;
    PriceListLoader loader(host, record);
    const std::string first = testfiles::fixture("passed-over.txt");
    const std::string last = testfiles::fixture("basic.txt");
    constexpr int NewerLoads = 1000;
    for (int load = 0; load < NewerLoads; ++load)
        host.dialogAnswers.push_back(chosen(load % 2 ? first : last));
    // One answer more than the newer loads, because the first load takes one too: 1001 in all. The
    // last answer is always basic.txt, which is why the test ends with three articles.
    host.dialogAnswers.push_back(chosen(last));

    int depth = 0;
    int deepest = 0;
    int started = 0;
    std::vector<LoadResult> nestedResults;
    host.onProcessEvents = [&] {
        // Measures how deeply event processing is nested. If startLoad read its file before
        // returning, it would pump events from inside this callback and the depth would pass 1.
        deepest = std::max(deepest, ++depth);
        // Each load is taken over at its second turn, while it is reading.
        if (host.pumps % 2 == 0 && started < NewerLoads) {
            // Counted before the call, so that a nested turn would already see the raised number.
            ++started;
            nestedResults.push_back(host.startLoad(loader));
        }
        --depth;
    };

    const auto outcome = host.load(loader);
    EXPECT_EQ(started, NewerLoads);
    EXPECT_EQ(deepest, 1);
    EXPECT_EQ(host.mostOpenFiles, 2); // the running load's file and the newer one, as it opens
    EXPECT_EQ(host.openFiles, 0);
    // all_of is also true for an empty vector; the check of started above makes sure that there
    // are a thousand results to look at.
    EXPECT_TRUE(std::all_of(nestedResults.begin(), nestedResults.end(),
                            [](LoadResult result) { return result == LoadResult::Loaded; }));
    EXPECT_EQ(outcome.result, LoadResult::Loaded);
    EXPECT_EQ(host.messages, (std::vector<std::string>{"3 Daten wurden eingelesen!"}));
    EXPECT_EQ(rowOf(host, 0), BasicCaptions);
}

// What happens in a nested load's dialog decides: cancelled or unopenable, the running load
// goes on; a file given without the dialog takes over like a chosen one.
struct InTurnCase
{
    const char *name;
    std::optional<ChosenFile> nestedChoice; // nullopt: the dialog is cancelled
    // True hands nestedChoice to startLoad as an argument; false queues it as the dialog's answer.
    bool givenWithoutDialog;
    LoadResult nestedResult;
    std::vector<std::string> messages;
};

class LoadingInTurnCases : public testing::TestWithParam<InTurnCase>
{
};

TEST_P(LoadingInTurnCases, EndsWithTheRightLoad)
{
    const InTurnCase &c = GetParam();
    PlainTableHost host;
    PriceRecord record;
    PriceListLoader loader(host, record);
    host.dialogAnswers = {chosen(testfiles::fixture("basic.txt"))};
    // For a given file no second answer is queued. Should the dialog be asked after all, it would
    // come out as cancelled and the expected Loaded would not be met.
    if (!c.givenWithoutDialog)
        host.dialogAnswers.push_back(c.nestedChoice);
    std::optional<LoadResult> nested;
    host.onProcessEvents = [&] {
        if (host.pumps == 2)
            nested = host.startLoad(loader, c.givenWithoutDialog ? c.nestedChoice : std::nullopt);
    };
    host.load(loader);
    // The optional stays empty if the callback never meets pump 2, so this has to stop the test
    // before the value is read.
    ASSERT_TRUE(nested);
    EXPECT_EQ(*nested, c.nestedResult);
    EXPECT_EQ(host.messages, c.messages);
}

// The count in the last message tells which list won: 3 articles for the running basic.txt, 2 for
// passed-over.txt.
INSTANTIATE_TEST_SUITE_P(
    Loading, LoadingInTurnCases,
    testing::Values(
        InTurnCase{"CancelledDialogLeavesTheRunningLoad", std::nullopt, false, LoadResult::Cancelled,
                   {"3 Daten wurden eingelesen!"}},
        InTurnCase{"UnopenableFileLeavesTheRunningLoad", chosen("/keine/solche/datei"), false, LoadResult::CannotOpen,
                   {"Kann die Datei: /keine/solche/datei nicht zum lesen öffnen! ", "3 Daten wurden eingelesen!"}},
        InTurnCase{"ChosenFileTakesOver", chosen(testfiles::fixture("passed-over.txt")), false, LoadResult::Loaded,
                   {"2 Daten wurden eingelesen!"}},
        InTurnCase{"GivenFileTakesOver", chosen(testfiles::fixture("passed-over.txt")), true, LoadResult::Loaded,
                   {"2 Daten wurden eingelesen!"}}),
    pricelist::test::CaseName());

// After a list with one huge line, the next small list must not keep running in the memory
// that line took: the record's fields and the table give back what grew past a modest size.
TEST(LoadingALongLine, GivesItsMemoryBackAfterwards)
{
    testfiles::ScratchDir scratch;
    // 8 << 20 is 8 MiB. The article's name and number both have this size, so one line makes two
    // record fields and two table cells grow.
    const std::string huge(8 << 20, 'h');
    const std::string longList = scratch.file("lang.txt", "Name,Nr,\n" + huge + "," + huge + ",kurz,\nb,2,\n");
    PlainTableHost host;
    PriceRecord record;
    PriceListLoader loader(host, record);
    host.dialogAnswers = {chosen(longList), chosen(testfiles::fixture("basic.txt"))};

    ASSERT_EQ(host.load(loader).result, LoadResult::Loaded);
    // cell takes the column first and then the row, so this is the name in row 1.
    EXPECT_EQ(host.table.cell(0, 1), huge);
    // Checked after a short line has followed the huge one: fields that had merely been emptied
    // would still hold their large capacity.
    for (const std::string &field : record.fields)
        EXPECT_LE(field.capacity(), PriceRecord::ModestCapacity);

    ASSERT_EQ(host.load(loader).result, LoadResult::Loaded);
    EXPECT_LE(host.table.bytesReserved(), 2 * pricelist::PriceTable::BlockSize);
    for (const std::string &field : record.fields)
        EXPECT_LE(field.capacity(), PriceRecord::ModestCapacity);
}

// A long line's cells are written straight from its values: a price still gets its euro
// sign, the caption row's price captions do not, and an article number is still shortened.
TEST(LoadingALongLine, ShowsItsValuesAsAShortLineWould)
{
    testfiles::ScratchDir scratch;
    // Three times LongLineStep, so that each line of this file is a long one. Each has the huge
    // value in a different place: a price caption, an article's number and price, and a number
    // alone.
    const std::string huge(3 * pricelist::LineSource::LongLineStep, '9');
    const std::string path = scratch.file(
        "lang.txt", "Name,Artikelnummer,,,,,,,Preis " + huge + ",Brutto,\n" + "A,Artikelnummer " + huge +
                        ",,,,,,," + huge + ",2,\n" + "B," + huge + ",,,,,,,,,\n");
    PlainTableHost host;
    PriceRecord record;
    PriceListLoader loader(host, record);
    host.dialogAnswers = {chosen(path)};
    ASSERT_EQ(host.load(loader).result, LoadResult::Loaded);
    // "Artikelnummer" is shortened to "Artikelnr." in the captions and also where more text
    // follows it, as the next row shows. The caption row is exempt from the euro sign.
    EXPECT_EQ(rowOf(host, 0), (Row{"Name", "Artikelnr.", "", "", "Preis " + huge, "Brutto"}));
    EXPECT_EQ(rowOf(host, 1), (Row{"A", "Artikelnr. " + huge, "", "", huge + " \x80 ", "2 \x80 "}));
    EXPECT_EQ(rowOf(host, 2), (Row{"B", huge, "", "", "", ""}));
}

// A line that memory cannot hold ends the load with the error of a line too long, which the
// window shows; the articles before it stay in the table.
TEST(LoadingALongLine, ThatMemoryCannotHoldEndsTheLoad)
{
    class TightMemoryHost : public PlainTableHost
    {
    public:
        std::unique_ptr<pricelist::LineSource> openPriceList(const std::string &path) override
        {
            std::ifstream in(path, std::ios::binary);
            // The extra parentheses around the first iterator keep this from being parsed as the
            // declaration of a function.
            std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            auto reader =
                std::make_unique<pricelist::TextLineReader>(std::make_unique<pricelist::MemoryByteSource>(std::move(bytes)));
            // The memory reported equals the reserve, which leaves nothing above it for a long
            // line. The short lines before it are still read.
            reader->setAvailableMemory([] { return std::optional<std::uint64_t>(pricelist::TextLineReader::MemoryReserve); });
            return reader;
        }
    };
    testfiles::ScratchDir scratch;
    const std::string path = scratch.file(
        "lang.txt", "Name,Nr,\nvorher,1,\n" + std::string(4 * pricelist::LineSource::LongLineStep, 'x') + ",2,\nnachher,3,\n");
    TightMemoryHost host;
    PriceRecord record;
    PriceListLoader loader(host, record);
    host.dialogAnswers = {chosen(path)};
    try {
        host.load(loader);
        // Reached when the load returns normally, which would otherwise let the test pass without
        // any exception.
        ADD_FAILURE() << "the line was not refused";
    } catch (const std::length_error &error) {
        EXPECT_STREQ(error.what(), "Eine Zeile der Preisliste ist zu lang.");
    }
    EXPECT_EQ(rowOf(host, 1), (Row{"vorher", "1", "", "", "", ""}));
    // Row 2 stays blank: the refused line left no part of itself there, and the article after it
    // was not read into its place.
    EXPECT_EQ(host.table.cell(0, 2), "");
}

// A line of many megabytes is read by the loader's threads, never by the window's: closing the
// window while it is read stops the load inside the line, within a slice of it, whether the
// reader meets the line in blocks or in one piece.
struct LongLineCase
{
    const char *name;
    std::size_t closeAfterBytes; // 0: never
    LoadResult result;
    bool wholeLineInOneBlock; // the reader never pauses inside the line
};

// Serves bytes as the file would, and closes the window once it has served so many.
class ClosingSource final : public pricelist::ByteSource
{
public:
    ClosingSource(std::string bytes, std::size_t closeAfterBytes, std::function<void()> close)
        : m_bytes(std::move(bytes)), m_closeAfterBytes(closeAfterBytes), m_close(std::move(close))
    {
    }
    ssize_t read(char *buffer, std::size_t size) override
    {
        const ssize_t count = m_bytes.read(buffer, size);
        // The callback is moved out of m_close before it is called, so it runs once at most
        // however many reads follow. A limit of 1 closes with the first read that delivers
        // anything, and 0 never closes.
        if (m_closeAfterBytes > 0 && m_bytes.bytesRead() >= m_closeAfterBytes && m_close)
            std::exchange(m_close, nullptr)();
        return count;
    }

private:
    pricelist::MemoryByteSource m_bytes;
    std::size_t m_closeAfterBytes;
    std::function<void()> m_close;
};

class ReadingALongLine : public testing::TestWithParam<LongLineCase>
{
};

TEST_P(ReadingALongLine, IsStoppedInsideTheLineByClosing)
{
    // Long enough that the window has long closed before the reading could get to its end.
    const std::size_t lineBytes = 24 * pricelist::LineSource::LongLineStep;
    const std::string bytes = "Name,Nr,\n" + std::string(lineBytes, 'x') + ",1,\n";
    class Host final : public PlainTableHost
    {
    public:
        std::string bytes;
        LongLineCase c;
        std::unique_ptr<pricelist::LineSource> openPriceList(const std::string &) override
        {
            // The flag is set before wake, so whoever is woken already finds the window closed.
            // The callback keeps a pointer to the host, which must outlive the source.
            auto source = std::make_unique<ClosingSource>(bytes, c.closeAfterBytes, [this] {
                closed = true;
                wake();
            });
            // A block one byte larger than the file can take all of it at once, so the reader has
            // no block boundary inside the line.
            const std::size_t block = c.wholeLineInOneBlock ? bytes.size() + 1 : pricelist::TextLineReader::DefaultBlockSize;
            return std::make_unique<pricelist::TextLineReader>(std::move(source), block);
        }
    } host;
    host.bytes = bytes;
    host.c = GetParam();
    host.keepStatusHistory = false;
    PriceRecord record;
    PriceListLoader loader(host, record);
    host.dialogAnswers = {chosen("/lang.txt")};
    const auto outcome = host.load(loader);
    EXPECT_EQ(outcome.result, GetParam().result);
    if (GetParam().closeAfterBytes == 0) {
        EXPECT_EQ(host.table.cell(0, 1).size(), lineBytes);
        EXPECT_EQ(host.messages, (std::vector<std::string>{"1 Daten wurden eingelesen!"}));
    } else {
        // A stopped load says nothing and leaves no piece of the unfinished line in the table.
        EXPECT_TRUE(host.messages.empty());
        EXPECT_TRUE(host.table.cell(0, 1).empty());
    }
}

// Two steps out of 24 close the window about a twelfth of the way into the line. In the last case
// the first read brings in the whole file and closes at once, so the stop has to come while the
// values are being stored, not while bytes are being read.
INSTANTIATE_TEST_SUITE_P(
    Loading, ReadingALongLine,
    testing::Values(LongLineCase{"ReadWhole", 0, LoadResult::Loaded, false},
                    LongLineCase{"ReadWholeFromOneBlock", 0, LoadResult::Loaded, true},
                    LongLineCase{"ClosingTheWindowStopsInsideTheLine", 2 * pricelist::LineSource::LongLineStep,
                                 LoadResult::Stopped, false},
                    LongLineCase{"ClosingTheWindowStopsWhileTheValuesAreStored", 1, LoadResult::Stopped, true}),
    pricelist::test::CaseName());

// A list with more rows than the grid can lay out stops at the last row it can show and
// says so, in the form of a read error; the rows up to there stay.
TEST(LoadingMoreRowsThanTheGridShows, StopsAtTheLastRowAndSaysSo)
{
    PlainTableHost host;
    host.maxRows = 3; // the caption row and two articles
    PriceRecord record;
    PriceListLoader loader(host, record);
    host.dialogAnswers = {chosen(testfiles::fixture("basic.txt"))};
    const auto outcome = host.load(loader);
    // basic.txt has three articles, and the third finds no row. The result differs from ReadError,
    // but the status text is the same, and the count in the message covers just the two articles
    // shown.
    EXPECT_EQ(outcome.result, LoadResult::TooManyRows);
    EXPECT_EQ(outcome.articles, 2);
    EXPECT_EQ(host.table.rowCount(), 3);
    EXPECT_EQ(rowOf(host, 0), BasicCaptions);
    EXPECT_EQ(host.statusText, "Fehler beim Einlesen der Daten. :-(");
    const std::string path = testfiles::fixture("basic.txt");
    EXPECT_EQ(host.messages, (std::vector<std::string>{"Die Datei: " + path +
                                                       " hat mehr Zeilen, als die Tabelle zeigen kann! 2 Daten wurden eingelesen."}));
}

} // namespace
