/*
 * Holds the first-run answers in memory and mirrors each one into the settings store under its own
 * key. Creation and reload() fill the answers from the store; the setters then update the copy in
 * memory, write the key and emit the change signal last, so a slot sees both places already
 * agreeing. finish() hands a copy of the answers to the completion task and clears the applied
 * flag, which lets the next applyToBlocklistIfNeeded() put the picked apps on the blocklist. The
 * two static figures are computed from the daily hours alone.
 */
#include "MacOnboardingDraft.h"

#include "account/OnboardingCompletion.h"
#include "engine/MacBlocklistManager.h"
#include "engine/MacProtectionEngine.h"
#include "platform/UserDefaults.h"

#include <QTimer>

#include <QCoroTask>

#include <algorithm>
#include <cmath>

namespace {

platform::UserDefaults& store() { return platform::UserDefaults::standard(); }

// QSet has no stable iteration order, so the list is sorted: equal sets give the same stored list
// and the same property value.
QStringList sortedList(const QSet<QString>& set)
{
    QStringList list(set.begin(), set.end());
    list.sort();
    return list;
}

QSet<QString> toSet(const QStringList& list) { return QSet<QString>(list.begin(), list.end()); }

} // namespace

MacOnboardingDraft& MacOnboardingDraft::shared()
{
    // Created on first use and never deleted, so it stays usable until the process ends.
    static auto* instance = new MacOnboardingDraft;
    return *instance;
}

MacOnboardingDraft::MacOnboardingDraft() { m_answers = OnboardingAnswers::fromDefaults(); }

void MacOnboardingDraft::reload()
{
    const OnboardingAnswers stored = OnboardingAnswers::fromDefaults();
    // All answers are replaced before the first signal goes out, so a slot that reads another
    // answer already gets its new value. Each signal then fires only when its own answer differs.
    const OnboardingAnswers old = std::exchange(m_answers, stored);
    if (old.selectedPains != stored.selectedPains)
        emit selectedPainsChanged();
    if (old.dailyHoursLost != stored.dailyHoursLost)
        emit dailyHoursLostChanged();
    if (old.draftAppBundleIDs != stored.draftAppBundleIDs)
        emit draftAppBundleIDsChanged();
    if (old.wantsAdultSites != stored.wantsAdultSites)
        emit wantsAdultSitesChanged();
    if (old.personalWhy != stored.personalWhy)
        emit personalWhyChanged();
    if (old.heardAboutUs != stored.heardAboutUs)
        emit heardAboutUsChanged();
    if (old.heardAboutUsOther != stored.heardAboutUsOther)
        emit heardAboutUsOtherChanged();
}

// Every setter writes its key even when the value is unchanged: a screen
// that sets an answer again expects it stored, and the write is cheap.

QStringList MacOnboardingDraft::selectedPainsList() const { return sortedList(m_answers.selectedPains); }

void MacOnboardingDraft::setSelectedPains(const QSet<QString>& pains)
{
    // Compared before the assignment, which would otherwise make both sides equal.
    const bool changed = pains != m_answers.selectedPains;
    m_answers.selectedPains = pains;
    store().setStringList(OnboardingAnswers::kPainsKey, sortedList(pains));
    if (changed)
        emit selectedPainsChanged();
}

void MacOnboardingDraft::setSelectedPainsList(const QStringList& pains) { setSelectedPains(toSet(pains)); }

void MacOnboardingDraft::setDailyHoursLost(double hours)
{
    // NaN and infinity are dropped without touching the answer, the key or the signal. NaN also
    // differs from itself, so storing it would make every later comparison report a change.
    if (!std::isfinite(hours))
        return;
    const bool changed = hours != m_answers.dailyHoursLost;
    m_answers.dailyHoursLost = hours;
    store().setDouble(OnboardingAnswers::kHoursKey, hours);
    if (changed)
        emit dailyHoursLostChanged();
}

QStringList MacOnboardingDraft::draftAppBundleIDsList() const { return sortedList(m_answers.draftAppBundleIDs); }

void MacOnboardingDraft::setDraftAppBundleIDs(const QSet<QString>& ids)
{
    const bool changed = ids != m_answers.draftAppBundleIDs;
    m_answers.draftAppBundleIDs = ids;
    store().setStringList(OnboardingAnswers::kDraftAppsKey, sortedList(ids));
    if (changed)
        emit draftAppBundleIDsChanged();
}

void MacOnboardingDraft::setDraftAppBundleIDsList(const QStringList& ids) { setDraftAppBundleIDs(toSet(ids)); }

void MacOnboardingDraft::setWantsAdultSites(bool wants)
{
    const bool changed = wants != m_answers.wantsAdultSites;
    m_answers.wantsAdultSites = wants;
    store().setBool(OnboardingAnswers::kWantsAdultKey, wants);
    if (changed)
        emit wantsAdultSitesChanged();
}

void MacOnboardingDraft::setPersonalWhy(const QString& why)
{
    const bool changed = why != m_answers.personalWhy;
    m_answers.personalWhy = why;
    store().setString(OnboardingAnswers::kWhyKey, why);
    if (changed)
        emit personalWhyChanged();
}

void MacOnboardingDraft::setHeardAboutUs(const QString& id)
{
    const bool changed = id != m_answers.heardAboutUs;
    m_answers.heardAboutUs = id;
    store().setString(OnboardingAnswers::kHeardAboutKey, id);
    if (changed)
        emit heardAboutUsChanged();
}

void MacOnboardingDraft::setHeardAboutUsOther(const QString& text)
{
    const bool changed = text != m_answers.heardAboutUsOther;
    m_answers.heardAboutUsOther = text;
    store().setString(OnboardingAnswers::kHeardAboutOtherKey, text);
    if (changed)
        emit heardAboutUsOtherChanged();
}

QList<BlocklistApp> MacOnboardingDraft::draftApps() const
{
    // With nothing picked the engine is not asked at all.
    if (m_answers.draftAppBundleIDs.isEmpty())
        return {};
    return MacProtectionEngine::shared().apps(m_answers.draftAppBundleIDs);
}

// Example: 4 hours give 4 * 0.5 * 365 / 24 = 30.4, so 30 days.
int MacOnboardingDraft::daysBackPerYear(double hoursPerDay)
{
    const double days = hoursPerDay * 0.5 * 365 / 24;
    // Covers NaN, infinity and a product that overflows; the conversion to int below needs a
    // finite value.
    if (!std::isfinite(days))
        return 1;
    const double rounded = std::round(days);
    // Zero and negative hours also end at 1. The upper cap of 1.0e9 fits an int, so the conversion
    // cannot overflow.
    return rounded < 2 ? 1 : int(std::min(rounded, 1.0e9));
}

QString MacOnboardingDraft::reclaimedTimeText(double hoursPerDay)
{
    // 8760 is 365 * 24, the hours of a year. 4 hours a day give 4 * 365 * 55 / 8760 * 0.5 = 4.58,
    // shown as "4.6 years"; 0.5 hours give 0.57, which falls through to "4 days/yr".
    const double years = hoursPerDay * 365 * 55 / 8760 * 0.5;
    if (years >= 1)
        return QString::asprintf("%.1f years", years);
    return QString::number(daysBackPerYear(hoursPerDay)) + QStringLiteral(" days/yr");
}

void MacOnboardingDraft::applyToBlocklistIfNeeded()
{
    const QString appliedKey = kAppliedKey;
    // An absent flag counts as not yet applied.
    if (store().boolValue(appliedKey).value_or(false))
        return;
    // Also set when nothing was picked, so apps picked afterwards wait until finish() clears the
    // flag again.
    store().setBool(appliedKey, true);
    if (m_answers.draftAppBundleIDs.isEmpty())
        return;
    auto& manager = MacBlocklistManager::shared();
    for (const BlocklistApp& app : draftApps()) {
        // Apps already on the blocklist are skipped; the list is read anew for each app because
        // setBlocked() works on the same manager.
        if (!manager.blocklist().blockedAppBundleIDs.contains(app.id))
            manager.setBlocked(app, true);
    }
}

void MacOnboardingDraft::finish()
{
    store().setBool(kAppliedKey, false);
    // Only this copy is trimmed; the answers in memory and in the store keep the text as typed.
    // Setters called before the timer fires do not change what the completion receives.
    OnboardingAnswers snapshot = m_answers;
    snapshot.personalWhy = snapshot.personalWhy.trimmed();
    snapshot.heardAboutUs = snapshot.heardAboutUs.trimmed();
    snapshot.heardAboutUsOther = snapshot.heardAboutUsOther.trimmed();
    // The completion runs after the caller's work, like any task started
    // from the main thread; nobody waits for it.
    QTimer::singleShot(0, this, [this, snapshot] {
        // With this object as context, the handler runs only while the draft exists.
        QCoro::connect(OnboardingCompletion::run(snapshot), this, [this] { emit completionFinished(); });
    });
}
