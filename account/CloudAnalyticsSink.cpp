/*
 * Routes static analytics calls through one process-wide pointer to the installed implementation.
 * Start-up chooses between an implementation that only logs and one that logs and also forwards to
 * a network client. Each static call looks the pointer up again through wired(), so installing or
 * resetting takes effect from the next call. With nothing installed, the debug log takes the call
 * and callers need no null check.
 */
#include "CloudAnalyticsSink.h"

#include "account/CloudAnalyticsClient.h"
#include "account/MacPostHog.h"
#include "engine/UnwiredHook.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <memory>

Q_LOGGING_CATEGORY(lcCloudAnalytics, "com.quorvanel.CloudAnalytics")

namespace {
CloudAnalytics* s_analytics = nullptr;

// The installed analytics, or the debug log after a logged wiring fault.
CloudAnalytics& wired(const char* call)
{
    if (auto* analytics = UnwiredHook::wired(s_analytics, call))
        return *analytics;
    return *CloudAnalyticsSink::debugLog();
}
} // namespace

void DebugLogAnalytics::logEvent(const QString& name, const QVariantMap& parameters)
{
    qCDebug(lcCloudAnalytics).noquote() << "event" << name << parameters;
}

void DebugLogAnalytics::setUserId(const std::optional<QString>& userId)
{
    qCDebug(lcCloudAnalytics).noquote() << "user id" << userId.value_or(QStringLiteral("(none)"));
}

void DebugLogAnalytics::setUserProperty(const QString& name, const std::optional<QString>& value)
{
    qCDebug(lcCloudAnalytics).noquote() << "user property" << name << value.value_or(QStringLiteral("(none)"));
}

ClientAnalytics::ClientAnalytics(CloudAnalyticsClient* client)
    : m_client(client)
{
}

void ClientAnalytics::logEvent(const QString& name, const QVariantMap& parameters)
{
    // The qualified call runs the base version directly; an unqualified one would call this
    // override again without end.
    DebugLogAnalytics::logEvent(name, parameters);
    // The QPointer turns null when the client is destroyed, so calls made late in shutdown are
    // still logged but not forwarded.
    if (m_client)
        m_client->logEvent(name, parameters);
}

void ClientAnalytics::setUserId(const std::optional<QString>& userId)
{
    DebugLogAnalytics::setUserId(userId);
    if (m_client)
        m_client->setUserId(userId);
}

void ClientAnalytics::setUserProperty(const QString& name, const std::optional<QString>& value)
{
    DebugLogAnalytics::setUserProperty(name, value);
    if (m_client)
        m_client->setUserProperty(name, value);
}

void CloudAnalyticsSink::install(CloudAnalytics* analytics) { s_analytics = analytics; }

void CloudAnalyticsSink::reset() { s_analytics = nullptr; }

CloudAnalytics* CloudAnalyticsSink::debugLog()
{
    // Built on first use and kept until the process ends, so the pointer can stay installed
    // without an owner.
    static DebugLogAnalytics log;
    return &log;
}

void CloudAnalyticsSink::installFromConfiguration()
{
    const auto config = CloudAnalyticsConfig::load();
    // Debug-log mode wins even over a valid configuration, so no client is created and nothing can
    // be sent.
    if (!config || MacPostHog::isDebugLogMode()) {
        install(debugLog());
        return;
    }
    // Lives as long as the process; the client goes with the application.
    static std::unique_ptr<ClientAnalytics> sending;
    // The application object owns the client as its parent, so it must exist before this call; the
    // wrapper only watches the client and never deletes it.
    sending = std::make_unique<ClientAnalytics>(new CloudAnalyticsClient(*config, QCoreApplication::instance()));
    install(sending.get());
}

void CloudAnalyticsSink::logEvent(const QString& name, const QVariantMap& parameters)
{
    wired("CloudAnalytics::logEvent").logEvent(name, parameters);
}

void CloudAnalyticsSink::setUserId(const std::optional<QString>& userId)
{
    wired("CloudAnalytics::setUserId").setUserId(userId);
}

void CloudAnalyticsSink::setUserProperty(const QString& name, const std::optional<QString>& value)
{
    wired("CloudAnalytics::setUserProperty").setUserProperty(name, value);
}
