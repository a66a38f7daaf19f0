#include "FrontAppSource.h"

namespace platform {

void FrontAppSource::reportFront(qint64 pid, const QString& appId)
{
    if (pid < 0)
        pid = 0;
    if (pid == m_frontPid && appId == m_frontAppId)
        return;
    m_frontPid = pid;
    m_frontAppId = pid > 0 ? appId : QString();
    if (pid > 0)
        emit activated(pid, m_frontAppId);
    else
        emit deactivated();
}

void FrontAppSource::reportOpened(qint64 pid, const QString& appId)
{
    if (pid > 0)
        emit windowOpened(pid, appId);
}

} // namespace platform
