#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

// The two operations the engine needs of the account layer (higher up).
// Each process role's start-up installs one implementation; each answers an
// error text on failure.
class AccountUpdates {
public:
    virtual ~AccountUpdates() = default;

    // Ends the streak.
    virtual QCoro::Task<std::optional<QString>> resetStreak(const QStringList& triggers, bool recordZeroDays) = 0;
    virtual QCoro::Task<std::optional<QString>> updateUserFields(const QVariantMap& fields) = 0;
};

// The engine's calls to the installed account. While none is installed both
// report that no account is available (and the missing wiring is logged).
class AccountBridge {
public:
    // Not owned; it must outlive its installation. nullptr uninstalls.
    static void install(AccountUpdates* account);
    // For a role that has no account (the agent): both operations report
    // that no account is available in this process.
    static AccountUpdates* noAccount();

    static QCoro::Task<std::optional<QString>> resetStreak(const QStringList& triggers, bool recordZeroDays);
    static QCoro::Task<std::optional<QString>> updateUserFields(const QVariantMap& fields);
};
