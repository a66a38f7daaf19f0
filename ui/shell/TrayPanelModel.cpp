/*
 * Recomputes the tray panel's values from the shared managers and passes the user's requests on to
 * the engine and the filter. Manager signals, the one-second ticker and direct calls lead to
 * refresh, which rewrites the cached values in one pass and then emits a single changed signal.
 * Quick blocks and the app-blocking switch go through guarded, which runs them at once or holds
 * them in m_pending until submitPasscode gets a match. What came of a request is shown as the
 * block hint, while passcode errors have their own text and signal.
 */
#include "TrayPanelModel.h"

#include "StatusPill.h"

#include "account/MacAppState.h"
#include "account/MacPostHog.h"
#include "account/UserManager.h"
#include "engine/BlockingNow.h"
#include "engine/CountdownText.h"
#include "engine/DurationText.h"
#include "engine/HouseStage.h"
#include "engine/MacBlocklistManager.h"
#include "engine/MacContentProtectionManager.h"
#include "engine/MacFocusSessionSettings.h"
#include "engine/MacProtectionEngine.h"
#include "engine/WebsiteCategory.h"
#include "engine/WinterSeason.h"
#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "platform/StartDetached.h"
#include "ui/settings/MacPasscodeManager.h"
#include "ui/settings/PasscodeLockViewModel.h"
#include "ui/settings/PinRule.h"
#include "webblock/MacContentFilterManager.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>

#include <QCoroTask>

using webblock::MacContentFilterManager;

namespace {

// Finds the first threshold strictly above the count, so reaching one moves on to the next: 6
// gives 1, 7 gives 23 (30 - 7), and 90 or more gives 0. A negative count is taken as 0 and gives
// 7.
int daysToNextHouse(int days)
{
    days = qMax(0, days);
    for (int threshold : { 7, 30, 60, 90 }) {
        if (threshold > days)
            return threshold - days;
    }
    return 0;
}

// The engine's distantFuture stands for a block without an end and is treated like a missing date.
// Callers dereference the date only after this has returned false.
bool endless(const std::optional<QDateTime>& end) { return !end || *end == MacProtectionEngine::distantFuture(); }

} // namespace

TrayPanelModel::TrayPanelModel(QObject* parent)
    : TrayPanelModel(Sources {}, parent)
{
}

TrayPanelModel::TrayPanelModel(Sources sources, QObject* parent)
    : QObject(parent)
    , m_sources(std::move(sources))
{
    // From here on the pointer is set; submitPasscode and showPasscodeWait dereference it without
    // a check.
    if (!m_sources.passcode)
        m_sources.passcode = &MacPasscodeManager::shared();
    m_ticker = new QTimer(this);
    m_ticker->setInterval(1000);
    connect(m_ticker, &QTimer::timeout, this, &TrayPanelModel::refresh);
    auto& engine = MacProtectionEngine::shared();
    // A braced list needs one common type, so a signal with other arguments needs a connect of its
    // own.
    for (auto signal : { &MacProtectionEngine::statusChanged, &MacProtectionEngine::quickBlockSessionsChanged,
             &MacProtectionEngine::strictModeEndDateChanged, &MacProtectionEngine::manualAppBlockingOnChanged })
        connect(&engine, signal, this, &TrayPanelModel::refresh);
    connect(&MacBlocklistManager::shared(), &MacBlocklistManager::blocklistChanged, this, &TrayPanelModel::refresh);
    auto& protection = MacContentProtectionManager::shared();
    connect(&protection, &MacContentProtectionManager::isEnabledChanged, this, &TrayPanelModel::refresh);
    connect(&protection, &MacContentProtectionManager::disableUnlocksAtChanged, this, &TrayPanelModel::refresh);
    auto& filter = MacContentFilterManager::shared();
    connect(&filter, &MacContentFilterManager::isFilterActiveChanged, this, &TrayPanelModel::refresh);
    connect(&filter, &MacContentFilterManager::hasResolvedStateChanged, this, &TrayPanelModel::refresh);
    connect(&UserManager::shared(), &UserManager::currentUserChanged, this, &TrayPanelModel::refresh);
    // Fills the values once, so the first reader need not wait for a signal or a tick.
    refresh();
}

QObject* TrayPanelModel::appStateObject() const { return m_appState; }

void TrayPanelModel::setAppStateObject(QObject* state)
{
    // An object of another type casts to null and clears the state, just as passing null does.
    auto* appState = qobject_cast<MacAppState*>(state);
    if (appState == m_appState)
        return;
    // Without this a replaced state would go on triggering refreshes. A state already destroyed
    // reads as null through the QPointer and needs no disconnect.
    if (m_appState)
        disconnect(m_appState, nullptr, this, nullptr);
    m_appState = appState;
    if (appState)
        connect(appState, &MacAppState::currentUserChanged, this, &TrayPanelModel::refresh);
    // Also announces the new appState, whose notify signal is changed.
    refresh();
}

QString TrayPanelModel::daysCleanText() const { return daysCleanTextFor(m_houseDays); }

QString TrayPanelModel::nextHouseText() const { return nextHouseTextFor(m_houseDays); }

QString TrayPanelModel::daysCleanTextFor(int houseDays)
{
    return houseDays == 1 ? QStringLiteral("day clean") : QStringLiteral("days clean");
}

QString TrayPanelModel::nextHouseTextFor(int houseDays)
{
    // Answered before daysToNextHouse, which returns 0 from 90 days on and would give "0d to next
    // house".
    if (houseDays >= 90)
        return QStringLiteral("Every house unlocked");
    return QString::number(daysToNextHouse(houseDays)) + QStringLiteral("d to next house");
}

QVariantList TrayPanelModel::quickBlockOptions()
{
    QVariantList options;
    for (int minutes : { 15, 30, 60 })
        options << QVariantMap { { QStringLiteral("minutes"), minutes },
            { QStringLiteral("label"), quickBlockLabel(minutes) } };
    return options;
}

QString TrayPanelModel::quickBlockLabel(int minutes)
{
    // The lengths offered, 15, 30 and 60, become "15m", "30m" and "1h".
    return minutes > 59 ? QStringLiteral("1h") : QString::number(minutes) + u'm';
}

int TrayPanelModel::houseDaysFor(const QDateTime& streakStart, std::optional<qint64> floorDay, const QDateTime& now)
{
    int days = 0;
    if (streakStart.isValid()) {
        // Counts full 24-hour spans, not calendar days: 216000 s is 2 days. A start less than a
        // day ago or in the future gives 0.
        const qint64 seconds = streakStart.secsTo(now);
        days = seconds >= 86400 ? int(seconds / 86400) : 0;
    }
    // The floor is added to the streak rather than used as a minimum: 2 days with a floor of 5
    // give 7. A missing, zero or negative floor adds nothing.
    if (floorDay && *floorDay >= 1)
        days += int(*floorDay);
    return days;
}

QString TrayPanelModel::statusBadgeTextFor(const std::optional<QDateTime>& endDate, const QDateTime& now)
{
    if (endless(endDate))
        return QStringLiteral("Until off");
    // Changes form at 86400 s, the same point as StatusPill::blockingText, so the panel and the
    // pill agree on when the countdown starts.
    if (now.secsTo(*endDate) > 86399)
        return remainingTimeText(*endDate, now);
    return countdownText(*endDate, now);
}

QString TrayPanelModel::statusSubtitleFor(const std::optional<QDateTime>& endDate, const QDateTime& now)
{
    if (endless(endDate))
        return QStringLiteral("Blocked until turned off");
    return QStringLiteral("Blocked until ") + blockTimeText(*endDate, now);
}

void TrayPanelModel::refresh()
{
    const QDateTime now = platform::Clock::now();
    auto& engine = MacProtectionEngine::shared();
    const Blocklist& blocklist = MacBlocklistManager::shared().blocklist();

    const std::optional<User>& account = UserManager::shared().currentUser();
    const User* user = account ? &*account : nullptr;
    // The app state's user is a fallback for when UserManager has none; with neither, the house
    // days are 0.
    if (!user && m_appState && m_appState->currentUser())
        user = &*m_appState->currentUser();
    m_houseDays = user ? houseDaysFor(user->streakStartDate, user->houseFloorDay, now) : 0;
    m_houseImageName = seasonalHouseImageName(::houseImageName(m_houseDays), std::nullopt, now);

    m_blockingActive = StatusPill::isBlockingActive(StatusPill::read(now), now);
    const auto blocking = BlockingNow::at(now);
    // Filled even when nothing is blocked, where a missing end reads "Until off". The badge and
    // subtitle therefore mean something only while m_blockingActive is true.
    m_statusBadgeText = statusBadgeTextFor(blocking.end, now);
    m_statusSubtitle = statusSubtitleFor(blocking.end, now);
    m_blockedAppNames.clear();
    m_blockedAppIds.clear();
    if (m_blockingActive) {
        for (const BlocklistApp& app : engine.apps(blocking.appIDs)) {
            m_blockedAppNames << app.name;
            m_blockedAppIds << app.id;
        }
    }

    // Apps inside custom folders count as something to block, while the count text below covers
    // the directly blocked apps alone.
    m_hasAppsToBlock = !blocklist.blockedAppBundleIDs.isEmpty()
        || std::any_of(blocklist.customFolders.begin(), blocklist.customFolders.end(),
            [](const BlocklistFolder& folder) { return !folder.apps.isEmpty(); });
    const qsizetype apps = blocklist.blockedAppBundleIDs.size();
    m_appsCountText = QString::number(apps) + (apps == 1 ? QStringLiteral(" app") : QStringLiteral(" apps"));
    m_appBlockingOn = engine.isAppBlockingOn();

    auto& protection = MacContentProtectionManager::shared();
    auto& filter = MacContentFilterManager::shared();
    const bool adultOn = protection.isEnabled();
    const auto unlocksAt = protection.disableUnlocksAt();
    // The order decides when several cases hold. A filter known to be down comes first, even
    // during a turn-off countdown. The countdown comes before Checking, so the time left shows
    // even while the filter's state is unknown.
    if (adultOn && filter.hasResolvedState() && !filter.isFilterActive()) {
        m_adultState = AdultState::NeedsFix;
        m_adultStatusText = QStringLiteral("Fix");
    } else if (unlocksAt && *unlocksAt > now) {
        m_adultState = AdultState::TurningOff;
        m_adultStatusText = remainingTimeText(*unlocksAt, now);
    } else if (adultOn && !filter.hasResolvedState()) {
        // Not yet known is not the same as running.
        m_adultState = AdultState::Checking;
        m_adultStatusText = QStringLiteral("Checking…");
    } else if (adultOn) {
        m_adultState = AdultState::Active;
        m_adultStatusText = QStringLiteral("Active");
    } else {
        m_adultState = AdultState::Off;
        m_adultStatusText = QStringLiteral("Off");
    }
    m_strictModeActive = engine.isStrictModeActive(now);
    m_strictModeText = engine.strictModeStatusText();
    // Called on each refresh, so the ticker also moves the wait text on.
    showPasscodeWait();
    emit changed();
}

void TrayPanelModel::showPasscodeWait()
{
    // The wait after wrong PINs counts down in the prompt as on the lock
    // screen, and its line goes when the wait is over.
    if (!m_pending || m_checkingPasscode)
        return;
    // Once the wait is over only a wait text is removed; another error, such as the one for a
    // wrong PIN, stays on screen.
    if (const int wait = m_sources.passcode->secondsToWait(); wait > 0)
        setPasscodeState(false, PasscodeLockViewModel::waitTextFor(wait));
    else if (PasscodeLockViewModel::isWaitText(m_passcodeError))
        setPasscodeState(false, {});
}

bool TrayPanelModel::ticking() const { return m_ticker->isActive(); }

void TrayPanelModel::setTicking(bool value)
{
    if (value == ticking())
        return;
    if (value) {
        // The timer first fires after a full second, so without this the panel would show old
        // values until then.
        refresh();
        m_ticker->start();
    } else {
        m_ticker->stop();
    }
    emit tickingChanged();
}

void TrayPanelModel::panelShown()
{
    // Runs in the background. The refresh below shows what is known now, and the filter's signals
    // bring in what changes later.
    platform::startDetached(MacContentFilterManager::shared().refreshState(), this);
    refresh();
}

void TrayPanelModel::setBlockHint(const std::optional<QString>& hint)
{
    if (m_blockHint == hint)
        return;
    m_blockHint = hint;
    emit blockHintChanged();
}

void TrayPanelModel::setPasscodeRequired(bool value)
{
    if (m_passcodeRequired == value)
        return;
    m_passcodeRequired = value;
    emit passcodeRequiredChanged();
}

void TrayPanelModel::guarded(std::function<void()> change)
{
    if (!m_passcodeRequired) {
        change();
        return;
    }
    // One change waits at a time: asking for another replaces the first, which then does not run.
    m_pending = std::make_unique<std::function<void()>>(std::move(change));
    emit awaitingPasscodeChanged();
    // A wait left over from earlier wrong PINs shows at once instead of at the next refresh.
    showPasscodeWait();
}

void TrayPanelModel::setPasscodeState(bool checking, const QString& error)
{
    if (checking == m_checkingPasscode && error == m_passcodeError)
        return;
    m_checkingPasscode = checking;
    m_passcodeError = error;
    emit passcodeStateChanged();
}

void TrayPanelModel::submitPasscode(const QString& text)
{
    if (!m_pending || m_checkingPasscode)
        return;
    MacPasscodeManager& store = *m_sources.passcode;
    // Checked before the PIN is looked at, so during the wait even the right one does not reach
    // verify.
    if (const int wait = store.secondsToWait(); wait > 0) {
        setPasscodeState(false, PasscodeLockViewModel::waitTextFor(wait));
        return;
    }
    const QString pin = pinrule::filterPin(text);
    // A PIN of the wrong length is turned down without calling verify or recording a wrong
    // attempt.
    if (pinrule::characterCount(pin) != pinrule::kPinLength) {
        setPasscodeState(false, PasscodeLockViewModel::kWrongPasscode);
        return;
    }
    // Set before the check starts, so a second submission is ignored until the answer is in.
    setPasscodeState(true, {});
    // The prompt may be cancelled, or another change asked for, meanwhile:
    // the answer then belongs to nothing.
    const auto* asked = m_pending.get();
    store.verify(pin).then(this, [this, asked, &store](MacPasscodeManager::VerifyResult result) {
        // Ends the checking state for every result and leaves the error text as it stands; the
        // cases below set the new one.
        setPasscodeState(false, m_passcodeError);
        if (m_pending.get() != asked)
            return;
        switch (result) {
        case MacPasscodeManager::VerifyResult::Match: {
            store.clearWrongAttempts();
            setPasscodeState(false, {});
            // Empties m_pending before the signal, so listeners see no prompt waiting, and before
            // the change runs, so a new request made from inside it is not lost. The local pointer
            // keeps the function alive while it runs.
            const auto change = std::move(m_pending);
            emit awaitingPasscodeChanged();
            (*change)();
            return;
        }
        case MacPasscodeManager::VerifyResult::NoMatch: {
            // Recorded before the wait is read, so a wait brought on by this attempt shows
            // straight away.
            store.recordWrongAttempt();
            const int wait = store.secondsToWait();
            setPasscodeState(
                false, wait > 0 ? PasscodeLockViewModel::waitTextFor(wait) : PasscodeLockViewModel::kWrongPasscode);
            return;
        }
        // Not counted as a wrong attempt. The change stays in m_pending, so the PIN can be entered
        // again.
        case MacPasscodeManager::VerifyResult::Unavailable:
            setPasscodeState(false, PasscodeLockViewModel::kKeychainUnreadable);
            return;
        }
    });
}

void TrayPanelModel::cancelPasscode()
{
    if (!m_pending)
        return;
    // Dropped before either signal goes out, so a listener to passcodeStateChanged already finds
    // no prompt waiting.
    m_pending.reset();
    setPasscodeState(false, {});
    emit awaitingPasscodeChanged();
}

void TrayPanelModel::quickBlock(int minutes)
{
    // Captures the minutes by value, because the change may run long after this call has returned.
    guarded([this, minutes] { runQuickBlock(minutes); });
}

void TrayPanelModel::runQuickBlock(int minutes)
{
    auto& engine = MacProtectionEngine::shared();
    // Read when the change runs, not when it was asked for, so edits made while the prompt was
    // open count.
    const Blocklist& blocklist = MacBlocklistManager::shared().blocklist();
    const QList<BlocklistApp> apps = engine.apps(blocklist.blockedAppBundleIDs);
    QSet<QString> domains = blocklist.customDomains;
    // Categories are expanded into their domains, and the set drops those that are also custom
    // domains or belong to two categories.
    for (WebsiteCategory category : blocklist.blockedCategories) {
        for (const QString& domain : websitecategory::domains(category))
            domains.insert(domain);
    }
    // A value here is the reason for refusing. It becomes the hint, and nothing is tracked or
    // connected.
    const auto refusal = engine.startQuickBlock(minutes, apps, domains);
    if (refusal) {
        setBlockHint(refusal);
        return;
    }
    setBlockHint(std::nullopt);
    MacPostHog::trackBlockStarted(
        QStringLiteral("quick_block_menubar"), minutes, int(blocklist.blockedAppBundleIDs.size()));
    // Connects only when the engine is not active yet, without holding up the refresh below.
    if (engine.status() != protectionstatus::ProtectionStatus::active)
        platform::startDetached(engine.connect(), this);
    refresh();
}

void TrayPanelModel::setAppBlocking(bool on)
{
    // Comes before the passcode prompt because nothing is changed on this path. The flag is the
    // one from the last refresh.
    if (!m_hasAppsToBlock) {
        openQuickBlockInMainWindow();
        return;
    }
    guarded([this, on] { runSetAppBlocking(on); });
}

void TrayPanelModel::runSetAppBlocking(bool on)
{
    auto& engine = MacProtectionEngine::shared();
    // Either call may return a message to show; an empty result clears the previous hint.
    setBlockHint(on ? engine.turnOnAppBlocking() : engine.turnOffAppBlocking());
    refresh();
}

void TrayPanelModel::openMainWindow() { emit mainWindowRequested(); }

void TrayPanelModel::openQuickBlockInMainWindow()
{
    openMainWindow();
    platform::NotificationCenter::defaultCenter().post(
        QString::fromLatin1(platform::NotificationCenter::kOpenQuickBlock));
}

void TrayPanelModel::fixFilter()
{
    using Repair = MacContentFilterManager::Repair;
    auto& filter = MacContentFilterManager::shared();
    // The repairs that can be run from here stay in the panel; the others fall through to the main
    // window.
    switch (filter.repair()) {
    case Repair::turnOn:
    case Repair::startService:
    case Repair::installService: {
        // The same repair as the warning card's, run from here: the system's
        // password prompt comes up where root must act, and the panel says
        // how it went.
        if (filter.isWorking())
            return;
        setBlockHint(QString::fromUtf8("Turning the website filter on…"));
        // The callback is tied to the filter, not to this model, and can run after the model is
        // gone. The QPointer then reads null, where a captured `this` would dangle.
        QPointer<TrayPanelModel> self(this);
        QCoro::connect(filter.turnFilterOn(), &filter, [self](bool) {
            if (!self)
                return;
            // Replaces the progress hint whether the repair worked or not; the bool result is not
            // used.
            self->setBlockHint(MacContentFilterManager::shared().repairMessage());
            self->refresh();
        });
        return;
    }
    case Repair::none:
    case Repair::moveToProgramsFolder:
    case Repair::openInstalledCopy:
    case Repair::continueWithout:
        break;
    }
    // What remains is a copy to move or open, or a cause to read: the
    // window says it, in its setup step while the gate shows it, otherwise
    // in the permission sheet over the sections.
    filter.setShowPermissionSheet(true);
    openMainWindow();
}
