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

// The number of articles (data rows) the loader finds in a list of `lines` lines.
long long articleCount(long long lines);

} // namespace pricelist::bench
