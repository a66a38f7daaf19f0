#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>

// The two operations the engine needs of the account layer (higher up),
// installed by the process role's start-up. Without hooks both report that
// no account is available (and the missing wiring is logged).
class AccountBridge {
public:
    struct Hooks {
        // Ends the streak; an error text on failure.
        std::function<QCoro::Task<std::optional<QString>>(const QStringList& triggers, bool recordZeroDays)>
            resetStreak;
        std::function<QCoro::Task<std::optional<QString>>(const QVariantMap& fields)> updateUserFields;
    };

    static void install(Hooks hooks);
    // For a role that has no account (the agent): both operations report
    // that no account is available in this process.
    static Hooks noAccount();
    static QCoro::Task<std::optional<QString>> resetStreak(const QStringList& triggers, bool recordZeroDays);
    static QCoro::Task<std::optional<QString>> updateUserFields(const QVariantMap& fields);
};
