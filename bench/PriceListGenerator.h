#pragma once

#include <string>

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

// A list like the newer one of writeComparedPriceLists, but its article numbers counted from
// `firstNumber` on: two lists whose ranges do not overlap share no article.
void writeNumberedPriceList(const std::string &path, long long lines, unsigned long long firstNumber);

// The number of articles (data rows) the loader finds in a list of `lines` lines.
long long articleCount(long long lines);

} // namespace pricelist::bench
