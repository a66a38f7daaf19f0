/*
 * Holds the state of the main window: the selected section, the blocking page, the status pill and
 * the queue of sheets. The pill is recomputed by refreshPill(), which runs on a one-second ticker
 * and, with the default sources, on change signals from the shared managers. Sheets enter the
 * queue from startupStep() and followFilterPermission() and leave it mainly through sheetClosed(),
 * which also tells the sheet's owner where needed. What the startup step asks about comes in
 * through Sources, so a caller can replace it.
 */
#include "MainWindowModel.h"

#include "LegacyHostsCleanup.h"

#include "enforcement/EnforcerOffWarning.h"
#include "engine/MacContentProtectionManager.h"
#include "engine/MacFocusSessionSettings.h"
#include "engine/MacProtectionEngine.h"
#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "platform/StartDetached.h"
#include "platform/UserDefaults.h"
#include "ui/settings/FrontAppOffer.h"
#include "webblock/MacContentFilterManager.h"

#include <QPointer>
#include <QTimer>

using webblock::MacContentFilterManager;

// Connects the startup questions to the app's shared objects. The constructor that takes Sources
// accepts other functions in their place, and the code that calls these checks each for being set.
MainWindowModel::Sources MainWindowModel::defaultSources()
{
    Sources sources;
    sources.shouldOfferHostsCleanup = &LegacyHostsCleanup::shouldOffer;
    sources.enforcerWarning = [] {
        return enforcement::EnforcerOffWarning::enforcerLoginItemWarning(
            MacFocusSessionSettings::shared().needsEnforcerAgent(), MacProtectionEngine::shared().shouldBeActive());
    };
    sources.offersFrontAppSetup = []() -> QCoro::Task<bool> {
        // The refresh is awaited first, so the answer rests on the current state and not on an
        // earlier one.
        co_await FrontAppOffer::shared().refreshNow();
        co_return FrontAppOffer::shared().offersAtStart();
    };
    sources.dismissFrontAppSetup = [] { FrontAppOffer::shared().dismissAtStart(); };
    return sources;
}

MainWindowModel::MainWindowModel(QObject* parent)
    : MainWindowModel(defaultSources(), parent)
{
    // Any change the pill depends on shows at once, not only at the next tick.
    auto& engine = MacProtectionEngine::shared();
    // A braced list in a range-for needs elements of one type, so only signals of the same class
    // and signature can share this loop. The others are connected one by one.
    for (auto signal : { &MacProtectionEngine::statusChanged, &MacProtectionEngine::quickBlockSessionsChanged,
             &MacProtectionEngine::strictModeEndDateChanged, &MacProtectionEngine::manualAppBlockingOnChanged })
        connect(&engine, signal, this, &MainWindowModel::refreshPill);
    auto& focus = MacFocusSessionSettings::shared();
    connect(&focus, &MacFocusSessionSettings::blockingUnlocksAtChanged, this, &MainWindowModel::refreshPill);
    connect(&focus, &MacFocusSessionSettings::dailyLimitReachedDayChanged, this, &MainWindowModel::refreshPill);
    connect(&MacContentProtectionManager::shared(), &MacContentProtectionManager::isEnabledChanged, this,
        &MainWindowModel::refreshPill);
    auto& filter = MacContentFilterManager::shared();
    connect(&filter, &MacContentFilterManager::isFilterActiveChanged, this, &MainWindowModel::refreshPill);
    connect(&filter, &MacContentFilterManager::hasResolvedStateChanged, this, &MainWindowModel::refreshPill);
    connect(
        &filter, &MacContentFilterManager::showPermissionSheetChanged, this, &MainWindowModel::followFilterPermission);
    // The permission sheet may have been requested before the connection above existed, so the
    // present state is picked up once by hand.
    followFilterPermission();
}

MainWindowModel::MainWindowModel(Sources sources, QObject* parent)
    : QObject(parent)
    , m_sources(std::move(sources))
{
    // The ticker is only prepared here; setTicking(true) starts it.
    m_ticker = new QTimer(this);
    m_ticker->setInterval(1000);
    connect(m_ticker, &QTimer::timeout, this, &MainWindowModel::refreshPill);
    connect(&platform::UserDefaults::standard(), &platform::UserDefaults::writeProblemChanged, this,
        &MainWindowModel::storageWarningChanged);
    connect(&platform::NotificationCenter::defaultCenter(), &platform::NotificationCenter::posted, this,
        [this](const QString& name) {
            // The notification centre posts notifications by name, so others are filtered out
            // here.
            if (name == QLatin1String(platform::NotificationCenter::kOpenQuickBlock))
                openQuickBlock();
        });
    // Fills the pill at once, as the ticker is not yet running.
    refreshPill();
}

QStringList MainWindowModel::sectionTitles()
{
    return { QStringLiteral("Home"), QStringLiteral("Progress"), QStringLiteral("Settings") };
}

// For the remaining kinds a click on the pill does nothing, see pillClicked().
bool MainWindowModel::pillOpensBlockingPage() const
{
    return m_pillKind == PillKind::Blocking || m_pillKind == PillKind::FilterOff || m_pillKind == PillKind::Strict;
}

bool MainWindowModel::ticking() const { return m_ticker->isActive(); }

void MainWindowModel::setTicking(bool value)
{
    if (value == ticking())
        return;
    if (value) {
        // The first timeout comes a full second after the start, so the pill is brought up to date
        // before that.
        refreshPill();
        m_ticker->start();
    } else {
        m_ticker->stop();
    }
    emit tickingChanged();
}

void MainWindowModel::setOffersHostsCleanup(bool value)
{
    if (m_offersHostsCleanup == value)
        return;
    m_offersHostsCleanup = value;
    emit offersHostsCleanupChanged();
}

void MainWindowModel::refreshPill()
{
    // Without a source for its inputs the pill keeps its present kind and text.
    if (!m_sources.pillInputs)
        return;
    // One reading of the clock serves the inputs, the kind and the text. Separate readings could
    // fall on either side of a limit and disagree.
    const QDateTime now = platform::Clock::now();
    const StatusPill::Inputs inputs = m_sources.pillInputs(now);
    const StatusPill::Kind kind = StatusPill::kind(inputs, now);
    // The cast relies on PillKind giving each kind the same number as StatusPill::Kind, so the two
    // enums must be changed together.
    const auto pillKind = static_cast<PillKind>(kind);
    const QString text = StatusPill::text(kind, inputs, now);
    // This runs every second while ticking, so QML is told only when the kind or the text differs.
    // A countdown that shows the same text for two ticks causes one signal.
    if (pillKind == m_pillKind && text == m_pillText)
        return;
    m_pillKind = pillKind;
    m_pillText = text;
    emit pillChanged();
}

void MainWindowModel::selectSection(Section section)
{
    if (m_section == section)
        return;
    m_section = section;
    emit sectionChanged();
}

void MainWindowModel::setShowBlockingPage(bool value)
{
    if (m_showBlockingPage == value)
        return;
    m_showBlockingPage = value;
    emit showBlockingPageChanged();
}

void MainWindowModel::openFocusScreen() { setShowBlockingPage(true); }

void MainWindowModel::closeFocusScreen() { setShowBlockingPage(false); }

// Home is selected as well, so that section is the one behind the blocking page when it closes.
void MainWindowModel::openQuickBlock()
{
    selectSection(Section::Home);
    setShowBlockingPage(true);
}

void MainWindowModel::pillClicked()
{
    if (pillOpensBlockingPage())
        openFocusScreen();
}

// Keeps the queue in step with the filter manager's flag. It runs on each change of the flag and
// once at construction.
void MainWindowModel::followFilterPermission()
{
    if (MacContentFilterManager::shared().showPermissionSheet())
        m_sheets.enqueue(SheetQueue::Sheet::FilterPermission);
    else
        m_sheets.remove(SheetQueue::Sheet::FilterPermission);
}

// Acts on the sheet at the head of the queue, so it has to be called while the closed sheet is
// still the current one.
void MainWindowModel::sheetClosed()
{
    switch (m_sheets.current()) {
    case SheetQueue::Sheet::FilterPermission:
        // Closing the sheet tells the filter manager it is gone.
        m_sheets.remove(SheetQueue::Sheet::FilterPermission);
        // The sheet has left the queue before the flag is cleared. When the manager's change
        // signal leads back to followFilterPermission(), that asks only for the same removal.
        MacContentFilterManager::shared().setShowPermissionSheet(false);
        break;
    case SheetQueue::Sheet::EnforcerWarning:
        dismissEnforcerWarning();
        break;
    case SheetQueue::Sheet::HostsCleanup:
        // Only the queue changes here. Whether the offer may come back is recorded by
        // LegacyHostsCleanup when the user answers.
        m_sheets.remove(SheetQueue::Sheet::HostsCleanup);
        break;
    case SheetQueue::Sheet::FrontAppOffer:
        m_sheets.remove(SheetQueue::Sheet::FrontAppOffer);
        // Closing this sheet counts as a refusal, which the source is told about if one is set.
        if (m_sources.dismissFrontAppSetup)
            m_sources.dismissFrontAppSetup();
        break;
    case SheetQueue::Sheet::None:
        break;
    }
}

void MainWindowModel::setEnforcerWarning(const std::optional<QString>& text)
{
    // Two absent warnings compare equal, as do two with the same text, so neither case emits the
    // signal.
    if (m_enforcerWarning == text)
        return;
    m_enforcerWarning = text;
    emit enforcerWarningChanged();
}

// Empty when there is no write problem; otherwise the store's own description is placed in the
// sentence.
QString MainWindowModel::storageWarning()
{
    const QString problem = platform::UserDefaults::standard().writeProblem();
    return problem.isEmpty()
        ? QString()
        : QStringLiteral("Your changes are not saved yet: %1. Quorvanel saves them as soon as it can.").arg(problem);
}

// Clears the text and the queue entry together, so no warning sheet stays queued without its text.
void MainWindowModel::dismissEnforcerWarning()
{
    setEnforcerWarning(std::nullopt);
    m_sheets.remove(SheetQueue::Sheet::EnforcerWarning);
}

void MainWindowModel::runStartupStep() { platform::startDetached(startupStep(), this); }

// Queues the startup sheets in a fixed order: hosts cleanup, blocker warning, front-app offer.
// Each question is asked only after the one before it has been answered by its source, not by the
// user.
QCoro::Task<> MainWindowModel::startupStep()
{
    // This flag gates the whole step: when it is off, the blocker warning and the front-app offer
    // are not checked either.
    if (!m_offersHostsCleanup)
        co_return;
    QPointer<MainWindowModel> self(this);
    const bool offer = m_sources.shouldOfferHostsCleanup ? co_await m_sources.shouldOfferHostsCleanup() : false;
    // The window's model may be gone after the wait, and everything below uses its members.
    if (!self)
        co_return;
    if (offer)
        m_sheets.enqueue(SheetQueue::Sheet::HostsCleanup);
    // The one place the warning is raised: a cause that appears later waits
    // for the window's content to come on screen again.
    const auto warning = m_sources.enforcerWarning ? m_sources.enforcerWarning() : std::nullopt;
    // Set even when there is no warning, which clears a text left from an earlier run.
    setEnforcerWarning(warning);
    if (warning)
        m_sheets.enqueue(SheetQueue::Sheet::EnforcerWarning);
    // The order of the conditions matters: `self` is tested after the wait, so the queue is
    // touched only if the model still exists.
    if (m_sources.offersFrontAppSetup && co_await m_sources.offersFrontAppSetup() && self)
        m_sheets.enqueue(SheetQueue::Sheet::FrontAppOffer);
}

QString MainWindowModel::warningEyebrow() { return enforcement::EnforcerOffWarning::eyebrowText(); }

QString MainWindowModel::warningTitle() { return enforcement::EnforcerOffWarning::titleText(); }

QString MainWindowModel::warningOpenSettingsText() { return enforcement::EnforcerOffWarning::turnOnButtonText(); }

QString MainWindowModel::warningCloseText() { return enforcement::EnforcerOffWarning::closeButtonText(); }

// Tries to turn the blocker on and returns whether that worked. Success leaves the warning in
// place, so closing it is up to the caller.
bool MainWindowModel::openLoginItemsSettings()
{
    // A step that fails says why on the card instead of closing it.
    if (const auto error = enforcement::EnforcerOffWarning::turnBlockerOn()) {
        // The reason for the failure replaces the text on the card, and the sheet stays in the
        // queue.
        setEnforcerWarning(error);
        return false;
    }
    return true;
}
