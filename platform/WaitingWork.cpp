#include "platform/WaitingWork.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QThreadPool>

#include <algorithm>

namespace platform {

QThreadPool* waitingPool()
{
    static QPointer<QThreadPool> pool;
    if (!pool) {
        pool = new QThreadPool(QCoreApplication::instance());
        // Its threads mostly wait, so one that hangs never holds up the next.
        pool->setMaxThreadCount(std::max(8, QThread::idealThreadCount()));
    }
    return pool;
}

} // namespace platform
