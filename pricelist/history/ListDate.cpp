/*
 * Turns file names and file times into calendar dates, orders lists by them and writes the dates
 * as labels. A name is tried against a fixed table of date forms, and the first form that yields a
 * real date anywhere in it decides. Only when no form does is the modification time, as a local
 * day, used instead. Ordering yields indexes and leaves the lists where they are, while labelling
 * must see all dates first, since one shared month changes the form of every label.
 */
#include "pricelist/history/ListDate.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <numeric>
#include <set>
#include <utility>

namespace pricelist {

namespace {

// A form of date in a name: its parts in order, each a run of digits standing for the year,
// month or day, or a separator byte.
struct DatePart
{
    char what; // 'Y', 'M', 'D' for a number, otherwise the separator itself
    int digits;
};
using DateForm = std::vector<DatePart>;

const std::array<DateForm, 7> &forms()
{
    // The order matters, because a longer form contains shorter ones: "15.03.2024" also holds
    // "03.2024" and "2024", which would give 1 March or 1 January if tried first.
    static const std::array<DateForm, 7> all = {
        DateForm{{'Y', 4}, {'-', 0}, {'M', 2}, {'-', 0}, {'D', 2}},
        DateForm{{'Y', 4}, {'-', 0}, {'M', 2}},
        DateForm{{'Y', 4}, {'_', 0}, {'M', 2}},
        DateForm{{'Y', 4}, {'M', 2}, {'D', 2}},
        DateForm{{'D', 2}, {'.', 0}, {'M', 2}, {'.', 0}, {'Y', 4}},
        DateForm{{'M', 2}, {'.', 0}, {'Y', 4}},
        DateForm{{'Y', 4}},
    };
    return all;
}

bool isDateDigit(char c)
{
    return c >= '0' && c <= '9';
}

constexpr int FirstYear = 1900;
constexpr int LastYear = 2099;

// The date `form` gives at `at` of `name`, if it stands there whole and is a real date.
std::optional<ListDate> dateAt(std::string_view name, std::size_t at, const DateForm &form)
{
    // Without this check "115.03.2024" would be read from its second digit as 15 March.
    if (at > 0 && isDateDigit(name[at - 1]))
        return std::nullopt;
    // Month and day start at 1 and keep that where the form has no such part, so "2024" becomes 1
    // January 2024.
    ListDate date{0, 1, 1};
    for (const DatePart &part : form) {
        if (part.digits == 0) {
            if (at >= name.size() || name[at] != part.what)
                return std::nullopt;
            ++at;
            continue;
        }
        int number = 0;
        for (int i = 0; i < part.digits; ++i, ++at) {
            if (at >= name.size() || !isDateDigit(name[at]))
                return std::nullopt;
            number = number * 10 + (name[at] - '0');
        }
        (part.what == 'Y' ? date.year : part.what == 'M' ? date.month : date.day) = number;
    }
    // The same on the right: in "20240315" the year form stops before a "0" and is refused.
    if (at < name.size() && isDateDigit(name[at]))
        return std::nullopt;
    if (date.year < FirstYear || date.year > LastYear || !isRealDate(date.year, date.month, date.day))
        return std::nullopt;
    return date;
}

} // namespace

bool isRealDate(int year, int month, int day)
{
    static constexpr std::array<int, 12> Days = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12 || day < 1)
        return false;
    // 2000 and 2024 are leap years, 1900 is not.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return day <= Days[static_cast<std::size_t>(month - 1)] + (month == 2 && leap ? 1 : 0);
}

std::optional<ListDate> dateInFileName(std::string_view fileName)
{
    if (const std::size_t slash = fileName.rfind('/'); slash != std::string_view::npos)
        fileName.remove_prefix(slash + 1);
    // Forms outside, places inside: in "2022 bis 2024-03-15" the full date wins although the lone
    // year stands earlier.
    for (const DateForm &form : forms()) {
        for (std::size_t at = 0; at < fileName.size(); ++at) {
            if (const std::optional<ListDate> date = dateAt(fileName, at, form))
                return date;
        }
    }
    return std::nullopt;
}

ListDate localDateOf(std::time_t time)
{
    std::tm local{};
    if (!::localtime_r(&time, &local))
        return ListDate{1970, 1, 1};
    // tm_year counts from 1900 and tm_mon from 0, hence the two offsets.
    return ListDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

ListDate listDate(std::string_view fileName, std::time_t modified)
{
    if (const std::optional<ListDate> named = dateInFileName(fileName))
        return *named;
    return localDateOf(modified);
}

std::optional<std::time_t> modificationTime(const std::string &path)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return std::nullopt;
    return status.st_mtime;
}

bool datedBefore(const DatedName &a, const DatedName &b)
{
    if (a.date != b.date)
        return a.date < b.date;
    return a.name < b.name;
}

std::vector<std::size_t> dateOrder(const std::vector<DatedName> &lists)
{
    std::vector<std::size_t> order(lists.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Dates of 2024, 2022 and 2023, in that order, give the indexes 1, 2, 0.
    std::stable_sort(order.begin(), order.end(),
                     [&lists](std::size_t a, std::size_t b) { return datedBefore(lists[a], lists[b]); });
    return order;
}

DateLabelForm labelFormFor(const std::vector<ListDate> &dates)
{
    std::set<std::pair<int, int>> months;
    for (const ListDate &date : dates) {
        // The insertion fails at the second list of one month. January 2023 and January 2024 are
        // different pairs and keep the short form.
        if (!months.emplace(date.year, date.month).second)
            return DateLabelForm::DayMonthYear;
    }
    return DateLabelForm::MonthYear;
}

std::string dateLabel(const ListDate &date, DateLabelForm form)
{
    // Room for any three int values: at most 11 characters each, two dots and the closing zero
    // make 36.
    char text[48];
    if (form == DateLabelForm::DayMonthYear)
        std::snprintf(text, sizeof text, "%02d.%02d.%04d", date.day, date.month, date.year);
    else
        std::snprintf(text, sizeof text, "%02d.%04d", date.month, date.year);
    return text;
}

std::vector<std::string> dateLabels(const std::vector<ListDate> &dates)
{
    const DateLabelForm form = labelFormFor(dates);
    std::vector<std::string> labels;
    labels.reserve(dates.size());
    for (const ListDate &date : dates)
        labels.push_back(dateLabel(date, form));
    return labels;
}

} // namespace pricelist
