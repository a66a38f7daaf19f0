#include "EnforcerAgent.h"

#include "platform/EnforcerProcess.h"
#include "platform/ProcessInfo.h"

#include <QCoreApplication>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcEnforcer, "com.quorvanel.Enforcer")

using platform::EnforcerProcess;

namespace enforcement {

EnforcerAgent& EnforcerAgent::shared()
{
    static EnforcerAgent* instance = new EnforcerAgent();
    return *instance;
}

EnforcerAgent::EnforcerAgent()
{
    m_ticker.setInterval(1000);
    connect(&m_ticker, &QTimer::timeout, this, &EnforcerAgent::onTimer);
    m_handOverPoll.setInterval(100);
    connect(&m_handOverPoll, &QTimer::timeout, this, &EnforcerAgent::checkHandOver);
    m_handOverDeadline.setSingleShot(true);
    m_handOverDeadline.setInterval(kHandOverTimeoutMsecs);
    connect(&m_handOverDeadline, &QTimer::timeout, this, &EnforcerAgent::checkHandOver);
}

bool EnforcerAgent::takeLock()
{
    if (m_lockDescriptor >= 0)
        return true;
    m_lockFailure.clear();
    m_lockDescriptor
        = EnforcerProcess::lockFile(QString::fromLatin1(EnforcerProcess::kLockFileName), nullptr, &m_lockFailure);
    if (m_lockDescriptor < 0) {
        if (!m_lockFailure.isEmpty())
            qCCritical(lcEnforcer).noquote() << "The enforcer cannot start:" << m_lockFailure;
        return false;
    }
    emit holdingLockChanged();
    return true;
}

bool EnforcerAgent::start()
{
    if (!takeLock())
        return false;
    m_launchFingerprint = EnforcerProcess::bundleFingerprint();
    writeHeartbeat();
    m_ticker.start();
    return true;
}

void EnforcerAgent::setSeesWindows(bool seesWindows)
{
    if (m_seesWindows == seesWindows)
        return;
    m_seesWindows = seesWindows;
    if (isHoldingLock() && !m_handingOver)
        writeHeartbeat();
}

void EnforcerAgent::setFrontAppSetup(const QString& token, const QString& detail)
{
    if (m_frontAppSetup == token && m_frontAppDetail == detail)
        return;
    m_frontAppSetup = token;
    m_frontAppDetail = detail;
    if (isHoldingLock() && !m_handingOver)
        writeHeartbeat();
}

void EnforcerAgent::writeHeartbeat() const
{
    EnforcerProcess::writeEnforcerPidFile(m_seesWindows, m_frontAppSetup, m_frontAppDetail);
}

void EnforcerAgent::handOverToFreshAgent()
{
    if (m_handingOver || !isHoldingLock())
        return;
    beginHandOver();
}

void EnforcerAgent::onTimer()
{
    heartbeat();
    if (!m_handingOver)
        emit tick();
}

void EnforcerAgent::heartbeat()
{
    if (!platform::ProcessInfo::isEnforcerAgent() || m_handingOver)
        return;
    const QString current = EnforcerProcess::bundleFingerprint();
    if (!m_launchFingerprint.isEmpty() && !current.isEmpty() && current != m_launchFingerprint) {
        qCInfo(lcEnforcer) << "App bundle updated on disk; handing over to updated enforcer";
        beginHandOver();
        return;
    }
    writeHeartbeat();
}

// The successor can only take the lock once we let go of it, so we release
// it first; but we leave only once the successor is seen beating. Should it
// fail to start or die on the way, we take the lock back and keep enforcing.
void EnforcerAgent::beginHandOver()
{
    setHandingOver(true);
    m_ticker.stop();
    EnforcerProcess::unlockFile(m_lockDescriptor);
    m_lockDescriptor = -1;
    emit holdingLockChanged();
    m_successorPid = EnforcerProcess::spawnEnforcer();
    if (!m_successorPid) {
        qCWarning(lcEnforcer) << "Could not start the updated enforcer; this one keeps running";
        endHandOver(false);
        return;
    }
    m_handOverPoll.start();
    m_handOverDeadline.start();
}

void EnforcerAgent::checkHandOver()
{
    const auto beat = EnforcerProcess::readEnforcerPidFile();
    // Any other agent beating now holds the lock: the successor, or one the
    // window started in the meantime.
    if (beat && qint64(beat->pid) != platform::ProcessInfo::pid() && EnforcerProcess::isEnforcerAlive()) {
        endHandOver(true);
        return;
    }
    const bool successorGone = m_successorPid && !EnforcerProcess::processExists(*m_successorPid);
    const bool timedOut = !m_handOverDeadline.isActive();
    if (successorGone || timedOut) {
        qCWarning(lcEnforcer) << "The updated enforcer did not take over; this one keeps running";
        endHandOver(false);
    }
}

void EnforcerAgent::endHandOver(bool successorRuns)
{
    m_handOverPoll.stop();
    m_handOverDeadline.stop();
    m_successorPid.reset();
    if (!successorRuns) {
        bool openFailed = false;
        m_lockDescriptor = EnforcerProcess::lockFile(QString::fromLatin1(EnforcerProcess::kLockFileName), &openFailed);
        if (m_lockDescriptor >= 0 || openFailed) {
            // Taken back (or the file cannot be opened at all, which no other
            // agent could lock either): go on enforcing from this file until
            // it changes again.
            if (m_lockDescriptor >= 0)
                emit holdingLockChanged();
            m_launchFingerprint = EnforcerProcess::bundleFingerprint();
            setHandingOver(false);
            writeHeartbeat();
            m_ticker.start();
            return;
        }
        // Someone else holds it now, so an agent runs.
    }
    setHandingOver(false);
    emit finished();
    if (QCoreApplication::instance())
        QCoreApplication::exit(0);
}

void EnforcerAgent::setHandingOver(bool handingOver)
{
    if (m_handingOver == handingOver)
        return;
    m_handingOver = handingOver;
    emit handingOverChanged();
}

} // namespace enforcement
