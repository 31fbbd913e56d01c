/*
 * Checks how cell texts become something that can be ordered. Price cells are read as amounts,
 * turned into keys, and compared digit by digit where a double is too coarse. Other texts become
 * byte strings whose plain comparison gives the wanted order. The last test cuts such a key into
 * pieces and requires the pieces to add up to the whole key.
 */
#include "pricelist/sort/SortKeys.h"
#include "CaseNames.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

namespace {

using pricelist::test::PrintTo;

struct AmountCase
{
    const char *behaviour;
    std::string cell;
    // No value means the cell is text, which is different from an amount of zero.
    std::optional<double> amount;
};

class Amounts : public testing::TestWithParam<AmountCase> { };

TEST_P(Amounts, ReadsTheAmount)
{
    // The comparison is exact, without tolerance: the parsed value must be the same double the
    // compiler makes of the literal. Infinity equals infinity, so the overflow cases work too.
    EXPECT_EQ(pricelist::priceAmount(GetParam().cell), GetParam().amount);
}

// Dots group thousands and the comma starts the decimals, so 1.234 is 1234 but 0.99 is no amount.
// Too many digits give infinity with the sign kept, and a fraction too small for a double gives 0.
INSTANTIATE_TEST_SUITE_P(
    SortKeys, Amounts,
    testing::Values(
        AmountCase{"WholeNumber", "12", 12.0},
        AmountCase{"DecimalComma", "4,95", 4.95},
        AmountCase{"ThousandsDots", "1.234.567,50", 1234567.5},
        AmountCase{"EuroSuffixAndSpacesIgnored", " 1.234,50 \x80 ", 1234.5},
        AmountCase{"EuroSignInFront", "\x80 3,10", 3.1},
        AmountCase{"LeadingMinus", "-0,50 \x80 ", -0.5},
        AmountCase{"MinusBeforeTheSpace", "- 2", -2.0},
        AmountCase{"ManyFractionDigits", "0,125", 0.125},
        AmountCase{"Text", "auf Anfrage", std::nullopt},
        AmountCase{"Empty", "", std::nullopt},
        AmountCase{"OnlyTheSuffix", " \x80 ", std::nullopt},
        AmountCase{"OnlyAMinus", "-", std::nullopt},
        AmountCase{"MinusAfterDigits", "5-", std::nullopt},
        AmountCase{"TwoCommas", "1,2,3", std::nullopt},
        AmountCase{"DotAfterTheComma", "1,2.3", std::nullopt},
        AmountCase{"DotAtTheEnd", "12.", std::nullopt},
        // A dot only groups thousands: one to three digits before the first, three after each.
        AmountCase{"DecimalPointIsNoAmount", "0.99", std::nullopt},
        AmountCase{"DecimalPointOneDigit", "12.5", std::nullopt},
        AmountCase{"DotsBetweenSingleDigits", "1.2.3", std::nullopt},
        AmountCase{"GroupOfTwo", "1.23", std::nullopt},
        AmountCase{"GroupOfFour", "1.2345", std::nullopt},
        AmountCase{"FirstGroupOfFour", "1234.567", std::nullopt},
        AmountCase{"ShortGroupBeforeTheComma", "1.23,45", std::nullopt},
        AmountCase{"OneDot", "1.", std::nullopt},
        AmountCase{"OneGroup", "1.234", 1234.0},
        AmountCase{"GroupAndDecimals", "12.345,67", 12345.67},
        AmountCase{"TwoGroups", "1.000.000", 1000000.0},
        AmountCase{"NegativeGrouped", "-1.234,5", -1234.5},
        AmountCase{"NoThousandsAfterAZero", "0.125", std::nullopt},
        AmountCase{"NoThousandsAfterZeros", "00.123", std::nullopt},
        AmountCase{"ZeroAndComma", "0,99", 0.99},
        AmountCase{"DotAtTheStart", ".5", std::nullopt},
        AmountCase{"CommaAtTheEnd", "12,", std::nullopt},
        AmountCase{"CommaAtTheStart", ",5", std::nullopt},
        AmountCase{"TextAfterTheNumber", "12,50 EUR", std::nullopt},
        AmountCase{"LeadingPlus", "+5", 5.0},
        AmountCase{"LeadingPlusWithEuroSign", "+7 \x80", 7.0},
        AmountCase{"TwoSigns", "+-5", std::nullopt},
        AmountCase{"PlusAfterDigits", "5+", std::nullopt},
        AmountCase{"ExponentIsText", "1e308", std::nullopt},
        AmountCase{"HexadecimalIsText", "0x10", std::nullopt},
        AmountCase{"MoreDigitsThanADoubleHolds", "123456789012345678901234567890", 123456789012345678901234567890.0},
        AmountCase{"BeyondADouble", std::string(400, '9'), std::numeric_limits<double>::infinity()},
        AmountCase{"NegativeBeyondADouble", "-" + std::string(400, '9') + ",5", -std::numeric_limits<double>::infinity()},
        AmountCase{"CloserToZeroThanADouble", "0," + std::string(400, '0') + "1", 0.0}),
    pricelist::test::CaseName());

TEST(SortKeys, AmountKeysSortAsTheAmounts)
{
    // Listed in ascending order, so comparing neighbours is enough to prove the order of the whole
    // list.
    const double amounts[] = {-1e300, -1234.5, -1, -0.001, 0, 0.001, 0.5, 1, 99.99, 1e300};
    for (std::size_t i = 1; i < std::size(amounts); ++i)
        EXPECT_LT(pricelist::amountSortKey(amounts[i - 1]), pricelist::amountSortKey(amounts[i])) << amounts[i];
    // The two zeros differ in their sign bit but are the same amount, so a key made from the bits
    // alone would wrongly part them.
    EXPECT_EQ(pricelist::amountSortKey(-0.0), pricelist::amountSortKey(0.0));
}

struct AmountOrderCase
{
    const char *behaviour;
    std::string lower;
    std::string higher; // empty: the two are the same amount
};

class AmountOrder : public testing::TestWithParam<AmountOrderCase> { };

// The result must be exactly -1, 0 or 1, not just any negative or positive number, and swapping
// the arguments must turn its sign.
TEST_P(AmountOrder, ComparesByEveryDigit)
{
    const std::string &lower = GetParam().lower;
    const std::string higher = GetParam().higher.empty() ? lower : GetParam().higher;
    const int expected = GetParam().higher.empty() ? 0 : -1;
    EXPECT_EQ(pricelist::compareAmounts(lower, higher), expected);
    EXPECT_EQ(pricelist::compareAmounts(higher, lower), -expected);
}

// Four hundred digits are beyond the range of a double. Such amounts all read as infinity, so only
// a comparison of the digits can order them.
const std::string Nines(400, '9');

// 1,00000000000000000001 and 1,00000000000000000002 are both 1.0 as doubles, yet must not tie.
// Cells that are no amount come after even the largest one.
INSTANTIATE_TEST_SUITE_P(
    SortKeys, AmountOrder,
    testing::Values(
        AmountOrderCase{"Plain", "4,95", "5"},
        AmountOrderCase{"ZerosDoNotCount", "0005,50 \x80", ""},
        AmountOrderCase{"TrailingFractionZerosDoNotCount", "5,000", ""},
        AmountOrderCase{"MinusZeroIsZero", "-0,00", ""},
        AmountOrderCase{"PlusIsNoSign", "+7", ""},
        AmountOrderCase{"MoreIntegerDigitsIsMore", "999,99", "1.000"},
        AmountOrderCase{"NegativeBelowZero", "-0,01", "0"},
        AmountOrderCase{"LargerNegativeIsLess", "-10", "-9,99"},
        AmountOrderCase{"FractionsDigitByDigit", "0,0999", "0,1"},
        AmountOrderCase{"PastADoublesDigits", "1,00000000000000000001", "1,00000000000000000002"},
        AmountOrderCase{"BeyondADouble", Nines, Nines + "0"},
        AmountOrderCase{"BeyondADoubleDifferingLast", Nines + "8", Nines + "9"},
        AmountOrderCase{"NegativeBeyondADouble", "-" + Nines + "9", "-" + Nines},
        AmountOrderCase{"NoAmountComesLast", Nines, "auf Anfrage"},
        AmountOrderCase{"DecimalPointComesAfterTheAmounts", "100.000", "0.99"}),
    pricelist::test::CaseName());

struct KeyCase
{
    const char *behaviour;
    std::string lower;
    std::string higher; // empty: the two sort the same
};

class TextKeys : public testing::TestWithParam<KeyCase> { };

TEST_P(TextKeys, OrdersTexts)
{
    const std::string a = pricelist::textSortKey(GetParam().lower);
    if (GetParam().higher.empty()) {
        EXPECT_EQ(a, pricelist::textSortKey(std::string(GetParam().lower)));
        return;
    }
    const std::string b = pricelist::textSortKey(GetParam().higher);
    // Strings compare byte by byte as unsigned values, which is the order the keys are built for.
    EXPECT_LT(a, b);
    // Pieces are filled up with zero bytes, so a zero inside a key could not be told from its end.
    // This holds even for a text that contains one.
    EXPECT_EQ(a.find('\0'), std::string::npos);
    EXPECT_EQ(b.find('\0'), std::string::npos);
}

// The long numbers have 20 and 21 digits, more than a 64-bit integer holds, so digit runs cannot
// be ordered by converting them. The text with a zero byte is built with its length, as a plain
// literal would end at that byte.
INSTANTIATE_TEST_SUITE_P(
    SortKeys, TextKeys,
    testing::Values(
        KeyCase{"Letters", "Anker", "Bolzen"},
        KeyCase{"UpperAndLowerAlike", "apfel", "Birne"},
        KeyCase{"UmlautAsItsLetter", "M\xe4" "rz", "Masse"},
        KeyCase{"SharpSAsSs", "Masse", "Ma\xdf" "x"},
        KeyCase{"NumberNotDigits", "M4", "M10"},
        KeyCase{"NumberAfterHyphen", "A-9", "A-10"},
        KeyCase{"NumberBeforeLetters", "Art 99", "Art a"},
        KeyCase{"LongNumbers", "99999999999999999999", "100000000000000000000"},
        KeyCase{"NulIsText", std::string("a\0", 2), "a\x01" "b"},
        KeyCase{"ShorterFirst", "Schraube", "Schrauben"}),
    pricelist::test::CaseName());

TEST(SortKeys, PiecesAreTheKeyCutUp)
{
    const std::string text = "Stra\xdf" "enlaterne 12 \xc4" "nderung 007 und \xe6 4711081542";
    const std::string key = pricelist::textSortKey(text);
    // Steps of 3 with pieces of 5 make the pieces overlap and start at many places. The loop runs
    // past the end of the key, where a piece must be all zeros with nothing to follow.
    for (std::size_t skip = 0; skip < key.size() + 8; skip += 3) {
        unsigned char piece[5];
        const bool more = pricelist::textSortKeyPiece(text, skip, piece, sizeof piece);
        std::string expected = skip < key.size() ? key.substr(skip, sizeof piece) : std::string();
        // More is true only if key bytes remain after this piece. With a key of 20 bytes, the
        // piece from 15 ends exactly at the end and reports false.
        EXPECT_EQ(more, skip + sizeof piece < key.size()) << "from " << skip;
        expected.resize(sizeof piece, '\0');
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(piece), sizeof piece), expected) << "from " << skip;
    }
    // Piece after piece, each going on where the one before ended, even inside a digit run.
    for (std::size_t size = 1; size <= 7; ++size) {
        // The position carries the progress from one call to the next, so a new one is needed for
        // each run through the text.
        pricelist::SortKeyPosition position;
        std::string joined;
        bool more = true;
        while (more) {
            // Seven bytes fit the largest size tried; smaller sizes use only the front of the
            // buffer.
            unsigned char piece[7];
            more = pricelist::nextTextSortKeyPiece(text, position, piece, size);
            joined.append(reinterpret_cast<const char *>(piece), size);
        }
        EXPECT_EQ(joined.substr(0, key.size()), key) << "pieces of " << size;
        // Whatever follows the key in the joined pieces may only be the zero filling of the last
        // one.
        EXPECT_EQ(joined.find_first_not_of('\0', key.size()), std::string::npos) << "pieces of " << size;
        // The filling must be shorter than one piece. A key of 10 bytes in pieces of 5 has to end
        // after two, as a third, empty piece would make 15.
        EXPECT_LT(joined.size(), key.size() + size) << "pieces of " << size;
    }
}

} // namespace
