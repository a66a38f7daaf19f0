/*
 * Converts folders and their UUIDs to and from JSON, leaving the app list to BlocklistApp. A bad
 * id, name or app makes the whole folder absent.
 */
#include "BlocklistFolder.h"

#include <QHash>

QString uuidText(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

std::optional<QUuid> uuidFromText(const QJsonValue& value)
{
    if (!value.isString())
        return std::nullopt;
    const QString text = value.toString();
    // QUuid also reads the form in braces, which has 38 characters; the length check refuses it.
    if (text.size() != 36)
        return std::nullopt;
    const QUuid id = QUuid::fromString(text);
    // Malformed text parses to the null UUID, so a null result counts only when the text spells it
    // out.
    if (id.isNull() && text != QStringLiteral("00000000-0000-0000-0000-000000000000"))
        return std::nullopt;
    return id;
}

QJsonObject BlocklistFolder::toJson() const
{
    return QJsonObject { { "id", uuidText(id) }, { "name", name }, { "apps", BlocklistApp::listToJson(apps) } };
}

std::optional<BlocklistFolder> BlocklistFolder::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    const auto id = uuidFromText(o.value("id"));
    const auto apps = BlocklistApp::listFromJson(o.value("apps"));
    if (!id || !apps || !o.value("name").isString())
        return std::nullopt;
    return BlocklistFolder { *id, o.value("name").toString(), *apps };
}

size_t qHash(const BlocklistFolder& folder, size_t seed) noexcept
{
    size_t h = qHashMulti(seed, folder.id, folder.name, folder.apps.size());
    // Each app's hash seeds the next, so order matters, as it does in list equality.
    for (const auto& app : folder.apps)
        h = qHashMulti(h, app.id, app.name, app.path);
    return h;
}
