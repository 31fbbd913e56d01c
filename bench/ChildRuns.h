#pragma once

// What the window benchmarks share to run each measurement in a process of its own, with a
// fresh heap and a fresh window, and to gather what those processes print; and the process's
// memory they report. Plain C++.

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace pricelist::bench {

// Figures by name, in the order their names first came, each with every value it got.
struct NamedFigures
{
    std::vector<std::string> order;
    std::map<std::string, std::vector<double>> values;

    void add(const std::string &name, double value)
    {
        if (!values.count(name))
            order.push_back(name);
        values[name].push_back(value);
    }
};

// Runs `command`, this program again with the arguments of one run, and hands each line it
// prints, without its line end, to `line`. The command's exit status; -1 when it did not start.
inline int runChild(const std::string &command, const std::function<void(const std::string &)> &line)
{
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe)
        return -1;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) {
        std::string text(buffer);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        line(text);
    }
    return pclose(pipe);
}

// A line "KEY name value" of a run, such as "STEP sort 0 12.5": adds the value to `figures`
// under its name and says true; false for a line of another key.
inline bool addKeyedFigure(const std::string &text, std::string_view key, NamedFigures &figures)
{
    if (text.size() <= key.size() || text.compare(0, key.size(), key) != 0 || text[key.size()] != ' ')
        return false;
    const auto space = text.rfind(' ');
    figures.add(text.substr(key.size() + 1, space - key.size() - 1), std::atof(text.c_str() + space + 1));
    return true;
}

// The process's resident memory now, in MiB.
inline double residentMiB()
{
    std::ifstream statm("/proc/self/statm");
    long long pages = 0, resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// The process's peak resident memory so far, in MiB.
inline double peakResidentMiB()
{
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0; // ru_maxrss is in KiB on Linux
}

// Sets the process's peak resident memory back to what it holds now, so that a later peak is
// that of what came after; false where the system does not allow it.
inline bool resetPeakResident()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return static_cast<bool>(clear);
}

// The peak resident memory since it was last reset, in MiB; the process's whole peak where the
// system does not tell it.
inline double peakSinceResetMiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atof(line.c_str() + 6) / 1024.0;
    }
    return peakResidentMiB();
}

// Processor time of all the process's threads so far, in seconds: on a machine whose cores are
// shared, the figure that does not depend on what else runs.
inline double processorSeconds()
{
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval &time) { return double(time.tv_sec) + double(time.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

} // namespace pricelist::bench
