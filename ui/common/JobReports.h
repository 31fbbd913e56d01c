#pragma once

#include "pricelist/BackgroundJob.h"

#include <cstdint>
#include <functional>
#include <memory>

class QObject;

// Carries what work on another thread reports (it is done, its progress moved) onto the
// receiver's thread, as calls queued behind the events already there: the window reacts when
// there is something new instead of looking on a clock. Newer wins: once another job is started
// or the job is dropped, the reports of the one before that are still on their way are not
// delivered. A report may come after this object has gone (a copy's job lives on in the
// clipboard): it is then dropped as well. Lives on the receiver's thread, and goes before it.
class JobReports
{
public:
    explicit JobReports(QObject *receiver);
    ~JobReports();
    JobReports(const JobReports &) = delete;
    JobReports &operator=(const JobReports &) = delete;

    // A job is about to start: the reports of those before are not delivered from now on.
    void startJob();
    // The job is gone, or what it has to tell no longer matters.
    void dropJob() { startJob(); }

    // A report for the job started last, to be called on its thread as often as it likes: each
    // call runs `handle` on the receiver's thread, unless by then another job was started or
    // this one dropped.
    pricelist::JobReport report(std::function<void()> handle) const;
    // The same for any job, delivered for as long as this object lives, whichever job is current.
    pricelist::JobReport reportOfAnyJob(std::function<void()> handle) const;

    struct Channel;

private:
    std::shared_ptr<Channel> m_channel;
};
