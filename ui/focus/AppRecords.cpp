/*
 * Converts app records to the maps QML uses and back, keeping the list order. Both directions must
 * use the same three keys.
 */
#include "AppRecords.h"

#include <QVariantMap>

namespace apprecords {

QVariantList toVariant(const QList<BlocklistApp>& apps)
{
    QVariantList list;
    list.reserve(apps.size());
    for (const auto& app : apps)
        list.append(QVariantMap { { QStringLiteral("id"), app.id }, { QStringLiteral("name"), app.name },
            { QStringLiteral("path"), app.path } });
    return list;
}

QList<BlocklistApp> fromVariant(const QVariantList& list)
{
    QList<BlocklistApp> apps;
    for (const auto& entry : list) {
        const QVariantMap map = entry.toMap();
        const QString id = map.value(QStringLiteral("id")).toString();
        // An entry without an id, or one that isn't a map, is dropped; a missing name or path just
        // becomes an empty string.
        if (id.isEmpty())
            continue;
        apps.append({ id, map.value(QStringLiteral("name")).toString(), map.value(QStringLiteral("path")).toString() });
    }
    return apps;
}

} // namespace apprecords
