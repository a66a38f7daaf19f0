/*
 * Declares the focus-rule state that MacProtectionEngine consults when it decides what is blocked.
 * The fields are private and their Qt properties have no WRITE part, so QML binds to values and
 * change signals while edits go through the public operations. Optional fields are offered twice,
 * as std::optional to C++ and as QVariant to QML. The constructor is private: shared() hands out
 * the instance, start() or startWithExternalTicker() sets it going, and tick() drives it from then
 * on.
 */
#pragma once

#include "BlocklistApp.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

// A forward declaration is enough because the class holds just a pointer to the ticker, which
// keeps the ticker's header out of the files that include this one.
class FocusSessionTicker;

// The focus rules that are not the protection engine's own state: the daily
// time limit and its bookkeeping, the blocking and protection cooldowns with
// their waiting shorter lengths. Both the window process and the enforcer
// agent hold one instance over the same stored keys; every writer saves,
// flushes and broadcasts, and the other process reloads.
class MacFocusSessionSettings : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool dailyLimitEnabled READ dailyLimitEnabled NOTIFY dailyLimitEnabledChanged)
    Q_PROPERTY(int limitMinutes READ limitMinutes NOTIFY limitMinutesChanged)
    Q_PROPERTY(QStringList dailyLimitAppBundleIDs READ dailyLimitAppBundleIDList NOTIFY dailyLimitAppBundleIDsChanged)
    Q_PROPERTY(QVariant dailyLimitReachedDay READ dailyLimitReachedDayVariant NOTIFY dailyLimitReachedDayChanged)
    Q_PROPERTY(QStringList dailyLimitLockedAppIDsToday READ dailyLimitLockedAppIDList NOTIFY
            dailyLimitLockedAppIDsTodayChanged)
    Q_PROPERTY(QVariant pendingLimitMinutes READ pendingLimitMinutesVariant NOTIFY pendingLimitMinutesChanged)
    Q_PROPERTY(bool pendingTurnsOff READ pendingTurnsOff NOTIFY pendingTurnsOffChanged)
    Q_PROPERTY(QVariant pendingEffectiveDate READ pendingEffectiveDateVariant NOTIFY pendingEffectiveDateChanged)
    Q_PROPERTY(double usedSecondsToday READ usedSecondsToday NOTIFY usedSecondsTodayChanged)
    Q_PROPERTY(QVariant blockingUnlocksAt READ blockingUnlocksAtVariant NOTIFY blockingUnlocksAtChanged)
    Q_PROPERTY(int appBlockingCooldownSeconds READ appBlockingCooldownSeconds NOTIFY appBlockingCooldownSecondsChanged)
    Q_PROPERTY(int protectionCooldownSeconds READ protectionCooldownSeconds NOTIFY protectionCooldownSecondsChanged)
    Q_PROPERTY(QVariant pendingAppBlockingSeconds READ pendingAppBlockingSecondsVariant NOTIFY
            pendingAppBlockingSecondsChanged)
    Q_PROPERTY(
        QVariant pendingAppBlockingUntil READ pendingAppBlockingUntilVariant NOTIFY pendingAppBlockingUntilChanged)
    Q_PROPERTY(
        QVariant pendingProtectionSeconds READ pendingProtectionSecondsVariant NOTIFY pendingProtectionSecondsChanged)
    Q_PROPERTY(QVariant pendingProtectionUntil READ pendingProtectionUntilVariant NOTIFY pendingProtectionUntilChanged)
public:
    // Stored keys, shared by both processes.
    static inline const QString kEnabledKey = QStringLiteral("mac.dailyLimit.enabled");
    // These strings are the storage format. Renaming one leaves the value saved under the old name
    // unread, and a window process and an agent with different names would no longer see each
    // other's changes.
    static inline const QString kMinutesKey = QStringLiteral("mac.dailyLimit.minutes");
    static inline const QString kDailyLimitAppsKey = QStringLiteral("mac.dailyLimit.appBundleIDs.v1");
    static inline const QString kDailyLimitAppsCacheKey = QStringLiteral("mac.dailyLimit.appsCache.v1");
    static inline const QString kReachedDayKey = QStringLiteral("mac.dailyLimit.reachedDay.v1");
    static inline const QString kLockedTodayKey = QStringLiteral("mac.dailyLimit.lockedToday.v1");
    // This key and the two after it describe one waiting change of the limit, a new length or a
    // turn-off plus its date, so they have to be written and cleared together.
    static inline const QString kPendingMinutesKey = QStringLiteral("mac.dailyLimit.pendingMinutes");
    static inline const QString kPendingOffKey = QStringLiteral("mac.dailyLimit.pendingOff");
    static inline const QString kPendingDateKey = QStringLiteral("mac.dailyLimit.pendingDate");
    static inline const QString kBlockingUnlockKey = QStringLiteral("mac.blockingCooldown.unlocksAt");
    static inline const QString kAppDurationKey = QStringLiteral("mac.blockingCooldown.seconds");
    static inline const QString kProtectionDurationKey = QStringLiteral("mac.protectionCooldown.seconds");
    // The pending keys come in pairs, a length and the moment it takes over. One without the other
    // does not describe a complete change.
    static inline const QString kPendingAppKey = QStringLiteral("mac.blockingCooldown.pending");
    static inline const QString kPendingAppUntilKey = QStringLiteral("mac.blockingCooldown.pendingUntil");
    static inline const QString kPendingProtectionKey = QStringLiteral("mac.protectionCooldown.pending");
    static inline const QString kPendingProtectionUntilKey = QStringLiteral("mac.protectionCooldown.pendingUntil");
    static inline const QString kLoginItemWantedKey = QStringLiteral("mac.enforcer.loginItemWanted");

    // 900 seconds is 15 minutes and 86400 seconds is one day. Both constants also serve as the
    // starting values of the matching fields below, before stored values are loaded.
    static constexpr int kMinimumBlockingCooldownSeconds = 900;
    static constexpr int kMinimumProtectionCooldownSeconds = 86400;

    // The unit of the value depends on the list it came from: 60 from the limit list means an
    // hour, while 60 in a cooldown list would mean one minute. Never hand a value from one list to
    // the setter of another.
    struct Choice {
        QString label;
        int value;
    };
    static const QList<Choice>& dailyLimitChoices(); // minutes
    static const QList<Choice>& blockingCooldownChoices(); // seconds
    static const QList<Choice>& protectionCooldownChoices(); // seconds

    static MacFocusSessionSettings& shared();

    // Stored fields.
    bool dailyLimitEnabled() const { return m_dailyLimitEnabled; }
    int limitMinutes() const { return m_limitMinutes; }
    // Returned by reference, so the content changes under the caller with the next edit or reload.
    // Copy it before calling something that may write the field; a Qt container copy shares its
    // data until one side changes.
    const QSet<QString>& dailyLimitAppBundleIDs() const { return m_dailyLimitAppBundleIDs; }
    const QList<BlocklistApp>& dailyLimitAppsCache() const { return m_dailyLimitAppsCache; }
    std::optional<QDateTime> dailyLimitReachedDay() const { return m_dailyLimitReachedDay; }
    const QSet<QString>& dailyLimitLockedAppIDsToday() const { return m_dailyLimitLockedAppIDsToday; }
    // An empty optional means that no new length is waiting, which is different from a waiting
    // length of zero.
    std::optional<int> pendingLimitMinutes() const { return m_pendingLimitMinutes; }
    bool pendingTurnsOff() const { return m_pendingTurnsOff; }
    std::optional<QDateTime> pendingEffectiveDate() const { return m_pendingEffectiveDate; }
    // Gives the value held in the field without measuring anything. computeUsedSecondsToday() is
    // the call that works the figure out, the running period included.
    double usedSecondsToday() const { return m_usedSecondsToday; }
    // The engine treats this as a hold just while it is later than the moment asked about. With an
    // end of 10:15:00 the apps are held at 10:14:59 and free at 10:15:00.
    std::optional<QDateTime> blockingUnlocksAt() const { return m_blockingUnlocksAt; }
    int appBlockingCooldownSeconds() const { return m_appBlockingCooldownSeconds; }
    int protectionCooldownSeconds() const { return m_protectionCooldownSeconds; }
    std::optional<int> pendingAppBlockingSeconds() const { return m_pendingAppBlockingSeconds; }
    std::optional<QDateTime> pendingAppBlockingUntil() const { return m_pendingAppBlockingUntil; }
    std::optional<int> pendingProtectionSeconds() const { return m_pendingProtectionSeconds; }
    std::optional<QDateTime> pendingProtectionUntil() const { return m_pendingProtectionUntil; }

    // Persistence.
    void reloadFromDefaults();
    void loadDailyLimitApps();
    void loadReachedDay();
    void loadPendingCooldowns();
    void saveDailyLimitApps();
    void saveReachedDay();
    void clearPendingLimitChange();
    void persistPendingCooldowns();
    void applyDuePendingCooldowns();
    // A stored date of the focus rules: seconds since 1970 above 0, else none.
    static std::optional<QDateTime> readEpochDate(const QString& key);

    // Whether a background enforcer must be running.
    bool needsEnforcerAgent() const;

    // Daily limit.
    QSet<QString> effectiveDailyLimitAppIDs() const;
    // Takes no moment, unlike many of the engine's questions. An engine answer for a given moment
    // therefore mixes dated checks with the present state of the limit.
    bool isDailyLimitReached() const;
    bool isReachedDayToday() const;
    bool shouldBlockForDailyLimit(const QString& bundleID) const;
    QSet<QString> lockedDailyLimitAppIDs() const;
    std::optional<QString> setDailyLimitApps(const QList<BlocklistApp>& apps);
    std::optional<QString> setDailyLimitMinutes(int minutes);
    std::optional<QString> setDailyLimitEnabled(bool on);
    std::optional<QString> turnOnDailyLimit(int minutes);
    void persistPendingLimitChange();
    QString dailyLimitLabel() const;
    void applyMidnightRollover(const QDateTime& now);
    void applyDueChanges(const QDateTime& now);
    void applyDuePendingLimitChange();
    void seedDailyLimitAppsFromBlocklist();
    // Today's seconds in the effective limit apps, the running foreground
    // period included.
    double computeUsedSecondsToday() const;

    // Cooldowns and holds.
    QString blockingCooldownLabel() const;
    QString protectionCooldownLabel() const;
    std::optional<QString> setBlockingCooldown(int seconds);
    std::optional<QString> setProtectionCooldown(int seconds);
    // The engine calls this when strict mode starts, so that a shorter cooldown or an easier limit
    // already waiting does not take effect during it.
    void cancelPendingRelaxations();
    // The result tells whether a cooldown began. The engine's turnOffAppBlocking() switches the
    // manual block off first and relies on false here to switch it back on.
    bool startBlockingCooldown();
    // Called by the engine when manual blocking is turned on while a cooldown end is still set,
    // because the switch itself then keeps the apps blocked.
    void clearBlockingCooldown();
    bool isAppBlockingHeld() const;
    bool hasAnythingToProtect() const;
    QStringList strictModeLockSummary(int days) const;

    // Ticker and enforcer coordination: the passes themselves are the
    // ticker's (FocusSessionTicker); these start and drive it.
    void start();
    // As start(), but the ticks come from outside (the agent ticks right
    // after its heartbeat, so a second timer would only double the work).
    void startWithExternalTicker();
    void tick();
    // The settings-changed observer: a notice from another process (or one
    // without a sender) schedules a full reload; our own is ignored.
    void handleSettingsChanged(const QString& senderObject);
    void reloadAllSharedState();
    // The engine calls this after a new quick block or strict mode has been stored and before it
    // broadcasts the change.
    void registerEnforcerAgent();
    QString holdSignature() const;
    // Ends a blocking cooldown whose end has come: releases the apps it held
    // and tells the other process.
    void endBlockingCooldownIfDue(const QDateTime& now);
    void refreshUsedSecondsToday(const QDateTime& now);

    // QML-facing views of the optional fields (null when none).
    QStringList dailyLimitAppBundleIDList() const;
    // QSet has no QML counterpart and its iteration order is not stable, so the sets are shown to
    // QML as lists.
    QStringList dailyLimitLockedAppIDList() const;
    QVariant dailyLimitReachedDayVariant() const;
    QVariant pendingLimitMinutesVariant() const;
    QVariant pendingEffectiveDateVariant() const;
    QVariant blockingUnlocksAtVariant() const;
    QVariant pendingAppBlockingSecondsVariant() const;
    QVariant pendingAppBlockingUntilVariant() const;
    QVariant pendingProtectionSecondsVariant() const;
    QVariant pendingProtectionUntilVariant() const;

signals:
    void dailyLimitEnabledChanged();
    void limitMinutesChanged();
    void dailyLimitAppBundleIDsChanged();
    // The app records have a signal but no property, so QML cannot bind to them; C++ listeners
    // connect to this signal directly.
    void dailyLimitAppsCacheChanged();
    void dailyLimitReachedDayChanged();
    void dailyLimitLockedAppIDsTodayChanged();
    void pendingLimitMinutesChanged();
    void pendingTurnsOffChanged();
    void pendingEffectiveDateChanged();
    void usedSecondsTodayChanged();
    void blockingUnlocksAtChanged();
    void appBlockingCooldownSecondsChanged();
    void protectionCooldownSecondsChanged();
    void pendingAppBlockingSecondsChanged();
    void pendingAppBlockingUntilChanged();
    void pendingProtectionSecondsChanged();
    void pendingProtectionUntilChanged();

private:
    MacFocusSessionSettings();

    // Each field has one setter here and one change signal above. A new field needs all three
    // declarations, plus a property if QML should see it.
    void setDailyLimitEnabledField(bool value);
    void setLimitMinutesField(int value);
    void setDailyLimitAppBundleIDsField(const QSet<QString>& value);
    void setDailyLimitAppsCacheField(const QList<BlocklistApp>& value);
    void setDailyLimitReachedDayField(const std::optional<QDateTime>& value);
    void setDailyLimitLockedAppIDsTodayField(const QSet<QString>& value);
    void setPendingLimitMinutesField(std::optional<int> value);
    void setPendingTurnsOffField(bool value);
    void setPendingEffectiveDateField(const std::optional<QDateTime>& value);
    void setUsedSecondsTodayField(double value);
    void setBlockingUnlocksAtField(const std::optional<QDateTime>& value);
    void setAppBlockingCooldownSecondsField(int value);
    void setProtectionCooldownSecondsField(int value);
    void setPendingAppBlockingSecondsField(std::optional<int> value);
    void setPendingAppBlockingUntilField(const std::optional<QDateTime>& value);
    void setPendingProtectionSecondsField(std::optional<int> value);
    void setPendingProtectionUntilField(const std::optional<QDateTime>& value);

    // A stored end later than now; a past one is removed, a missing one clears the field.
    void readBlockingUnlocksAt();
    // Takes the moment as an argument, so the figure and the comparison in limitUsedUp() can be
    // made for the same instant instead of reading the clock twice.
    double usedSeconds(const QDateTime& now) const;
    bool limitUsedUp(const QDateTime& now) const;
    // Whether the limit would have apps once seeded from the blocklist.
    bool wouldHaveLimitApps() const;
    static bool isAdultSiteProtectionOn();
    void announceChange();
    void runTickNow();
    bool isStrictModeActive() const;

    bool m_dailyLimitEnabled = false;
    // One hour, used until a stored length has been loaded.
    int m_limitMinutes = 60;
    QSet<QString> m_dailyLimitAppBundleIDs;
    QList<BlocklistApp> m_dailyLimitAppsCache;
    std::optional<QDateTime> m_dailyLimitReachedDay;
    QSet<QString> m_dailyLimitLockedAppIDsToday;
    std::optional<int> m_pendingLimitMinutes;
    bool m_pendingTurnsOff = false;
    std::optional<QDateTime> m_pendingEffectiveDate;
    double m_usedSecondsToday = 0;
    std::optional<QDateTime> m_blockingUnlocksAt;
    // Starts at the minimum length, so an object that has loaded nothing yet never reports a
    // cooldown of zero seconds.
    int m_appBlockingCooldownSeconds = kMinimumBlockingCooldownSeconds;
    int m_protectionCooldownSeconds = kMinimumProtectionCooldownSeconds;
    // Empty while no change is waiting. The length and its date below form a pair, as do the two
    // protection fields after them.
    std::optional<int> m_pendingAppBlockingSeconds;
    std::optional<QDateTime> m_pendingAppBlockingUntil;
    std::optional<int> m_pendingProtectionSeconds;
    std::optional<QDateTime> m_pendingProtectionUntil;

    // Has no default value here, so the constructor must set it before anything reads it.
    FocusSessionTicker* m_ticker;
};
