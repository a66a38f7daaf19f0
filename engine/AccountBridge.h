#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>

// The account layer (higher up) registers the two operations the engine
// needs of it. Without hooks both report that no account is available.
class AccountBridge {
public:
    struct Hooks {
        // Ends the streak; an error text on failure.
        std::function<QCoro::Task<std::optional<QString>>(const QStringList& triggers, bool recordZeroDays)>
            resetStreak;
        std::function<QCoro::Task<std::optional<QString>>(const QVariantMap& fields)> updateUserFields;
    };

    static void install(Hooks hooks);
    static QCoro::Task<std::optional<QString>> resetStreak(const QStringList& triggers, bool recordZeroDays);
    static QCoro::Task<std::optional<QString>> updateUserFields(const QVariantMap& fields);
};
