#pragma once

#include "HostsHelperPeer.h"

#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

namespace webblock {

// The root side of the hosts helper: listens on a Unix stream socket,
// refuses every peer that does not run our own executable, and for an
// accepted peer replaces the hosts file with the text it sends.
class HostsHelperListener : public QObject {
    Q_OBJECT

public:
    HostsHelperListener(const QString& socketPath, const QString& hostsPath, QObject* parent = nullptr);
    ~HostsHelperListener() override;

    // Binds the socket (replacing a stale one) so that any local user can
    // connect; the peer check decides who is served. Sets `error` on failure.
    bool listen(QString* error);

    // The reply for one request text: the sanity check, the write, the flush.
    void writeHostsFile(const QByteArray& text, bool* ok, QString* message) const;

    // A peer that connects but never finishes its request is dropped after this.
    static constexpr int kRequestTimeoutMs = 10000;

private:
    void acceptConnection();
    void readRequest(QLocalSocket* socket);
    void answer(QLocalSocket* socket, bool ok, const QString& message);

    QString m_socketPath;
    QString m_hostsPath;
    QLocalServer* m_server = nullptr;
    HostsHelperPeer::Identity m_identity;
};

} // namespace webblock
