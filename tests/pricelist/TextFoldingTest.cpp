/*
 * Checks how texts are made comparable for a search and how typed UTF-16 becomes Windows-1252
 * bytes. Table-driven cases run foldForMatching, encodeWindows1252 and encodeForFinding on chosen
 * texts, and two loops go over the byte values. The last loop ties encoding to screenCharacter, so
 * that a character copied from the screen leads back to its byte.
 */
#include "pricelist/TextFolding.h"
#include "pricelist/Windows1252.h"
#include "CaseNames.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using pricelist::test::PrintTo;

struct FoldCase
{
    const char *behaviour;
    std::string text;
    std::string folded;
};

class Folding : public testing::TestWithParam<FoldCase> { };

TEST_P(Folding, FoldsForMatching)
{
    EXPECT_EQ(pricelist::foldForMatching(GetParam().text), GetParam().folded);
}

// Literals are split after some hex escapes because the escape would otherwise swallow a following
// b or e as a further hex digit. Folding keeps the length: a tab becomes one space, a soft hyphen
// one hyphen, and sharp s stays one byte instead of turning into "ss".
INSTANTIATE_TEST_SUITE_P(
    TextFolding, Folding,
    testing::Values(
        FoldCase{"CaseIsIgnored", "DUEBEL D\xfc" "bel", "duebel dubel"},
        FoldCase{"UmlautsLoseTheirDots", "\xc4\xd6\xdc\xe4\xf6\xfc", "aouaou"},
        FoldCase{"AccentsAreIgnored", "\xc9\xe9\xe8\xea\xeb\xc0\xe1\xe2\xe3\xe5\xcd\xef\xd3\xf5\xda\xfb\xc7\xf1\xfd\xff\x9f",
                 "eeeeeaaaaaiioouucnyyy"},
        FoldCase{"SharpSIsALetterOfItsOwn", "Stra\xdf" "e", "stra\xdf" "e"},
        FoldCase{"LettersWithoutABaseLetterOnlyLoseTheirCase", "\xc6\xe6\xd8\xf8\xd0\xde\x8c", "\xe6\xe6\xf8\xf8\xf0\xfe\x9c"},
        FoldCase{"CaronLettersFoldToTheirBase", "\x8a\x9a\x8e\x9e", "sszz"},
        FoldCase{"SignsStayAsTheyAre", "\x80 12,50 \xd7\xf7 \x84\x93 \xb5", "\x80 12,50 \xd7\xf7 \x84\x93 \xb5"},
        FoldCase{"ATabMatchesAsTheSpaceItIsShownAs", "a\tb", "a b"},
        FoldCase{"ASoftHyphenMatchesAsTheHyphenItIsShownAs", "Fu\xad" "ball", "fu-ball"}),
    pricelist::test::CaseName());

TEST(TextFolding, FoldingTwiceChangesNothing)
{
    // The counter is wider than a byte, so it can reach 256 and end the loop after 255.
    for (unsigned byte = 0; byte < 256; ++byte) {
        const unsigned char once = pricelist::foldForMatching(static_cast<unsigned char>(byte));
        EXPECT_EQ(pricelist::foldForMatching(once), once) << "byte " << byte;
    }
}

struct EncodeCase
{
    const char *behaviour;
    std::u16string typed;
    // nullopt means that some character has no byte, which fails the whole text; an empty text
    // succeeds with an empty string.
    std::optional<std::string> bytes;
};

class Encoding : public testing::TestWithParam<EncodeCase> { };

TEST_P(Encoding, EncodesTypedText)
{
    EXPECT_EQ(pricelist::encodeWindows1252(GetParam().typed), GetParam().bytes);
}

// The code page leaves 0x81, 0x8D, 0x8F, 0x90 and 0x9D unassigned, so their C1 code points map
// straight to them. U+0080 has no byte because 0x80 is the euro sign. The lone surrogate is built
// from its number, as a literal cannot name one.
INSTANTIATE_TEST_SUITE_P(
    TextFolding, Encoding,
    testing::Values(
        EncodeCase{"Ascii", u"Schraube M4", std::string("Schraube M4")},
        EncodeCase{"Latin1Letters", u"D\u00fcbel Gr\u00f6\u00dfe \u00c9", std::string("D\xfc" "bel Gr\xf6\xdf" "e \xc9")},
        EncodeCase{"EuroSignAndQuotes", u"9,99 \u20ac \u201eNeu\u201c \u2013 \u0160\u0178", std::string("9,99 \x80 \x84Neu\x93 \x96 \x8a\x9f")},
        EncodeCase{"UnassignedBytesFromTheirC1CodePoints", u"\u0081\u008d\u008f\u0090\u009d", std::string("\x81\x8d\x8f\x90\x9d")},
        EncodeCase{"Empty", u"", std::string()},
        EncodeCase{"GreekLetterHasNoByte", u"\u03a9-Ring", std::nullopt},
        EncodeCase{"CyrillicHasNoByte", u"\u0414", std::nullopt},
        EncodeCase{"AssignedC1CodePointHasNoByte", u"\u0080", std::nullopt},
        EncodeCase{"ReplacementCharacterHasNoByte", u"\ufffd", std::nullopt},
        EncodeCase{"LoneSurrogateHasNoByte", std::u16string(1, char16_t(0xd83d)), std::nullopt},
        EncodeCase{"EmojiHasNoByte", u"Schraube \U0001F529", std::nullopt}),
    pricelist::test::CaseName());

class EncodingForFinding : public testing::TestWithParam<EncodeCase> { };

// Reuses EncodeCase; the difference from plain encoding is the capital sharp s, which the code
// page lacks and which becomes 0xDF here.
TEST_P(EncodingForFinding, EncodesTypedTextToLookFor)
{
    EXPECT_EQ(pricelist::encodeForFinding(GetParam().typed), GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(
    TextFolding, EncodingForFinding,
    testing::Values(
        EncodeCase{"AsTheCodePageHoldsIt", u"D\u00fcbel 9,99 \u20ac", std::string("D\xfc" "bel 9,99 \x80")},
        EncodeCase{"CapitalSharpSIsSmallSharpS", u"STRA\u1e9eE", std::string("STRA\xdf" "E")},
        EncodeCase{"EveryCapitalSharpS", u"\u1e9e\u1e9e\u00df", std::string("\xdf\xdf\xdf")},
        EncodeCase{"OtherCharactersWithoutAByteStillHaveNone", u"\u1e9e\u0414", std::nullopt}),
    pricelist::test::CaseName());

TEST(TextFolding, EncodingUndoesTheScreenForEveryCharacterTheCodePageHolds)
{
    for (unsigned byte = 0x20; byte < 256; ++byte) {
        const char16_t shown = pricelist::screenCharacter(static_cast<unsigned char>(byte));
        // These bytes cannot come back: 0xAD, for example, is shown as "-", which encodes to 0x2D.
        if (byte == 0x7F || byte == 0xAD || shown == 0xFFFD)
            continue; // shown as a picture or a stand-in, not as their own character
        EXPECT_EQ(pricelist::encodeWindows1252(std::u16string(1, shown)), std::string(1, static_cast<char>(byte)))
            << "byte " << byte;
    }
}

} // namespace
