#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>
#include <utility>

namespace pricelist {

// What work on another thread tells its owner, called on the work's thread: that it is done, or
// that its progress has moved.
using JobReport = std::function<void()>;

// Lets a test hold back every background job's result once it is made, until released: it can
// then watch the window go on answering while work is under way, however quickly the machine
// got the work done, instead of counting on a share of a busy machine. The program never holds
// results; a job asked to stop is not held.
class ResultHold
{
public:
    static void hold() { set(true); }
    static void release() { set(false); }

    // On a job's thread, once its result is made.
    static void waitWhileHeld(const std::stop_token &stop)
    {
        if (!s_held.load(std::memory_order_acquire))
            return;
        std::unique_lock lock(s_mutex);
        s_released.wait(lock, stop, [] { return !s_held.load(std::memory_order_relaxed); });
    }

private:
    static void set(bool held)
    {
        {
            const std::lock_guard lock(s_mutex);
            s_held.store(held, std::memory_order_release);
        }
        s_released.notify_all();
    }

    static inline std::mutex s_mutex;
    static inline std::condition_variable_any s_released;
    static inline std::atomic<bool> s_held{false};
};

// A result made on a thread of its own, for the window's thread to take in one step once the job
// reports that it is done: what the background sort, order, copy, comparison and export share.
// Held as its owner's last member, it stops and joins its thread before the rest of the owner
// goes that the work may use (a progress counter, the owner's other members).
template<typename Result>
class BackgroundJob
{
public:
    BackgroundJob() = default;
    // A result made already: done from the start, no thread.
    explicit BackgroundJob(Result made) : m_result(std::move(made)), m_done(true) { }
    // Stops the work and waits for its thread, which looks at the request as often as the
    // work does.
    ~BackgroundJob()
    {
        m_thread.request_stop();
        if (m_thread.joinable())
            m_thread.join();
    }
    BackgroundJob(const BackgroundJob &) = delete;
    BackgroundJob &operator=(const BackgroundJob &) = delete;

    // Runs `work(stop_token)`, which returns the Result, on a thread of its own. Once.
    // `whenDone`, if given, is called on that thread as soon as done() is true and the result can
    // be taken: its caller need not look again and again. A job asked to stop reports too, with
    // whatever its work returned then, so a report may come from within the destructor, but
    // never after it has returned.
    template<typename Work>
    void start(Work &&work, JobReport whenDone = {})
    {
        m_thread = std::jthread([this, work = std::forward<Work>(work),
                                 whenDone = std::move(whenDone)](std::stop_token stop) mutable {
            Result result = work(stop);
            ResultHold::waitWhileHeld(stop);
            {
                const std::lock_guard lock(m_mutex);
                m_result = std::move(result);
                m_done.store(true, std::memory_order_release);
            }
            m_ended.notify_all();
            if (whenDone)
                whenDone();
        });
    }

    // Asks the work to stop, without waiting for it.
    void requestStop() { m_thread.request_stop(); }
    bool done() const { return m_done.load(std::memory_order_acquire); }
    // Waits at most `timeout` for the work to end; true if it has.
    bool waitFor(std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(m_mutex);
        return m_ended.wait_for(lock, timeout, [this] { return m_done.load(std::memory_order_relaxed); });
    }
    // The result, waiting until it is made.
    const Result &wait()
    {
        std::unique_lock lock(m_mutex);
        m_ended.wait(lock, [this] { return m_done.load(std::memory_order_relaxed); });
        return m_result;
    }
    // The result once done(); a Result{} before, and after it was taken.
    const Result &result() const { return m_result; }
    Result take()
    {
        const std::lock_guard lock(m_mutex);
        return std::exchange(m_result, Result{});
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_ended;
    Result m_result{};
    std::atomic<bool> m_done{false};
    std::jthread m_thread; // last: it is stopped and joined before the rest goes
};

} // namespace pricelist
