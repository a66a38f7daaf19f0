#pragma once

#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

// Where the account code sends its cloud analytics: events, the user
// identifier and the user properties. The window role's start-up installs
// the sink; this program has no cloud analytics client, so it installs
// debugLog(): every call is only written to the debug log, and the account
// code never waits for or fails on analytics. Uninstalled, a call is logged
// as a wiring fault and still written to the debug log.
// (Product analytics, which are sent, go through MacPostHog.)
class CloudAnalyticsSink {
public:
    struct Hooks {
        std::function<void(const QString& name, const QVariantMap& parameters)> logEvent;
        std::function<void(const std::optional<QString>& userId)> setUserId;
        std::function<void(const QString& name, const std::optional<QString>& value)> setUserProperty;
    };

    static void install(Hooks hooks);
    static void reset();
    static Hooks debugLog();

    static void logEvent(const QString& name, const QVariantMap& parameters = {});
    static void setUserId(const std::optional<QString>& userId);
    static void setUserProperty(const QString& name, const std::optional<QString>& value);
};
