#pragma once

#include "pricelist/WindowSteps.h"
#include "pricelist/read/PriceRecord.h"

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace pricelist {

// A price list line is a run of values, each ended by a comma: "Name,Nr,Text,...,".
// A comma inside a value is written "\,"; a vertical bar also reads as a comma, and text
// behind the last comma belongs to no value. Only the first eleven values are kept.

// Replaces every occurrence of `from` in `text` by `to`, left to right, without overlap and
// with exact case; the inserted text is not searched again. `from` and `to` must not lie in
// `text`: a replacement that is not longer is written over it.
void replaceAll(std::string &text, std::string_view from, std::string_view to);

// Told how many bytes from the start of the line have been copied into the record so far;
// returns false to stop parsing.
using BetweenSlices = std::function<bool(std::size_t bytesDone)>;
// A value at least ValueSliceBytes long is copied in slices, `betweenSlices` called after each.

// The article number field's caption as lists write it, and as the grid shows it.
inline constexpr std::string_view LongArticleCaption = "Artikelnummer";
inline constexpr std::string_view ShortArticleCaption = "Artikelnr.";

// Shortens the long article-number caption in a value of the article number field to the
// short one wherever it stands, in place; returns the value's new size.
std::size_t shortenArticleCaption(char *value, std::size_t size);

// Splits a line as it was read, which stays as it is, into `record`, resolving escaped commas
// and bars on the way. Every field starts empty, so a value that this line does not reach is
// empty rather than left over from an earlier line; line feeds in it are dropped first (the
// reader never leaves one in a line). False if `betweenSlices` stopped it; the record then
// holds part of the line.
bool prepareAndParseLine(std::string_view line, PriceRecord &record, const BetweenSlices &betweenSlices = {});

// The values of a line as prepareAndParseLine finds them, as views rather than copies: a
// value that stands in the line as it is shown points into the line; one with an escaped
// comma or a bar, or the long article-number caption, is written resolved into room of its
// own here. For the lines of a list, which are used once, right after they were read.
class LineValues
{
public:
    // Valid while the line stays where it is and until the next split.
    std::string_view operator[](std::size_t field) const { return m_fields[field]; }
    const std::array<std::string_view, PriceRecord::FieldCount> &fields() const { return m_fields; }

    void split(std::string_view line);

    // For a reader that cuts the values itself, on the same rules.
    void clear() { m_fields.fill({}); }
    void set(std::size_t field, std::string_view value) { m_fields[field] = value; }

private:
    std::array<std::string_view, PriceRecord::FieldCount> m_fields;
    std::string m_resolved;   // as long as the longest line split so far
    PriceRecord m_withLineFeeds; // a line that still holds line feeds, parsed the long way
};

} // namespace pricelist
