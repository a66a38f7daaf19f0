#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QUrl>

#include <functional>

class QTcpSocket;

// A tiny HTTP/1.1 server on 127.0.0.1 standing in for a cloud service in
// tests: each request is recorded and answered by a handler. One request per
// connection ("Connection: close"), which Qt's network client handles fine.
class FakeHttpServer : public QObject {
    Q_OBJECT
public:
    struct Request {
        QByteArray method;
        QUrl url; // path and query as sent
        QHash<QByteArray, QByteArray> headers; // lower-case names
        QByteArray body;
    };
    struct Response {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json";
        QByteArray raw; // when set: written as it is instead of a proper answer
        bool hang = false; // when set: never answer
    };
    using Handler = std::function<Response(const Request&)>;

    explicit FakeHttpServer(QObject* parent = nullptr);
    ~FakeHttpServer() override;

    bool start();
    QString baseUrl() const; // "http://127.0.0.1:<port>"
    void setHandler(Handler handler) { m_handler = std::move(handler); }
    const QList<Request>& requests() const { return m_requests; }
    void clearRequests() { m_requests.clear(); }

    static Response json(int status, const QByteArray& body)
    {
        return Response { status, body, "application/json", {}, false };
    }

private:
    void onReadyRead(QTcpSocket* socket);

    QTcpServer m_server;
    Handler m_handler;
    QList<Request> m_requests;
    QHash<QTcpSocket*, QByteArray> m_buffers;
};

// A JSON body as the service writes it, and the sign-in service's error
// reply ({"error": {"code", "message"}}).
inline QByteArray json(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

inline FakeHttpServer::Response authError(const QString& message, int status = 400)
{
    return FakeHttpServer::json(
        status, json(QJsonObject { { "error", QJsonObject { { "code", status }, { "message", message } } } }));
}
