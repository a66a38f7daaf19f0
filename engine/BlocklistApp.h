#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// One application as the user picked it: its desktop-file id, its name and
// the path of its desktop entry.
struct BlocklistApp {
    QString id;
    QString name;
    QString path;

    bool operator==(const BlocklistApp&) const = default;

    QJsonObject toJson() const;
    static std::optional<BlocklistApp> fromJson(const QJsonValue& value);

    static QJsonArray listToJson(const QList<BlocklistApp>& apps);
    static std::optional<QList<BlocklistApp>> listFromJson(const QJsonValue& value);
};

size_t qHash(const BlocklistApp& app, size_t seed = 0) noexcept;

// JSON helpers shared by the stored records: arrays of strings as sets.
namespace jsoncodec {
QJsonArray stringsToJson(const QSet<QString>& set);
std::optional<QSet<QString>> stringSetFromJson(const QJsonValue& value);
QByteArray compact(const QJsonValue& value);
std::optional<QJsonValue> parse(const QByteArray& data);
}
