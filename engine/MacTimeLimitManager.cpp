/*
 * Keeps daily limits per application and the seconds used today, both mirrored in the defaults
 * store beside the date the usage belongs to. New usage first passes a day check that clears old
 * counts, then is added, signalled and written. The limit test makes the same day check and puts
 * the current session on top of the recorded total. A reload adopts what is stored and writes
 * nothing.
 */
#include "MacTimeLimitManager.h"

#include "AppBlockerBridge.h"

#include "platform/Clock.h"
#include "platform/UserDefaults.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcTimeLimits, "com.quorvanel.MacTimeLimitManager")

namespace {

platform::UserDefaults& defaults() { return platform::UserDefaults::standard(); }

// Uses the first valid moment of the day, because in some time zones a clock change skips
// midnight.
QDateTime startOfToday() { return platform::Clock::now().date().startOfDay(); }

} // namespace

MacTimeLimitManager& MacTimeLimitManager::shared()
{
    static MacTimeLimitManager* instance = new MacTimeLimitManager();
    return *instance;
}

MacTimeLimitManager::MacTimeLimitManager()
{
    loadLimits();
    loadUsage();
}

void MacTimeLimitManager::loadLimits()
{
    // Missing and unreadable data both give an empty list here, while reloadFromDefaults keeps the
    // current limits when the data can't be decoded.
    const auto data = defaults().dataValue(kLimitsKey);
    const auto decoded = data ? AppTimeLimit::listFromJson(*data) : std::nullopt;
    const QList<AppTimeLimit> next = decoded.value_or(QList<AppTimeLimit> {});
    if (next != m_limits) {
        m_limits = next;
        emit limitsChanged();
    }
}

bool MacTimeLimitManager::storedDateIsToday() const
{
    const auto stored = defaults().dateForKey(kUsageDateKey);
    // Compares local calendar dates, not elapsed time: usage dated 23:59 is old two minutes later.
    // A missing date, or one in the future, also counts as not today.
    return stored && stored->toLocalTime().date() == platform::Clock::now().date();
}

std::optional<QHash<QString, double>> MacTimeLimitManager::storedUsage() const
{
    const auto data = defaults().dataValue(kUsageKey);
    if (!data)
        return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(*data);
    if (!doc.isObject())
        return std::nullopt;
    QHash<QString, double> usage;
    const QJsonObject o = doc.object();
    for (auto it = o.begin(); it != o.end(); ++it) {
        // One value that isn't a number rejects the whole map, so a partly read count is never
        // used.
        if (!it.value().isDouble())
            return std::nullopt;
        usage.insert(it.key(), it.value().toDouble());
    }
    return usage;
}

void MacTimeLimitManager::setUsage(const QHash<QString, double>& usage)
{
    if (usage == m_usageToday)
        return;
    m_usageToday = usage;
    emit usageTodayChanged();
}

void MacTimeLimitManager::loadUsage()
{
    if (storedDateIsToday()) {
        const auto usage = storedUsage();
        if (usage) {
            setUsage(*usage);
        } else {
            setUsage({});
            defaults().setDate(kUsageDateKey, startOfToday());
        }
        return;
    }
    setUsage({});
    defaults().setDate(kUsageDateKey, startOfToday());
    defaults().removeObject(kUsageKey);
}

void MacTimeLimitManager::rollOverIfNeeded()
{
    if (storedDateIsToday())
        return;
    setUsage({});
    defaults().setDate(kUsageDateKey, startOfToday());
    defaults().removeObject(kUsageKey);
    qCInfo(lcTimeLimits) << "Time-limit usage rolled over to new day";
}

void MacTimeLimitManager::persistUsage()
{
    QJsonObject o;
    for (auto it = m_usageToday.begin(); it != m_usageToday.end(); ++it)
        o.insert(it.key(), it.value());
    defaults().setData(kUsageKey, QJsonDocument(o).toJson(QJsonDocument::Compact));
}

void MacTimeLimitManager::addUsage(const QString& identity, double seconds)
{
    // Phrased as a negation so that NaN is refused as well; exactly 0.5 is also dropped.
    if (!(seconds > 0.5))
        return;
    // Must come before the addition. Otherwise the new seconds would join yesterday's total and be
    // wiped with it at the next day check.
    rollOverIfNeeded();
    m_usageToday[identity] = m_usageToday.value(identity, 0.0) + seconds;
    emit usageTodayChanged();
    persistUsage();
    if (isLimitReached(identity))
        qCInfo(lcTimeLimits).noquote()
            << QStringLiteral("%1 hit time limit — %2s used").arg(identity).arg(qint64(m_usageToday.value(identity)));
}

bool MacTimeLimitManager::isLimitReached(const QString& identity)
{
    // The blocker asks for every running application each second; only one
    // with a limit is worth the roll-over's look at the store.
    const auto it = std::find_if(
        m_limits.cbegin(), m_limits.cend(), [&](const AppTimeLimit& l) { return l.bundleID == identity; });
    if (it == m_limits.cend())
        return false;
    rollOverIfNeeded();
    double used = m_usageToday.value(identity, 0.0);
    const auto session = AppBlockerBridge::currentSession();
    if (session && session->first == identity)
        used += session->second;
    // A limit of 30 minutes is 1800 seconds: 1750 recorded plus a session of 60 gives 1810, so it
    // is reached. A limit of 0 is reached at once.
    return used >= double(it->minutesPerDay * 60);
}

// Limits are cleared only when their key is gone; a value that is present but unreadable leaves
// them alone.
void MacTimeLimitManager::reloadFromDefaults()
{
    if (const auto data = defaults().dataValue(kLimitsKey)) {
        if (const auto decoded = AppTimeLimit::listFromJson(*data); decoded && *decoded != m_limits) {
            m_limits = *decoded;
            emit limitsChanged();
        }
    } else if (!defaults().contains(kLimitsKey) && !m_limits.isEmpty()) {
        m_limits.clear();
        emit limitsChanged();
    }
    // An old date yields empty usage in memory only; resetting the stored date is left to
    // rollOverIfNeeded and loadUsage.
    const auto usage = storedDateIsToday() ? storedUsage() : std::nullopt;
    setUsage(usage.value_or(QHash<QString, double> {}));
}
