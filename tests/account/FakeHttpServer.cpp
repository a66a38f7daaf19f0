/*
 * Accepts loopback connections, gathers each socket's bytes in a buffer of its own until one whole
 * HTTP request is there, records it and writes back what the handler returns before closing the
 * connection. The constructor ties new sockets to onReadyRead, which may run several times for one
 * request and goes on only once the header end and the announced body length have arrived. start
 * has to come before baseUrl, since the port is not known until the server listens.
 */
#include "FakeHttpServer.h"

#include <QTcpSocket>

FakeHttpServer::FakeHttpServer(QObject* parent)
    : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                m_buffers.remove(socket);
                socket->deleteLater();
            });
        }
    });
}

// Open connections are the listening server's children and say "disconnected"
// while it is destroyed, after the buffers they report to are gone.
FakeHttpServer::~FakeHttpServer()
{
    for (QTcpSocket* socket : m_server.findChildren<QTcpSocket*>())
        socket->disconnect(this);
}

// Port 0 lets the system pick a free port, so test programs running side by side do not collide;
// baseUrl reads the chosen number back.
bool FakeHttpServer::start() { return m_server.listen(QHostAddress::LocalHost, 0); }

QString FakeHttpServer::baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }

void FakeHttpServer::onReadyRead(QTcpSocket* socket)
{
    QByteArray& buffer = m_buffers[socket];
    buffer += socket->readAll();
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    Request request;
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.url = QUrl::fromEncoded(first.value(1));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    const qsizetype length = request.headers.value("content-length", "0").toLongLong();
    // The 4 is the length of the blank line ending the headers: with headerEnd at 100 and a body
    // of 20 bytes, nothing is answered before 124 bytes are there. The headers are parsed afresh
    // on each arrival until then.
    if (buffer.size() < headerEnd + 4 + length)
        return;
    request.body = buffer.mid(headerEnd + 4, length);
    buffer.clear();
    m_requests.append(request);

    const Response response = m_handler
        ? m_handler(request)
        : json(404, R"({"error":{"code":404,"status":"NOT_FOUND","message":"no handler"}})");
    // The request is already recorded and the socket stays open, so a client sees silence and not
    // a closed connection.
    if (response.hang)
        return;
    if (!response.raw.isEmpty()) {
        socket->write(response.raw);
    } else {
        QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + " Status\r\n";
        out += "Content-Type: " + response.contentType + "\r\n";
        out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
        out += "Connection: close\r\n\r\n";
        out += response.body;
        socket->write(out);
    }
    socket->flush();
    // Qt closes the socket only after the bytes still waiting have been written, so a long answer
    // is not cut off.
    socket->disconnectFromHost();
}
