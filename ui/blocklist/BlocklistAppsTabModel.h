#pragma once

#include "engine/BlocklistApp.h"

#include <QObject>
#include <QSet>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The Apps tab: the installed apps as rows, narrowed to a folder and a
// search; a click blocks or unblocks an app unless the engine holds it.
class BlocklistAppsTabModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY searchChanged)
    // null for all installed apps, else the ids of a folder's apps.
    Q_PROPERTY(QVariant filterAppIds READ filterAppIdsValue WRITE setFilterAppIdsValue NOTIFY filterChanged)
    // "scanning", "empty" or "grid".
    Q_PROPERTY(QString listState READ listState NOTIFY rowsChanged)
    // {id, name, path, icon, webApp, blocked, locked}
    Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)
public:
    explicit BlocklistAppsTabModel(QObject* parent = nullptr);

    QString search() const { return m_search; }
    void setSearch(const QString& search);
    const std::optional<QSet<QString>>& filterAppIds() const { return m_filter; }
    void setFilterAppIds(const std::optional<QSet<QString>>& ids);
    QVariant filterAppIdsValue() const;
    void setFilterAppIdsValue(const QVariant& value);

    QList<BlocklistApp> filteredApps() const;
    QString listState() const;
    QVariantList rows() const;

    // A row's click. The lock is asked at this moment, not taken from the
    // row as drawn: a block may have started since, and its refusal must
    // show. Reports the attempt: true when refused.
    Q_INVOKABLE void toggle(const QString& id);

signals:
    void searchChanged();
    void filterChanged();
    void rowsChanged();
    void selectionAttempt(bool refused);

private:
    QString m_search;
    std::optional<QSet<QString>> m_filter;
};
