#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>

class MacFocusSessionSettings;
class QDateTime;
class QTimer;

// The once-a-second pass over the focus rules and the re-reading of what the
// other process stored. Both processes tick: the window on its own timer,
// the agent right after its heartbeat. Each pass ends due cooldowns and
// limit changes, hands blocking and counting to whichever process should
// hold them, and asks for a reconcile when what holds apps changed.
class FocusSessionTicker : public QObject {
    Q_OBJECT
public:
    explicit FocusSessionTicker(MacFocusSessionSettings& settings);

    // With `ownTicker` a one-second timer drives tick(); without, the caller
    // does (and a timer started before stops).
    void start(bool ownTicker);
    void tick();
    // A tick that does not wait for the hold signature to change.
    void tickNow();
    // The settings-changed observer: a notice from another process (or one
    // without a sender) schedules a full reload; our own is ignored. Notices
    // coming close together share one reload, at most one a second.
    void handleSettingsChanged(const QString& senderObject);
    void reloadAllSharedState();

private:
    void installObservers();
    void tickAsAgent(const QDateTime& now);
    void tickAsInterface(const QDateTime& now);
    // Every shared store re-read under the reload flag, without the schedule
    // evaluation and the reconcile that follow a notice.
    void reloadSharedStores();
    static void requestReconcile();
    static constexpr int kFullReloadTicks = 30;
    static constexpr int kReloadSpacingMsecs = 1000;

    MacFocusSessionSettings& m_settings;
    QTimer* m_timer = nullptr;
    QMetaObject::Connection m_syncObserver;
    QMetaObject::Connection m_wakeObserver;
    QString m_lastHoldSignature;
    // The store's change stamp at the agent's last reload, and ticks since.
    quint64 m_sharedStoresStamp = 0;
    int m_ticksSinceReload = 0;
    // The reload a notice scheduled, and the time since the last one ran.
    QTimer* m_reloadTimer = nullptr;
    QElapsedTimer m_sinceNoticeReload;
};
