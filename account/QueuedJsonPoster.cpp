/*
 * Queues JSON items and posts them in batches from the front. post() either starts send() or,
 * during a request, notes that another is wanted. The reply handler removes the items that were
 * taken or refused, reports the result and decides whether to go on at once, wait for the retry
 * timer or leave it to the owner.
 */
#include "QueuedJsonPoster.h"

#include <QJsonDocument>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <algorithm>

QueuedJsonPoster::QueuedJsonPoster(Policy policy, QObject* parent)
    : QObject(parent)
    , m_policy(std::move(policy))
    , m_network(new QNetworkAccessManager(this))
{
    m_retryTimer.setSingleShot(true);
    m_retryTimer.setInterval(m_policy.retryIntervalMsecs);
    connect(&m_retryTimer, &QTimer::timeout, this, &QueuedJsonPoster::post);
}

QueuedJsonPoster::~QueuedJsonPoster() = default;

void QueuedJsonPoster::enqueue(const QJsonObject& item)
{
    if (m_queue.size() >= m_policy.maxQueued) {
        qCWarning(m_policy.category).noquote() << "Queue full, dropping the oldest" << m_policy.what;
        m_queue.removeFirst();
    }
    m_queue.append(item);
}

void QueuedJsonPoster::post()
{
    if (m_sending) {
        // Several calls during one request collapse into a single further send.
        m_postAgain = true;
        return;
    }
    send();
}

void QueuedJsonPoster::send()
{
    m_postAgain = false;
    if (m_queue.isEmpty()) {
        // Nothing is left to retry, so a pending retry is cancelled.
        m_retryTimer.stop();
        return;
    }
    // The items are copied, not removed, so a failed request loses nothing. A batch limit below 1
    // counts as 1, since an empty batch would make no progress.
    const QList<QJsonObject> items = m_queue.mid(0, std::max(1, m_policy.maxBatch));
    QNetworkRequest request(m_policy.url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setTransferTimeout(30000);
    QNetworkReply* reply = m_network->post(request, QJsonDocument(m_policy.body(items)).toJson(QJsonDocument::Compact));
    m_sending = true;
    // The queue only ever loses its oldest items, so it still starts with
    // what was sent exactly when its first item is still first.
    connect(reply, &QNetworkReply::finished, this, [this, reply, first = items.first(), count = items.size()] {
        reply->deleteLater();
        m_sending = false;
        // Without an HTTP answer the attribute is missing and the status is 0, so isRefused must
        // cope with 0.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const bool delivered = reply->error() == QNetworkReply::NoError && status >= 200 && status < 300;
        const bool refused = !delivered && m_policy.isRefused(status);
        // The error text holds the address, and a query may hold a secret:
        // only the status or the error's number is logged.
        if (refused)
            qCWarning(m_policy.category).noquote()
                << "Refused by the service with status" << status << "and dropped:" << m_policy.what;
        else if (!delivered)
            qCInfo(m_policy.category).noquote()
                << m_policy.what << "not delivered, kept for a later try:" << (status ? status : int(reply->error()));
        // If A and B were sent and C was added meanwhile, the queue A, B, C becomes C.
        if ((delivered || refused) && !m_queue.isEmpty() && m_queue.first() == first)
            m_queue.remove(0, std::min(count, m_queue.size()));
        emit finished(delivered);
        // A settled batch leads straight to the next: 250 items with a limit of 100 go as 100, 100
        // and 50. After a failure only a post() made meanwhile sends at once.
        if (m_postAgain || delivered || refused) {
            send();
        } else if (m_policy.retryIntervalMsecs > 0) {
            m_retryTimer.start();
        }
    });
}
