#pragma once

// The price history of the shown list's articles: for each of its rows, the Einkaufspreis and
// Verkaufspreis the same article had in older lists of the supplier, which the customer keeps
// in a folder ("preise-2023-01.txt", "preise-2023-07.txt", ...). From it come the chart of the
// current article, its text for screen readers, and the column "seit" with the change of the
// Einkaufspreis since the earliest list.
//
// Pairing is the comparison's (ArticleKey.h): an article is known by its Artikelnr., else by
// its Bezeichnung, and the k-th row of a repeated key in the shown list pairs with the k-th
// row of that key in each older list. So with one older list, dated before the shown one, the
// history says what the comparison with it says.
//
// Memory. The older lists' tables are never made: each older list is read line by line, and
// of each line only what pairs it (its key, for as long as the line is read) and its two prices
// stay, as StoredPrice (eight bytes each, see StoredPrice.h) in an array by the shown list's
// grid row. So a list takes 16 bytes per row of the shown list, and the few texts of its
// pool; a dozen lists of a million articles take about 192 MB. While the lists are read, an
// index of the shown list's keys (about 7 bytes a row) and each reading thread's line buffer
// come on top.
//
// Threads. The lists are read on `threads` threads at once (the calling one among them), each
// list by one thread from start to end: two lists at a time keep two cores busy without
// splitting a list, whose k-th-with-k-th pairing would otherwise have to be handed across the
// split. The shown table is only read meanwhile.
//
// Texts are Windows-1252 bytes, as the grid's cells are; file names are as the caller gives
// them (UTF-8 from the window).

#include "pricelist/BackgroundJob.h"
#include "pricelist/history/ListDate.h"
#include "pricelist/history/StoredPrice.h"
#include "pricelist/sort/RowOrder.h"
#include "pricelist/table/PriceTable.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace pricelist {

// A list chosen for the history, or the shown list.
struct HistoryFile
{
    std::string path; // as the system opens it
    std::string name; // as shown, the file's name without its folder
    ListDate date;

    // The date from the name, else from the file's modification time (today when the file
    // cannot be looked at).
    static HistoryFile of(std::string path, std::string name);
};

// What became of a chosen list.
enum class HistoryListState : std::uint8_t {
    Read,        // it is in the history
    Shown,       // the shown list's own entry
    SameAsShown, // it is the shown list's file (same device and inode): not counted twice
    ChosenTwice, // the file of a list chosen before it (same device and inode)
    CannotOpen,  // missing, unreadable, or no regular file
    ReadError,   // it could not be read to its end
    LineTooLong, // a line longer than memory or a row can hold ("Eine Zeile ... ist zu lang.")
    NoMemory,    // memory ran out for its prices
    NoArticles,  // no price list: not one article in it
};

// How far the reading has come, written by the reading threads and read by anyone.
struct HistoryProgress
{
    std::atomic<long long> lines{0};      // lines read, of all lists
    std::atomic<long long> bytes{0};      // bytes read, of all lists
    std::atomic<long long> totalBytes{0}; // of all lists to read, known before the first line
    std::atomic<int> listsDone{0};
};

// One price of one list for one article, as a chart and its description show it.
struct HistoryPrice
{
    bool held = false;            // the list holds the article
    std::string text;             // as the list writes it, without the grid's " € "
    std::optional<double> amount; // where the text is an amount (priceAmount)
};

// One list's point of an article's history.
struct HistoryPoint
{
    int list = 0;           // index into PriceHistory::lists()
    std::string_view label; // the list's date label
    std::string_view name;  // the list's file name
    HistoryPrice purchase;  // Einkaufspreis, column 4
    HistoryPrice sales;     // Verkaufspreis, column 5
};

class PriceHistory
{
public:
    // A list of the history: the shown list or an older one that was read.
    struct List
    {
        std::string path;
        std::string name;
        ListDate date;
        std::string label; // see dateLabels: "01.2023", or "15.01.2023" when two share a month
        bool shown = false;
        long long articles = 0; // the articles it holds (the shown one: 0, its table knows)
    };
    // A chosen list that is not in the history, and why.
    struct Refused
    {
        std::string path;
        std::string name;
        HistoryListState state;
    };

    // Reads the `older` lists and pairs their articles with grid rows 1 to rowCount() - 1 of
    // `shown` (grid row 0 holds the captions). `shown` must not change until this returns.
    // `shownFile` places the shown list among the others by its date; a chosen file that is
    // the shown list's, or one chosen before, is left out. nullopt once `stop` is requested; the reading threads
    // look at it every few thousand lines and within every long line. `progress`, if given, is
    // kept up to date, and `progressed`, if given, is called on a reading thread whenever it
    // has moved, at most every PacedReport::Interval a thread.
    static std::optional<PriceHistory> read(const PriceTable &shown, const HistoryFile &shownFile,
                                            const std::vector<HistoryFile> &older, std::stop_token stop = {},
                                            HistoryProgress *progress = nullptr, JobReport progressed = {},
                                            unsigned threads = 2);

    // The lists in date order, the shown one among them.
    const std::vector<List> &lists() const { return m_lists; }
    int shownList() const { return m_shownList; }
    // The chosen lists left out, in the order chosen.
    const std::vector<Refused> &refused() const { return m_refused; }
    // Grid rows of the shown table it was read for, the caption row included.
    int rowCount() const { return m_rowCount; }

    // The Einkaufspreis (PurchasePriceColumn) or Verkaufspreis (SalesPriceColumn) of grid row
    // `row` in list `list`; the shown list's from `shown`, the table it was read for.
    HistoryPrice price(const PriceTable &shown, int row, int list, int column) const;
    // The same as kept, for an older list: absent where the list does not hold the article.
    StoredPrice stored(int row, int list, int column) const;
    const TextPool &pool(int list) const { return m_older[static_cast<std::size_t>(list)].pool; }

    // Every list's point of grid row `row`, in date order; none for a row without article.
    std::vector<HistoryPoint> points(const PriceTable &shown, int row) const;

private:
    PriceHistory() = default;
    friend class SinceColumn;

public:
    // Einkaufspreis and Verkaufspreis: 16 bytes a row.
    using PricePair = std::array<StoredPrice, 2>;
    static_assert(sizeof(PricePair) == 16);
    // A list's prices by grid row of the shown list, all absent to start with. From calloc: the
    // system gives fresh pages zeroed, and a list's 16 MB are not written once more only to
    // hold zeros.
    class PriceRows
    {
    public:
        PriceRows() = default;
        explicit PriceRows(std::size_t size);
        std::size_t size() const { return m_size; }
        PricePair &operator[](std::size_t row) { return m_rows[row]; }
        const PricePair &operator[](std::size_t row) const { return m_rows[row]; }

    private:
        struct Free
        {
            void operator()(PricePair *rows) const;
        };
        std::unique_ptr<PricePair[], Free> m_rows;
        std::size_t m_size = 0;
    };

private:
    struct OlderPrices
    {
        PriceRows byRow; // empty for the shown list
        TextPool pool;
    };

    std::vector<List> m_lists;
    std::vector<OlderPrices> m_older; // by list, as m_lists
    std::vector<Refused> m_refused;
    int m_shownList = 0;
    int m_rowCount = 0;
};

// The accessible text of an article's history: "01.2023: 4,95 €; 07.2023: 5,10 €; 01.2024:
// fehlt; 07.2024: auf Anfrage; 03.2025: 5,49 €. VK: " and the same for the Verkaufspreis. An
// amount gets " €" unless its text holds a euro sign; a list without the article says "fehlt",
// one whose price is empty "ohne Preis", any other text is given as written. Windows-1252.
std::string historyDescription(const std::vector<HistoryPoint> &points);

// The amounts of one column (PurchasePriceColumn or SalesPriceColumn) in date order, as the
// lists write them: the pieces of the copied history "4,95 → 5,10 → 5,49", joined by whoever
// writes it out (the arrow is no Windows-1252 character). Lists without the article or
// without an amount are left out.
std::vector<std::string> priceSteps(const std::vector<HistoryPoint> &points, int column);

// The column "seit": for each grid row of the shown list, the change of the Einkaufspreis from
// the earliest list (by date) that holds the article with an amount there to the shown list,
// in tenths of a percent, as percentChangeTenths gives it for those two prices (so that with
// one older list it is the comparison's percent). "neu" where no older list holds the article;
// empty where no change can be given: no article, the shown price or the earliest one no
// amount (or 0), or the shown list the earliest with an amount.
class SinceColumn
{
public:
    enum class Kind : std::uint8_t { Empty, New, Percent };

    // nullopt once `stop` is requested, looked at every few thousand rows.
    static std::optional<SinceColumn> make(const PriceHistory &history, const PriceTable &shown,
                                           const std::stop_token &stop = {});

    int rowCount() const { return static_cast<int>(m_values.size()); }
    Kind kind(int row) const;
    // The percent in tenths, for a row of Kind::Percent.
    std::int64_t tenths(int row) const { return m_values[static_cast<std::size_t>(row)]; }
    // "+12,4 %", "-3,0 %", "0,0 %" (no sign for no change), "neu", or empty; the caption "seit"
    // at grid row 0. Windows-1252 (ASCII).
    std::string text(int row) const;

private:
    SinceColumn() = default;
    static constexpr std::int64_t EmptyValue = INT64_MIN;
    static constexpr std::int64_t NewValue = INT64_MIN + 1;
    std::vector<std::int64_t> m_values; // by grid row
};

inline constexpr std::string_view SinceCaption = "seit";

// The rows of "seit" in a sort's order: the percentages by value in the given direction, then
// "neu", then the empty cells; ties keep grid row order, and "neu" and the empty cells keep it
// in both directions (as ChangeSort sorts "Änderung"). Sorted once, so that the other
// direction costs a pass; once `stop` is requested, which is looked at every few thousand rows,
// the sort gives up and is not complete().
class SinceSort
{
public:
    explicit SinceSort(const SinceColumn &column, const std::stop_token &stop = {});
    bool complete() const { return m_complete; }
    std::vector<int> rows(SortDirection direction) const;

private:
    bool m_complete = false;
    std::vector<int> m_percentRows;     // by percent, ascending
    std::vector<bool> m_startsTieGroup; // per entry of m_percentRows
    std::vector<int> m_rest;            // "neu", then the empty cells
    int m_rowCount = 0;
};

} // namespace pricelist
