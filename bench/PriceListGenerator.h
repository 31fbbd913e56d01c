#pragma once

#include <string>
#include <vector>

namespace pricelist::bench {

// Writes a made-up supplier price list of `lines` lines to `path`, the caption line
// included: Windows-1252 text with CR LF line ends, German article texts of about 100 bytes
// a line, prices with escaped commas ("12\,50"), and every 500 lines one blank line and one
// line that starts with a comma, both of which the loader passes over. The same arguments
// always give the same bytes, so figures from different runs compare.
// Throws std::runtime_error if the file cannot be written.
void writePriceList(const std::string &path, long long lines);

// Writes a newer and an older list of `lines` lines each, made as writePriceList makes one,
// except that every article has an article number of its own ("MV-0000001"): in the older list
// one article in a hundred (NewPerMille) is replaced by another one, so the newer list has it
// as new and the older one has one that is gone; and one in ten (ChangedPricePerMille) had an
// older price up to a fifth above or below (a price on request had one then).
inline constexpr unsigned NewPerMille = 10;
inline constexpr unsigned ChangedPricePerMille = 100;
void writeComparedPriceLists(const std::string &newerPath, const std::string &olderPath, long long lines);

// The same with any number of older lists beside the newer one, written in one pass. Each older
// list differs from the newer one as the older list of writeComparedPriceLists does, but in
// articles and prices of its own: the first is that older list byte for byte, and the others'
// gone articles have numbers no other list gives.
void writeOlderPriceLists(const std::string &newerPath, const std::vector<std::string> &olderPaths, long long lines);

// A supplier's lists as a customer keeps them for a price history: `olderCount` older lists
// of a month each, "preise-2014-01.txt", "preise-2014-02.txt" and so on, whose names order
// them by date, and the shown list of the month after the last ("preise-2015-01.txt" after
// twelve), written by writeOlderPriceLists into `folder`. The paths, the older lists oldest
// first.
struct HistoryLists
{
    std::string shown;
    std::vector<std::string> older;
};
HistoryLists historyListPaths(const std::string &folder, int olderCount);
void writeHistoryPriceLists(const HistoryLists &lists, long long lines);

// A list like the newer one of writeComparedPriceLists, but its article numbers counted from
// `firstNumber` on: two lists whose ranges do not overlap share no article.
void writeNumberedPriceList(const std::string &path, long long lines, unsigned long long firstNumber);

// The number of articles (data rows) the loader finds in a list of `lines` lines.
long long articleCount(long long lines);

} // namespace pricelist::bench
