/*
 * Holds a draft of one folder, its name and chosen app ids, apart from the stored record. The
 * folder to edit must be set before load, because load copies it in only on its first call and
 * counts as done even when there was none. Edits then change the draft alone, and save builds a
 * folder from it for the manager. Save, delete and cancel end by asking to be dismissed.
 */
#include "FolderEditorModel.h"

#include "AppRows.h"
#include "engine/MacBlocklistManager.h"

FolderEditorModel::FolderEditorModel(QObject* parent)
    : QObject(parent)
{
    connect(&MacBlocklistManager::shared(), &MacBlocklistManager::installedAppsChanged, this,
        &FolderEditorModel::rowsChanged);
    // The rows depend on the search and the chosen ids, and changes to both are reported by
    // formChanged.
    connect(this, &FolderEditorModel::formChanged, this, &FolderEditorModel::rowsChanged);
}

QString FolderEditorModel::existingId() const { return m_existing ? uuidText(m_existing->id) : QString(); }

void FolderEditorModel::setExistingId(const QString& id)
{
    std::optional<BlocklistFolder> found;
    // Empty or malformed text gives a null QUuid, which matches nothing here; like an unknown id,
    // it leaves the editor making a new folder.
    const QUuid uuid(id);
    for (const auto& folder : MacBlocklistManager::shared().blocklist().customFolders)
        if (!uuid.isNull() && folder.id == uuid) {
            found = folder;
            break;
        }
    setExisting(found);
}

void FolderEditorModel::setExisting(const std::optional<BlocklistFolder>& folder)
{
    if (folder == m_existing)
        return;
    m_existing = folder;
    emit existingChanged();
}

QString FolderEditorModel::title() const
{
    return isEditing() ? QStringLiteral("Edit folder") : QStringLiteral("New folder");
}

QString FolderEditorModel::saveTitle() const { return isEditing() ? QStringLiteral("Save") : QStringLiteral("Create"); }

void FolderEditorModel::setName(const QString& name)
{
    if (name == m_name)
        return;
    m_name = name;
    emit formChanged();
}

void FolderEditorModel::setSearch(const QString& search)
{
    if (search == m_search)
        return;
    m_search = search;
    emit formChanged();
}

bool FolderEditorModel::canSave() const
{
    // The chosen ids count even when the search hides their rows, so a search does not affect
    // saving.
    return !approws::needle(m_name, approws::Trim::SpacesAndTabs).isEmpty() && !m_selectedIds.isEmpty();
}

QList<BlocklistApp> FolderEditorModel::filteredApps() const
{
    return approws::matching(
        MacBlocklistManager::shared().installedApps(), approws::needle(m_search, approws::Trim::SpacesAndTabs));
}

QVariantList FolderEditorModel::rows() const
{
    QVariantList rows;
    for (const auto& app : filteredApps()) {
        QVariantMap row = approws::row(app);
        row.insert(QStringLiteral("selected"), m_selectedIds.contains(app.id));
        rows.append(row);
    }
    return rows;
}

BlocklistFolder FolderEditorModel::folderToSave() const
{
    BlocklistFolder folder;
    // A new folder takes the id fixed for this editor, so building it twice gives the same folder
    // id.
    folder.id = m_existing ? m_existing->id : m_newId;
    folder.name = approws::trimmed(m_name, approws::Trim::SpacesAndTabs);
    QSet<QString> taken;
    // Apps go in by the scan's order, not by clicks, and `taken` keeps each id to one record. With
    // "a" and "b" chosen and only "a" scanned, "a" gets its fresh record and "b" its stored one
    // from the loop below.
    for (const auto& app : MacBlocklistManager::shared().installedApps())
        if (m_selectedIds.contains(app.id) && !taken.contains(app.id)) {
            folder.apps.append(app);
            taken.insert(app.id);
        }
    // Chosen apps the scan has not listed (not yet finished, or uninstalled
    // since) keep their stored records instead of dropping out of the folder.
    if (m_existing)
        for (const auto& app : m_existing->apps)
            if (m_selectedIds.contains(app.id) && !taken.contains(app.id)) {
                folder.apps.append(app);
                taken.insert(app.id);
            }
    return folder;
}

void FolderEditorModel::load()
{
    if (m_didLoad)
        return;
    m_didLoad = true;
    if (!m_existing)
        return;
    m_name = m_existing->name;
    m_selectedIds.clear();
    for (const auto& app : m_existing->apps)
        m_selectedIds.insert(app.id);
    // The fields were written directly, so this one signal covers both the name and the selection.
    emit formChanged();
}

void FolderEditorModel::toggle(const QString& id)
{
    // remove returns false when the id was not in the set, and only then is it inserted.
    if (!m_selectedIds.remove(id))
        m_selectedIds.insert(id);
    emit formChanged();
}

void FolderEditorModel::save()
{
    if (!canSave())
        return;
    MacBlocklistManager::shared().saveFolder(folderToSave());
    emit dismissRequested();
}

void FolderEditorModel::deleteFolder()
{
    // A new folder has nothing stored to delete, so the editor just closes.
    if (m_existing)
        MacBlocklistManager::shared().deleteFolder(m_existing->id);
    emit dismissRequested();
}

void FolderEditorModel::cancel() { emit dismissRequested(); }
