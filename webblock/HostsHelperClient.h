#pragma once

#include <QObject>
#include <QString>

#include <QCoroTask>

namespace webblock {

// The application's side of the hosts helper: makes sure the root service
// is registered, asks it to take our fenced block out of the hosts file and
// waits for its answer.
class HostsHelperClient : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString socketPath READ socketPath WRITE setSocketPath NOTIFY socketPathChanged)
    Q_PROPERTY(int timeoutMs READ timeoutMs WRITE setTimeoutMs NOTIFY timeoutMsChanged)

public:
    enum class ServiceStatus { NotRegistered, Enabled, NotFound };
    Q_ENUM(ServiceStatus)

    static HostsHelperClient& shared();

    QString socketPath() const { return m_socketPath; }
    void setSocketPath(const QString& path);
    // How long one call waits for the helper before it counts as failed.
    int timeoutMs() const { return m_timeoutMs; }
    void setTimeoutMs(int timeoutMs);

    // True only when the helper answered that the file is free of the block
    // (removed now, or there was none). Registers the service first when it
    // is not enabled and `mayRegister` allows the administrator prompt that
    // registration needs.
    QCoro::Task<bool> applyHostsFileViaHelper(bool mayRegister);

    // One call on a fresh connection; false on refusal, a lost connection
    // or the time-out.
    QCoro::Task<bool> send();

    // What systemd says about the helper's service ("systemctl is-enabled").
    QCoro::Task<ServiceStatus> serviceStatus();
    // Installs and starts the service through pkexec.
    QCoro::Task<bool> registerService();

    static QString describe(ServiceStatus status);
    static void logHostsHelperError(const QString& context, const QString& error);

Q_SIGNALS:
    void socketPathChanged();
    void timeoutMsChanged();

private:
    HostsHelperClient();

    QString m_socketPath;
    int m_timeoutMs = 30000;
};

} // namespace webblock
