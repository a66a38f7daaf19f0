/*
 * Presents the daily limit: its picker, progress bar, usage text and tracked apps. Values are read
 * from the shared settings on each call, and strict mode comes from the protection engine. A
 * picked limit goes through selectDailyLimit(), which chooses between turning off, turning on,
 * asking before lowering, and changing, while showAnswer() delivers the outcome. Id 0 means "Off"
 * in both the options and the selection.
 */
#include "DailyLimitCardModel.h"

#include "AppRecords.h"
#include "FocusScreenModel.h"
#include "FocusTexts.h"
#include "StatusLines.h"

#include "engine/MacFocusSessionSettings.h"
#include "engine/MacProtectionEngine.h"

#include <QVariantMap>

#include <algorithm>
#include <cmath>

namespace {
MacFocusSessionSettings& rules() { return MacFocusSessionSettings::shared(); }
}

DailyLimitCardModel::DailyLimitCardModel(QObject* parent)
    : FocusCardModel(parent)
{
}

bool DailyLimitCardModel::enabled() const { return rules().dailyLimitEnabled(); }

bool DailyLimitCardModel::reached() const { return rules().isDailyLimitReached(); }

// Strict mode locks the limit only if it is enabled, so a limit can still be turned on during
// strict mode.
bool DailyLimitCardModel::locked() const
{
    return reached() || (MacProtectionEngine::shared().isStrictModeActive() && rules().dailyLimitEnabled());
}

// A limit due to be turned off already reads as "Off" in the picker, though enabled() stays true
// until then.
bool DailyLimitCardModel::showsLimit() const { return rules().dailyLimitEnabled() && !rules().pendingTurnsOff(); }

QString DailyLimitCardModel::shortLabel() const { return statuslines::shortCooldownLabel(rules().dailyLimitLabel()); }

QString DailyLimitCardModel::subtitle() const
{
    return enabled() ? QStringLiteral("Resets automatically at midnight")
                     : QStringLiteral("Cap daily time on selected apps");
}

QVariantList DailyLimitCardModel::options() const
{
    const bool isLocked = locked();
    const int current = rules().limitMinutes();
    QVariantList list { QVariantMap { { QStringLiteral("id"), 0 }, { QStringLiteral("label"), QStringLiteral("Off") },
        { QStringLiteral("isLocked"), isLocked } } };
    // While locked, just the choices above the current limit are barred. With a limit of 60, 30
    // and 60 stay open and 90 is locked, as is "Off" above.
    for (const auto& choice : MacFocusSessionSettings::dailyLimitChoices())
        list.append(QVariantMap { { QStringLiteral("id"), choice.value }, { QStringLiteral("label"), choice.label },
            { QStringLiteral("isLocked"), isLocked && current < choice.value } });
    return list;
}

int DailyLimitCardModel::selectedId() const { return showsLimit() ? rules().limitMinutes() : 0; }

QString DailyLimitCardModel::pickerLabel() const { return showsLimit() ? shortLabel() : QStringLiteral("Off"); }

QString DailyLimitCardModel::topActionTitle() const
{
    // An empty title means there is no action to offer, which is also the case while the limit is
    // locked.
    const bool pending = fromTomorrowText(rules().pendingTurnsOff(), rules().pendingLimitMinutes()).has_value();
    return pending && !locked() ? QStringLiteral("Cancel tomorrow's change") : QString();
}

double DailyLimitCardModel::progress() const
{
    if (reached())
        return 1;
    // The floor of one second avoids dividing by zero when the limit is 0 minutes. A limit of 30
    // minutes is 1800 seconds, so 450 used seconds give 0.25.
    const double limit = std::max(double(rules().limitMinutes()) * 60.0, 1.0);
    const double used = rules().usedSecondsToday();
    // Clamping can't repair a NaN, so non-finite input is settled first: positive infinity fills
    // the bar, NaN and negative infinity leave it empty.
    if (!std::isfinite(used))
        return used > 0 ? 1 : 0;
    return std::clamp(used / limit, 0.0, 1.0);
}

double DailyLimitCardModel::fillWidth(double trackWidth, double progress, double minimum)
{
    // Written as a negated test so that NaN also gives no fill.
    if (!(progress > 0))
        return 0;
    // A small share is raised to the minimum but may not exceed the track: width 200, progress
    // 0.01 and minimum 6 give 6 rather than 2.
    return std::min(trackWidth, std::max(trackWidth * progress, minimum));
}

QString DailyLimitCardModel::usageText(double usedSeconds, bool reached, const QString& label)
{
    if (reached)
        return QStringLiteral("Daily limit reached");
    // A day holds far fewer seconds than a 64-bit count; anything stranger reads as none.
    const qint64 s = std::isfinite(usedSeconds) && usedSeconds >= 1 && usedSeconds < 1e15 ? qint64(usedSeconds) : 0;
    const qint64 minutes = (s % 3600) / 60;
    const QString used = s >= 3600
        ? QString::number(s / 3600) + QStringLiteral("h ") + QString::number(minutes) + QLatin1Char('m')
        : QString::number(minutes) + QLatin1Char('m');
    return used + QStringLiteral(" / ") + label + QStringLiteral(" used today");
}

QString DailyLimitCardModel::usageText() const
{
    return usageText(rules().usedSecondsToday(), reached(), shortLabel());
}

QString DailyLimitCardModel::tagText() const
{
    if (reached())
        return QStringLiteral("Unlocks at 12:00 AM");
    if (MacProtectionEngine::shared().isStrictModeActive())
        return QStringLiteral("Strict · lower or add apps only");
    return QStringLiteral("Repeats daily");
}

QVariantList DailyLimitCardModel::apps() const
{
    return apprecords::toVariant(MacProtectionEngine::shared().apps(rules().effectiveDailyLimitAppIDs()));
}

QString DailyLimitCardModel::appsText() const
{
    // Counts the records the engine returned, not the configured ids, so the number matches the
    // list QML gets from apps().
    const qsizetype n = apps().size();
    if (n == 0)
        return QStringLiteral("Choose daily limit apps");
    return QString::number(n) + (n == 1 ? QStringLiteral(" app") : QStringLiteral(" apps"))
        + QStringLiteral(" tracked");
}

QString DailyLimitCardModel::appsButtonText() const
{
    return apps().isEmpty() ? QStringLiteral("Select") : QStringLiteral("Edit");
}

bool DailyLimitCardModel::appsLocked() const { return !rules().lockedDailyLimitAppIDs().isEmpty(); }

// The hint is set even for an empty answer. The lock dialog needs both an answer and alert, and
// its title names the reached limit first, even if strict mode is active as well.
void DailyLimitCardModel::showAnswer(const std::optional<QString>& answer, bool alert)
{
    if (!m_screen)
        return;
    m_screen->setHint(answer);
    if (answer && alert)
        m_screen->showLock(rules().isDailyLimitReached() ? QStringLiteral("Daily Limit Reached")
                                                         : QStringLiteral("Locked During Strict Mode"),
            *answer);
}

void DailyLimitCardModel::selectDailyLimit(int id)
{
    if (!m_screen)
        return;
    auto& settings = rules();
    if (id == 0)
        return showAnswer(settings.setDailyLimitEnabled(false), true);
    // With the limit off there is nothing to lower or confirm, so the pick both enables it and
    // sets its length.
    if (!settings.dailyLimitEnabled())
        return showAnswer(settings.turnOnDailyLimit(id), false);
    const bool strict = MacProtectionEngine::shared().isStrictModeActive();
    // Covers every enabled limit except one with a pending turn-off that is neither reached nor
    // under strict mode. Going from 60 to 30 asks the user first; an equal or higher value goes to
    // the settings, whose answer may open the lock dialog.
    if (strict || settings.isDailyLimitReached() || !settings.pendingTurnsOff()) {
        if (id < settings.limitMinutes())
            return m_screen->askLowerLimit(id);
        return showAnswer(settings.setDailyLimitMinutes(id), true);
    }
    // Here a turn-off is pending, so the limit is enabled again before its minutes are set. An
    // answer from the first step ends the selection and leaves the minutes untouched.
    if (const auto answer = settings.setDailyLimitEnabled(true))
        return showAnswer(answer, false);
    showAnswer(settings.setDailyLimitMinutes(id), false);
}

void DailyLimitCardModel::cancelTomorrowsChange()
{
    rules().persistPendingLimitChange();
    if (m_screen)
        m_screen->setHint(std::nullopt);
}

void DailyLimitCardModel::showDailyLimitApps()
{
    if (m_screen)
        m_screen->setShowDailyLimitAppsPicker(true);
}
