/*
 * Supplies the progress screen with the streak, its house, the quote, the usage rows and the
 * calendar. Changes in the blocklist, usage, user or local profile, and a repeating timer, all
 * lead to refresh(), which takes one new moment, passes it to the calendar and emits refreshed().
 * The other values are computed when read, from the shared managers and that stored moment. Usage
 * rows are filtered and scaled first, then matched to a known app for their icon.
 */
#include "ProgressViewModel.h"

#include "ProgressCalendarModel.h"
#include "StreakRules.h"

#include "account/MacAppState.h"
#include "account/MacLocalProfile.h"
#include "account/UserManager.h"
#include "enforcement/MacUsageTracker.h"
#include "engine/AppIdentities.h"
#include "engine/HouseStage.h"
#include "engine/MacBlocklistManager.h"
#include "engine/WinterSeason.h"
#include "platform/Clock.h"
#include "platform/DesktopEntry.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <QVariantMap>

#include <algorithm>
#include <cmath>
#include <limits>

ProgressViewModel::ProgressViewModel(QObject* parent)
    : QObject(parent)
    , m_calendar(new ProgressCalendarModel(this))
    , m_now(platform::Clock::now())
{
    m_timer.setInterval(kRefreshMsecs);
    connect(&m_timer, &QTimer::timeout, this, &ProgressViewModel::refresh);
    m_timer.start();
    auto& blocklist = MacBlocklistManager::shared();
    connect(&blocklist, &MacBlocklistManager::blocklistChanged, this, &ProgressViewModel::refresh);
    connect(&blocklist, &MacBlocklistManager::installedAppsChanged, this, &ProgressViewModel::refresh);
    auto& usage = enforcement::MacUsageTracker::shared();
    connect(&usage, &enforcement::MacUsageTracker::usageTodayChanged, this, &ProgressViewModel::refresh);
    connect(&usage, &enforcement::MacUsageTracker::bundleNamesChanged, this, &ProgressViewModel::refresh);
    // The user manager's shared object is touched only where the process has one.
    if (UserManager::isAvailableInThisProcess())
        connect(&UserManager::shared(), &UserManager::currentUserChanged, this, &ProgressViewModel::refresh);
    connect(&MacLocalProfile::shared(), &MacLocalProfile::localReasonChanged, this, &ProgressViewModel::refresh);
    connect(&MacLocalProfile::shared(), &MacLocalProfile::hasPendingSyncChanged, this, &ProgressViewModel::refresh);
    // The calendar already took its own time when it was made, so only the user is missing until
    // the first refresh.
    m_calendar->setUser(currentUser());
}

ProgressViewModel::~ProgressViewModel() = default;

QObject* ProgressViewModel::appStateObject() const { return m_appState.get(); }

void ProgressViewModel::setAppStateObject(QObject* state) { setAppState(qobject_cast<MacAppState*>(state)); }

void ProgressViewModel::setAppState(MacAppState* state)
{
    // The callback given to the link also ends in refresh(). If set() returns false, neither the
    // signal nor the refresh below happens.
    if (!m_appState.set(state, this, [this] { refresh(); }))
        return;
    emit appStateChanged();
    refresh();
}

void ProgressViewModel::refresh()
{
    // The moment is taken first and refreshed() comes last, so whoever reacts to the signal reads
    // a streak and a calendar based on the same time.
    m_now = platform::Clock::now();
    m_calendar->setNow(m_now);
    m_calendar->setUser(currentUser());
    emit refreshed();
}

std::optional<User> ProgressViewModel::currentUser() const { return m_appState.currentUser(); }

// Uses the stored moment rather than the clock, so the streak cannot move ahead of the calendar
// between two refreshes.
int ProgressViewModel::streakDays() const { return streakrules::streakDays(currentUser(), m_now); }

QString ProgressViewModel::houseName() const { return houseImageName(streakDays()); }

QString ProgressViewModel::houseImage() const { return seasonalHouseImageName(houseName(), std::nullopt, m_now); }

// The leading :: is needed because this method hides the free function of the same name.
int ProgressViewModel::houseStage() const { return ::houseStage(houseName()); }

QString ProgressViewModel::quote() const
{
    return streakrules::quoteText(MacLocalProfile::shared().effectiveReason(currentUser()));
}

// Expects the entries longest first: the order is kept, and the first one that is not a system
// process sets the scale for the bars. Times of 7200 and 1800 seconds give ratios of 1 and 0.25.
QList<ProgressViewModel::UsageRow> ProgressViewModel::topUsageRows(
    const QList<UsageEntry>& entries, const QSet<QString>& blocklistIDs)
{
    QList<UsageEntry> kept;
    for (const UsageEntry& e : entries) {
        // Skipped before counting, so system processes do not use up any of the kTopRows places.
        if (appidentities::isSystemProcess(e.bundleID, e.name))
            continue;
        kept << e;
        if (kept.size() == kTopRows)
            break;
    }
    const double longest = kept.isEmpty() ? 1.0 : kept.first().seconds;
    QList<UsageRow> rows;
    for (const UsageEntry& e : kept) {
        double ratio = 0;
        // If the first row has no time, every ratio stays 0 instead of dividing by zero.
        if (longest > 0) {
            ratio = e.seconds / longest;
            // NaN is tested separately because clamp() would let it through. The clamp caps a
            // later row that is longer than the first.
            ratio = std::isnan(ratio) ? 0.0 : std::clamp(ratio, 0.0, 1.0);
        }
        rows << UsageRow { e.bundleID, e.name, e.seconds, ratio, blocklistIDs.contains(e.bundleID) };
    }
    return rows;
}

QString ProgressViewModel::usageTimeText(double seconds)
{
    if (!std::isfinite(seconds))
        seconds = 0;
    // Limited before the cast, since converting a double outside the integer's range is undefined.
    const qint64 s = qint64(
        std::clamp(seconds, double(std::numeric_limits<qint32>::min()), double(std::numeric_limits<qint32>::max())));
    // Seconds are dropped, not rounded: 59 gives "0m", and 3725 gives "1h 2m".
    const qint64 minutes = (s % 3600) / 60;
    if (s < 3600)
        return QString::number(minutes) + QLatin1Char('m');
    return QString::number(s / 3600) + QStringLiteral("h ") + QString::number(minutes) + QLatin1Char('m');
}

double ProgressViewModel::horizontalMargin(double width)
{
    // The margin grows evenly from 32 at width 900 to 64 at 1600 and stays there; 1250 gives 48.
    // Narrower widths, and NaN, which fails the comparison, get 32.
    const double x = (width - 900.0) / 700.0;
    return x >= 0 ? 32.0 + 32.0 * std::min(x, 1.0) : 32.0;
}

std::optional<BlocklistApp> ProgressViewModel::resolvedApp(const QString& bundleID, const QString& name)
{
    const auto& manager = MacBlocklistManager::shared();
    // Sources are tried in order and the first match wins: an installed app comes before the
    // blocked apps' cache, and that before the apps in custom folders.
    for (const BlocklistApp& a : manager.installedApps())
        if (a.id == bundleID)
            return a;
    const Blocklist& list = manager.blocklist();
    for (const BlocklistApp& a : list.blockedAppsCache)
        if (a.id == bundleID)
            return a;
    for (const auto& folder : list.customFolders)
        for (const BlocklistApp& a : folder.apps)
            if (a.id == bundleID)
                return a;
    // A desktop entry of that id that the scan has not listed yet.
    if (!bundleID.isEmpty() && !bundleID.contains(QLatin1Char('/'))) {
        // The directories are searched in the order given, and the first existing file is used.
        // Ids with a slash never get here, because they would name a path instead of a file
        // directly in the directory. The name passed in is used as it is, since the entry itself
        // is not read.
        for (const QString& dir : platform::DesktopEntry::applicationDirectories()) {
            const QString path = QDir(dir).filePath(bundleID + QStringLiteral(".desktop"));
            if (QFileInfo::exists(path))
                return BlocklistApp { bundleID, name, path };
        }
    }
    return std::nullopt;
}

QList<ProgressViewModel::UsageRow> ProgressViewModel::usageRows() const
{
    QList<UsageEntry> entries;
    // Keeps the tracker's order, which topUsageRows() relies on for the bar scale.
    for (const auto& app : enforcement::MacUsageTracker::shared().topApps())
        entries << UsageEntry { app.identity, app.name, app.seconds };
    return topUsageRows(entries, MacBlocklistManager::shared().blocklist().blockedAppBundleIDs);
}

QVariantList ProgressViewModel::usageRowsList() const
{
    QVariantList list;
    for (const UsageRow& row : usageRows()) {
        // The id is percent-encoded so that special characters in it cannot break up the image
        // URL. A row whose app is not found is still listed, with an empty icon source.
        const auto app = resolvedApp(row.bundleID, row.name);
        list << QVariantMap { { QStringLiteral("bundleID"), row.bundleID }, { QStringLiteral("name"), row.name },
            { QStringLiteral("ratio"), row.ratio }, { QStringLiteral("isBlocked"), row.isBlocked },
            { QStringLiteral("timeText"), usageTimeText(row.seconds) },
            { QStringLiteral("iconSource"),
                app ? QStringLiteral("image://appicon/") + QString::fromLatin1(QUrl::toPercentEncoding(app->id))
                    : QString() } };
    }
    return list;
}
