#pragma once

#include "engine/BlocklistFolder.h"

#include <QObject>
#include <QSet>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The folder editor: a new folder or one of the blocklist's, its name and
// apps kept here until Create/Save or Delete hands them to the manager.
// Membership never blocks or unblocks anything.
class FolderEditorModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The stored folder being edited; empty for a new one.
    Q_PROPERTY(QString existingId READ existingId WRITE setExistingId NOTIFY existingChanged)
    Q_PROPERTY(bool isEditing READ isEditing NOTIFY existingChanged)
    Q_PROPERTY(QString title READ title NOTIFY existingChanged)
    Q_PROPERTY(QString saveTitle READ saveTitle NOTIFY existingChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY formChanged)
    Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY formChanged)
    Q_PROPERTY(bool canSave READ canSave NOTIFY formChanged)
    // {id, name, path, icon, webApp, selected}
    Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)
public:
    explicit FolderEditorModel(QObject* parent = nullptr);

    QString existingId() const;
    void setExistingId(const QString& id);
    void setExisting(const std::optional<BlocklistFolder>& folder);
    bool isEditing() const { return m_existing.has_value(); }
    QString title() const;
    QString saveTitle() const;
    QString name() const { return m_name; }
    void setName(const QString& name);
    QString search() const { return m_search; }
    void setSearch(const QString& search);
    const QSet<QString>& selectedIds() const { return m_selectedIds; }
    bool canSave() const;

    QList<BlocklistApp> filteredApps() const;
    QVariantList rows() const;
    // The folder Save would store.
    BlocklistFolder folderToSave() const;

    // Copies the stored folder in once; later calls keep what was typed.
    Q_INVOKABLE void load();
    Q_INVOKABLE void toggle(const QString& id);
    Q_INVOKABLE void save();
    Q_INVOKABLE void deleteFolder();
    Q_INVOKABLE void cancel();

signals:
    void existingChanged();
    void formChanged();
    void rowsChanged();
    void dismissRequested();

private:
    std::optional<BlocklistFolder> m_existing;
    QString m_name;
    QSet<QString> m_selectedIds;
    QString m_search;
    bool m_didLoad = false;
    // A fresh id for a new folder, fixed for this editor.
    QUuid m_newId = QUuid::createUuid();
};
