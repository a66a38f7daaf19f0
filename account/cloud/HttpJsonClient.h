#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QNetworkReply>
#include <QPair>
#include <QUrl>

#include <QCoroTask>

#include <optional>

class QNetworkAccessManager;

namespace cloud {

// One HTTP exchange with a JSON service, with a time-out and a cap on the
// size of the answer, so a stuck or hostile server costs neither the event
// loop nor memory.
class HttpJsonClient {
public:
    struct Answer {
        int status = 0; // HTTP status; 0 when no answer came
        QNetworkReply::NetworkError networkError = QNetworkReply::NoError;
        QString networkErrorText;
        QByteArray body;
        std::optional<QJsonObject> json; // the body when it is a JSON object

        bool reachedServer() const { return status > 0; }
    };

    static constexpr qint64 kMaxAnswerBytes = 16 * 1024 * 1024;

    HttpJsonClient(QNetworkAccessManager* network, int timeoutMs);

    QCoro::Task<Answer> send(QByteArray verb, QUrl url, QByteArray body, QByteArray contentType,
        QList<QPair<QByteArray, QByteArray>> headers = {});

private:
    QNetworkAccessManager* m_network;
    int m_timeoutMs;
};

} // namespace cloud
