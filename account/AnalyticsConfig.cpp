#include "AnalyticsConfig.h"

#include "platform/Paths.h"

#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QRegularExpression>

Q_LOGGING_CATEGORY(lcAnalyticsConfig, "com.quorvanel.AnalyticsConfig")

namespace {

bool isLoopback(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    QHostAddress address;
    return address.setAddress(host) && address.isLoopback();
}

} // namespace

std::optional<AnalyticsConfig> AnalyticsConfig::fromJson(const QByteArray& json, QString* errorOut)
{
    auto fail = [&](const QString& why) -> std::optional<AnalyticsConfig> {
        if (errorOut)
            *errorOut = why;
        return std::nullopt;
    };
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject())
        return fail(QStringLiteral("not a JSON object"));
    const QJsonObject o = doc.object();

    static const QRegularExpression keyPattern(QStringLiteral("^[A-Za-z0-9_-]{1,200}$"));
    AnalyticsConfig config;
    config.projectKey = o.value(QLatin1String("projectKey")).toString();
    if (!keyPattern.match(config.projectKey).hasMatch())
        return fail(QStringLiteral("\"projectKey\" is missing or malformed"));

    const QJsonValue hostValue = o.value(QLatin1String("host"));
    const QUrl url(hostValue.toString(), QUrl::StrictMode);
    const bool secure = url.scheme() == QLatin1String("https");
    const bool localPlain = url.scheme() == QLatin1String("http") && isLoopback(url.host());
    // Events carry the account's e-mail, so they never cross a network in the clear.
    if (!hostValue.isString() || !url.isValid() || url.host().isEmpty() || (!secure && !localPlain) || url.hasQuery()
        || url.hasFragment() || !url.userInfo().isEmpty())
        return fail(QStringLiteral("\"host\" must be an https address (http only for this computer)"));
    QUrl clean = url;
    clean.setPath(url.path().endsWith(QLatin1Char('/')) ? url.path().chopped(1) : url.path());
    config.host = clean;
    return config;
}

QString AnalyticsConfig::locate()
{
    return platform::Paths::locateConfigFile("QUORVANEL_ANALYTICS_CONFIG", QStringLiteral("analytics-config.json"));
}

std::optional<AnalyticsConfig> AnalyticsConfig::load()
{
    const QString path = locate();
    if (path.isEmpty())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcAnalyticsConfig) << "Cannot read the analytics configuration" << path << file.errorString();
        return std::nullopt;
    }
    QString error;
    auto config = fromJson(file.read(64 * 1024), &error);
    if (!config)
        qCWarning(lcAnalyticsConfig).noquote() << "Ignoring the analytics configuration" << path << "-" << error;
    return config;
}
