#pragma once

// The date a price list stands for, which places it in the price history: customers keep a
// supplier's lists as "preise-2023-01.txt", "preise-2023-07.txt" and so on, so the date is
// read from the file's name where it holds one, and is the day the file was last changed
// otherwise.

#include <compare>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pricelist {

struct ListDate
{
    int year = 0;
    int month = 0; // 1 to 12
    int day = 0;   // 1 to the month's last

    friend auto operator<=>(const ListDate &, const ListDate &) = default;
};

// Whether the day exists (29 February only in a leap year).
bool isRealDate(int year, int month, int day);

// The date a file name holds, looked for in this order of preference:
//   2024-03-15   2024-03   2024_03   20240315   15.03.2024   03.2024   2024
// A month alone means its first day, a year alone 1 January. The numbers must have exactly
// these many digits: digits that are part of a longer run of digits do not count
// ("123456789" holds no date, "2024123" no year). Within one form the first place that gives a
// real date wins; a place that gives none ("2024-13", "2024-02-30") is passed over, and when
// the form has no real date at all the next form is tried, so "preise-2024-13.txt" is 1 January
// 2024 and "2024-02-30" is 1 February 2024. A year is one from 1900 to 2099: four digits
// beyond that ("liste-4711.txt") are no year. Only the name counts, not the folders of a
// path (the part after the last '/').
std::optional<ListDate> dateInFileName(std::string_view fileName);

// The calendar day, in the local time zone, of a moment such as a file's modification time.
ListDate localDateOf(std::time_t time);

// The date of a list: from its name where it holds one, else the day of `modified`.
ListDate listDate(std::string_view fileName, std::time_t modified);

// The modification time of the file at `path`; nothing when it cannot be looked at.
std::optional<std::time_t> modificationTime(const std::string &path);

// Lists by date, those of one date in the byte order of their names (which are compared as
// given, whatever their encoding); a list of the same date and name keeps its place.
struct DatedName
{
    ListDate date;
    std::string_view name;
};
bool datedBefore(const DatedName &a, const DatedName &b);
// The order in which to show `lists`: indexes into it, earliest first.
std::vector<std::size_t> dateOrder(const std::vector<DatedName> &lists);

// The labels of lists' dates in a history: "MM.JJJJ" ("01.2023"), or, when two of the lists
// fall in the same month, "TT.MM.JJJJ" ("15.01.2023") for all of them. All, not only those
// two: a chart's axis and a described history read alike from list to list, and
// "01.2023; 15.01.2023; 31.01.2023" would look as if the first were not a day of January.
enum class DateLabelForm { MonthYear, DayMonthYear };
DateLabelForm labelFormFor(const std::vector<ListDate> &dates);
std::string dateLabel(const ListDate &date, DateLabelForm form);
// One label a date, in the form labelFormFor gives them.
std::vector<std::string> dateLabels(const std::vector<ListDate> &dates);

} // namespace pricelist
