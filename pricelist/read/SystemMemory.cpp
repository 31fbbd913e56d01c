#include "pricelist/read/SystemMemory.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace pricelist {

namespace {

std::string readSmallFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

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

bool isUnlimited(std::optional<std::uint64_t> limit)
{
    // "max" does not read as a number; the older hierarchy writes a number near 2^63.
    return !limit || *limit >= (std::uint64_t(1) << 62);
}

// What is left in one group of the unified hierarchy; nothing when it sets no limit.
std::optional<std::uint64_t> roomInUnifiedGroup(const std::string &folder)
{
    const std::string limit = readSmallFile(folder + "/memory.max");
    if (isUnlimited(leadingNumber(limit)))
        return std::nullopt; // most groups: the rest need not be read
    const std::uint64_t reclaimable = listedValue(readSmallFile(folder + "/memory.stat"), "inactive_file").value_or(0);
    return roomUnderLimit(limit, readSmallFile(folder + "/memory.current"), reclaimable);
}

// What is left in a group of the older memory hierarchy, whose statistics already hold the
// lowest limit of the group and all above it.
std::optional<std::uint64_t> roomInMemoryGroup(const std::string &folder)
{
    const std::string stat = readSmallFile(folder + "/memory.stat");
    std::optional<std::uint64_t> limit = leadingNumber(readSmallFile(folder + "/memory.limit_in_bytes"));
    if (const auto above = listedValue(stat, "hierarchical_memory_limit"); above && (!limit || *above < *limit))
        limit = above;
    if (isUnlimited(limit))
        return std::nullopt;
    return roomUnderLimit(std::to_string(*limit), readSmallFile(folder + "/memory.usage_in_bytes"),
                          listedValue(stat, "total_inactive_file").value_or(0));
}

std::optional<std::uint64_t> lesser(std::optional<std::uint64_t> a, std::optional<std::uint64_t> b)
{
    if (a && b)
        return std::min(*a, *b);
    return a ? a : b;
}

// The folder of the group at `path` below `mount`. With its own namespace, the process sees
// its group as the root, and the path it is shown may not exist below the mount: the mount's
// root is the group then. A path that leads out of the namespace ("/../..") names a group
// whose folder is not there to read.
std::optional<std::string> groupFolder(const std::string &mount, std::string_view path)
{
    if (path.find("/..") != std::string_view::npos)
        return std::nullopt;
    std::string folder = mount + std::string(path);
    while (folder.size() > mount.size() && folder.back() == '/')
        folder.pop_back();
    std::error_code error;
    return std::filesystem::is_directory(folder, error) ? folder : mount;
}

// Whether a list of controllers such as "cpu,memory" holds the memory controller.
bool namesMemory(std::string_view controllers)
{
    for (std::size_t start = 0; start <= controllers.size();) {
        const std::size_t comma = std::min(controllers.find(',', start), controllers.size());
        if (controllers.substr(start, comma - start) == "memory")
            return true;
        start = comma + 1;
    }
    return false;
}

} // namespace

std::optional<std::uint64_t> controlGroupRoom(std::string_view procSelfCgroup, const std::string &cgroupMount)
{
    std::optional<std::uint64_t> room;
    std::size_t lineStart = 0;
    while (lineStart < procSelfCgroup.size()) {
        std::size_t lineEnd = procSelfCgroup.find('\n', lineStart);
        if (lineEnd == std::string_view::npos)
            lineEnd = procSelfCgroup.size();
        const std::string_view line = procSelfCgroup.substr(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 1;
        // "0::/path" in the unified hierarchy, "4:memory:/path" in the older one.
        const std::size_t firstColon = line.find(':');
        const std::size_t secondColon = firstColon == std::string_view::npos ? firstColon : line.find(':', firstColon + 1);
        if (secondColon == std::string_view::npos)
            continue;
        const std::string_view controllers = line.substr(firstColon + 1, secondColon - firstColon - 1);
        const std::string_view path = line.substr(secondColon + 1);
        if (line.substr(0, firstColon) == "0" && controllers.empty()) {
            // Every group up to the mount's root may set a limit; the lowest room counts.
            std::optional<std::string> folder = groupFolder(cgroupMount, path);
            while (folder) {
                room = lesser(room, roomInUnifiedGroup(*folder));
                if (folder->size() <= cgroupMount.size())
                    break;
                folder->erase(folder->rfind('/'));
            }
        } else if (namesMemory(controllers)) {
            if (const auto folder = groupFolder(cgroupMount + "/memory", path))
                room = lesser(room, roomInMemoryGroup(*folder));
        }
    }
    return room;
}

std::optional<std::uint64_t> listedValue(std::string_view list, std::string_view key)
{
    for (std::size_t at = list.find(key); at != std::string_view::npos; at = list.find(key, at + 1)) {
        const std::size_t after = at + key.size();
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
    const std::optional<std::uint64_t> limitBytes = leadingNumber(limit);
    const std::optional<std::uint64_t> usageBytes = leadingNumber(usage);
    if (isUnlimited(limitBytes) || !usageBytes)
        return std::nullopt;
    const std::uint64_t used = *usageBytes - std::min(*usageBytes, reclaimableBytes);
    return *limitBytes > used ? *limitBytes - used : 0;
}

std::optional<std::uint64_t> availableMemoryBytes()
{
    // Given in kibibytes.
    std::optional<std::uint64_t> system = listedValue(readSmallFile("/proc/meminfo"), "MemAvailable");
    if (system)
        *system *= 1024;
    const std::optional<std::uint64_t> group = controlGroupRoom(readSmallFile("/proc/self/cgroup"), "/sys/fs/cgroup");
    if (system && group)
        return std::min(*system, *group);
    return system ? system : group;
}

} // namespace pricelist
