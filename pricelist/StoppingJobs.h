#pragma once

#include "pricelist/BackgroundRelease.h"

#include <memory>
#include <utility>
#include <vector>

namespace pricelist {

// Jobs told to stop whose threads have not ended yet. Nobody waits for them where they are
// stopped: each goes to the release thread once it reports that it is done, or is waited for
// when what it reads is about to change. `Job` has requestStop(), done() and wait().
template<typename Job>
class StoppingJobs
{
public:
    explicit StoppingJobs(BackgroundRelease &release) : m_release(release) { }

    // Tells the job to stop and keeps it until it has.
    void retire(std::unique_ptr<Job> job)
    {
        if (!job)
            return;
        job->requestStop();
        // One that is done reads nothing any more, and its threads are ending.
        if (job->done())
            m_release.release(std::move(job));
        else
            m_jobs.push_back(std::move(job));
    }
    // Lets go of those that are done, their threads ending.
    void letGoOfEnded()
    {
        for (std::unique_ptr<Job> &job : m_jobs) {
            if (job->done())
                m_release.release(std::move(job));
        }
        std::erase(m_jobs, nullptr);
    }
    // Waits until every one has stopped reading.
    void waitForAll()
    {
        for (std::unique_ptr<Job> &job : m_jobs) {
            job->wait();
            m_release.release(std::move(job));
        }
        m_jobs.clear();
    }

private:
    BackgroundRelease &m_release;
    std::vector<std::unique_ptr<Job>> m_jobs;
};

} // namespace pricelist
