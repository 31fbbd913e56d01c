/*
 * Checks how a line of a price list is cut into the eleven fields of a record. The two-step way,
 * prepareLine and then parsePriceLine, is pinned down first with written-out results. It then
 * serves as the yardstick for the one-pass parser and for LineValues, whose cases put separators
 * on the edges of the blocks they work in. The last group checks that a very long value can be
 * stored in slices, with a callback that may stop the work. Records are often filled with old
 * values beforehand, so that a field that is not cleared shows up.
 */
#include "ReferenceLineFormat.h"

#include "pricelist/read/LineFormat.h"
#include "CaseNames.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

using pricelist::PriceRecord;

namespace {

using pricelist::test::PrintTo;

// Fields 0 to 10 as the parser should leave them; missing trailing entries are empty.
PriceRecord recordOf(std::vector<std::string> fields)
{
    PriceRecord record;
    // There is no check of the length here, so a case may list at most as many values as a record
    // has fields.
    for (std::size_t i = 0; i < fields.size(); ++i)
        record[i] = fields[i];
    return record;
}

// Takes the line by value because prepareLine changes it in place. Preparing has to come first: it
// turns an escaped comma into a bar, which the parser does not split at and stores as a comma.
// Unprepared, that comma would end the value.
PriceRecord parseRaw(std::string line)
{
    pricelist::prepareLine(line);
    PriceRecord record;
    pricelist::parsePriceLine(line, record);
    return record;
}

struct ParseCase
{
    const char *name;
    // The line as read from the file, with its escapes and line feeds still in it.
    std::string rawLine;
    PriceRecord expected;
};

class ParsePriceLine : public testing::TestWithParam<ParseCase>
{
};

TEST_P(ParsePriceLine, StoresTheFieldsTheLineReaches)
{
    EXPECT_EQ(parseRaw(GetParam().rawLine).fields, GetParam().expected.fields);
}

// A value counts only once its comma is met, so "first,second,third" gives two fields. Line feeds
// go before escapes are looked for, so a backslash, a line feed and a comma read as an escaped
// comma. Of two backslashes before a comma, the second belongs to the escape and the first stays.
// The caption is shortened in field one only, at every place it occurs there and only in this
// spelling.
INSTANTIATE_TEST_SUITE_P(
    LineFormat, ParsePriceLine,
    testing::Values(
        ParseCase{"EmptyLine", "\n", recordOf({})},
        ParseCase{"LineWithoutComma", "just some words\n", recordOf({})},
        ParseCase{"TextAfterLastCommaIsDropped", "first,second,third", recordOf({"first", "second"})},
        ParseCase{"LeadingCommaGivesEmptyFieldZero", ",A-1,Text,", recordOf({"", "A-1", "Text"})},
        ParseCase{"OnlyElevenFieldsAreKept", "0,1,2,3,4,5,6,7,8,9,10,11,12,",
                  recordOf({"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10"})},
        ParseCase{"HiddenFieldsAreStoredToo", "a,b,c,d,e4,e5,e6,e7,p8,p9,e10,",
                  recordOf({"a", "b", "c", "d", "e4", "e5", "e6", "e7", "p8", "p9", "e10"})},
        ParseCase{"EscapedCommaStaysInValue", "x,,,,,,,,12\\,50,", recordOf({"x", "", "", "", "", "", "", "", "12,50"})},
        ParseCase{"BarReadsAsComma", "x,,,,,,,,12|50,", recordOf({"x", "", "", "", "", "", "", "", "12,50"})},
        ParseCase{"BackslashWithoutCommaStays", "C:\\Preise\\neu,a\\b,", recordOf({"C:\\Preise\\neu", "a\\b"})},
        ParseCase{"DoubleBackslashThenCommaIsOneBackslashAndComma", "a\\\\,b,", recordOf({"a\\,b"})},
        ParseCase{"BackslashAtLineEndStays", "a,b\\", recordOf({"a"})},
        ParseCase{"SpacesAndQuotesStay", " \"Name\" ,  A-1 ,", recordOf({" \"Name\" ", "  A-1 "})},
        ParseCase{"EmptyValuesAreAllowed", "a,,c,", recordOf({"a", "", "c"})},
        ParseCase{"ArtikelnummerIsShortenedInFieldOne", "Name,Artikelnummer,Artikelnummer,",
                  recordOf({"Name", "Artikelnr.", "Artikelnummer"})},
        ParseCase{"ArtikelnummerInsideLongerTextEveryTime", "N,Alte ArtikelnummerArtikelnummer,",
                  recordOf({"N", "Alte Artikelnr.Artikelnr."})},
        ParseCase{"ArtikelnummerOtherCaseIsLeftAlone", "N,ARTIKELNUMMER artikelnummer,",
                  recordOf({"N", "ARTIKELNUMMER artikelnummer"})},
        ParseCase{"LineFeedsVanish", "a\nb,c\n,", recordOf({"ab", "c"})},
        ParseCase{"EscapeAcrossRemovedLineFeed", "a\\\n,b,", recordOf({"a,b"})}),
    pricelist::test::CaseName());

TEST(ParsePriceLineState, EveryFieldStartsEmptyOnEachLine)
{
    PriceRecord record;
    // Fills all eleven fields, so that whatever the shorter lines below fail to clear is seen.
    pricelist::parsePriceLine("Schraube,A-1,Text,Hinweis,e4,e5,e6,e7,1|00,2|00,e10,", record);
    pricelist::parsePriceLine("Mutter,A-2,", record);
    EXPECT_EQ(record.fields, recordOf({"Mutter", "A-2"}).fields);

    // A line without any comma stores nothing, yet must still empty the record.
    pricelist::parsePriceLine("no comma here", record);
    EXPECT_EQ(record.fields, recordOf({}).fields);
}

TEST(PrepareLine, MarksEscapedCommasAndDropsLineFeeds)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"12\\,50,\n", "12|50,"},
        {"\\\\,", "\\|"},
        {"\\,\\,", "||"},
        {"\\", "\\"},
        {"a\\b", "a\\b"},
        {"\n\n", ""},
    };
    for (const auto &[raw, prepared] : cases) {
        // A copy, since prepareLine works in place and the failure message needs the raw text.
        std::string line = raw;
        pricelist::prepareLine(line);
        EXPECT_EQ(line, prepared) << "for " << raw;
    }
}

// Searching the inserted text again would find the new "a" each time and never end. The second
// call goes from left to right without overlaps: six letters make three pairs.
TEST(ReplaceAll, DoesNotSearchInsertedText)
{
    std::string text = "aaa";
    pricelist::replaceAll(text, "a", "aa");
    EXPECT_EQ(text, "aaaaaa");
    pricelist::replaceAll(text, "aa", "b");
    EXPECT_EQ(text, "bbb");
}

// A shorter replacement is written over the text itself, hits at either end and side by side.
TEST(ReplaceAll, ShrinksInPlace)
{
    // Covers an empty replacement, one of equal length and hits that could overlap: in "XXXXX" the
    // pairs are taken from the left, so the last X stays.
    const struct
    {
        const char *text, *from, *to, *replaced;
    } cases[] = {
        {"Artikelnummer", "Artikelnummer", "Artikelnr.", "Artikelnr."},
        {"xArtikelnummerArtikelnummery", "Artikelnummer", "Artikelnr.", "xArtikelnr.Artikelnr.y"},
        {"abcabcab", "abc", "", "ab"},
        {"aXXbXXcXX", "XX", "Y", "aYbYcY"},
        {"XXXXX", "XX", "Y", "YYX"},
        {"ohne", "XX", "Y", "ohne"},
        {"same", "am", "AM", "sAMe"},
    };
    for (const auto &c : cases) {
        std::string text = c.text;
        pricelist::replaceAll(text, c.from, c.to);
        EXPECT_EQ(text, c.replaced) << "for " << c.text;
    }
    // A long value keeps its own room: it is never held twice.
    std::string articleNumbers;
    for (int i = 0; i < 1000; ++i)
        articleNumbers += "Artikelnummer " + std::to_string(i) + " ";
    // Taken after the last append, so a different address afterwards means the text was moved to
    // other storage.
    const char *const room = articleNumbers.data();
    pricelist::replaceAll(articleNumbers, "Artikelnummer", "Artikelnr.");
    EXPECT_EQ(articleNumbers.data(), room);
    EXPECT_EQ(articleNumbers.find("Artikelnummer"), std::string::npos);
    EXPECT_EQ(articleNumbers.substr(0, 26), "Artikelnr. 0 Artikelnr. 1 ");
}

// The loader parses each line in one pass, 64 bytes at a time. Wherever a comma, an escape or
// a bar falls relative to those blocks (and to the 16-byte pieces they are looked at in), the
// result must be that of preparing the line and then parsing it.
struct OnePassCase
{
    const char *name;
    std::string line;
};

class OnePassParsing : public testing::TestWithParam<OnePassCase>
{
};

TEST_P(OnePassParsing, AgreesWithPreparingThenParsing)
{
    // Six old values, more than several of the lines have, so fields the new line does not reach
    // must be emptied.
    PriceRecord onePass = recordOf({"left", "over", "from", "an", "earlier", "line"});
    pricelist::prepareAndParseLine(GetParam().line, onePass);
    EXPECT_EQ(onePass.fields, parseRaw(GetParam().line).fields);
}

// The loader's way for a line of a list: the same values, as views.
TEST_P(OnePassParsing, ViewsAgreeWithPreparingThenParsing)
{
    pricelist::LineValues values;
    // A first line with an escape, a bar and the caption, so that rewritten values from it would
    // show if they leaked into the next split.
    values.split("left,over,from,an,earlier,line,with\\,escapes|and,Artikelnummer,,");
    // Kept in a variable of its own because the values are views and may point into it; it has to
    // outlive the comparisons below.
    const std::string line = GetParam().line;
    values.split(line);
    const PriceRecord expected = parseRaw(line);
    for (std::size_t field = 0; field < PriceRecord::FieldCount; ++field)
        EXPECT_EQ(values[field], expected[field]) << "field " << field;
}

// Puts the first byte of tail at offset width. With 63 it is the last byte of the first 64-byte
// block, with 64 the first byte of the second.
std::string padded(std::size_t width, std::string_view tail)
{
    return std::string(width, 'x') + std::string(tail);
}

// With 63 bytes of padding the backslash is byte 63 and its comma byte 64, in the next block; with
// 15 the same happens between two 16-byte pieces. The long value takes 150 + 2 + 40 = 192 bytes,
// three whole blocks, so its closing comma opens the fourth. With 60 the caption starts at byte 61
// and runs across the block's edge.
INSTANTIATE_TEST_SUITE_P(
    LineFormat, OnePassParsing,
    testing::Values(
        OnePassCase{"EmptyLine", ""},
        OnePassCase{"ShorterThanSixteenBytes", "a,b\\,c,d|e,"},
        OnePassCase{"ExactlySixteenBytes", "abc,def,ghi,jkl,"},
        OnePassCase{"CommaOnTheLastByteOfABlock", padded(63, ",") + "next,"},
        OnePassCase{"CommaOnTheFirstByteOfABlock", padded(64, ",") + "next,"},
        OnePassCase{"EscapeSplitAcrossBlocks", padded(63, "\\,still the same value,") + "next,"},
        OnePassCase{"EscapeSplitAcrossPieces", padded(15, "\\,same,") + "next,"},
        OnePassCase{"BackslashEndsABlockWithoutAComma", padded(63, "\\x,") + "next,"},
        OnePassCase{"TwoBackslashesAcrossBlocks", padded(62, "\\\\,value,")},
        OnePassCase{"BarAtABlockBoundary", padded(64, "|a,b,")},
        OnePassCase{"ValueSpanningThreeBlocks", std::string(150, 'v') + "\\," + std::string(40, 'w') + ",e,"},
        OnePassCase{"LastPieceOverlapsTheOneBefore", padded(70, ",a\\,b,c|d,")},
        OnePassCase{"TwelveValuesInTheLastPiece", "0,1,2,3,4,5,6,7,8,9,10,11,"},
        OnePassCase{"ArticleNumberCaptionInFieldOne", padded(60, ",Artikelnummer\\,Artikelnummer,")},
        OnePassCase{"PlainArticleNumberCaptionAfterAnEscape", "a\\,b,xArtikelnummery,c|d,"},
        OnePassCase{"LineFeedJoinsBackslashAndComma", "a\\\n,b,c\n,"},
        OnePassCase{"LineFeedPastTheFirstBlock", padded(70, "\\\n,b,")}),
    pricelist::test::CaseName());

// States the result itself, whereas the cases above only compare two ways of parsing with each
// other.
TEST(OnePassParsing, ResolvesAnEscapeSplitAcrossBlocks)
{
    PriceRecord record;
    pricelist::prepareAndParseLine(padded(63, "\\,5,") + "next,", record);
    EXPECT_EQ(record[0], std::string(63, 'x') + ",5");
    EXPECT_EQ(record[1], "next");
}

// A value of megabytes is stored in slices, with a turn for the caller after each: the
// record comes out the same as in one piece, the bytes done only grow, and the caller may stop.
struct SlicedValueCase
{
    const char *name;
    std::string line;
    // Counted from 1: with 2 the callback refuses at its second turn.
    std::size_t stopAtSlice; // 0: never
};

class StoringALongValue : public testing::TestWithParam<SlicedValueCase>
{
};

TEST_P(StoringALongValue, GivesTheCallerATurnAfterEverySlice)
{
    const std::string &line = GetParam().line;
    PriceRecord whole;
    ASSERT_TRUE(pricelist::prepareAndParseLine(line, whole));

    PriceRecord sliced = recordOf({"left", "over"});
    std::vector<std::size_t> bytesDone;
    const bool finished = pricelist::prepareAndParseLine(line, sliced, [&](std::size_t done) {
        bytesDone.push_back(done);
        // The size is at least 1 by now, so a stopAtSlice of 0 never matches and the work goes on
        // to the end.
        return bytesDone.size() != GetParam().stopAtSlice;
    });

    EXPECT_TRUE(std::is_sorted(bytesDone.begin(), bytesDone.end()));
    // After a stop the record may be half filled, so only the return value and the number of turns
    // are checked: no turn may follow the refusal.
    if (GetParam().stopAtSlice != 0) {
        EXPECT_FALSE(finished);
        EXPECT_EQ(bytesDone.size(), GetParam().stopAtSlice);
        return;
    }
    EXPECT_TRUE(finished);
    EXPECT_EQ(sliced.fields, whole.fields);
    // A lower bound: three slices of value plus the short fields need at least three turns, while
    // a line shorter than a slice may pass without one.
    EXPECT_GE(bytesDone.size(), line.size() / pricelist::ValueSliceBytes);
    EXPECT_TRUE(bytesDone.empty() || bytesDone.back() <= line.size());
}

// The count is in slices of ValueSliceBytes, so the cases keep their meaning if the slice size
// changes.
std::string megabytesOf(std::size_t count, char byte)
{
    return std::string(count * pricelist::ValueSliceBytes, byte);
}

// In the boundary case the backslash is the last byte of the value's first slice and its comma the
// first of the second, so the pair must be recognised across the cut. The stopped case asks for a
// halt at slice 2 of 4, well before the value ends.
INSTANTIATE_TEST_SUITE_P(
    LineFormat, StoringALongValue,
    testing::Values(
        SlicedValueCase{"PlainValue", "Name," + megabytesOf(3, 'p') + ",kurz,", 0},
        SlicedValueCase{"EscapedCommaAcrossASliceBoundary",
                        "N," + std::string(pricelist::ValueSliceBytes - 1, 'e') + "\\," + megabytesOf(2, 'f') + ",|,",
                        0},
        SlicedValueCase{"BarsThroughout", "N," + std::string(3 * pricelist::ValueSliceBytes, '|') + ",", 0},
        SlicedValueCase{"ShortValuesNeedNoTurn", "a,b\\,c,", 0},
        SlicedValueCase{"CallerStopsInsideTheValue", "N," + megabytesOf(4, 's') + ",", 2}),
    pricelist::test::CaseName());

} // namespace
