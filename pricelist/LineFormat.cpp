#include "pricelist/LineFormat.h"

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
        if (field == ArticleNumberField)
            replaceAll(value, LongArticleCaption, ShortArticleCaption);

        valueStart = comma + 1;
    }
}

} // namespace pricelist
