#pragma once

#include <QFile>
#include <QJsonObject>
#include <QJsonValue>
#include <QLoggingCategory>
#include <QString>
#include <QUrl>

#include <optional>

namespace configfile {

// A service address from a configuration file: https, or plain http only for
// this computer, so tokens and e-mail addresses never cross a network in the
// clear; no query, fragment or user info; a trailing "/" is dropped.
std::optional<QUrl> serviceAddress(const QJsonValue& value);

// The configuration's top-level object: nothing when the text is not a JSON
// object.
std::optional<QJsonObject> topLevelObject(const QByteArray& json);

// A configuration that is not valid: `why` goes to the caller when it asks
// for it, and the answer is always nothing, so a parser can return it.
template <typename Config> std::optional<Config> invalid(QString* errorOut, const QString& why)
{
    if (errorOut)
        *errorOut = why;
    return std::nullopt;
}

// Reads and parses the configuration at `path` (empty: none) with
// Config::fromJson, reading at most `maxBytes`. A file that cannot be read or
// is not valid is logged and answers nothing, so the program runs without it.
template <typename Config>
std::optional<Config> load(
    const QString& path, qint64 maxBytes, const QLoggingCategory& (*category)(), const QString& what)
{
    if (path.isEmpty())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(category).noquote() << "Cannot read the" << what << "configuration" << path << file.errorString();
        return std::nullopt;
    }
    QString error;
    auto config = Config::fromJson(file.read(maxBytes), &error);
    if (!config)
        qCWarning(category).noquote() << "Ignoring the" << what << "configuration" << path << "-" << error;
    return config;
}

} // namespace configfile
