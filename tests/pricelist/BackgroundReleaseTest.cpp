/*
 * Checks that objects handed to BackgroundRelease die on a thread other than the caller's, in the
 * order handed over, and that its destructor returns once what was pending is gone. A Witness
 * writes its number and thread into a shared Destructions as it dies; number 0 first stops at a
 * gate, so a test can keep the releasing thread busy. Each test declares the Destructions first,
 * so that it outlives the Witnesses that write to it.
 */
#include "pricelist/BackgroundRelease.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using pricelist::BackgroundRelease;

// Where and in which order objects were destroyed; a gate the first one may wait at in its
// destructor, so that the others are still pending while it is freed.
struct Destructions
{
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    bool firstEntered = false;
    bool gateOpen = true;

    void openGate()
    {
        {
            const std::lock_guard lock(mutex);
            gateOpen = true;
        }
        changed.notify_all();
    }
    void waitUntilFirstEntered()
    {
        std::unique_lock lock(mutex);
        // The predicate lets this return at once when Witness 0 got there before the wait began.
        changed.wait(lock, [this] { return firstEntered; });
    }
};

class Witness
{
public:
    Witness(Destructions &record, int number) : m_record(record), m_number(number) { }
    ~Witness()
    {
        std::unique_lock lock(m_record.mutex);
        if (m_number == 0) {
            m_record.firstEntered = true;
            m_record.changed.notify_all();
            // Waiting gives up the mutex, so a test can lock it and read `order` while this
            // destructor is held here.
            m_record.changed.wait(lock, [this] { return m_record.gateOpen; });
        }
        m_record.order.push_back(m_number);
        m_record.threads.push_back(std::this_thread::get_id());
    }
    Witness(const Witness &) = delete;
    Witness &operator=(const Witness &) = delete;

private:
    Destructions &m_record;
    int m_number;
};

TEST(BackgroundRelease, DestroysWhatItIsHandedOnAThreadOfItsOwnInTheOrderHandedOver)
{
    Destructions record;
    {
        BackgroundRelease release;
        release.release(std::make_unique<Witness>(record, 0));
        auto shared = std::make_shared<const Witness>(record, 1);
        release.release(std::move(shared));
        release.release(std::make_unique<const Witness>(record, 2));
    }
    ASSERT_EQ(record.order, (std::vector<int>{0, 1, 2}));
    // Read without the mutex: `release` is gone, so no other thread writes to the record now.
    for (const std::thread::id thread : record.threads)
        EXPECT_NE(thread, std::this_thread::get_id());
}

TEST(BackgroundRelease, HandingOverNeverWaitsForAnObjectBeingFreed)
{
    Destructions record;
    record.gateOpen = false;
    BackgroundRelease release;
    release.release(std::make_unique<Witness>(record, 0));
    record.waitUntilFirstEntered();
    // The first object's destructor waits at the gate: handing more over returns all the same.
    release.release(std::make_unique<Witness>(record, 1));
    {
        const std::lock_guard lock(record.mutex);
        EXPECT_TRUE(record.order.empty());
    }
    // Has to come before `release` goes at the end of the test: its destructor waits for Witness
    // 0, which would otherwise stay at the gate for good.
    record.openGate();
}

TEST(BackgroundRelease, GoingWaitsUntilEverythingPendingIsFreedThere)
{
    Destructions record;
    record.gateOpen = false;
    {
        BackgroundRelease release;
        release.release(std::make_unique<Witness>(record, 0));
        record.waitUntilFirstEntered();
        // Pending behind the first while the helper goes.
        release.release(std::make_unique<Witness>(record, 1));
        release.release(std::make_unique<Witness>(record, 2));
        record.openGate();
    }
    ASSERT_EQ(record.order, (std::vector<int>{0, 1, 2}));
    for (const std::thread::id thread : record.threads)
        EXPECT_NE(thread, std::this_thread::get_id());
}

TEST(BackgroundRelease, AnotherOwnersReferenceKeepsTheObject)
{
    Destructions record;
    auto kept = std::make_shared<const Witness>(record, 1);
    {
        BackgroundRelease release;
        release.release(kept);
        release.release(nullptr);
    }
    EXPECT_TRUE(record.order.empty());
    // The last reference goes here, so the destructor runs on the test's own thread and has
    // finished before the next line.
    kept.reset();
    EXPECT_EQ(record.order, (std::vector<int>{1}));
}

} // namespace
