#include "CloudAnalyticsClient.h"

#include "platform/Clock.h"
#include "platform/UserDefaults.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrlQuery>
#include <QUuid>

Q_LOGGING_CATEGORY(lcCloudAnalyticsClient, "com.quorvanel.CloudAnalytics")

namespace {

QJsonValue parameterValue(const QVariant& value)
{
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

} // namespace

CloudAnalyticsClient::CloudAnalyticsClient(const CloudAnalyticsConfig& config, QObject* parent)
    : QObject(parent)
    , m_config(config)
    , m_network(new QNetworkAccessManager(this))
{
    auto& defaults = platform::UserDefaults::standard();
    m_clientId = defaults.stringForKey(kClientIdKey);
    if (m_clientId.isEmpty()) {
        m_clientId = QUuid::createUuid().toString(QUuid::WithoutBraces);
        defaults.setString(kClientIdKey, m_clientId);
    }
    m_retryTimer.setInterval(kRetryIntervalMsecs);
    connect(&m_retryTimer, &QTimer::timeout, this, &CloudAnalyticsClient::send);
}

CloudAnalyticsClient::~CloudAnalyticsClient() = default;

void CloudAnalyticsClient::setUserId(const std::optional<QString>& userId)
{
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
        for (auto it = m_userProperties.begin(); it != m_userProperties.end(); ++it)
            properties.insert(it.key(), QJsonObject { { QStringLiteral("value"), it.value() } });
        body.insert(QStringLiteral("user_properties"), properties);
    }
    body.insert(QStringLiteral("events"), QJsonArray { event });

    if (m_queue.size() >= kMaxQueuedEvents) {
        qCWarning(lcCloudAnalyticsClient) << "Cloud analytics queue full, dropping the oldest event";
        m_queue.removeFirst();
    }
    m_queue.append(body);
    send();
}

void CloudAnalyticsClient::send()
{
    if (m_sending || m_queue.isEmpty())
        return;
    QUrl url = m_config.host;
    url.setPath(url.path() + QStringLiteral("/mp/collect"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("measurement_id"), m_config.measurementId);
    query.addQueryItem(QStringLiteral("api_secret"), m_config.apiSecret);
    url.setQuery(query);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setTransferTimeout(30000);
    m_sending = true;
    const QJsonObject body = m_queue.first();
    QNetworkReply* reply = m_network->post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    connect(reply, &QNetworkReply::finished, this, [this, reply, body] {
        reply->deleteLater();
        m_sending = false;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const bool delivered = reply->error() == QNetworkReply::NoError && status >= 200 && status < 300;
        // A refused event is refused every time; keeping it would hold back
        // every later one.
        const bool refused = status >= 400 && status < 500 && status != 408 && status != 429;
        // The error text holds the address, and with it the secret: only the
        // status or the error's number is logged.
        if (refused)
            qCWarning(lcCloudAnalyticsClient) << "The cloud analytics service refused an event with status" << status;
        else if (!delivered)
            qCInfo(lcCloudAnalyticsClient) << "Cloud analytics event not delivered, kept for a later try:"
                                           << (status ? status : int(reply->error()));
        if ((delivered || refused) && !m_queue.isEmpty() && m_queue.first() == body)
            m_queue.removeFirst();
        emit eventFinished(delivered);
        if (delivered || refused) {
            send();
        }
        if (m_queue.isEmpty())
            m_retryTimer.stop();
        else if (!delivered && !refused)
            m_retryTimer.start();
    });
}
