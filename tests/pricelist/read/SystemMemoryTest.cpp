/*
 * Checks how the memory a process may still use is worked out from the text the Linux kernel
 * provides. listedValue picks one number out of a list, roomUnderLimit turns a limit, a usage and
 * the reclaimable cache into the room left, and controlGroupRoom gives the lowest room over the
 * groups a process is in. The first two are tested on plain strings, the last on a small tree of
 * files written to a scratch directory. Throughout, an empty optional means no value or no limit,
 * which is different from a room of 0.
 */
#include "pricelist/read/SystemMemory.h"

#include "TestFiles.h"
#include "CaseNames.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

namespace {

using pricelist::test::PrintTo;

// Values of "Key: number" lists such as /proc/meminfo and of "key number" lists such as a
// control group's memory.stat; keys count only at a line's start.
TEST(SystemMemory, ReadsListedValues)
{
    const std::string meminfo = "MemTotal:       24589544 kB\nMemFree:          300000 kB\n"
                                "MemAvailable:    2000000 kB\nBuffers:  12 kB\n";
    const std::string stat = "active_file 10\ninactive_file 4096\ntotal_inactive_file 8192\n";
    const struct
    {
        // A reference may also bind to the temporary std::string() below, since initialising an
        // aggregate with braces extends its life to that of the array.
        const std::string &list;
        const char *key;
        // The number as it is written, without its unit: "2000000 kB" gives 2000000. "Available"
        // finds nothing, because it occurs only inside MemAvailable and not at the start of a
        // line.
        std::optional<std::uint64_t> value;
    } cases[] = {
        {meminfo, "MemAvailable", 2000000},    {meminfo, "MemFree", 300000}, {meminfo, "Available", std::nullopt},
        {stat, "inactive_file", 4096},         {stat, "total_inactive_file", 8192},
        {std::string(), "MemAvailable", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(pricelist::listedValue(c.list, c.key), c.value) << c.key;
}

// What is left under a limit: the file cache that can be reclaimed does not count as used,
// and "max" or the older hierarchy's number near 2^63 are no limit.
TEST(SystemMemory, ReadsTheRoomUnderALimit)
{
    const struct
    {
        const char *limit, *usage;
        std::uint64_t reclaimable;
        // Limit minus usage, with the reclaimable part taken off the usage first: 1000 - (900 -
        // 500) = 600. Neither subtraction may wrap below zero: a usage of 1400 leaves 0, and 500
        // reclaimable out of 300 used leaves the full 1000.
        std::optional<std::uint64_t> room;
    } cases[] = {
        {"1000\n", "400\n", 0, 600},
        {"1000\n", "1400\n", 0, 0},
        {"1000\n", "900\n", 500, 600},
        {"1000\n", "300\n", 500, 1000},
        {"max\n", "400\n", 0, std::nullopt},
        {"9223372036854771712\n", "400\n", 0, std::nullopt},
        {"", "", 0, std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(pricelist::roomUnderLimit(c.limit, c.usage, c.reclaimable), c.room) << c.limit << " " << c.usage;
}

using GroupFiles = std::map<std::string, std::string>; // path below the mount -> contents

struct ControlGroupCase
{
    const char *name;
    // The text of /proc/self/cgroup, a line per hierarchy in the form id:controllers:path. Id 0
    // with no controllers is the unified hierarchy.
    const char *procSelfCgroup;
    GroupFiles files;
    std::optional<std::uint64_t> room;
};

class ControlGroups : public testing::TestWithParam<ControlGroupCase>
{
};

// The groups a process is in, as /proc/self/cgroup names them, over a made-up hierarchy.
TEST_P(ControlGroups, GiveTheLowestRoomOfAllTheirLimits)
{
    testfiles::ScratchDir scratch;
    const std::string mount = scratch.path("cgroup");
    std::filesystem::create_directories(mount);
    for (const auto &[path, contents] : GetParam().files) {
        // The keys begin with a slash, so they are appended as strings; joining them with the path
        // operator would drop the mount. The directories must exist first, because ofstream does
        // not create them.
        std::filesystem::create_directories(std::filesystem::path(mount + path).parent_path());
        // The temporary stream is closed at the end of the statement, so the contents are on disk
        // before the room is read.
        std::ofstream(mount + path, std::ios::binary) << contents;
    }
    EXPECT_EQ(pricelist::controlGroupRoom(GetParam().procSelfCgroup, mount), GetParam().room);
}

// The first case gives 1000 - (400 - 100) = 700. A limit further up counts as well: 500 - 300 =
// 200 although the group itself says max. A group path not found under the mount falls back to the
// files at its root, but one that climbs out with ".." yields nothing. In the older hierarchy the
// limit above comes from hierarchical_memory_limit: 1000 - (600 - 100) = 500. The hybrid case
// finds memory within the list "cpu,memory" and takes its limit there.
INSTANTIATE_TEST_SUITE_P(
    SystemMemory, ControlGroups,
    testing::Values(
        ControlGroupCase{"UnifiedLimitOnTheGroup",
                         "0::/user.slice/app.scope\n",
                         {{"/user.slice/app.scope/memory.max", "1000\n"},
                          {"/user.slice/app.scope/memory.current", "400\n"},
                          {"/user.slice/app.scope/memory.stat", "anon 300\ninactive_file 100\n"}},
                         700},
        ControlGroupCase{"UnifiedLowerLimitAbove",
                         "0::/user.slice/app.scope\n",
                         {{"/user.slice/app.scope/memory.max", "max\n"},
                          {"/user.slice/app.scope/memory.current", "300\n"},
                          {"/user.slice/memory.max", "500\n"},
                          {"/user.slice/memory.current", "300\n"},
                          {"/user.slice/memory.stat", "inactive_file 0\n"}},
                         200},
        ControlGroupCase{"UnifiedWithoutLimits",
                         "0::/user.slice/app.scope\n",
                         {{"/user.slice/app.scope/memory.max", "max\n"}, {"/user.slice/memory.max", "max\n"}},
                         std::nullopt},
        ControlGroupCase{"UnifiedInItsOwnNamespace",
                         "0::/not/seen/here\n",
                         {{"/memory.max", "800\n"}, {"/memory.current", "100\n"}},
                         700},
        ControlGroupCase{"PathLeavingTheNamespace",
                         "0::/../../elsewhere\n",
                         {{"/memory.max", "800\n"}, {"/memory.current", "100\n"}},
                         std::nullopt},
        ControlGroupCase{"OlderHierarchyLimitAbove",
                         "4:memory:/group\n",
                         {{"/memory/group/memory.limit_in_bytes", "9223372036854771712\n"},
                          {"/memory/group/memory.usage_in_bytes", "600\n"},
                          {"/memory/group/memory.stat", "hierarchical_memory_limit 1000\ntotal_inactive_file 100\n"}},
                         500},
        ControlGroupCase{"OlderHierarchyWithoutLimits",
                         "4:memory:/group\n",
                         {{"/memory/group/memory.limit_in_bytes", "9223372036854771712\n"},
                          {"/memory/group/memory.usage_in_bytes", "600\n"},
                          {"/memory/group/memory.stat", "hierarchical_memory_limit 9223372036854771712\n"}},
                         std::nullopt},
        ControlGroupCase{"HybridWithMemoryInTheOlderHierarchy",
                         "9:cpu,memory:/group\n0::/\n",
                         {{"/memory/group/memory.limit_in_bytes", "1000\n"},
                          {"/memory/group/memory.usage_in_bytes", "100\n"},
                          {"/memory/group/memory.stat", "total_inactive_file 0\n"}},
                         900},
        ControlGroupCase{"NoGroups", "", {}, std::nullopt}),
    pricelist::test::CaseName());

} // namespace
