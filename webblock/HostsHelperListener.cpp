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
    const char* kBufferProperty = "quorvanelRequest";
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
    m_server->setSocketOptions(QLocalServer::WorldAccessOption);
    QLocalServer::removeServer(m_socketPath);
    if (!m_server->listen(m_socketPath)) {
        *error = m_server->errorString();
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, &HostsHelperListener::acceptConnection);
    return true;
}

void HostsHelperListener::acceptConnection()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        const HostsHelperPeer::Verdict verdict = HostsHelperPeer::verify(socket->socketDescriptor(), m_identity);
        if (!verdict.accepted) {
            qCWarning(lcHostsHelper, "Refused peer pid=%d uid=%u: %s", int(verdict.pid), uint(verdict.uid),
                qUtf8Printable(verdict.reason));
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto* timer = new QTimer(socket);
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, socket, [socket] {
            qCWarning(lcHostsHelper, "Dropped a peer that did not finish its request");
            socket->abort();
            socket->deleteLater();
        });
        timer->start(kRequestTimeoutMs);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readRequest(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        readRequest(socket);
    }
}

void HostsHelperListener::readRequest(QLocalSocket* socket)
{
    if (socket->property("answered").toBool())
        return;
    QByteArray buffer = socket->property(kBufferProperty).toByteArray();
    buffer.append(socket->readAll());
    socket->setProperty(kBufferProperty, buffer);
    if (buffer.size() < HostsHelperProtocol::kHeaderBytes)
        return;

    const quint32 length = HostsHelperProtocol::requestLength(buffer);
    if (length > HostsHelperProtocol::kMaximumHostsFileBytes) {
        // Refused on the announced size alone; the text is never buffered.
        answer(socket, false, HostsFileWriter::refusalMessage());
        return;
    }
    if (buffer.size() < HostsHelperProtocol::kHeaderBytes + static_cast<qsizetype>(length))
        return;
    const QByteArray text = buffer.mid(HostsHelperProtocol::kHeaderBytes, length);
    socket->setProperty(kBufferProperty, QVariant());

    // The peer could have exec'd something else while its request was on the
    // way; look again right before acting on it.
    const HostsHelperPeer::Verdict verdict = HostsHelperPeer::verify(socket->socketDescriptor(), m_identity);
    if (!verdict.accepted) {
        qCWarning(lcHostsHelper, "Refused peer pid=%d uid=%u: %s", int(verdict.pid), uint(verdict.uid),
            qUtf8Printable(verdict.reason));
        socket->setProperty("answered", true);
        socket->abort();
        return;
    }

    bool ok = false;
    QString message;
    writeHostsFile(text, &ok, &message);
    answer(socket, ok, message);
}

void HostsHelperListener::writeHostsFile(const QByteArray& text, bool* ok, QString* message) const
{
    if (!HostsFileWriter::passesSanityCheck(text)) {
        *ok = false;
        *message = HostsFileWriter::refusalMessage();
        return;
    }
    if (const auto error = HostsFileWriter::writeAtomically(m_hostsPath, text)) {
        qCCritical(lcHostsHelper, "hosts write %s: %s", qUtf8Printable(m_hostsPath), qUtf8Printable(*error));
        *ok = false;
        *message = *error;
        return;
    }
    HostsFileWriter::flushResolverCache();
    *ok = true;
    message->clear();
}

void HostsHelperListener::answer(QLocalSocket* socket, bool ok, const QString& message)
{
    socket->setProperty("answered", true);
    socket->write(HostsHelperProtocol::encodeReply(ok, message));
    socket->flush();
    socket->disconnectFromServer();
}

} // namespace webblock
