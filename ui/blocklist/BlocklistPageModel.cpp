/*
 * Presents the shared manager's blocklist to the page as texts, lists and flags, and keeps only
 * view state of its own. The chosen folder is held by id and looked up on each read, so its name,
 * count and apps follow the stored folder without a copy to update. The manager's change signal is
 * passed on so that QML reads the getters again. A refusal from the folder bar or from an app's
 * row ends in the same removal note.
 */
#include "BlocklistPageModel.h"

#include "engine/MacBlocklistManager.h"
#include "engine/MacProtectionEngine.h"
#include "platform/Clock.h"
#include "platform/StartDetached.h"

#include <QCoroTask>

BlocklistPageModel::BlocklistPageModel(QObject* parent)
    : QObject(parent)
{
    auto& manager = MacBlocklistManager::shared();
    connect(&manager, &MacBlocklistManager::blocklistChanged, this, &BlocklistPageModel::blocklistChanged);
    // The folder properties notify by foldersChanged, so without this second connection the folder
    // bar would keep old names and counts.
    connect(&manager, &MacBlocklistManager::blocklistChanged, this, &BlocklistPageModel::foldersChanged);
}

QStringList BlocklistPageModel::tabs() { return { QStringLiteral("Apps"), QStringLiteral("Websites") }; }

void BlocklistPageModel::setTab(int tab)
{
    // An index outside the tabs is ignored, not clamped: with two tabs, 2 and -1 leave m_tab as it
    // was.
    if (tab < 0 || tab >= tabs().size() || tab == m_tab)
        return;
    m_tab = tab;
    emit tabChanged();
}

QString BlocklistPageModel::countText(qsizetype count, const QString& noun)
{
    // Only a count of 1 drops the s: 0 gives "0 apps", 1 gives "1 app".
    return QString::number(count) + QLatin1Char(' ') + noun + (count == 1 ? QString() : QStringLiteral("s"));
}

QString BlocklistPageModel::subtitle() const
{
    const auto n = MacBlocklistManager::shared().blocklist().blockedAppBundleIDs.size();
    if (n == 0)
        return QStringLiteral("Pick apps to block while Protection is on");
    return countText(n, QStringLiteral("app")) + QStringLiteral(" selected");
}

QVariantList BlocklistPageModel::folders() const
{
    QVariantList list;
    for (const auto& folder : MacBlocklistManager::shared().blocklist().customFolders)
        list.append(QVariantMap { { QStringLiteral("id"), uuidText(folder.id) },
            { QStringLiteral("name"), folder.name }, { QStringLiteral("count"), int(folder.apps.size()) },
            { QStringLiteral("active"), m_activeFolderId == folder.id } });
    return list;
}

std::optional<BlocklistFolder> BlocklistPageModel::activeFolder() const
{
    if (!m_activeFolderId)
        return std::nullopt;
    // An id that no stored folder has, such as that of a deleted one, ends in none.
    for (const auto& folder : MacBlocklistManager::shared().blocklist().customFolders)
        if (folder.id == *m_activeFolderId)
            return folder;
    return std::nullopt;
}

QString BlocklistPageModel::folderName() const
{
    const auto folder = activeFolder();
    return folder ? folder->name : QString();
}

QString BlocklistPageModel::folderCountText() const
{
    const auto folder = activeFolder();
    return folder ? countText(folder->apps.size(), QStringLiteral("app")) : QString();
}

bool BlocklistPageModel::folderFullyBlocked() const
{
    const auto folder = activeFolder();
    return folder && MacBlocklistManager::shared().isFolderFullyBlocked(*folder);
}

QVariant BlocklistPageModel::filterAppIds() const
{
    const auto folder = activeFolder();
    // An invalid QVariant means no filter; a folder without apps gives a valid empty list, so the
    // two stay apart.
    if (!folder)
        return QVariant();
    QStringList ids;
    for (const auto& app : folder->apps)
        ids.append(app.id);
    return ids;
}

QString BlocklistPageModel::editingFolderId() const
{
    return m_editingFolderId ? uuidText(*m_editingFolderId) : QString();
}

void BlocklistPageModel::appear() { platform::startDetached(MacBlocklistManager::shared().scanInstalledApps(), this); }

void BlocklistPageModel::selectAllApps()
{
    if (!m_activeFolderId)
        return;
    m_activeFolderId.reset();
    emit foldersChanged();
}

void BlocklistPageModel::selectFolder(const QString& id)
{
    const QUuid uuid(id);
    // An empty optional equals no id, so a click made from all apps chooses the folder.
    if (m_activeFolderId == uuid)
        m_activeFolderId.reset();
    else
        m_activeFolderId = uuid;
    emit foldersChanged();
}

void BlocklistPageModel::setFolderSheet(bool shown, const std::optional<QUuid>& editing)
{
    // Both values are compared: going straight from one folder's editor to another's leaves
    // `shown` true but must still notify.
    if (shown == m_showFolderSheet && editing == m_editingFolderId)
        return;
    m_showFolderSheet = shown;
    m_editingFolderId = editing;
    emit folderSheetChanged();
}

void BlocklistPageModel::editFolder(const QString& id) { setFolderSheet(true, QUuid(id)); }

void BlocklistPageModel::newFolder() { setFolderSheet(true, std::nullopt); }

void BlocklistPageModel::closeFolderSheet() { setFolderSheet(false, std::nullopt); }

void BlocklistPageModel::setRemovalNote(const QString& note)
{
    if (note == m_removalNote)
        return;
    m_removalNote = note;
    emit removalNoteChanged();
}

void BlocklistPageModel::toggleFolderBlocked()
{
    const auto folder = activeFolder();
    if (!folder)
        return;
    auto& manager = MacBlocklistManager::shared();
    const bool fullyBlocked = manager.isFolderFullyBlocked(*folder);
    // The lock matters only for unblocking; a folder that is not fully blocked goes straight on to
    // be blocked.
    if (fullyBlocked) {
        const auto& engine = MacProtectionEngine::shared();
        const QDateTime now = platform::Clock::now();
        // One locked app refuses the whole folder before anything changes, so no folder is left
        // half unblocked by a refusal. All apps are asked about the same moment.
        for (const auto& app : folder->apps)
            if (engine.isAppLocked(app.id, now)) {
                setRemovalNote(kRemovalRefused);
                return;
            }
    }
    setRemovalNote(QString());
    manager.setFolderBlocked(*folder, !fullyBlocked);
}

void BlocklistPageModel::selectionAttempt(bool refused) { setRemovalNote(refused ? kRemovalRefused : QString()); }

void BlocklistPageModel::back() { emit dismissRequested(); }
