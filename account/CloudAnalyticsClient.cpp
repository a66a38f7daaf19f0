/*
 * Turns each logged event into a complete request body and hands it to a queued poster, whose
 * policy is fixed in the constructor. The client id, user id and user properties are copied into
 * the body at logging time, so later changes affect only later events. The client id is kept in
 * the user defaults, which lets separate runs report as the same installation.
 */
#include "CloudAnalyticsClient.h"

#include "platform/Clock.h"
#include "platform/UserDefaults.h"

#include <QJsonArray>
#include <QLoggingCategory>
#include <QUrlQuery>
#include <QUuid>

Q_LOGGING_CATEGORY(lcCloudAnalyticsClient, "com.quorvanel.CloudAnalytics")

namespace {

QJsonValue parameterValue(const QVariant& value)
{
    // Numbers stay JSON numbers, while booleans become the words "true" and "false". Other types
    // are sent as text cut to 100 characters, so a 130-character string keeps its first 100.
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return QJsonValue::fromVariant(value);
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    default:
        return value.toString().left(CloudAnalyticsClient::kMaxValueLength);
    }
}

QueuedJsonPoster::Policy posterPolicy(const CloudAnalyticsConfig& config)
{
    QueuedJsonPoster::Policy policy;
    policy.url = config.host;
    // Appended to the host's own path: a host with path "/base" posts to "/base/mp/collect". The
    // configuration has already dropped a trailing slash, so none is doubled.
    policy.url.setPath(policy.url.path() + QStringLiteral("/mp/collect"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("measurement_id"), config.measurementId);
    query.addQueryItem(QStringLiteral("api_secret"), config.apiSecret);
    policy.url.setQuery(query);
    policy.maxQueued = CloudAnalyticsClient::kMaxQueuedEvents;
    // Each queued item is the whole body of its own request.
    policy.maxBatch = 1;
    // With a batch size of 1 the first item is the entire batch; a larger batch would lose the
    // others.
    policy.body = [](const QList<QJsonObject>& items) { return items.first(); };
    // 408 (timeout) and 429 (too many requests) are temporary, so they are left out of the
    // refusals and the event stays eligible for a retry. A 400 or 403 counts as refused, a 500
    // does not.
    policy.isRefused = [](int status) { return status >= 400 && status < 500 && status != 408 && status != 429; };
    policy.retryIntervalMsecs = CloudAnalyticsClient::kRetryIntervalMsecs;
    policy.what = QStringLiteral("cloud analytics event");
    policy.category = lcCloudAnalyticsClient;
    return policy;
}

} // namespace

CloudAnalyticsClient::CloudAnalyticsClient(const CloudAnalyticsConfig& config, QObject* parent)
    : QObject(parent)
    , m_poster(posterPolicy(config))
{
    connect(&m_poster, &QueuedJsonPoster::finished, this, &CloudAnalyticsClient::eventFinished);
    auto& defaults = platform::UserDefaults::standard();
    m_clientId = defaults.stringForKey(kClientIdKey);
    // Created once and stored immediately, so the next start finds the same id.
    if (m_clientId.isEmpty()) {
        m_clientId = QUuid::createUuid().toString(QUuid::WithoutBraces);
        defaults.setString(kClientIdKey, m_clientId);
    }
}

CloudAnalyticsClient::~CloudAnalyticsClient() = default;

void CloudAnalyticsClient::setUserId(const std::optional<QString>& userId)
{
    // An empty id is treated like none, which keeps "user_id" out of the body altogether.
    m_userId = userId && !userId->isEmpty() ? userId : std::nullopt;
}

void CloudAnalyticsClient::setUserProperty(const QString& name, const std::optional<QString>& value)
{
    if (value)
        m_userProperties.insert(name, value->left(kMaxValueLength));
    else
        m_userProperties.remove(name);
}

void CloudAnalyticsClient::logEvent(const QString& name, const QVariantMap& parameters)
{
    QJsonObject params;
    for (auto it = parameters.begin(); it != parameters.end(); ++it)
        params.insert(it.key(), parameterValue(it.value()));
    QJsonObject event;
    event.insert(QStringLiteral("name"), name);
    event.insert(QStringLiteral("params"), params);

    QJsonObject body;
    body.insert(QStringLiteral("client_id"), m_clientId);
    if (m_userId)
        body.insert(QStringLiteral("user_id"), *m_userId);
    // Kept with the event, so one sent late still counts when it happened.
    body.insert(QStringLiteral("timestamp_micros"), QString::number(platform::Clock::now().toMSecsSinceEpoch() * 1000));
    if (!m_userProperties.isEmpty()) {
        QJsonObject properties;
        // Each property is wrapped in its own object, for example {"plan": {"value": "free"}}.
        for (auto it = m_userProperties.begin(); it != m_userProperties.end(); ++it)
            properties.insert(it.key(), QJsonObject { { QStringLiteral("value"), it.value() } });
        body.insert(QStringLiteral("user_properties"), properties);
    }
    body.insert(QStringLiteral("events"), QJsonArray { event });

    // Queued before posting, so this event can be part of the attempt that follows.
    m_poster.enqueue(body);
    m_poster.post();
}
