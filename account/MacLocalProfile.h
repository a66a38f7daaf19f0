#pragma once

#include "account/User.h"
#include "account/UserManagerError.h"

#include <QObject>
#include <QString>

#include <QCoroTask>

#include <optional>

class UserManager;

// The personal note kept on this computer, so it shows without an account and
// before the cloud answers, reconciled with the account record's
// `personalReason`: a note typed here is pending until it reached the record;
// with nothing pending the record's note wins. Also keeps the shield's copy.
//
// The note belongs to one account: it remembers the account it was typed for
// or taken from, a pending note is only pushed to that account (or to the
// first account when it was typed without one), and sign-out forgets it.
class MacLocalProfile : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString localReason READ localReason NOTIFY localReasonChanged)
    Q_PROPERTY(bool hasPendingSync READ hasPendingSync NOTIFY hasPendingSyncChanged)
public:
    static inline const QString kReasonKey = QStringLiteral("mac.local.personalReason");
    static inline const QString kPendingSyncKey = QStringLiteral("mac.local.personalReasonPendingSync");
    static inline const QString kShieldReasonKey = QStringLiteral("mac.shield.cachedPersonalWhy.v1");
    // The id of the account the local note belongs to; absent or empty for a
    // note typed while no account was in use.
    static inline const QString kReasonAccountKey = QStringLiteral("mac.local.personalReasonAccount");

    static MacLocalProfile& shared();

    // Reads the stored note and flag again (tests switch the store).
    void reloadFromDefaults();

    QString localReason() const { return m_localReason; }
    bool hasPendingSync() const { return m_hasPendingSync; }

    // The note to show: the local one while it is pending or without an
    // account, else the record's; nothing when that is blank.
    std::optional<QString> effectiveReason(const std::optional<User>& user) const;

    // Stores the note here (pending), then writes it into the account's
    // record when there is one. Fails with the write's error; the note then
    // stays pending.
    QCoro::Task<std::optional<UserManagerError>> saveReason(QString note, UserManager& manager);

    // Reconciles the note with a record just received from the account manager.
    void applyUser(const User& user);

    // Writes a pending note into the current account's record; a failure
    // leaves it pending for the next account change.
    QCoro::Task<> pushPendingReason(QString note);

    // The account in use ended (sign-out, also after deletion): its note and
    // pending flag must not reach the next account's record or its shield.
    void forgetAccountNote();

signals:
    void localReasonChanged();
    void hasPendingSyncChanged();

private:
    MacLocalProfile();

    void setLocalReason(const QString& reason);
    void setHasPendingSync(bool pending);
    static void announce();

    QString m_localReason;
    bool m_hasPendingSync = false;
};
