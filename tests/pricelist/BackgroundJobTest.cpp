/*
 * Checks when a job's result counts as done and when its report runs. start() takes the work and a
 * report; the work's return value becomes the result, and the report runs after that, away from
 * the test's thread. Promises and the job's destructor tell the tests when they may look at what
 * the report saw.
 */
#include "pricelist/BackgroundJob.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

namespace {

using pricelist::BackgroundJob;

// What a job's report saw, on the thread it came from.
struct Seen
{
    // Atomic because a test may read it while the job can still report. The plain fields are read
    // only after a promise was set or the job destroyed.
    std::atomic<int> reports{0};
    bool done = false;
    int result = 0;
    std::thread::id thread;
};

TEST(BackgroundJob, ReportsOnceFromItsThreadWithTheResultReady)
{
    // Declared before the job, as the promise is, so that both outlive it: the report writes to
    // them by reference.
    Seen seen;
    std::promise<void> reported;
    BackgroundJob<int> job;
    job.start([](const std::stop_token &) { return 42; },
              [&] {
                  seen.done = job.done();
                  seen.result = job.result();
                  seen.thread = std::this_thread::get_id();
                  // Setting a promise twice throws, so a second report would only raise the count,
                  // which the last check looks at.
                  if (++seen.reports == 1)
                      reported.set_value();
              });
    reported.get_future().wait();
    EXPECT_TRUE(seen.done);
    EXPECT_EQ(seen.result, 42);
    EXPECT_NE(seen.thread, std::this_thread::get_id());
    EXPECT_EQ(job.take(), 42);
    EXPECT_EQ(seen.reports.load(), 1);
}

TEST(BackgroundJob, AStoppedJobHasReportedOnceItsDestructorReturns)
{
    Seen seen;
    {
        BackgroundJob<int> job;
        job.start(
            [](const std::stop_token &stop) {
                // Works until it is asked to stop.
                std::mutex mutex;
                std::condition_variable_any never;
                std::unique_lock lock(mutex);
                // The predicate is always false, so only the stop request ends this wait.
                never.wait(lock, stop, [] { return false; });
                return -1;
            },
            [&] {
                seen.thread = std::this_thread::get_id();
                ++seen.reports;
            });
    }
    EXPECT_EQ(seen.reports.load(), 1);
    EXPECT_NE(seen.thread, std::this_thread::get_id());
}

TEST(BackgroundJob, AHeldResultIsReportedOnceReleased)
{
    Seen seen;
    std::promise<void> made;
    std::promise<void> reported;
    // Held before the job starts, or the result could get through first.
    pricelist::ResultHold::hold();
    BackgroundJob<int> job;
    job.start(
        [&](const std::stop_token &) {
            made.set_value();
            return 7;
        },
        [&] {
            seen.done = job.done();
            ++seen.reports;
            reported.set_value();
        });
    // The promise is set before the work returns, so the 20 milliseconds below leave time for a
    // result that was not held to show.
    made.get_future().wait();
    // Made, and held: neither done nor reported until released.
    EXPECT_FALSE(job.waitFor(std::chrono::milliseconds(20)));
    EXPECT_EQ(seen.reports.load(), 0);
    pricelist::ResultHold::release();
    reported.get_future().wait();
    EXPECT_TRUE(seen.done);
    EXPECT_EQ(job.take(), 7);
}

TEST(BackgroundJob, AResultMadeAlreadyIsDoneWithoutAThread)
{
    BackgroundJob<int> job(5);
    EXPECT_TRUE(job.done());
    EXPECT_EQ(job.wait(), 5);
}

} // namespace
