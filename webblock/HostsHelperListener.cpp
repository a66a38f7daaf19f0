/*
 * Serves the hosts socket from the event loop. listen records the identity of our own executable
 * and opens the server; acceptConnection then limits the open connections, verifies the peer and
 * arms a time-out. readRequest waits for the operation byte, verifies the peer again, runs the
 * removal and hands the result to answer, which closes the connection. A dynamic property on the
 * socket marks it as finished, so a signal that arrives later cannot start a second request.
 */
#include "HostsHelperListener.h"

#include "HostsFileWriter.h"
#include "HostsHelperProtocol.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QTimer>

Q_LOGGING_CATEGORY(lcHostsHelper, "com.quorvanel.HostsHelper")

namespace webblock {

namespace {
    const char* kAnsweredProperty = "quorvanelAnswered";
}

HostsHelperListener::HostsHelperListener(const QString& socketPath, const QString& hostsPath, QObject* parent)
    : QObject(parent)
    , m_socketPath(socketPath)
    , m_hostsPath(hostsPath)
{
}

HostsHelperListener::~HostsHelperListener()
{
    if (m_server)
        m_server->close();
}

bool HostsHelperListener::listen(QString* error)
{
    // Taken before the socket exists, because verify compares peers with this identity and a
    // default one would match nobody.
    if (!HostsHelperPeer::ownIdentity(&m_identity)) {
        *error = QStringLiteral("cannot identify our own executable");
        return false;
    }
    const QString folder = QFileInfo(m_socketPath).absolutePath();
    if (!QDir().mkpath(folder)) {
        *error = QStringLiteral("cannot create %1").arg(folder);
        return false;
    }
    m_server = new QLocalServer(this);
    // The option takes effect when the socket is created, so it has to be set before listen.
    m_server->setSocketOptions(QLocalServer::WorldAccessOption);
    // A socket file left behind by an earlier run would make the bind fail with an address in use.
    QLocalServer::removeServer(m_socketPath);
    if (!m_server->listen(m_socketPath)) {
        *error = m_server->errorString();
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, &HostsHelperListener::acceptConnection);
    return true;
}

bool HostsHelperListener::refuseUnlessVerified(QLocalSocket* socket)
{
    const HostsHelperPeer::Verdict verdict = HostsHelperPeer::verify(socket->socketDescriptor(), m_identity);
    if (verdict.accepted)
        return false;
    logRefusal(verdict);
    // Marked before abort, since abort can emit signals that lead back into readRequest. The
    // socket is not freed here: acceptConnection does that itself, and for a socket already in
    // service its disconnected signal does.
    socket->setProperty(kAnsweredProperty, true);
    socket->abort();
    return true;
}

void HostsHelperListener::logRefusal(const HostsHelperPeer::Verdict& verdict)
{
    // With 8 refusals in one window, the first 5 are logged and the other 3 only counted. The next
    // refusal after the window has run out reports "3 more", restarts the clock and counts itself
    // as the first of the new window. The summary therefore waits for that next refusal; no timer
    // prints it.
    if (!m_refusalWindow.isValid() || m_refusalWindow.elapsed() >= kRefusalWindowMs) {
        if (m_refusalsInWindow > kRefusalLinesPerWindow)
            qCWarning(lcHostsHelper, "Refused %d more peers in %d s without logging each",
                m_refusalsInWindow - kRefusalLinesPerWindow, kRefusalWindowMs / 1000);
        m_refusalWindow.start();
        m_refusalsInWindow = 0;
    }
    if (++m_refusalsInWindow <= kRefusalLinesPerWindow)
        qCWarning(lcHostsHelper, "Refused peer pid=%d uid=%u: %s", int(verdict.pid), uint(verdict.uid),
            qUtf8Printable(verdict.reason));
}

void HostsHelperListener::acceptConnection()
{
    // Several peers can be queued by the time the signal is handled, so the queue is emptied here.
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        if (m_connections >= kMaximumConnections) {
            qCWarning(lcHostsHelper, "Turned a peer away: %d connections are open", m_connections);
            socket->abort();
            socket->deleteLater();
            continue;
        }
        if (refuseUnlessVerified(socket)) {
            socket->deleteLater();
            continue;
        }
        ++m_connections;
        // The slot is given back when the socket is destroyed, not when it disconnects, so every
        // way of ending a connection releases it exactly once. Peers turned away above were never
        // counted and must not reach this line.
        connect(socket, &QObject::destroyed, this, [this] { --m_connections; });
        // The request is one byte; nothing more is ever taken off the socket,
        // whatever a peer sends after it.
        socket->setReadBufferSize(HostsHelperProtocol::kRequestBytes);
        // As a child of the socket the timer dies with it, so it cannot fire on a freed socket.
        auto* timer = new QTimer(socket);
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, socket, [socket] {
            qCWarning(lcHostsHelper, "Dropped a peer that did not finish its request");
            socket->setProperty(kAnsweredProperty, true);
            socket->abort();
            socket->deleteLater();
        });
        timer->start(kRequestTimeoutMs);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readRequest(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // The byte may have arrived before readyRead was connected, and then no further signal
        // would announce it.
        readRequest(socket);
    }
}

void HostsHelperListener::readRequest(QLocalSocket* socket)
{
    if (socket->property(kAnsweredProperty).toBool())
        return;
    if (socket->bytesAvailable() < HostsHelperProtocol::kRequestBytes)
        return;
    const auto operation = HostsHelperProtocol::decodeRequest(socket->read(HostsHelperProtocol::kRequestBytes));
    if (!operation) {
        qCWarning(lcHostsHelper, "Refused a request for an unknown operation");
        answer(socket, false, HostsHelperProtocol::unknownRequestMessage());
        return;
    }

    // The peer could have exec'd something else while its request was on the
    // way; look again right before acting on it.
    if (refuseUnlessVerified(socket))
        return;

    bool ok = false;
    QString message;
    removeManagedBlock(&ok, &message);
    answer(socket, ok, message);
}

void HostsHelperListener::removeManagedBlock(bool* ok, QString* message) const
{
    const HostsFileWriter::Outcome outcome = HostsFileWriter::removeManagedBlock(m_hostsPath);
    *ok = outcome.ok;
    *message = outcome.message;
    if (!outcome.ok) {
        qCCritical(lcHostsHelper, "hosts write %s: %s", qUtf8Printable(m_hostsPath), qUtf8Printable(outcome.message));
        return;
    }
    // A success that wrote nothing leaves the resolver's cache alone.
    if (outcome.written)
        HostsFileWriter::flushResolverCache();
}

void HostsHelperListener::answer(QLocalSocket* socket, bool ok, const QString& message)
{
    socket->setProperty(kAnsweredProperty, true);
    socket->write(HostsHelperProtocol::encodeReply(ok, message));
    socket->flush();
    // Unlike abort, this lets bytes still waiting be written before the socket closes, so the peer
    // can read the reply.
    socket->disconnectFromServer();
}

} // namespace webblock
