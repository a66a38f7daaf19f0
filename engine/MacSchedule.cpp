/*
 * Works out when a weekly schedule of whole hours is open, when the block it causes ends and when
 * it next starts, and converts schedules to and from JSON. The time rules bring a moment into
 * local time and compare its weekday and hour, while localMoment goes the other way, from a date
 * and an hour to a real moment. Single schedules and lists are both read by scheduleFromJson,
 * which takes the blocklist's apps for entries that have no app ids of their own. One unreadable
 * schedule makes its whole list unreadable.
 */
#include "MacSchedule.h"

#include "Blocklist.h"
#include "BlocklistFolder.h"
#include "MacScheduleManager.h"

#include "platform/JsonDate.h"
#include "platform/UserDefaults.h"

#include <QJsonArray>
#include <QJsonValue>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

QDateTime localOf(const QDateTime& at) { return at.timeSpec() == Qt::LocalTime ? at : at.toLocalTime(); }

// The first moment on `date` at which the local clock reads `hour`:00:00.
// An hour the clock skips resolves to the first moment after the jump; an
// hour it repeats resolves to its first pass. None for hours outside 0–23.
std::optional<QDateTime> localMoment(const QDate& date, int hour)
{
    if (!date.isValid() || hour < 0 || hour > 23)
        return std::nullopt;
    const QTime wanted(hour, 0);
    QDateTime t(date, wanted, Qt::LocalTime);
    if (t.isValid()) {
        // Ask one and half an hour earlier: a repeated hour's first pass lies there.
        for (int back : { 3600, 1800 }) {
            // addSecs moves in absolute time, so the earlier moment shows the same wall time only
            // where the clock was set back in between. On an ordinary day 02:00 less an hour reads
            // 01:00, and t stands.
            const QDateTime earlier = t.addSecs(-back);
            if (earlier.date() == date && earlier.time() == wanted)
                return earlier;
        }
        return t;
    }
    // Skipped wall-clock time: the first minute that exists after it. Real
    // jumps last at most a few hours; give up beyond a day.
    for (int minutes = 1; minutes <= 24 * 60; ++minutes) {
        // Minutes from midnight of `date`, which may run into the next day: hour 2 reaches 03:00
        // at minutes = 60 (wall = 180), and hour 23 reaches 1440, which is 00:00 on the following
        // date.
        const int wall = hour * 60 + minutes;
        const QDate d = date.addDays(wall / (24 * 60));
        const QDateTime probe(d, QTime((wall / 60) % 24, wall % 60), Qt::LocalTime);
        if (probe.isValid())
            return probe;
    }
    return std::nullopt;
}

using LegacyApps = std::pair<QSet<QString>, QList<BlocklistApp>>;

// holdUntil, appBundleIDs and appsCache may be missing or null, but a value that is present and
// unreadable fails the whole schedule. Hours and weekdays may be any int here; hoursInRange and
// nextStart deal with values outside the day themselves. The caller owns legacyApps, so that the
// first entry needing it fills it for the later ones.
std::optional<MacSchedule> scheduleFromJson(const QJsonValue& value, std::optional<LegacyApps>& legacyApps)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    MacSchedule s;
    const auto id = uuidFromText(o.value("id"));
    const QJsonValue name = o.value("name");
    const auto start = schedulecodec::intFromJson(o.value("startHour"));
    const auto end = schedulecodec::intFromJson(o.value("endHour"));
    const auto days = schedulecodec::intSetFromJson(o.value("days"));
    if (!id || !name.isString() || !start || !end || !days)
        return std::nullopt;
    s.id = *id;
    s.name = name.toString();
    s.startHour = *start;
    s.endHour = *end;
    s.days = *days;

    const QJsonValue hold = o.value("holdUntil");
    if (!hold.isUndefined() && !hold.isNull()) {
        auto date = platform::JsonDate::fromJson(hold);
        if (!date)
            return std::nullopt;
        s.holdUntil = date->toUTC(); // compared every second: keep it free of zone look-ups
    }

    const QJsonValue ids = o.value("appBundleIDs");
    if (!ids.isUndefined() && !ids.isNull()) {
        const auto set = jsoncodec::stringSetFromJson(ids);
        if (!set)
            return std::nullopt;
        s.appBundleIDs = MacScheduleManager::sanitizedAppIDs(*set);
        const QJsonValue cache = o.value("appsCache");
        if (!cache.isUndefined() && !cache.isNull()) {
            const auto apps = BlocklistApp::listFromJson(cache);
            if (!apps)
                return std::nullopt;
            s.appsCache = *apps;
        }
    } else {
        // Stored before schedules had apps of their own: they block the blocklist's.
        if (!legacyApps)
            legacyApps = MacSchedule::legacyBlocklistApps();
        s.appBundleIDs = MacScheduleManager::sanitizedAppIDs(legacyApps->first);
        s.appsCache = legacyApps->second;
    }
    // Must come after appBundleIDs is final: both branches pass the ids through sanitizedAppIDs,
    // and the cache entry of an id dropped there has to go as well.
    s.trimAppsCache();
    return s;
}

} // namespace

namespace schedulecodec {

std::optional<int> intFromJson(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double d = value.toDouble();
    // The range is tested before the cast because converting a double that int cannot hold is
    // undefined behaviour. 9.0 passes, 9.5 does not.
    if (!std::isfinite(d) || d != std::floor(d) || d < double(std::numeric_limits<int>::min())
        || d > double(std::numeric_limits<int>::max()))
        return std::nullopt;
    return int(d);
}

std::optional<QSet<int>> intSetFromJson(const QJsonValue& value)
{
    if (!value.isArray())
        return std::nullopt;
    QSet<int> set;
    for (const QJsonValue& v : value.toArray()) {
        const auto i = intFromJson(v);
        if (!i)
            return std::nullopt;
        set.insert(*i);
    }
    return set;
}

} // namespace schedulecodec

int scheduleWeekday(const QDate& date)
{
    return date.dayOfWeek() % 7; // Qt counts Monday = 1 … Sunday = 7
}

// An overnight window is collected in two parts: 22 to 6 gives 22 and 23, then 0 to 5. Equal hours
// give an empty set, and the bounds are clipped to 0–23.
QSet<int> hoursInRange(int start, int end)
{
    QSet<int> hours;
    if (start < end) {
        for (int h = std::max(start, 0); h < std::min(end, 24); ++h)
            hours.insert(h);
    } else if (start > end) {
        for (int h = std::max(start, 0); h < 24; ++h)
            hours.insert(h);
        for (int h = 0; h < std::min(end, 24); ++h)
            hours.insert(h);
    }
    return hours;
}

bool hasHoursInRange(int start, int end) { return !hoursInRange(start, end).isEmpty(); }

bool MacSchedule::operator==(const MacSchedule& other) const
{
    return id == other.id && name == other.name && startHour == other.startHour && endHour == other.endHour
        && days == other.days && holdUntil == other.holdUntil && appBundleIDs == other.appBundleIDs
        && appsCache == other.appsCache;
}

// The weekday is that of the hour being asked about, not of the evening the window opened. With 22
// to 6 on Mondays only, Monday 00:00–06:00 and 22:00–24:00 are open, but Tuesday 02:00 is not.
// currentEnd relies on this rule. Equal start and end hours are never open.
bool MacSchedule::isActiveOn(int weekday, int hour) const
{
    if (!days.contains(weekday))
        return false;
    if (startHour < endHour)
        return startHour <= hour && hour < endHour;
    if (endHour < startHour)
        return hour >= startHour || hour < endHour;
    return false;
}

bool MacSchedule::isActive(const QDateTime& at) const
{
    const QDateTime local = localOf(at);
    return isActiveOn(scheduleWeekday(local.date()), local.time().hour());
}

bool MacSchedule::isRunning(const QDateTime& at) const { return (holdUntil && *holdUntil > at) || isActive(at); }

QDateTime MacSchedule::currentEnd(const QDateTime& after) const
{
    const bool active = isActive(after);
    // Only the hold keeps the schedule running here, so the closing hour has no bearing: for 9 to
    // 17, asked at 18:00 with a hold until 19:00, the answer is 19:00 and not 17:00 tomorrow.
    if (holdUntil && after < *holdUntil && !active)
        return *holdUntil;

    const QDateTime local = localOf(after);
    const QDate today = local.date();
    // In the evening part of an overnight window the block goes on past midnight only if the next
    // weekday is chosen too, since isActiveOn tests each day by itself. With 22 to 6 on Mondays
    // only, Monday 23:00 ends at Tuesday's start of day.
    if (endHour < startHour && local.time().hour() >= startHour) {
        const int next = (scheduleWeekday(today) + 1) % 7;
        if (!days.contains(next)) {
            const QDateTime midnight = today.addDays(1).startOfDay(Qt::LocalTime);
            return midnight.isValid() ? midnight : after.addSecs(86400);
        }
    }

    // Today's closing hour if it is still ahead, otherwise tomorrow's: for 22 to 6, 02:00 gives
    // 06:00 the same day, and 23:00 gives 06:00 the next.
    QDateTime candidate = localMoment(today, endHour).value_or(after);
    if (candidate <= after) {
        if (const auto tomorrow = localMoment(today.addDays(1), endHour))
            candidate = *tomorrow;
        else
            candidate = candidate.addDays(1);
    }
    if (holdUntil && *holdUntil > candidate)
        return *holdUntil;
    return candidate;
}

std::optional<QDateTime> MacSchedule::nextStart(const QDateTime& after) const
{
    if (startHour < 0 || startHour > 23 || days.isEmpty())
        return std::nullopt;
    const QDate base = localOf(after).date();
    // The loop has to reach the same weekday a week on: with Mondays at 9, asked on Monday at
    // 10:00, offset 0 has already passed and offset 7 is the answer.
    for (int offset = 0; offset <= 8; ++offset) {
        const auto t = localMoment(base.addDays(offset), startHour);
        if (!t)
            continue;
        // The weekday is taken from the resolved moment, because localMoment can move a skipped
        // hour onto the next date.
        if (days.contains(scheduleWeekday(t->date())) && *t > after)
            return t;
    }
    return std::nullopt;
}

QSet<int> MacSchedule::hours() const { return hoursInRange(startHour, endHour); }

// The three named sets must match exactly. Other choices are listed from Sunday on, so days 3 and
// 1 read "Mon Wed", and no days give an empty text.
QString MacSchedule::daysText() const
{
    if (days == QSet<int> { 0, 1, 2, 3, 4, 5, 6 })
        return QStringLiteral("Every day");
    if (days == QSet<int> { 1, 2, 3, 4, 5 })
        return QStringLiteral("Weekdays");
    if (days == QSet<int> { 0, 6 })
        return QStringLiteral("Weekends");
    static const char* const labels[] = { "Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat" };
    QStringList parts;
    for (int d = 0; d < 7; ++d)
        if (days.contains(d))
            parts << QString::fromLatin1(labels[d]);
    return parts.join(QLatin1Char(' '));
}

void MacSchedule::trimAppsCache()
{
    appsCache.removeIf([this](const BlocklistApp& app) { return !appBundleIDs.contains(app.id); });
}

// A missing or undecodable blocklist gives an empty pair instead of an error, so an older schedule
// still loads.
std::pair<QSet<QString>, QList<BlocklistApp>> MacSchedule::legacyBlocklistApps()
{
    const auto data = platform::UserDefaults::standard().dataValue(QStringLiteral("mac.blocklist.v1"));
    if (!data)
        return {};
    const auto blocklist = Blocklist::decode(*data);
    if (!blocklist)
        return {};
    return { blocklist->blockedAppBundleIDs, blocklist->blockedAppsCache };
}

QJsonObject MacSchedule::toJson() const
{
    // A QSet has no fixed iteration order; sorting makes equal day sets produce the same array.
    QList<int> sortedDays(days.begin(), days.end());
    std::sort(sortedDays.begin(), sortedDays.end());
    QJsonArray dayArray;
    for (int d : sortedDays)
        dayArray.append(d);
    QJsonObject o {
        { "id", uuidText(id) },
        { "name", name },
        { "startHour", startHour },
        { "endHour", endHour },
        { "days", dayArray },
        { "appBundleIDs", jsoncodec::stringsToJson(appBundleIDs) },
        { "appsCache", BlocklistApp::listToJson(appsCache) },
    };
    if (holdUntil)
        o.insert("holdUntil", platform::JsonDate::toJson(*holdUntil));
    return o;
}

std::optional<MacSchedule> MacSchedule::fromJson(const QJsonValue& value)
{
    // Starts empty on each call, so every older schedule read this way looks up the blocklist
    // again; decodeList shares one lookup.
    std::optional<LegacyApps> legacyApps;
    return scheduleFromJson(value, legacyApps);
}

QByteArray MacSchedule::encodeList(const QList<MacSchedule>& schedules)
{
    QJsonArray a;
    for (const auto& s : schedules)
        a.append(s.toJson());
    return jsoncodec::compact(a);
}

std::optional<QList<MacSchedule>> MacSchedule::decodeList(const QByteArray& data)
{
    const auto value = jsoncodec::parse(data);
    if (!value || !value->isArray())
        return std::nullopt;
    std::optional<LegacyApps> legacyApps; // read the blocklist at most once per list
    QList<MacSchedule> list;
    for (const QJsonValue& v : value->toArray()) {
        auto s = scheduleFromJson(v, legacyApps);
        if (!s)
            return std::nullopt;
        list.append(std::move(*s));
    }
    return list;
}
