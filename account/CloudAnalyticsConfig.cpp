/*
 * Reads the optional "cloudAnalytics" section from the same file that AnalyticsConfig locates. The
 * outcome has three cases: a valid configuration, nothing with a reason for a malformed section,
 * and nothing without a reason when the section is absent. load() uses the presence of that reason
 * to decide whether to log, so leaving the section out stays silent.
 */
#include "CloudAnalyticsConfig.h"

#include "account/AnalyticsConfig.h"
#include "account/ConfigFile.h"

#include <QFile>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QRegularExpression>

// The client and the sink use this category name too, so one logging rule governs all three.
Q_LOGGING_CATEGORY(lcCloudAnalyticsConfig, "com.quorvanel.CloudAnalytics")

std::optional<CloudAnalyticsConfig> CloudAnalyticsConfig::fromJson(const QByteArray& json, QString* errorOut)
{
    auto fail = [errorOut](const QString& why) { return configfile::invalid<CloudAnalyticsConfig>(errorOut, why); };
    const auto parsed = configfile::topLevelObject(json);
    if (!parsed)
        return fail(QStringLiteral("not a JSON object"));
    const QJsonValue section = parsed->value(QLatin1String("cloudAnalytics"));
    // Must not go through fail(): a reason set here would make load() warn about a feature that is
    // simply not configured.
    if (section.isUndefined())
        return std::nullopt;
    // An explicit null lands here as malformed, since only a missing key counts as undefined.
    if (!section.isObject())
        return fail(QStringLiteral("\"cloudAnalytics\" is not an object"));
    const QJsonObject o = section.toObject();

    // Both go into the request's query: only characters that need no escaping.
    static const QRegularExpression tokenPattern(QStringLiteral("^[A-Za-z0-9_-]{1,200}$"));
    CloudAnalyticsConfig config;
    const auto host = configfile::serviceAddress(o.value(QLatin1String("host")));
    if (!host)
        return fail(QStringLiteral("\"cloudAnalytics.host\" must be an https address (http only for this computer)"));
    config.host = *host;
    config.measurementId = o.value(QLatin1String("measurementId")).toString();
    if (!tokenPattern.match(config.measurementId).hasMatch())
        return fail(QStringLiteral("\"cloudAnalytics.measurementId\" is missing or malformed"));
    // The failure message names the field but not its value, which keeps the secret out of the
    // log.
    config.apiSecret = o.value(QLatin1String("apiSecret")).toString();
    if (!tokenPattern.match(config.apiSecret).hasMatch())
        return fail(QStringLiteral("\"cloudAnalytics.apiSecret\" is missing or malformed"));
    return config;
}

std::optional<CloudAnalyticsConfig> CloudAnalyticsConfig::load()
{
    const QString path = AnalyticsConfig::locate();
    if (path.isEmpty())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt; // the product-analytics configuration reports an unreadable file
    QString error;
    // At most 65536 bytes are parsed, the same limit as for the product-analytics section of this
    // file.
    auto config = fromJson(file.read(64 * 1024), &error);
    if (!config && !error.isEmpty())
        qCWarning(lcCloudAnalyticsConfig).noquote()
            << "Ignoring the cloud analytics configuration" << path << "-" << error;
    return config;
}
