#include "CloudAnalyticsSink.h"

#include "engine/UnwiredHook.h"

#include <QLoggingCategory>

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
