/*
 * Sends one encoded request over a local socket and gathers reply bytes until they decode. start()
 * wires the signals and defers connecting; a connection leads to sendRequest(), incoming bytes to
 * readReply(). Every ending meets in finish(), where m_done lets only the first one through.
 */
#include "HostsHelperCall.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcHostsHelperCall, "com.quorvanel.HostsHelper")

namespace webblock {

HostsHelperCall::HostsHelperCall(
    const QString& socketPath, HostsHelperProtocol::Operation operation, int timeoutMs, QObject* parent)
    : QObject(parent)
    , m_socketPath(socketPath)
    , m_request(HostsHelperProtocol::encodeRequest(operation))
    , m_timeoutMs(timeoutMs)
{
    m_timer.setSingleShot(true);
}

void HostsHelperCall::start()
{
    connect(&m_socket, &QLocalSocket::connected, this, &HostsHelperCall::sendRequest);
    connect(&m_socket, &QLocalSocket::readyRead, this, &HostsHelperCall::readReply);
    connect(&m_socket, &QLocalSocket::errorOccurred, this, [this](QLocalSocket::LocalSocketError error) {
        // The helper closing after its reply is the normal end, not an error.
        if (error == QLocalSocket::PeerClosedError) {
            // Reply bytes may still be buffered when the peer closes; reading them first lets a
            // complete reply win, and the finish(false) below then does nothing.
            readReply();
            finish(false);
            return;
        }
        qCCritical(lcHostsHelperCall, "Hosts helper connection code=%d %s", int(error),
            qUtf8Printable(m_socket.errorString()));
        finish(false);
    });
    connect(&m_socket, &QLocalSocket::disconnected, this, [this] {
        readReply();
        finish(false);
    });
    connect(&m_timer, &QTimer::timeout, this, [this] {
        qCCritical(lcHostsHelperCall, "Hosts helper did not answer within %d ms", m_timeoutMs);
        finish(false);
    });
    QTimer::singleShot(0, this, [this] {
        if (m_done)
            return;
        // Started before connecting, which can fail at once: finish() then stops the timer. The
        // limit covers connecting too.
        m_timer.start(m_timeoutMs);
        m_socket.connectToServer(m_socketPath);
    });
}

void HostsHelperCall::sendRequest() { m_socket.write(m_request); }

void HostsHelperCall::readReply()
{
    if (m_done)
        return;
    // A reply can arrive in pieces, so the whole buffer is decoded again each time; no result and
    // no malformed flag means wait for more.
    m_reply.append(m_socket.readAll());
    bool malformed = false;
    const auto reply = HostsHelperProtocol::decodeReply(m_reply, &malformed);
    if (malformed) {
        qCCritical(lcHostsHelperCall, "Hosts helper sent a malformed reply");
        finish(false);
        return;
    }
    if (!reply)
        return;
    m_message = reply->message;
    if (!reply->ok)
        qCCritical(lcHostsHelperCall, "Hosts helper refused: %s", qUtf8Printable(reply->message));
    finish(reply->ok);
}

void HostsHelperCall::finish(bool ok)
{
    if (m_done)
        return;
    m_done = true;
    m_timer.stop();
    // Cut off first, so abort() cannot call back into this object's handlers.
    m_socket.disconnect(this);
    m_socket.abort();
    QMetaObject::invokeMethod(
        this, [this, ok] { Q_EMIT finished(ok); }, Qt::QueuedConnection);
}

} // namespace webblock
