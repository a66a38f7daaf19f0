#pragma once

#include "HostsHelperPeer.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

namespace webblock {

// The root side of the hosts helper: listens on a Unix stream socket,
// refuses every peer that is not root or the console user running our own
// executable, and for an accepted peer takes our fenced block out of the
// hosts file. The peer only names the operation; what is written is worked
// out here from the file as it is now.
class HostsHelperListener : public QObject {
    Q_OBJECT

public:
    HostsHelperListener(const QString& socketPath, const QString& hostsPath, QObject* parent = nullptr);
    ~HostsHelperListener() override;

    // Binds the socket (replacing a stale one) so that any local user can
    // connect; the peer check decides who is served. Sets `error` on failure.
    bool listen(QString* error);

    // The reply to one request: the removal, then the resolver flush when
    // the file changed.
    void removeManagedBlock(bool* ok, QString* message) const;

    // A peer that connects but never finishes its request is dropped after this.
    static constexpr int kRequestTimeoutMs = 5000;
    // Connections served at once; more are turned away at the door, so a
    // crowd of peers cannot make the helper hold more than a few sockets.
    static constexpr int kMaximumConnections = 4;
    // Anyone may connect, so refusals are logged at most this many times a
    // window, as the filter daemon limits its own; the rest are counted.
    static constexpr int kRefusalLinesPerWindow = 5;
    static constexpr int kRefusalWindowMs = 10000;

private:
    void acceptConnection();
    void readRequest(QLocalSocket* socket);
    void answer(QLocalSocket* socket, bool ok, const QString& message);
    bool refuseUnlessVerified(QLocalSocket* socket);
    void logRefusal(const HostsHelperPeer::Verdict& verdict);

    QString m_socketPath;
    QString m_hostsPath;
    QLocalServer* m_server = nullptr;
    HostsHelperPeer::Identity m_identity;
    int m_connections = 0;
    QElapsedTimer m_refusalWindow;
    int m_refusalsInWindow = 0;
};

} // namespace webblock
