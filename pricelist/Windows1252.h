#pragma once

#include <string>
#include <string_view>

namespace pricelist {

// The character that stands for one Windows-1252 byte on the screen. Letters and signs map
// as Windows maps them (0x80 is U+20AC). Every byte shows as something that takes room, so
// nothing in a file disappears or shifts the text after it: controls as the Unicode control
// pictures (NUL as U+2400), the five bytes the code page leaves unassigned as U+FFFD, the
// soft hyphen as a hyphen; a tab is shown as one space.
char16_t screenCharacter(unsigned char byte);

// The screen text of Windows-1252 bytes: `text.size()` characters, one for each byte.
void decodeForScreen(std::string_view text, std::u16string &out);
// Writes text.size() characters to `out`.
void decodeForScreen(std::string_view text, char16_t *out);
std::u16string decodeForScreen(std::string_view text);

// The UTF-8 of a byte's screen character: one to three bytes.
struct ScreenUtf8
{
    unsigned char length = 0;
    char bytes[3] = {};
};
const ScreenUtf8 &screenUtf8(unsigned char byte);
// The screen text of Windows-1252 bytes in UTF-8, appended to `out`.
void appendScreenUtf8(std::string_view text, std::string &out);

} // namespace pricelist
