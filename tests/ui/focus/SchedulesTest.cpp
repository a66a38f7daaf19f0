/*
 * Follows schedules from the preset browser through the editor into the shared schedule store, and
 * back out as rows of the tab. The clock is the fixture's: tests move it with advance(), and
 * running state, end times and locks are worked out from it. A running schedule or Strict Mode
 * limits edits to ones that extend a schedule, and the refusal appears as the screen's hint for
 * the tab or as the editor's own error message. The store sorts its schedules, so an index into it
 * means sorted position, not insertion order. Editors have to be loaded after their seed or
 * existing id is set.
 */
#include "ui/focus/FocusScreenModel.h"
#include "ui/focus/PresetBrowserModel.h"
#include "ui/focus/ScheduleEditorModel.h"
#include "ui/focus/SchedulesTabModel.h"

#include "FocusFixture.h"

#include "engine/MacBlocklistManager.h"
#include "engine/MacProtectionEngine.h"
#include "engine/MacScheduleEnforcer.h"
#include "engine/MacScheduleManager.h"
#include "engine/MacScheduleTemplate.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <QCoroTask>

#include <memory>

namespace {

// The Schedules tab, the editor and the preset browser over the real
// schedule store, engine and installed-application scan. Wednesday 12:00.
class SchedulesTest : public FocusFixture {
protected:
    // Saves the two environment variables before changing them. They are process-wide, so later
    // tests would otherwise search this test's folder.
    void SetUp() override
    {
        FocusFixture::SetUp();
        m_dataDirs = qgetenv("XDG_DATA_DIRS");
        m_dataHome = qgetenv("XDG_DATA_HOME");
        // Installed applications are the desktop entries of this folder only.
        QDir(home()).mkpath(QStringLiteral("share/applications"));
        // Both the shared and the per-user data folders are redirected, so applications on the
        // machine running the test can't slip into the scan.
        qputenv("XDG_DATA_DIRS", (home() + QStringLiteral("/share")).toLocal8Bit());
        qputenv("XDG_DATA_HOME", (home() + QStringLiteral("/nothing")).toLocal8Bit());
        m_screen = std::make_unique<FocusScreenModel>();
        m_tab.setScreen(m_screen.get());
    }
    // The tab is a member and outlives the screen, so it is detached before the screen is
    // destroyed. The environment is put back before the base fixture is torn down.
    void TearDown() override
    {
        m_tab.setScreen(nullptr);
        m_screen.reset();
        qputenv("XDG_DATA_DIRS", m_dataDirs);
        qputenv("XDG_DATA_HOME", m_dataHome);
        FocusFixture::TearDown();
    }
    // Writes a minimal desktop entry whose file name, without the suffix, is the app id. The file
    // is flushed and closed when f goes out of scope; scan() has to run afterwards for the app to
    // be found.
    void install(const QString& id, const QString& name)
    {
        QFile f(home() + QStringLiteral("/share/applications/") + id + QStringLiteral(".desktop"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=/bin/true\n").arg(name).toUtf8());
    }
    // Blocks until the scan coroutine has finished, so its result can be read on the next line of
    // a test.
    static void scan() { QCoro::waitFor(MacBlocklistManager::shared().scanInstalledApps()); }
    // Ticks the screen and rebuilds the rows first, so a row reflects the clock after advance()
    // and the engine state at the time of the call. The index must be within the list.
    QVariantMap row(int i)
    {
        m_screen->tick();
        m_tab.refresh();
        return m_tab.rows().at(i).toMap();
    }
    static MacSchedule stored(int i) { return MacScheduleManager::shared().schedules().at(i); }
    // The tab and the editor are given schedule ids in this form, without braces.
    static QString id(const MacSchedule& s) { return s.id.toString(QUuid::WithoutBraces); }

    std::unique_ptr<FocusScreenModel> m_screen;
    SchedulesTabModel m_tab;
    QByteArray m_dataDirs;
    QByteArray m_dataHome;
};

TEST_F(SchedulesTest, RowsShowHoursRunningStateAndApps)
{
    m_tab.refresh();
    EXPECT_TRUE(m_tab.isEmpty());
    const BlocklistApp a { "a", "A", "" }, b { "b", "B", "" }, c { "c", "C", "" };
    // It is Wednesday noon and days count from Sunday as 0, so day 3 is today. Empty and Work both
    // start at 9 and sort by name; Sleep starts at 22 and comes last.
    storeSchedules({ schedule("Sleep", 22, 7, { 0, 1, 2, 3, 4, 5, 6 }, { a }),
        schedule("Work", 9, 17, { 1, 2, 3, 4, 5 }, { a, b, c }), schedule("Empty", 9, 17, { 3 }, {}) });
    // Store order: start hour, then name.
    EXPECT_EQ(row(0)["name"], QStringLiteral("Empty"));
    EXPECT_EQ(row(1)["hoursLine"], QStringLiteral("9am – 5pm · Weekdays · until 5:00 pm"));
    EXPECT_EQ(row(1)["appsText"], QStringLiteral("A, B +1"));
    EXPECT_TRUE(row(1)["running"].toBool());
    EXPECT_TRUE(row(1)["locked"].toBool());
    EXPECT_FALSE(row(0)["running"].toBool()) << "no apps, never running";
    EXPECT_EQ(row(0)["appsText"], QStringLiteral("No apps selected"));
    EXPECT_EQ(row(2)["hoursLine"], QStringLiteral("10pm – 7am · Every day"));
    EXPECT_FALSE(row(2)["locked"].toBool());

    // Overnight: before midnight the end carries its day, after midnight not.
    advance(11 * 3600); // 23:00
    EXPECT_EQ(row(2)["hoursLine"], QStringLiteral("10pm – 7am · Every day · until mar 5, 7:00 am"));
    advance(3600); // 00:00 Thursday
    EXPECT_EQ(row(2)["hoursLine"], QStringLiteral("10pm – 7am · Every day · until 7:00 am"));
    // The end hour is exclusive: at exactly 07:00 the schedule has stopped.
    advance(7 * 3600); // 07:00
    EXPECT_FALSE(row(2)["running"].toBool());
}

TEST_F(SchedulesTest, AppsTextTable)
{
    EXPECT_EQ(SchedulesTabModel::appsText({}), QStringLiteral("No apps selected"));
    EXPECT_EQ(SchedulesTabModel::appsText({ "A" }), QStringLiteral("A"));
    EXPECT_EQ(SchedulesTabModel::appsText({ "A", "B" }), QStringLiteral("A, B"));
    // Two names are written out and the rest are counted: ten apps give 10 - 2 = 8.
    EXPECT_EQ(
        SchedulesTabModel::appsText({ "A", "B", "C", "D", "E", "F", "G", "H", "I", "J" }), QStringLiteral("A, B +8"));
}

TEST_F(SchedulesTest, HoldEqualHoursAndOvernightEndsAtMidnightWhenTheNextDayIsOff)
{
    auto held = schedule("Held", 6, 8, { 3 }, { kFirefox });
    // The 6 to 8 window is over by noon, but the hold until 15:00 keeps the schedule running and
    // supplies the end time shown.
    held.holdUntil = at(15);
    auto equal = schedule("Equal", 12, 12, { 3 }, { kFirefox });
    auto lone = schedule("Lone", 22, 7, { 3 }, { kFirefox });
    EXPECT_EQ(SchedulesTabModel::hoursLine(held, m_now), QStringLiteral("6am – 8am · Wed · until 3:00 pm"));
    // Equal start and end hours make an empty window, not a full day, so it does not run even at
    // 12:00 itself.
    EXPECT_FALSE(SchedulesTabModel::isRunning(equal, m_now));
    advance(11 * 3600);
    // The hours after midnight count for the day they fall on. Thursday is not selected, so the 22
    // to 7 window ends at midnight instead of 7:00.
    EXPECT_EQ(SchedulesTabModel::hoursLine(lone, m_now), QStringLiteral("10pm – 7am · Wed · until mar 5, 12:00 am"));
}

TEST_F(SchedulesTest, RemovingIsRefusedWhileRunningOrStrict)
{
    storeSchedules({ schedule("Work", 9, 17, { 3 }, { kFirefox }), schedule("Night", 20, 22, { 3 }, { kFirefox }) });
    m_tab.remove(id(stored(0)));
    EXPECT_EQ(m_screen->hint(), QStringLiteral("This schedule is running until 5:00 PM."));
    // Night is idle at noon, so it can be removed, and the success also clears the hint left by
    // the refusal above.
    m_tab.remove(id(stored(1)));
    EXPECT_FALSE(m_screen->hasHint());
    EXPECT_EQ(MacScheduleManager::shared().schedules().size(), 1);

    storeSchedules({ schedule("Night", 20, 22, { 3 }, { kFirefox }) });
    MacProtectionEngine::shared().enableStrictMode(1);
    EXPECT_TRUE(row(0)["locked"].toBool());
    m_tab.remove(id(stored(0)));
    EXPECT_EQ(m_screen->hint(), QStringLiteral("Can't delete a schedule while strict mode is active."));
    // Strict Mode blocks deletion but not opening the editor, because extending the schedule is
    // still allowed. Opening it clears the old hint.
    m_tab.edit(id(stored(0)));
    EXPECT_TRUE(m_screen->isEditingSchedule());
    EXPECT_FALSE(m_screen->hasHint());
}

TEST_F(SchedulesTest, EditorOpeningsSeedTitlesAndSaveLabels)
{
    ScheduleEditorModel fresh;
    fresh.load();
    EXPECT_EQ(fresh.title(), QStringLiteral("New schedule"));
    EXPECT_EQ(fresh.saveTitle(), QStringLiteral("Save schedule"));
    EXPECT_EQ(std::make_tuple(fresh.name(), fresh.startHour(), fresh.endHour()), std::make_tuple(QString(), 9, 17));
    EXPECT_EQ(fresh.days(), (QSet<int> { 1, 2, 3, 4, 5 }));
    QStringList chips;
    for (const auto& chip : fresh.dayChips())
        chips << chip.toMap()["label"].toString();
    // The chips start with Monday although Sunday is day 0, so a chip's position is not its day
    // number.
    EXPECT_EQ(chips.join(""), QStringLiteral("MTWTFSS"));

    ScheduleEditorModel seeded;
    seeded.setSeedIndex(1);
    seeded.load();
    EXPECT_EQ(seeded.title(), QStringLiteral("Sleep Mode"));
    EXPECT_EQ(std::make_tuple(seeded.startHour(), seeded.endHour()), std::make_tuple(22, 7));
    // A preset fills in the name and hours but picks no apps; the user has to choose them before
    // saving.
    EXPECT_TRUE(seeded.selectedAppIDs().isEmpty());

    storeSchedules({ schedule("Work", 6, 8, { 1 }, { kFirefox }) });
    ScheduleEditorModel editing;
    editing.setExistingId(id(stored(0)));
    // Both an existing id and a preset are set, and the existing schedule wins: the title and apps
    // below are its own.
    editing.setSeedIndex(0);
    editing.load();
    editing.setName(QStringLiteral("Changed"));
    // A repeated load must not read the stored values again, or the name typed in between would be
    // lost.
    editing.load(); // a second appearance changes nothing
    EXPECT_EQ(editing.title(), QStringLiteral("Edit schedule"));
    EXPECT_EQ(editing.saveTitle(), QStringLiteral("Save changes"));
    EXPECT_EQ(editing.name(), QStringLiteral("Changed"));
    EXPECT_EQ(editing.selectedAppIDs(), QSet<QString> { kFirefox.id });
}

TEST_F(SchedulesTest, SaveChecksInOrderThenNamesAndStores)
{
    ScheduleEditorModel editor;
    editor.setSeedIndex(0);
    editor.load();
    // Switches off the preset's five weekdays, leaving no day selected. Apps and days are now both
    // missing, and the app error is reported first.
    editor.toggleDay(1);
    editor.toggleDay(2);
    editor.toggleDay(3);
    editor.toggleDay(4);
    editor.toggleDay(5);
    EXPECT_FALSE(editor.save());
    EXPECT_EQ(editor.errorMessage(), QStringLiteral("Choose at least one app for this schedule."));
    editor.toggleApp(kFirefox.id);
    EXPECT_FALSE(editor.save());
    EXPECT_EQ(editor.errorMessage(), QStringLiteral("Pick at least one day."));
    editor.toggleDay(0); // Sunday
    // The second argument says whether the start hour is meant; false sets the end. The preset
    // starts at 6, so both hours are now equal and the last check fails.
    editor.selectHour(6, false);
    EXPECT_FALSE(editor.save());
    EXPECT_EQ(editor.errorMessage(), QStringLiteral("Pick a start and an end that aren't the same hour."));
    // Moving the start to 22 gives an overnight window, 22 to 6, which is valid although the start
    // is the larger number.
    editor.selectHour(22, true);
    editor.setName(QStringLiteral("   "));
    // Our own id is never stored; an id no list shows stays chosen.
    editor.toggleApp(QStringLiteral("com.trevanholt.Quorvanel"));
    editor.toggleApp(QStringLiteral("gone.app"));
    // The count still includes our own id; it is dropped on saving, so two of the three ids reach
    // the store.
    EXPECT_EQ(editor.selectedCountText(), QStringLiteral("3 selected"));
    QSignalSpy saved(&editor, &ScheduleEditorModel::saved);
    QSignalSpy dismissed(&editor, &ScheduleEditorModel::dismissRequested);
    EXPECT_TRUE(editor.save());
    ASSERT_EQ(saved.count(), 1);
    EXPECT_EQ(dismissed.count(), 1);
    const MacSchedule s = stored(0);
    // A name of blanks counts as empty and falls back to the preset's name. Without a preset the
    // fallback is "Focus", as the second editor below shows.
    EXPECT_EQ(s.name, QStringLiteral("Morning Focus"));
    EXPECT_EQ(std::make_tuple(s.startHour, s.endHour), std::make_tuple(22, 6));
    EXPECT_EQ(s.appBundleIDs, (QSet<QString> { kFirefox.id, QStringLiteral("gone.app") }));

    ScheduleEditorModel plain;
    plain.load();
    plain.toggleApp(kFirefox.id);
    EXPECT_TRUE(plain.save());
    EXPECT_EQ(stored(0).name, QStringLiteral("Focus")) << "9am sorts before 10pm";
}

// Saving an edit drops the stored hold, even one that has already passed. The id that no app list
// shows is counted and survives the save, so editing hours can't silently unblock an app.
TEST_F(SchedulesTest, EditingClearsTheHoldAndKeepsUnlistedIds)
{
    auto s = schedule("Work", 6, 8, { 1 }, { kFirefox });
    s.appBundleIDs.insert(QStringLiteral("gone.app"));
    s.holdUntil = at(9); // a hold that has run out is still stored
    storeSchedules({ s });
    ScheduleEditorModel editor;
    editor.setExistingId(id(s));
    editor.load();
    EXPECT_EQ(editor.selectedCount(), 2);
    editor.selectHour(9, false);
    EXPECT_TRUE(editor.save());
    EXPECT_FALSE(stored(0).holdUntil);
    EXPECT_EQ(stored(0).endHour, 9);
    EXPECT_TRUE(stored(0).appBundleIDs.contains(QStringLiteral("gone.app")));
}

TEST_F(SchedulesTest, RunningScheduleRefusesShorterHoursAndSpringsBack)
{
    storeSchedules({ schedule("Work", 9, 17, { 1, 3 }, { kFirefox }) });
    ScheduleEditorModel editor;
    editor.setExistingId(id(stored(0)));
    editor.load();
    EXPECT_EQ(editor.bannerText(),
        QStringLiteral("Active until 5:00 PM — you can extend hours, add days, or add apps, "
                       "but shortening unlocks after it ends."));
    QSignalSpy refused(&editor, &ScheduleEditorModel::hourRefused);
    // 15 would end the block two hours early. The editor shows it briefly, reports the refusal
    // with false for the end hour, and later returns to 17 on its own.
    editor.selectHour(15, false);
    EXPECT_EQ(editor.endHour(), 15) << "shown for a moment";
    EXPECT_EQ(editor.errorMessage(),
        QStringLiteral("Running until 5:00 PM — you can only make this schedule longer "
                       "(earlier start or later end) while it's active."));
    ASSERT_EQ(refused.count(), 1);
    EXPECT_FALSE(refused.first().first().toBool());
    // The return happens after selectHour has finished, so the test has to wait for it, for up to
    // 1000 ms.
    EXPECT_TRUE(testsupport::waitUntil([&] { return editor.endHour() == 17; }, 1000));
    editor.selectHour(19, false);
    EXPECT_EQ(editor.endHour(), 19);
    EXPECT_EQ(editor.errorMessage(), QString());

    // A stored day is locked; a day added meanwhile is not.
    editor.toggleDay(1);
    // The message still says 5:00 PM although the editor already shows 19: the running end comes
    // from the stored schedule, not from unsaved changes.
    EXPECT_EQ(editor.errorMessage(),
        QStringLiteral("This schedule is running until 5:00 PM. You can add days, but "
                       "can't remove existing days while it's active."));
    EXPECT_TRUE(editor.days().contains(1));
    // Friday is not in the stored schedule, so the first call adds it and the second may take it
    // away again.
    editor.toggleDay(5);
    editor.toggleDay(5);
    EXPECT_FALSE(editor.days().contains(5));
    editor.toggleApp(kFirefox.id);
    EXPECT_EQ(editor.errorMessage(),
        QStringLiteral("You can't remove an app while this schedule is blocking it. You can still add more."));
    EXPECT_TRUE(editor.deleteGreyed());
    editor.deleteSchedule();
    EXPECT_EQ(editor.errorMessage(), QStringLiteral("This schedule is running until 5:00 PM."));
}

// Strict Mode is enough to lock a schedule that isn't running. Moving the end of 20–22 to 21
// shortens it and is refused, with wording that names Strict Mode instead of an end time.
TEST_F(SchedulesTest, StrictModeWithAnIdleScheduleLocksItsAppsAndDays)
{
    storeSchedules({ schedule("Night", 20, 22, { 3 }, { kFirefox }) });
    MacProtectionEngine::shared().enableStrictMode(1);
    ScheduleEditorModel editor;
    editor.setExistingId(id(stored(0)));
    editor.load();
    EXPECT_EQ(editor.bannerText(),
        QStringLiteral("Strict mode is active — you can make this schedule longer or add "
                       "days and apps, but can't shorten it."));
    editor.toggleApp(kFirefox.id);
    EXPECT_EQ(editor.errorMessage(),
        QStringLiteral("You can't remove apps from a schedule while strict mode is active. You can still add more."));
    editor.selectHour(21, false);
    EXPECT_EQ(editor.errorMessage(),
        QStringLiteral("You can't shorten a schedule while strict mode is active. You can "
                       "only make it longer (earlier start or later end)."));
    editor.deleteSchedule();
    EXPECT_EQ(editor.errorMessage(), QStringLiteral("Can't delete a schedule while strict mode is active."));
}

TEST_F(SchedulesTest, AppListInstalledFirstOncePerIdWithoutSystemToolsSortedAndSearchable)
{
    install(QStringLiteral("org.mozilla.firefox"), QStringLiteral("Firefox (installed)"));
    install(QStringLiteral("zed"), QStringLiteral("ärger"));
    install(QStringLiteral("org.gnome.Settings"), QStringLiteral("Settings"));
    install(QStringLiteral("org.gnome.Nautilus"), QStringLiteral("Files"));
    install(QStringLiteral("chrome-abcdef-Default"), QStringLiteral("Mail web"));
    scan();
    storeBlocklist({ kFirefox, kSteam });
    QStringList names;
    for (const auto& app : ScheduleEditorModel::availableApps())
        names << app.name;
    // Firefox is both installed and on the blocklist and appears once, under its installed name.
    // Steam comes from the blocklist alone, and Settings and Files are left out. The ä sorts with
    // a, where plain code point order would put it after the other names.
    EXPECT_EQ(names, (QStringList { "ärger", "Firefox (installed)", "Mail web", "Steam" }));

    ScheduleEditorModel editor;
    // The search text is trimmed and its case ignored, so this finds Steam. "mozilla" below occurs
    // in the id but not in the name, so ids are searched too, and a blank search shows the whole
    // list.
    editor.setSearch(QStringLiteral("  STE "));
    ASSERT_EQ(editor.filteredAppList().size(), 1);
    EXPECT_EQ(editor.filteredAppList().first().id, kSteam.id);
    editor.setSearch(QStringLiteral("mozilla"));
    ASSERT_EQ(editor.filteredAppList().size(), 1);
    editor.setSearch(QStringLiteral(" "));
    EXPECT_EQ(editor.filteredAppList().size(), 4);
    EXPECT_TRUE(ScheduleEditorModel::isWebApp(QStringLiteral("chrome-abcdef-Default")));
    EXPECT_TRUE(ScheduleEditorModel::isWebApp(QStringLiteral("com.apple.Safari.WebApp.1234")));
    EXPECT_FALSE(ScheduleEditorModel::isWebApp(kSteam.id));
}

// Kept as stored schedules rely on it: all-day presets leave out 23:00 to
// midnight, and an overnight weekday window also blocks Monday 00:00–07:00.
TEST_F(SchedulesTest, AllDayPresetsEndAt23AndWeekdayNightsBlockMondayMorning)
{
    for (const auto& preset : MacScheduleTemplate::all()) {
        if (preset.subtitle.contains(QStringLiteral("all day"))) {
            EXPECT_EQ(std::make_pair(preset.startHour, preset.endHour), std::make_pair(0, 23))
                << preset.name.toStdString();
        }
    }
    const auto nights = schedule("Weekdays 22–7", 22, 7, { 1, 2, 3, 4, 5 }, { kFirefox });
    const QDateTime monday(QDate(2026, 3, 2), QTime(3, 0));
    // 2 March 2026 is a Monday. At 03:00 it is inside the after-midnight part and Monday is
    // selected, so it is blocked even though Sunday evening, checked next, is not.
    EXPECT_TRUE(nights.isActive(monday));
    EXPECT_FALSE(nights.isActive(QDateTime(QDate(2026, 3, 1), QTime(23, 0)))); // Sunday night
    const auto allDay = schedule("All day", 0, 23, { 3 }, { kFirefox });
    EXPECT_FALSE(allDay.isActive(at(23, 30)));
}

TEST_F(SchedulesTest, PresetBrowserSeedsGoesBackAndFinishesOnce)
{
    PresetBrowserModel browser;
    const QVariantList cards = PresetBrowserModel::cards();
    // The extra card is the custom one, placed after the presets, so a preset's card index is also
    // its template index.
    ASSERT_EQ(cards.size(), MacScheduleTemplate::all().size() + 1);
    EXPECT_TRUE(cards.last().toMap()["custom"].toBool());
    browser.choose(0);
    browser.back();
    EXPECT_FALSE(browser.showsEditor());
    browser.choose(2);
    EXPECT_EQ(browser.selectedPreset(), 2);
    browser.back();
    // Choosing the custom card has to clear the earlier preset 2; -1 means no preset and gives the
    // editor nothing to seed from.
    browser.choose(int(cards.size()) - 1);
    EXPECT_TRUE(browser.creatingCustom());
    EXPECT_EQ(browser.selectedPreset(), -1);
    browser.back();
    EXPECT_FALSE(browser.showsEditor());

    QSignalSpy saved(&browser, &PresetBrowserModel::saved);
    QSignalSpy dismissed(&browser, &PresetBrowserModel::dismissRequested);
    browser.choose(1);
    ScheduleEditorModel editor;
    editor.setSeedIndex(browser.selectedPreset());
    // With a back button the editor is inside the browser, so on saving it emits saved but leaves
    // the dismissal to the browser.
    editor.setHasBack(true);
    editor.load();
    editor.toggleApp(kFirefox.id);
    // Saving in the editor thus ends in finish(), which emits the browser's own saved and
    // dismissRequested. The later direct call to finish() must add nothing, so both counts stay at
    // 1.
    QObject::connect(&editor, &ScheduleEditorModel::saved, &browser, &PresetBrowserModel::finish);
    QSignalSpy editorDismissed(&editor, &ScheduleEditorModel::dismissRequested);
    EXPECT_TRUE(editor.save());
    EXPECT_EQ(editorDismissed.count(), 0) << "the browser closes, not the editor";
    browser.finish(QStringLiteral("again"));
    EXPECT_EQ(saved.count(), 1);
    EXPECT_EQ(dismissed.count(), 1);
    EXPECT_EQ(stored(0).name, QStringLiteral("Sleep Mode"));

    PresetBrowserModel closing;
    QSignalSpy closedSaved(&closing, &PresetBrowserModel::saved);
    // Closing without a save must not report one, or a listener would take an abandoned visit for
    // a new schedule.
    closing.close();
    EXPECT_EQ(closedSaved.count(), 0);
}

} // namespace
