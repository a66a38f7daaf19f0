/*
 * Repeats an asynchronous look at the filter: the single-shot timer is started only once a refresh
 * has answered, so a slow answer delays the next look.
 */
#include "FilterPoll.h"

#include "webblock/MacContentFilterManager.h"

#include <QCoroTask>

FilterPoll::FilterPoll(QObject* parent)
    : QObject(parent)
{
    m_sleep.setSingleShot(true);
    m_sleep.setInterval(kIntervalMs);
    connect(&m_sleep, &QTimer::timeout, this, &FilterPoll::pass);
}

void FilterPoll::start()
{
    if (m_running)
        return;
    m_running = true;
    ++m_generation;
    pass();
}

void FilterPoll::stop()
{
    m_running = false;
    ++m_generation;
    m_sleep.stop();
}

void FilterPoll::pass()
{
    if (!m_running)
        return;
    const quint64 generation = m_generation;
    auto& filter = webblock::MacContentFilterManager::shared();
    QCoro::connect(filter.refreshState(), this, [this, generation] {
        // m_running alone is not enough: a refresh begun in generation 1 may answer after stop()
        // and start() have made it 3, with the poll running again.
        if (!m_running || generation != m_generation)
            return;
        if (webblock::MacContentFilterManager::shared().isFilterActive()) {
            m_running = false;
            Q_EMIT filterActive();
            return;
        }
        m_sleep.start();
    });
}
