#include "CloudAnalyticsSink.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcCloudAnalytics, "com.quorvanel.CloudAnalytics")

namespace {
CloudAnalyticsSink::Hooks s_hooks;
}

void CloudAnalyticsSink::install(Hooks hooks) { s_hooks = std::move(hooks); }

void CloudAnalyticsSink::reset() { s_hooks = {}; }

void CloudAnalyticsSink::logEvent(const QString& name, const QVariantMap& parameters)
{
    if (s_hooks.logEvent) {
        s_hooks.logEvent(name, parameters);
        return;
    }
    qCDebug(lcCloudAnalytics).noquote() << "event" << name << parameters;
}

void CloudAnalyticsSink::setUserId(const std::optional<QString>& userId)
{
    if (s_hooks.setUserId) {
        s_hooks.setUserId(userId);
        return;
    }
    qCDebug(lcCloudAnalytics).noquote() << "user id" << userId.value_or(QStringLiteral("(none)"));
}

void CloudAnalyticsSink::setUserProperty(const QString& name, const std::optional<QString>& value)
{
    if (s_hooks.setUserProperty) {
        s_hooks.setUserProperty(name, value);
        return;
    }
    qCDebug(lcCloudAnalytics).noquote() << "user property" << name << value.value_or(QStringLiteral("(none)"));
}
