/*
 * Reads a price line in two plain passes that share one mark: prepareLine() puts a bar where an
 * escaped comma stood, so that parsePriceLine() can split at every comma left and then turn the
 * bars back into commas.
 */
#include "ReferenceLineFormat.h"

#include "pricelist/read/LineFormat.h"

#include <algorithm>

namespace pricelist {

namespace {

constexpr char EscapedCommaMark = '|';
constexpr std::size_t ArticleNumberField = 1;

} // namespace

void prepareLine(std::string &line)
{
    // Line feeds go first, so a backslash and a comma parted by one still count as an escaped
    // comma.
    line.erase(std::remove(line.begin(), line.end(), '\n'), line.end());
    std::string marked;
    marked.reserve(line.size());
    for (std::size_t at = 0; at < line.size(); ++at) {
        // The text 1\,99 becomes 1|99; a backslash before another character, or at the end, stays.
        if (line[at] == '\\' && at + 1 < line.size() && line[at + 1] == ',') {
            marked.push_back(EscapedCommaMark);
            ++at;
        } else {
            marked.push_back(line[at]);
        }
    }
    line.swap(marked);
}

void parsePriceLine(std::string_view preparedLine, PriceRecord &record)
{
    record.clear();

    std::size_t valueStart = 0;
    for (std::size_t field = 0; field < PriceRecord::FieldCount; ++field) {
        const std::size_t comma = preparedLine.find(',', valueStart);
        if (comma == std::string_view::npos)
            return; // text behind the last comma belongs to no value

        std::string &value = record[field];
        value.assign(preparedLine.substr(valueStart, comma - valueStart));
        std::replace(value.begin(), value.end(), EscapedCommaMark, ',');
        if (field == ArticleNumberField)
            replaceAll(value, "Artikelnummer", "Artikelnr.");

        valueStart = comma + 1;
    }
}

} // namespace pricelist
