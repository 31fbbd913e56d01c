#include "pricelist/LineFormat.h"

#include "pricelist/ByteScan.h"

#include <algorithm>
#include <cstring>

namespace pricelist {

namespace {

constexpr char EscapedCommaMark = '|';
constexpr std::string_view LongArticleCaption = "Artikelnummer";
constexpr std::string_view ShortArticleCaption = "Artikelnr.";
constexpr std::size_t ArticleNumberField = 1;

void dropLineFeeds(std::string &line)
{
    if (line.find('\n') != std::string::npos)
        line.erase(std::remove(line.begin(), line.end(), '\n'), line.end());
}

void markEscapedCommas(std::string &line)
{
    std::size_t read = line.find('\\');
    if (read == std::string::npos)
        return;

    // Compacts in place: "\," shrinks to one byte, so the write position never passes the read
    // one. The text between backslashes moves as a block; most lines have few of them.
    char *const data = line.data();
    const std::size_t size = line.size();
    std::size_t write = read;
    while (read < size) { // data[read] is a backslash here
        const bool escapesComma = read + 1 < size && data[read + 1] == ',';
        data[write++] = escapesComma ? EscapedCommaMark : '\\';
        read += escapesComma ? 2 : 1;
        const void *next = std::memchr(data + read, '\\', size - read);
        const std::size_t stop = next ? static_cast<std::size_t>(static_cast<const char *>(next) - data) : size;
        std::memmove(data + write, data + read, stop - read);
        write += stop - read;
        read = stop;
    }
    line.resize(write);
}

void shortenArticleCaption(std::string &value, std::size_t field)
{
    if (field == ArticleNumberField)
        replaceAll(value, LongArticleCaption, ShortArticleCaption);
}

// A value of a line as read, with its escaped commas and bars turned into commas.
void assignResolved(std::string &value, std::string_view raw)
{
    value.resize(raw.size());
    char *const out = value.data();
    std::size_t written = 0;
    for (std::size_t position = 0; position < raw.size(); ++position) {
        const char byte = raw[position];
        const bool escapedComma = byte == '\\' && position + 1 < raw.size() && raw[position + 1] == ',';
        out[written++] = byte == EscapedCommaMark || escapedComma ? ',' : byte;
        position += escapedComma;
    }
    value.resize(written);
}

} // namespace

void replaceAll(std::string &text, std::string_view from, std::string_view to)
{
    if (from.empty())
        return;
    std::size_t hit = text.find(from);
    if (hit == std::string::npos)
        return;
    // Built anew in one pass: replacing in place would move the rest of the text at every
    // hit, and a value of megabytes full of hits would take minutes.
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

void prepareLine(std::string &line)
{
    dropLineFeeds(line);
    markEscapedCommas(line);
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
        if (const std::size_t mark = value.find(EscapedCommaMark); mark != std::string::npos)
            std::replace(value.begin() + static_cast<std::ptrdiff_t>(mark), value.end(), EscapedCommaMark, ',');
        shortenArticleCaption(value, field);

        valueStart = comma + 1;
    }
}


void prepareAndParseLine(std::string_view line, PriceRecord &record)
{
    record.clear();

    // A comma ends a value unless a backslash stands right before it: that backslash cannot
    // belong to an earlier "\\," pair, whose second byte is always the comma. Values without
    // a backslash or a bar, nearly all of them, are copied as they stand. The line is looked
    // at 64 bytes at a time, one bit a byte, so that finding the values takes no branch per byte.
    const char *const data = line.data();
    const std::size_t size = line.size();
    std::size_t field = 0;
    std::size_t valueStart = 0;
    bool valueIsPlain = true;
    std::uint64_t backslashCarry = 0; // a backslash in the last byte of the block before
    for (std::size_t block = 0; block < size; block += bytescan::BlockWidth) {
        const bytescan::LineMasks masks = bytescan::lineMasks(data, size, block);
        if (masks.lineFeeds) {
            // Not a line as the reader gives it: a dropped line feed can join a backslash
            // to a comma, so the line is prepared first after all.
            std::string prepared(line);
            prepareLine(prepared);
            parsePriceLine(prepared, record);
            return;
        }
        const std::uint64_t escaped = masks.commas & ((masks.backslashes << 1) | backslashCarry);
        backslashCarry = masks.backslashes >> 63;
        std::uint64_t specials = masks.backslashes | masks.bars;
        for (std::uint64_t ends = masks.commas & ~escaped; ends; ends &= ends - 1) {
            const auto bit = static_cast<unsigned>(__builtin_ctzll(ends));
            const std::uint64_t before = (std::uint64_t(1) << bit) - 1;
            valueIsPlain = valueIsPlain && !(specials & before);
            specials &= ~before;

            const std::size_t position = block + bit;
            const std::string_view raw(data + valueStart, position - valueStart);
            std::string &value = record[field];
            if (valueIsPlain)
                value.append(raw); // the record was cleared: cheaper than assigning
            else
                assignResolved(value, raw);
            shortenArticleCaption(value, field);
            if (++field == PriceRecord::FieldCount)
                return;
            valueStart = position + 1;
            valueIsPlain = true;
        }
        valueIsPlain = valueIsPlain && !specials;
    }
    // text behind the last comma belongs to no value
}

} // namespace pricelist
