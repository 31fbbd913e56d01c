#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pricelist {

// Bytes of memory this process could still take without the system swapping or killing it:
// the kernel's estimate of available memory, or what is left under the limits of the
// process's memory control groups when that is less. Nothing when neither can be read.
// Asking reads about a dozen small files: a tenth of a millisecond.
std::optional<std::uint64_t> availableMemoryBytes();

// What is left under the lowest limit of the control groups that a /proc/self/cgroup text
// names, in the hierarchies mounted at `cgroupMount` (the unified one there, the older
// memory one in its "memory" folder); nothing when no group sets a limit.
std::optional<std::uint64_t> controlGroupRoom(std::string_view procSelfCgroup, const std::string &cgroupMount);

// The parts of it, apart for the tests. A value of a "Key: number" or "key number" list such
// as /proc/meminfo or a control group's memory.stat, and what is left of a control group's
// limit (a number, or "max") given its use, of which the inactive file cache can be reclaimed.
std::optional<std::uint64_t> listedValue(std::string_view list, std::string_view key);
std::optional<std::uint64_t> roomUnderLimit(std::string_view limit, std::string_view usage,
                                            std::uint64_t reclaimableBytes);

} // namespace pricelist
