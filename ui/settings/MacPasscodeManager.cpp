/*
 * Keeps an optional PIN lock whose state lives in two places: the secret item behind a replaceable
 * backend, and the enabled flag and wrong-attempt data in the user defaults. The enabled and
 * locked members mirror these and signal when they change. Hashing and comparing run on a worker
 * pool with copied values, and the continuations return to this object's thread, where the stores
 * and members are changed. Verifying neither counts attempts nor enforces the wait, so a caller
 * combines it with secondsToWait, recordWrongAttempt and clearWrongAttempts.
 */
#include "MacPasscodeManager.h"

#include "PasscodeRecord.h"
#include "PinRule.h"

#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "platform/WaitingWork.h"

#include <QLoggingCategory>
#include <QtConcurrent>

#include <algorithm>

Q_LOGGING_CATEGORY(lcPasscode, "com.quorvanel.MacPasscodeManager")

using platform::Keychain;
using platform::UserDefaults;

namespace {

MacPasscodeManager::SecretBackend keychainBackend()
{
    return {
        [] { return Keychain::lookup(MacPasscodeManager::kKeychainService, MacPasscodeManager::kKeychainAccount); },
        [](const QByteArray& data) {
            return Keychain::write(MacPasscodeManager::kKeychainService, MacPasscodeManager::kKeychainAccount, data);
        },
        [] { Keychain::remove(MacPasscodeManager::kKeychainService, MacPasscodeManager::kKeychainAccount); },
    };
}

} // namespace

MacPasscodeManager& MacPasscodeManager::shared()
{
    static MacPasscodeManager* instance = new MacPasscodeManager;
    return *instance;
}

MacPasscodeManager::MacPasscodeManager()
    : m_backend(keychainBackend())
    , m_iterations(passcoderecord::kIterations)
{
    // Reads through the backend, which the initialiser list has therefore set already.
    reloadFromStore();
}

void MacPasscodeManager::setSecretBackend(SecretBackend backend)
{
    // A backend without a read function restores the keychain. The state is not read again here;
    // that takes a call of reloadFromStore.
    m_backend = backend.read ? std::move(backend) : keychainBackend();
}

void MacPasscodeManager::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    emit isPasscodeEnabledChanged();
}

void MacPasscodeManager::setLocked(bool locked)
{
    // Being locked requires an enabled passcode, so a request to lock without one has no effect.
    locked = locked && m_enabled;
    if (locked == m_locked)
        return;
    m_locked = locked;
    emit isLockedChanged();
}

void MacPasscodeManager::reloadFromStore()
{
    // The flag decides first: when it is off, the passcode counts as disabled even if an item is
    // found. When it is on, only a definitely absent item switches it off.
    const bool flag = UserDefaults::standard().boolForKey(kEnabledKey);
    const Keychain::Lookup item = m_backend.read();
    bool enabled = false;
    if (flag && item.status == Keychain::ReadStatus::Absent) {
        // A lost item never locks the user out.
        UserDefaults::standard().setBool(kEnabledKey, false);
    } else if (flag) {
        // Found, or not readable right now: the lock stays on either way.
        enabled = true;
        if (item.status == Keychain::ReadStatus::Unavailable)
            qCWarning(lcPasscode) << "the passcode item cannot be read now; staying locked";
    }
    setEnabled(enabled);
    // Every start with a passcode set is locked.
    if (m_locked != enabled) {
        m_locked = enabled;
        emit isLockedChanged();
    }
}

bool MacPasscodeManager::storeItem(const QByteArray& item)
{
    // Deleted and written again, never updated in place.
    m_backend.remove();
    // An empty record counts as a failed write, so a hash that produced nothing is never stored as
    // a passcode.
    if (item.isEmpty() || !m_backend.write(item)) {
        qCCritical(lcPasscode) << "the passcode item could not be written";
        return false;
    }
    return true;
}

QFuture<bool> MacPasscodeManager::setPasscode(const QString& pin)
{
    // An invalid PIN is answered at once with false, before anything stored is touched.
    if (!pinrule::isValidPin(pin))
        return QtFuture::makeReadyFuture(false);
    // Hashing keeps off Qt's global pool: the window draws with its one thread.
    return QtConcurrent::run(platform::waitingPool(), &MacPasscodeManager::hash, pin, m_iterations)
        .then(this, [this](const QByteArray& record) {
            if (!storeItem(record))
                return false;
            // The flag is set only after the item is written, because a flag without an item reads
            // as no passcode at the next reload. A failed write leaves the flag and the lock as
            // they were.
            setEnabled(true);
            UserDefaults::standard().setBool(kEnabledKey, true);
            setLocked(false);
            clearWrongAttempts();
            return true;
        });
}

MacPasscodeManager::Comparison MacPasscodeManager::compare(
    const Keychain::Lookup& item, const QString& pin, int iterations)
{
    // Runs on a worker thread and so uses only its arguments. Unavailable stays apart from
    // NoMatch, so that an unreadable store can be told from a wrong PIN.
    Comparison c { VerifyResult::NoMatch, {} };
    if (item.status == Keychain::ReadStatus::Unavailable)
        c.result = VerifyResult::Unavailable;
    else if (item.status == Keychain::ReadStatus::Found && passcoderecord::matches(item.data, pin)) {
        c.result = VerifyResult::Match;
        // Only a match proves that the entered PIN is the stored one, so only then is a hash made
        // to replace an unhashed item.
        if (!passcoderecord::isHashed(item.data))
            c.replacement = passcoderecord::make(pin, iterations);
    }
    return c;
}

QByteArray MacPasscodeManager::hash(const QString& pin, int iterations)
{
    return passcoderecord::make(pin, iterations);
}

QFuture<MacPasscodeManager::VerifyResult> MacPasscodeManager::verify(const QString& pin)
{
    // The item is read on the calling thread; only the slow comparison goes to the pool.
    const Keychain::Lookup item = m_backend.read();
    return QtConcurrent::run(platform::waitingPool(), &MacPasscodeManager::compare, item, pin, m_iterations)
        .then(this, [this, legacy = !passcoderecord::isHashed(item.data)](const Comparison& outcome) {
            // Failing to replace the item is only logged and the PIN still counts as right. The
            // item stays unhashed, so the next successful check tries again.
            if (outcome.result == VerifyResult::Match && legacy) {
                // An older version kept the PIN in clear: from now on only its hash.
                if (outcome.replacement.isEmpty() || !m_backend.write(outcome.replacement))
                    qCWarning(lcPasscode) << "the legacy passcode item could not be replaced by its hash";
            }
            return outcome.result;
        });
}

QFuture<MacPasscodeManager::VerifyResult> MacPasscodeManager::disablePasscode(const QString& pin)
{
    return verify(pin).then(this, [this](VerifyResult result) {
        // A wrong PIN or an unreadable item goes back to the caller with the passcode still in
        // force.
        if (result != VerifyResult::Match)
            return result;
        m_backend.remove();
        setEnabled(false);
        UserDefaults::standard().setBool(kEnabledKey, false);
        setLocked(false);
        clearWrongAttempts();
        return result;
    });
}

qint64 MacPasscodeManager::delaySeconds(int wrongAttempts)
{
    if (wrongAttempts < kFreeAttempts)
        return 0;
    // 30 s after the fifth, doubling, at most a quarter of an hour.
    const int doublings = std::min(wrongAttempts - kFreeAttempts, 5);
    // At kFreeAttempts the wait is 30 s, then 60, 120, 240 and 480; the fifth doubling gives 960,
    // which is cut to 900. Limiting the doublings also keeps the shift in range for very large
    // counts.
    return std::min<qint64>(30LL << doublings, 15 * 60);
}

int MacPasscodeManager::wrongAttempts() const
{
    // A negative stored number counts as zero.
    return int(std::max<qint64>(UserDefaults::standard().integerForKey(kFailedAttemptsKey), 0));
}

int MacPasscodeManager::secondsToWait() const
{
    const auto until = retryAfter();
    if (!until)
        return 0;
    // Rounds up, so 1500 ms left gives 2 and the wait is never announced as over too early. The
    // clock is read again after retryAfter, so the remainder may have reached zero; the minimum of
    // 1 covers that.
    return int(std::max<qint64>(1, (platform::Clock::now().msecsTo(*until) + 999) / 1000));
}

std::optional<QDateTime> MacPasscodeManager::retryAfter() const
{
    const auto at = UserDefaults::standard().dateForKey(kRetryAfterKey);
    // A date equal to now is already over. Neither it nor the count is cleared here, so the next
    // wrong PIN leads to a delay based on the full count.
    if (!at || *at <= platform::Clock::now())
        return std::nullopt;
    // A date far ahead (a clock set back, a tampered store) waits no longer
    // than the longest delay.
    return std::min(*at, platform::Clock::now().addSecs(delaySeconds(1000)));
}

void MacPasscodeManager::recordWrongAttempt()
{
    // The count is kept in the user defaults, so restarting the app does not start it afresh.
    const int count = wrongAttempts() + 1;
    auto& store = UserDefaults::standard();
    store.setInteger(kFailedAttemptsKey, count);
    // Below kFreeAttempts the delay is zero and no date is written.
    if (const qint64 delay = delaySeconds(count))
        store.setDate(kRetryAfterKey, platform::Clock::now().addSecs(delay));
}

void MacPasscodeManager::clearWrongAttempts()
{
    auto& store = UserDefaults::standard();
    // Both go together: with only the count reset, a running wait would go on.
    store.setInteger(kFailedAttemptsKey, 0);
    store.removeObject(kRetryAfterKey);
}
