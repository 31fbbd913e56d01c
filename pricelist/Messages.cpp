/*
 * Builds the German status and message texts. Numbers are written in plain digits without
 * grouping, and file names are inserted as given. progressText fills a string of the caller's,
 * while the others return a new one.
 */
#include "pricelist/Messages.h"

#include <charconv>

namespace pricelist::messages {

namespace {

void appendNumber(std::string &out, long long number)
{
    // A 64-bit number takes at most 20 characters with its sign, so the conversion fits and its
    // error code needs no check.
    char digits[24];
    const auto result = std::to_chars(std::begin(digits), std::end(digits), number);
    out.append(digits, result.ptr);
}

} // namespace

// Replaces the old text, so one string can serve a whole load: 12 gives "Lese Datensatz [12]
// ein...".
void progressText(long long lineIndex, std::string &out)
{
    out.assign("Lese Datensatz [");
    appendNumber(out, lineIndex);
    out.append("] ein...");
}

std::string cannotOpenText(std::string_view fileName)
{
    std::string text = "Kann die Datei: ";
    text.append(fileName);
    text.append(" nicht zum lesen öffnen! ");
    return text;
}

std::string loadedText(long long articleCount)
{
    std::string text;
    appendNumber(text, articleCount);
    text.append(" Daten wurden eingelesen!");
    return text;
}

std::string readErrorText(std::string_view fileName, long long articleCount)
{
    std::string text = "Fehler beim Lesen der Datei: ";
    text.append(fileName);
    text.append("! ");
    appendNumber(text, articleCount);
    text.append(" Daten wurden eingelesen.");
    return text;
}

std::string tooManyRowsText(std::string_view fileName, long long articleCount)
{
    std::string text = "Die Datei: ";
    text.append(fileName);
    text.append(" hat mehr Zeilen, als die Tabelle zeigen kann! ");
    appendNumber(text, articleCount);
    text.append(" Daten wurden eingelesen.");
    return text;
}

} // namespace pricelist::messages
