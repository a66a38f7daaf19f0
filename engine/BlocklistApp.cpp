/*
 * Converts picked applications to and from JSON and supplies the JSON helpers for string sets and
 * raw bytes. Readers return nothing on a wrong type, and a list fails with its first bad entry, so
 * callers never get a partial result.
 */
#include "BlocklistApp.h"

#include <QHash>
#include <QJsonDocument>

#include <algorithm>

QJsonObject BlocklistApp::toJson() const { return QJsonObject { { "id", id }, { "name", name }, { "path", path } }; }

std::optional<BlocklistApp> BlocklistApp::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    const QJsonValue id = o.value("id"), name = o.value("name"), path = o.value("path");
    if (!id.isString() || !name.isString() || !path.isString())
        return std::nullopt;
    return BlocklistApp { id.toString(), name.toString(), path.toString() };
}

QJsonArray BlocklistApp::listToJson(const QList<BlocklistApp>& apps)
{
    QJsonArray a;
    for (const auto& app : apps)
        a.append(app.toJson());
    return a;
}

std::optional<QList<BlocklistApp>> BlocklistApp::listFromJson(const QJsonValue& value)
{
    if (!value.isArray())
        return std::nullopt;
    QList<BlocklistApp> apps;
    for (const QJsonValue& v : value.toArray()) {
        auto app = fromJson(v);
        if (!app)
            return std::nullopt;
        apps.append(*app);
    }
    return apps;
}

// Hashes the same three fields that equality compares, so equal apps hash alike.
size_t qHash(const BlocklistApp& app, size_t seed) noexcept { return qHashMulti(seed, app.id, app.name, app.path); }

namespace jsoncodec {

QJsonArray stringsToJson(const QSet<QString>& set)
{
    // Set order can differ between runs, so sorting keeps the text stable: a set of "b" and "a" is
    // written as ["a","b"].
    QStringList sorted(set.begin(), set.end());
    std::sort(sorted.begin(), sorted.end());
    return QJsonArray::fromStringList(sorted);
}

std::optional<QSet<QString>> stringSetFromJson(const QJsonValue& value)
{
    if (!value.isArray())
        return std::nullopt;
    QSet<QString> set;
    for (const QJsonValue& v : value.toArray()) {
        if (!v.isString())
            return std::nullopt;
        // Repeated strings collapse into one entry and are no error.
        set.insert(v.toString());
    }
    return set;
}

QByteArray compact(const QJsonValue& value)
{
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    // Anything but an array is written as an object; a string, number or null therefore comes out
    // as {}.
    return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
}

std::optional<QJsonValue> parse(const QByteArray& data)
{
    QJsonParseError err {};
    const QJsonDocument doc = QJsonDocument::fromJson(data, &err);
    if (err.error != QJsonParseError::NoError || doc.isNull())
        return std::nullopt;
    if (doc.isArray())
        return QJsonValue(doc.array());
    // The array case has returned above and a null document was refused, so an object is left.
    return QJsonValue(doc.object());
}

} // namespace jsoncodec
