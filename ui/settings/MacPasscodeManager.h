#pragma once

#include "platform/Keychain.h"

#include <QDateTime>
#include <QFuture>
#include <QObject>

#include <functional>
#include <optional>

// The passcode store: whether the application is locked by a 4-digit PIN,
// the PIN's salted hash in the keychain item, and whether the lock screen
// must show now. A keychain that cannot be read is never taken for "no
// passcode": the lock stays on and the lock screen offers a retry.
// Hashing takes a noticeable moment by design, so it runs off the GUI thread.
class MacPasscodeManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isPasscodeEnabled READ isPasscodeEnabled NOTIFY isPasscodeEnabledChanged)
    Q_PROPERTY(bool isLocked READ isLocked WRITE setLocked NOTIFY isLockedChanged)
public:
    static inline const QString kEnabledKey = QStringLiteral("mac.passcode.enabled.v1");
    static inline const QString kKeychainService = QStringLiteral("com.quorvanel.mac.passcode");
    static inline const QString kKeychainAccount = QStringLiteral("primary");
    // Wrong PINs in a row and the earliest moment of the next try.
    static inline const QString kFailedAttemptsKey = QStringLiteral("mac.passcode.failedAttempts.v1");
    static inline const QString kRetryAfterKey = QStringLiteral("mac.passcode.retryAfter.v1");
    static constexpr int kFreeAttempts = 5;

    enum class VerifyResult { Match, NoMatch, Unavailable };
    Q_ENUM(VerifyResult)

    static MacPasscodeManager& shared();

    bool isPasscodeEnabled() const { return m_enabled; }
    bool isLocked() const { return m_locked; }
    // Locking only means something while a passcode is set.
    void setLocked(bool locked);

    // Re-reads the flag and the item, as at start-up.
    void reloadFromStore();

    // Each finishes on the GUI thread after hashing on another.
    // Validates, stores the hash and turns the lock on without locking.
    QFuture<bool> setPasscode(const QString& pin);
    // Compares the typed PIN with the item. A PIN kept in clear by an older
    // version is replaced by its hash once it matches.
    QFuture<VerifyResult> verify(const QString& pin);
    // Checks the typed PIN and turns the lock off on a match.
    QFuture<VerifyResult> disablePasscode(const QString& pin);

    // After kFreeAttempts wrong PINs in a row each try waits longer; the
    // count and the moment survive a restart.
    std::optional<QDateTime> retryAfter() const;
    // Whole seconds until the next try may be checked; 0 when it may now.
    int secondsToWait() const;
    void recordWrongAttempt();
    void clearWrongAttempts();
    int wrongAttempts() const;
    static qint64 delaySeconds(int wrongAttempts);

    // ---- Test seams ----
    struct SecretBackend {
        std::function<platform::Keychain::Lookup()> read;
        std::function<bool(const QByteArray&)> write;
        std::function<void()> remove;
    };
    // Replaces the keychain; an empty backend returns to the real one.
    void setSecretBackend(SecretBackend backend);
    void setIterations(int iterations) { m_iterations = iterations; }

signals:
    void isPasscodeEnabledChanged();
    void isLockedChanged();

private:
    struct Comparison {
        VerifyResult result;
        QByteArray replacement;
    };
    MacPasscodeManager();
    static Comparison compare(const platform::Keychain::Lookup& item, const QString& pin, int iterations);
    static QByteArray hash(const QString& pin, int iterations);
    void setEnabled(bool enabled);
    bool storeItem(const QByteArray& item);

    SecretBackend m_backend;
    int m_iterations;
    bool m_enabled = false;
    bool m_locked = false;
};
