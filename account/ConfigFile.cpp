/*
 * Holds the checks shared by the configuration parsers: that the text is a JSON object, and that
 * an address is acceptable for sending data.
 */
#include "ConfigFile.h"

#include <QHostAddress>
#include <QJsonDocument>

namespace configfile {

namespace {

    bool isLoopback(const QString& host)
    {
        if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
            return true;
        // setAddress() parses literal IP addresses only and does no name lookup, so a host name
        // other than "localhost" is never loopback here.
        QHostAddress address;
        return address.setAddress(host) && address.isLoopback();
    }

} // namespace

std::optional<QJsonObject> topLevelObject(const QByteArray& json)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

std::optional<QUrl> serviceAddress(const QJsonValue& value)
{
    if (!value.isString())
        return std::nullopt;
    const QUrl url(value.toString(), QUrl::StrictMode);
    const bool secure = url.scheme() == QLatin1String("https");
    const bool localPlain = url.scheme() == QLatin1String("http") && isLoopback(url.host());
    if (!url.isValid() || url.host().isEmpty() || (!secure && !localPlain) || url.hasQuery() || url.hasFragment()
        || !url.userInfo().isEmpty())
        return std::nullopt;
    QUrl clean = url;
    // Drops a single slash so callers can append their own path: "/api/" becomes "/api", and "/"
    // becomes empty.
    clean.setPath(url.path().endsWith(QLatin1Char('/')) ? url.path().chopped(1) : url.path());
    return clean;
}

} // namespace configfile
