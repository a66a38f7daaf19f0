/*
 * Turns the state of the protection manager, the website filter and strict mode into the sheet's
 * texts and buttons. Nothing but a refusal is remembered: the getters read the managers anew, and
 * one changed() signal makes the view ask again. That signal comes from the ticker, from the
 * managers' own signals and from appear(). The view calls appear() when it shows the sheet and
 * disappear() when it hides it; the wait itself lives in the manager and does not depend on
 * either.
 */
#include "AdultSitesOffSheetModel.h"

#include "engine/MacContentProtectionManager.h"
#include "engine/MacFocusSessionSettings.h"
#include "engine/MacProtectionEngine.h"
#include "platform/Clock.h"
#include "webblock/MacContentFilterManager.h"

#include <QCoroTask>

namespace {

// Ends all three texts of a running wait.
const QString kDaysCleanReset = QStringLiteral("Your days clean go back to 0 when they turn off.");

} // namespace

AdultSitesOffSheetModel::AdultSitesOffSheetModel(QObject* parent)
    : QObject(parent)
{
    // Only the interval is set here; appear() starts the ticker. The connections below work from
    // construction on.
    m_ticker.setInterval(1000);
    connect(&m_ticker, &QTimer::timeout, this, &AdultSitesOffSheetModel::refresh);
    auto& protection = MacContentProtectionManager::shared();
    connect(&protection, &MacContentProtectionManager::isWorkingChanged, this, &AdultSitesOffSheetModel::refresh);
    connect(
        &protection, &MacContentProtectionManager::disableUnlocksAtChanged, this, &AdultSitesOffSheetModel::refresh);
    auto& filter = webblock::MacContentFilterManager::shared();
    connect(&filter, &webblock::MacContentFilterManager::healthTextsChanged, this, &AdultSitesOffSheetModel::refresh);
}

AdultSitesOffSheetModel::Inputs AdultSitesOffSheetModel::inputs()
{
    const auto& protection = MacContentProtectionManager::shared();
    const auto& filter = webblock::MacContentFilterManager::shared();
    Inputs in;
    in.waitOver = protection.canCompleteDisable();
    in.pending = protection.disableUnlocksAt().has_value();
    in.strict = MacProtectionEngine::shared().isStrictModeActive();
    in.filterActive = filter.isFilterActive();
    in.resolved = filter.hasResolvedState();
    in.health = filter.healthTitle();
    in.cooldownLabel = MacFocusSessionSettings::shared().protectionCooldownLabel();
    in.working = protection.isWorking();
    return in;
}

// The order of the tests is the rule. A finished wait wins over strict mode, and a wait already
// running wins over both strict mode and a refusal kept from an earlier appear(). With strict on
// and a wait pending but not over, the result is therefore Running, not Strict.
AdultSitesOffSheetModel::Buttons AdultSitesOffSheetModel::buttons() const
{
    const Inputs in = inputs();
    if (in.waitOver)
        return Buttons::WaitOver;
    if (in.strict && !in.pending)
        return Buttons::Strict;
    if (m_refusal && !in.pending)
        return Buttons::Refused;
    return Buttons::Running;
}

QString AdultSitesOffSheetModel::title() const
{
    const Inputs in = inputs();
    switch (buttons()) {
    case Buttons::WaitOver:
        return QStringLiteral("The wait is over.");
    case Buttons::Strict:
        return QStringLiteral("Adult sites stay on.");
    case Buttons::Refused:
        return QStringLiteral("Adult sites can't be turned off now.");
    case Buttons::Running:
        break;
    }
    // Names the length of the cooldown from the settings; the time left is in countdownText().
    return QStringLiteral("Adult sites turn off in ") + in.cooldownLabel;
}

QString AdultSitesOffSheetModel::body() const
{
    const Inputs in = inputs();
    switch (buttons()) {
    case Buttons::WaitOver:
        // The end of the timer unblocks nothing by itself, so this text depends on whether the
        // filter is active at this moment. If it is not, the filter's own health title explains
        // why, with a general sentence when there is none.
        if (in.filterActive)
            return QStringLiteral("The timer ended. Sites are still blocked until you press the button below. Turning "
                                  "adult sites off resets your days clean to 0.");
        return QStringLiteral("The timer ended. ")
            + in.health.value_or(
                QStringLiteral("The network filter is not currently running, so sites are not blocked."))
            + QStringLiteral(" Turning adult sites off still resets your days clean to 0.");
    case Buttons::Strict:
        return strictNote();
    case Buttons::Refused:
        // buttons() gives Refused only when m_refusal is set, so there is a value to read.
        return *m_refusal;
    case Buttons::Running:
        break;
    }
    if (in.filterActive)
        return QStringLiteral("They stay blocked until the timer ends. ") + kDaysCleanReset;
    // The health title is trusted only after the filter's state has been resolved; before that the
    // last text says the check is still going on.
    if (in.resolved && in.health)
        return QStringLiteral("The timer is running, but sites are not blocked yet. ") + *in.health + u' '
            + kDaysCleanReset;
    return QStringLiteral("The timer is running. Quorvanel is still checking whether the system allowed website "
                          "blocking. ")
        + kDaysCleanReset;
}

bool AdultSitesOffSheetModel::showCountdown() const
{
    const Inputs in = inputs();
    // A finished wait can still be pending, so both flags are needed to hide a countdown that
    // stands at zero.
    return in.pending && !in.waitOver;
}

QString AdultSitesOffSheetModel::countdownText() const
{
    const auto due = MacContentProtectionManager::shared().disableUnlocksAt();
    return due ? remainingTimeText(*due, platform::Clock::now()) : QString();
}

bool AdultSitesOffSheetModel::turnOffEnabled() const { return !MacContentProtectionManager::shared().isWorking(); }

QString AdultSitesOffSheetModel::remainingTimeText(const QDateTime& due, const QDateTime& now)
{
    // Whole seconds, truncated toward zero.
    const qint64 n = (due.toMSecsSinceEpoch() - now.toMSecsSinceEpoch()) / 1000;
    const qint64 s = n > 0 ? n : 0;
    // For 90061 seconds this gives d = 1, h = 1, m = 1 and c = 1, shown as "1d 1h 1m": seconds are
    // dropped from an hour upwards. A due time already past was raised to 0 above and shows "0s".
    const qint64 d = s / 86400, h = (s % 86400) / 3600, m = (s % 3600) / 60, c = s % 60;
    if (n >= 86400)
        return QStringLiteral("%1d %2h %3m").arg(d).arg(h).arg(m);
    // Less than a day is left here, so the remainder is s itself: 3600 gives "1h 0m". In the same
    // way the next test sees less than an hour, and 59 gives "59s" while 60 gives "1m 0s".
    if (s % 86400 >= 3600)
        return QStringLiteral("%1h %2m").arg(h).arg(m);
    if (s % 3600 < 60)
        return QStringLiteral("%1s").arg(c);
    return QStringLiteral("%1m %2s").arg(m).arg(c);
}

std::optional<QString> AdultSitesOffSheetModel::refusalSentence()
{
    const auto& protection = MacContentProtectionManager::shared();
    const auto& engine = MacProtectionEngine::shared();
    if (!protection.isEnabled())
        return QStringLiteral("Adult-site blocking is already off.");
    // No sentence in these two cases: a pending wait is shown as Running, and strict mode has its
    // own title and note.
    if (protection.disableUnlocksAt() || engine.isStrictModeActive())
        return std::nullopt;
    // A block holds the protection on whether or not the filter runs, so the sentence says
    // "blocked" only when the filter is active.
    if (engine.isAnyBlockActive(platform::Clock::now()))
        return webblock::MacContentFilterManager::shared().isFilterActive()
            ? QStringLiteral("Adult sites stay blocked during a block.")
            : QStringLiteral("Adult sites stay on during a block.");
    return std::nullopt;
}

// A pending wait is left alone, so opening the sheet again does not start it over. The signal
// comes last, when any refusal is already stored.
void AdultSitesOffSheetModel::appear()
{
    auto& protection = MacContentProtectionManager::shared();
    // A refusal changes nothing, so the reason read afterwards is the one.
    if (!protection.disableUnlocksAt() && !protection.requestDisable())
        m_refusal = refusalSentence();
    m_ticker.start();
    Q_EMIT changed();
}

void AdultSitesOffSheetModel::disappear() { m_ticker.stop(); }

// Cancels the wait before closing; close() alone leaves it running.
void AdultSitesOffSheetModel::keepBlocking()
{
    MacContentProtectionManager::shared().cancelDisable();
    close();
}

void AdultSitesOffSheetModel::turnOff()
{
    // A second press while the first runs finds the manager completing and
    // gets false: one turn-off however many presses.
    QCoro::connect(MacContentProtectionManager::shared().completeDisable(), this, [this](bool done) {
        // On false the sheet stays open. The callback is tied to this object and does not run once
        // the model is gone.
        if (done)
            close();
    });
}

// Only asks for closing; whoever shows the sheet has to act on the signal.
void AdultSitesOffSheetModel::close()
{
    m_ticker.stop();
    Q_EMIT closeRequested();
}

void AdultSitesOffSheetModel::refresh() { Q_EMIT changed(); }
