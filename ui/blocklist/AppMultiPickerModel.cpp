/*
 * Keeps a set of chosen ids and derives the rows, the save label and the saved list from it
 * whenever they are read. The inputs are set first; the first show() copies the initial and locked
 * ids into the set, and toggle() changes it from then on. The candidates come from two shared
 * engine objects, so nothing about the apps themselves is stored here. Search, selection, input
 * and scan changes all end in rowsChanged, which makes a view read the rows again.
 */
#include "AppMultiPickerModel.h"

#include "AppRows.h"
#include "engine/AppIdentities.h"
#include "engine/MacBlocklistManager.h"
#include "engine/MacProtectionEngine.h"
#include "platform/StartDetached.h"

#include <QCoroTask>

namespace {

// Shared by the text setters: stores and signals only a real change, so a binding that writes the
// same text again causes no further updates.
void setText(AppMultiPickerModel* model, QString& field, const QString& text)
{
    if (field == text)
        return;
    field = text;
    emit model->inputsChanged();
}

} // namespace

AppMultiPickerModel::AppMultiPickerModel(QObject* parent)
    : QObject(parent)
{
    connect(&MacBlocklistManager::shared(), &MacBlocklistManager::installedAppsChanged, this,
        &AppMultiPickerModel::rowsChanged);
    connect(this, &AppMultiPickerModel::searchChanged, this, &AppMultiPickerModel::rowsChanged);
    connect(this, &AppMultiPickerModel::selectionChanged, this, &AppMultiPickerModel::rowsChanged);
    connect(this, &AppMultiPickerModel::inputsChanged, this, &AppMultiPickerModel::rowsChanged);
}

void AppMultiPickerModel::setTitle(const QString& text) { setText(this, m_title, text); }
void AppMultiPickerModel::setSubtitle(const QString& text) { setText(this, m_subtitle, text); }
void AppMultiPickerModel::setLockedMessage(const QString& text) { setText(this, m_lockedMessage, text); }
void AppMultiPickerModel::setSaveTitle(const QString& text)
{
    setText(this, m_saveTitle, text);
    // saveLabel is built from this title but notifies through selectionChanged, so inputsChanged
    // alone would leave the old label on the button.
    emit selectionChanged();
}

// Only stores the ids. The selection takes them at the first show(), so a later change does not
// overwrite what the user has chosen. The comparison is by order too: the same ids rearranged
// count as a change.
void AppMultiPickerModel::setInitialSelection(const QStringList& ids)
{
    if (ids == m_initialSelection)
        return;
    m_initialSelection = ids;
    emit inputsChanged();
}

void AppMultiPickerModel::setLockedAppIds(const QStringList& ids)
{
    if (ids == m_lockedAppIds)
        return;
    m_lockedAppIds = ids;
    emit inputsChanged();
}

void AppMultiPickerModel::setSearch(const QString& search)
{
    if (search == m_search)
        return;
    m_search = search;
    emit searchChanged();
}

void AppMultiPickerModel::setLockedHint(const QString& hint)
{
    if (hint == m_lockedHint)
        return;
    m_lockedHint = hint;
    // lockedHint has no signal of its own and shares the one of the selection.
    emit selectionChanged();
}

QString AppMultiPickerModel::saveLabel() const
{
    // With the title "Add" and three chosen ids this gives "Add (3)".
    return QStringLiteral("%1 (%2)").arg(m_saveTitle).arg(m_selectedIds.size());
}

QList<BlocklistApp> AppMultiPickerModel::listedApps()
{
    QList<BlocklistApp> candidates = MacBlocklistManager::shared().installedApps();
    candidates += MacProtectionEngine::shared().knownApps();
    QSet<QString> seen;
    QList<BlocklistApp> kept;
    for (const auto& app : candidates) {
        // The first record of an id wins. As the installed apps come first in the candidates, an
        // app found in both lists keeps its installed name and path.
        if (app.id.isEmpty() || appidentities::isExcluded(app.id) || seen.contains(app.id))
            continue;
        seen.insert(app.id);
        kept.append(app);
    }
    approws::sortByName(kept);
    return kept;
}

QList<BlocklistApp> AppMultiPickerModel::filteredApps() const
{
    return approws::matching(listedApps(), approws::needle(m_search, approws::Trim::AllWhiteSpace));
}

QVariantList AppMultiPickerModel::rows() const
{
    QVariantList rows;
    for (const auto& app : filteredApps()) {
        QVariantMap row = approws::row(app);
        row.insert(QStringLiteral("selected"), m_selectedIds.contains(app.id));
        row.insert(QStringLiteral("locked"), m_lockedAppIds.contains(app.id));
        rows.append(row);
    }
    return rows;
}

QList<BlocklistApp> AppMultiPickerModel::chosenApps() const
{
    QList<BlocklistApp> chosen;
    QSet<QString> taken;
    // Walks the full list and not the filtered one, so a search still in the field does not shrink
    // what is saved.
    for (const auto& app : listedApps())
        if (m_selectedIds.contains(app.id)) {
            chosen.append(app);
            taken.insert(app.id);
        }
    // A locked id stays in whatever the caller stores, even one no list
    // names any more: leaving it out would take it off a running block.
    QSet<QString> missing;
    for (const auto& id : m_lockedAppIds)
        if (!taken.contains(id) && !id.isEmpty())
            missing.insert(id);
    if (missing.isEmpty())
        return chosen;
    // remove() is true only the first time for an id, so a repeated record is added once, and what
    // stays in the set is what the engine could not name either.
    for (const auto& app : MacProtectionEngine::shared().apps(missing))
        if (missing.remove(app.id))
            chosen.append(app);
    // The last resort uses the id as the name and leaves the path empty. With a, b and c locked, a
    // listed and b known to the engine, only c is built this way.
    for (const auto& id : m_lockedAppIds)
        if (missing.remove(id))
            chosen.append(BlocklistApp { id, id, QString() });
    return chosen;
}

void AppMultiPickerModel::show()
{
    // Later showings keep the user's choices; only the first takes over the inputs.
    if (!m_didLoad) {
        m_didLoad = true;
        m_selectedIds = QSet<QString>(m_initialSelection.cbegin(), m_initialSelection.cend());
        for (const auto& id : m_lockedAppIds)
            m_selectedIds.insert(id);
        emit selectionChanged();
    }
    // The rows can be shown at once from the present list; when the scan changes it,
    // installedAppsChanged refreshes them.
    platform::startDetached(MacBlocklistManager::shared().scanInstalledApps(), this);
}

void AppMultiPickerModel::toggle(const QString& id)
{
    const bool isSelected = m_selectedIds.contains(id);
    // A lock stops removal only: a locked id that is not yet selected can still be added.
    if (isSelected && m_lockedAppIds.contains(id)) {
        setLockedHint(m_lockedMessage);
        return;
    }
    // Cleared directly and not through setLockedHint, because the selectionChanged below already
    // announces both the hint and the selection.
    m_lockedHint.clear();
    if (isSelected)
        m_selectedIds.remove(id);
    else
        m_selectedIds.insert(id);
    emit selectionChanged();
}

void AppMultiPickerModel::save()
{
    QVariantList apps;
    for (const auto& app : chosenApps())
        apps.append(QVariantMap { { QStringLiteral("id"), app.id }, { QStringLiteral("name"), app.name },
            { QStringLiteral("path"), app.path } });
    // Sent before the dismissal, so the caller has the apps before the picker is asked to close.
    emit saved(apps);
    emit dismissRequested();
}

void AppMultiPickerModel::cancel() { emit dismissRequested(); }
