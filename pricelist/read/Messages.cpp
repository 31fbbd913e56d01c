/*
 * Builds the loader's German user texts by appending pieces and decimal numbers to a string, with
 * both early-end messages sharing one helper.
 */
#include "pricelist/read/Messages.h"

#include <charconv>

namespace pricelist::messages {

namespace {

void appendNumber(std::string &out, long long number)
{
    char digits[24];
    // A long long takes at most 20 characters, sign included, so the conversion cannot run out of
    // room and its error code needs no check. No terminating zero is written: result.ptr marks the
    // end.
    const auto result = std::to_chars(std::begin(digits), std::end(digits), number);
    out.append(digits, result.ptr);
}

// A load that ended early: what went wrong with which file, and how much was read.
std::string failedLoadText(std::string_view before, std::string_view fileName, std::string_view after,
                           long long articleCount)
{
    std::string text(before);
    text.append(fileName);
    text.append(after);
    appendNumber(text, articleCount);
    text.append(" Daten wurden eingelesen.");
    return text;
}

} // namespace

void progressText(long long lineIndex, std::string &out)
{
    // Must come first: it replaces the previous line's text, while the calls below only append.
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
    // The pieces carry their own spaces: "a.txt" and 12 give "Fehler beim Lesen der Datei: a.txt!
    // 12 Daten wurden eingelesen."
    return failedLoadText("Fehler beim Lesen der Datei: ", fileName, "! ", articleCount);
}

std::string tooManyRowsText(std::string_view fileName, long long articleCount)
{
    return failedLoadText("Die Datei: ", fileName, " hat mehr Zeilen, als die Tabelle zeigen kann! ", articleCount);
}

} // namespace pricelist::messages
