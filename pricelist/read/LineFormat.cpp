#include "pricelist/read/LineFormat.h"

#include "pricelist/read/ByteScan.h"
#include "pricelist/table/GridColumns.h"

#include <algorithm>
#include <cstring>

namespace pricelist {

namespace {

constexpr char EscapedCommaMark = '|';

void shortenCaptionOfField(std::string &value, std::size_t field)
{
    if (field == ArticleNumberField)
        replaceAll(value, LongArticleCaption, ShortArticleCaption);
}

// Appends the bytes of a value as read from `position` on to about `stop`, with its escaped
// commas and bars turned into commas; returns where it stopped (past `stop` when an escaped
// comma straddles it).
std::size_t appendResolved(std::string &value, std::string_view raw, std::size_t position, std::size_t stop)
{
    const std::size_t start = value.size();
    value.resize(start + (stop - position));
    char *const out = value.data() + start;
    std::size_t written = 0;
    // The runs between backslashes and bars go in whole: most values that have one have one.
    const bytescan::Matcher2 special('\\', EscapedCommaMark);
    const char *const data = raw.data();
    while (position < stop) {
        const auto next = static_cast<std::size_t>(bytescan::findFirst(data + position, data + stop, special) - data);
        std::memcpy(out + written, data + position, next - position);
        written += next - position;
        position = next;
        if (position == stop)
            break;
        const char byte = data[position];
        const bool escapedComma = byte == '\\' && position + 1 < raw.size() && raw[position + 1] == ',';
        out[written++] = byte == EscapedCommaMark || escapedComma ? ',' : byte;
        position += escapedComma ? 2 : 1;
    }
    value.resize(start + written);
    return position;
}

// Stores a value of a line as read (`raw`, starting `rawStart` bytes into the line) into an
// empty `value`. A long one goes in slices with `betweenSlices` after each; its room is
// reserved first, so that it is never moved while it grows.
bool storeValue(std::string &value, std::string_view raw, bool plain, std::size_t rawStart,
                const BetweenSlices &betweenSlices)
{
    if (raw.size() < ValueSliceBytes || !betweenSlices) {
        if (plain)
            value.append(raw); // the record was cleared: cheaper than assigning
        else
            appendResolved(value, raw, 0, raw.size());
        return true;
    }
    value.reserve(raw.size());
    for (std::size_t position = 0; position < raw.size();) {
        const std::size_t stop = std::min(raw.size(), position + ValueSliceBytes);
        if (plain) {
            value.append(raw.substr(position, stop - position));
            position = stop;
        } else {
            position = appendResolved(value, raw, position, stop);
        }
        if (!betweenSlices(rawStart + position))
            return false;
    }
    return true;
}

// Writes a value that lies within one 64-byte block of the line, [start, end), resolved to
// `out`; returns the bytes written. `drops` has a bit for each byte that does not go in as it
// is, counted from the block's start: a backslash before a comma, which goes, and a bar,
// which becomes a comma. So the few such bytes are all that is looked at, not every byte.
std::size_t resolveInBlock(char *out, const char *data, std::size_t block, std::size_t start, std::size_t end,
                           std::uint64_t drops)
{
    std::size_t written = 0;
    std::size_t from = start;
    for (; drops; drops &= drops - 1) {
        const std::size_t at = block + static_cast<unsigned>(__builtin_ctzll(drops));
        std::memcpy(out + written, data + from, at - from);
        written += at - from;
        if (data[at] == EscapedCommaMark)
            out[written++] = ',';
        from = at + 1; // an escaping backslash is dropped; its comma goes with the next run
    }
    std::memcpy(out + written, data + from, end - from);
    return written + (end - from);
}

// The same into an empty `value`.
void storeResolvedInBlock(std::string &value, const char *data, std::size_t block, std::size_t start, std::size_t end,
                          std::uint64_t drops)
{
    value.resize(end - start);
    value.resize(resolveInBlock(value.data(), data, block, start, end, drops));
}

// Writes a whole value [start, end) of a line with its escaped commas and bars turned into
// commas to `out`; returns the bytes written.
std::size_t resolveValue(char *out, const char *data, std::size_t start, std::size_t end)
{
    std::size_t written = 0;
    for (std::size_t position = start; position < end; ++position) {
        const char byte = data[position];
        const bool escapedComma = byte == '\\' && position + 1 < end && data[position + 1] == ',';
        out[written++] = byte == EscapedCommaMark || escapedComma ? ',' : byte;
        position += escapedComma;
    }
    return written;
}

// One value of a line as the splitter finds it: bytes [start, end) of the line.
struct ValueSpan
{
    std::size_t start = 0;
    std::size_t end = 0;
    bool plain = true; // holds no backslash and no bar: it stands as it is
    // Where the value lies in one block: that block's first byte, and the bytes (escaping
    // backslashes, one byte before their comma, and bars) that resolving it replaces.
    bool inOneBlock = false;
    std::size_t block = 0;
    std::uint64_t replaced = 0;
};

enum class SplitEnd { Done, Stopped, LineFeed };

// Finds the ends of a line's values. A comma ends a value unless a backslash stands right
// before it: that backslash cannot belong to an earlier "\\," pair, whose second byte is
// always the comma. The line is looked at 64 bytes at a time, one bit a byte, so that finding
// the values takes no branch per byte. Calls onValue(field, span) for each value, up to the
// last field; betweenSlices(valueStart) now and then inside a long line. Either returning
// false stops it. A line feed in the line stops it too: such a line is not one the reader
// gives.
template<typename OnValue, typename BetweenSlicesCall>
SplitEnd splitValues(std::string_view line, OnValue &&onValue, BetweenSlicesCall &&betweenSlices)
{
    const char *const data = line.data();
    const std::size_t size = line.size();
    std::size_t field = 0;
    std::size_t valueStart = 0;
    bool valueIsPlain = true;
    std::uint64_t backslashCarry = 0; // a backslash in the last byte of the block before
    std::size_t nextTurn = ValueSliceBytes; // finding the end of a long value takes a while too
    for (std::size_t block = 0; block < size; block += bytescan::BlockWidth) {
        if (block >= nextTurn) {
            nextTurn = block + ValueSliceBytes;
            if (!betweenSlices(valueStart))
                return SplitEnd::Stopped;
        }
        const bytescan::LineMasks masks = bytescan::lineMasks(data, size, block);
        if (masks.lineFeeds)
            return SplitEnd::LineFeed;
        const std::uint64_t escaped = masks.commas & ((masks.backslashes << 1) | backslashCarry);
        backslashCarry = masks.backslashes >> 63;
        std::uint64_t specials = masks.backslashes | masks.bars;
        for (std::uint64_t ends = masks.commas & ~escaped; ends; ends &= ends - 1) {
            const auto bit = static_cast<unsigned>(__builtin_ctzll(ends));
            const std::uint64_t before = (std::uint64_t(1) << bit) - 1;
            valueIsPlain = valueIsPlain && !(specials & before);
            specials &= ~before;

            ValueSpan span{valueStart, block + bit, valueIsPlain, valueStart >= block, block, 0};
            if (span.inOneBlock)
                span.replaced = ((escaped >> 1) | masks.bars) & before & ~((std::uint64_t(1) << (valueStart - block)) - 1);
            if (!onValue(field, span))
                return SplitEnd::Stopped;
            if (++field == PriceRecord::FieldCount)
                return SplitEnd::Done;
            valueStart = span.end + 1;
            valueIsPlain = true;
        }
        valueIsPlain = valueIsPlain && !specials;
    }
    return SplitEnd::Done; // text behind the last comma belongs to no value
}

} // namespace

void replaceAll(std::string &text, std::string_view from, std::string_view to)
{
    if (from.empty())
        return;
    std::size_t hit = text.find(from);
    if (hit == std::string::npos)
        return;
    if (to.size() <= from.size()) {
        // Shrinks in place, the write position never passing the read one: a value of
        // megabytes is not held twice for it.
        char *const data = text.data();
        std::size_t write = hit;
        std::size_t read = hit;
        for (; hit != std::string::npos; hit = text.find(from, read)) {
            std::memmove(data + write, data + read, hit - read);
            write += hit - read;
            if (!to.empty())
                std::memcpy(data + write, to.data(), to.size());
            write += to.size();
            read = hit + from.size();
        }
        std::memmove(data + write, data + read, text.size() - read);
        text.resize(write + (text.size() - read));
        return;
    }
    // A longer replacement needs more room: built anew in one pass, since making room in place
    // would move the rest of the text at every hit, minutes for a value of megabytes full of hits.
    std::string replaced;
    replaced.reserve(text.size());
    std::size_t position = 0;
    for (; hit != std::string::npos; hit = text.find(from, position)) {
        replaced.append(text, position, hit - position).append(to);
        position = hit + from.size();
    }
    replaced.append(text, position);
    text.swap(replaced);
}

std::size_t shortenArticleCaption(char *value, std::size_t size)
{
    const std::string_view text(value, size);
    std::size_t hit = text.find(LongArticleCaption);
    if (hit == std::string_view::npos)
        return size;
    std::size_t write = hit;
    std::size_t read = hit;
    for (; hit != std::string_view::npos; hit = text.find(LongArticleCaption, read)) {
        std::memmove(value + write, value + read, hit - read);
        write += hit - read;
        std::memcpy(value + write, ShortArticleCaption.data(), ShortArticleCaption.size());
        write += ShortArticleCaption.size();
        read = hit + LongArticleCaption.size();
    }
    std::memmove(value + write, value + read, size - read);
    return write + (size - read);
}

bool prepareAndParseLine(std::string_view line, PriceRecord &record, const BetweenSlices &betweenSlices)
{
    record.clear();
    const char *const data = line.data();
    // Values without a backslash or a bar, nearly all of them, are copied as they stand.
    const SplitEnd end = splitValues(
        line,
        [&](std::size_t field, const ValueSpan &span) {
            std::string &value = record[field];
            if (!span.plain && span.inOneBlock) {
                storeResolvedInBlock(value, data, span.block, span.start, span.end, span.replaced);
            } else if (!storeValue(value, line.substr(span.start, span.end - span.start), span.plain, span.start,
                                   betweenSlices)) {
                return false;
            }
            shortenCaptionOfField(value, field);
            return true;
        },
        [&](std::size_t valueStart) { return !betweenSlices || betweenSlices(valueStart); });
    if (end == SplitEnd::LineFeed) {
        // Not a line as the reader gives it: line feeds are dropped first, as a dropped one can
        // join a backslash to a comma.
        std::string joined(line);
        joined.erase(std::remove(joined.begin(), joined.end(), '\n'), joined.end());
        return prepareAndParseLine(joined, record);
    }
    return end == SplitEnd::Done;
}

void LineValues::split(std::string_view line)
{
    m_fields.fill({});
    // Resolved values never take more room than they take in the line, so the room is there
    // before the first is written and no view into it moves.
    if (m_resolved.size() < line.size())
        m_resolved.resize(line.size());
    char *const resolved = m_resolved.data();
    std::size_t used = 0;
    const char *const data = line.data();

    const SplitEnd end = splitValues(
        line,
        [&](std::size_t field, const ValueSpan &span) {
            std::string_view value = line.substr(span.start, span.end - span.start);
            if (!span.plain) {
                const std::size_t written = span.inOneBlock
                    ? resolveInBlock(resolved + used, data, span.block, span.start, span.end, span.replaced)
                    : resolveValue(resolved + used, data, span.start, span.end);
                value = std::string_view(resolved + used, written);
                used += written;
            }
            if (field == ArticleNumberField && value.find(LongArticleCaption) != std::string_view::npos) {
                // Only ever shorter: written over itself when it was resolved here already.
                std::string shortened(value);
                replaceAll(shortened, LongArticleCaption, ShortArticleCaption);
                char *const at = span.plain ? resolved + used : resolved + used - value.size();
                std::memcpy(at, shortened.data(), shortened.size());
                used = static_cast<std::size_t>(at - resolved) + shortened.size();
                value = std::string_view(at, shortened.size());
            }
            m_fields[field] = value;
            return true;
        },
        [](std::size_t) { return true; });
    if (end == SplitEnd::LineFeed) {
        prepareAndParseLine(line, m_withLineFeeds);
        for (std::size_t at = 0; at < PriceRecord::FieldCount; ++at)
            m_fields[at] = m_withLineFeeds[at];
    }
}

} // namespace pricelist
