/*
 * Keeps the personal note in memory and in the user defaults, and brings it in line with the
 * account record. saveReason() stores the note locally as pending and then writes it to the
 * account; only a successful write clears the pending mark. applyUser() takes an incoming record's
 * note, unless a pending one may belong to that account, which pushPendingReason() then sends. The
 * stored account id decides whose note it is, and both writers check after their wait that the
 * note is still the same.
 */
#include "MacLocalProfile.h"

#include "account/UserManager.h"
#include "engine/SettingsBroadcast.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"

#include <QPointer>

namespace {

platform::UserDefaults& defaults() { return platform::UserDefaults::standard(); }

QString accountId(const std::optional<User>& user) { return user && user->id ? *user->id : QString(); }

} // namespace

MacLocalProfile& MacLocalProfile::shared()
{
    // Allocated once and never deleted, so the reference stays valid through the end of the
    // process.
    static MacLocalProfile* instance = new MacLocalProfile();
    return *instance;
}

MacLocalProfile::MacLocalProfile() { reloadFromDefaults(); }

void MacLocalProfile::reloadFromDefaults()
{
    // The setters change only memory and signal; writing to the defaults is left to the callers,
    // so reloading writes nothing back.
    setLocalReason(defaults().stringForKey(kReasonKey));
    setHasPendingSync(defaults().boolForKey(kPendingSyncKey));
}

void MacLocalProfile::setLocalReason(const QString& reason)
{
    if (m_localReason == reason)
        return;
    m_localReason = reason;
    emit localReasonChanged();
}

void MacLocalProfile::setHasPendingSync(bool pending)
{
    if (m_hasPendingSync == pending)
        return;
    m_hasPendingSync = pending;
    emit hasPendingSyncChanged();
}

void MacLocalProfile::announce()
{
    // Tells the enforcer agent, whose shield shows the note; skipped while
    // this process is itself reloading what another one wrote.
    if (!isReloadingSharedState())
        broadcastSettingsChanged();
}

std::optional<QString> MacLocalProfile::effectiveReason(const std::optional<User>& user) const
{
    // A pending note outranks the record: with "new" pending and "old" in the record, the result
    // is "new". Without a user the local note is the only source, and a note of only spaces counts
    // as none.
    const QString text
        = (m_hasPendingSync || !user) ? m_localReason.trimmed() : user->personalReason.value_or(QString()).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

QCoro::Task<std::optional<UserManagerError>> MacLocalProfile::saveReason(QString note, UserManager& manager)
{
    const QString text = note.trimmed();
    setLocalReason(text);
    // Marked pending before the write starts, so a failure or an early exit leaves the note to be
    // sent later.
    setHasPendingSync(true);
    auto& store = defaults();
    store.setString(kReasonKey, text);
    store.setBool(kPendingSyncKey, true);
    store.setString(kShieldReasonKey, text);
    // Empty when nobody is signed in; applyUser() then offers the note to the next account that
    // arrives.
    const QString owner = accountId(manager.currentUser());
    store.setString(kReasonAccountKey, owner);
    // Announced after the keys are set, since the receiver reads them in response.
    announce();

    if (!manager.currentUser())
        co_return std::nullopt;

    QVariantMap fields;
    fields.insert(User::kPersonalReasonKey, text);
    fields.insert(User::kReasonDateKey, platform::Clock::now());
    QPointer<MacLocalProfile> self(this);
    // On error the pending mark stays, so the next applyUser() for this account tries again.
    const auto error = co_await manager.updateUserFields(fields);
    if (error)
        co_return error;
    // A newer save or a sign-out while the write ran decides the state.
    if (self && m_localReason == text && store.stringForKey(kReasonAccountKey) == owner) {
        // If "B" was saved while "A" was being written, m_localReason is "B" here and the mark
        // stays for B's own write.
        setHasPendingSync(false);
        store.setBool(kPendingSyncKey, false);
    }
    co_return std::nullopt;
}

void MacLocalProfile::applyUser(const User& user)
{
    auto& store = defaults();
    const QString id = accountId(user);
    if (m_hasPendingSync) {
        const QString owner = store.stringForKey(kReasonAccountKey);
        // An unowned note, or one of this same account, is newer than the record, so it is sent
        // and the record's older text is not applied.
        if (owner.isEmpty() || owner == id) {
            QPointer<MacLocalProfile> self(this);
            const QString note = m_localReason.trimmed();
            // Queued, so the write starts after the current record has been handled, not in the
            // middle of it.
            QMetaObject::invokeMethod(
                this,
                [self, note] {
                    if (self)
                        self->pushPendingReason(note);
                },
                Qt::QueuedConnection);
            return;
        }
        // Another account's unsent note: it never reaches this record.
        setHasPendingSync(false);
        store.setBool(kPendingSyncKey, false);
    }
    const QString reason = user.personalReason.value_or(QString()).trimmed();
    if (reason != m_localReason) {
        setLocalReason(reason);
        store.setString(kReasonKey, reason);
    }
    // Written even when the note is unchanged, because the shield's copy is a separate key and may
    // still hold other text.
    store.setString(kShieldReasonKey, reason.trimmed());
    store.setString(kReasonAccountKey, id);
}

QCoro::Task<> MacLocalProfile::pushPendingReason(QString note)
{
    UserManager& manager = UserManager::shared();
    // Taken before the wait, because the current user may be another one by the time the write
    // returns.
    const QString target = accountId(manager.currentUser());
    QVariantMap fields;
    fields.insert(User::kPersonalReasonKey, note);
    fields.insert(User::kReasonDateKey, platform::Clock::now());
    QPointer<MacLocalProfile> self(this);
    const auto error = co_await manager.updateUserFields(fields);
    // An error leaves the note pending, for a later applyUser() to send.
    if (error || !self)
        co_return;
    // A note saved or forgotten while the write ran is not this one.
    if (m_localReason.trimmed() != note.trimmed())
        co_return;
    auto& store = defaults();
    setHasPendingSync(false);
    store.setBool(kPendingSyncKey, false);
    store.setString(kShieldReasonKey, note.trimmed());
    // A note saved while signed out has no owner yet; the account that accepted it becomes the
    // owner.
    if (!target.isEmpty())
        store.setString(kReasonAccountKey, target);
}

// Clears the note, its shield copy, the pending mark and the owner together, so nothing is left
// for the next account to take over. A write of a non-empty note still running then finds
// m_localReason changed and leaves this state alone.
void MacLocalProfile::forgetAccountNote()
{
    auto& store = defaults();
    setLocalReason(QString());
    setHasPendingSync(false);
    store.setString(kReasonKey, QString());
    store.setBool(kPendingSyncKey, false);
    store.setString(kShieldReasonKey, QString());
    store.removeObject(kReasonAccountKey);
    announce();
}
