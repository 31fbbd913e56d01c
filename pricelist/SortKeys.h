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

// Writes the key's bytes from position `skip` on into out[0, count), zero where the key has
// ended, and returns whether the key goes on beyond them. Costs a pass over the text up to
// that point; meant for keys looked at a few bytes at a time.
bool textSortKeyPiece(std::string_view text, std::size_t skip, unsigned char *out, std::size_t count);

// The amount of a price cell: digits with an optional decimal comma and thousands dots between
// digits ("1.234,50"), a leading minus; the euro sign and spaces are ignored wherever they
// stand. nullopt for anything else ("auf Anfrage", an empty cell).
std::optional<double> priceAmount(std::string_view cell);

// An amount as an unsigned number that sorts as the amount does; -0 and 0 are the same.
std::uint64_t amountSortKey(double amount);

} // namespace pricelist
