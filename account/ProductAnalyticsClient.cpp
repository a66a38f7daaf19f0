/*
 * Turns calls into analytics events and leaves their delivery to a QueuedJsonPoster. capture(),
 * screen(), identify() and captureApplicationOpened() all end in enqueue(), which adds the shared
 * properties and the current distinct id, queues the event and asks for a send. Super properties
 * and the distinct id are copied in at that moment, so a later change affects later events only. A
 * timer posts again whatever is still waiting.
 */
#include "ProductAnalyticsClient.h"

#include "platform/Clock.h"
#include "platform/UserDefaults.h"

#include <QJsonArray>
#include <QLoggingCategory>
#include <QUuid>

Q_LOGGING_CATEGORY(lcAnalyticsClient, "com.quorvanel.MacPostHog")

namespace {

QString newId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

QueuedJsonPoster::Policy posterPolicy(const AnalyticsConfig& config)
{
    QueuedJsonPoster::Policy policy;
    policy.url = config.host;
    // The endpoint is appended to the host's own path: an empty path gives "/batch/", and
    // "/ingest" gives "/ingest/batch/".
    policy.url.setPath(policy.url.path() + QStringLiteral("/batch/"));
    policy.maxQueued = ProductAnalyticsClient::kMaxQueuedEvents;
    policy.maxBatch = ProductAnalyticsClient::kMaxBatch;
    // The project key is copied into the function, which lives on in the poster after the config
    // reference has gone.
    policy.body = [key = config.projectKey](const QList<QJsonObject>& items) {
        QJsonArray batch;
        for (const QJsonObject& item : items)
            batch.append(item);
        return QJsonObject { { QStringLiteral("api_key"), key }, { QStringLiteral("batch"), batch } };
    };
    // A malformed batch is refused every time.
    policy.isRefused = [](int status) { return status == 400 || status == 401 || status == 403 || status == 413; };
    // The flush timer tries again.
    policy.retryIntervalMsecs = 0;
    policy.what = QStringLiteral("analytics batch");
    policy.category = lcAnalyticsClient;
    return policy;
}

} // namespace

ProductAnalyticsClient::ProductAnalyticsClient(const AnalyticsConfig& config, QObject* parent)
    : QObject(parent)
    , m_poster(posterPolicy(config))
{
    connect(&m_poster, &QueuedJsonPoster::finished, this, &ProductAnalyticsClient::batchFinished);
    auto& defaults = platform::UserDefaults::standard();
    // The anonymous id is created once and stored, so later starts of the application report under
    // the same id.
    m_anonymousId = defaults.stringForKey(kAnonymousIdKey);
    if (m_anonymousId.isEmpty()) {
        m_anonymousId = newId();
        defaults.setString(kAnonymousIdKey, m_anonymousId);
    }
    m_distinctId = defaults.stringForKey(kDistinctIdKey);
    // Until identify() has stored an account's id, events go out under the anonymous one.
    if (m_distinctId.isEmpty())
        m_distinctId = m_anonymousId;

    m_flushTimer.setInterval(kFlushIntervalMsecs);
    connect(&m_flushTimer, &QTimer::timeout, this, [this] {
        // This calls the poster directly rather than flush(), which keeps flushCount() to outside
        // requests.
        if (m_poster.queuedCount() > 0)
            m_poster.post();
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
    // The caller's map is copied so that the person properties can travel inside the event under
    // "$set".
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
    // The old id must be kept before it is replaced, and the new one set before enqueue(), which
    // stamps the event with the current id.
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
    // Later inserts win: a super property "plan" of "free" gives way to an event's own "plan" of
    // "pro", and the three fixed keys below override both.
    QVariantMap merged = m_superProperties;
    for (auto it = properties.begin(); it != properties.end(); ++it)
        merged.insert(it.key(), it.value());
    merged.insert(QStringLiteral("distinct_id"), m_distinctId);
    merged.insert(QStringLiteral("$lib"), QStringLiteral("quorvanel-qt"));
    merged.insert(QStringLiteral("$process_person_profile"), true);

    QJsonObject item;
    item.insert(QStringLiteral("event"), event);
    // The id and time are set when the event is queued, so a batch sent again repeats the same
    // values instead of looking like new events.
    item.insert(QStringLiteral("uuid"), newId());
    item.insert(QStringLiteral("timestamp"), platform::Clock::now().toUTC().toString(Qt::ISODateWithMs));
    item.insert(QStringLiteral("properties"), QJsonObject::fromVariantMap(merged));
    m_poster.enqueue(item);
    // With kFlushAt at 1 each event asks for a send at once; those that arrive during a request
    // wait and leave together afterwards.
    if (m_poster.queuedCount() >= kFlushAt)
        m_poster.post();
}

void ProductAnalyticsClient::flush()
{
    // Counts the request even when the queue is empty and nothing is sent.
    ++m_flushCount;
    m_poster.post();
}
