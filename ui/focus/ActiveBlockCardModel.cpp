/*
 * Builds the picture shown by the card of running blocks. refresh() has compute() gather quick
 * blocks, schedules, cooldown and daily limit at the screen's time into one Snapshot, and replaces
 * m_snapshot and signals only when something differs. The rows carry session ids as text, and
 * extend() turns such an id back into a QUuid for the engine. With no screen, or nothing blocking,
 * the snapshot keeps its defaults and the card is hidden.
 */
#include "ActiveBlockCardModel.h"

#include "AppRecords.h"
#include "FocusScreenModel.h"

#include "engine/BlockingNow.h"
#include "engine/CountdownText.h"
#include "engine/DurationText.h"
#include "engine/MacContentProtectionManager.h"
#include "engine/MacFocusSessionSettings.h"
#include "engine/MacProtectionEngine.h"
#include "engine/MacScheduleEnforcer.h"
#include "engine/MacScheduleTemplate.h"
#include "platform/Clock.h"

#include <QVariantMap>

#include <algorithm>

namespace {

// "A", "A, B" or "A, B +3": the first two names and how many more.
QString shortAppList(const QList<BlocklistApp>& apps)
{
    // The bound of min(2, size) keeps at() inside the list for zero or one app; an empty list
    // gives an empty string, which the quick block rows replace with other text.
    QStringList names;
    for (qsizetype i = 0; i < std::min<qsizetype>(2, apps.size()); ++i)
        names << apps.at(i).name;
    QString text = names.join(QStringLiteral(", "));
    if (apps.size() >= 3)
        text += QStringLiteral(" +") + QString::number(apps.size() - 2);
    return text;
}

// From 86400 seconds, a full day, the end is worded by remainingTimeText; at 86399 seconds or less
// it is a countdown.
QString endTextFor(const QDateTime& end, const QDateTime& now)
{
    if (now.secsTo(end) > 86399)
        return remainingTimeText(end, now);
    return countdownText(end, now);
}

} // namespace

ActiveBlockCardModel::ActiveBlockCardModel(QObject* parent)
    : FocusCardModel(parent)
{
}

// The ids are plain minutes, so QML can hand a chosen id straight to extend(). The 60 entry is the
// one that takes the "1 hour" wording, as every choice above 59 would.
QVariantList ActiveBlockCardModel::extendOptions()
{
    QVariantList options;
    for (const int minutes : { 15, 30, 45, 60 }) {
        const QString label = minutes > 59
            ? QStringLiteral("Extend to 1 hour")
            : QStringLiteral("Extend to ") + QString::number(minutes) + QStringLiteral(" min");
        options.append(QVariantMap { { QStringLiteral("id"), minutes }, { QStringLiteral("label"), label },
            { QStringLiteral("isLocked"), false } });
    }
    return options;
}

void ActiveBlockCardModel::extend(const QString& sessionId, int minutes)
{
    // The id comes from a row written without braces, a form QUuid parses; malformed text yields a
    // null QUuid. The engine is asked even when no screen is attached, and only the hint depends
    // on m_screen.
    const auto answer = MacProtectionEngine::shared().extendQuickBlock(QUuid(sessionId), minutes);
    if (m_screen)
        m_screen->setHint(answer);
}

void ActiveBlockCardModel::refresh()
{
    Snapshot next = compute();
    // Comparing whole snapshots keeps QML from rebuilding its lists on a refresh that changed
    // nothing. A new field in Snapshot joins this comparison through the defaulted operator==.
    if (next == m_snapshot)
        return;
    // The snapshot is stored before the signal, because bindings reread the getters as soon as
    // changed() fires.
    m_snapshot = std::move(next);
    emit changed();
}

ActiveBlockCardModel::Snapshot ActiveBlockCardModel::compute() const
{
    Snapshot s;
    if (!m_screen || !m_screen->isAnythingBlocking(m_screen->now()))
        return s;
    // One time value serves all queries and texts below, so the title, countdown and rows can't
    // disagree about what has just ended.
    const QDateTime now = m_screen->now();
    const auto& engine = MacProtectionEngine::shared();
    const auto& rules = MacFocusSessionSettings::shared();
    const auto quickBlocks = engine.activeQuickBlocks(now);
    const auto schedules = MacScheduleEnforcer::shared().activeSchedules(now);
    const auto blocking = BlockingNow::at(now);
    const auto apps = engine.apps(blocking.appIDs);
    const qsizetype siteCount = blocking.domains.size();
    std::optional<QDateTime> cooldownEnd = rules.blockingUnlocksAt();
    // A cooldown ending exactly now counts as over, so the tests below need only ask whether
    // cooldownEnd is set.
    if (cooldownEnd && *cooldownEnd <= now)
        cooldownEnd.reset();
    const std::optional<QDateTime> end = blocking.end;
    const bool limitReached = rules.isDailyLimitReached();
    const bool manual = engine.manualAppBlockingOn();
    s.visible = true;
    s.untilOff = blocking.untilOff();
    s.hasDetails = !quickBlocks.isEmpty() || !schedules.isEmpty();
    s.blockedApps = apprecords::toVariant(apps);

    // The order sets the precedence: sessions and schedules name the card before a cooldown does,
    // and a cooldown before the daily limit. One quick block with one schedule gives "Blocks
    // running", while three quick blocks alone give "3 timed blocks". The cooldown title also
    // needs manual app blocking to be off.
    if (!quickBlocks.isEmpty() && !schedules.isEmpty())
        s.title = QStringLiteral("Blocks running");
    else if (quickBlocks.size() == 1)
        s.title = QStringLiteral("Timed block");
    else if (quickBlocks.size() >= 2)
        s.title = QString::number(quickBlocks.size()) + QStringLiteral(" timed blocks");
    else if (schedules.size() == 1)
        s.title = QStringLiteral("Schedule · ") + schedules.first().name;
    else if (schedules.size() >= 2)
        s.title = QString::number(schedules.size()) + QStringLiteral(" schedules running");
    else if (!manual && cooldownEnd)
        s.title = QStringLiteral("Blocking cooldown");
    else if (limitReached)
        s.title = QStringLiteral("Daily limit reached");
    else
        s.title = QStringLiteral("Block running");

    // Being blocked until turned off is tested first, since then no end time is worth showing. The
    // check for a missing end must precede the last branch, which dereferences the optional.
    if (s.untilOff)
        s.endText = QStringLiteral("Until off");
    else if (!end)
        s.endText = QStringLiteral("Active");
    else
        s.endText = endTextFor(*end, now);

    // Apps and sites are worded separately and then joined: two apps and one site read "A, B + 1
    // site", four apps and three sites "4 apps + 3 sites".
    QStringList parts;
    if (apps.size() == 1)
        parts << apps.first().name;
    else if (apps.size() == 2)
        parts << apps.at(0).name + QStringLiteral(", ") + apps.at(1).name;
    else if (apps.size() >= 3)
        parts << QString::number(apps.size()) + QStringLiteral(" apps");
    if (siteCount == 1)
        parts << QStringLiteral("1 site");
    else if (siteCount >= 2)
        parts << QString::number(siteCount) + QStringLiteral(" sites");
    // Reached when the engine returned no app records and there are no domains; the content
    // protection switch then decides which general wording fits.
    if (parts.isEmpty())
        s.summary = MacContentProtectionManager::shared().isEnabled() ? QStringLiteral("Adult sites")
                                                                      : QStringLiteral("Selected apps");
    else
        s.summary = parts.join(QStringLiteral(" + "));

    // The cooldown and midnight sentences are used only when that reason stands alone. If a
    // cooldown and a reached limit overlap, both are passed over and the combined blocking.end
    // supplies the time. The sentence about sites tests the raw app ids, not the resolved records,
    // so an app without a record still counts as a blocked app.
    if (s.untilOff)
        s.status = QStringLiteral("Stays blocked until you turn blocking off (") + rules.blockingCooldownLabel()
            + QStringLiteral(" cooldown).");
    else if (!manual && quickBlocks.isEmpty() && cooldownEnd && schedules.isEmpty() && !limitReached)
        s.status = QStringLiteral("Your apps stay blocked until ") + blockTimeText(*cooldownEnd, now)
            + QStringLiteral(". Turn App blocking back on to cancel.");
    else if (quickBlocks.isEmpty() && limitReached && schedules.isEmpty() && !cooldownEnd)
        s.status = QStringLiteral("Your apps stay blocked until midnight.");
    else if (!end)
        s.status = QStringLiteral("Your apps are blocked right now.");
    else if (blocking.appIDs.isEmpty() && siteCount > 0)
        s.status = QStringLiteral("Sites stay blocked until ") + blockTimeText(*end, now) + QLatin1Char('.');
    else
        s.status = QStringLiteral("Your apps stay blocked until ") + blockTimeText(*end, now) + QLatin1Char('.');

    for (const auto& schedule : schedules) {
        // The text joins the schedule name with at most two app names, such as "Work · A, B +1"
        // for three apps. The until time is the end of the run in progress at now.
        s.scheduleRows.append(QVariantMap {
            { QStringLiteral("id"), schedule.id.toString(QUuid::WithoutBraces) },
            { QStringLiteral("icon"), scheduleIconName(schedule.name) },
            { QStringLiteral("text"),
                schedule.name + QStringLiteral(" · ") + shortAppList(engine.apps(schedule.appBundleIDs)) },
            { QStringLiteral("until"), QStringLiteral("until ") + blockTimeText(schedule.currentEnd(now), now) },
        });
    }
    for (const auto& session : quickBlocks) {
        // A session without resolvable apps is described by its sites instead, for example "3
        // site(s)", or by plain "Apps" if it has no domains either.
        const auto sessionApps = engine.apps(session.appBundleIDs);
        QString appsText = shortAppList(sessionApps);
        if (sessionApps.isEmpty())
            appsText = session.customDomains.isEmpty()
                ? QStringLiteral("Apps")
                : QString::number(session.customDomains.size()) + QStringLiteral(" site(s)");
        s.quickBlockRows.append(QVariantMap {
            { QStringLiteral("id"), session.id.toString(QUuid::WithoutBraces) },
            { QStringLiteral("text"), QStringLiteral("Quick block · ") + appsText },
            { QStringLiteral("until"), QStringLiteral("until ") + blockTimeText(session.endDate, now) },
        });
    }
    return s;
}
