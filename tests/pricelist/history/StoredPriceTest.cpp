/*
 * Checks how a price text is kept as a compact value that can be turned back into exactly the text
 * it came from. StoredPrice encodes an amount in the regular written form directly, and TextPool
 * keeps other texts once each and returns a value holding their index. Fixed cases mark the limits
 * of the form, and random texts then compare the encoding with priceAmount and the percentage
 * calculated from the texts.
 */
#include "pricelist/history/StoredPrice.h"
#include "pricelist/compare/PriceComparison.h"
#include "pricelist/sort/SortKeys.h"

#include "CaseNames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using pricelist::test::PrintTo;

using pricelist::ScaledAmount;
using pricelist::StoredPrice;
using pricelist::TextPool;

struct EncodingCase
{
    const char *behaviour;
    const char *text;
    // When false, the units and the scale are not looked at and keep their defaults.
    bool encoded;
    std::int64_t units = 0; // of an encoded one
    // The number of decimals: 495 units at scale 2 are 4,95, and 550 at scale 2 keep the trailing
    // zero of 5,50.
    int scale = 0;
};

class PriceEncoding : public testing::TestWithParam<EncodingCase> { };

// An encoded price must give back its text unchanged, so more than the number has to be kept.
// "1.234.567,50" and "1234567,50" have the same units and scale and differ only in the dots, and
// "-0" and "0" only in the sign.
TEST_P(PriceEncoding, KeepsThePriceAsWritten)
{
    const EncodingCase &c = GetParam();
    const std::optional<StoredPrice> price = StoredPrice::amount(c.text);
    ASSERT_EQ(price.has_value(), c.encoded);
    // A text that is not encoded has been checked completely at this point.
    if (!price)
        return;
    EXPECT_TRUE(price->held());
    EXPECT_TRUE(price->isEncodedAmount());
    EXPECT_FALSE(price->isPooled());
    std::string text;
    price->appendText(text);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(price->exact().units, c.units);
    EXPECT_EQ(price->exact().scale, c.scale);
    EXPECT_DOUBLE_EQ(price->value(), *pricelist::priceAmount(c.text));
}

// The largest units are 2^55 - 1 = 36028797018963967, and one more is refused. Texts such as
// "007", "5," or "1.234567" are refused although they resemble numbers, since they are not in the
// regular form; dots have to stand at every group of three or at none.
INSTANTIATE_TEST_SUITE_P(
    StoredPrice, PriceEncoding,
    testing::Values(
        EncodingCase{"TwoDecimals", "4,95", true, 495, 2},
        EncodingCase{"ThreeDecimalsStayThree", "0,125", true, 125, 3},
        EncodingCase{"TrailingZerosStay", "5,50", true, 550, 2},
        EncodingCase{"WholeNumber", "7", true, 7, 0},
        EncodingCase{"Zero", "0", true, 0, 0},
        EncodingCase{"ZeroWithDecimals", "0,00", true, 0, 2},
        EncodingCase{"MinusZero", "-0", true, 0, 0},
        EncodingCase{"Negative", "-9,00", true, -900, 2},
        EncodingCase{"PlusSign", "+7", true, 7, 0},
        EncodingCase{"ThousandsDots", "1.234.567,50", true, 123456750, 2},
        EncodingCase{"ThousandsWithoutDots", "1234567,50", true, 123456750, 2},
        EncodingCase{"DotsOnAThousandExactly", "1.000", true, 1000, 0},
        EncodingCase{"ManyDecimals", "0,0000000000000000000000000001", true, 1, 28},
        EncodingCase{"LargestUnits", "36028797018963967", true, 36028797018963967, 0},
        EncodingCase{"UnitsBeyondFiftyFiveBits", "36028797018963968", false},
        EncodingCase{"MoreThanThirtyOneDecimals", "0,00000000000000000000000000000001", false},
        EncodingCase{"LeadingZero", "007", false},
        EncodingCase{"NoWholePart", ",50", false},
        EncodingCase{"CommaWithoutDecimals", "5,", false},
        EncodingCase{"DecimalPoint", "0.99", false},
        EncodingCase{"DotsOutOfPlace", "12.34,5", false},
        EncodingCase{"DotsOnOnlyOneGroup", "1.234567", false},
        EncodingCase{"DotInTheDecimals", "1,234.5", false},
        EncodingCase{"EuroSign", "4,95 \x80", false},
        EncodingCase{"Space", " 4,95", false},
        EncodingCase{"Text", "auf Anfrage", false},
        EncodingCase{"SignAlone", "-", false},
        EncodingCase{"TwoSigns", "+-5", false},
        EncodingCase{"Empty", "", false}),
    pricelist::test::CaseName());

// A price that is not held has all bits zero. Pool index 0 must therefore still give a value that
// counts as held, and an index may use all 32 bits.
TEST(StoredPrice, AbsentIsAllZeros)
{
    EXPECT_FALSE(StoredPrice().held());
    EXPECT_EQ(StoredPrice().bits(), 0u);
    EXPECT_TRUE(StoredPrice::pooled(0).held());
    EXPECT_TRUE(StoredPrice::pooled(0).isPooled());
    EXPECT_EQ(StoredPrice::pooled(0xFFFFFFFFu).poolIndex(), 0xFFFFFFFFu);
    EXPECT_FALSE(StoredPrice::pooled(7).isEncodedAmount());
}

TEST(TextPool, KeepsEachOtherTextOnce)
{
    TextPool pool;
    const StoredPrice request = pool.store("auf Anfrage");
    const StoredPrice empty = pool.store("");
    const StoredPrice point = pool.store("0.99");
    const StoredPrice euro = pool.store("\x80 5");
    // The same text gives an equal value, so two pooled prices can be compared without reading
    // their texts.
    EXPECT_EQ(pool.store("auf Anfrage"), request);
    EXPECT_EQ(pool.store(""), empty);
    // An amount in the regular form goes through the same call but takes no place in the pool.
    EXPECT_TRUE(pool.store("4,95").isEncodedAmount());
    // The texts are all stored before this call, and the pool is read only after it.
    pool.finish();
    // The two repeated texts and the encoded 4,95 add nothing to the four.
    EXPECT_EQ(pool.size(), 4u);
    EXPECT_EQ(pool.text(request.poolIndex()), "auf Anfrage");
    EXPECT_EQ(pool.text(empty.poolIndex()), "");
    EXPECT_FALSE(pool.isAmount(request.poolIndex()));
    EXPECT_FALSE(pool.isAmount(empty.poolIndex()));
    EXPECT_FALSE(pool.isAmount(point.poolIndex())) << "a dot only separates thousands";
    // A euro sign keeps a text from being encoded but not from being an amount, so the pool has to
    // answer this for its own texts.
    EXPECT_TRUE(pool.isAmount(euro.poolIndex()));
}

// Texts of amount-like bytes: whatever is encoded must read back byte for byte and be the amount
// priceAmount reads, and the percent between two encoded amounts must be the one between their
// texts.
TEST(StoredPrice, EncodedTextsAreAmountsAndGiveTheSamePercent)
{
    std::mt19937_64 random(20240315);
    // Digits dominate, and the comma stands twice so that decimals turn up more often.
    const std::string alphabet = "0123456789012345678901234567890123456789.,,-+ ";
    const auto randomText = [&] {
        std::string text;
        const std::size_t length = 1 + random() % 22;
        for (std::size_t i = 0; i < length; ++i)
            text.push_back(alphabet[random() % alphabet.size()]);
        return text;
    };
    // Written in the form itself, so that most encode: a sign, a whole part with or without
    // dots, a few decimals.
    const auto formedText = [&] {
        std::string text;
        if (random() % 4 == 0)
            text.push_back(random() % 2 ? '-' : '+');
        std::string whole = std::to_string(random() % (random() % 2 ? 1000 : 10'000'000'000'000ULL));
        if (random() % 2 && whole.size() > 3) {
            // Places the dots from the right: 1234567 becomes 1234.567 and then 1.234.567. For
            // 123456 the position goes from 3 to 0 and the loop ends, so no dot is put in front
            // and the unsigned position does not wrap.
            for (std::size_t at = whole.size() - 3; at > 0; at = at > 3 ? at - 3 : 0)
                whole.insert(at, 1, '.');
        }
        text += whole;
        if (const std::size_t decimals = random() % 6; decimals > 0) {
            text.push_back(',');
            for (std::size_t i = 0; i < decimals; ++i)
                text.push_back(static_cast<char>('0' + random() % 10));
        }
        return text;
    };
    std::vector<std::string> encodedTexts;
    int encoded = 0;
    for (int i = 0; i < 20000; ++i) {
        const bool formed = i % 2 == 0;
        const std::string text = formed ? formedText() : randomText();
        const std::optional<StoredPrice> price = StoredPrice::amount(text);
        const auto digits = std::count_if(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
        // Any number of up to 16 digits fits below 2^55, so a formed text of that length has to
        // encode; a longer one may exceed the limit.
        ASSERT_TRUE(!formed || digits > 16 || price.has_value()) << text << " is in the form";
        if (!price)
            continue;
        ++encoded;
        std::string written;
        price->appendText(written);
        ASSERT_EQ(written, text);
        const std::optional<double> amount = pricelist::priceAmount(text);
        ASSERT_TRUE(amount.has_value()) << text;
        ASSERT_DOUBLE_EQ(price->value(), *amount) << text;
        encodedTexts.push_back(text);
    }
    // Makes sure that the checks above were reached by a good number of texts.
    ASSERT_GT(encoded, 5000);
    // Compares each encoded text with the next one; i + 1 is used because subtracting from a size
    // of 0 would wrap.
    for (std::size_t i = 0; i + 1 < encodedTexts.size(); ++i) {
        const std::string &newer = encodedTexts[i];
        const std::string &older = encodedTexts[i + 1];
        const ScaledAmount newAmount = StoredPrice::amount(newer)->exact();
        const ScaledAmount oldAmount = StoredPrice::amount(older)->exact();
        // Compares the optionals themselves, so the two calculations must also agree on when there
        // is no percentage.
        ASSERT_EQ(pricelist::percentChangeTenths(newAmount, oldAmount), pricelist::percentChangeTenths(newer, older))
            << newer << " from " << older;
    }
}

} // namespace
