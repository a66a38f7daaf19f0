#include "CloudAnalyticsSink.h"

#include "account/CloudAnalyticsClient.h"
#include "account/MacPostHog.h"
#include "engine/UnwiredHook.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcCloudAnalytics, "com.quorvanel.CloudAnalytics")

namespace {
CloudAnalyticsSink::Hooks s_hooks;
}

void CloudAnalyticsSink::install(Hooks hooks) { s_hooks = std::move(hooks); }

void CloudAnalyticsSink::reset() { s_hooks = {}; }

CloudAnalyticsSink::Hooks CloudAnalyticsSink::debugLog()
{
    return { [](const QString& name, const QVariantMap& parameters) {
                qCDebug(lcCloudAnalytics).noquote() << "event" << name << parameters;
            },
        [](const std::optional<QString>& userId) {
            qCDebug(lcCloudAnalytics).noquote() << "user id" << userId.value_or(QStringLiteral("(none)"));
        },
        [](const QString& name, const std::optional<QString>& value) {
            qCDebug(lcCloudAnalytics).noquote() << "user property" << name << value.value_or(QStringLiteral("(none)"));
        } };
}

CloudAnalyticsSink::Hooks CloudAnalyticsSink::sendingTo(CloudAnalyticsClient* client)
{
    const Hooks log = debugLog();
    const QPointer<CloudAnalyticsClient> guarded(client);
    return { [log, guarded](const QString& name, const QVariantMap& parameters) {
                log.logEvent(name, parameters);
                if (guarded)
                    guarded->logEvent(name, parameters);
            },
        [log, guarded](const std::optional<QString>& userId) {
            log.setUserId(userId);
            if (guarded)
                guarded->setUserId(userId);
        },
        [log, guarded](const QString& name, const std::optional<QString>& value) {
            log.setUserProperty(name, value);
            if (guarded)
                guarded->setUserProperty(name, value);
        } };
}

void CloudAnalyticsSink::installFromConfiguration()
{
    const auto config = CloudAnalyticsConfig::load();
    if (!config || MacPostHog::isDebugLogMode()) {
        install(debugLog());
        return;
    }
    install(sendingTo(new CloudAnalyticsClient(*config, QCoreApplication::instance())));
}

void CloudAnalyticsSink::logEvent(const QString& name, const QVariantMap& parameters)
{
    if (!s_hooks.logEvent) {
        UnwiredHook::report("CloudAnalyticsSink::logEvent");
        return debugLog().logEvent(name, parameters);
    }
    s_hooks.logEvent(name, parameters);
}

void CloudAnalyticsSink::setUserId(const std::optional<QString>& userId)
{
    if (!s_hooks.setUserId) {
        UnwiredHook::report("CloudAnalyticsSink::setUserId");
        return debugLog().setUserId(userId);
    }
    s_hooks.setUserId(userId);
}

void CloudAnalyticsSink::setUserProperty(const QString& name, const std::optional<QString>& value)
{
    if (!s_hooks.setUserProperty) {
        UnwiredHook::report("CloudAnalyticsSink::setUserProperty");
        return debugLog().setUserProperty(name, value);
    }
    s_hooks.setUserProperty(name, value);
}
