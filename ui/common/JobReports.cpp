#include "common/JobReports.h"

#include <QObject>

#include <mutex>
#include <optional>
#include <utility>
#include <vector>

// Runs the reports handed over on its thread, the receiver's.
class ReportDelivery : public QObject
{
    Q_OBJECT

public:
    explicit ReportDelivery(std::shared_ptr<JobReports::Channel> channel) : m_channel(std::move(channel)) { }

    Q_INVOKABLE void deliver();

private:
    std::shared_ptr<JobReports::Channel> m_channel;
};

// What the jobs' threads and the receiver's share. The reports go through here, under a lock,
// rather than inside the queued call: that is posted by name and carries nothing, so that all
// the job's thread hands over is seen to be handed over (by ThreadSanitizer, too, which cannot
// see into Qt's event queue).
struct JobReports::Channel
{
    struct Pending
    {
        std::optional<std::uint64_t> job; // none: delivered whichever job is current
        std::function<void()> handle;
    };

    std::mutex mutex;
    ReportDelivery *delivery = nullptr; // nullptr once JobReports has gone
    std::vector<Pending> pending;
    bool deliveryPosted = false;
    std::uint64_t job = 0; // the receiver's thread's alone
    int delivering = 0;    // the same: reports are being run, which may let events run

    void post(std::optional<std::uint64_t> reportsJob, const std::function<void()> &handle)
    {
        const std::lock_guard lock(mutex);
        if (!delivery)
            return;
        pending.push_back(Pending{reportsJob, handle});
        // One call runs all that came meanwhile: a burst of reports wakes the window once.
        if (!deliveryPosted)
            deliveryPosted = QMetaObject::invokeMethod(delivery, "deliver", Qt::QueuedConnection);
    }
};

void ReportDelivery::deliver()
{
    // A report may end this object, or start a nested event loop: only locals from here on.
    const std::shared_ptr<JobReports::Channel> channel = m_channel;
    std::vector<JobReports::Channel::Pending> pending;
    {
        const std::lock_guard lock(channel->mutex);
        pending.swap(channel->pending);
        channel->deliveryPosted = false;
    }
    ++channel->delivering;
    for (const JobReports::Channel::Pending &report : pending) {
        // Looked at again before each: an earlier report may have started a new job.
        bool current;
        {
            const std::lock_guard lock(channel->mutex);
            current = channel->delivery && (!report.job || *report.job == channel->job);
        }
        if (current)
            report.handle();
    }
    --channel->delivering;
}

JobReports::JobReports(QObject *receiver) : m_channel(std::make_shared<Channel>())
{
    auto *delivery = new ReportDelivery(m_channel);
    delivery->moveToThread(receiver->thread());
    m_channel->delivery = delivery;
}

JobReports::~JobReports()
{
    ReportDelivery *delivery;
    {
        // A report being posted meanwhile is posted whole first.
        const std::lock_guard lock(m_channel->mutex);
        delivery = std::exchange(m_channel->delivery, nullptr);
        m_channel->pending.clear();
    }
    // Going, it takes the delivery posted to it along. One running a report now (which let
    // events run, this object's owner going among them) goes once that has returned.
    if (m_channel->delivering > 0)
        delivery->deleteLater();
    else
        delete delivery;
}

void JobReports::startJob()
{
    const std::lock_guard lock(m_channel->mutex);
    ++m_channel->job;
}

pricelist::JobReport JobReports::report(std::function<void()> handle) const
{
    std::uint64_t job;
    {
        const std::lock_guard lock(m_channel->mutex);
        job = m_channel->job;
    }
    return [channel = m_channel, job, handle = std::move(handle)] { channel->post(job, handle); };
}

pricelist::JobReport JobReports::reportOfAnyJob(std::function<void()> handle) const
{
    return [channel = m_channel, handle = std::move(handle)] { channel->post(std::nullopt, handle); };
}

#include "JobReports.moc"
