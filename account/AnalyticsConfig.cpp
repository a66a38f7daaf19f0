/*
 * Turns a JSON configuration text into a project key and host, or into nothing plus a reason.
 * load() passes the path from locate() to the shared configfile loader, which calls back into
 * fromJson(). A configuration is returned only after both fields pass, so a caller never receives
 * a half-filled one.
 */
#include "AnalyticsConfig.h"

#include "ConfigFile.h"
#include "platform/Paths.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QRegularExpression>

Q_LOGGING_CATEGORY(lcAnalyticsConfig, "com.quorvanel.AnalyticsConfig")

std::optional<AnalyticsConfig> AnalyticsConfig::fromJson(const QByteArray& json, QString* errorOut)
{
    auto fail = [errorOut](const QString& why) { return configfile::invalid<AnalyticsConfig>(errorOut, why); };
    const auto parsed = configfile::topLevelObject(json);
    if (!parsed)
        return fail(QStringLiteral("not a JSON object"));
    const QJsonObject& o = *parsed;

    static const QRegularExpression keyPattern(QStringLiteral("^[A-Za-z0-9_-]{1,200}$"));
    AnalyticsConfig config;
    // A missing or non-string value becomes an empty string here, which the pattern's minimum
    // length of 1 then rejects with the same message.
    config.projectKey = o.value(QLatin1String("projectKey")).toString();
    if (!keyPattern.match(config.projectKey).hasMatch())
        return fail(QStringLiteral("\"projectKey\" is missing or malformed"));

    // Events carry the account's e-mail.
    const auto host = configfile::serviceAddress(o.value(QLatin1String("host")));
    if (!host)
        return fail(QStringLiteral("\"host\" must be an https address (http only for this computer)"));
    config.host = *host;
    return config;
}

QString AnalyticsConfig::locate()
{
    return platform::Paths::locateConfigFile("QUORVANEL_ANALYTICS_CONFIG", QStringLiteral("analytics-config.json"));
}

std::optional<AnalyticsConfig> AnalyticsConfig::load()
{
    // At most 65536 bytes are read; an empty path from locate() yields nothing without a log line.
    return configfile::load<AnalyticsConfig>(locate(), 64 * 1024, lcAnalyticsConfig, QStringLiteral("analytics"));
}
