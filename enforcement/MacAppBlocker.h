#pragma once

#include "engine/BlocklistApp.h"
#include "platform/RunningApplication.h"

#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <optional>
#include <utility>

class QQmlEngine;

namespace enforcement {

class MacShieldView;
class MacShieldWindow;

// Keeps blocked applications from running: watches launches and
// activations, kills what must not run and covers every screen with a
// shield. One shield per screen serves every stopped application: it shows
// the one stopped last, and each application leaves it when its block ends.
class MacAppBlocker : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isActive READ isActive NOTIFY isActiveChanged)
    Q_PROPERTY(int blockedEventsToday READ blockedEventsToday NOTIFY blockedEventsTodayChanged)
public:
    using RunningApplication = platform::RunningApplication;

    static MacAppBlocker& shared();

    bool isActive() const { return m_isActive; }
    int blockedEventsToday() const { return m_blockedEventsToday; }

    void start();
    void stop();
    void enforceRunningApps();
    // The application in front changed to `app`: its foreground period
    // starts, and it is blocked when it must not run.
    void handleActivation(const RunningApplication& app);
    // A window of `app` appeared, which may not be in front: only blocked
    // when it must not run.
    void handleLaunch(const RunningApplication& app);
    // Nothing we can name is in front: the running period ends.
    void handleDeactivation();
    std::optional<std::pair<QString, double>> currentSession() const;
    bool shouldBlock(const RunningApplication& app) const;
    std::optional<BlocklistApp> matchBlockedApp(const RunningApplication& app) const;
    QString appIdentity(const RunningApplication& app) const;
    bool isNeverBlocked(const RunningApplication& app) const;
    // Whether `app` is this program (its window, its shield or its agent):
    // its time in front is nobody's use.
    static bool isOwnProgram(const RunningApplication& app);
    static bool isOwnIdentity(const QString& identity);
    // Every kill is logged with `cause`.
    void terminateApp(const RunningApplication& app, const QString& cause);
    void block(const RunningApplication& app);
    // Takes `identity`'s application off the shield and kills it once more;
    // the shield goes when no application is left on it.
    void closeShield(const QString& identity, const RunningApplication& app);
    // Takes the application the shield shows off it (the user closed it);
    // the shield stays while other stopped applications are on it.
    void closeShownShield();
    // Takes off the shield each application that is no longer blocked.
    void refreshShields();

    // The shield windows while `identity`'s application is on the shield
    // (for tests and screenshots).
    QList<MacShieldWindow*> shieldWindows(const QString& identity) const;
    QStringList shieldIdentities() const { return m_shielded.keys(); }
    // The identity of the application the shield shows; empty without one.
    QString shownShieldIdentity() const { return m_shownIdentity; }

    static inline const QString kDailyLimitSubtitle = QStringLiteral("reached its daily limit · unlocks at midnight");
    static inline const QString kBlocklistSubtitle = QStringLiteral("is on your Quorvanel blocklist");

signals:
    void isActiveChanged();
    void blockedEventsTodayChanged();

private:
    enum class BlockReason { DailyLimit, AppTimeLimit, Blocklist };
    // The apps blocked now and their blocklist records, indexed the ways a
    // running application is matched. Built again only when the blocked ids
    // or the records change, not on every sweep.
    struct BlockedSet {
        QSet<QString> ids;
        QHash<QString, BlocklistApp> byId;
        QHash<QString, QString> idByLocation; // desktop file, standardized
        QHash<QString, QString> webAppIdByName; // trimmed, lower case
    };

    MacAppBlocker();
    bool guardedByEnforcer() const;
    const BlockedSet& blockedSet() const;
    // Whether any application may have to go now: something is blocked or an
    // application's limit is reached. When not, no sweep is needed.
    bool anythingBlockable(const BlockedSet& set) const;
    std::optional<BlocklistApp> matchBlockedApp(const RunningApplication& app, const BlockedSet& set) const;
    static QString appIdentity(const RunningApplication& app, const std::optional<BlocklistApp>& match);
    std::optional<BlockReason> blockReason(
        const RunningApplication& app, const std::optional<BlocklistApp>& match) const;
    static QString reasonText(BlockReason reason);
    void block(const RunningApplication& app, const std::optional<BlocklistApp>& match, BlockReason reason,
        const QString& how);
    void endActivePeriod(const QDateTime& now);
    void showLatestShielded();
    void dismissShieldWindows();
    void scheduleShieldRefresh();
    // The kill sequence; `line` is logged once per process however often it
    // is stopped.
    void stopProcess(const RunningApplication& app, const QString& line);
    void killIfStillRunning(const RunningApplication& app);
    void releaseShieldMemory();
    void bringShieldsToFront();
    void keepShieldsInPlace(const QStringList& outputs);

    bool m_isActive = false;
    int m_blockedEventsToday = 0;
    // An application on the shield: the instance stopped last and what the
    // shield says of it.
    struct Shielded {
        RunningApplication app;
        QString name;
        QImage icon;
        QString subtitle;
        QString blockedId;
        quint64 stoppedAt = 0; // order of the stops
    };
    QHash<QString, Shielded> m_shielded;
    quint64 m_stops = 0;
    QString m_shownIdentity;
    QList<QPointer<MacShieldWindow>> m_shieldWindows;
    QPointer<MacShieldView> m_shieldView;
    // The shields' one QML engine: each output's window costs only its scene.
    QPointer<QQmlEngine> m_shieldEngine;
    bool m_shieldRefreshPending = false;
    // The processes whose kill was logged last (pid, start time).
    QList<std::pair<qint64, quint64>> m_loggedKills;
    std::optional<QString> m_currentActiveBundleID;
    std::optional<QDateTime> m_currentActiveStart;
    mutable BlockedSet m_blockedSet;
    // The records changed since m_blockedSet was built.
    mutable bool m_blockedSetStale = true;
    mutable bool m_watchingRecords = false;
};

} // namespace enforcement
