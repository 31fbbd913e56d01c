#include "common/JobReports.h"

#include <QMetaObject>
#include <QObject>

#include <optional>
#include <utility>

JobReports::JobReports(QObject *receiver) : m_channel(std::make_shared<Channel>())
{
    m_channel->receiver = receiver;
}

JobReports::~JobReports()
{
    // A report being posted meanwhile is posted whole first; the receiver's going takes it back.
    const std::lock_guard lock(m_channel->mutex);
    m_channel->receiver = nullptr;
}

namespace {

// Posts a call of `handle` to the receiver's thread, if the receiver is still there (the lock
// keeps it from going while the call is posted), that runs if `job`, when given, is still the
// current one by then and this object has not gone meanwhile.
template<typename Channel>
void post(const std::shared_ptr<Channel> &channel, const std::function<void()> &handle,
          std::optional<std::uint64_t> job)
{
    const std::lock_guard lock(channel->mutex);
    if (!channel->receiver)
        return;
    QMetaObject::invokeMethod(
        channel->receiver,
        [channel, handle, job] {
            // On the receiver's thread, which alone changes what is looked at here.
            if (channel->receiver && (!job || *job == channel->job))
                handle();
        },
        Qt::QueuedConnection);
}

} // namespace

pricelist::JobReport JobReports::report(std::function<void()> handle) const
{
    return [channel = m_channel, job = m_channel->job, handle = std::move(handle)] { post(channel, handle, job); };
}

pricelist::JobReport JobReports::reportOfAnyJob(std::function<void()> handle) const
{
    return [channel = m_channel, handle = std::move(handle)] { post(channel, handle, std::nullopt); };
}
