#pragma once

#include <string>
#include <string_view>

// The loader's texts for the user. They are the program's own words, kept in UTF-8; only the
// price list's data is Windows-1252.
namespace pricelist::messages {

inline constexpr std::string_view LoadedStatus = "Daten wurden erfolgreich eingelesen. :-)";
inline constexpr std::string_view ReadErrorStatus = "Fehler beim Einlesen der Daten. :-(";

// "Lese Datensatz [12] ein..." into `out`, reusing its memory: it is built for every line.
void progressText(long long lineIndex, std::string &out);
std::string cannotOpenText(std::string_view fileName);
std::string loadedText(long long articleCount);
std::string readErrorText(std::string_view fileName, long long articleCount);
std::string tooManyRowsText(std::string_view fileName, long long articleCount);

} // namespace pricelist::messages
