#pragma once

#include "BlockedIDs.h"
#include "Blocklist.h"
#include "BlocklistApp.h"
#include "MacQuickBlockSession.h"
#include "ProtectionStatus.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUuid>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

// The one place in a process that knows what is blocked, until when and why:
// quick blocks, the manual block, strict mode and the connection status.
// Both the window and the enforcer agent run one over the same stored values.
class MacProtectionEngine : public QObject {
    Q_OBJECT
    Q_PROPERTY(protectionstatus::ProtectionStatus status READ status NOTIFY statusChanged)
    Q_PROPERTY(bool isQuickBlockActive READ isQuickBlockActive NOTIFY isQuickBlockActiveChanged)
    Q_PROPERTY(QDateTime quickBlockEndDate READ quickBlockEndDateValue NOTIFY quickBlockEndDateChanged)
    Q_PROPERTY(QDateTime strictModeEndDate READ strictModeEndDateValue NOTIFY strictModeEndDateChanged)
    Q_PROPERTY(int emergencyPassesRemaining READ emergencyPassesRemaining NOTIFY emergencyPassesRemainingChanged)
    Q_PROPERTY(bool manualAppBlockingOn READ manualAppBlockingOn NOTIFY manualAppBlockingOnChanged)
    Q_PROPERTY(QStringList manualBlockedAppIDs READ manualBlockedAppIDList NOTIFY manualBlockedAppIDsChanged)
public:
    // Stored keys (standard user defaults) and the keychain item of the strict-mode end.
    static inline const QString kStrictEndKey = QStringLiteral("mac.protection.strictEnd.v1");
    static inline const QString kStrictPassesKey = QStringLiteral("mac.protection.strictPasses.v1");
    static inline const QString kQuickEndKey = QStringLiteral("mac.protection.quickEnd.v1");
    static inline const QString kQuickSessionsKey = QStringLiteral("mac.protection.quickSessions.v1");
    static inline const QString kManualAppsKey = QStringLiteral("mac.protection.manualApps.v1");
    static inline const QString kManualAppIDsKey = QStringLiteral("mac.protection.manualAppIDs.v1");
    static inline const QString kManualAppsCacheKey = QStringLiteral("mac.protection.manualAppsCache.v1");
    static inline const QString kKeychainService = QStringLiteral("com.trevanholt.Quorvanel.macStrict");
    static inline const QString kKeychainStrictEndAccount = QStringLiteral("strictEndDate");

    // Chained block ends stop after this many steps and this far ahead.
    static constexpr int kMaxEndExtensions = 16;
    static constexpr qint64 kMaxEndExtensionSeconds = 604800;

    static MacProtectionEngine& shared();

    // ---- fields -------------------------------------------------------
    ProtectionStatus status() const { return m_status; }
    bool isQuickBlockActive() const { return m_isQuickBlockActive; }
    std::optional<QDateTime> quickBlockEndDate() const { return m_quickBlockEndDate; }
    const QList<MacQuickBlockSession>& quickBlockSessions() const { return m_quickBlockSessions; }
    std::optional<QDateTime> strictModeEndDate() const { return m_strictModeEndDate; }
    int emergencyPassesRemaining() const { return m_emergencyPassesRemaining; }
    bool manualAppBlockingOn() const { return m_manualAppBlockingOn; }
    const QSet<QString>& manualBlockedAppIDs() const { return m_manualBlockedAppIDs; }
    const QList<BlocklistApp>& manualBlockedAppsCache() const { return m_manualBlockedAppsCache; }
    bool isReconciling() const { return m_isReconciling; }
    bool needsAnotherReconcile() const { return m_needsAnotherReconcile; }
    std::optional<QDateTime> scheduledQuickEnd() const { return m_scheduledQuickEnd; }
    // The one timer that waits for the earliest session end; armed or not.
    const QTimer& quickBlockExpiryTask() const { return m_quickBlockExpiryTimer; }
    bool hasQuickBlockExpiryTask() const { return m_quickBlockExpiryTimer.isActive(); }

    // Property forms (an invalid date stands for none).
    QDateTime quickBlockEndDateValue() const { return m_quickBlockEndDate.value_or(QDateTime()); }
    QDateTime strictModeEndDateValue() const { return m_strictModeEndDate.value_or(QDateTime()); }
    QStringList manualBlockedAppIDList() const;

    // ---- state and persistence ----------------------------------------
    // Reloads every stored field; notifies only what changed. Writes only to
    // repair or migrate stored values, never broadcasts.
    void restoreFromDefaults();
    void persistManualState();
    void persistQuickBlockSessions();
    void persistStrictMode();

    std::optional<QDateTime> readStrictEndFromKeychain(const QString& account) const;
    void writeStrictEndToKeychain(const QDateTime& date, const QString& account);
    void deleteStrictEndFromKeychain(const QString& account);

    static std::optional<QDateTime> laterOfDates(const std::optional<QDateTime>& a, const std::optional<QDateTime>& b);

    // ---- blocking decision ----------------------------------------------
    // Ids that are never blocked: our own and the file manager.
    static QSet<QString> excludedIDs();

    BlockedIDs blockedAppIDs(const QDateTime& at) const;
    BlockedIDs blockedDomains(const QDateTime& at) const;
    QList<MacQuickBlockSession> activeQuickBlocks(const QDateTime& at) const;
    // Whether real blocking must be connected now.
    bool shouldBeActive() const;
    bool shouldBeActive(const QDateTime& now) const;
    // The app may not be removed from the blocklist or unblocked.
    bool isAppLocked(const QString& bundleID, const QDateTime& at) const;
    // Strict mode always looks at the current time.
    bool isStrictModeActive() const;
    bool isStrictModeActive(const QDateTime& now) const;
    bool isAnyBlockActive(const QDateTime& at) const;
    // What the app-blocking switch shows.
    bool isAppBlockingOn() const;
    // The shared blocklist holds an app or a website.
    static bool blocklistHasSelection();
    QList<BlocklistApp> knownApps() const;
    // Records for the ids, sorted by name; ids nobody knows are left out.
    QList<BlocklistApp> apps(const QSet<QString>& forBundleIDs) const;

    // ---- quick blocks -----------------------------------------------------
    std::optional<QString> startQuickBlock(int minutes, const QList<BlocklistApp>& apps, const QSet<QString>& domains);
    std::optional<QString> extendQuickBlock(const QUuid& sessionID, int minutes);
    void addApps(const QList<BlocklistApp>& apps, const MacQuickBlockSession& toQuickBlock);
    // Drops ended sessions and ends a strict mode that has run out.
    void expire(const QDateTime& now);
    void refreshQuickBlockState(const QDateTime& now);
    void scheduleQuickBlockExpiry(const QDateTime& date);

    // ---- connection and reconcile ----------------------------------------
    // Coalesced: at most one reconcile loop runs; requests meanwhile cost at
    // most one more pass.
    void requestReconcile();
    QCoro::Task<> reconcile();
    QCoro::Task<> connect();
    QCoro::Task<> disconnect(bool force);

    // ---- manual blocking and strict mode ---------------------------------
    std::optional<QString> turnOnAppBlocking();
    std::optional<QString> turnOffAppBlocking();
    void addManualBlockedApps(const QList<BlocklistApp>& apps);
    void enableStrictMode(int days);
    // The longest strict period the user is offered, in days.
    static constexpr int kLongestStrictModeDays = 30;
    void clearStaleManualApps();

    // ---- end dates and lock reasons ----------------------------------------
    static QDateTime distantFuture();
    // Next local midnight after `date`.
    static QDateTime nextMidnight(const QDateTime& date);
    std::optional<QDateTime> appBlockingEndDate(const QDateTime& at) const;
    std::optional<QDateTime> blockEndDate(const QString& forApp, const QDateTime& at) const;
    std::optional<QDateTime> latestScheduleEnd(const QDateTime& at) const;
    std::optional<QString> appBlockingLockReason(const QDateTime& at) const;
    // Until when no website may leave the list, as updateCustomDomains
    // refuses: strict mode's end, a running block's end, and for a block
    // that runs until it is turned off the earliest it could end, a cooldown
    // from `at` (then `rollingSeconds` is that cooldown, and the moment
    // moves on with the clock). None when a website may leave it now.
    struct WebsiteHold {
        QDateTime until;
        qint64 rollingSeconds = 0;
    };
    std::optional<WebsiteHold> websiteHold(const QDateTime& at) const;
    QString strictModeStatusText() const;

signals:
    void statusChanged();
    void isQuickBlockActiveChanged();
    void quickBlockEndDateChanged();
    void quickBlockSessionsChanged();
    void strictModeEndDateChanged();
    void emergencyPassesRemainingChanged();
    void manualAppBlockingOnChanged();
    void manualBlockedAppIDsChanged();
    void manualBlockedAppsCacheChanged();

private:
    MacProtectionEngine();

    void setStatus(ProtectionStatus status);
    void setIsQuickBlockActive(bool active);
    void setQuickBlockEndDate(const std::optional<QDateTime>& date);
    void setQuickBlockSessions(const QList<MacQuickBlockSession>& sessions);
    void setStrictModeEndDate(const std::optional<QDateTime>& date);
    void setEmergencyPassesRemaining(int passes);
    void setManualAppBlockingOn(bool on);
    void setManualBlockedAppIDs(const QSet<QString>& ids);
    void setManualBlockedAppsCache(const QList<BlocklistApp>& apps);

    QCoro::Task<> runReconcileLoop();
    QCoro::Task<> refreshDomainList();
    void onExpiryTimer();
    QSet<QString> manualSet() const;
    QList<bool> activeSessionFlags(const QDateTime& at) const;
    bool cooldownHold(const QDateTime& at) const;

    ProtectionStatus m_status = ProtectionStatus::inactive;
    bool m_isQuickBlockActive = false;
    std::optional<QDateTime> m_quickBlockEndDate;
    QList<MacQuickBlockSession> m_quickBlockSessions;
    std::optional<QDateTime> m_strictModeEndDate;
    int m_emergencyPassesRemaining = 1;
    bool m_manualAppBlockingOn = false;
    QSet<QString> m_manualBlockedAppIDs;
    QList<BlocklistApp> m_manualBlockedAppsCache;
    QTimer m_quickBlockExpiryTimer;
    bool m_isReconciling = false;
    bool m_needsAnotherReconcile = false;
    std::optional<QDateTime> m_scheduledQuickEnd;

    // The last blocked-apps and blocked-domains answers with everything they
    // were computed from. Every call still reads all its inputs afresh and
    // reuses the answer only when they are equal (shared sets compare in
    // constant time), so a command or reload is seen by the very next call.
    struct DecisionMemo;
    std::shared_ptr<DecisionMemo> m_memo;
    quint64 m_sessionsVersion = 0;
};
