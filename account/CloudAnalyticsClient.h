#pragma once

#include "account/CloudAnalyticsConfig.h"
#include "account/QueuedJsonPoster.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <optional>

// Sends the account's analytics events to the measurement service's collect
// interface: "<host>/mp/collect?measurement_id=…&api_secret=…" with one
// event a request, carrying the installation's client id and the user id and
// user properties as they were when the event was logged. The service keeps
// user properties only with events, so setting one sends nothing by itself.
// An event waits in memory until the service took it; one it refuses (4xx)
// is dropped, anything else is tried again on the next event or retry tick.
class CloudAnalyticsClient : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxQueuedEvents = 200;
    static constexpr int kRetryIntervalMsecs = 60000;
    // The service ignores longer parameter and user-property values.
    static constexpr int kMaxValueLength = 100;
    static inline const QString kClientIdKey = QStringLiteral("cloudAnalytics.clientId");

    explicit CloudAnalyticsClient(const CloudAnalyticsConfig& config, QObject* parent = nullptr);
    ~CloudAnalyticsClient() override;

    void logEvent(const QString& name, const QVariantMap& parameters);
    void setUserId(const std::optional<QString>& userId);
    void setUserProperty(const QString& name, const std::optional<QString>& value);

    QString clientId() const { return m_clientId; }
    int queuedCount() const { return m_poster.queuedCount(); }

signals:
    // After each answer of the service (or failure to reach it).
    void eventFinished(bool delivered);

private:
    QueuedJsonPoster m_poster;
    QString m_clientId;
    std::optional<QString> m_userId;
    QHash<QString, QString> m_userProperties;
};
