/*
 * Lists the installed apps as rows with their blocked and locked states, narrowed by an optional
 * id filter and a search, and switches an app's blocking on a click. The rows are not kept: each
 * read asks the shared manager and engine anew, and changes there or in the search and filter are
 * passed on as rowsChanged. A click is checked against the engine at that moment and not against
 * the row drawn earlier.
 */
#include "BlocklistAppsTabModel.h"

#include "AppRows.h"
#include "engine/MacBlocklistManager.h"
#include "engine/MacProtectionEngine.h"
#include "platform/Clock.h"

BlocklistAppsTabModel::BlocklistAppsTabModel(QObject* parent)
    : QObject(parent)
{
    auto& manager = MacBlocklistManager::shared();
    connect(&manager, &MacBlocklistManager::installedAppsChanged, this, &BlocklistAppsTabModel::rowsChanged);
    connect(&manager, &MacBlocklistManager::isScanningChanged, this, &BlocklistAppsTabModel::rowsChanged);
    connect(&manager, &MacBlocklistManager::blocklistChanged, this, &BlocklistAppsTabModel::rowsChanged);
    connect(this, &BlocklistAppsTabModel::searchChanged, this, &BlocklistAppsTabModel::rowsChanged);
    connect(this, &BlocklistAppsTabModel::filterChanged, this, &BlocklistAppsTabModel::rowsChanged);
}

void BlocklistAppsTabModel::setSearch(const QString& search)
{
    if (search == m_search)
        return;
    m_search = search;
    emit searchChanged();
}

// No value means no filter, while an empty set is a filter that lets no app through; the
// comparison tells the two apart.
void BlocklistAppsTabModel::setFilterAppIds(const std::optional<QSet<QString>>& ids)
{
    if (ids == m_filter)
        return;
    m_filter = ids;
    emit filterChanged();
}

QVariant BlocklistAppsTabModel::filterAppIdsValue() const
{
    // An invalid QVariant stands for "no filter". The ids come from a set, so their order in the
    // list is not fixed.
    return m_filter ? QVariant(QStringList(m_filter->cbegin(), m_filter->cend())) : QVariant();
}

void BlocklistAppsTabModel::setFilterAppIdsValue(const QVariant& value)
{
    // Undefined and null both remove the filter. An empty list does not: it goes on below and
    // hides all apps.
    if (!value.isValid() || value.isNull()) {
        setFilterAppIds(std::nullopt);
        return;
    }
    const QStringList ids = value.toStringList();
    setFilterAppIds(QSet<QString>(ids.cbegin(), ids.cend()));
}

QList<BlocklistApp> BlocklistAppsTabModel::filteredApps() const
{
    QList<BlocklistApp> apps = MacBlocklistManager::shared().installedApps();
    if (m_filter)
        apps.removeIf([this](const BlocklistApp& a) { return !m_filter->contains(a.id); });
    // Unlike the multi-app picker, this search keeps line breaks at its ends.
    return approws::matching(apps, approws::needle(m_search, approws::Trim::SpacesNotLineBreaks));
}

QString BlocklistAppsTabModel::listState() const
{
    const auto& manager = MacBlocklistManager::shared();
    // Scanning is reported only while there is nothing to show. A new scan over an existing list
    // leaves the grid in place.
    if (manager.isScanning() && manager.installedApps().isEmpty())
        return QStringLiteral("scanning");
    // Uses the filtered list, so a search without hits is "empty" even when apps are installed.
    return filteredApps().isEmpty() ? QStringLiteral("empty") : QStringLiteral("grid");
}

QVariantList BlocklistAppsTabModel::rows() const
{
    const auto& blocked = MacBlocklistManager::shared().blocklist().blockedAppBundleIDs;
    const auto& engine = MacProtectionEngine::shared();
    // Read once, so all rows are judged at the same moment even if a lock ends while they are
    // built.
    const QDateTime now = platform::Clock::now();
    QVariantList rows;
    for (const auto& app : filteredApps()) {
        QVariantMap row = approws::row(app);
        const bool isBlocked = blocked.contains(app.id);
        row.insert(QStringLiteral("blocked"), isBlocked);
        // The engine is asked only about blocked apps; an app that is not blocked is never shown
        // as locked.
        row.insert(QStringLiteral("locked"), isBlocked && engine.isAppLocked(app.id, now));
        rows.append(row);
    }
    return rows;
}

void BlocklistAppsTabModel::toggle(const QString& id)
{
    auto& manager = MacBlocklistManager::shared();
    const auto& installed = manager.installedApps();
    const auto it
        = std::find_if(installed.cbegin(), installed.cend(), [&id](const BlocklistApp& a) { return a.id == id; });
    // An id that is no longer installed is ignored, without a selectionAttempt.
    if (it == installed.cend())
        return;
    // A copy, because the iterator points into the manager's own list and should not be relied on
    // once setBlocked changes things there.
    const BlocklistApp app = *it;
    const bool isBlocked = manager.blocklist().blockedAppBundleIDs.contains(id);
    // Worked out at the click, since a lock may have begun or ended after the row was drawn.
    const bool isLocked = isBlocked && MacProtectionEngine::shared().isAppLocked(id, platform::Clock::now());
    if (!isLocked)
        manager.setBlocked(app, !isBlocked);
    else
        // The row may still show the app as free: draw it as it is now.
        emit rowsChanged();
    // Sent for refused and accepted clicks alike, after the change or redraw; true means the lock
    // refused it.
    emit selectionAttempt(isLocked);
}
