#include "FrontAppSource.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcFrontApp, "com.quorvanel.FrontAppSource")

namespace platform {

void FrontAppSource::reportFront(qint64 pid, const QString& appId)
{
    if (pid < 0)
        pid = 0;
    // Some desktops name the app but not its process.
    const bool something = pid > 0 || !appId.isEmpty();
    if (pid == m_frontPid && (something ? appId : QString()) == m_frontAppId)
        return;
    m_frontPid = pid;
    m_frontAppId = something ? appId : QString();
    if (something)
        emit activated(pid, m_frontAppId);
    else
        emit deactivated();
}

void FrontAppSource::setReady(bool ready)
{
    if (m_ready == ready)
        return;
    m_ready = ready;
    qCInfo(lcFrontApp).noquote() << name() << (ready ? "reports the app in front" : "does not report the app in front");
    if (!ready)
        reportFront(0, {});
    emit readyChanged();
}

void FrontAppSource::setSetupNeeded(const QString& token, const QString& detail)
{
    if (token == m_setupNeeded && detail == m_setupDetail)
        return;
    m_setupNeeded = token;
    m_setupDetail = detail;
    if (!token.isEmpty())
        qCInfo(lcFrontApp).noquote() << name() << "needs the user:"
                                     << (detail.isEmpty() ? token : token + QLatin1Char(' ') + detail);
    emit setupNeededChanged();
}

void FrontAppSource::reportOpened(qint64 pid, const QString& appId)
{
    if (pid > 0 || !appId.isEmpty())
        emit windowOpened(pid, appId);
}

} // namespace platform
