#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pricelist {

// The sort keys of the grid's columns. Keys are byte strings that compare with memcmp in the
// order the grid sorts by, so that a sort can work on short fixed-size pieces of them.

// German dictionary order of a cell's Windows-1252 text: case and accents ignored (ä as a),
// ß as ss (æ as ae, œ as oe), and a run of digits compares by its number ("M4" before "M10";
// leading zeros do not count). Other characters compare by their byte. A key never holds a
// zero byte, so a key that ends sorts before every longer key it begins.
// A digit run is its number's length, then its digits; runs of more than 254 significant
// digits compare among themselves by their digits alone.
std::string textSortKey(std::string_view text);

// Where a key was left off: the text's byte whose key bytes come next, and how many of that
// byte's key bytes (for a digit run, of the whole run's) were given already.
struct SortKeyPosition
{
    std::uint32_t input = 0;
    std::uint32_t given = 0;
};

// Writes the key's next `count` bytes from `position` on into out[0, count), zero where the
// key has ended, moves `position` past them and returns whether the key goes on. For keys
// looked at a few bytes at a time, each piece costing only its own bytes.
bool nextTextSortKeyPiece(std::string_view text, SortKeyPosition &position, unsigned char *out, std::size_t count);

// The same from key byte `skip` on, costing a pass over the text up to there.
bool textSortKeyPiece(std::string_view text, std::size_t skip, unsigned char *out, std::size_t count);

// The amount of a price cell: digits with an optional decimal comma and thousands dots between
// digits ("1.234,50"), a leading minus or plus; the euro sign and spaces are ignored wherever
// they stand. nullopt for anything else ("auf Anfrage", "1e308", "0x10", an empty cell). Any
// number of digits is an amount; one beyond what a double holds reads as an infinity (or 0 for
// one too close to 0).
std::optional<double> priceAmount(std::string_view cell);

// priceAmount, and whether its double orders it exactly among all amounts: where two amounts
// have the same double and either is not exact, compareAmounts decides.
struct PriceAmountReading
{
    double value = 0;
    bool exact = true;
};
std::optional<PriceAmountReading> readPriceAmount(std::string_view cell);

// The exact order of two cells' amounts by all their digits: negative, zero or positive.
// A cell that is no amount comes after every amount.
int compareAmounts(std::string_view a, std::string_view b);

// An amount as an unsigned number that sorts as the amount does; -0 and 0 are the same.
std::uint64_t amountSortKey(double amount);

} // namespace pricelist
