#pragma once

#include "HostsHelperProtocol.h"

#include <QByteArray>
#include <QLocalSocket>
#include <QObject>
#include <QString>
#include <QTimer>

namespace webblock {

// One request to the hosts helper on a fresh connection. The socket's
// error, its disconnection, the reply and the time-out can each end the
// call; whichever comes first decides and `finished` is emitted exactly
// once (queued, so the awaiting code never runs inside a socket signal).
class HostsHelperCall : public QObject {
    Q_OBJECT

public:
    HostsHelperCall(
        const QString& socketPath, HostsHelperProtocol::Operation operation, int timeoutMs, QObject* parent = nullptr);

    // Connects on the next turn of the event loop, so `finished` can be
    // awaited before anything happens.
    void start();

    QString message() const { return m_message; }

Q_SIGNALS:
    void finished(bool ok);

private:
    void sendRequest();
    void readReply();
    void finish(bool ok);

    QString m_socketPath;
    QByteArray m_request;
    int m_timeoutMs;
    QLocalSocket m_socket;
    QTimer m_timer;
    QByteArray m_reply;
    QString m_message;
    bool m_done = false;
};

} // namespace webblock
