#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace pricelist {

// Bytes of memory this process could still take without the system swapping or killing it:
// the kernel's estimate of available memory, or what is left under the process's memory
// control group's limit when that is less. Nothing when neither can be read.
std::optional<std::uint64_t> availableMemoryBytes();

// The parts of it, apart for the tests. A value of a "Key: number" or "key number" list such
// as /proc/meminfo or a control group's memory.stat, and what is left of a control group's
// limit (a number, or "max") given its use, of which the inactive file cache can be reclaimed.
std::optional<std::uint64_t> listedValue(std::string_view list, std::string_view key);
std::optional<std::uint64_t> roomUnderLimit(std::string_view limit, std::string_view usage,
                                            std::uint64_t reclaimableBytes);

} // namespace pricelist
