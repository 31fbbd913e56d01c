/*
 * Estimates how much memory the process can still take from text files that Linux provides. The
 * system-wide figure comes from /proc/meminfo; the control group's comes from finding the group in
 * /proc/self/cgroup, reading its limit, usage and statistics, and subtracting. A source that
 * cannot be read or parsed becomes an empty optional, which lets the search go on to the next
 * candidate, and the smaller of the figures found is the answer.
 */
#include "pricelist/SystemMemory.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <string>

namespace pricelist {

namespace {

// A file that cannot be opened gives an empty string, which the parsers below turn into nullopt.
// Reading runs to the end of the stream because files under /proc report no useful size
// beforehand.
std::string readSmallFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Text after the number, such as " kB" or a newline, is ignored. A word such as "max" and a number
// too large for 64 bits both give nullopt.
std::optional<std::uint64_t> leadingNumber(std::string_view text)
{
    const std::size_t start = text.find_first_not_of(" \t");
    if (start == std::string_view::npos)
        return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data() + start, text.data() + text.size(), value);
    if (error != std::errc() || end == text.data() + start)
        return std::nullopt;
    return value;
}

std::optional<std::uint64_t> roomInFiles(const std::string &folder, const char *limitName, const char *usageName,
                                         std::string_view inactiveFileKey)
{
    // Without a readable statistic nothing counts as reclaimable, which makes the room smaller but
    // still gives an answer.
    const std::uint64_t reclaimable = listedValue(readSmallFile(folder + "/memory.stat"), inactiveFileKey).value_or(0);
    return roomUnderLimit(readSmallFile(folder + "/" + limitName), readSmallFile(folder + "/" + usageName), reclaimable);
}

// What is left under the limit of the control group this process is in. With its own
// namespace, the group's path as the process sees it may not exist below the mount, whose
// root then is the group.
std::optional<std::uint64_t> controlGroupRoom()
{
    const std::string groups = readSmallFile("/proc/self/cgroup");
    std::size_t lineStart = 0;
    while (lineStart < groups.size()) {
        std::size_t lineEnd = groups.find('\n', lineStart);
        if (lineEnd == std::string::npos)
            lineEnd = groups.size();
        const std::string_view line = std::string_view(groups).substr(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 1;
        // "0::/path" in the unified hierarchy, "4:memory:/path" in the older one.
        const std::size_t firstColon = line.find(':');
        // When there is no first colon, npos + 1 wraps to 0 and this search finds nothing either,
        // so the check below covers both cases.
        const std::size_t secondColon = line.find(':', firstColon + 1);
        if (firstColon == std::string_view::npos || secondColon == std::string_view::npos)
            continue;
        const std::string_view controllers = line.substr(firstColon + 1, secondColon - firstColon - 1);
        const std::string path(line.substr(secondColon + 1));
        if (line.substr(0, firstColon) == "0" && controllers.empty()) {
            for (const std::string &folder : {"/sys/fs/cgroup" + path, std::string("/sys/fs/cgroup")}) {
                // A room of 0 is still a value and ends the search; only nullopt, for no limit or
                // unreadable files, moves on to the mount's root and then to later lines.
                if (auto room = roomInFiles(folder, "memory.max", "memory.current", "inactive_file"))
                    return room;
            }
        } else if (controllers == "memory") {
            for (const std::string &folder : {"/sys/fs/cgroup/memory" + path, std::string("/sys/fs/cgroup/memory")}) {
                if (auto room = roomInFiles(folder, "memory.limit_in_bytes", "memory.usage_in_bytes",
                                            "total_inactive_file"))
                    return room;
            }
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<std::uint64_t> listedValue(std::string_view list, std::string_view key)
{
    for (std::size_t at = list.find(key); at != std::string_view::npos; at = list.find(key, at + 1)) {
        const std::size_t after = at + key.size();
        // The key must fill the whole name: "inactive_file" is also found inside
        // "total_inactive_file", where the byte before it is '_', and the search goes on.
        const bool startsLine = at == 0 || list[at - 1] == '\n';
        const bool endsKey = after < list.size() && (list[after] == ':' || list[after] == ' ');
        if (startsLine && endsKey)
            return leadingNumber(list.substr(after + (list[after] == ':')));
    }
    return std::nullopt;
}

std::optional<std::uint64_t> roomUnderLimit(std::string_view limit, std::string_view usage,
                                            std::uint64_t reclaimableBytes)
{
    // "max", or in the older hierarchy a number near 2^63, means no limit.
    const std::optional<std::uint64_t> limitBytes = leadingNumber(limit);
    const std::optional<std::uint64_t> usageBytes = leadingNumber(usage);
    if (!limitBytes || !usageBytes || *limitBytes >= (std::uint64_t(1) << 62))
        return std::nullopt;
    // Capping the reclaimable part at the usage keeps the unsigned subtraction from wrapping. With
    // limit 1000, usage 700 and 200 reclaimable, 500 are used and 500 are left; usage above the
    // limit gives 0.
    const std::uint64_t used = *usageBytes - std::min(*usageBytes, reclaimableBytes);
    return *limitBytes > used ? *limitBytes - used : 0;
}

std::optional<std::uint64_t> availableMemoryBytes()
{
    // Given in kibibytes.
    std::optional<std::uint64_t> system = listedValue(readSmallFile("/proc/meminfo"), "MemAvailable");
    if (system)
        *system *= 1024;
    const std::optional<std::uint64_t> group = controlGroupRoom();
    // With just one figure known, that one is returned below.
    if (system && group)
        return std::min(*system, *group);
    return system ? system : group;
}

} // namespace pricelist
