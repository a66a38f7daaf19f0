#include "ProductAnalyticsClient.h"

#include "platform/Clock.h"
#include "platform/UserDefaults.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUuid>

Q_LOGGING_CATEGORY(lcAnalyticsClient, "com.quorvanel.MacPostHog")

namespace {

QString newId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

} // namespace

ProductAnalyticsClient::ProductAnalyticsClient(const AnalyticsConfig& config, QObject* parent)
    : QObject(parent)
    , m_config(config)
    , m_network(new QNetworkAccessManager(this))
{
    auto& defaults = platform::UserDefaults::standard();
    m_anonymousId = defaults.stringForKey(kAnonymousIdKey);
    if (m_anonymousId.isEmpty()) {
        m_anonymousId = newId();
        defaults.setString(kAnonymousIdKey, m_anonymousId);
    }
    m_distinctId = defaults.stringForKey(kDistinctIdKey);
    if (m_distinctId.isEmpty())
        m_distinctId = m_anonymousId;

    m_flushTimer.setInterval(kFlushIntervalMsecs);
    connect(&m_flushTimer, &QTimer::timeout, this, [this] {
        if (!m_queue.isEmpty())
            requestSend();
    });
    m_flushTimer.start();
}

ProductAnalyticsClient::~ProductAnalyticsClient() = default;

void ProductAnalyticsClient::registerSuperProperties(const QVariantMap& properties)
{
    for (auto it = properties.begin(); it != properties.end(); ++it)
        m_superProperties.insert(it.key(), it.value());
}

void ProductAnalyticsClient::capture(
    const QString& event, const QVariantMap& properties, const QVariantMap& personProperties)
{
    QVariantMap all = properties;
    if (!personProperties.isEmpty())
        all.insert(QStringLiteral("$set"), personProperties);
    enqueue(event, all);
}

void ProductAnalyticsClient::screen(const QString& name, const QVariantMap& properties)
{
    QVariantMap all = properties;
    all.insert(QStringLiteral("$screen_name"), name);
    enqueue(QStringLiteral("$screen"), all);
}

void ProductAnalyticsClient::identify(const QString& distinctId, const QVariantMap& personProperties)
{
    if (distinctId.isEmpty())
        return;
    const QString previous = m_distinctId;
    m_distinctId = distinctId;
    platform::UserDefaults::standard().setString(kDistinctIdKey, distinctId);
    QVariantMap properties { { QStringLiteral("$set"), personProperties } };
    // Joins the events sent before the account was known to its person.
    if (previous != distinctId)
        properties.insert(QStringLiteral("$anon_distinct_id"), previous);
    enqueue(QStringLiteral("$identify"), properties);
}

void ProductAnalyticsClient::captureApplicationOpened(const QString& version, const QString& build)
{
    enqueue(QStringLiteral("Application Opened"),
        { { QStringLiteral("version"), version }, { QStringLiteral("build"), build } });
}

void ProductAnalyticsClient::enqueue(const QString& event, QVariantMap properties)
{
    QVariantMap merged = m_superProperties;
    for (auto it = properties.begin(); it != properties.end(); ++it)
        merged.insert(it.key(), it.value());
    merged.insert(QStringLiteral("distinct_id"), m_distinctId);
    merged.insert(QStringLiteral("$lib"), QStringLiteral("quorvanel-qt"));
    merged.insert(QStringLiteral("$process_person_profile"), true);

    QJsonObject item;
    item.insert(QStringLiteral("event"), event);
    item.insert(QStringLiteral("uuid"), newId());
    item.insert(QStringLiteral("timestamp"), platform::Clock::now().toUTC().toString(Qt::ISODateWithMs));
    item.insert(QStringLiteral("properties"), QJsonObject::fromVariantMap(merged));
    if (m_queue.size() >= kMaxQueuedEvents) {
        qCWarning(lcAnalyticsClient) << "Analytics queue full, dropping the oldest event";
        m_queue.removeFirst();
    }
    m_queue.append(item);
    if (m_queue.size() >= kFlushAt)
        requestSend();
}

void ProductAnalyticsClient::flush()
{
    ++m_flushCount;
    requestSend();
}

void ProductAnalyticsClient::requestSend()
{
    if (m_inFlight > 0) {
        m_flushAgain = true;
        return;
    }
    send();
}

void ProductAnalyticsClient::send()
{
    if (m_queue.isEmpty())
        return;
    const int count = std::min<int>(int(m_queue.size()), kMaxBatch);
    QJsonArray batch;
    for (int i = 0; i < count; ++i)
        batch.append(m_queue.at(i));
    QJsonObject body;
    body.insert(QStringLiteral("api_key"), m_config.projectKey);
    body.insert(QStringLiteral("batch"), batch);

    QUrl url = m_config.host;
    url.setPath(url.path() + QStringLiteral("/batch/"));
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setTransferTimeout(30000);
    QNetworkReply* reply = m_network->post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    ++m_inFlight;
    // The batch's first event tells whether the queue still starts with it
    // when the answer comes (the queue only ever loses its oldest entries).
    const QString firstUuid = m_queue.first().value(QStringLiteral("uuid")).toString();
    connect(reply, &QNetworkReply::finished, this, [this, reply, count, firstUuid] {
        reply->deleteLater();
        --m_inFlight;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const bool delivered = reply->error() == QNetworkReply::NoError && status >= 200 && status < 300;
        // A malformed batch is refused every time; sending it again would
        // block every later event.
        const bool refused = status == 400 || status == 401 || status == 403 || status == 413;
        if (delivered || refused) {
            if (refused)
                qCWarning(lcAnalyticsClient) << "The analytics service refused a batch with status" << status;
            if (!m_queue.isEmpty() && m_queue.first().value(QStringLiteral("uuid")).toString() == firstUuid)
                m_queue.remove(0, std::min<int>(count, int(m_queue.size())));
        } else {
            qCInfo(lcAnalyticsClient).noquote() << "Analytics batch not delivered, kept for the next flush:"
                                                << (status ? QString::number(status) : reply->errorString());
        }
        emit batchFinished(delivered);
        if (m_flushAgain || (delivered && !m_queue.isEmpty())) {
            m_flushAgain = false;
            send();
        }
    });
}
