// The blocking page's states in the gallery: the Focus, Rules and Schedules
// tabs and their sheets, seeded through the managers' own operations.
#include "tools/screens/ScreenGallery.h"

#include "engine/MacBlocklistManager.h"
#include "engine/MacContentProtectionManager.h"
#include "engine/MacFocusSessionSettings.h"
#include "engine/MacProtectionEngine.h"
#include "engine/MacScheduleManager.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "ui/focus/FocusScreenModel.h"

#include <QMetaObject>
#include <QQuickItem>

namespace {

// The order matters: helpers take apps from the front, so a count of 2 means Firefox and Steam.
const QList<BlocklistApp> kApps { { "org.mozilla.firefox", "Firefox", "" }, { "steam", "Steam", "" },
    { "discord", "Discord", "" }, { "org.telegram.desktop", "Telegram", "" } };

// Wednesday 4 March 2026, 2:10 pm.
void atWednesdayAfternoon() { platform::Clock::setNow(QDateTime(QDate(2026, 3, 4), QTime(14, 10))); }

// A count above the size of kApps blocks all four apps.
void chooseApps(int count)
{
    for (int i = 0; i < count && i < kApps.size(); ++i)
        MacBlocklistManager::shared().setBlocked(kApps.at(i), true);
}

// Hours are on the 24-hour clock, and an end below the start, such as 22 to 7, runs past midnight.
// The apps count must not exceed the size of kApps, since the loop indexes the list directly.
MacSchedule schedule(const QString& name, int start, int end, QSet<int> days, int apps)
{
    MacSchedule s;
    s.id = QUuid::createUuid();
    s.name = name;
    s.startHour = start;
    s.endHour = end;
    s.days = std::move(days);
    for (int i = 0; i < apps; ++i) {
        // The ids and the cached app records are filled together so that both describe the same
        // apps.
        s.appBundleIDs.insert(kApps.at(i).id);
        s.appsCache.append(kApps.at(i));
    }
    return s;
}

// Yields null when the page has no such property or it holds another type. The callers use the
// result directly, so the page's root must expose the screen model.
FocusScreenModel* screenOf(QQuickItem* root) { return root->property("screen").value<FocusScreenModel*>(); }

// Items made by repeaters are found through the item tree, not QObject children.
QQuickItem* findItem(QQuickItem* item, const QString& name)
{
    // The search is depth first and tests the item itself before its children, so the first match
    // in child order wins.
    if (item->objectName() == name)
        return item;
    for (QQuickItem* child : item->childItems())
        if (QQuickItem* found = findItem(child, name))
            return found;
    return nullptr;
}

// The picker's open function is called by name through the meta-object system. A picker that is
// not found leaves the page as it is.
void openPicker(QQuickItem* root, const QString& name)
{
    if (auto* picker = findItem(root, name))
        QMetaObject::invokeMethod(picker, "open");
}

// Builds one gallery entry on the shared focus page. The prepare step receives the page's root
// item and may be left empty for states that seeding alone produces.
GalleryState state(const QString& screen, const QString& name, std::function<void()> seed,
    std::function<void(QQuickItem*)> prepare = {})
{
    GalleryState s;
    s.screen = screen;
    s.state = name;
    s.source = QUrl(QStringLiteral("qrc:/qt/qml/Quorvanel/Focus/FocusPage.qml"));
    // The clock is fixed before the state's own seed runs, so times taken while seeding start from
    // the same afternoon, and a seed may still move the clock itself, as the 9:53 pm state does.
    // The seed is captured by copy because the closure outlives this call.
    s.seed = [seed] {
        atWednesdayAfternoon();
        seed();
    };
    s.properties = [](QObject*) { return QVariantMap { { QStringLiteral("embeddedInWindow"), true } }; };
    s.prepare = std::move(prepare);
    return s;
}

// In the states below, index 1 is the Schedules tab and index 2 the Rules tab.
void selectTab(QQuickItem* root, int tab) { screenOf(root)->selectTab(tab); }

// Today's 30-minute limit used up, with two of its three apps locked.
void seedLimitReached()
{
    chooseApps(3);
    auto& d = platform::UserDefaults::standard();
    using S = MacFocusSessionSettings;
    // The limit is turned on through the settings first. The reached day and the locked apps are
    // then written straight to the stored defaults, and the reload at the end brings them into the
    // settings object.
    S::shared().turnOnDailyLimit(30);
    // The reached day is stored as the start of the current day in seconds, taken from the
    // gallery's clock, so the clock must be set before this seed runs.
    d.setDouble(S::kReachedDayKey, double(platform::Clock::now().date().startOfDay().toSecsSinceEpoch()));
    // Of the three chosen apps, Steam and Firefox are locked and Discord stays open.
    d.setData(S::kLockedTodayKey, QByteArray(R"(["steam","org.mozilla.firefox"])"));
    S::shared().reloadFromDefaults();
}

} // namespace

// Registering changes no manager: the seeding sits in lambdas stored with each state. They may
// capture engine by reference because it refers to the shared engine, not to a local object.
void registerFocusGallery(ScreenGallery& gallery)
{
    auto& engine = MacProtectionEngine::shared();
    gallery.add(state("focus", "idle", [] { chooseApps(3); }));
    gallery.add(state(
        "focus", "timed-extend",
        [&engine] {
            chooseApps(2);
            engine.startQuickBlock(30, { kApps.at(0), kApps.at(1) }, { "reddit.com" });
        },
        [](QQuickItem* root) {
            // The picker is opened through a queued call, so the lookup happens back in the event
            // loop, after the details have been switched on and the page has had a chance to build
            // their items.
            screenOf(root)->setShowActiveDetails(true);
            QMetaObject::invokeMethod(
                root, [root] { openPicker(root, QStringLiteral("extendPicker")); }, Qt::QueuedConnection);
        }));
    gallery.add(state("focus", "manual", [&engine] {
        chooseApps(4);
        engine.turnOnAppBlocking();
    }));
    gallery.add(state("focus", "strict-badge", [&engine] {
        chooseApps(2);
        engine.turnOnAppBlocking();
        engine.enableStrictMode(7);
    }));
    gallery.add(state("focus", "websites-only", [&engine] {
        MacBlocklistManager::shared().updateCustomDomains(QStringLiteral("reddit.com\nyoutube.com\nx.com"));
        // The app list is left empty so that the block consists of websites alone.
        engine.startQuickBlock(45, {}, { "reddit.com", "youtube.com", "x.com" });
    }));
    // A refusal answered in the footer's hint.
    gallery.add(state(
        "focus", "hint",
        [&engine] {
            chooseApps(2);
            // The enabled flag is written to the defaults and then picked up by restoreAsAtStart,
            // so these two steps must keep their order.
            platform::UserDefaults::standard().setBool(MacContentProtectionManager::kEnabledKey, true);
            MacContentProtectionManager::shared().restoreAsAtStart();
            engine.enableStrictMode(3);
        },
        [](QQuickItem* root) { screenOf(root)->setHint(QStringLiteral("Strict mode keeps adult sites on.")); }));
    // Apps added to a running quick block.
    gallery.add(state(
        "focus", "add-apps",
        [&engine] {
            chooseApps(4);
            engine.startQuickBlock(30, { kApps.at(0), kApps.at(1) }, {});
        },
        [&engine](QQuickItem* root) {
            // The block's id is not known in advance, so it is looked up among those active at the
            // gallery's current time. An empty list leaves the page without the add-apps step.
            const auto blocks = engine.activeQuickBlocks(platform::Clock::now());
            if (!blocks.isEmpty())
                screenOf(root)->addAppsToQuickBlock(blocks.first().id.toString(QUuid::WithoutBraces));
        }));
    gallery.add(state("focus", "adult-warning", [] {
        chooseApps(1);
        platform::UserDefaults::standard().setBool(MacContentProtectionManager::kEnabledKey, true);
        MacContentProtectionManager::shared().restoreAsAtStart();
    }));

    // At the smallest window: app blocking switched off at 9:53 pm, with Sleep
    // Mode (10 pm to 7 am, Firefox only) still to come.
    GalleryState cooldown = state("focus", "cooldown-before-schedule-900x600", [&engine] {
        // Replaces the afternoon time set by the wrapper. Seven minutes remain until the
        // schedule's 10 pm start, so it is stored but not yet running.
        platform::Clock::setNow(QDateTime(QDate(2026, 3, 4), QTime(21, 53)));
        chooseApps(2);
        MacBlocklistManager::shared().updateCustomDomains(QStringLiteral("reddit.com"));
        MacScheduleManager::shared().add(schedule(QStringLiteral("Sleep Mode"), 22, 7, { 0, 1, 2, 3, 4, 5, 6 }, 1));
        // Turning blocking on and straight off again is what puts the page into its cooldown.
        engine.turnOnAppBlocking();
        engine.turnOffAppBlocking();
    });
    // The size must be set before the entry is handed to the gallery.
    cooldown.size = QSize(900, 600);
    gallery.add(cooldown);
    GalleryState cooldownMenu = state(
        "rules", "cooldown-menu-900x600", [] { chooseApps(2); },
        [](QQuickItem* root) {
            selectTab(root, 2);
            QMetaObject::invokeMethod(
                root, [root] { openPicker(root, QStringLiteral("blockingCooldownPicker")); }, Qt::QueuedConnection);
        });
    cooldownMenu.size = QSize(900, 600);
    gallery.add(cooldownMenu);

    gallery.add(state(
        "rules", "idle", [] { chooseApps(2); }, [](QQuickItem* root) { selectTab(root, 2); }));
    gallery.add(state(
        "rules", "limit-reached", [] { seedLimitReached(); }, [](QQuickItem* root) { selectTab(root, 2); }));
    // A lower limit during strict mode asks first; turning the limit off
    // once it is reached is refused in an alert.
    gallery.add(state(
        "rules", "lower-limit-alert",
        [&engine] {
            chooseApps(2);
            // The limit of 60 is in place before strict mode starts, so the 30 asked for in the
            // prepare step counts as lowering it.
            MacFocusSessionSettings::shared().turnOnDailyLimit(60);
            engine.enableStrictMode(3);
        },
        [](QQuickItem* root) {
            selectTab(root, 2);
            screenOf(root)->askLowerLimit(30);
        }));
    gallery.add(state(
        "rules", "lock-alert", [] { seedLimitReached(); },
        [](QQuickItem* root) {
            selectTab(root, 2);
            // The alert shows the refusal returned by the settings, so its text is the one the
            // real operation gives. Had the call been accepted, no alert would open.
            if (const auto refusal = MacFocusSessionSettings::shared().setDailyLimitEnabled(false))
                screenOf(root)->showLock(QStringLiteral("Daily Limit Reached"), *refusal);
        }));
    gallery.add(state(
        "rules", "cooldown-pending",
        [] {
            chooseApps(2);
            // Each cooldown is set to a larger value and then to a smaller one, 14400 to 1800 and
            // 259200 to 172800. The second call is the reduction that this state shows as pending.
            MacFocusSessionSettings::shared().setBlockingCooldown(14400);
            MacFocusSessionSettings::shared().setBlockingCooldown(1800);
            MacFocusSessionSettings::shared().setProtectionCooldown(259200);
            MacFocusSessionSettings::shared().setProtectionCooldown(172800);
        },
        [](QQuickItem* root) { selectTab(root, 2); }));
    gallery.add(state(
        "rules", "strict-sheet", [] { chooseApps(2); },
        [](QQuickItem* root) {
            selectTab(root, 2);
            screenOf(root)->setShowStrictWarning(true);
        }));

    gallery.add(state(
        "schedules", "empty", [] { chooseApps(2); }, [](QQuickItem* root) { selectTab(root, 1); }));
    gallery.add(state(
        "schedules", "running-and-idle",
        [] {
            auto& store = MacScheduleManager::shared();
            // At 2:10 pm on a Wednesday the 9 to 17 schedule is inside its hours and the 22 to 7
            // one is outside, which gives one running and one idle row.
            store.add(schedule(QStringLiteral("Study Session"), 9, 17, { 1, 2, 3, 4, 5 }, 3));
            store.add(schedule(QStringLiteral("Sleep Mode"), 22, 7, { 0, 1, 2, 3, 4, 5, 6 }, 2));
        },
        [](QQuickItem* root) { selectTab(root, 1); }));
    gallery.add(state(
        "schedules", "editor-refusal",
        [] {
            MacScheduleManager::shared().add(schedule(QStringLiteral("Study Session"), 9, 17, { 1, 2, 3, 4, 5 }, 3));
        },
        [](QQuickItem* root) {
            selectTab(root, 1);
            auto* screen = screenOf(root);
            // Schedule ids are created anew on each seeding, so the id is read back from the
            // store. The seed above guarantees that there is a first schedule.
            screen->editSchedule(MacScheduleManager::shared().schedules().first().id.toString(QUuid::WithoutBraces));
            // Queued so that the editor opened just above can build its picker first. The chosen
            // hour, 15, lies after 2:10 pm but before the stored end of 17.
            QMetaObject::invokeMethod(
                root,
                [root] {
                    // An earlier end while the schedule runs: refused, shown in the error line.
                    if (auto* picker = findItem(root, QStringLiteral("endHourPicker")))
                        QMetaObject::invokeMethod(picker, "chosen", Q_ARG(int, 15));
                },
                Qt::QueuedConnection);
        }));
    gallery.add(state(
        "schedules", "presets", [] {},
        [](QQuickItem* root) {
            selectTab(root, 1);
            screenOf(root)->setShowBrowseSchedules(true);
        }));
}
