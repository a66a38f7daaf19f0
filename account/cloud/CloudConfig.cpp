/*
 * Reads the cloud configuration from JSON and checks its values before a client is built from
 * them. fromJson starts from the defaults in CloudConfig, replaces those the file gives and
 * rejects the whole configuration on a bad one, so no half-valid result gets out. When load yields
 * nothing, CloudBackend uses the local clients.
 */
#include "CloudConfig.h"

#include "account/ConfigFile.h"
#include "platform/Paths.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QRegularExpression>

Q_LOGGING_CATEGORY(lcCloudConfig, "com.quorvanel.CloudConfig")

namespace cloud {

namespace {

    // The fallback applies only when the key is absent. A key that is present, even as null, goes
    // through serviceAddress, and a refusal there sets error and returns nothing. error is written
    // unchecked, so it must not be null.
    std::optional<QUrl> endpoint(const QJsonObject& o, const char* key, const QUrl& fallback, QString* error)
    {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined())
            return fallback;
        const auto url = configfile::serviceAddress(v);
        if (!url)
            *error = QStringLiteral("\"%1\" must be an https address (http only for this computer)").arg(key);
        return url;
    }

} // namespace

std::optional<CloudConfig> CloudConfig::fromJson(const QByteArray& json, QString* errorOut)
{
    QString error;
    auto fail = [errorOut](const QString& why) { return configfile::invalid<CloudConfig>(errorOut, why); };
    const auto parsed = configfile::topLevelObject(json);
    if (!parsed)
        return fail(QStringLiteral("not a JSON object"));
    const QJsonObject& o = *parsed;
    CloudConfig config;
    static const QRegularExpression projectPattern(QStringLiteral("^[a-z0-9][a-z0-9-]{0,62}$"));
    static const QRegularExpression databasePattern(QStringLiteral("^(\\(default\\)|[a-z][a-z0-9-]{0,62})$"));
    static const QRegularExpression keyPattern(QStringLiteral("^[A-Za-z0-9_-]{1,200}$"));
    // toString turns a missing or non-string value into an empty string, which the patterns
    // refuse, so one test covers both absent and malformed.
    config.projectId = o.value("projectId").toString();
    config.apiKey = o.value("apiKey").toString();
    if (!projectPattern.match(config.projectId).hasMatch())
        return fail(QStringLiteral("\"projectId\" is missing or not a project identifier"));
    if (!keyPattern.match(config.apiKey).hasMatch())
        return fail(QStringLiteral("\"apiKey\" is missing or malformed"));
    // Tested for presence so that an absent key keeps "(default)"; a present key with a non-string
    // value becomes empty and fails the pattern.
    if (o.contains("databaseId")) {
        config.databaseId = o.value("databaseId").toString();
        if (!databasePattern.match(config.databaseId).hasMatch())
            return fail(QStringLiteral("\"databaseId\" is malformed"));
    }
    // All three are read before the test, so when several are bad the error names the last of
    // them.
    auto auth = endpoint(o, "authEndpoint", config.authEndpoint, &error);
    auto token = endpoint(o, "tokenEndpoint", config.tokenEndpoint, &error);
    auto database = endpoint(o, "databaseEndpoint", config.databaseEndpoint, &error);
    if (!auth || !token || !database)
        return fail(error);
    config.authEndpoint = *auth;
    config.tokenEndpoint = *token;
    config.databaseEndpoint = *database;
    static const QRegularExpression clientIdPattern(QStringLiteral("^[A-Za-z0-9._-]{1,200}$"));
    static const QRegularExpression secretPattern(QStringLiteral("^[A-Za-z0-9._~-]{1,200}$"));
    config.googleClientId = o.value("googleClientId").toString();
    config.googleClientSecret = o.value("googleClientSecret").toString();
    // An empty value skips the pattern, since both Google values are optional.
    if (!config.googleClientId.isEmpty() && !clientIdPattern.match(config.googleClientId).hasMatch())
        return fail(QStringLiteral("\"googleClientId\" is malformed"));
    if (!config.googleClientSecret.isEmpty() && !secretPattern.match(config.googleClientSecret).hasMatch())
        return fail(QStringLiteral("\"googleClientSecret\" is malformed"));
    auto googleAuthorization = endpoint(o, "googleAuthorizationEndpoint", config.googleAuthorizationEndpoint, &error);
    auto googleToken = endpoint(o, "googleTokenEndpoint", config.googleTokenEndpoint, &error);
    if (!googleAuthorization || !googleToken)
        return fail(error);
    config.googleAuthorizationEndpoint = *googleAuthorization;
    config.googleTokenEndpoint = *googleToken;
    if (o.contains("listenerPollIntervalMs")) {
        // toInt gives -1 for anything but a whole number, such as 12.5 or "5000" in quotes, and -1
        // fails the range test. Both limits are accepted: 10 ms and 3600000 ms, one hour.
        const int ms = o.value("listenerPollIntervalMs").toInt(-1);
        if (ms < 10 || ms > 3600000)
            return fail(QStringLiteral("\"listenerPollIntervalMs\" must be between 10 and 3600000"));
        config.listenerPollIntervalMs = ms;
    }
    if (o.contains("requestTimeoutMs")) {
        // Works like the interval above, from 100 ms to 600000 ms, which is ten minutes.
        const int ms = o.value("requestTimeoutMs").toInt(-1);
        if (ms < 100 || ms > 600000)
            return fail(QStringLiteral("\"requestTimeoutMs\" must be between 100 and 600000"));
        config.requestTimeoutMs = ms;
    }
    return config;
}

QString CloudConfig::locate()
{
    return platform::Paths::locateConfigFile("QUORVANEL_CLOUD_CONFIG", QStringLiteral("cloud-config.json"));
}

std::optional<CloudConfig> CloudConfig::load()
{
    return configfile::load<CloudConfig>(locate(), 256 * 1024, lcCloudConfig, QStringLiteral("cloud"));
}

} // namespace cloud
