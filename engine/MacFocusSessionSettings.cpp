/*
 * Holds the daily app limit, the lengths of two cooldowns and the running blocking cooldown, each
 * as a field mirrored in the user defaults. Construction and reloadFromDefaults fill the fields
 * from the store. The daily limit commands first bring today's state up to date, then check the
 * rules, set the fields, write the store and announce the change. Stricter settings count at once,
 * while looser ones are refused or delayed. A command that returns a text was refused; an empty
 * result means it was accepted or had nothing to do.
 */
#include "MacFocusSessionSettings.h"

#include "AppIdentities.h"
#include "Blocklist.h"
#include "CountdownText.h"
#include "FocusSessionTicker.h"
#include "MacBlocklistManager.h"
#include "MacContentProtectionManager.h"
#include "MacProtectionEngine.h"
#include "MacScheduleManager.h"
#include "SettingsBroadcast.h"
#include "UsageSource.h"

#include "platform/Clock.h"
#include "platform/ServiceManagement.h"
#include "platform/UserDefaults.h"

#include <climits>
#include <cmath>

namespace {

// These texts are what a command returns when it refuses. The setting it was asked to change then
// stays as it was, though a due midnight rollover or lock may already have been applied.
const QString kStrictShorterCooldown
    = QStringLiteral("Can't make this cooldown shorter while Strict Mode is on. You can still make it longer.");
const QString kReachedRemoveApps = QStringLiteral(
    "You reached your daily limit — these apps stay blocked and unlock at midnight. You can't remove them until then.");
const QString kStrictRemoveApps
    = QStringLiteral("You can't remove apps from the daily limit while Strict Mode is active. You can still add more.");
const QString kStrictRaise = QStringLiteral("Daily limit can't be raised while Strict Mode is active.");
const QString kReachedRaise = QStringLiteral("You reached your daily limit — your apps stay blocked and unlock at "
                                             "midnight. You can't raise the limit until midnight.");
const QString kNoApps = QStringLiteral("Choose at least one app for the daily limit first.");
const QString kStrictTurnOff = QStringLiteral("Daily limit can't be turned off while Strict Mode is active.");
const QString kReachedTurnOff = QStringLiteral("You reached your daily limit — your apps stay blocked and unlock at "
                                               "midnight. You can't turn it off until midnight.");

platform::UserDefaults& defaults() { return platform::UserDefaults::standard(); }

// Milliseconds survive as the fraction: 1500 ms is stored as 1.5.
double epochSeconds(const QDateTime& date) { return double(date.toMSecsSinceEpoch()) / 1000.0; }

void storeEpochDate(const QString& key, const std::optional<QDateTime>& date)
{
    // No date is stored as a missing key, which readEpochDate reads back as none.
    if (date)
        defaults().setDouble(key, epochSeconds(*date));
    else
        defaults().removeObject(key);
}

// A positive stored integer that fits the field, else none.
std::optional<int> positiveInt(const QString& key)
{
    const qint64 v = defaults().integerForKey(key);
    // The range is checked before the cast, since a larger number would not keep its value as an
    // int.
    if (v <= 0 || v > INT_MAX)
        return std::nullopt;
    return int(v);
}

// A cooldown length: the stored value when above the floor, else the floor.
int cooldownLength(const QString& key, int floor)
{
    const qint64 v = defaults().integerForKey(key);
    // With a floor of 900, a stored 1800 is used as it is, while a stored 600 gives 900. A value
    // too large for an int also falls back to the floor.
    if (v > floor && v <= INT_MAX)
        return int(v);
    return floor;
}

// Compares calendar dates in local time, not a span of 24 hours: 23:59 and 00:01 two minutes later
// are different days.
bool sameLocalDay(const QDateTime& a, const QDateTime& b) { return a.toLocalTime().date() == b.toLocalTime().date(); }

QDateTime startOfLocalDay(const QDateTime& date)
{
    // startOfDay copes with zones whose midnight falls into a clock jump.
    return date.toLocalTime().date().startOfDay();
}

// A stored JSON array of strings. None when absent or undecodable; an
// undecodable value is moved aside first so no later save destroys it.
std::optional<QSet<QString>> readStringSet(const QString& key)
{
    if (!defaults().contains(key))
        return std::nullopt;
    if (const auto data = defaults().dataValue(key)) {
        if (const auto json = jsoncodec::parse(*data)) {
            if (auto set = jsoncodec::stringSetFromJson(*json))
                return set;
        }
    }
    defaults().keepAside(key, QStringLiteral("not a JSON array of strings"));
    return std::nullopt;
}

// Follows the same rules as readStringSet, but for app records: absent gives none, and an
// unreadable value is kept aside before none is returned.
std::optional<QList<BlocklistApp>> readAppList(const QString& key)
{
    if (!defaults().contains(key))
        return std::nullopt;
    if (const auto data = defaults().dataValue(key)) {
        if (const auto json = jsoncodec::parse(*data)) {
            if (auto apps = BlocklistApp::listFromJson(*json))
                return apps;
        }
    }
    defaults().keepAside(key, QStringLiteral("not a JSON array of apps"));
    return std::nullopt;
}

// The fallback covers values outside the table, which the store can hold because loading checks
// only their range and not whether they are a choice.
QString labelFor(const QList<MacFocusSessionSettings::Choice>& table, int value, const QString& fallback)
{
    for (const auto& c : table)
        if (c.value == value)
            return c.label;
    return fallback;
}

// The commands use this as their gate: a number that is not offered in the table is ignored.
bool isChoice(const QList<MacFocusSessionSettings::Choice>& table, int value)
{
    for (const auto& c : table)
        if (c.value == value)
            return true;
    return false;
}

// No value becomes an invalid QVariant, so a reader can tell it apart from a real zero.
template <typename T> QVariant optionalVariant(const std::optional<T>& value)
{
    return value ? QVariant::fromValue(*value) : QVariant();
}

QStringList sortedList(const QSet<QString>& set)
{
    // A QSet has no fixed order, so sorting makes equal sets give equal lists.
    QStringList list(set.begin(), set.end());
    list.sort();
    return list;
}

} // namespace

// ---- choice tables --------------------------------------------------------

const QList<MacFocusSessionSettings::Choice>& MacFocusSessionSettings::dailyLimitChoices()
{
    // Values are in minutes, unlike the two cooldown tables below, which are in seconds.
    static const QList<Choice> table {
        { QStringLiteral("15 minutes"), 15 },
        { QStringLiteral("30 minutes"), 30 },
        { QStringLiteral("45 minutes"), 45 },
        { QStringLiteral("1 hour"), 60 },
        { QStringLiteral("1.5 hours"), 90 },
        { QStringLiteral("2 hours"), 120 },
        { QStringLiteral("3 hours"), 180 },
        { QStringLiteral("4 hours"), 240 },
        { QStringLiteral("5 hours"), 300 },
        { QStringLiteral("6 hours"), 360 },
    };
    return table;
}

const QList<MacFocusSessionSettings::Choice>& MacFocusSessionSettings::blockingCooldownChoices()
{
    // Values are in seconds: 15 minutes is 15 * 60 = 900.
    static const QList<Choice> table {
        { QStringLiteral("15 minutes"), 900 },
        { QStringLiteral("30 minutes"), 1800 },
        { QStringLiteral("1 hour"), 3600 },
        { QStringLiteral("2 hours"), 7200 },
        { QStringLiteral("4 hours"), 14400 },
        { QStringLiteral("8 hours"), 28800 },
        { QStringLiteral("12 hours"), 43200 },
        { QStringLiteral("24 hours"), 86400 },
    };
    return table;
}

const QList<MacFocusSessionSettings::Choice>& MacFocusSessionSettings::protectionCooldownChoices()
{
    // Values are in seconds: 2 days is 2 * 86400 = 172800.
    static const QList<Choice> table {
        { QStringLiteral("24 hours"), 86400 },
        { QStringLiteral("2 days"), 172800 },
        { QStringLiteral("3 days"), 259200 },
        { QStringLiteral("4 days"), 345600 },
        { QStringLiteral("5 days"), 432000 },
        { QStringLiteral("6 days"), 518400 },
        { QStringLiteral("7 days"), 604800 },
    };
    return table;
}

// ---- construction ---------------------------------------------------------

MacFocusSessionSettings& MacFocusSessionSettings::shared()
{
    static MacFocusSessionSettings* instance = new MacFocusSessionSettings();
    return *instance;
}

MacFocusSessionSettings::MacFocusSessionSettings()
    : m_ticker(new FocusSessionTicker(*this))
{
    // Must be read before the app list, because loadDailyLimitApps seeds an empty list from the
    // blocklist only when the limit is on.
    m_dailyLimitEnabled = defaults().boolForKey(kEnabledKey);
    // An hour is the limit when nothing usable is stored.
    m_limitMinutes = positiveInt(kMinutesKey).value_or(60);
    loadDailyLimitApps();
    loadReachedDay();
    m_pendingTurnsOff = defaults().boolForKey(kPendingOffKey);
    m_pendingLimitMinutes = positiveInt(kPendingMinutesKey);
    m_pendingEffectiveDate = readEpochDate(kPendingDateKey);
    readBlockingUnlocksAt();
    m_appBlockingCooldownSeconds = cooldownLength(kAppDurationKey, kMinimumBlockingCooldownSeconds);
    m_protectionCooldownSeconds = cooldownLength(kProtectionDurationKey, kMinimumProtectionCooldownSeconds);
    loadPendingCooldowns();
    // Pending changes that fell due while the program was not running are applied before today's
    // usage is judged. Otherwise applyDueChanges below could lock apps under a limit that has
    // already been changed or turned off.
    applyDuePendingLimitChange();
    applyDuePendingCooldowns();
    const QDateTime now = platform::Clock::now();
    applyMidnightRollover(now);
    applyDueChanges(now);
    m_usedSecondsToday = usedSeconds(now);
}

// ---- persistence ----------------------------------------------------------

std::optional<QDateTime> MacFocusSessionSettings::readEpochDate(const QString& key)
{
    const auto type = defaults().typeOf(key);
    if (type == platform::UserDefaults::Type::None)
        return std::nullopt;
    // Both number kinds are accepted, since a whole number of seconds may be stored as an integer.
    if (type != platform::UserDefaults::Type::Integer && type != platform::UserDefaults::Type::Double) {
        // Any other kind of value is not a date of ours; keep it for a look
        // later instead of letting the next save overwrite it unseen.
        defaults().keepAside(key, QStringLiteral("not a number of seconds since 1970"));
        return std::nullopt;
    }
    const auto seconds = defaults().numberValue(key);
    // Zero, negative and non-finite numbers are treated as no date, but unlike values of another
    // kind they are not kept aside.
    if (!seconds || !std::isfinite(*seconds) || *seconds <= 0)
        return std::nullopt;
    return platform::UserDefaults::clampedDate(*seconds);
}

void MacFocusSessionSettings::readBlockingUnlocksAt()
{
    const auto stored = readEpochDate(kBlockingUnlockKey);
    if (!stored) {
        setBlockingUnlocksAtField(std::nullopt);
        return;
    }
    // A date equal to now has already run out. A finished cooldown is also removed from the store,
    // so that it is not read again on the next load.
    if (*stored > platform::Clock::now()) {
        setBlockingUnlocksAtField(stored);
    } else {
        setBlockingUnlocksAtField(std::nullopt);
        defaults().removeObject(kBlockingUnlockKey);
    }
}

void MacFocusSessionSettings::reloadFromDefaults()
{
    // The switch comes first here too, because loading the app list depends on it.
    setDailyLimitEnabledField(defaults().boolForKey(kEnabledKey));
    // A missing or unusable number leaves the present limit alone instead of going back to the 60
    // minutes used at construction.
    if (const auto minutes = positiveInt(kMinutesKey))
        setLimitMinutesField(*minutes);
    loadDailyLimitApps();
    loadReachedDay();
    const QDateTime now = platform::Clock::now();
    // The reached day just read may belong to an earlier date. Rolling over now keeps yesterday's
    // lock from counting today.
    applyMidnightRollover(now);
    setPendingTurnsOffField(defaults().boolForKey(kPendingOffKey));
    setPendingLimitMinutesField(positiveInt(kPendingMinutesKey));
    setPendingEffectiveDateField(readEpochDate(kPendingDateKey));
    readBlockingUnlocksAt();
    setAppBlockingCooldownSecondsField(cooldownLength(kAppDurationKey, kMinimumBlockingCooldownSeconds));
    setProtectionCooldownSecondsField(cooldownLength(kProtectionDurationKey, kMinimumProtectionCooldownSeconds));
    loadPendingCooldowns();
    // Comes last because the total depends on the switch and the app list loaded above.
    refreshUsedSecondsToday(now);
}

void MacFocusSessionSettings::loadDailyLimitApps()
{
    if (const auto ids = readStringSet(kDailyLimitAppsKey)) {
        setDailyLimitAppBundleIDsField(*ids);
    } else if (m_dailyLimitEnabled) {
        // An enabled limit without its own app list starts from the blocklist.
        if (const auto data = defaults().dataValue(MacBlocklistManager::kStorageKey)) {
            // Decodes the stored blocklist directly instead of asking its manager. A blocklist
            // that is unreadable or holds no apps seeds nothing.
            if (const auto blocklist = Blocklist::decode(*data);
                blocklist && !blocklist->blockedAppBundleIDs.isEmpty()) {
                setDailyLimitAppBundleIDsField(blocklist->blockedAppBundleIDs);
                setDailyLimitAppsCacheField(blocklist->blockedAppsCache);
                // Saved at once so that the limit has a list of its own from here on. Later edits
                // to the blocklist then no longer change which apps are limited.
                saveDailyLimitApps();
            }
        }
    }
    // The store is what counts: a list it no longer holds is no list.
    if (!defaults().contains(kDailyLimitAppsKey))
        setDailyLimitAppBundleIDsField({});
    if (const auto apps = readAppList(kDailyLimitAppsCacheKey))
        setDailyLimitAppsCacheField(*apps);
    else if (!defaults().contains(kDailyLimitAppsCacheKey))
        setDailyLimitAppsCacheField({});
}

void MacFocusSessionSettings::loadReachedDay()
{
    setDailyLimitReachedDayField(readEpochDate(kReachedDayKey));
    // A missing or unreadable set becomes empty. The reached day alone does not keep the limit
    // reached, because isDailyLimitReached asks for a locked app as well.
    setDailyLimitLockedAppIDsTodayField(readStringSet(kLockedTodayKey).value_or(QSet<QString>()));
}

void MacFocusSessionSettings::loadPendingCooldowns()
{
    setPendingAppBlockingSecondsField(positiveInt(kPendingAppKey));
    setPendingAppBlockingUntilField(readEpochDate(kPendingAppUntilKey));
    setPendingProtectionSecondsField(positiveInt(kPendingProtectionKey));
    setPendingProtectionUntilField(readEpochDate(kPendingProtectionUntilKey));
}

void MacFocusSessionSettings::saveDailyLimitApps()
{
    // The ids and the app records are written together, so the stored names and paths belong to
    // the stored ids.
    defaults().setData(kDailyLimitAppsKey, jsoncodec::compact(jsoncodec::stringsToJson(m_dailyLimitAppBundleIDs)));
    defaults().setData(kDailyLimitAppsCacheKey, jsoncodec::compact(BlocklistApp::listToJson(m_dailyLimitAppsCache)));
}

void MacFocusSessionSettings::saveReachedDay()
{
    storeEpochDate(kReachedDayKey, m_dailyLimitReachedDay);
    defaults().setData(kLockedTodayKey, jsoncodec::compact(jsoncodec::stringsToJson(m_dailyLimitLockedAppIDsToday)));
}

void MacFocusSessionSettings::clearPendingLimitChange()
{
    // A pending change is either a new limit or a turn-off, plus its date. All three parts go
    // together, in the fields and in the store, so that no date is left behind to act on a later
    // change.
    setPendingLimitMinutesField(std::nullopt);
    setPendingTurnsOffField(false);
    setPendingEffectiveDateField(std::nullopt);
    defaults().removeObject(kPendingMinutesKey);
    defaults().removeObject(kPendingOffKey);
    defaults().removeObject(kPendingDateKey);
}

void MacFocusSessionSettings::persistPendingCooldowns()
{
    // A pending length counts only together with its date. If either half is missing, both are
    // erased from the store and the fields, so callers can cancel a pair by emptying the fields
    // and calling this. The two cooldowns are handled independently.
    if (m_pendingAppBlockingSeconds && m_pendingAppBlockingUntil) {
        defaults().setInteger(kPendingAppKey, *m_pendingAppBlockingSeconds);
        defaults().setDouble(kPendingAppUntilKey, epochSeconds(*m_pendingAppBlockingUntil));
    } else {
        defaults().removeObject(kPendingAppKey);
        defaults().removeObject(kPendingAppUntilKey);
        setPendingAppBlockingSecondsField(std::nullopt);
        setPendingAppBlockingUntilField(std::nullopt);
    }
    if (m_pendingProtectionSeconds && m_pendingProtectionUntil) {
        defaults().setInteger(kPendingProtectionKey, *m_pendingProtectionSeconds);
        defaults().setDouble(kPendingProtectionUntilKey, epochSeconds(*m_pendingProtectionUntil));
    } else {
        defaults().removeObject(kPendingProtectionKey);
        defaults().removeObject(kPendingProtectionUntilKey);
        setPendingProtectionSecondsField(std::nullopt);
        setPendingProtectionUntilField(std::nullopt);
    }
}

void MacFocusSessionSettings::applyDuePendingCooldowns()
{
    const QDateTime now = platform::Clock::now();
    bool applied = false;
    if (m_pendingAppBlockingUntil && now >= *m_pendingAppBlockingUntil && m_pendingAppBlockingSeconds) {
        // The floor is applied again here because the pending number comes from the store, where
        // only its being positive was checked. With a floor of 900, a pending 600 becomes 900.
        const int length = std::max(*m_pendingAppBlockingSeconds, kMinimumBlockingCooldownSeconds);
        setAppBlockingCooldownSecondsField(length);
        defaults().setInteger(kAppDurationKey, length);
        // Emptying the pair here lets persistPendingCooldowns below erase its keys, so the same
        // change is not applied a second time.
        setPendingAppBlockingSecondsField(std::nullopt);
        setPendingAppBlockingUntilField(std::nullopt);
        applied = true;
    }
    if (m_pendingProtectionUntil && now >= *m_pendingProtectionUntil && m_pendingProtectionSeconds) {
        const int length = std::max(*m_pendingProtectionSeconds, kMinimumProtectionCooldownSeconds);
        setProtectionCooldownSecondsField(length);
        defaults().setInteger(kProtectionDurationKey, length);
        setPendingProtectionSecondsField(std::nullopt);
        setPendingProtectionUntilField(std::nullopt);
        applied = true;
    }
    // Each process applies the same stored pair on its own tick, so there is
    // nothing to announce.
    if (applied)
        persistPendingCooldowns();
}

bool MacFocusSessionSettings::needsEnforcerAgent() const
{
    const auto& engine = MacProtectionEngine::shared();
    // A saved schedule is reason enough, even when none is running now, and so is an enabled limit
    // that has not been reached.
    return engine.isStrictModeActive() || engine.isQuickBlockActive() || isAppBlockingHeld() || m_dailyLimitEnabled
        || !MacScheduleManager::shared().schedules().isEmpty();
}

// ---- daily limit ----------------------------------------------------------

QSet<QString> MacFocusSessionSettings::effectiveDailyLimitAppIDs() const
{
    // Filtered on each use and not only on saving, since a list loaded from the store or seeded
    // from the blocklist may still hold such ids.
    return m_dailyLimitAppBundleIDs - appidentities::neverBlockedIDs();
}

double MacFocusSessionSettings::usedSeconds(const QDateTime& now) const
{
    if (!m_dailyLimitEnabled)
        return 0;
    // The limit is shared by all listed apps and not counted for each one: with a limit of 60
    // minutes, 35 minutes in one app and 25 in another use it up.
    double sum = 0;
    for (const QString& id : effectiveDailyLimitAppIDs())
        sum += UsageSource::secondsIncludingLivePeriod(id, now);
    return sum;
}

double MacFocusSessionSettings::computeUsedSecondsToday() const { return usedSeconds(platform::Clock::now()); }

void MacFocusSessionSettings::refreshUsedSecondsToday(const QDateTime& now)
{
    const double used = usedSeconds(now);
    // Compares with the last value kept, so small steps add up: after two steps of 0.3 s the
    // difference is 0.6 and observers are told. Smaller changes do not signal.
    if (std::abs(used - m_usedSecondsToday) > 0.5)
        setUsedSecondsTodayField(used);
}

bool MacFocusSessionSettings::limitUsedUp(const QDateTime& now) const
{
    // Without any app the limit can't be used up, whatever its length. The product is taken in 64
    // bits because the stored minutes may be as large as an int allows. A limit of 60 is reached
    // at exactly 3600 seconds.
    return !effectiveDailyLimitAppIDs().isEmpty() && usedSeconds(now) >= double(qint64(m_limitMinutes) * 60);
}

bool MacFocusSessionSettings::isReachedDayToday() const
{
    return m_dailyLimitReachedDay && sameLocalDay(*m_dailyLimitReachedDay, platform::Clock::now());
}

// There are two ways to be reached: a lock recorded earlier today, or usage that is at the limit
// right now. The recorded lock keeps the answer true for the rest of the day even if the measured
// total later drops. The live check covers the time before a tick has recorded the lock.
bool MacFocusSessionSettings::isDailyLimitReached() const
{
    if (!m_dailyLimitEnabled)
        return false;
    if (isReachedDayToday() && !m_dailyLimitLockedAppIDsToday.isEmpty())
        return true;
    return limitUsedUp(platform::Clock::now());
}

bool MacFocusSessionSettings::shouldBlockForDailyLimit(const QString& bundleID) const
{
    if (!isDailyLimitReached())
        return false;
    if (appidentities::neverBlockedIDs().contains(bundleID))
        return false;
    // The locked set is asked as well as the current list, so an app locked today stays blocked
    // even if a reload brings in a list without it.
    return effectiveDailyLimitAppIDs().contains(bundleID) || m_dailyLimitLockedAppIDsToday.contains(bundleID);
}

// Gives the apps that setDailyLimitApps must not drop. Once the limit is reached that is today's
// locked apps and the current list; in Strict Mode it is the current list even before then. An
// empty set means any app may be removed.
QSet<QString> MacFocusSessionSettings::lockedDailyLimitAppIDs() const
{
    if (isDailyLimitReached())
        return m_dailyLimitLockedAppIDsToday | effectiveDailyLimitAppIDs();
    if (m_dailyLimitEnabled && isStrictModeActive())
        return effectiveDailyLimitAppIDs();
    return {};
}

void MacFocusSessionSettings::applyMidnightRollover(const QDateTime& now)
{
    // With no reached day, or one that is today, there is nothing to clear, so repeated calls
    // neither write nor announce anything.
    if (!m_dailyLimitReachedDay || sameLocalDay(*m_dailyLimitReachedDay, now))
        return;
    setDailyLimitReachedDayField(std::nullopt);
    setDailyLimitLockedAppIDsTodayField({});
    // Both keys go together, so no set of locked apps outlives the day it belongs to.
    defaults().removeObject(kReachedDayKey);
    defaults().removeObject(kLockedTodayKey);
    announceChange();
}

// Records today's lock once the usage is at the limit. The commands call it before they check
// their rules, so a limit used up since the last tick already counts against them.
void MacFocusSessionSettings::applyDueChanges(const QDateTime& now)
{
    applyMidnightRollover(now);
    if (!m_dailyLimitEnabled || !limitUsedUp(now))
        return;
    // The start of the day is stored and not the present time, so every call on the same day gives
    // the same value and the comparison below finds no change.
    const QDateTime day = startOfLocalDay(now);
    // The union means that a call can add locked apps but not release any; release comes with the
    // rollover.
    const QSet<QString> locked = m_dailyLimitLockedAppIDsToday | effectiveDailyLimitAppIDs();
    const bool changed = m_dailyLimitReachedDay != day || m_dailyLimitLockedAppIDsToday != locked;
    setDailyLimitReachedDayField(day);
    setDailyLimitLockedAppIDsTodayField(locked);
    if (changed) {
        saveReachedDay();
        announceChange();
    }
}

void MacFocusSessionSettings::applyDuePendingLimitChange()
{
    if (!m_pendingEffectiveDate || platform::Clock::now() < *m_pendingEffectiveDate)
        return;
    // A pending turn-off wins over a pending new length if both are stored.
    if (m_pendingTurnsOff) {
        setDailyLimitEnabledField(false);
        defaults().setBool(kEnabledKey, false);
    } else if (m_pendingLimitMinutes) {
        setLimitMinutesField(*m_pendingLimitMinutes);
        defaults().setInteger(kMinutesKey, *m_pendingLimitMinutes);
    }
    // Also runs when the date came with neither a length nor a turn-off, so a lone date does not
    // stay in the store.
    clearPendingLimitChange();
}

void MacFocusSessionSettings::seedDailyLimitAppsFromBlocklist()
{
    // A list the user already has is left alone; the blocklist is only a starting point for an
    // empty one.
    if (!m_dailyLimitAppBundleIDs.isEmpty())
        return;
    const QSet<QString> ids = MacBlocklistManager::shared().blocklist().blockedAppBundleIDs;
    if (ids.isEmpty())
        return;
    setDailyLimitAppBundleIDsField(ids);
    setDailyLimitAppsCacheField(MacProtectionEngine::shared().apps(ids));
    saveDailyLimitApps();
}

// Answers, without writing anything, whether the limit would have an app to act on after seeding.
// A list that is not empty is judged by itself, because seeding would skip it, even if it holds
// nothing but ids that are never blocked.
bool MacFocusSessionSettings::wouldHaveLimitApps() const
{
    if (!m_dailyLimitAppBundleIDs.isEmpty())
        return !effectiveDailyLimitAppIDs().isEmpty();
    const QSet<QString> seeded = MacBlocklistManager::shared().blocklist().blockedAppBundleIDs;
    return !(seeded - appidentities::neverBlockedIDs()).isEmpty();
}

std::optional<QString> MacFocusSessionSettings::setDailyLimitApps(const QList<BlocklistApp>& apps)
{
    const QDateTime now = platform::Clock::now();
    // Yesterday's lock must be gone before the check below, or it would refuse to remove apps
    // today. A limit used up since the last tick must in turn be recorded, so that its apps can't
    // slip out.
    applyMidnightRollover(now);
    applyDueChanges(now);

    const QSet<QString> excluded = appidentities::neverBlockedIDs();
    QList<BlocklistApp> kept;
    QSet<QString> ids;
    for (const BlocklistApp& app : apps) {
        // Ids that are never blocked are dropped quietly; the rest of the list is still accepted.
        if (excluded.contains(app.id))
            continue;
        kept.append(app);
        ids.insert(app.id);
    }

    // The new list must contain every locked app. With A and B locked, the list A, B, C passes,
    // while A, C is refused. With nothing locked, any list passes, an empty one included.
    if (!ids.contains(lockedDailyLimitAppIDs()))
        return isDailyLimitReached() ? kReachedRemoveApps : kStrictRemoveApps;

    setDailyLimitAppBundleIDsField(ids);
    setDailyLimitAppsCacheField(kept);
    saveDailyLimitApps();

    // Asked again because the new list changes the total: an app's use from earlier today now
    // counts. With a limit of 60 minutes and 50 used, adding an app that already has 15 makes 65
    // and locks the whole list.
    if (isDailyLimitReached()) {
        // An app added while the limit is used up is locked at once.
        setDailyLimitReachedDayField(startOfLocalDay(now));
        setDailyLimitLockedAppIDsTodayField(m_dailyLimitLockedAppIDsToday | effectiveDailyLimitAppIDs());
        saveReachedDay();
    } else {
        applyDueChanges(now);
    }

    // A limit without apps has nothing to act on, so emptying the list turns it off. Any pending
    // change goes too, since it belonged to the limit that has just ended.
    if (ids.isEmpty() && m_dailyLimitEnabled && !isStrictModeActive() && !isDailyLimitReached()) {
        setDailyLimitEnabledField(false);
        defaults().setBool(kEnabledKey, false);
        clearPendingLimitChange();
    }

    announceChange();
    runTickNow();
    return std::nullopt;
}

std::optional<QString> MacFocusSessionSettings::setDailyLimitMinutes(int minutes)
{
    // A number outside the table changes nothing and gives no text, so the caller can't tell it
    // from success.
    if (!isChoice(dailyLimitChoices(), minutes))
        return std::nullopt;
    const QDateTime now = platform::Clock::now();
    applyMidnightRollover(now);
    applyDueChanges(now);

    // While the limit is off, its length affects no app, so no rule is checked and no tick is
    // needed.
    if (!m_dailyLimitEnabled) {
        setLimitMinutesField(minutes);
        defaults().setInteger(kMinutesKey, minutes);
        announceChange();
        return std::nullopt;
    }

    // Raising loosens the limit, so Strict Mode and a limit already reached both refuse it. Strict
    // Mode is asked first and its text wins when both apply.
    if (minutes > m_limitMinutes) {
        if (isStrictModeActive())
            return kStrictRaise;
        if (isDailyLimitReached())
            return kReachedRaise;
        setLimitMinutesField(minutes);
        defaults().setInteger(kMinutesKey, minutes);
        clearPendingLimitChange();
    } else if (minutes == m_limitMinutes) {
        // Choosing the present value is no change: a pending change is left as it is, and nothing
        // is announced.
        return std::nullopt;
    } else {
        // Lowering is always allowed; a lower limit already used up locks now.
        setLimitMinutesField(minutes);
        defaults().setInteger(kMinutesKey, minutes);
        clearPendingLimitChange();
        // With 45 minutes used, going from 60 to 30 is already past the new limit, so the apps are
        // locked within this call.
        applyDueChanges(now);
    }

    announceChange();
    runTickNow();
    return std::nullopt;
}

std::optional<QString> MacFocusSessionSettings::setDailyLimitEnabled(bool on)
{
    const QDateTime now = platform::Clock::now();
    if (on) {
        // Refuse before seeding so a refused command leaves the store as it was.
        if (!wouldHaveLimitApps())
            return kNoApps;
        seedDailyLimitAppsFromBlocklist();
        // Checked again on the list that really resulted, because seeding takes its ids from the
        // blocklist as it is at that moment.
        if (effectiveDailyLimitAppIDs().isEmpty())
            return kNoApps;
        // A turn-off still pending from before would otherwise switch the limit off again on its
        // date.
        clearPendingLimitChange();
        setDailyLimitEnabledField(true);
        defaults().setBool(kEnabledKey, true);
        // Today's usage may already be past the limit. The apps are then locked as the limit comes
        // on, without waiting for the next tick.
        applyDueChanges(now);
        announceChange();
    } else {
        // Turning off what is already off succeeds without a check, a write or an announcement.
        if (!m_dailyLimitEnabled)
            return std::nullopt;
        applyMidnightRollover(now);
        // Runs before the refusals, so a limit that was used up a moment ago counts as reached and
        // can't be turned off.
        applyDueChanges(now);
        if (isStrictModeActive())
            return kStrictTurnOff;
        if (isDailyLimitReached())
            return kReachedTurnOff;
        setDailyLimitEnabledField(false);
        defaults().setBool(kEnabledKey, false);
        clearPendingLimitChange();
        announceChange();
    }
    runTickNow();
    return std::nullopt;
}

std::optional<QString> MacFocusSessionSettings::turnOnDailyLimit(int minutes)
{
    if (!isChoice(dailyLimitChoices(), minutes))
        return std::nullopt;
    // With the limit already on this would be a way round the rules on
    // raising it, so it goes through the same checks as any change of value.
    if (m_dailyLimitEnabled)
        return setDailyLimitMinutes(minutes);
    if (!wouldHaveLimitApps())
        return kNoApps;
    seedDailyLimitAppsFromBlocklist();
    if (effectiveDailyLimitAppIDs().isEmpty())
        return kNoApps;
    clearPendingLimitChange();
    // The new length is set before applyDueChanges below, which must judge today's usage by it and
    // not by the previous limit.
    setLimitMinutesField(minutes);
    setDailyLimitEnabledField(true);
    defaults().setInteger(kMinutesKey, minutes);
    defaults().setBool(kEnabledKey, true);
    applyDueChanges(platform::Clock::now());
    announceChange();
    runTickNow();
    return std::nullopt;
}

void MacFocusSessionSettings::persistPendingLimitChange()
{
    clearPendingLimitChange();
    announceChange();
}

QString MacFocusSessionSettings::dailyLimitLabel() const
{
    // A length that is not in the table is shown as a plain number: 50 gives "50m".
    return labelFor(dailyLimitChoices(), m_limitMinutes, QString::number(m_limitMinutes) + QLatin1Char('m'));
}

// ---- cooldowns and holds --------------------------------------------------

QString MacFocusSessionSettings::blockingCooldownLabel() const
{
    return labelFor(blockingCooldownChoices(), m_appBlockingCooldownSeconds, QStringLiteral("15 minutes"));
}

QString MacFocusSessionSettings::protectionCooldownLabel() const
{
    return labelFor(protectionCooldownChoices(), m_protectionCooldownSeconds, QStringLiteral("24 hours"));
}

std::optional<QString> MacFocusSessionSettings::setBlockingCooldown(int seconds)
{
    if (!isChoice(blockingCooldownChoices(), seconds))
        return std::nullopt;
    const int current = m_appBlockingCooldownSeconds;
    const int value = std::max(seconds, kMinimumBlockingCooldownSeconds);
    // Going from 4 hours to 1 hour stores 3600 as pending, due 14400 seconds from now; until then
    // the 4 hours still count. Asking for a shorter length again replaces the pending one and
    // starts that wait over.
    if (value < current) {
        if (isStrictModeActive())
            return kStrictShorterCooldown;
        // A shorter cooldown only counts after one full period of the current one.
        setPendingAppBlockingSecondsField(value);
        setPendingAppBlockingUntilField(platform::Clock::now().addSecs(current));
        persistPendingCooldowns();
    } else {
        // Applies to the present length as well as to longer ones, so choosing the current value
        // again is a way to withdraw a pending shorter one. persistPendingCooldowns erases the
        // emptied pair from the store.
        setAppBlockingCooldownSecondsField(value);
        defaults().setInteger(kAppDurationKey, value);
        setPendingAppBlockingSecondsField(std::nullopt);
        setPendingAppBlockingUntilField(std::nullopt);
        persistPendingCooldowns();
    }
    broadcastSettingsChanged();
    return std::nullopt;
}

// Works like setBlockingCooldown, with its own table, floor and keys. Going from 7 days to 1 day
// takes effect after the 7 days have passed.
std::optional<QString> MacFocusSessionSettings::setProtectionCooldown(int seconds)
{
    if (!isChoice(protectionCooldownChoices(), seconds))
        return std::nullopt;
    const int current = m_protectionCooldownSeconds;
    const int value = std::max(seconds, kMinimumProtectionCooldownSeconds);
    if (value < current) {
        if (isStrictModeActive())
            return kStrictShorterCooldown;
        setPendingProtectionSecondsField(value);
        setPendingProtectionUntilField(platform::Clock::now().addSecs(current));
        persistPendingCooldowns();
    } else {
        setProtectionCooldownSecondsField(value);
        defaults().setInteger(kProtectionDurationKey, value);
        setPendingProtectionSecondsField(std::nullopt);
        setPendingProtectionUntilField(std::nullopt);
        persistPendingCooldowns();
    }
    broadcastSettingsChanged();
    return std::nullopt;
}

// Drops the changes still waiting to loosen a rule, both the daily limit's and the two cooldowns'.
// The lengths in force stay as they are. It sends no broadcast of its own.
void MacFocusSessionSettings::cancelPendingRelaxations()
{
    clearPendingLimitChange();
    setPendingAppBlockingSecondsField(std::nullopt);
    setPendingAppBlockingUntilField(std::nullopt);
    setPendingProtectionSecondsField(std::nullopt);
    setPendingProtectionUntilField(std::nullopt);
    persistPendingCooldowns();
}

// True means that a cooldown is running when this returns, whether it was started now or earlier.
// False means that Strict Mode refused it.
bool MacFocusSessionSettings::startBlockingCooldown()
{
    if (isStrictModeActive())
        return false;
    const QDateTime now = platform::Clock::now();
    if (m_blockingUnlocksAt && *m_blockingUnlocksAt > now)
        return true; // a running cooldown is neither restarted nor extended
    const QDateTime unlocksAt = now.addSecs(m_appBlockingCooldownSeconds);
    setBlockingUnlocksAtField(unlocksAt);
    // The date is stored before the agent is registered and the change is broadcast, so that
    // whoever reacts by reading the store finds it there.
    storeEpochDate(kBlockingUnlockKey, unlocksAt);
    registerEnforcerAgent();
    broadcastSettingsChanged();
    runTickNow();
    return true;
}

// Ends the cooldown at once, whether or not its date has passed. Without one there is nothing to
// write or announce.
void MacFocusSessionSettings::clearBlockingCooldown()
{
    if (!m_blockingUnlocksAt)
        return;
    setBlockingUnlocksAtField(std::nullopt);
    defaults().removeObject(kBlockingUnlockKey);
    broadcastSettingsChanged();
    runTickNow();
}

// Either a running cooldown or a reached daily limit holds the apps. A cooldown whose date has
// passed no longer counts, even before a tick has removed it.
bool MacFocusSessionSettings::isAppBlockingHeld() const
{
    if (m_blockingUnlocksAt && *m_blockingUnlocksAt > platform::Clock::now())
        return true;
    return isDailyLimitReached();
}

bool MacFocusSessionSettings::isAdultSiteProtectionOn() { return MacContentProtectionManager::shared().isEnabled(); }

// One reason is enough. A saved schedule or an enabled limit counts even when it blocks nothing at
// the moment.
bool MacFocusSessionSettings::hasAnythingToProtect() const
{
    const Blocklist& blocklist = MacBlocklistManager::shared().blocklist();
    if (!blocklist.blockedAppBundleIDs.isEmpty() || !blocklist.customDomains.isEmpty())
        return true;
    if (!blocklist.blockedCategories.isEmpty())
        return true;
    if (isAdultSiteProtectionOn())
        return true;
    if (!MacScheduleManager::shared().schedules().isEmpty())
        return true;
    if (MacProtectionEngine::shared().isQuickBlockActive())
        return true;
    return m_dailyLimitEnabled;
}

QStringList MacFocusSessionSettings::strictModeLockSummary(int days) const
{
    const auto& engine = MacProtectionEngine::shared();
    const qsizetype scheduleCount = MacScheduleManager::shared().schedules().size();
    QStringList lines;
    // Only 1 takes the singular: 1 gives "1 day", 7 gives "7 days".
    const QString span = days == 1 ? QStringLiteral("1 day") : QString::number(days) + QStringLiteral(" days");
    // "For 1 day, …", "For 7 days, …": the length reads as a plain span.
    lines << QStringLiteral("For ") + span
            + QStringLiteral(", existing schedules, blocks, and rules can't be deleted, shortened, turned off, or have "
                             "apps removed. You can still create new schedules, add apps, or make blocks longer.");
    // Both the state and an end date are needed, because the line counts down to that date.
    // Without a running block, the line saying it is off appears only when there are no schedules
    // either.
    if (engine.isQuickBlockActive() && engine.quickBlockEndDate()) {
        lines << QStringLiteral("Block now: ") + countdownText(*engine.quickBlockEndDate(), platform::Clock::now())
                + QStringLiteral(" left (can't be turned off or shortened)");
    } else if (scheduleCount == 0) {
        lines << QStringLiteral("Block now: off (you can still start one)");
    }
    if (scheduleCount > 0)
        lines << QStringLiteral("Schedules: ") + QString::number(scheduleCount)
                + QStringLiteral(" saved (can't be deleted or shortened; you can still add apps, extend, or create new "
                                 "ones)");
    else
        lines << QStringLiteral("Schedule: none (you can still create new schedules)");
    lines << (isAdultSiteProtectionOn() ? QStringLiteral("Adult sites: on (can't be turned off)")
                                        : QStringLiteral("Adult sites: off (you can still turn them on)"));
    if (m_dailyLimitEnabled)
        lines << QStringLiteral("Daily limit: ") + dailyLimitLabel()
                + QStringLiteral(" (can't be turned off, raised, or have apps removed)");
    else
        lines << QStringLiteral("Daily limit: off (you can still turn it on)");
    lines << QStringLiteral("Blocking cooldown: ") + blockingCooldownLabel()
            + QStringLiteral(" (can't be made shorter)");
    lines << QStringLiteral("Protection cooldown: ") + protectionCooldownLabel()
            + QStringLiteral(" (can't be made shorter)");
    return lines;
}

// ---- ticker and enforcer coordination -------------------------------------

void MacFocusSessionSettings::start() { m_ticker->start(true); }

void MacFocusSessionSettings::startWithExternalTicker() { m_ticker->start(false); }

void MacFocusSessionSettings::tick() { m_ticker->tick(); }

void MacFocusSessionSettings::handleSettingsChanged(const QString& senderObject)
{
    m_ticker->handleSettingsChanged(senderObject);
}

void MacFocusSessionSettings::reloadAllSharedState() { m_ticker->reloadAllSharedState(); }

// Ends the cooldown on time, at or after its date; before that it does nothing. Apart from
// clearing the field and the key, it has the engine drop stale manual apps, which
// clearBlockingCooldown does not do.
void MacFocusSessionSettings::endBlockingCooldownIfDue(const QDateTime& now)
{
    if (!m_blockingUnlocksAt || now < *m_blockingUnlocksAt)
        return;
    setBlockingUnlocksAtField(std::nullopt);
    defaults().removeObject(kBlockingUnlockKey);
    MacProtectionEngine::shared().clearStaleManualApps();
    broadcastSettingsChanged();
}

void MacFocusSessionSettings::registerEnforcerAgent() { platform::ServiceManagement::registerEnforcerAgent(); }

// Joins what decides the present hold into one string, so that two moments can be compared by
// text. Locked apps go in by number, not by id, and the unlock time is written with three
// decimals, or as 0.000 without a cooldown. With two apps locked by the daily limit, no cooldown
// and the engine active it reads "true-true-2-0.000-true-true".
QString MacFocusSessionSettings::holdSignature() const
{
    const auto flag = [](bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); };
    return QStringList { flag(isAppBlockingHeld()), flag(isDailyLimitReached()),
        QString::number(m_dailyLimitLockedAppIDsToday.size()),
        QString::number(m_blockingUnlocksAt ? epochSeconds(*m_blockingUnlocksAt) : 0.0, 'f', 3),
        flag(m_dailyLimitEnabled), flag(MacProtectionEngine::shared().shouldBeActive()) }
        .join(QLatin1Char('-'));
}

// ---- helpers --------------------------------------------------------------

void MacFocusSessionSettings::announceChange()
{
    // Skipped while reloading what the other process announced.
    broadcastSettingsChanged();
}

void MacFocusSessionSettings::runTickNow() { m_ticker->tickNow(); }

bool MacFocusSessionSettings::isStrictModeActive() const { return MacProtectionEngine::shared().isStrictModeActive(); }

QStringList MacFocusSessionSettings::dailyLimitAppBundleIDList() const { return sortedList(m_dailyLimitAppBundleIDs); }

QStringList MacFocusSessionSettings::dailyLimitLockedAppIDList() const
{
    return sortedList(m_dailyLimitLockedAppIDsToday);
}

QVariant MacFocusSessionSettings::dailyLimitReachedDayVariant() const
{
    return optionalVariant(m_dailyLimitReachedDay);
}
QVariant MacFocusSessionSettings::pendingLimitMinutesVariant() const { return optionalVariant(m_pendingLimitMinutes); }
QVariant MacFocusSessionSettings::pendingEffectiveDateVariant() const
{
    return optionalVariant(m_pendingEffectiveDate);
}
QVariant MacFocusSessionSettings::blockingUnlocksAtVariant() const { return optionalVariant(m_blockingUnlocksAt); }
QVariant MacFocusSessionSettings::pendingAppBlockingSecondsVariant() const
{
    return optionalVariant(m_pendingAppBlockingSeconds);
}
QVariant MacFocusSessionSettings::pendingAppBlockingUntilVariant() const
{
    return optionalVariant(m_pendingAppBlockingUntil);
}
QVariant MacFocusSessionSettings::pendingProtectionSecondsVariant() const
{
    return optionalVariant(m_pendingProtectionSeconds);
}
QVariant MacFocusSessionSettings::pendingProtectionUntilVariant() const
{
    return optionalVariant(m_pendingProtectionUntil);
}

// Field setters: observers hear only of real changes.
#define QV_FOCUS_SETTER(Name, Type, member, signal)                                                                    \
    void MacFocusSessionSettings::Name(Type value)                                                                     \
    {                                                                                                                  \
        if (member == value)                                                                                           \
            return;                                                                                                    \
        member = value;                                                                                                \
        emit signal();                                                                                                 \
    }

// Each use expands into one setter. The field is changed before the signal is sent, so a slot that
// reads it back sees the new value. The setters do not touch the store, so a caller that wants the
// value kept must write its key as well.
QV_FOCUS_SETTER(setDailyLimitEnabledField, bool, m_dailyLimitEnabled, dailyLimitEnabledChanged)
QV_FOCUS_SETTER(setLimitMinutesField, int, m_limitMinutes, limitMinutesChanged)
QV_FOCUS_SETTER(
    setDailyLimitAppBundleIDsField, const QSet<QString>&, m_dailyLimitAppBundleIDs, dailyLimitAppBundleIDsChanged)
QV_FOCUS_SETTER(
    setDailyLimitAppsCacheField, const QList<BlocklistApp>&, m_dailyLimitAppsCache, dailyLimitAppsCacheChanged)
QV_FOCUS_SETTER(
    setDailyLimitReachedDayField, const std::optional<QDateTime>&, m_dailyLimitReachedDay, dailyLimitReachedDayChanged)
QV_FOCUS_SETTER(setDailyLimitLockedAppIDsTodayField, const QSet<QString>&, m_dailyLimitLockedAppIDsToday,
    dailyLimitLockedAppIDsTodayChanged)
QV_FOCUS_SETTER(setPendingLimitMinutesField, std::optional<int>, m_pendingLimitMinutes, pendingLimitMinutesChanged)
QV_FOCUS_SETTER(setPendingTurnsOffField, bool, m_pendingTurnsOff, pendingTurnsOffChanged)
QV_FOCUS_SETTER(
    setPendingEffectiveDateField, const std::optional<QDateTime>&, m_pendingEffectiveDate, pendingEffectiveDateChanged)
QV_FOCUS_SETTER(setUsedSecondsTodayField, double, m_usedSecondsToday, usedSecondsTodayChanged)
QV_FOCUS_SETTER(
    setBlockingUnlocksAtField, const std::optional<QDateTime>&, m_blockingUnlocksAt, blockingUnlocksAtChanged)
QV_FOCUS_SETTER(
    setAppBlockingCooldownSecondsField, int, m_appBlockingCooldownSeconds, appBlockingCooldownSecondsChanged)
QV_FOCUS_SETTER(setProtectionCooldownSecondsField, int, m_protectionCooldownSeconds, protectionCooldownSecondsChanged)
QV_FOCUS_SETTER(setPendingAppBlockingSecondsField, std::optional<int>, m_pendingAppBlockingSeconds,
    pendingAppBlockingSecondsChanged)
QV_FOCUS_SETTER(setPendingAppBlockingUntilField, const std::optional<QDateTime>&, m_pendingAppBlockingUntil,
    pendingAppBlockingUntilChanged)
QV_FOCUS_SETTER(
    setPendingProtectionSecondsField, std::optional<int>, m_pendingProtectionSeconds, pendingProtectionSecondsChanged)
QV_FOCUS_SETTER(setPendingProtectionUntilField, const std::optional<QDateTime>&, m_pendingProtectionUntil,
    pendingProtectionUntilChanged)

#undef QV_FOCUS_SETTER
