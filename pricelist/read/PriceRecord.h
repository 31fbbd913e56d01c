#pragma once

#include <array>
#include <cstddef>
#include <string>

namespace pricelist {

// One parsed line of a price list: eleven values, Windows-1252 bytes as in the file.
// Field 0 names the article (an empty field 0 skips the line), 1 is the article number,
// 2 and 3 are descriptions, 8 and 9 are prices; 4 to 7 and 10 are kept but never shown.
struct PriceRecord
{
    static constexpr std::size_t FieldCount = 11;

    std::array<std::string, FieldCount> fields;

    std::string &operator[](std::size_t index) { return fields[index]; }
    const std::string &operator[](std::size_t index) const { return fields[index]; }

    void clear()
    {
        for (auto &field : fields)
            field.clear(); // keeps the capacity, so parsing a million lines allocates almost nothing
    }

    // A field that once held a huge value keeps its room for the window's whole life unless
    // it is given back: the loader does so after every load.
    static constexpr std::size_t ModestCapacity = 64 * 1024;
    void releaseLargeBuffers()
    {
        for (auto &field : fields) {
            if (field.capacity() > ModestCapacity)
                field.shrink_to_fit();
        }
    }

    // Empties the values past a modest size and gives their room back: for a line whose
    // values have been stored elsewhere, so that they are not held twice.
    void dropLargeValues()
    {
        for (auto &field : fields) {
            if (field.size() > ModestCapacity)
                std::string().swap(field);
        }
    }
};

} // namespace pricelist
