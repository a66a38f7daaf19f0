#pragma once

#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

class CloudAnalyticsClient;

// Where the account code sends its cloud analytics: events, the user
// identifier and the user properties. The window role's start-up installs
// the sink: sendingTo() a CloudAnalyticsClient when the analytics
// configuration names the service, else debugLog(), where every call is only
// written to the debug log. The account code never waits for or fails on
// analytics. Uninstalled, a call is logged as a wiring fault and still
// written to the debug log. (Product analytics go through MacPostHog.)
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
    // Every call written to the debug log and handed to `client`.
    static Hooks sendingTo(CloudAnalyticsClient* client);
    // sendingTo() a client of CloudAnalyticsConfig::load() when there is one
    // and this is no development run (those never send), else debugLog().
    static void installFromConfiguration();

    static void logEvent(const QString& name, const QVariantMap& parameters = {});
    static void setUserId(const std::optional<QString>& userId);
    static void setUserProperty(const QString& name, const std::optional<QString>& value);
};
