#include "pricelist/export/Export.h"

#include "pricelist/export/CsvExport.h"
#include "pricelist/ReplacingFile.h"
#include "pricelist/export/WorkbookExport.h"

namespace pricelist {

ExportOutcome exportRows(const ExportedRows &rows, const ExportTarget &target, std::stop_token stop,
                         ExportProgress &progress)
{
    if (target.format == ExportFormat::Workbook && rows.rowCount() + 1 > target.workbookRowLimit)
        return {ExportResult::TooManyRows, 0};

    ReplacingFile file(target.path);
    if (const int error = file.create())
        return {ExportResult::Failed, error};
    int error = 0;
    if (target.format == ExportFormat::Csv) {
        error = writeCsv(rows, file.descriptor(), stop, progress);
    } else {
        // The sheet is gathered beside the file rather than in the system's folder for
        // temporary files, often a small one in memory: it may take hundreds of megabytes.
        const std::string &written = file.targetPath();
        const std::size_t slash = written.rfind('/');
        const std::string folder = slash == std::string::npos ? std::string(".") : written.substr(0, slash + 1);
        error = writeWorkbook(rows, file.writablePath(), target.sheetName, folder, stop, progress);
    }
    if (error != 0)
        return {ExportResult::Failed, error};
    if (stop.stop_requested())
        return {ExportResult::Stopped, 0};
    if (const int committed = file.commit())
        return {ExportResult::Failed, committed};
    return {ExportResult::Written, 0};
}

std::string workbookSheetName(std::string_view listName)
{
    constexpr std::size_t MaxCharacters = 31;
    std::string name;
    std::size_t characters = 0;
    for (std::size_t i = 0; i < listName.size() && characters < MaxCharacters;) {
        // Whole UTF-8 characters: a lead byte and its continuation bytes.
        std::size_t length = 1;
        while (i + length < listName.size() && (static_cast<unsigned char>(listName[i + length]) & 0xC0) == 0x80)
            ++length;
        const std::string_view character = listName.substr(i, length);
        // Control characters (C0, DEL and C1) make a workbook that spreadsheets refuse to open.
        const auto first = static_cast<unsigned char>(character[0]);
        const bool control = first < 0x20 || first == 0x7F
                             || (character.size() == 2 && first == 0xC2 && static_cast<unsigned char>(character[1]) < 0xA0);
        if (control || (character.size() == 1 && std::string_view("[]:*?/\\").find(character[0]) != std::string_view::npos))
            name.push_back('_');
        else
            name.append(character);
        ++characters;
        i += length;
    }
    while (!name.empty() && name.front() == '\'')
        name.erase(0, 1);
    while (!name.empty() && name.back() == '\'')
        name.pop_back();
    if (name.empty())
        return "Preisliste";
    return name;
}

} // namespace pricelist
