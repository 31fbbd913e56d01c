#pragma once

#include <string>
#include <string_view>

namespace pricelist {

// The euro sign of Windows-1252, as the price suffix " € " carries it.
inline constexpr char EuroSign = '\x80';

// The character that stands for one Windows-1252 byte on the screen. Letters and signs map
// as Windows maps them (0x80 is U+20AC); the five bytes that the code page leaves unassigned
// map to the C1 controls of the same value, as Windows does. Controls are made visible as
// the Unicode control pictures (NUL as U+2400), so nothing in a file disappears or shifts
// text around; a tab is shown as one space.
char16_t screenCharacter(unsigned char byte);

// The screen text of Windows-1252 bytes: `text.size()` characters, one for each byte.
void decodeForScreen(std::string_view text, std::u16string &out);
std::u16string decodeForScreen(std::string_view text);

} // namespace pricelist
