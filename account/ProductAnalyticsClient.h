#pragma once

#include "account/AnalyticsConfig.h"
#include "account/QueuedJsonPoster.h"

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantMap>

// The product-analytics service's capture client: queues events and sends
// them in batches to "<host>/batch/". An event waits in memory until the
// service accepted it; a batch the service refuses as malformed is dropped,
// anything else is tried again on the next flush. Every event creates or
// updates the person profile of its distinct id.
class ProductAnalyticsClient : public QObject {
    Q_OBJECT
public:
    static constexpr int kFlushAt = 1;
    static constexpr int kFlushIntervalMsecs = 5000;
    static constexpr int kMaxQueuedEvents = 1000;
    static constexpr int kMaxBatch = 100;
    static inline const QString kAnonymousIdKey = QStringLiteral("analytics.anonymousId");
    static inline const QString kDistinctIdKey = QStringLiteral("analytics.distinctId");

    explicit ProductAnalyticsClient(const AnalyticsConfig& config, QObject* parent = nullptr);
    ~ProductAnalyticsClient() override;

    void registerSuperProperties(const QVariantMap& properties);
    void capture(const QString& event, const QVariantMap& properties, const QVariantMap& personProperties);
    void screen(const QString& name, const QVariantMap& properties);
    void identify(const QString& distinctId, const QVariantMap& personProperties);
    // The lifecycle event of a start of the application.
    void captureApplicationOpened(const QString& version, const QString& build);
    void flush();

    QString distinctId() const { return m_distinctId; }
    int queuedCount() const { return m_poster.queuedCount(); }
    // How often flush() was asked for (the client's own sends not counted).
    int flushCount() const { return m_flushCount; }
    bool isSending() const { return m_poster.isSending(); }

signals:
    // After each answer of the service (or failure to reach it).
    void batchFinished(bool delivered);

private:
    void enqueue(const QString& event, QVariantMap properties);

    QueuedJsonPoster m_poster;
    QTimer m_flushTimer;
    QVariantMap m_superProperties;
    QString m_anonymousId;
    QString m_distinctId;
    int m_flushCount = 0;
};
