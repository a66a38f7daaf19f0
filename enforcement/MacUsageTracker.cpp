#include "MacUsageTracker.h"

#include "MacAppBlocker.h"

#include "engine/AppIdentities.h"
#include "engine/MacProtectionEngine.h"
#include "platform/Clock.h"
#include "platform/SessionActivityMonitor.h"
#include "platform/SleepWakeMonitor.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QTimer>

#include <algorithm>

namespace enforcement {

Q_LOGGING_CATEGORY(lcUsageTracker, "com.quorvanel.MacUsageTracker")

namespace {

    platform::UserDefaults& defaults() { return platform::UserDefaults::standard(); }

    QDate localDay(const QDateTime& date) { return date.toLocalTime().date(); }

    QString standardized(const QString& path)
    {
        return path.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    }

    std::optional<QHash<QString, double>> decodeTotals(const QByteArray& data)
    {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
        if (error.error != QJsonParseError::NoError || !doc.isObject())
            return std::nullopt;
        QHash<QString, double> totals;
        const QJsonObject object = doc.object();
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (!it.value().isDouble())
                return std::nullopt;
            totals.insert(it.key(), it.value().toDouble());
        }
        return totals;
    }

    std::optional<QHash<QString, QString>> decodeNames(const QByteArray& data)
    {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
        if (error.error != QJsonParseError::NoError || !doc.isObject())
            return std::nullopt;
        QHash<QString, QString> names;
        const QJsonObject object = doc.object();
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (!it.value().isString())
                return std::nullopt;
            names.insert(it.key(), it.value().toString());
        }
        return names;
    }

    // The mirror loads every second: the copy is made once, and the unreadable
    // original goes so the next load does not copy it again.
    void keepAsideOnce(const QString& key, const QString& reason)
    {
        defaults().keepAside(key, reason);
        defaults().removeObject(key);
    }

    QString normalizedName(const QString& name) { return name.trimmed().toLower(); }

} // namespace

MacUsageTracker& MacUsageTracker::shared()
{
    static MacUsageTracker* instance = new MacUsageTracker();
    return *instance;
}

MacUsageTracker::MacUsageTracker() { load(); }

void MacUsageTracker::start()
{
    if (m_isRunning)
        return;
    setRunning(true);

    auto& workspace = platform::Workspace::shared();
    auto& power = platform::SleepWakeMonitor::shared();
    // Every notice is handled in its own event, after the sender returns.
    m_observers << connect(&workspace, &platform::Workspace::didActivateApplication, this,
        [this](const RunningApplication& app) { QTimer::singleShot(0, this, [this, app] { handleActivation(app); }); });
    m_observers << connect(&workspace, &platform::Workspace::didDeactivateApplication, this,
        [this] { QTimer::singleShot(0, this, [this] { handleDeactivation(); }); });
    // Sleep does not pause counting; what ran until now is credited, and the
    // activation at wake credits the rest to the same application.
    m_observers << connect(&power, &platform::SleepWakeMonitor::willSleep, this,
        [this] { QTimer::singleShot(0, this, [this] { checkpoint(); }); });
    // Nor do another user taking the seat or the screen locking: the time so
    // far is credited and the period goes on, so coming back needs no notice.
    auto& session = platform::SessionActivityMonitor::shared();
    m_observers << connect(&session, &platform::SessionActivityMonitor::sessionBecameInactive, this,
        [this] { QTimer::singleShot(0, this, [this] { checkpoint(); }); });
    m_observers << connect(&session, &platform::SessionActivityMonitor::screenLocked, this,
        [this] { QTimer::singleShot(0, this, [this] { checkpoint(); }); });
    m_observers << connect(&power, &platform::SleepWakeMonitor::didWake, this, [this] {
        QTimer::singleShot(0, this, [this] {
            if (const auto front = platform::Workspace::shared().frontmostApplication())
                handleActivation(*front);
        });
    });
    if (auto* app = QCoreApplication::instance()) {
        // Credited directly: at quit there is no later event to run it in.
        m_observers << connect(app, &QCoreApplication::aboutToQuit, this, [this] { checkpoint(); });
    }

    if (const auto front = workspace.frontmostApplication())
        handleActivation(*front);

    m_flushTimer = new QTimer(this);
    m_flushTimer->setInterval(kFlushIntervalMsecs);
    connect(m_flushTimer, &QTimer::timeout, this, [this] {
        rollOverIfNewDay();
        checkpoint();
    });
    m_flushTimer->start();

    qCInfo(lcUsageTracker) << "MacUsageTracker started";
}

void MacUsageTracker::stop()
{
    if (!m_isRunning)
        return;
    if (m_flushTimer) {
        m_flushTimer->stop();
        m_flushTimer->deleteLater();
        m_flushTimer = nullptr;
    }
    // Credited while still counting, so the last seconds reach the store.
    checkpoint();
    m_currentBundleID.reset();
    m_currentStart.reset();
    for (const auto& connection : std::as_const(m_observers))
        disconnect(connection);
    m_observers.clear();
    setRunning(false);
}

void MacUsageTracker::load()
{
    const QDate today = localDay(platform::Clock::now());
    const auto storedDay = defaults().dateForKey(kDateKey);
    std::optional<QHash<QString, double>> totals;
    if (storedDay && localDay(*storedDay) == today) {
        if (const auto data = defaults().dataValue(kUsageKey)) {
            totals = decodeTotals(*data);
            if (!totals)
                keepAsideOnce(kUsageKey, QStringLiteral("not a JSON object of seconds"));
        }
    }
    // Only the counting tracker writes the day and the totals: a mirror that
    // stamped today over yesterday's totals would make the counting process
    // believe its own stale totals were today's.
    setUsageToday(totals.value_or(QHash<QString, double>()));
    m_day = today;

    if (const auto data = defaults().dataValue(kNamesKey)) {
        if (const auto names = decodeNames(*data))
            setBundleNames(*names);
        else
            keepAsideOnce(kNamesKey, QStringLiteral("not a JSON object of names"));
    }
}

void MacUsageTracker::flush()
{
    rollOverIfNewDay();
    if (!m_currentBundleID || !m_currentStart)
        return;
    credit(platform::Clock::now());
    m_currentBundleID.reset();
    m_currentStart.reset();
}

void MacUsageTracker::rollOverIfNewDay()
{
    const QDateTime now = platform::Clock::now();
    const QDate today = localDay(now);
    // The in-memory totals carry their own day: the stored day may have been
    // moved on by the other process without our totals being reset.
    if (m_day == today)
        return;
    setUsageToday({});
    if (m_currentStart)
        m_currentStart = now; // the time before midnight counts for neither day
    m_day = today;
    save();
}

QList<MacUsageTracker::TopApp> MacUsageTracker::topApps()
{
    rollOverIfNewDay();
    QHash<QString, double> totals = m_usageToday;
    if (m_currentBundleID && m_currentStart) {
        const double live = double(m_currentStart->msecsTo(platform::Clock::now())) / 1000.0;
        totals[*m_currentBundleID] += std::max(0.0, live);
    }
    QList<TopApp> result;
    for (auto it = totals.cbegin(); it != totals.cend(); ++it) {
        // Counted by an older version, this program's own time stays out.
        if (it.value() > kTopAppsMinimumSeconds && !MacAppBlocker::isOwnIdentity(it.key()))
            result.append({ it.key(), m_bundleNames.value(it.key(), it.key()), it.value() });
    }
    std::sort(result.begin(), result.end(), [](const TopApp& a, const TopApp& b) { return a.seconds > b.seconds; });
    return result;
}

QVariantList MacUsageTracker::topAppsList()
{
    QVariantList list;
    for (const TopApp& app : topApps())
        list.append(QVariantMap { { QStringLiteral("identity"), app.identity }, { QStringLiteral("name"), app.name },
            { QStringLiteral("seconds"), app.seconds } });
    return list;
}

void MacUsageTracker::handleActivation(const RunningApplication& app)
{
    rollOverIfNewDay();
    checkpoint();
    // The shield or the window in front is not an application's use.
    const auto identity = MacAppBlocker::isOwnProgram(app) ? std::nullopt : appIdentity(app);
    if (!identity) {
        // Nothing names it: no application is credited while it is in front.
        m_currentBundleID.reset();
        m_currentStart.reset();
        return;
    }
    m_currentBundleID = identity;
    m_currentStart = platform::Clock::now();
    if (!app.localizedName.isEmpty() && m_bundleNames.value(*identity) != app.localizedName) {
        QHash<QString, QString> names = m_bundleNames;
        names.insert(*identity, app.localizedName);
        setBundleNames(names);
    }
}

void MacUsageTracker::handleDeactivation()
{
    rollOverIfNewDay();
    checkpoint();
    m_currentBundleID.reset();
    m_currentStart.reset();
}

void MacUsageTracker::checkpoint()
{
    if (!m_currentBundleID || !m_currentStart)
        return;
    const QDateTime now = platform::Clock::now();
    // A step too short to credit stays in the period: dropping it at every
    // flush that comes soon after a switch would lose that time for good.
    if (credit(now))
        m_currentStart = now;
}

bool MacUsageTracker::credit(const QDateTime& now)
{
    const double elapsed = double(m_currentStart->msecsTo(now)) / 1000.0;
    if (elapsed <= kMinimumCreditSeconds)
        return false;
    QHash<QString, double> totals = m_usageToday;
    totals[*m_currentBundleID] += elapsed;
    setUsageToday(totals);
    save();
    return true;
}

void MacUsageTracker::save()
{
    // A tracker that is not counting only mirrors; writing would overwrite
    // the counting process's newer totals with older ones.
    if (!m_isRunning)
        return;
    QJsonObject totals;
    for (auto it = m_usageToday.cbegin(); it != m_usageToday.cend(); ++it)
        totals.insert(it.key(), it.value());
    QJsonObject names;
    for (auto it = m_bundleNames.cbegin(); it != m_bundleNames.cend(); ++it)
        names.insert(it.key(), it.value());
    // The day is written with its totals so the two always belong together.
    defaults().setDate(kDateKey, m_day.startOfDay());
    defaults().setData(kUsageKey, QJsonDocument(totals).toJson(QJsonDocument::Compact));
    defaults().setData(kNamesKey, QJsonDocument(names).toJson(QJsonDocument::Compact));
}

std::optional<QString> MacUsageTracker::appIdentity(const RunningApplication& app) const
{
    const QString& bundleID = app.bundleIdentifier;
    if (!bundleID.isEmpty() && bundleID != appidentities::kSafariWebAppID)
        return bundleID;
    const QList<BlocklistApp> known = MacProtectionEngine::shared().knownApps();
    if (!app.bundleLocation.isEmpty()) {
        const QString location = standardized(app.bundleLocation);
        for (const BlocklistApp& candidate : known) {
            if (!candidate.path.isEmpty() && standardized(candidate.path) == location)
                return candidate.id;
        }
    }
    if (const QString name = normalizedName(app.localizedName); !name.isEmpty()) {
        for (const BlocklistApp& candidate : known) {
            if (candidate.id.startsWith(appidentities::kSafariWebAppID) && normalizedName(candidate.name) == name)
                return candidate.id;
        }
    }
    if (!bundleID.isEmpty())
        return bundleID;
    // A program no desktop entry names counts as an application of its own.
    if (!app.executablePath.isEmpty())
        return app.executablePath;
    return std::nullopt;
}

QVariantMap MacUsageTracker::usageTodayMap() const
{
    QVariantMap map;
    for (auto it = m_usageToday.cbegin(); it != m_usageToday.cend(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

QVariantMap MacUsageTracker::bundleNamesMap() const
{
    QVariantMap map;
    for (auto it = m_bundleNames.cbegin(); it != m_bundleNames.cend(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

void MacUsageTracker::setUsageToday(const QHash<QString, double>& value)
{
    if (m_usageToday == value)
        return;
    m_usageToday = value;
    emit usageTodayChanged();
}

void MacUsageTracker::setBundleNames(const QHash<QString, QString>& value)
{
    if (m_bundleNames == value)
        return;
    m_bundleNames = value;
    emit bundleNamesChanged();
}

void MacUsageTracker::setRunning(bool running)
{
    if (m_isRunning == running)
        return;
    m_isRunning = running;
    emit isRunningChanged();
}

} // namespace enforcement
