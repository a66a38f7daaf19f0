#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <optional>

namespace enforcement {

// The agent side of the enforcer: holds `enforcer.lock` for the life of the
// process, writes the heartbeat every second and, when the program file is
// replaced, hands over to an agent started from the new file. Work that has
// to run every second in the agent connects to tick().
class EnforcerAgent : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool holdingLock READ isHoldingLock NOTIFY holdingLockChanged)
    Q_PROPERTY(bool handingOver READ isHandingOver NOTIFY handingOverChanged)
public:
    static EnforcerAgent& shared();

    // Takes `enforcer.lock` for the life of the process; false when another
    // agent holds it (the caller then ends with status 0) or when the lock
    // cannot be taken at all (lockFailure() says why).
    bool takeLock();
    // Why the last takeLock() could not take the lock; empty when it was
    // taken or another agent holds it.
    QString lockFailure() const { return m_lockFailure; }
    // Takes the lock when not held yet, writes the first heartbeat and starts
    // beating every second; false as takeLock.
    bool start();
    bool isHoldingLock() const { return m_lockDescriptor >= 0; }
    bool isHandingOver() const { return m_handingOver; }
    QString launchFingerprint() const { return m_launchFingerprint; }

    // One beat: hands over when the program file changed, otherwise rewrites
    // the heartbeat. Runs first in every tick.
    void heartbeat();

    // Whether this agent watches windows; the heartbeat tells the window,
    // which counts usage itself while the agent cannot.
    void setSeesWindows(bool seesWindows);
    bool seesWindows() const { return m_seesWindows; }
    // What the user could do so that the desktop tells which app is in
    // front; the heartbeat carries it to the window.
    void setFrontAppSetup(const QString& token, const QString& detail);
    // Hands over to a fresh agent started from the same file (one started
    // with a display can show shields, which this process cannot gain).
    void handOverToFreshAgent();

    // How long a successor has to take over before this agent goes on itself.
    static constexpr int kHandOverTimeoutMsecs = 10000;

signals:
    // Once a second after the heartbeat, while this agent is the agent.
    void tick();
    // The agent has stopped being the agent (hand-over done, or the lock went
    // to another agent); the event loop is asked to end with status 0.
    void finished();
    void holdingLockChanged();
    void handingOverChanged();

private:
    void writeHeartbeat() const;
    EnforcerAgent();
    void onTimer();
    void beginHandOver();
    void checkHandOver();
    void endHandOver(bool successorRuns);
    void setHandingOver(bool handingOver);

    QTimer m_ticker;
    QTimer m_handOverPoll;
    QTimer m_handOverDeadline;
    int m_lockDescriptor = -1;
    QString m_launchFingerprint;
    QString m_lockFailure;
    bool m_handingOver = false;
    bool m_seesWindows = true;
    QString m_frontAppSetup;
    QString m_frontAppDetail;
    std::optional<qint64> m_successorPid;
};

} // namespace enforcement
