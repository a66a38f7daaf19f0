#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <functional>

class QLoggingCategory;
class QNetworkAccessManager;

// Holds JSON items in memory and posts them, oldest first and one request at
// a time, to one address. An item waits until the service took it; one the
// service refuses is dropped (it would be refused every time and hold back
// every later one); anything else stays for a later try.
class QueuedJsonPoster : public QObject {
    Q_OBJECT
public:
    struct Policy {
        // The address; its query may hold a secret, so it is never logged.
        QUrl url;
        int maxQueued = 100;
        // How many items one request carries at most.
        int maxBatch = 1;
        // The request body for the items sent together.
        std::function<QJsonObject(const QList<QJsonObject>& items)> body;
        // Statuses that mean the service will never take these items.
        std::function<bool(int status)> isRefused;
        // After an answer that was neither taken nor refused, the next try;
        // 0 leaves it to the owner's next post().
        int retryIntervalMsecs = 0;
        // How the log names one request ("analytics batch").
        QString what;
        const QLoggingCategory& (*category)() = nullptr;
    };

    explicit QueuedJsonPoster(Policy policy, QObject* parent = nullptr);
    ~QueuedJsonPoster() override;

    // Drops the oldest item when the queue is full.
    void enqueue(const QJsonObject& item);
    // Sends now, or once more right after the answer of the request under way.
    void post();

    int queuedCount() const { return int(m_queue.size()); }
    bool isSending() const { return m_sending; }

signals:
    // After each answer of the service (or failure to reach it).
    void finished(bool delivered);

private:
    void send();

    Policy m_policy;
    QNetworkAccessManager* m_network;
    QTimer m_retryTimer;
    QList<QJsonObject> m_queue; // oldest first
    bool m_sending = false;
    bool m_postAgain = false;
};
