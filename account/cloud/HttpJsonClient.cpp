/*
 * Sends one request and turns its outcome into an Answer, whether it succeeds, fails, is cancelled
 * or grows too large. The size limit is checked twice: while data arrives, to stop early, and
 * again when the body is read.
 */
#include "HttpJsonClient.h"

#include <QBuffer>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPointer>

#include <QCoroNetworkReply>

namespace cloud {

HttpJsonClient::HttpJsonClient(QNetworkAccessManager* network, int timeoutMs)
    : m_network(network)
    , m_timeoutMs(timeoutMs)
{
}

// The arguments are taken by value so that the coroutine keeps its own copies while it is
// suspended.
QCoro::Task<HttpJsonClient::Answer> HttpJsonClient::send(
    QByteArray verb, QUrl url, QByteArray body, QByteArray contentType, QList<QPair<QByteArray, QByteArray>> headers)
{
    QNetworkRequest request(url);
    // This limits the time without any transfer, not the length of the whole exchange.
    request.setTransferTimeout(m_timeoutMs);
    // Redirects are not followed; the caller gets the 3xx status as the answer.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    if (!contentType.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    request.setRawHeader("Accept", "application/json");
    for (const auto& header : headers)
        request.setRawHeader(header.first, header.second);

    QNetworkReply* reply = nullptr;
    if (verb == "GET")
        reply = m_network->get(request);
    else if (verb == "POST")
        reply = m_network->post(request, body);
    else
        reply = m_network->sendCustomRequest(request, verb, body);

    bool tooLarge = false;
    // tooLarge lives in the coroutine frame, so this connection has to be cut before the coroutine
    // ends; the reply itself lives on until its deferred deletion.
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply, &tooLarge](qint64 received, qint64) {
        if (received > kMaxAnswerBytes) {
            tooLarge = true;
            reply->abort();
        }
    });
    // The reply can be destroyed during the wait, for example along with its network manager, so
    // guard is tested before reply is touched again.
    QPointer<QNetworkReply> guard(reply);
    co_await reply;

    Answer answer;
    if (!guard) {
        answer.networkError = QNetworkReply::OperationCanceledError;
        answer.networkErrorText = QStringLiteral("The request was cancelled.");
        co_return answer;
    }
    QObject::disconnect(reply, &QNetworkReply::downloadProgress, nullptr, nullptr);
    reply->deleteLater();
    if (tooLarge) {
        answer.networkError = QNetworkReply::ProtocolFailure;
        answer.networkErrorText = QStringLiteral("The answer was larger than allowed.");
        co_return answer;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    answer.status = status.isValid() ? status.toInt() : 0;
    answer.networkError = reply->error();
    answer.networkErrorText = reply->errorString();
    // Reading one byte past the limit tells a body of exactly the allowed size from a larger one.
    answer.body = reply->read(kMaxAnswerBytes + 1);
    if (answer.body.size() > kMaxAnswerBytes) {
        answer.status = 0;
        answer.networkError = QNetworkReply::ProtocolFailure;
        answer.networkErrorText = QStringLiteral("The answer was larger than allowed.");
        answer.body.clear();
        co_return answer;
    }
    QJsonParseError parseError;
    // A body that is no JSON object is not an error here: json stays empty and the raw body is
    // kept.
    const QJsonDocument doc = QJsonDocument::fromJson(answer.body, &parseError);
    if (parseError.error == QJsonParseError::NoError && doc.isObject())
        answer.json = doc.object();
    co_return answer;
}

} // namespace cloud
