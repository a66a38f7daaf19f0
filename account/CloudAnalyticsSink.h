#pragma once

#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <optional>

class CloudAnalyticsClient;

// Where the account code's cloud analytics go: events, the user identifier
// and the user properties. The account code never waits for or fails on
// analytics. (Product analytics go through MacPostHog.)
class CloudAnalytics {
public:
    virtual ~CloudAnalytics() = default;

    virtual void logEvent(const QString& name, const QVariantMap& parameters) = 0;
    virtual void setUserId(const std::optional<QString>& userId) = 0;
    virtual void setUserProperty(const QString& name, const std::optional<QString>& value) = 0;
};

// Every call only written to the debug log: a development run, or no
// analytics configuration.
class DebugLogAnalytics : public CloudAnalytics {
public:
    void logEvent(const QString& name, const QVariantMap& parameters) override;
    void setUserId(const std::optional<QString>& userId) override;
    void setUserProperty(const QString& name, const std::optional<QString>& value) override;
};

// Every call written to the debug log and handed to the client while it lives.
class ClientAnalytics final : public DebugLogAnalytics {
public:
    explicit ClientAnalytics(CloudAnalyticsClient* client);

    void logEvent(const QString& name, const QVariantMap& parameters) override;
    void setUserId(const std::optional<QString>& userId) override;
    void setUserProperty(const QString& name, const std::optional<QString>& value) override;

private:
    QPointer<CloudAnalyticsClient> m_client;
};

// The account code's calls to the installed analytics. The window role's
// start-up installs them (installFromConfiguration()). Uninstalled, a call
// is logged as a wiring fault and still written to the debug log.
class CloudAnalyticsSink {
public:
    // Not owned; it must outlive its installation. nullptr uninstalls.
    static void install(CloudAnalytics* analytics);
    static void reset();
    // The process's one debug-log analytics.
    static CloudAnalytics* debugLog();
    // A ClientAnalytics of CloudAnalyticsConfig::load()'s client when there
    // is one and this is no development run (those never send), else
    // debugLog().
    static void installFromConfiguration();

    static void logEvent(const QString& name, const QVariantMap& parameters = {});
    static void setUserId(const std::optional<QString>& userId);
    static void setUserProperty(const QString& name, const std::optional<QString>& value);
};
