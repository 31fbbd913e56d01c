#include "pricelist/Windows1252.h"

#include <gtest/gtest.h>

namespace {

TEST(Windows1252, DecodesLettersAndSignsAsWindowsDoes)
{
    EXPECT_EQ(pricelist::decodeForScreen("9,99 \x80 "), u"9,99 \u20AC ");
    EXPECT_EQ(pricelist::decodeForScreen("Gr\xf6\xdf" "e \x84L\x93 \x96 \xe4\xfc\xc4"),
              u"Gr\u00f6\u00dfe \u201eL\u201c \u2013 \u00e4\u00fc\u00c4");
    EXPECT_EQ(pricelist::decodeForScreen("\x8a\x9f\xff"), u"\u0160\u0178\u00ff");
    // Bytes that a font would draw as nothing still show.
    EXPECT_EQ(pricelist::decodeForScreen("\x81\x8d\x8f\x90\x9d"), u"\ufffd\ufffd\ufffd\ufffd\ufffd");
    EXPECT_EQ(pricelist::decodeForScreen("Fu\xad" "ball"), u"Fu-ball");
}

TEST(Windows1252, MakesControlBytesVisibleWithoutDroppingAny)
{
    const std::string bytes("a\0b\x01\x1b\x7f", 6);
    EXPECT_EQ(pricelist::decodeForScreen(bytes), u"a\u2400b\u2401\u241b\u2421");
    EXPECT_EQ(pricelist::decodeForScreen("a\tb"), u"a b");
}

TEST(Windows1252, ShowsEveryByteAsOneCharacterThatTakesRoom)
{
    std::string all;
    for (int byte = 0; byte < 256; ++byte)
        all.push_back(static_cast<char>(byte));
    const std::u16string screen = pricelist::decodeForScreen(all);
    ASSERT_EQ(screen.size(), 256u);
    for (int byte = 0; byte < 256; ++byte) {
        const char16_t character = screen[static_cast<std::size_t>(byte)];
        // No control character, C0 or C1, and no soft hyphen: fonts draw those as nothing.
        EXPECT_FALSE(character < 0x20 || (character >= 0x7F && character < 0xA0) || character == 0xAD)
            << "byte " << byte;
    }
}

// Bytes that show as themselves are widened 8 or 16 at a time, the others looked up one by one.
// Texts of every length around those widths, with any byte at the start, the middle or the
// end, must come out as byte-by-byte decoding gives them.
TEST(Windows1252, DecodesEveryLengthAndPlaceOfEveryByte)
{
    for (std::size_t length = 1; length <= 40; ++length) {
        for (const std::size_t place : {std::size_t(0), length / 2, length - 1, length}) {
            for (int other = 0; other < 256; ++other) {
                std::string text(length, 'a');
                for (std::size_t i = 0; i < length; ++i)
                    text[i] = static_cast<char>(i % 3 == 2 ? '\xe4' : 'A' + i % 26);
                if (place < length)
                    text[place] = static_cast<char>(other);
                std::u16string expected;
                for (const char byte : text)
                    expected.push_back(pricelist::screenCharacter(static_cast<unsigned char>(byte)));
                ASSERT_EQ(pricelist::decodeForScreen(text), expected)
                    << "length " << length << ", byte " << other << " at " << place;
            }
        }
    }
}

} // namespace
