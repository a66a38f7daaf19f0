/*
 * Declares the manager of the adult-site switch, reached through shared() because the constructor
 * is private. Its state changes through private setters that emit the matching signal, while the
 * enable and turn-off methods also keep the stored keys in step. enable and completeDisable are
 * coroutines, so isWorking tells observers that one is still under way.
 */
#pragma once

#include <QDateTime>
#include <QObject>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace platform {
class FileLock;
}

// The switch that blocks adult sites. On at once; off only after a request
// and the protection cooldown, and completing the turn-off resets the streak.
class MacContentProtectionManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isEnabled READ isEnabled NOTIFY isEnabledChanged)
    Q_PROPERTY(bool isWorking READ isWorking NOTIFY isWorkingChanged)
    Q_PROPERTY(QDateTime disableUnlocksAt READ disableUnlocksAtOrNull NOTIFY disableUnlocksAtChanged)
public:
    static inline const QString kEnabledKey = QStringLiteral("mac.contentProtection.enabled.v1");
    static inline const QString kWebsiteOptInKey = QStringLiteral("mac.websiteBlockingOptIn");
    static inline const QString kUnlockKey = QStringLiteral("mac.contentProtection.disableUnlocksAt");

    static MacContentProtectionManager& shared();

    bool isEnabled() const { return m_isEnabled; }
    bool isWorking() const { return m_isWorking; }
    std::optional<QDateTime> disableUnlocksAt() const { return m_disableUnlocksAt; }
    // The property cannot hold an optional, so an invalid QDateTime stands for no pending
    // turn-off.
    QDateTime disableUnlocksAtOrNull() const { return m_disableUnlocksAt.value_or(QDateTime()); }

    QCoro::Task<> enable();
    bool requestDisable();
    void cancelDisable();
    bool canCompleteDisable() const;
    // Gives true only when this call itself carried out the turn-off.
    QCoro::Task<bool> completeDisable();
    void reloadFromDefaults();

    // Reads the store as construction does (tests start the manager over).
    void restoreAsAtStart();

signals:
    void isEnabledChanged();
    void isWorkingChanged();
    void disableUnlocksAtChanged();

private:
    MacContentProtectionManager();
    static std::optional<QDateTime> readUnlockDate(bool enabled);
    void setEnabled(bool enabled);
    void setWorking(bool working);
    void setUnlocksAt(std::optional<QDateTime> at);
    QCoro::Task<> resetStreakAfterTurnOff();

    bool m_isEnabled = false;
    bool m_isWorking = false;
    // Keeps a second completeDisable out while the first is suspended.
    bool m_isCompletingDisable = false;
    // Set while a turn-off is pending, and kept past its date until the turn-off is completed or
    // cancelled.
    std::optional<QDateTime> m_disableUnlocksAt;
};
