#pragma once

#include <chrono>
#include <functional>
#include <utility>

namespace pricelist {

// Tells the window that a job's progress has moved, from the job's own thread: the job knows
// when its figures change, and the window need not look at them on a clock. The changes come
// far more often than a person could read a figure (every line, every few thousand rows), so
// they are reported at most once an interval, timed where they happen; a change left unreported
// goes with the next one due, or with flush(). Used by the job's thread only.
class PacedReport
{
public:
    using Clock = std::chrono::steady_clock;
    // About two frames: a shown figure moves on smoothly, and the window is woken rarely.
    static constexpr Clock::duration Interval = std::chrono::milliseconds(30);

    // Reports nothing.
    PacedReport() = default;
    explicit PacedReport(std::function<void()> report, Clock::duration interval = Interval)
        : m_report(std::move(report)), m_interval(interval)
    {
    }

    // A shown figure has changed.
    void changed()
    {
        if (!m_report)
            return;
        const Clock::time_point now = Clock::now();
        if (m_reported && now - m_last < m_interval) {
            m_pending = true;
            return;
        }
        report(now);
    }
    // A change not reported yet goes now: the figures stay as they are for a while.
    void flush()
    {
        if (m_pending)
            report(Clock::now());
    }
    // Reported at once, whenever the last report was: a step the window shows in words.
    void now()
    {
        if (m_report)
            report(Clock::now());
    }

private:
    void report(Clock::time_point now)
    {
        m_last = now;
        m_reported = true;
        m_pending = false;
        m_report();
    }

    std::function<void()> m_report;
    Clock::duration m_interval = Interval;
    Clock::time_point m_last;
    bool m_reported = false;
    bool m_pending = false;
};

} // namespace pricelist
