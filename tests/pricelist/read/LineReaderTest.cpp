#include "pricelist/read/LineReader.h"

#include "TestFiles.h"
#include "CaseNames.h"
#include "ReferenceLineFormat.h"
#include "ReferenceLoad.h"
#include "ScanPaths.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using pricelist::ReadStatus;

namespace {

using pricelist::test::PrintTo;

std::vector<std::string> readAll(pricelist::LineSource &source, ReadStatus *finalStatus = nullptr)
{
    std::vector<std::string> lines;
    std::string line;
    ReadStatus status;
    while ((status = source.readLine(line)) == ReadStatus::Line)
        lines.push_back(line);
    if (finalStatus)
        *finalStatus = status;
    return lines;
}

std::vector<std::string> readMemory(const std::string &bytes, std::size_t bufferSize)
{
    pricelist::TextLineReader reader(std::make_unique<pricelist::MemoryByteSource>(bytes), bufferSize);
    return readAll(reader);
}

struct TextModeCase
{
    const char *name;
    std::string bytes;
    std::vector<std::string> lines;
};

class TextModeReading : public testing::TestWithParam<TextModeCase>
{
};

// Every case is read through buffers of several sizes, so that a line feed, a carriage return
// or the end mark falling on a buffer boundary is covered too.
TEST_P(TextModeReading, GivesTheSameLinesForEveryBufferSize)
{
    for (const std::size_t bufferSize : {1u, 2u, 3u, 7u, 64u * 1024u})
        EXPECT_EQ(readMemory(GetParam().bytes, bufferSize), GetParam().lines) << "buffer size " << bufferSize;
}

// The lines of the first half, then those of the second unless the end mark came first.
std::vector<std::string> readInHalves(pricelist::LineSource &first, std::unique_ptr<pricelist::LineSource> second)
{
    std::vector<std::string> lines = readAll(first);
    if (second && !first.endMarkMet())
        for (std::string &line : readAll(*second))
            lines.push_back(std::move(line));
    return lines;
}

// Cut at the line start behind the middle, the two halves read as the whole does: whatever
// stands around the cut (a carriage return, the end mark) belongs to the half it is in.
TEST_P(TextModeReading, GivesTheSameLinesReadInHalves)
{
    for (const std::size_t bufferSize : {1u, 3u, 64u * 1024u}) {
        pricelist::TextLineReader first(std::make_unique<pricelist::MemoryByteSource>(GetParam().bytes), bufferSize);
        std::unique_ptr<pricelist::LineSource> second = first.splitOffSecondHalf(1);
        EXPECT_EQ(readInHalves(first, std::move(second)), GetParam().lines) << "buffer size " << bufferSize;
    }
}

TEST(LineReader, ReadsAFileInHalvesSideBySide)
{
    testfiles::ScratchDir scratch;
    std::string bytes;
    for (int i = 0; i < 20000; ++i)
        bytes += "Artikel " + std::to_string(i) + ",A-" + std::to_string(i) + ",\r\n";
    const std::string path = scratch.file("liste.txt", bytes);
    auto whole = pricelist::openPriceListFile(path);
    const std::vector<std::string> expected = readAll(*whole);

    auto first = pricelist::openPriceListFile(path);
    EXPECT_FALSE(first->splitOffSecondHalf(bytes.size() + 1)) << "a list shorter than the minimum";
    std::unique_ptr<pricelist::LineSource> second = first->splitOffSecondHalf(bytes.size());
    ASSERT_TRUE(second);
    // The second half first: its reads do not move the first half's place in the file.
    ReadStatus secondEnd;
    const std::vector<std::string> secondLines = readAll(*second, &secondEnd);
    ReadStatus firstEnd;
    std::vector<std::string> lines = readAll(*first, &firstEnd);
    EXPECT_EQ(firstEnd, ReadStatus::EndOfFile);
    EXPECT_EQ(secondEnd, ReadStatus::EndOfFile);
    EXPECT_GT(secondLines.size(), 9000u);
    lines.insert(lines.end(), secondLines.begin(), secondLines.end());
    EXPECT_EQ(lines, expected);
    EXPECT_FALSE(first->splitOffSecondHalf(1)) << "once reading has begun";
}

INSTANTIATE_TEST_SUITE_P(
    LineReader, TextModeReading,
    testing::Values(
        TextModeCase{"EmptyFile", "", {}},
        TextModeCase{"LastLineWithoutLineFeedCounts", "a,\nb,", {"a,", "b,"}},
        TextModeCase{"FinalLineFeedAddsNoLine", "a,\nb,\n", {"a,", "b,"}},
        TextModeCase{"EmptyLinesAreLines", "\n\na\n", {"", "", "a"}},
        TextModeCase{"CarriageReturnsVanishEverywhere", "a\r\nb\rc\r\n\r\r\n", {"a", "bc", ""}},
        TextModeCase{"TrailingCarriageReturnIsNoLine", "a\n\r", {"a"}},
        TextModeCase{"CtrlZEndsTheFile", "a\nb\x1a"
                                         "c\nd\n",
                     {"a", "b"}},
        TextModeCase{"CtrlZAtStartMeansEmpty", "\x1a"
                                               "a\n",
                     {}},
        TextModeCase{"NulBytesAreOrdinary", std::string("a\0b,\n", 5), {std::string("a\0b,", 4)}},
        TextModeCase{"LongLineIsOneLine", std::string(100000, 'x') + "\nend", {std::string(100000, 'x'), "end"}}),
    pricelist::test::CaseName());

// Lines are handed out where they lie in the reader's buffer. Where a block read ends inside
// a line, between CR and LF, or right after a carriage return that is squeezed out, the line
// must be kept whole; a line longer than the buffer grows it.
struct BlockEdgeCase
{
    const char *name;
    std::string bytes;
    std::size_t blockSize;
    std::vector<std::string> lines;
};

class InPlaceReading : public testing::TestWithParam<BlockEdgeCase>
{
};

TEST_P(InPlaceReading, KeepsLinesWholeAcrossBlocks)
{
    pricelist::TextLineReader reader(std::make_unique<pricelist::MemoryByteSource>(GetParam().bytes),
                                     GetParam().blockSize);
    std::vector<std::string> lines;
    std::string_view line;
    ReadStatus status;
    while ((status = reader.readLineInPlace(line)) == ReadStatus::Line)
        lines.emplace_back(line);
    EXPECT_EQ(status, ReadStatus::EndOfFile);
    EXPECT_EQ(lines, GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    LineReader, InPlaceReading,
    testing::Values(BlockEdgeCase{"BlockEndsInsideALine", "abcdef\nghi\n", 4, {"abcdef", "ghi"}},
                    BlockEdgeCase{"BlockEndsBetweenCarriageReturnAndLineFeed", "ab\r\ncd\r\n", 3, {"ab", "cd"}},
                    BlockEdgeCase{"CarriageReturnsInsideALineAcrossBlocks", "a\rb\rc\rd\ne\n", 2, {"abcd", "e"}},
                    BlockEdgeCase{"LastLineWithoutLineFeedAcrossBlocks", "x\nlonger tail", 4, {"x", "longer tail"}},
                    BlockEdgeCase{"EndMarkInALaterBlock", "abc\ndef\x1aghi\n", 3, {"abc", "def"}},
                    BlockEdgeCase{"LineTenTimesTheBuffer", std::string(80, 'y') + "\r\nz\n", 4,
                                  {std::string(80, 'y'), "z"}}),
    pricelist::test::CaseName());

// Lines and values cut in one walk over the classes of the bytes are the lines the text mode
// gives, each split by the reference reading of a line: on every way of classifying, with
// every kind of byte on the edges of the 64-byte blocks, of the bytes classified at once and of
// the reader's buffer.
TEST(LineReader, CutsLinesAndValuesAsTheReferenceDoes)
{
    std::string escapes;
    for (int before = 0; before < 130; ++before)
        escapes += std::string(static_cast<std::size_t>(before), 'x') + (before % 3 ? "\\,a|b\r,\\\\,\n" : "\\\r,c,\r\n");
    const struct
    {
        const char *name;
        std::string bytes;
    } files[] = {
        {"escapes, bars and returns at every place of a block", escapes},
        {"values past the eleventh and text after the last comma", "a,b,c,d,e,f,g,h,i,j,k,l,m\r\nx,y,rest\n"},
        {"empty lines, a line without comma and a last line without line feed", "\n\r\n\nohne\nA,1,\nB,2"},
        {"the article number caption", "Bezeichnung,ArtikelnummerArtikelnummer,Artikelnummer\n,Artikel\\,nummer,\n"},
        {"lines longer than the bytes classified at once",
         std::string(20000, 'a') + ",1\\,5,\n" + std::string(17000, '|') + ",\nB,2,\n"},
        {"the end mark", "A,1,\nB,2\x1a,\nC,3,\n"},
    };
    for (const auto &file : files) {
        std::vector<std::array<std::string, pricelist::PriceRecord::FieldCount>> expected;
        for (std::string line : pricelist::test::referenceLines(file.bytes)) {
            pricelist::prepareLine(line);
            pricelist::PriceRecord record;
            pricelist::parsePriceLine(line, record);
            expected.push_back(record.fields);
        }
        for (const auto path : pricelist::test::AllScanPaths) {
            const pricelist::test::ScanPathChoice choice(path);
            for (const std::size_t blockSize : {std::size_t(7), std::size_t(64), std::size_t(1000),
                                                pricelist::TextLineReader::DefaultBlockSize}) {
                if (!choice.taken)
                    continue;
                SCOPED_TRACE(std::string(file.name) + ", " + pricelist::bytescan::scanPathName(path) + ", blocks of "
                             + std::to_string(blockSize));
                pricelist::TextLineReader reader(std::make_unique<pricelist::MemoryByteSource>(file.bytes), blockSize);
                pricelist::LineValues values;
                std::string_view longLine;
                std::vector<std::array<std::string, pricelist::PriceRecord::FieldCount>> cut;
                ReadStatus status;
                while ((status = reader.readLineValues(values, longLine)) == ReadStatus::Line) {
                    EXPECT_TRUE(longLine.empty());
                    auto &fields = cut.emplace_back();
                    for (std::size_t field = 0; field < fields.size(); ++field)
                        fields[field] = values[field];
                }
                EXPECT_EQ(status, ReadStatus::EndOfFile);
                EXPECT_EQ(cut, expected);
            }
        }
    }
}

TEST(LineReader, GrowsItsBufferForALongLineOnly)
{
    const std::string longLine(100000, 'q');
    pricelist::TextLineReader reader(std::make_unique<pricelist::MemoryByteSource>("a\n" + longLine + "\nb\n"), 1024);
    std::string_view line;
    ASSERT_EQ(reader.readLineInPlace(line), ReadStatus::Line);
    EXPECT_EQ(line, "a");
    const std::size_t before = reader.bufferCapacity();
    ASSERT_EQ(reader.readLineInPlace(line), ReadStatus::Line);
    EXPECT_EQ(line, longLine);
    EXPECT_GE(reader.bufferCapacity(), longLine.size());
    EXPECT_LT(before, longLine.size());
    // Once the long line is done with, its room goes back; what was read behind it stays.
    reader.releaseLine();
    EXPECT_EQ(reader.bufferCapacity(), before);
    ASSERT_EQ(reader.readLineInPlace(line), ReadStatus::Line);
    EXPECT_EQ(line, "b");
    EXPECT_EQ(reader.readLineInPlace(line), ReadStatus::EndOfFile);
}

// A line that memory cannot hold is refused while it is read, with the message of a line too
// long, as soon as storing it would leave less than the reserve; not once the system has run
// out. Where the available memory cannot be told, only the length limit counts.
TEST(LineReader, RefusesALineThatMemoryCannotHoldEarly)
{
    constexpr std::size_t MiB = pricelist::LineSource::LongLineStep;
    const struct
    {
        const char *name;
        std::optional<std::uint64_t> available;
        bool refused;
    } cases[] = {
        {"cannot tell", std::nullopt, false},
        {"room enough", pricelist::TextLineReader::MemoryReserve + 8 * MiB, false},
        {"too little room", pricelist::TextLineReader::MemoryReserve + 9 * MiB / 8 - 1, true},
    };
    const std::string longLine(16 * MiB, 'q');
    for (const auto &c : cases) {
        auto bytes = std::make_unique<pricelist::MemoryByteSource>(longLine + "\nb\n");
        const pricelist::MemoryByteSource *source = bytes.get();
        pricelist::TextLineReader reader(std::move(bytes));
        int asked = 0;
        reader.setAvailableMemory([&] {
            ++asked;
            return c.available;
        });
        std::string_view line;
        if (!c.refused) {
            ASSERT_EQ(reader.readLineInPlace(line), ReadStatus::Line) << c.name;
            EXPECT_EQ(line.size(), longLine.size()) << c.name;
            EXPECT_EQ(asked, 2) << c.name; // at 1 and 9 MiB
            continue;
        }
        try {
            reader.readLineInPlace(line);
            ADD_FAILURE() << c.name << ": not refused";
        } catch (const std::length_error &error) {
            EXPECT_STREQ(error.what(), "Eine Zeile der Preisliste ist zu lang.");
        }
        // Refused at the second look, at 9 MiB, well before the line's end.
        EXPECT_EQ(asked, 2) << c.name;
        EXPECT_LE(source->bytesRead(), 10 * MiB) << c.name;
    }
}

class FailingByteSource final : public pricelist::ByteSource
{
public:
    explicit FailingByteSource(std::string bytesBeforeFailure) : m_bytes(std::move(bytesBeforeFailure)) { }
    ssize_t read(char *buffer, std::size_t size) override
    {
        if (m_given)
            return -1;
        m_given = true;
        const std::size_t count = std::min(size, m_bytes.size());
        std::copy_n(m_bytes.data(), count, buffer);
        return static_cast<ssize_t>(count);
    }

private:
    std::string m_bytes;
    bool m_given = false;
};

TEST(LineReader, ReportsAReadErrorAfterTheLinesBeforeIt)
{
    pricelist::TextLineReader reader(std::make_unique<FailingByteSource>("a\nb\npartial"));
    ReadStatus finalStatus{};
    EXPECT_EQ(readAll(reader, &finalStatus), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(finalStatus, ReadStatus::Error);
}

TEST(LineReader, ReadsFixtureFilesInTextMode)
{
    auto crlf = pricelist::openPriceListFile(testfiles::fixture("crlf.txt"));
    ASSERT_TRUE(crlf);
    const auto crlfLines = readAll(*crlf);
    ASSERT_EQ(crlfLines.size(), 3u);
    EXPECT_EQ(crlfLines[1], "Schraube,A-1,Text,,,,,,1\\,00,2\\,00,,");

    auto ctrlZ = pricelist::openPriceListFile(testfiles::fixture("ctrl-z.txt"));
    ASSERT_TRUE(ctrlZ);
    const auto ctrlZLines = readAll(*ctrlZ);
    ASSERT_EQ(ctrlZLines.size(), 3u);
    EXPECT_EQ(ctrlZLines.back(), "Mutter,A-2");

    auto longLine = pricelist::openPriceListFile(testfiles::fixture("long-line.txt"));
    ASSERT_TRUE(longLine);
    const auto longLines = readAll(*longLine);
    ASSERT_EQ(longLines.size(), 3u);
    EXPECT_EQ(longLines[1], "Lang," + std::string(3000, 'x') + ",Ende,,,,,,,1\\,00,,");
}

// A file cut short while it is read ends in a read error, not in a fragment of a line that
// would pass for the last one, wherever it was cut.
struct ChangedFileCase
{
    const char *name;
    std::size_t cutTo; // bytes left
};

class FileChangedWhileRead : public testing::TestWithParam<ChangedFileCase>
{
};

TEST_P(FileChangedWhileRead, EndsInAReadError)
{
    testfiles::ScratchDir scratch;
    std::string bytes;
    for (int i = 0; i < 20000; ++i)
        bytes += "Artikel " + std::to_string(i) + ",A-" + std::to_string(i) + ",\n";
    const std::string path = scratch.file("liste.txt", bytes);
    auto source = pricelist::openPriceListFile(path);
    ASSERT_TRUE(source);
    std::string line;
    ASSERT_EQ(source->readLine(line), ReadStatus::Line);

    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(GetParam().cutTo)), 0);
    std::vector<std::string> rest;
    ReadStatus status;
    while ((status = source->readLine(line)) == ReadStatus::Line)
        rest.push_back(line);
    EXPECT_EQ(status, ReadStatus::Error);
    for (const std::string &read : rest)
        EXPECT_EQ(read.substr(0, 8), "Artikel ");
}

// Read in halves, each half sees the change: the first where it ends, the second at the file's end.
TEST_P(FileChangedWhileRead, EndsInAReadErrorReadInHalves)
{
    testfiles::ScratchDir scratch;
    std::string bytes;
    for (int i = 0; i < 20000; ++i)
        bytes += "Artikel " + std::to_string(i) + ",A-" + std::to_string(i) + ",\n";
    const std::string path = scratch.file("liste.txt", bytes);
    auto first = pricelist::openPriceListFile(path);
    ASSERT_TRUE(first);
    std::unique_ptr<pricelist::LineSource> second = first->splitOffSecondHalf(1);
    ASSERT_TRUE(second);
    std::string line;
    ASSERT_EQ(first->readLine(line), ReadStatus::Line);

    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(GetParam().cutTo)), 0);
    for (pricelist::LineSource *half : {first.get(), second.get()}) {
        ReadStatus status;
        const std::vector<std::string> rest = readAll(*half, &status);
        EXPECT_EQ(status, ReadStatus::Error);
        for (const std::string &read : rest)
            EXPECT_EQ(read.substr(0, 8), "Artikel ");
    }
}

INSTANTIATE_TEST_SUITE_P(LineReader, FileChangedWhileRead,
                         testing::Values(ChangedFileCase{"CutToNothing", 0}, ChangedFileCase{"CutAtALineEnd", 15},
                                         ChangedFileCase{"CutInsideALine", 300007}),
                         pricelist::test::CaseName());

TEST(OpenPriceListFile, OpensOnlyRegularFiles)
{
    testfiles::ScratchDir scratch;
    const std::string fifo = scratch.path("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    // A pipe with no writer would block a plain open(2) forever; it must be refused at once.
    for (const std::string &path : {scratch.path("missing.txt"), scratch.path(""), fifo, std::string("/dev/zero"),
                                    std::string("/dev/null")})
        EXPECT_EQ(pricelist::openPriceListFile(path), nullptr) << path;

    EXPECT_NE(pricelist::openPriceListFile(testfiles::fixture("basic.txt")), nullptr);
}

TEST(OpenPriceListFile, RefusesAFileWithoutReadPermission)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every file regardless of its permissions";
    testfiles::ScratchDir scratch;
    const std::string path = scratch.file("secret.txt", "a,\n");
    ASSERT_EQ(::chmod(path.c_str(), 0), 0);
    EXPECT_EQ(pricelist::openPriceListFile(path), nullptr);
}

} // namespace
