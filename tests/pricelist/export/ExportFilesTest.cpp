// Writing the shown rows to a file on a thread of its own: that an export that stops or fails
// leaves nothing behind and a file of that name as it was. ThreadSanitizer runs these
// (scripts/tsan).

#include "pricelist/export/BackgroundExport.h"
#include "pricelist/export/CsvExport.h"
#include "pricelist/export/Export.h"
#include "pricelist/ReplacingFile.h"
#include "pricelist/export/WorkbookExport.h"

#include "TableRows.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <numeric>
#include <ostream>

#include <sys/resource.h>
#include <sys/stat.h>

namespace pricelist {
namespace {

namespace fs = std::filesystem;

// An export of a few rows into a folder of its own.
class ExportFiles : public testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/export-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_folder = pattern;
        auto table = std::make_shared<PriceTable>(test::tableOf({
            test::Captions,
            {"Schraube", "007", "Stahl", "", "1.234,50 \x80 ", "2,00 \x80 "},
            {"Mutter", "A-2", "a;b", "", "auf Anfrage \x80 ", ""},
        }));
        m_table = table;
    }
    void TearDown() override { fs::remove_all(m_folder); }

    // A negative count stands for every row below the captions. Numbering starts at 1 because grid
    // row 0 is the captions: the table from SetUp has 3 rows, giving 1, 2.
    ExportedRows rows(int count = -1) const
    {
        std::vector<int> gridRows(std::size_t(count < 0 ? m_table->rowCount() - 1 : count));
        std::iota(gridRows.begin(), gridRows.end(), 1);
        return ExportedRows(m_table, nullptr, gridRows);
    }
    std::vector<std::string> folderEntries() const
    {
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(m_folder))
            names.push_back(entry.path().filename().string());
        // A directory is listed in no particular order, so the names are sorted to compare with
        // fixed lists. Scratch files left behind would be listed too, which is what the tests rely
        // on.
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string read(const std::string &name) const
    {
        // Binary, so that line ends and the byte order mark are compared as written. A file that
        // can't be opened reads as an empty string.
        std::ifstream file(m_folder + "/" + name, std::ios::binary);
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }
    void write(const std::string &name, const std::string &text) const
    {
        // The temporary stream closes at the end of the statement, so the text is in the file
        // before the export starts.
        std::ofstream(m_folder + "/" + name, std::ios::binary) << text;
    }

    // Files in the export's folder this process holds open though they are deleted.
    std::vector<std::string> deletedButOpen() const
    {
        std::vector<std::string> held;
        // Each entry is a link named after an open descriptor. Linux ends the link's target with "
        // (deleted)" once the file has no name any more, so such a file shows up here though
        // folderEntries can't see it.
        for (const auto &entry : fs::directory_iterator("/proc/self/fd")) {
            // A descriptor may be gone by the time its link is read; the error code lets that
            // entry be skipped instead of throwing.
            std::error_code error;
            const std::string target = fs::read_symlink(entry.path(), error).string();
            if (!error && target.starts_with(m_folder) && target.ends_with(" (deleted)"))
                held.push_back(target);
        }
        return held;
    }

    std::string m_folder;
    std::shared_ptr<const PriceTable> m_table;
};

TEST_F(ExportFiles, CsvHoldsTheRowsAsTheListWritesThem)
{
    ExportProgress progress;
    // The empty braces make a stop token without a source, for which no stop can ever be
    // requested.
    const ExportOutcome outcome = exportRows(rows(), {ExportFormat::Csv, m_folder + "/a.csv", "a"}, {}, progress);
    ASSERT_EQ(outcome.result, ExportResult::Written);
    // The file starts with the UTF-8 byte order mark. Prices lose the euro sign and the spaces
    // around it, and a;b is quoted because it contains the separator.
    EXPECT_EQ(read("a.csv"), "\xEF\xBB\xBF"
                             "Bezeichnung;Artikelnr.;Beschreibung;Hinweis;Preis;Preis brutto\r\n"
                             "Schraube;007;Stahl;;1.234,50;2,00\r\n"
                             "Mutter;A-2;\"a;b\";;auf Anfrage;\r\n");
    EXPECT_EQ(progress.rowsWritten.load(), 2u);
    EXPECT_EQ(folderEntries(), std::vector<std::string>{"a.csv"});
}

TEST_F(ExportFiles, FileGetsTheRightsAnyNewFileOfTheUserGets)
{
    // The mask belongs to the whole process, so it is fixed for a known result, 0666 without 022
    // being 0644, and put back before an assertion can leave the test.
    const mode_t previous = umask(022);
    ExportProgress progress;
    const ExportOutcome outcome = exportRows(rows(), {ExportFormat::Csv, m_folder + "/a.csv", "a"}, {}, progress);
    umask(previous);
    ASSERT_EQ(outcome.result, ExportResult::Written);
    struct stat info{};
    ASSERT_EQ(stat((m_folder + "/a.csv").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
}

TEST_F(ExportFiles, TooManyRowsForAWorkbookWritesNothing)
{
    ExportProgress progress;
    // The limit of 2 counts the captions as well, so the two articles need 3 rows and are one too
    // many.
    ExportTarget target{ExportFormat::Workbook, m_folder + "/a.xlsx", "a", 2};
    EXPECT_EQ(exportRows(rows(), target, {}, progress).result, ExportResult::TooManyRows);
    EXPECT_TRUE(folderEntries().empty());
    target.workbookRowLimit = 3; // the captions and both rows
    EXPECT_EQ(exportRows(rows(), target, {}, progress).result, ExportResult::Written);
    EXPECT_EQ(folderEntries(), std::vector<std::string>{"a.xlsx"});
}

TEST_F(ExportFiles, StoppedOrFailedLeavesNothingAndTheOldFileAsItWas)
{
    for (const ExportFormat format : {ExportFormat::Csv, ExportFormat::Workbook}) {
        SCOPED_TRACE(format == ExportFormat::Csv ? "CSV" : "workbook");
        write("a.out", "bleibt");
        std::stop_source stop;
        // Requested before the export begins, so the result doesn't hang on how fast the threads
        // run.
        stop.request_stop();
        ExportProgress progress;
        EXPECT_EQ(exportRows(rows(), {format, m_folder + "/a.out", "a"}, stop.get_token(), progress).result,
                  ExportResult::Stopped);
        EXPECT_EQ(folderEntries(), std::vector<std::string>{"a.out"});
        EXPECT_EQ(read("a.out"), "bleibt");
        // Nor does it hold the space of a deleted scratch file.
        EXPECT_EQ(deletedButOpen(), std::vector<std::string>{});
    }
}

TEST_F(ExportFiles, FullDiskLeavesNothingAndTheOldFileAsItWas)
{
    // A larger table, so that the file outgrows what the system lets it grow to: the write is
    // refused as it is on a full disk.
    auto table = std::make_shared<PriceTable>();
    // At 56 bytes a line, the CSV file would come to about 1.1 MB, far beyond the 32 KiB allowed
    // below.
    table->setRow(0, test::Captions);
    for (int row = 1; row <= 20000; ++row)
        table->setRow(row, {"Artikel mit einem Namen", "N", "Eine Beschreibung", "", "1,00 \x80 ", "2,00 \x80 "});
    table->setRowCount(20001);
    // rows() reads m_table, so from here on it covers all 20000 articles.
    m_table = table;

    // By default this signal ends the process when a file passes the limit. Ignored, it lets the
    // write fail with EFBIG, the error expected below.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    getrlimit(RLIMIT_FSIZE, &previous);
    for (const ExportFormat format : {ExportFormat::Csv, ExportFormat::Workbook}) {
        SCOPED_TRACE(format == ExportFormat::Csv ? "CSV" : "workbook");
        write("a.out", "bleibt");
        rlimit small = previous;
        // Just the soft limit is lowered; the hard one stays, so the process may raise it again
        // without special rights.
        small.rlim_cur = 32 * 1024;
        setrlimit(RLIMIT_FSIZE, &small);
        ExportProgress progress;
        const ExportOutcome outcome = exportRows(rows(), {format, m_folder + "/a.out", "a"}, {}, progress);
        // Restored before the checks, so that nothing but the export runs under the small limit.
        setrlimit(RLIMIT_FSIZE, &previous);
        EXPECT_EQ(outcome.result, ExportResult::Failed);
        EXPECT_EQ(outcome.error, EFBIG);
        EXPECT_EQ(folderEntries(), std::vector<std::string>{"a.out"});
        EXPECT_EQ(read("a.out"), "bleibt");
        EXPECT_EQ(deletedButOpen(), std::vector<std::string>{});
    }
}

TEST_F(ExportFiles, FailuresSayWhy)
{
    fs::create_directory(m_folder + "/ordner.csv");
    write("datei", "");
    // A missing folder, a folder standing where the file should go, a plain file used as a folder,
    // and a name of 304 bytes where Linux file systems commonly allow 255.
    const struct
    {
        std::string path;
        int error;
    } cases[] = {
        {m_folder + "/fehlt/a.csv", ENOENT},
        {m_folder + "/ordner.csv", EISDIR},
        {m_folder + "/datei/a.csv", ENOTDIR},
        {m_folder + "/" + std::string(300, 'n') + ".csv", ENAMETOOLONG},
    };
    for (const auto &testCase : cases) {
        ExportProgress progress;
        const ExportOutcome outcome = exportRows(rows(), {ExportFormat::Csv, testCase.path, "a"}, {}, progress);
        EXPECT_EQ(outcome.result, ExportResult::Failed) << testCase.path;
        EXPECT_EQ(outcome.error, testCase.error) << testCase.path;
    }
    // Just the two entries made above remain, so no failed attempt left a scratch file.
    EXPECT_EQ(folderEntries(), (std::vector<std::string>{"datei", "ordner.csv"}));
}

// 250 letters and .csv make 254 bytes, one below the usual limit of 255.
TEST_F(ExportFiles, NameJustShortOfTheLimitIsWritten)
{
    // The temporary name is longer than the file's; it must not be what fails.
    const std::string name = std::string(250, 'n').append(".csv");
    ExportProgress progress;
    EXPECT_EQ(exportRows(rows(), {ExportFormat::Csv, m_folder + "/" + name, "a"}, {}, progress).result,
              ExportResult::Written);
    EXPECT_EQ(folderEntries(), std::vector<std::string>{name});
}

TEST_F(ExportFiles, BackgroundExportEndsAndTellsTheOutcome)
{
    BackgroundExport exporting(m_table, nullptr, {1, 2}, {ExportFormat::Workbook, m_folder + "/a.xlsx", "a"});
    // Fatal on a timeout, since the outcome below is that of a finished export.
    ASSERT_TRUE(exporting.waitFor(std::chrono::seconds(30)));
    EXPECT_TRUE(exporting.done());
    EXPECT_EQ(exporting.outcome().result, ExportResult::Written);
    EXPECT_EQ(exporting.rowsWritten(), 2u);
    EXPECT_EQ(read("a.xlsx").substr(0, 2), "PK"); // a zip file
}

TEST_F(ExportFiles, BackgroundExportReportsItsProgressThenItsEndOnce)
{
    // Reports in the order they came: 'p' progress, 'd' done.
    std::mutex mutex;
    std::string reports;
    // Called from the export's thread, hence the lock around the shared string.
    const auto record = [&](char report) {
        const std::lock_guard lock(mutex);
        reports.push_back(report);
    };
    {
        // The reads after this scope take no lock: they count on the exporter's end to leave no
        // callback running.
        BackgroundExport exporting(
            m_table, nullptr, {1, 2}, {ExportFormat::Workbook, m_folder + "/a.xlsx", "a"}, [&] { record('d'); },
            [&] { record('p'); });
        ASSERT_TRUE(exporting.waitFor(std::chrono::seconds(30)));
    }
    // At least the step to finishing the file, which is reported at once.
    EXPECT_GE(reports.size(), 2u) << reports;
    // The first d must be the last character, so there is one end report and no progress after it,
    // as in "ppd". An empty string would pass here, npos being 0 - 1, and is caught by the size
    // check above.
    EXPECT_EQ(reports.find('d'), reports.size() - 1) << reports;
}

TEST_F(ExportFiles, BackgroundExportDestroyedMidWayLeavesNothing)
{
    auto table = std::make_shared<PriceTable>();
    table->setRow(0, test::Captions);
    // Enough rows that the exports below are still under way when they are dropped or stopped.
    for (int row = 1; row <= 200000; ++row)
        table->setRow(row, {"Artikel", "N", "Beschreibung", "", "1,00 \x80 ", "2,00 \x80 "});
    table->setRowCount(200001);
    std::vector<int> gridRows(200000);
    std::iota(gridRows.begin(), gridRows.end(), 1);
    {
        // Destroyed at the closing brace without a wait or a stop, so the destructor alone has to
        // end the export and clear up.
        BackgroundExport exporting(table, nullptr, gridRows, {ExportFormat::Csv, m_folder + "/a.csv", "a"});
    }
    {
        BackgroundExport exporting(table, nullptr, gridRows, {ExportFormat::Workbook, m_folder + "/a.xlsx", "a"});
        // Here the stop is asked for by hand, and the object lives on so that its outcome can be
        // read after the wait.
        exporting.stop();
        ASSERT_TRUE(exporting.waitFor(std::chrono::seconds(30)));
        EXPECT_EQ(exporting.outcome().result, ExportResult::Stopped);
    }
    EXPECT_TRUE(folderEntries().empty());
}

} // namespace
} // namespace pricelist
