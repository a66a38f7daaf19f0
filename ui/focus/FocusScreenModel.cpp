/*
 * Holds the blocking page's shared state and turns user actions into calls on process-wide
 * managers, whose answers come back as the hint or, for the limit apps, as a lock alert too.
 * Derived texts are not stored: they are read again whenever derivedChanged fires, which follows a
 * manager's parameterless signals, a clock step and several of the model's own changes. The clock
 * runs between appear and disappear. Starting a block is a coroutine that can outlive the page, so
 * after a wait it reaches the screen only through a guarded pointer.
 */
#include "FocusScreenModel.h"

#include "AppRecords.h"
#include "ScheduleEditorModel.h"

#include "account/MacPostHog.h"
#include "engine/BlockingNow.h"
#include "engine/DurationText.h"
#include "engine/MacBlocklistManager.h"
#include "engine/MacContentProtectionManager.h"
#include "engine/MacFocusSessionSettings.h"
#include "engine/MacProtectionEngine.h"
#include "engine/MacScheduleEnforcer.h"
#include "engine/MacScheduleManager.h"
#include "platform/Clock.h"
#include "platform/StartDetached.h"
#include "platform/UserDefaults.h"
#include "webblock/MacContentFilterManager.h"

#include <QMetaMethod>
#include <QPointer>

#include <algorithm>
#include <limits>

#include <QCoroSignal>

namespace {

// Both hooks are filled here, because callers invoke them without testing for an empty function.
FocusScreenModel::Analytics reporter()
{
    return {
        [](const QString& type, std::optional<int> minutes, int apps) {
            MacPostHog::trackBlockStarted(type, minutes, apps);
        },
        [](const QString& event, const QVariantMap& properties) { MacPostHog::capture(event, properties); },
    };
}

// One set of hooks serves every screen in the process. The local static is built on first use, so
// it does not depend on the start-up order of globals.
FocusScreenModel::Analytics& analytics()
{
    static FocusScreenModel::Analytics hooks = reporter();
    return hooks;
}

// Starts as an empty function, which tests as false; connectEngine then uses the engine's own
// connect.
std::function<QCoro::Task<>()>& connectHook()
{
    static std::function<QCoro::Task<>()> hook;
    return hook;
}

// A QSet has no stable iteration order, so sorting gives the view the same list each time for the
// same set.
QStringList sortedList(const QSet<QString>& ids)
{
    QStringList list(ids.begin(), ids.end());
    list.sort();
    return list;
}

// Falls back to plain minutes for a length the settings do not offer: if 37 is not among the
// choices, it reads "37m".
QString dailyLimitLabelFor(int minutes)
{
    for (const auto& choice : MacFocusSessionSettings::dailyLimitChoices())
        if (choice.value == minutes)
            return choice.label;
    return QString::number(minutes) + QLatin1Char('m');
}

} // namespace

FocusScreenModel::FocusScreenModel(QObject* parent)
    : QObject(parent)
    , m_now(platform::Clock::now())
{
    // Only the interval is set here. The timer stays idle until appear, so a model that is built
    // but not shown does not tick.
    m_clock.setInterval(1000);
    QObject::connect(&m_clock, &QTimer::timeout, this, &FocusScreenModel::tick);
    connectManagers();
}

FocusScreenModel::~FocusScreenModel() = default;

void FocusScreenModel::connectManagers()
{
    // Every published change of a manager can change a derived text; the
    // texts are cheap, so any signal refreshes them all.
    const int slot = metaObject()->indexOfSignal("derivedChanged()");
    // The target is the signal itself, so a manager's signal is chained straight to derivedChanged
    // without a relay slot. The lookup goes by the signature as text, so renaming the signal means
    // changing that string too.
    const QMetaMethod derived = metaObject()->method(slot);
    // tabBadge also asks MacScheduleEnforcer, which is not in this list; its answer is read again
    // on a clock step or when one of these managers signals.
    const QList<QObject*> sources { &MacProtectionEngine::shared(), &MacBlocklistManager::shared(),
        &MacContentProtectionManager::shared(), &webblock::MacContentFilterManager::shared(),
        &MacScheduleManager::shared(), &MacFocusSessionSettings::shared() };
    for (QObject* source : sources) {
        const QMetaObject* meta = source->metaObject();
        // Starting after QObject's own methods leaves out destroyed(), which has a form without
        // parameters and would pass the test below.
        for (int i = QObject::staticMetaObject.methodCount(); i < meta->methodCount(); ++i) {
            const QMetaMethod method = meta->method(i);
            // The parameter lists must be compatible for a signal-to-signal connection, and
            // derivedChanged has none. A manager signal that carries an argument is not relayed.
            if (method.methodType() == QMetaMethod::Signal && method.parameterCount() == 0)
                QObject::connect(source, method, this, derived);
        }
    }
    // Only a filter that becomes active closes the help; one that turns off leaves it as it is.
    QObject::connect(&webblock::MacContentFilterManager::shared(),
        &webblock::MacContentFilterManager::isFilterActiveChanged, this, [this] {
            // The help closes by itself once the filter runs.
            if (webblock::MacContentFilterManager::shared().isFilterActive())
                setShowFilterHelp(false);
        });
    // A tick moves m_now and so fires nowChanged, which makes this connection the once-a-second
    // refresh of the derived texts.
    QObject::connect(this, &FocusScreenModel::nowChanged, this, &FocusScreenModel::derivedChanged);
    QObject::connect(this, &FocusScreenModel::hintChanged, this, &FocusScreenModel::derivedChanged);
    QObject::connect(this, &FocusScreenModel::selectedTabChanged, this, &FocusScreenModel::derivedChanged);
    QObject::connect(this, &FocusScreenModel::isStartingChanged, this, &FocusScreenModel::derivedChanged);
    QObject::connect(this, &FocusScreenModel::quickBlockDefaultMinutesChanged, this, &FocusScreenModel::derivedChanged);
}

// ---- tabs -----------------------------------------------------------------

QStringList FocusScreenModel::tabTitles()
{
    // The order must match the Tab values, because tabFromTitle casts the index: "Rules" sits at
    // 2, which is RulesTab.
    return { QStringLiteral("Focus"), QStringLiteral("Schedules"), QStringLiteral("Rules") };
}

std::optional<FocusScreenModel::Tab> FocusScreenModel::tabFromTitle(const QString& title)
{
    // The search is case-sensitive, so "rules" gives -1 and therefore no tab.
    const int index = int(tabTitles().indexOf(title));
    if (index < 0)
        return std::nullopt;
    return Tab(index);
}

// ---- stored state -----------------------------------------------------------

#define QV_SETTER(name, member, signal)                                                                                \
    void FocusScreenModel::name(bool value)                                                                            \
    {                                                                                                                  \
        if (member == value)                                                                                           \
            return;                                                                                                    \
        member = value;                                                                                                \
        emit signal();                                                                                                 \
    }
// Each line expands to a setter that returns early on an unchanged value, so a QML binding that
// writes the same value back does not set off another round of updates.
QV_SETTER(setEmbeddedInWindow, m_embeddedInWindow, embeddedInWindowChanged)
QV_SETTER(setShowActiveDetails, m_showActiveDetails, showActiveDetailsChanged)
QV_SETTER(setShowBlocklist, m_showBlocklist, showBlocklistChanged)
QV_SETTER(setShowAdultOff, m_showAdultOff, showAdultOffChanged)
QV_SETTER(setShowFilterHelp, m_showFilterHelp, showFilterHelpChanged)
QV_SETTER(setShowStrictWarning, m_showStrictWarning, showStrictWarningChanged)
QV_SETTER(setShowBrowseSchedules, m_showBrowseSchedules, showBrowseSchedulesChanged)
QV_SETTER(setShowNewScheduleSheet, m_showNewScheduleSheet, showNewScheduleSheetChanged)
QV_SETTER(setShowDailyLimitAppsPicker, m_showDailyLimitAppsPicker, showDailyLimitAppsPickerChanged)
QV_SETTER(setStarting, m_isStarting, isStartingChanged)
#undef QV_SETTER

void FocusScreenModel::setSelectedTab(int tab)
{
    // Values outside 0 to 2 are ignored rather than clamped: 3 leaves the current tab selected and
    // emits nothing.
    if (tab < FocusTab || tab > RulesTab || tab == m_selectedTab)
        return;
    m_selectedTab = tab;
    emit selectedTabChanged();
}

void FocusScreenModel::setHint(const std::optional<QString>& hint)
{
    // Two empty optionals are equal, so clearing an absent hint is silent. An optional that holds
    // an empty string differs from an empty optional and still counts as a hint.
    if (m_hint == hint)
        return;
    m_hint = hint;
    emit hintChanged();
}

void FocusScreenModel::setNow(const QDateTime& now)
{
    if (m_now == now)
        return;
    m_now = now;
    emit nowChanged();
}

int FocusScreenModel::quickBlockDefaultMinutes() const
{
    // Anything but a number reads as 0 (until turned off); a number beyond an
    // int is held at the int's bounds rather than wrapped.
    const qint64 stored = platform::UserDefaults::standard().integerForKey(kQuickBlockMinutesKey);
    // A stored 3000000000 gives 2147483647. A plain cast would wrap it to a negative number, which
    // startBlocking would take for a block without a length.
    return int(std::clamp<qint64>(stored, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

void FocusScreenModel::setQuickBlockDefaultMinutes(int minutes)
{
    auto& defaults = platform::UserDefaults::standard();
    // A missing key also reads as 0, so the value alone cannot tell "never saved" from a saved 0.
    // With the contains test, a first call with 0 still writes the key, and a second one returns
    // early.
    if (defaults.contains(kQuickBlockMinutesKey) && quickBlockDefaultMinutes() == minutes)
        return;
    defaults.setInteger(kQuickBlockMinutesKey, minutes);
    emit quickBlockDefaultMinutesChanged();
}

QString FocusScreenModel::editingScheduleId() const
{
    // QUuid parses text with or without braces, so this id can be passed back to editSchedule as
    // it is.
    return m_editingSchedule ? m_editingSchedule->id.toString(QUuid::WithoutBraces) : QString();
}

void FocusScreenModel::setEditingSchedule(const std::optional<MacSchedule>& schedule)
{
    if (m_editingSchedule == schedule)
        return;
    m_editingSchedule = schedule;
    emit editingScheduleChanged();
}

QStringList FocusScreenModel::addAppsSelection() const
{
    return m_addAppsTarget ? sortedList(m_addAppsTarget->appBundleIDs) : QStringList();
}

void FocusScreenModel::setAddAppsTarget(const std::optional<MacQuickBlockSession>& session)
{
    if (m_addAppsTarget == session)
        return;
    m_addAppsTarget = session;
    emit addAppsTargetChanged();
}

QString FocusScreenModel::lockAlertMessageText() const
{
    return m_lockAlertMessage.value_or(QStringLiteral("This setting is locked right now."));
}

// ---- derived ----------------------------------------------------------------

bool FocusScreenModel::isStrictModeActive() const { return MacProtectionEngine::shared().isStrictModeActive(m_now); }

bool FocusScreenModel::tabBadge(Tab tab) const
{
    switch (tab) {
    case FocusTab: {
        const auto& filter = webblock::MacContentFilterManager::shared();
        // The badge means that content protection is on but its filter is not running. Waiting for
        // hasResolvedState keeps it from showing before the filter's real state is known.
        return MacContentProtectionManager::shared().isEnabled() && filter.hasResolvedState()
            && !filter.isFilterActive();
    }
    case SchedulesTab:
        return !MacScheduleEnforcer::shared().activeSchedules(m_now).isEmpty();
    case RulesTab:
        return MacFocusSessionSettings::shared().isDailyLimitReached();
    }
    return false;
}

QVariantList FocusScreenModel::tabBadges() const
{
    // The list position is the tab number, so this order has to follow the Tab enum.
    return { tabBadge(FocusTab), tabBadge(SchedulesTab), tabBadge(RulesTab) };
}

bool FocusScreenModel::isAnythingBlocking(const QDateTime& at) const { return BlockingNow::at(at).isBlocking(); }

QString FocusScreenModel::startButtonTitle() const
{
    const int minutes = quickBlockDefaultMinutes();
    // These cases follow the branches of startBlocking and must change together with them. Any
    // length below 1, negative ones included, means a block that runs until turned off.
    if (minutes < 1) {
        // While something blocks, the button no longer starts blocking: it
        // adds the newly chosen apps to a block that runs until turned off,
        // or turns such a block on over whatever runs now.
        if (MacProtectionEngine::shared().manualAppBlockingOn() && MacProtectionEngine::blocklistHasSelection())
            return QStringLiteral("Add chosen apps to the block");
        // Reached when something blocks but there is no manual block to extend, or no app is
        // chosen; a running schedule with no manual block is one such case.
        if (isAnythingBlocking(m_now))
            return QStringLiteral("Block until turned off");
        return QStringLiteral("Start blocking");
    }
    // The stored length itself, so a length set elsewhere (90) reads as it runs.
    return QStringLiteral("Start Quick Block · ") + durationText(minutes);
}

QString FocusScreenModel::startButtonLabel() const
{
    return m_isStarting ? QStringLiteral("Starting…") : startButtonTitle();
}

QString FocusScreenModel::dailyLimitPickerSubtitle() const
{
    return MacFocusSessionSettings::shared().isDailyLimitReached()
        ? QStringLiteral(
            "Daily limit reached — locked apps stay blocked and unlock at midnight. You can still add more.")
        : QStringLiteral("Daily limit counts time only in these apps and repeats every day.");
}

QString FocusScreenModel::dailyLimitPickerLockedMessage() const
{
    return MacFocusSessionSettings::shared().isDailyLimitReached()
        ? QStringLiteral(
            "This app reached its daily limit and unlocks at midnight. You can't remove it until then, only add more.")
        : QStringLiteral("Strict mode keeps your daily limit apps locked until it ends. You can still add more.");
}

// The effective set comes from the settings, and the locked set below is read separately, so the
// picker can mark which of the selected apps cannot be removed.
QStringList FocusScreenModel::dailyLimitPickerSelection() const
{
    return sortedList(MacFocusSessionSettings::shared().effectiveDailyLimitAppIDs());
}

QStringList FocusScreenModel::dailyLimitPickerLockedIds() const
{
    return sortedList(MacFocusSessionSettings::shared().lockedDailyLimitAppIDs());
}

QString FocusScreenModel::lowerLimitMessage() const
{
    // With no question pending, the current limit is used, so the text can be read at any time
    // without testing the optional first.
    const int minutes = m_pendingLowerMinutes.value_or(MacFocusSessionSettings::shared().limitMinutes());
    return QStringLiteral("This will lower today's daily limit from ")
        + MacFocusSessionSettings::shared().dailyLimitLabel() + QStringLiteral(" to ") + dailyLimitLabelFor(minutes)
        + QStringLiteral(" immediately.");
}

// ---- lifecycle --------------------------------------------------------------

void FocusScreenModel::appear()
{
    // The clock may have stood still since the page was last shown. Stepping it first means the
    // derived texts are not computed for an old time during the second before the first timeout.
    tick();
    // The filter's state is fresh when the screen shows; a refresh that ends
    // after the screen closed only updates the filter manager.
    platform::startDetached(webblock::MacContentFilterManager::shared().refreshState(), this);
    m_clock.start();
}

// m_now keeps its last value while the timer is stopped. Manager signals still fire
// derivedChanged, but time-based answers are then worked out for that older moment.
void FocusScreenModel::disappear() { m_clock.stop(); }

void FocusScreenModel::tick()
{
    // This must come first, because the check below asks about schedule ends at m_now.
    setNow(platform::Clock::now());
    // The hint is recognised by its wording, in any letter case. A manager's message that no
    // longer contains "schedule ends" would stay until something else replaces or clears it.
    if (m_hint && m_hint->contains(QStringLiteral("schedule ends"), Qt::CaseInsensitive)
        && !MacProtectionEngine::shared().latestScheduleEnd(m_now))
        setHint(std::nullopt);
}

void FocusScreenModel::closeScreen() { emit closeRequested(); }

void FocusScreenModel::closeTopmost()
{
    // The order runs from what lies on top to what lies beneath, and each call closes one thing.
    // With a lock alert over the apps picker, the first Escape closes the alert, the second the
    // picker, and the third the page if nothing else is open.
    if (m_lockAlertMessage)
        return dismissLockAlert();
    if (m_showLowerConfirm)
        return cancelLowerLimit();
    if (m_addAppsTarget)
        return setAddAppsTarget(std::nullopt);
    if (m_showDailyLimitAppsPicker)
        return setShowDailyLimitAppsPicker(false);
    if (m_editingSchedule)
        return setEditingSchedule(std::nullopt);
    if (m_showNewScheduleSheet)
        return setShowNewScheduleSheet(false);
    if (m_showBrowseSchedules)
        return setShowBrowseSchedules(false);
    if (m_showBlocklist)
        return setShowBlocklist(false);
    if (m_showFilterHelp)
        return setShowFilterHelp(false);
    if (m_showAdultOff)
        return setShowAdultOff(false);
    if (m_showStrictWarning)
        return setShowStrictWarning(false);
    closeScreen();
}

void FocusScreenModel::selectTab(int tab)
{
    // A hint belongs to the action that raised it, so a tab change made by the user drops it.
    // showRulesTab switches without clearing, and the hint then stays readable there.
    setSelectedTab(tab);
    setHint(std::nullopt);
}

void FocusScreenModel::showRulesTab() { setSelectedTab(RulesTab); }

// ---- start ------------------------------------------------------------------

void FocusScreenModel::start()
{
    // Goes on after the screen is gone, as the user asked for it: the
    // application owns it, not the screen.
    if (!m_isStarting)
        platform::startDetached(startBlocking());
}

QCoro::Task<> FocusScreenModel::connectEngine()
{
    // This is no coroutine itself: it hands on the task of whichever connect is in use, and the
    // caller awaits that or detaches it.
    if (connectHook())
        return connectHook()();
    return MacProtectionEngine::shared().connect();
}

QCoro::Task<> FocusScreenModel::startBlocking()
{
    // The host may destroy the screen while connect is awaited or as soon as
    // it is asked to close; from then on nothing of the screen is touched.
    QPointer<FocusScreenModel> self(this);
    auto& engine = MacProtectionEngine::shared();
    setStarting(true);
    // Content protection alone is enough to go on, since then there is something to block even
    // without apps. With neither, the page stays open and shows the hint.
    if (!MacProtectionEngine::blocklistHasSelection() && !MacContentProtectionManager::shared().isEnabled()) {
        setHint(QStringLiteral("Choose at least one app, or turn on adult sites."));
        setStarting(false);
        co_return;
    }
    // The length and the blocklist are read once, so the checks, the engine calls and the
    // analytics below all work from the same values.
    const int minutes = quickBlockDefaultMinutes();
    const Blocklist blocklist = MacBlocklistManager::shared().blocklist();
    // closeScreen emits closeRequested, and a host that deletes the page in that handler makes
    // self null. That is why self is tested again before the starting state is cleared.
    auto finish = [self] {
        if (self)
            self->closeScreen();
        if (self)
            self->setStarting(false);
    };
    if (minutes >= 1) {
        const QStringList domainList = blocklist.allDomains();
        // The engine takes the domains as a set, which also merges duplicates in the list.
        const QSet<QString> domains(domainList.begin(), domainList.end());
        // An empty answer means that the block was started. A text is the reason for refusal: it
        // becomes the hint, the page stays open and no start is reported.
        const auto answer = engine.startQuickBlock(minutes, engine.apps(blocklist.blockedAppBundleIDs), domains);
        if (answer) {
            setHint(answer);
            setStarting(false);
            co_return;
        }
        analytics().blockStarted(QStringLiteral("quick_block"), minutes, int(blocklist.blockedAppBundleIDs.size()));
        // The connection is awaited only when protection is not active yet. The button reads
        // "Starting…" meanwhile, and the page may be gone when this resumes.
        if (engine.status() != ProtectionStatus::active)
            co_await connectEngine();
        finish();
        co_return;
    }
    if (MacProtectionEngine::blocklistHasSelection() && engine.manualAppBlockingOn()) {
        // Only the apps that are not in the manual block yet are added: with A, B and C chosen and
        // A and B already blocked, fresh holds just C.
        const QSet<QString> fresh = blocklist.blockedAppBundleIDs - engine.manualBlockedAppIDs();
        // Nothing is left to add, so the page stays open and says so rather than closing as if
        // something had changed.
        if (fresh.isEmpty()) {
            setHint(QStringLiteral(
                "Apps are already blocked until you turn blocking off. Choose more apps or pick a schedule."));
            setStarting(false);
            co_return;
        }
        engine.addManualBlockedApps(engine.apps(fresh));
        finish();
        co_return;
    }
    if (MacProtectionEngine::blocklistHasSelection()) {
        // Here apps are chosen and no manual block is on, so one is turned on. As above, a
        // returned text is a refusal.
        if (const auto answer = engine.turnOnAppBlocking()) {
            setHint(answer);
            setStarting(false);
            co_return;
        }
        // A manual block has no length, so the report carries no minutes.
        analytics().blockStarted(QStringLiteral("manual"), std::nullopt, int(blocklist.blockedAppBundleIDs.size()));
        finish();
        co_return;
    }
    // No apps are chosen at this point, only content protection is on. The time is read afresh
    // because m_now can lag behind the clock between ticks.
    if (const auto reason = engine.appBlockingLockReason(platform::Clock::now())) {
        setHint(reason);
        setStarting(false);
        co_return;
    }
    // There are no apps to start blocking, so the page simply closes.
    finish();
}

void FocusScreenModel::enableStrictMode(int days)
{
    // The warning closes before the engine is called, so it is already gone when the engine's
    // signals refresh the page.
    setShowStrictWarning(false);
    MacProtectionEngine::shared().enableStrictMode(days);
    analytics().capture(QStringLiteral("mac_strict_mode_enabled"), { { QStringLiteral("days"), days } });
}

// ---- sheets -----------------------------------------------------------------

void FocusScreenModel::editSchedule(const QString& scheduleId)
{
    // Text that is not a valid UUID gives a null id. If no schedule carries the id, the loop ends
    // and no editor opens.
    const QUuid id(scheduleId);
    for (const auto& schedule : MacScheduleManager::shared().schedules())
        if (schedule.id == id)
            return setEditingSchedule(schedule);
}

void FocusScreenModel::closeEditor()
{
    // The editor serves both an existing schedule and a new one, so both states are cleared, and
    // the one that was not set emits nothing.
    setEditingSchedule(std::nullopt);
    setShowNewScheduleSheet(false);
}

void FocusScreenModel::addAppsToQuickBlock(const QString& sessionId)
{
    const QUuid id(sessionId);
    // Sessions are looked up at m_now, so the sheet does not open for a block that
    // activeQuickBlocks no longer reports.
    for (const auto& session : MacProtectionEngine::shared().activeQuickBlocks(m_now))
        if (session.id == id)
            return setAddAppsTarget(session);
}

void FocusScreenModel::saveAddedApps(const QVariantList& apps)
{
    // The target must still be set here, as it names the session that gets the apps; it is cleared
    // only afterwards, which closes the sheet. Without a target nothing is added.
    if (m_addAppsTarget)
        MacProtectionEngine::shared().addApps(apprecords::fromVariant(apps), *m_addAppsTarget);
    setAddAppsTarget(std::nullopt);
}

void FocusScreenModel::scheduleSaved(const MacSchedule& schedule)
{
    setHint(std::nullopt);
    const QDateTime t = platform::Clock::now();
    // A schedule can block outside its own hours through holdUntil: saved at 10:00 with a hold
    // until 10:30, it counts as blocking now even if isActive says no.
    const bool blocksNow = schedule.isActive(t) || (schedule.holdUntil && t < *schedule.holdUntil);
    // A connection is needed only when the schedule blocks at once and protection is not already
    // active.
    if (!blocksNow || MacProtectionEngine::shared().status() == ProtectionStatus::active)
        return;
    platform::startDetached(connectEngine());
}

void FocusScreenModel::scheduleSavedWithId(const QString& scheduleId)
{
    const QUuid id(scheduleId);
    // Finds the schedule in the manager's list, so it has to be stored there before this call. An
    // unknown id does nothing and also leaves the hint alone.
    for (const auto& schedule : MacScheduleManager::shared().schedules())
        if (schedule.id == id)
            return scheduleSaved(schedule);
}

void FocusScreenModel::saveDailyLimitApps(const QVariantList& apps)
{
    saveDailyLimitApps(apprecords::fromVariant(apps));
}

void FocusScreenModel::saveDailyLimitApps(const QList<BlocklistApp>& apps)
{
    auto& rules = MacFocusSessionSettings::shared();
    const auto answer = rules.setDailyLimitApps(apps);
    // The picker closes even when the settings refuse the change, so that the alert is not raised
    // over it.
    setShowDailyLimitAppsPicker(false);
    // An empty answer also clears a hint left over from an earlier attempt.
    setHint(answer);
    if (answer)
        showLock(rules.isDailyLimitReached() ? QStringLiteral("Daily Limit Reached")
                                             : QStringLiteral("Locked During Strict Mode"),
            *answer);
}

void FocusScreenModel::askLowerLimit(int minutes)
{
    // Nothing reaches the settings yet; the length waits here until it is confirmed or cancelled.
    m_pendingLowerMinutes = minutes;
    m_showLowerConfirm = true;
    emit lowerConfirmChanged();
}

void FocusScreenModel::confirmLowerLimit()
{
    // The settings' answer goes straight into the hint, and an empty one clears it.
    if (m_pendingLowerMinutes)
        setHint(MacFocusSessionSettings::shared().setDailyLimitMinutes(*m_pendingLowerMinutes));
    // Also used after a confirmation, since it resets the pending length and closes the question.
    // It has to follow the call above, which still reads that length.
    cancelLowerLimit();
}

void FocusScreenModel::cancelLowerLimit()
{
    m_pendingLowerMinutes.reset();
    m_showLowerConfirm = false;
    emit lowerConfirmChanged();
}

void FocusScreenModel::showLock(const QString& title, const QString& message)
{
    m_lockAlertTitle = title;
    // Setting the message is what opens the alert, as showLockAlert only tests whether there is
    // one. A second call replaces the first alert.
    m_lockAlertMessage = message;
    emit lockAlertChanged();
}

void FocusScreenModel::dismissLockAlert()
{
    if (!m_lockAlertMessage)
        return;
    // The title is kept, because it has no effect while there is no message.
    m_lockAlertMessage.reset();
    emit lockAlertChanged();
}

QVariantList FocusScreenModel::availableApps() { return apprecords::toVariant(ScheduleEditorModel::availableApps()); }

// ---- test seams ---------------------------------------------------------------

void FocusScreenModel::setAnalytics(Analytics hooks)
{
    // Hooks are taken only as a complete pair. If either one is empty, both go back to the
    // reporter, so no empty function is ever called.
    analytics() = hooks.blockStarted && hooks.capture ? std::move(hooks) : reporter();
}

// An empty function restores the engine's own connect.
void FocusScreenModel::setConnect(std::function<QCoro::Task<>()> connect) { connectHook() = std::move(connect); }
