#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

namespace pricelist {

// Frees what its owner no longer needs on a thread of its own: giving back a compared list's
// hundreds of megabytes, or waiting for a stopped job's thread to end, held the window for tens
// of milliseconds. The owner hands an object over and never waits; the thread frees one after
// another, in the order handed over. Going, it frees what it still holds and waits for that:
// whatever an object needs to be freed must outlive this. Objects are handed over from one
// thread, the owner's.
class BackgroundRelease
{
public:
    BackgroundRelease() = default;
    ~BackgroundRelease()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_ending = true;
        }
        m_wake.notify_one();
        if (m_thread.joinable())
            m_thread.join();
    }
    BackgroundRelease(const BackgroundRelease &) = delete;
    BackgroundRelease &operator=(const BackgroundRelease &) = delete;

    // Takes the object (a std::unique_ptr, or a std::shared_ptr whose last owner this is meant
    // to be; another owner's reference keeps it) and destroys it on the thread.
    void release(std::shared_ptr<const void> object)
    {
        if (!object)
            return;
        {
            const std::lock_guard lock(m_mutex);
            m_handedOver.push_back(std::move(object));
        }
        m_wake.notify_one();
        // Started with the first object: most windows never free anything this way.
        if (!m_thread.joinable())
            m_thread = std::thread([this] { releaseAsHandedOver(); });
    }

private:
    void releaseAsHandedOver()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_ending || !m_handedOver.empty(); });
            if (m_handedOver.empty())
                return; // ending, and everything is freed
            std::vector<std::shared_ptr<const void>> objects;
            objects.swap(m_handedOver);
            lock.unlock();
            // One by one, in the order handed over; the owner may hand more over meanwhile.
            for (std::shared_ptr<const void> &object : objects)
                object.reset();
            lock.lock();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<std::shared_ptr<const void>> m_handedOver;
    bool m_ending = false;
    std::thread m_thread;
};

} // namespace pricelist
