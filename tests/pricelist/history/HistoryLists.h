#pragma once

// Price lists as the history's tests write them: the shown one as a table, the older ones as
// files of a scratch folder.

#include "pricelist/history/PriceHistory.h"
#include "pricelist/table/PriceTable.h"

#include "ReferenceLoad.h"
#include "TestFiles.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace pricelist::test {

// An article's values as a list writes them (unescaped; commas are escaped on writing).
struct ListArticle
{
    std::string name;
    std::string number;
    std::string purchase;
    std::string sales = "";
};

inline std::string escaped(const std::string &value)
{
    std::string out;
    for (const char c : value) {
        if (c == ',')
            out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

// The caption line, then a line an article: Bezeichnung, Artikelnummer, two texts, four values
// the grid does not show, Einkaufspreis, Verkaufspreis. CR LF line ends, as the lists have.
inline std::string listBytes(const std::vector<ListArticle> &articles)
{
    std::string bytes = "Bezeichnung,Artikelnummer,Beschreibung,Hinweis,Gruppe,Einheit,Lager,Rabatt,Preis,Preis brutto,\r\n";
    for (const ListArticle &article : articles) {
        bytes += escaped(article.name) + "," + escaped(article.number) + ",Text,,,,,,";
        bytes += escaped(article.purchase) + "," + escaped(article.sales) + ",\r\n";
    }
    return bytes;
}

// The grid a load of these bytes leaves.
inline PriceTable loadedTable(const std::string &bytes)
{
    const ReferenceLoad load = referenceLoad(bytes);
    PriceTable table;
    int row = 0;
    for (const auto &cells : load.rows) {
        RowTexts texts;
        for (std::size_t column = 0; column < texts.size(); ++column)
            texts[column] = cells[column];
        table.setRow(row++, texts);
    }
    table.setRowCount(row);
    return table;
}

// The shown list, as a file and as its grid.
struct ShownList
{
    HistoryFile file;
    PriceTable table;
};

inline ShownList shownList(const testfiles::ScratchDir &dir, const std::string &name, const std::vector<ListArticle> &articles)
{
    const std::string bytes = listBytes(articles);
    return {HistoryFile{dir.file(name, bytes), name, *dateInFileName(name)}, loadedTable(bytes)};
}

inline HistoryFile olderList(const testfiles::ScratchDir &dir, const std::string &name, const std::vector<ListArticle> &articles)
{
    return HistoryFile{dir.file(name, listBytes(articles)), name, *dateInFileName(name)};
}

inline PriceHistory historyOf(const ShownList &shown, const std::vector<HistoryFile> &older, unsigned threads = 2)
{
    std::optional<PriceHistory> history = PriceHistory::read(shown.table, shown.file, older, {}, nullptr, {}, threads);
    if (!history)
        throw std::logic_error("a history not asked to stop gave none");
    return std::move(*history);
}

} // namespace pricelist::test
