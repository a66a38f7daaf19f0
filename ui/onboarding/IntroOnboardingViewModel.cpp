/*
 * Runs the first-run flow: start() reports the beginning and may scan for apps, advance() and
 * goBack() move the step, and the last advance() finishes the draft and informs the app state.
 * Answers are read from and written to the shared draft. Its change signals, and the blocklist
 * manager's, are passed on as this object's own, which is how the texts and the app list stay
 * current in QML.
 */
#include "IntroOnboardingViewModel.h"

#include "FadedAppIconProvider.h"
#include "OnboardingTables.h"
#include "account/MacAppState.h"
#include "account/MacOnboardingDraft.h"
#include "account/MacPostHog.h"
#include "account/cloud/CloudBackend.h"
#include "engine/MacBlocklistManager.h"
#include "platform/StartDetached.h"
#include "ui/style/AppIconProvider.h"

#include <QCollator>
#include <QQmlEngine>
#include <QVariantMap>

#include <QCoroTask>

#include <algorithm>
#include <cmath>

namespace {

const QString kForward = QStringLiteral("forward");
const QString kBack = QStringLiteral("back");

QVariantMap appValue(const BlocklistApp& app, bool picked)
{
    return { { QStringLiteral("id"), app.id }, { QStringLiteral("name"), app.name },
        { QStringLiteral("path"), app.path }, { QStringLiteral("picked"), picked } };
}

} // namespace

IntroOnboardingViewModel::IntroOnboardingViewModel(QObject* parent)
    : QObject(parent)
{
    auto* d = draft();
    connect(d, &MacOnboardingDraft::dailyHoursLostChanged, this, &IntroOnboardingViewModel::hoursChanged);
    connect(d, &MacOnboardingDraft::draftAppBundleIDsChanged, this, &IntroOnboardingViewModel::appsChanged);
    // The button's title on step 2 contains the number of picked apps, so a pick changes it too.
    connect(d, &MacOnboardingDraft::draftAppBundleIDsChanged, this, &IntroOnboardingViewModel::continueTitleChanged);
    connect(&MacBlocklistManager::shared(), &MacBlocklistManager::installedAppsChanged, this,
        &IntroOnboardingViewModel::appsChanged);
}

IntroOnboardingViewModel::~IntroOnboardingViewModel() = default;

void IntroOnboardingViewModel::classBegin()
{
    // Done here because qmlEngine() knows no engine for this object while its constructor runs.
    // QML calls classBegin() before it sets the object's properties.
    AppIconProvider::installOn(qmlEngine(this));
    FadedAppIconProvider::installOn(qmlEngine(this));
}

void IntroOnboardingViewModel::setAppState(MacAppState* state)
{
    if (m_appState == state)
        return;
    m_appState = state;
    emit appStateChanged();
}

MacOnboardingDraft* IntroOnboardingViewModel::draft() const { return &MacOnboardingDraft::shared(); }

double IntroOnboardingViewModel::hours() const { return draft()->dailyHoursLost(); }

QString IntroOnboardingViewModel::counterText() const
{
    // Steps count from 0 inside and from 1 on screen: step 0 reads "1 / 7".
    return QString::number(m_step + 1) + QStringLiteral(" / ") + QString::number(kTotalSteps);
}

QString IntroOnboardingViewModel::continueTitle() const
{
    if (m_step == kTotalSteps - 1)
        return QStringLiteral("See My Protection Plan");
    const qsizetype picked = draft()->draftAppBundleIDs().size();
    // Only the app step names the picks, as in "Use 1 app" or "Use 3 apps". With none picked it
    // falls through to "Continue".
    if (m_step == 2 && picked >= 1)
        return QStringLiteral("Use %1 %2")
            .arg(picked)
            .arg(picked == 1 ? QStringLiteral("app") : QStringLiteral("apps"));
    return QStringLiteral("Continue");
}

QVariantList IntroOnboardingViewModel::painOptions() const { return onboardingtables::painOptions(); }
QVariantList IntroOnboardingViewModel::heardOptions() const { return onboardingtables::heardOptions(); }
QVariantList IntroOnboardingViewModel::houseStages() const { return onboardingtables::houseStages(); }
QStringList IntroOnboardingViewModel::whySuggestions() const { return onboardingtables::whySuggestions(); }
QVariantList IntroOnboardingViewModel::explainerRows() const { return onboardingtables::explainerRows(); }

void IntroOnboardingViewModel::start()
{
    MacPostHog::trackOnboardingStarted();
    MacPostHog::trackOnboardingStep(m_step, kForward);
    auto& manager = MacBlocklistManager::shared();
    // Coming back to the flow does not scan again when apps are known, nor start a second scan
    // beside a running one.
    if (manager.installedApps().isEmpty() && !manager.isScanning())
        platform::startDetached(manager.scanInstalledApps(), this);
}

void IntroOnboardingViewModel::setStep(int step)
{
    if (m_step == step)
        return;
    m_step = step;
    emit stepChanged();
    // The title depends on the step but has its own notify signal, so it must be announced
    // separately.
    emit continueTitleChanged();
}

void IntroOnboardingViewModel::advance()
{
    if (m_completed)
        return;
    if (m_step < kTotalSteps - 1) {
        setStep(m_step + 1);
        // Sent after setStep(), so the step reported is the one just reached, not the one left.
        MacPostHog::trackOnboardingStep(m_step, kForward);
        return;
    }
    // The window gate replaces the flow as soon as the intro counts as done;
    // a second click that arrives before that must not complete again.
    m_completed = true;
    emit isCompletedChanged();
    // The draft is finished and its answers are reported before completeIntro(), because that call
    // leads to this flow being replaced.
    draft()->finish();
    MacPostHog::trackOnboardingCompleted(draft()->answers());
    // The pointer is null when no state was set or the state has been destroyed. The flow then
    // still counts as completed.
    if (m_appState)
        m_appState->completeIntro();
}

void IntroOnboardingViewModel::goBack()
{
    if (m_step == 0 || m_completed)
        return;
    setStep(m_step - 1);
    MacPostHog::trackOnboardingStep(m_step, kBack);
}

void IntroOnboardingViewModel::togglePain(const QString& id, bool wasSelected)
{
    // Works on a copy that must go back through the setter. The caller passes what the row showed,
    // so the same call made twice leaves the same set.
    QSet<QString> pains = draft()->selectedPains();
    if (wasSelected) {
        pains.remove(id);
        draft()->setSelectedPains(pains);
        return;
    }
    pains.insert(id);
    draft()->setSelectedPains(pains);
    // Works one way only: removing this pain later leaves the wish for adult sites as it was.
    if (id == QLatin1String("adult"))
        draft()->setWantsAdultSites(true);
}

QString IntroOnboardingViewModel::hoursText(double hours)
{
    if (hours >= 12)
        return QStringLiteral("12+");
    // Whole numbers lose their decimal: 3 reads "3", while 2.5 reads "2.5".
    if (hours == std::floor(hours))
        return QString::asprintf("%.0f", hours);
    return QString::asprintf("%.1f", hours);
}

QString IntroOnboardingViewModel::yearsLostText(double hours)
{
    // 8760 is 365 × 24, the hours in a year, so the result equals hours × 55 / 24: 4 hours a day
    // give "9.2 years".
    return QString::asprintf("%.1f years", hours * 365 * 55 / 8760);
}

QString IntroOnboardingViewModel::wonBackText() const
{
    return QStringLiteral("+") + MacOnboardingDraft::reclaimedTimeText(hours());
}

QString IntroOnboardingViewModel::daysSentence() const
{
    return QStringLiteral("back — about %1 full days every single year").arg(draft()->daysBackPerYear());
}

QString IntroOnboardingViewModel::planSubtitle() const
{
    // Only an account in the cloud service reaches the user's other devices.
    const QString where = cloud::CloudBackend::shared().usesCloudService()
        ? QStringLiteral("synced across your devices")
        : QStringLiteral("kept on this computer");
    return QStringLiteral("Your setup is built to reclaim ~%1 full days a year — %2.")
        .arg(draft()->daysBackPerYear())
        .arg(where);
}

void IntroOnboardingViewModel::setAppSearch(const QString& text)
{
    if (m_appSearch == text)
        return;
    m_appSearch = text;
    emit appSearchChanged();
    // The list is filtered by the search text, so it has to be read again as well.
    emit appsChanged();
}

// Sorts first, then drops repeated names, then searches. The order matters, because sorting
// decides which of several apps with one name is kept.
QList<BlocklistApp> IntroOnboardingViewModel::filteredApps(QList<BlocklistApp> apps, const QString& search)
{
    const QStringList& featured = onboardingtables::featuredAppIds();
    const auto position = [&](const BlocklistApp& app) {
        const qsizetype at = featured.indexOf(app.id);
        // Apps outside the featured table share the position just past its end, so they tie here
        // and the next two rules order them.
        return at < 0 ? featured.size() : at;
    };
    QCollator collator { QLocale() };
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(apps.begin(), apps.end(), [&](const BlocklistApp& a, const BlocklistApp& b) {
        const qsizetype pa = position(a), pb = position(b);
        if (pa != pb)
            return pa < pb;
        const bool wa = onboardingtables::isWebAppId(a.id), wb = onboardingtables::isWebAppId(b.id);
        if (wa != wb)
            return wa;
        return collator.compare(a.name, b.name) < 0;
    });

    QList<BlocklistApp> unique;
    QSet<QString> seen;
    for (const BlocklistApp& app : apps) {
        // Names are compared without case or outer spaces. Of a web app and a desktop app with one
        // name, neither featured, the web app is kept because it sorts first.
        const QString key = app.name.trimmed().toLower();
        if (seen.contains(key))
            continue;
        seen.insert(key);
        unique.append(app);
    }

    // A blank search keeps the whole list. Otherwise the text may occur anywhere in the name or
    // the identifier; a repeated app dropped above is not found by its own identifier.
    const QString q = search.trimmed().toLower();
    if (q.isEmpty())
        return unique;
    QList<BlocklistApp> found;
    for (const BlocklistApp& app : unique) {
        if (app.name.toLower().contains(q) || app.id.toLower().contains(q))
            found.append(app);
    }
    return found;
}

QList<BlocklistApp> IntroOnboardingViewModel::filteredApps() const
{
    return filteredApps(MacBlocklistManager::shared().installedApps(), m_appSearch);
}

QVariantList IntroOnboardingViewModel::filteredAppsList() const
{
    const QSet<QString> picked = draft()->draftAppBundleIDs();
    QVariantList list;
    for (const BlocklistApp& app : filteredApps())
        list.append(appValue(app, picked.contains(app.id)));
    return list;
}

QString IntroOnboardingViewModel::selectedBadge() const
{
    // Counts the picks in the draft, not the rows in view, so a search that hides picked apps
    // leaves the number alone.
    const qsizetype n = draft()->draftAppBundleIDs().size();
    return n == 0 ? QString() : QString::number(n) + QStringLiteral(" selected");
}

void IntroOnboardingViewModel::toggleDraftApp(const QString& id, bool wasSelected)
{
    QSet<QString> ids = draft()->draftAppBundleIDs();
    if (wasSelected)
        ids.remove(id);
    else
        ids.insert(id);
    draft()->setDraftAppBundleIDs(ids);
}

int IntroOnboardingViewModel::appListHeight(double stepAreaHeight)
{
    // Leaves 275 for the rest of the step and keeps the list between 112 and 210. An area of 400
    // gives 125; below 387 the lower limit holds, and above 485 the upper one.
    return int(std::min(std::max(stepAreaHeight - 275, 112.0), 210.0));
}

std::optional<BlocklistApp> IntroOnboardingViewModel::exampleApp() const
{
    const QList<BlocklistApp> picked = draft()->draftApps();
    if (!picked.isEmpty())
        return picked.first();
    const QStringList& browsers = onboardingtables::exampleBrowserIds();
    // Follows the order of the installed apps, not of the browser table, so the first installed
    // match is used.
    for (const BlocklistApp& app : MacBlocklistManager::shared().installedApps()) {
        if (browsers.contains(app.id))
            return app;
    }
    return std::nullopt;
}

QString IntroOnboardingViewModel::exampleAppId() const
{
    const auto app = exampleApp();
    return app ? app->id : QString();
}

QString IntroOnboardingViewModel::exampleLine() const
{
    const auto app = exampleApp();
    return (app ? app->name : QStringLiteral("Distracting App")) + QStringLiteral(" closes instantly");
}

void IntroOnboardingViewModel::pickWhySuggestion(const QString& text)
{
    const QString current = draft()->personalWhy();
    const QString typed = current.trimmed();
    // A chip never throws away what the user wrote: it replaces an empty
    // answer or another chip's text, and is otherwise added after it, once.
    if (typed.isEmpty() || whySuggestions().contains(current)) {
        draft()->setPersonalWhy(text);
        return;
    }
    // Picking the chip that already ends the answer changes nothing.
    if (typed.endsWith(text))
        return;
    // The chip begins a new sentence: "Sleep more" gets ". " before it, while "Sleep more!" gets
    // just a space.
    const bool closed = typed.endsWith(u'.') || typed.endsWith(u'!') || typed.endsWith(u'?');
    draft()->setPersonalWhy(typed + (closed ? QStringLiteral(" ") : QStringLiteral(". ")) + text);
}

int IntroOnboardingViewModel::suggestionColumns(double width)
{
    // Each column takes 158, of which the last needs 8 less: a width of 308 fits two columns and
    // 307 only one. Narrow widths still give one.
    return std::max(1, int(std::floor((width + 8) / 158)));
}

void IntroOnboardingViewModel::setOtherHeardFocused(bool focused)
{
    if (m_otherHeardFocused == focused)
        return;
    m_otherHeardFocused = focused;
    emit otherHeardFocusedChanged();
}

void IntroOnboardingViewModel::selectHeardOption(const QString& id, bool wasSelected)
{
    draft()->setHeardAboutUs(wasSelected ? QString() : id);
    // Focus follows the answer now stored, not the click, so unpicking "other" takes the focus
    // away too.
    setOtherHeardFocused(draft()->heardAboutUs() == QLatin1String("other"));
}

void IntroOnboardingViewModel::selectHouseStage(int index)
{
    if (m_selectedHouseStageIndex == index)
        return;
    m_selectedHouseStageIndex = index;
    emit selectedHouseStageChanged();
}

QVariantMap IntroOnboardingViewModel::selectedStage() const
{
    const QVariantList& stages = onboardingtables::houseStages();
    // selectHouseStage() stores any index it is given, so the limit is applied here: with five
    // stages, 9 shows the last one. The table must hold at least one stage.
    const int i = std::clamp(m_selectedHouseStageIndex, 0, int(stages.size()) - 1);
    return stages.at(i).toMap();
}

void IntroOnboardingViewModel::setRevealHouses(bool reveal)
{
    if (m_revealHouses == reveal)
        return;
    m_revealHouses = reveal;
    emit revealHousesChanged();
}

int IntroOnboardingViewModel::previewSize(double stepAreaHeight)
{
    // Leaves 255 for the rest of the step and keeps the size between 124 and 176: an area of 400
    // gives 145.
    return int(std::min(std::max(stepAreaHeight - 255, 124.0), 176.0));
}
