/*
 * Exercises the models behind the blocklist screens together with the shared blocklist manager and
 * protection engine they work on, over desktop entries written by the test. A click or a save in a
 * model goes through the manager, and the models' rows are read back from it, so many tests check
 * both sides. The entries must be written before the scan, because the lists show what the scan
 * found. Tests that need a lock start a block in the engine: from then on removals are refused
 * while additions still go through.
 */
#include "BlocklistFixture.h"

#include "app/RoleWiring.h"
#include "engine/MacBlocklistManager.h"
#include "engine/MacContentProtectionManager.h"
#include "engine/MacProtectionEngine.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "ui/blocklist/AppMultiPickerModel.h"
#include "ui/blocklist/AppRows.h"
#include "ui/blocklist/BlocklistAppsTabModel.h"
#include "ui/blocklist/BlocklistPageModel.h"
#include "ui/blocklist/BlocklistWebsitesTabModel.h"
#include "ui/blocklist/FolderEditorModel.h"
#include "webblock/MacContentFilterManager.h"

#include <QFile>
#include <QSignalSpy>

#include <QCoroTask>

namespace {

// Keeps the order of the rows, so comparing with a list of ids checks the sorting as well as the
// content.
QStringList idsOf(const QVariantList& rows)
{
    QStringList ids;
    for (const auto& row : rows)
        ids.append(row.toMap().value(QStringLiteral("id")).toString());
    return ids;
}

QStringList idsOf(const QList<BlocklistApp>& apps)
{
    QStringList ids;
    for (const auto& app : apps)
        ids.append(app.id);
    return ids;
}

// An id that is not listed gives an empty map, whose values read as false or as empty text.
QVariantMap rowOf(const QVariantList& rows, const QString& id)
{
    for (const auto& row : rows)
        if (row.toMap().value(QStringLiteral("id")) == id)
            return row.toMap();
    return {};
}

// A browser's web app: the browser's name, an app id of 32 letters from a to p, and the profile.
const QString kWebApp = QStringLiteral("chrome-abcdefghijklmnopabcdefghijklmnop-Default");

// The editor over a small desktop: names in mixed case, a web app, and the
// entries never offered.
class BlocklistEditorTest : public BlocklistFixture {
protected:
    void SetUp() override
    {
        BlocklistFixture::SetUp();
        // The window role's start-up hands the engine's list changes to the filter.
        app::RoleWiring::installContentFilterHooks();
        // The first five entries can be offered. The next three are installed and visible but
        // belong to the apps that are never blocked, and the last is hidden by its own NoDisplay
        // line.
        writeApp(QStringLiteral("org.mozilla.firefox"), QStringLiteral("Firefox"));
        writeApp(QStringLiteral("steam"), QStringLiteral("Steam"));
        writeApp(QStringLiteral("discord"), QStringLiteral("discord"));
        writeApp(QStringLiteral("darktable"), QStringLiteral("Darktable"));
        writeApp(kWebApp, QStringLiteral("Mail Web"));
        writeApp(QStringLiteral("org.gnome.Nautilus"), QStringLiteral("Files"));
        writeApp(QStringLiteral("org.gnome.Settings"), QStringLiteral("Settings"));
        writeApp(QStringLiteral("com.trevanholt.Quorvanel"), QStringLiteral("Quorvanel"));
        writeApp(QStringLiteral("hidden-tool"), QStringLiteral("Hidden"), QStringLiteral("NoDisplay=true"));
        // Comes last: an entry written after the scan would be missing from the lists.
        scan();
    }
    // Sorted by name without regard to case: Darktable, discord, Firefox, Mail Web, Steam. A plain
    // comparison of characters would put "discord" last, since capitals come before small letters.
    const QStringList kInstalledOrder { "darktable", "discord", "org.mozilla.firefox", kWebApp, "steam" };
};

// ---- apps tab ----------------------------------------------------------------

TEST_F(BlocklistEditorTest, AppsTabListsInstalledAppsByNameWithoutTheNeverBlockedOnes)
{
    BlocklistAppsTabModel tab;
    EXPECT_EQ(tab.listState(), "grid");
    EXPECT_EQ(idsOf(tab.rows()), kInstalledOrder);
    const QVariantMap web = rowOf(tab.rows(), kWebApp);
    EXPECT_TRUE(web.value("webApp").toBool());
    EXPECT_FALSE(rowOf(tab.rows(), "steam").value("webApp").toBool());
    // The icon is named by the app's id and not by a file path; the image provider "appicon" turns
    // it into a picture.
    EXPECT_EQ(web.value("icon").toString(), "image://appicon/" + kWebApp);
}

TEST_F(BlocklistEditorTest, WebAppEntriesAreToldFromBrowsersAndTheirHelpers)
{
    // The prefix alone does not make a web app: "chrome-remote-desktop" has no app id after it,
    // and "com.apple.Safari.WebApp" lacks the part that names the app. The id made of the whole
    // alphabet has the right length of 32 but holds letters past p.
    const QList<std::pair<QString, bool>> cases {
        { kWebApp, true },
        { "brave-abcdefghijklmnopabcdefghijklmnop-Profile_1", true },
        { "msedge-abcdefghijklmnopabcdefghijklmnop-Default", true },
        { "chromium-abcdefghijklmnopabcdefghijklmnop-Default", true },
        { "FFPWA-01HZX3B7Q8", true },
        { "org.gnome.Epiphany.WebApp_4a5b", true },
        { "com.apple.Safari.WebApp.1234", true },
        { "com.apple.Safari.WebApp", false },
        { "chrome-remote-desktop", false },
        { "google-chrome", false },
        { "chrome-abcdefghijklmnopqrstuvwxyzabcdef-Default", false }, // letters beyond p: no app id
        { "firefox", false },
    };
    for (const auto& [id, expected] : cases)
        EXPECT_EQ(approws::isWebApp(id), expected) << id.toStdString();
}

TEST_F(BlocklistEditorTest, AppsTabSearchAndFolderFilter)
{
    struct Case {
        QString search;
        // No value means that no folder is chosen; an empty set means a chosen folder without
        // apps, which lists nothing.
        std::optional<QSet<QString>> filter;
        QStringList expected;
    };
    // The search looks in names and ids: "d" finds Mail Web through its id, as the name has no
    // such letter. An id in the folder that is not installed adds no row.
    const QList<Case> cases {
        { "  \t", std::nullopt, kInstalledOrder },
        { "  FIRE\t", std::nullopt, { "org.mozilla.firefox" } },
        { "mozilla", std::nullopt, { "org.mozilla.firefox" } }, // the id alone matches
        { "d", std::nullopt, { "darktable", "discord", kWebApp } },
        { "\nsteam", std::nullopt, {} }, // line breaks are not trimmed
        { "", QSet<QString> { "steam", "discord", "not.installed" }, { "discord", "steam" } },
        { "", QSet<QString> {}, {} },
        { "zzz", std::nullopt, {} },
    };
    // One tab serves all the cases, so each case also shows that the search and filter before it
    // were fully replaced.
    BlocklistAppsTabModel tab;
    for (const auto& c : cases) {
        tab.setSearch(c.search);
        tab.setFilterAppIds(c.filter);
        EXPECT_EQ(idsOf(tab.rows()), c.expected) << c.search.toStdString();
        EXPECT_EQ(tab.listState(), c.expected.isEmpty() ? "empty" : "grid") << c.search.toStdString();
    }
}

TEST_F(BlocklistEditorTest, AppsTabShowsScanningOnlyUntilTheFirstResult)
{
    // Starts from a finished scan that found nothing, the state in which a further scan has no
    // rows to show.
    useNoApps();
    scan();
    BlocklistAppsTabModel tab;
    EXPECT_EQ(tab.listState(), "empty");
    // An empty folder can be scanned before the caller even looks, so the
    // state is read as the scan starts and as it ends.
    QStringList seen;
    QObject::connect(&MacBlocklistManager::shared(), &MacBlocklistManager::isScanningChanged, &tab,
        [&] { seen << tab.listState(); });
    // Waits for the scan to end, so both changes of the flag have been recorded before the
    // comparison.
    QCoro::waitFor(MacBlocklistManager::shared().scanInstalledApps());
    EXPECT_EQ(seen, (QStringList { "scanning", "empty" }));
    EXPECT_EQ(tab.listState(), "empty");
}

TEST_F(BlocklistEditorTest, ClickBlocksAndUnblocksAndIsSaved)
{
    BlocklistAppsTabModel tab;
    // The signal follows each click and tells whether it was refused: false for a click that went
    // through, true for one stopped by a lock.
    QSignalSpy attempts(&tab, &BlocklistAppsTabModel::selectionAttempt);
    tab.toggle("steam");
    EXPECT_TRUE(MacBlocklistManager::shared().blocklist().blockedAppBundleIDs.contains("steam"));
    EXPECT_TRUE(rowOf(tab.rows(), "steam").value("blocked").toBool());
    // Read back from the stored data and not from the manager's memory, so this shows that the
    // click was saved.
    const auto stored
        = Blocklist::decode(*platform::UserDefaults::standard().dataValue(MacBlocklistManager::kStorageKey));
    ASSERT_TRUE(stored);
    // The whole record is stored beside the id, so an app can still be named after it is
    // uninstalled.
    EXPECT_EQ(stored->blockedAppsCache, QList<BlocklistApp> { installed("steam") });
    tab.toggle("steam");
    EXPECT_FALSE(MacBlocklistManager::shared().blocklist().blockedAppBundleIDs.contains("steam"));
    ASSERT_EQ(attempts.count(), 2);
    EXPECT_FALSE(attempts.at(1).at(0).toBool());
}

TEST_F(BlocklistEditorTest, ALockThatBeganAfterTheRowWasDrawnRefusesTheClick)
{
    BlocklistAppsTabModel tab;
    BlocklistPageModel page;
    // The tab judges the click but the banner belongs to the page; this connection carries the
    // verdict from one to the other.
    QObject::connect(&tab, &BlocklistAppsTabModel::selectionAttempt, &page, &BlocklistPageModel::selectionAttempt);
    tab.toggle("steam");
    // A copy of the rows from before the lock, standing for what the user still sees when the next
    // click comes.
    const QVariantList drawn = tab.rows();
    EXPECT_FALSE(rowOf(drawn, "steam").value("locked").toBool());
    // The engine's call returns a value when it fails, so an empty result means that the block is
    // on.
    ASSERT_FALSE(MacProtectionEngine::shared().turnOnAppBlocking().has_value());

    tab.toggle("steam");
    // The refusal is decided at the click from the current lock, not from the row as it was drawn.
    EXPECT_TRUE(MacBlocklistManager::shared().blocklist().blockedAppBundleIDs.contains("steam"));
    EXPECT_EQ(page.removalNote(), BlocklistPageModel::kRemovalRefused);
    EXPECT_TRUE(rowOf(tab.rows(), "steam").value("locked").toBool());
    // Blocking more is never refused, and a click that goes through clears the banner.
    page.setTab(1);
    page.setTab(0);
    // Changing tabs and coming back does not clear the banner; the accepted click below does.
    EXPECT_EQ(page.removalNote(), BlocklistPageModel::kRemovalRefused);
    tab.toggle("discord");
    EXPECT_TRUE(MacBlocklistManager::shared().blocklist().blockedAppBundleIDs.contains("discord"));
    EXPECT_EQ(page.removalNote(), "");
}

// ---- page ----------------------------------------------------------------------

TEST_F(BlocklistEditorTest, SubtitleCountsEveryBlockedIdInstalledOrNot)
{
    BlocklistPageModel page;
    EXPECT_EQ(page.subtitle(), "Pick apps to block while Protection is on");
    auto& manager = MacBlocklistManager::shared();
    // This id belongs to no installed app, yet it counts, because the subtitle goes by the blocked
    // ids and not by the rows.
    manager.setBlocked({ "gone.app", "Gone", "" }, true);
    EXPECT_EQ(page.subtitle(), "1 app selected");
    for (int i = 0; i < 11; ++i)
        manager.setBlocked({ QStringLiteral("app%1").arg(i), "x", "" }, true);
    // The one app from before and the eleven from the loop make twelve.
    EXPECT_EQ(page.subtitle(), "12 apps selected");
}

TEST_F(BlocklistEditorTest, FolderPillsNarrowTheListAndTheBarBlocksTheFolder)
{
    auto& manager = MacBlocklistManager::shared();
    const BlocklistFolder games { QUuid::createUuid(), "Games", { installed("steam"), installed("discord") } };
    const BlocklistFolder empty { QUuid::createUuid(), "Empty", {} };
    manager.saveFolder(games);
    manager.saveFolder(empty);
    BlocklistPageModel page;
    EXPECT_TRUE(page.allAppsSelected());
    // An invalid value means no filter at all. It must stay distinct from the empty list of an
    // empty folder, which hides every app.
    EXPECT_FALSE(page.filterAppIds().isValid());
    ASSERT_EQ(page.folders().size(), 2);
    EXPECT_EQ(page.folders().at(0).toMap().value("count").toInt(), 2);

    page.selectFolder(uuidText(empty.id));
    EXPECT_EQ(page.folderCountText(), "0 apps");
    // A folder without apps does not count as fully blocked, although none of its apps is
    // unblocked.
    EXPECT_FALSE(page.folderFullyBlocked());
    EXPECT_EQ(page.filterAppIds().toStringList(), QStringList {});

    page.selectFolder(uuidText(games.id));
    EXPECT_TRUE(page.folders().at(0).toMap().value("active").toBool());
    EXPECT_EQ(page.folderCountText(), "2 apps");
    page.editFolder(uuidText(games.id));
    EXPECT_TRUE(page.showFolderSheet());
    EXPECT_EQ(page.editingFolderId(), uuidText(games.id));
    EXPECT_TRUE(page.hasActiveFolder()); // the pencil does not change the chosen folder

    page.toggleFolderBlocked();
    // One click on the bar blocks both apps; with the whole folder blocked, the next click means
    // "Unblock all".
    EXPECT_TRUE(manager.blocklist().blockedAppBundleIDs.contains(QSet<QString> { "steam", "discord" }));
    EXPECT_TRUE(page.folderFullyBlocked());

    // A lock on the second app refuses "Unblock all" as a whole.
    ASSERT_FALSE(MacProtectionEngine::shared().turnOnAppBlocking().has_value());
    page.toggleFolderBlocked();
    EXPECT_EQ(page.removalNote(), BlocklistPageModel::kRemovalRefused);
    // Both apps are still blocked: the folder is not unblocked in part.
    EXPECT_TRUE(manager.blocklist().blockedAppBundleIDs.contains(QSet<QString> { "steam", "discord" }));

    // A second click on the chosen pill, or "All apps", widens the list again.
    page.selectFolder(uuidText(games.id));
    EXPECT_FALSE(page.hasActiveFolder());
    page.selectFolder(uuidText(games.id));
    page.selectAllApps();
    EXPECT_TRUE(page.allAppsSelected());

    // A chosen folder that is deleted leaves no bar and no filter.
    page.selectFolder(uuidText(empty.id));
    // The folder is deleted in the manager, not through the page, so the page has to notice that
    // its choice is gone.
    manager.deleteFolder(empty.id);
    EXPECT_FALSE(page.hasActiveFolder());
    EXPECT_FALSE(page.filterAppIds().isValid());
}

TEST_F(BlocklistEditorTest, BlockAllClearsTheBanner)
{
    auto& manager = MacBlocklistManager::shared();
    const BlocklistFolder games { QUuid::createUuid(), "Games", { installed("steam") } };
    manager.saveFolder(games);
    BlocklistPageModel page;
    // Raises the banner directly, as a refused click would, without the need to start a block.
    page.selectionAttempt(true);
    page.selectFolder(uuidText(games.id));
    // The folder is not blocked yet, so the toggle blocks it, and an accepted change clears the
    // banner.
    page.toggleFolderBlocked();
    EXPECT_EQ(page.removalNote(), "");
    EXPECT_TRUE(manager.blocklist().blockedAppBundleIDs.contains("steam"));
}

// ---- folder editor ---------------------------------------------------------------

TEST_F(BlocklistEditorTest, NewFolderIsSavedTrimmedInInstalledOrderAfterTheOthers)
{
    auto& manager = MacBlocklistManager::shared();
    const BlocklistFolder first { QUuid::createUuid(), "First", { installed("steam") } };
    manager.saveFolder(first);
    // No existing id is set, which is what makes the editor create a folder instead of changing
    // one.
    FolderEditorModel editor;
    editor.load();
    EXPECT_EQ(editor.title(), "New folder");
    EXPECT_EQ(editor.saveTitle(), "Create");
    EXPECT_FALSE(editor.isEditing());

    const QList<std::pair<QString, bool>> names { { "", false }, { " \t ", false }, { "  Work\t", true } };
    // Case and the spaces around the search do not matter. Apps chosen under one search stay
    // chosen under the next, so the two picks below add up.
    editor.setSearch("  STEAM ");
    EXPECT_EQ(idsOf(editor.rows()), QStringList { "steam" });
    editor.toggle("steam");
    editor.setSearch("mozilla");
    editor.toggle("org.mozilla.firefox");
    editor.setSearch("");
    EXPECT_EQ(idsOf(editor.rows()), kInstalledOrder);
    for (const auto& [name, canSave] : names) {
        // The loop ends on "  Work\t", so that is the name in the editor when save is called; it
        // is stored as "Work".
        editor.setName(name);
        EXPECT_EQ(editor.canSave(), canSave) << name.toStdString();
    }
    QSignalSpy dismissed(&editor, &FolderEditorModel::dismissRequested);
    editor.save();
    EXPECT_EQ(dismissed.count(), 1);
    const auto& folders = manager.blocklist().customFolders;
    ASSERT_EQ(folders.size(), 2);
    EXPECT_EQ(folders.at(0), first);
    EXPECT_EQ(folders.at(1).name, "Work");
    // The editor gives the new folder an id of its own.
    EXPECT_FALSE(folders.at(1).id.isNull());
    EXPECT_NE(folders.at(1).id, first.id);
    // Steam was chosen first but is stored second: the saved order is that of the installed list,
    // not that of the clicks.
    EXPECT_EQ(idsOf(folders.at(1).apps), (QStringList { "org.mozilla.firefox", "steam" }));
    // Membership never blocks.
    EXPECT_TRUE(manager.blocklist().blockedAppBundleIDs.isEmpty());
}

TEST_F(BlocklistEditorTest, AFolderWithNoAppChosenCannotBeSaved)
{
    FolderEditorModel editor;
    editor.load();
    editor.setName("Work");
    EXPECT_FALSE(editor.canSave());
    // save checks the condition itself, so a call that gets past the disabled button still stores
    // nothing.
    editor.save();
    EXPECT_TRUE(MacBlocklistManager::shared().blocklist().customFolders.isEmpty());
}

TEST_F(BlocklistEditorTest, EditingKeepsTheFolderIdPlaceAndAppsNotInstalled)
{
    auto& manager = MacBlocklistManager::shared();
    // A remembered app that has no desktop entry here; its name and path are known from the folder
    // alone.
    const BlocklistApp gone { "org.example.Gone", "Gone", "/old/gone.desktop" };
    const BlocklistFolder work { QUuid::createUuid(), "Work", { gone, installed("steam") } };
    const BlocklistFolder last { QUuid::createUuid(), "Last", { installed("discord") } };
    manager.saveFolder(work);
    manager.saveFolder(last);

    FolderEditorModel editor;
    // The id has to be set before load, which fills the name and the selection from that folder.
    editor.setExistingId(uuidText(work.id));
    editor.load();
    EXPECT_EQ(editor.title(), "Edit folder");
    EXPECT_EQ(editor.saveTitle(), "Save");
    EXPECT_EQ(editor.name(), "Work");
    EXPECT_EQ(editor.selectedIds(), (QSet<QString> { "org.example.Gone", "steam" }));
    EXPECT_TRUE(rowOf(editor.rows(), "steam").value("selected").toBool());
    // The missing app stays selected without a row, so the user cannot see or untick it and the
    // save has to carry it along.
    EXPECT_FALSE(idsOf(editor.rows()).contains("org.example.Gone"));
    editor.setName("Work apps");
    editor.load(); // a second showing keeps what was typed
    EXPECT_EQ(editor.name(), "Work apps");
    editor.toggle("darktable");
    editor.save();

    const auto& folders = manager.blocklist().customFolders;
    ASSERT_EQ(folders.size(), 2);
    EXPECT_EQ(folders.at(0).id, work.id);
    EXPECT_EQ(folders.at(0).name, "Work apps");
    // Installed apps come first in their list order, then the ones not installed. The record of
    // the missing app is unchanged, with its old path.
    EXPECT_EQ(folders.at(0).apps, (QList<BlocklistApp> { installed("darktable"), installed("steam"), gone }));
    // The edited folder keeps its place, so the one after it has not moved.
    EXPECT_EQ(folders.at(1), last);
}

TEST_F(BlocklistEditorTest, AFolderSavedBeforeTheScanFinishesKeepsItsApps)
{
    auto& manager = MacBlocklistManager::shared();
    const BlocklistFolder work { QUuid::createUuid(), "Work", { installed("steam"), installed("discord") } };
    manager.saveFolder(work);
    // The folder is saved while the apps are still known; the empty scan then puts the editor in
    // the position it has before any app is found.
    useNoApps();
    scan();
    ASSERT_TRUE(manager.installedApps().isEmpty());

    FolderEditorModel editor;
    editor.setExistingId(uuidText(work.id));
    editor.load();
    EXPECT_TRUE(editor.rows().isEmpty());
    editor.setName("Renamed");
    // The selection counts even with no rows on show, so a rename alone can be saved.
    EXPECT_TRUE(editor.canSave());
    editor.save();
    // The equality covers order too: Steam stays before discord as it was saved, since there is no
    // installed list to sort by.
    EXPECT_EQ(manager.blocklist().customFolders.value(0).apps, work.apps);
    EXPECT_EQ(manager.blocklist().customFolders.value(0).name, "Renamed");
}

TEST_F(BlocklistEditorTest, DeleteAndCancel)
{
    auto& manager = MacBlocklistManager::shared();
    const BlocklistFolder work { QUuid::createUuid(), "Work", { installed("steam") } };
    manager.saveFolder(work);
    manager.setBlocked(installed("steam"), true);
    {
        FolderEditorModel editor;
        editor.setExistingId(uuidText(work.id));
        editor.load();
        editor.setName("Changed");
        editor.cancel();
    }
    // The typed name lived in the editor alone, so cancelling leaves the stored folder as it was.
    EXPECT_EQ(manager.blocklist().customFolders, QList<BlocklistFolder> { work });
    FolderEditorModel editor;
    editor.setExistingId(uuidText(work.id));
    QSignalSpy dismissed(&editor, &FolderEditorModel::dismissRequested);
    // Deleting needs the id but no load before it.
    editor.deleteFolder();
    EXPECT_EQ(dismissed.count(), 1);
    EXPECT_TRUE(manager.blocklist().customFolders.isEmpty());
    // A folder is a way to group apps, so deleting it does not unblock those in it.
    EXPECT_TRUE(manager.blocklist().blockedAppBundleIDs.contains("steam"));
}

// ---- multi-picker -----------------------------------------------------------------

TEST_F(BlocklistEditorTest, PickerMergesKnownAppsOnceWithoutNeverBlockedOnes)
{
    // Remembered records: a renamed copy of an installed app, an app no
    // longer installed, and entries that are never offered.
    MacBlocklistManager::shared().saveFolder({ QUuid::createUuid(), "Mixed",
        { { "steam", "Old Steam", "/old/steam.desktop" }, { "org.example.Gone", "Aardvark", "" },
            { "org.example.Ecrire", "Écrire", "" }, { "org.gnome.Nautilus", "Files", "" },
            { "com.trevanholt.Quorvanel", "Quorvanel", "" }, { "com.apple.finder", "Finder", "" },
            { "org.gnome.Settings.Extra", "Settings", "" } } });
    // The folder above is the source of the remembered apps, which are merged with the scanned
    // ones by id. "org.gnome.Settings.Extra" is left out although it is not the exact id of the
    // Settings app.
    const auto listed = AppMultiPickerModel::listedApps();
    // Sorted in the user's language: the accented name among the E's.
    QStringList expected = kInstalledOrder;
    // Aardvark sorts before Darktable. "Écrire" goes between discord and Firefox; sorted by
    // character code it would land after Steam.
    expected.prepend("org.example.Gone");
    expected.insert(expected.indexOf("org.mozilla.firefox"), "org.example.Ecrire");
    EXPECT_EQ(idsOf(listed), expected);
    // Where both sources know the id, the installed record wins over the remembered "Old Steam".
    EXPECT_EQ(listed.at(expected.indexOf("steam")), installed("steam"));
}

TEST_F(BlocklistEditorTest, PickerKeepsLockedIdsChosen)
{
    AppMultiPickerModel picker;
    picker.setSaveTitle("Add apps");
    picker.setLockedMessage("You can't remove an app while it's blocked. You can still add more.");
    picker.setInitialSelection({ "discord", "not.listed" });
    // Locked ids join the selection when the picker is shown, even if the caller did not choose
    // them, which makes three with the two above.
    picker.setLockedAppIds({ "steam" });
    picker.show();
    EXPECT_EQ(picker.selectedIds(), (QSet<QString> { "discord", "not.listed", "steam" }));
    EXPECT_EQ(picker.saveLabel(), "Add apps (3)");
    EXPECT_TRUE(rowOf(picker.rows(), "steam").value("locked").toBool());

    picker.toggle("steam");
    // The click on a locked app changes nothing but brings up the hint; the next click that is
    // accepted takes it away.
    EXPECT_TRUE(picker.selectedIds().contains("steam"));
    EXPECT_EQ(picker.lockedHint(), picker.lockedMessage());
    picker.toggle("darktable");
    EXPECT_EQ(picker.lockedHint(), "");
    picker.toggle("discord");

    // A second showing neither resets nor re-adds the first selection.
    picker.show();
    // discord was in the initial selection and was unticked, so it must not come back.
    EXPECT_EQ(picker.selectedIds(), (QSet<QString> { "darktable", "not.listed", "steam" }));

    // Hidden by the search, chosen apps are still saved; the unknown id is not.
    picker.setSearch("  DARK\n");
    // Here a line break around the search is trimmed, unlike in the apps tab.
    EXPECT_EQ(idsOf(picker.rows()), QStringList { "darktable" });
    QSignalSpy saved(&picker, &AppMultiPickerModel::saved);
    QSignalSpy dismissed(&picker, &AppMultiPickerModel::dismissRequested);
    picker.save();
    ASSERT_EQ(saved.count(), 1);
    // Steam is saved although the search hides it. "not.listed" counted in the button's number but
    // has no record to hand over, so it is dropped.
    EXPECT_EQ(idsOf(saved.at(0).at(0).toList()), (QStringList { "darktable", "steam" }));
    EXPECT_EQ(dismissed.count(), 1);
}

TEST_F(BlocklistEditorTest, PickerSaveKeepsALockedIdNoListNames)
{
    AppMultiPickerModel picker;
    // An id found neither among the installed apps nor in a folder. Being locked sets it apart
    // from the unknown id in the test before, which the save drops.
    picker.setLockedAppIds({ "org.example.Vanished" });
    picker.show();
    QSignalSpy saved(&picker, &AppMultiPickerModel::saved);
    picker.save();
    ASSERT_EQ(saved.count(), 1);
    const QVariantList apps = saved.at(0).at(0).toList();
    ASSERT_EQ(apps.size(), 1);
    // Leaving it out would let a save remove an app that is still blocked.
    EXPECT_EQ(apps.at(0).toMap().value("id").toString(), "org.example.Vanished");
}

TEST_F(BlocklistEditorTest, PickerSavesNothingChosenAsAnEmptyList)
{
    AppMultiPickerModel picker;
    picker.setSaveTitle("Save apps");
    picker.show();
    EXPECT_EQ(picker.saveLabel(), "Save apps (0)");
    QSignalSpy saved(&picker, &AppMultiPickerModel::saved);
    // Unlike the folder editor, the picker accepts an empty choice: the caller gets a signal with
    // an empty list, which differs from no signal at all.
    picker.save();
    ASSERT_EQ(saved.count(), 1);
    EXPECT_TRUE(saved.at(0).at(0).toList().isEmpty());
}

// ---- websites tab ------------------------------------------------------------------

TEST_F(BlocklistEditorTest, WebsitesAreNormalisedOrRefusedWithTheSentence)
{
    const QList<std::pair<QString, QString>> cases {
        { "  HTTPS://www.Example.org/path?q=1 ", "example.org" },
        { "http://www.example.org", "example.org" },
        { "a.b", "a.b" },
        { "example.org:8080", "" },
        { "exämple.org", "" },
        { "exa mple.org", "" },
        { "ab", "" },
        { "abc", "" },
        { "a..b", "" },
        // No host has an empty or hyphen-edged label: refused, not dropped unseen.
        { ".org", "" },
        { "-a.org", "" },
    };
    for (const auto& [typed, stored] : cases) {
        // A new tab for each case, so no message or text is left from the one before. The manager
        // is shared, so "example.org" is already listed when the second case adds it.
        BlocklistWebsitesTabModel tab;
        tab.setNewDomain(typed);
        tab.add();
        const bool accepted = !stored.isEmpty();
        EXPECT_EQ(MacBlocklistManager::shared().blocklist().customDomains.contains(stored), accepted)
            << typed.toStdString();
        EXPECT_EQ(tab.error(), accepted ? QString() : BlocklistWebsitesTabModel::invalidMessage())
            << typed.toStdString();
        // An accepted address empties the field; a refused one stays as typed, so that it can be
        // corrected.
        EXPECT_EQ(tab.newDomain(), accepted ? QString() : typed) << typed.toStdString();
    }
    EXPECT_EQ(BlocklistWebsitesTabModel::invalidMessage(),
        "That doesn't look like a valid domain — try something like \"example.com\".");
}

TEST_F(BlocklistEditorTest, AddingSetsTheOptInAndHandsTheListToTheFilter)
{
    BlocklistWebsitesTabModel tab;
    tab.setNewDomain("   ");
    EXPECT_FALSE(tab.canAdd());
    // Blank input is ignored without a message, since there is nothing to correct.
    tab.add();
    EXPECT_EQ(tab.error(), "");
    tab.setNewDomain("example.org");
    EXPECT_TRUE(tab.canAdd());
    tab.add();
    EXPECT_EQ(platform::UserDefaults::standard().boolValue(MacContentProtectionManager::kWebsiteOptInKey), true);
    // Already listed: the list stays, the opt-in is set again.
    platform::UserDefaults::standard().setBool(MacContentProtectionManager::kWebsiteOptInKey, false);
    tab.setNewDomain("example.org");
    tab.add();
    // The second add made no duplicate, yet it still counts as the user asking for websites to be
    // blocked.
    EXPECT_EQ(tab.domains(), QStringList { "example.org" });
    EXPECT_EQ(platform::UserDefaults::standard().boolValue(MacContentProtectionManager::kWebsiteOptInKey), true);
    // The filter's list file is written again for the new list.
    const QString path = webblock::MacContentFilterManager::shared().domainFilePath();
    // Waits for the file from the earlier adds before removing it, so that its return below can be
    // put down to the new address.
    testsupport::waitUntil([&path] { return QFile::exists(path); });
    QFile::remove(path);
    tab.setNewDomain("example.net");
    tab.add();
    // The file is written after add returns, through the hooks installed in SetUp, so the test has
    // to wait for it.
    EXPECT_TRUE(testsupport::waitUntil([&path] { return QFile::exists(path); }));
}

TEST_F(BlocklistEditorTest, RemovingIsRefusedWhileABlockProtectsTheList)
{
    auto& manager = MacBlocklistManager::shared();
    manager.updateCustomDomains("example.org\nexample.net");
    BlocklistWebsitesTabModel tab;
    // The addresses come in one per line and are shown sorted, so the second one typed is first
    // here.
    EXPECT_EQ(tab.domains(), (QStringList { "example.net", "example.org" }));
    // A block of 30 minutes that names this one website and no apps.
    ASSERT_FALSE(MacProtectionEngine::shared().startQuickBlock(30, {}, { "example.org" }).has_value());
    tab.remove("example.org");
    EXPECT_EQ(tab.error(), BlocklistWebsitesTabModel::kRemovalRefused);
    EXPECT_TRUE(manager.blocklist().customDomains.contains("example.org"));

    // Moves the test's clock 31 minutes on, just past the end of the block, and has the engine
    // expire it at that time, so the test need not really wait.
    platform::Clock::setNow(m_now.addSecs(31 * 60));
    MacProtectionEngine::shared().expire(platform::Clock::now());
    tab.remove("example.org");
    // The same removal now goes through and clears the earlier refusal.
    EXPECT_EQ(tab.error(), "");
    EXPECT_EQ(tab.domains(), QStringList { "example.net" });
}

} // namespace
